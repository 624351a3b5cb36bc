#include "qm/xtb/gfn2_dump.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "base/platform/linalg.hpp"
#include "base/platform/orthogonalizer.hpp"
#include "base/platform/sort.hpp"
#include "base/platform/units.hpp"

namespace tessanor::qm::xtb::gfn2::dump {

namespace units = base::platform::units::tight_binding;
namespace {

bool valid_utf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    size_t extra = 0;
    unsigned min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    unsigned cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

std::string special(double x) {
  if (std::isnan(x)) return "NaN";
  return x > 0 ? "inf" : "-inf";
}

std::string row_text(const Eigen::MatrixXd& m, Eigen::Index i) {
  std::string text;
  for (Eigen::Index j = 0; j < m.cols(); ++j) {
    const double v = m(i, j);
    text += std::isfinite(v) ? fmt::format("{:10.6f} ", v) : fmt::format("{:>10} ", special(v));
  }
  const auto first = text.find_first_not_of(' ');
  const auto last = text.find_last_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

bool enabled() {
  const char* v = std::getenv("GFN2_DEBUG");
  return v != nullptr && valid_utf8(reinterpret_cast<const unsigned char*>(v), std::strlen(v));
}

std::string debug_number(double x) {
  if (!std::isfinite(x)) return special(x);
  char buf[64];
  const double ax = std::fabs(x);
  if (ax != 0.0 && (ax < 1e-4 || ax >= 1e16)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string s(buf, r.ptr);
    // to_chars writes e-05 / e+16; the trace uses e-5 / e16.
    const auto e = s.find('e');
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    const bool neg = exp[0] == '-';
    exp = exp.substr(1);
    exp.erase(0, std::min(exp.find_first_not_of('0'), exp.size() - 1));
    return mant + "e" + (neg ? "-" : "") + exp;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  std::string s(buf, r.ptr);
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

std::string debug_list(std::span<const double> values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) s += ", ";
    s += debug_number(values[i]);
  }
  return s + "]";
}

std::string fixed(double x, int digits) {
  if (!std::isfinite(x)) return special(x);
  return fmt::format("{:.{}f}", x, digits);
}

void write_line(const std::string& line) {
  const std::string out = line + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void integral_block(const MultipoleMatrices& m) {
  write_line("=== Dipole integral matrix dpint[2] (z-component) ===");
  for (Eigen::Index i = 0; i < m.dipole[2].rows(); ++i)
    write_line(fmt::format("dpint_z[{}] = [{}]", i, row_text(m.dipole[2], i)));
  write_line("=== Quadrupole qpint[5] (zz-component) ===");
  for (Eigen::Index i = 0; i < m.quadrupole[5].rows(); ++i)
    write_line(fmt::format("qpint_zz[{}] = [{}]", i, row_text(m.quadrupole[5], i)));
}

void setup_block(const Gfn2Setup& s) {
  const auto n = s.h0.rows();
  write_line("=== GFN2 DEBUG ===");
  write_line(fmt::format("n_atoms={}, n_basis={}, n_electrons={}, n_occ={}", s.positions_bohr.size(), n,
                         s.n_electrons, s.n_electrons / 2));
  write_line(fmt::format("CN: {}", debug_list(s.cn)));
  write_line("--- Overlap matrix ---");
  std::vector<double> row(static_cast<size_t>(n));
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = 0; j < n; ++j) row[static_cast<size_t>(j)] = s.integrals.overlap(i, j);
    write_line(fmt::format("S[{}]: {}", i, debug_list(row)));
  }
  write_line("--- H0 diagonal (Hartree) ---");
  for (Eigen::Index mu = 0; mu < n; ++mu) {
    const auto& f = s.basis[static_cast<size_t>(mu)];
    write_line(fmt::format("H0[{},{}] = {} (atom={}, sh={}, l={}, m={})", mu, mu, fixed(s.h0(mu, mu), 10), f.atom,
                           f.shell, f.l, f.m));
  }
  write_line("--- H0 off-diagonal (Hartree, nonzero) ---");
  for (Eigen::Index mu = 0; mu < n; ++mu)
    for (Eigen::Index nu = mu + 1; nu < n; ++nu)
      if (std::fabs(s.h0(mu, nu)) > 1e-15) write_line(fmt::format("H0[{},{}] = {}", mu, nu, fixed(s.h0(mu, nu), 10)));
  write_line("--- H0 eigenvalues (Hartree) ---");
  // A degenerate geometry that makes these non-finite only loses the list.
  const auto x = base::platform::lowdin_orthogonalizer(s.integrals.overlap, 1e-8, "non-finite overlap");
  if (x) {
    const Eigen::MatrixXd xhx = (*x * s.h0) * *x;
    if (const auto eig = base::platform::symmetric_eigen(xhx, "non-finite H0")) {
      std::vector<double> e(eig->values.data(), eig->values.data() + eig->values.size());
      base::platform::sort_ascending(e);
      for (size_t k = 0; k < e.size(); ++k)
        write_line(fmt::format("  ε_H0[{}] = {} ({} eV)", k, fixed(e[k], 10), fixed(e[k] * units::kHartreeToEv, 6)));
    }
  }
  write_line("=== END GFN2 DEBUG ===");
}

void iteration_block(const IterationTrace& t) {
  write_line(fmt::format(
      "SCC iter {}: e_total={} e_band={} e_scc={} e_3rd={} e_aes={} e_d4_sc={} ts={}", t.iteration,
      fixed(t.e_total, 12), fixed(t.e_band, 12), fixed(t.e_es2, 10), fixed(t.e_3rd, 10), fixed(t.e_aes, 10),
      fixed(t.e_d4, 10), fixed(t.ts, 10)));
  write_line(fmt::format("  AES breakdown: e_sd={} e_dd={} e_sq={} e_dk={} e_qk={}", fixed(t.e_sd, 10),
                         fixed(t.e_dd, 10), fixed(t.e_sq, 10), fixed(t.e_dk, 10), fixed(t.e_qk, 10)));
  for (size_t a = 0; a < t.charges.size(); ++a) {
    const auto& d = t.dipoles[a];
    const auto& q = t.quadrupoles[a];
    write_line(fmt::format("  atom {}: dpat=[{},{},{}] qpat=[{},{},{},{},{},{}] q={}", a, fixed(d[0], 8),
                           fixed(d[1], 8), fixed(d[2], 8), fixed(q[0], 6), fixed(q[1], 6), fixed(q[2], 6),
                           fixed(q[3], 6), fixed(q[4], 6), fixed(q[5], 6), fixed(t.charges[a], 12)));
  }
}

}  // namespace tessanor::qm::xtb::gfn2::dump
