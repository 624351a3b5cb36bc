// GFN2-xTB set-up: basis, multipole integrals, coordination numbers, the core
// Hamiltonian and the repulsion (C. Bannwarth, S. Ehlert, S. Grimme, J. Chem.
// Theory Comput. 15, 1652 (2019)).
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/wavefunction/sto_ng.hpp"
#include "qm/xtb/d4_data.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/memory.hpp"
#include "qm/xtb/pair_gradient.hpp"
#include "qm/xtb/params.hpp"

namespace tessanor::qm::xtb::gfn2 {

namespace units = base::platform::units::tight_binding;
namespace {

using gfn2_params::Gfn2ElementParams;

const Gfn2ElementParams& params_of(uint8_t z) { return *gfn2_params::gfn2_params(z); }

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The GFN coordination number counts with D3's covalent radii (4/3 of
// Pyykkö and Atsumi's, in bohr), the same table D4's counting number reads.
double cn_radius_bohr(uint8_t z) {
  if (z < 1 || z > d4::data::kMaxElement) throw std::invalid_argument(fmt::format("no covalent radius for Z={}", z));
  return d4::data::kElements[z - 1].rcov_bohr;
}

// Rows of a triangular pair loop per pool task: few enough that the short
// rows at the end spread over the threads.
constexpr size_t kRowGrain = 4;
// Pairs of functions on different atoms whose most diffuse primitives meet
// with exp(−μR²) below e⁻⁶⁰ (μ = αβ/(α + β)) are left at zero: with the
// polynomial factors of moments up to quadrupoles at tens of bohr they stay
// below 1e-15, where H⁰ drops a pair anyway.
constexpr double kPairScreen = 60.0;

// An n × n zero matrix filled on the pool (first touch of its pages
// included), one column block per task.
Eigen::MatrixXd zero_matrix(Eigen::Index n) {
  Eigen::MatrixXd m(n, n);
  constexpr Eigen::Index kColumns = 32;
  base::platform::parallel_for(static_cast<size_t>((n + kColumns - 1) / kColumns), 1, [&](size_t block) {
    const auto first = static_cast<Eigen::Index>(block) * kColumns;
    m.middleCols(first, std::min(kColumns, n - first)).setZero();
  });
  return m;
}

}  // namespace

double shell_pair_factor(uint8_t la, uint8_t lb) {
  if ((la == 2 && lb <= 1) || (lb == 2 && la <= 1)) return 2.0;
  auto k = [](uint8_t l) { return l == 0 ? 1.85 : 2.23; };
  return (k(la) + k(lb)) / 2.0;
}

std::vector<Gfn2BasisFunction> build_basis(std::span<const uint8_t> elements) {
  std::vector<Gfn2BasisFunction> basis;
  for (size_t a = 0; a < elements.size(); ++a) {
    const auto& p = params_of(elements[a]);
    for (size_t sh = 0; sh < p.n_shells; ++sh) {
      const uint8_t l = p.ang_momentum[sh];
      for (uint8_t m = 0; m <= 2 * l; ++m) basis.push_back({a, sh, l, m});
    }
  }
  return basis;
}

MultipoleMatrices multipole_integrals(std::span<const uint8_t> elements, std::span<const Gfn2BasisFunction> basis,
                                      std::span<const Vec3> positions_bohr) {
  const auto n = static_cast<Eigen::Index>(basis.size());
  MultipoleMatrices out;
  // Ten dense matrices: for thousands of atoms, filling each takes a while.
  out.overlap = zero_matrix(n);
  for (auto& d : out.dipole) d = zero_matrix(n);
  for (auto& q : out.quadrupole) q = zero_matrix(n);
  auto zeta_of = [&](const Gfn2BasisFunction& f) { return params_of(elements[f.atom]).slater_exponent[f.shell]; };
  auto call = [&](const Gfn2BasisFunction& a, const Gfn2BasisFunction& b) {
    const auto& pa = params_of(elements[a.atom]);
    const auto& pb = params_of(elements[b.atom]);
    return wavefunction::sto_ng::sto_ng_integrals(pa.principal_qn[a.shell], a.l, a.m, positions_bohr[a.atom],
                                         pa.n_primitives[a.shell], pb.principal_qn[b.shell], b.l, b.m,
                                         positions_bohr[b.atom], pb.n_primitives[b.shell], zeta_of(a), zeta_of(b));
  };
  // The smallest exponent of each function (bohr⁻²).
  std::vector<double> alpha_min(basis.size(), 0.0);
  for (size_t f = 0; f < basis.size(); ++f) {
    const auto& p = params_of(elements[basis[f].atom]);
    const double zeta = zeta_of(basis[f]);
    double a = 0.0;
    for (const auto& prim : wavefunction::sto_ng::expansion(p.principal_qn[basis[f].shell], basis[f].l,
                                                            p.n_primitives[basis[f].shell]))
      a = a == 0.0 ? prim.alpha : std::min(a, prim.alpha);
    alpha_min[f] = zeta * zeta * a;
  }
  auto screened = [&](size_t mu, size_t nu) {
    const Gfn2BasisFunction& a = basis[mu];
    const Gfn2BasisFunction& b = basis[nu];
    if (a.atom == b.atom) return false;
    const double reduced = alpha_min[mu] * alpha_min[nu] / (alpha_min[mu] + alpha_min[nu]);
    const Vec3& pa = positions_bohr[a.atom];
    const Vec3& pb = positions_bohr[b.atom];
    const double dx = pa[0] - pb[0], dy = pa[1] - pb[1], dz = pa[2] - pb[2];
    return reduced * (dx * dx + dy * dy + dz * dz) > kPairScreen;
  };
  auto store = [&](Eigen::Index i, Eigen::Index j, const Vec3& d, const std::array<double, 6>& q) {
    for (size_t c = 0; c < 3; ++c) out.dipole[c](i, j) = d[c];
    for (size_t k = 0; k < 6; ++k) out.quadrupole[k](i, j) = q[k];
  };
  for (Eigen::Index mu = 0; mu < n; ++mu) {
    const auto& fm = basis[static_cast<size_t>(mu)];
    out.overlap(mu, mu) = 1.0;
    if (zeta_of(fm) > 1e-10) {
      const auto r = call(fm, fm);
      store(mu, mu, {0.0, 0.0, 0.0}, {r.quad_xx, r.quad_xy, r.quad_yy, r.quad_xz, r.quad_yz, r.quad_zz});
    }
  }
  // Row μ computes its pairs (μ, ν > μ) and writes only their two entries.
  base::platform::parallel_for(static_cast<size_t>(n), kRowGrain, [&](size_t row) {
    const auto mu = static_cast<Eigen::Index>(row);
    const auto& fm = basis[row];
    if (zeta_of(fm) < 1e-10) return;
    for (Eigen::Index nu = mu + 1; nu < n; ++nu) {
      const auto& fn = basis[static_cast<size_t>(nu)];
      if (zeta_of(fn) < 1e-10 || screened(row, static_cast<size_t>(nu))) continue;
      const auto r = call(fm, fn);
      const Vec3 d{r.dipole_x, r.dipole_y, r.dipole_z};
      const std::array<double, 6> q{r.quad_xx, r.quad_xy, r.quad_yy, r.quad_xz, r.quad_yz, r.quad_zz};
      store(mu, nu, d, q);
      if (fm.atom == fn.atom) {
        store(nu, mu, d, q);
        continue;
      }
      out.overlap(mu, nu) = out.overlap(nu, mu) = r.overlap;
      // Row ν takes its moments about B: shift by t = A − B.
      const Vec3& a = positions_bohr[fm.atom];
      const Vec3& b = positions_bohr[fn.atom];
      const Vec3 t{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
      const double s = r.overlap;
      const Vec3 ds{d[0] + s * t[0], d[1] + s * t[1], d[2] + s * t[2]};
      auto delta = [&](size_t x, size_t y) { return s * t[x] * t[y] + t[x] * d[y] + t[y] * d[x]; };
      const double dxx = delta(0, 0), dyy = delta(1, 1), dzz = delta(2, 2);
      const double tr = (dxx + dyy + dzz) / 2.0;
      const std::array<double, 6> qs{q[0] + 1.5 * dxx - tr,         q[1] + 1.5 * delta(0, 1), q[2] + 1.5 * dyy - tr,
                                     q[3] + 1.5 * delta(0, 2), q[4] + 1.5 * delta(1, 2), q[5] + 1.5 * dzz - tr};
      store(nu, mu, ds, qs);
    }
  });
  return out;
}

std::vector<double> gfn_coordination_numbers(std::span<const uint8_t> elements,
                                             std::span<const Vec3> positions_bohr) {
  const size_t n = elements.size();
  std::vector<double> cn(n, 0.0);
  // Atom k sums its pairs (min(j, k), max(j, k)) over j in ascending order:
  // the order in which a loop over pairs i < j adds them to both atoms.
  base::platform::parallel_for(n, kRowGrain, [&](size_t k) {
    for (size_t other = 0; other < n; ++other) {
      if (other == k) continue;
      const size_t i = std::min(k, other), j = std::max(k, other);
      const double r = distance(positions_bohr[i], positions_bohr[j]);
      if (!(r >= 0.1 && r <= 25.0)) continue;
      const double rc = cn_radius_bohr(elements[i]) + cn_radius_bohr(elements[j]);
      const double f = 1.0 / (1.0 + std::exp(-10.0 * (rc / r - 1.0))) *
                       (1.0 / (1.0 + std::exp(-20.0 * ((rc + 2.0) / r - 1.0))));
      cn[k] += f;
    }
  });
  return cn;
}

void add_coordination_number_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                                      std::span<const double> d_energy_d_cn, std::span<double> gradient) {
  add_pair_gradient(elements.size(), gradient, [&](size_t i, size_t j) -> Vec3 {
    const Vec3& a = positions_bohr[i];
    const Vec3& b = positions_bohr[j];
    const Vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(r >= 0.1 && r <= 25.0)) return {};
    const double rc = cn_radius_bohr(elements[i]) + cn_radius_bohr(elements[j]);
    const double l1 = 1.0 / (1.0 + std::exp(-10.0 * (rc / r - 1.0)));
    const double l2 = 1.0 / (1.0 + std::exp(-20.0 * ((rc + 2.0) / r - 1.0)));
    // d/dr of 1/(1 + e^(−k(c/r − 1))) is −k·c/r²·L(1 − L).
    const double df = -10.0 * rc / (r * r) * l1 * (1.0 - l1) * l2 - 20.0 * (rc + 2.0) / (r * r) * l2 * (1.0 - l2) * l1;
    const double f = (d_energy_d_cn[i] + d_energy_d_cn[j]) * df / r;
    return {f * d[0], f * d[1], f * d[2]};
  });
}

Eigen::MatrixXd core_hamiltonian(std::span<const uint8_t> elements, std::span<const Gfn2BasisFunction> basis,
                                 std::span<const Vec3> positions_bohr, const Eigen::MatrixXd& overlap,
                                 std::span<const double> cn) {
  const auto n = static_cast<Eigen::Index>(basis.size());
  Eigen::MatrixXd h = zero_matrix(n);
  for (Eigen::Index mu = 0; mu < n; ++mu) {
    const auto& f = basis[static_cast<size_t>(mu)];
    const auto& p = params_of(elements[f.atom]);
    h(mu, mu) = (p.self_energy[f.shell] - cn[f.atom] * p.kcn[f.shell]) * units::kEvToHartree;
  }
  // The diagonal is complete before any row reads it; row μ writes only the
  // entries of its pairs (μ, ν > μ).
  base::platform::parallel_for(static_cast<size_t>(n), kRowGrain, [&](size_t row) {
    const auto mu = static_cast<Eigen::Index>(row);
    const auto& fm = basis[row];
    const auto& pa = params_of(elements[fm.atom]);
    for (Eigen::Index nu = mu + 1; nu < n; ++nu) {
      const auto& fn = basis[static_cast<size_t>(nu)];
      if (fm.atom == fn.atom || std::fabs(overlap(mu, nu)) < 1e-15) continue;
      const auto& pb = params_of(elements[fn.atom]);
      const double k = shell_pair_factor(fm.l, fn.l);
      const double za = pa.slater_exponent[fm.shell], zb = pb.slater_exponent[fn.shell];
      const double y = (za > 1e-10 && zb > 1e-10) ? std::sqrt(2.0 * std::sqrt(za * zb) / (za + zb)) : 1.0;
      const double r = distance(positions_bohr[fm.atom], positions_bohr[fn.atom]);
      const double r_sum = pa.cov_radius + pb.cov_radius;
      const double rho = r_sum > 1e-10 ? std::sqrt(r / r_sum) : 0.0;
      const double poly = (1.0 + rho * pa.shpoly[fm.shell]) * (1.0 + rho * pb.shpoly[fn.shell]);
      const double den = pa.electronegativity - pb.electronegativity;
      const double x = 1.0 + den * (0.02 * den);
      const double v = poly * (x * (k * (y * (overlap(mu, nu) * ((h(mu, mu) + h(nu, nu)) * 0.5)))));
      h(mu, nu) = h(nu, mu) = v;
    }
  });
  return h;
}

double repulsion_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom) {
  // Pair terms on the pool, pair (i, j > i) at i·n + j, then summed in pair
  // order. A skipped pair adds +0.0, which leaves the sum (of positive terms)
  // as it is.
  const size_t n = elements.size();
  std::vector<double> terms(n * n, 0.0);
  base::platform::parallel_for(n, kRowGrain, [&](size_t i) {
    for (size_t j = i + 1; j < n; ++j) {
      const Vec3& a = positions_angstrom[i];
      const Vec3& b = positions_angstrom[j];
      const Vec3 d{(a[0] - b[0]) * base::platform::units::kAngstromToBohr, (a[1] - b[1]) * base::platform::units::kAngstromToBohr,
                   (a[2] - b[2]) * base::platform::units::kAngstromToBohr};
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (r < 0.2) continue;
      const auto& pi = params_of(elements[i]);
      const auto& pj = params_of(elements[j]);
      const double kf = (elements[i] < 3 && elements[j] < 3) ? 1.0 : 1.5;
      terms[i * n + j] =
          pi.rep_zeff * pj.rep_zeff * std::exp(-std::sqrt(pi.rep_alpha * pj.rep_alpha) * std::pow(r, kf)) / r;
    }
  });
  double e = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) e += terms[i * n + j];
  return e;
}

void add_repulsion_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                            std::span<double> gradient) {
  add_pair_gradient(elements.size(), gradient, [&](size_t i, size_t j) -> Vec3 {
    const Vec3& a = positions_bohr[i];
    const Vec3& b = positions_bohr[j];
    const Vec3 d{a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (r < 0.2) return {};
    const auto& pi = params_of(elements[i]);
    const auto& pj = params_of(elements[j]);
    const double kf = (elements[i] < 3 && elements[j] < 3) ? 1.0 : 1.5;
    const double alpha = std::sqrt(pi.rep_alpha * pj.rep_alpha);
    const double rk = std::pow(r, kf);
    const double e = pi.rep_zeff * pj.rep_zeff * std::exp(-alpha * rk) / r;
    const double f = -e * (alpha * kf * rk / r + 1.0 / r) / r;
    return {f * d[0], f * d[1], f * d[2]};
  });
}

std::expected<Gfn2Setup, std::string> prepare(std::span<const uint8_t> elements,
                                              std::span<const Vec3> positions_angstrom) {
  if (elements.size() != positions_angstrom.size())
    return std::unexpected(fmt::format("elements ({}) and positions ({}) length mismatch", elements.size(),
                                       positions_angstrom.size()));
  for (const uint8_t z : elements)
    if (gfn2_params::gfn2_params(z) == nullptr)
      return std::unexpected(fmt::format("Element Z={} not supported by GFN2-xTB", z));
  require_gfn2_memory(elements);
  Gfn2Setup s;
  s.positions_bohr.reserve(elements.size());
  for (size_t a = 0; a < elements.size(); ++a) {
    const Vec3& p = positions_angstrom[a];
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));
    s.positions_bohr.push_back({p[0] * base::platform::units::kAngstromToBohr, p[1] * base::platform::units::kAngstromToBohr,
                                p[2] * base::platform::units::kAngstromToBohr});
  }
  // The kernels of the charge cycle divide by the distance: coincident atoms
  // would give infinite energies.
  for (size_t i = 0; i < elements.size(); ++i)
    for (size_t j = i + 1; j < elements.size(); ++j)
      if (distance(s.positions_bohr[i], s.positions_bohr[j]) < 0.1)
        return std::unexpected(fmt::format("atoms {} and {} coincide", i, j));
  s.basis = build_basis(elements);
  for (const uint8_t z : elements) s.n_electrons += params_of(z).n_valence;
  if (s.basis.empty()) return std::unexpected(std::string("No basis functions for GFN2-xTB"));
  s.integrals = multipole_integrals(elements, s.basis, s.positions_bohr);
  s.cn = gfn_coordination_numbers(elements, s.positions_bohr);
  s.h0 = core_hamiltonian(elements, s.basis, s.positions_bohr, s.integrals.overlap, s.cn);
  s.repulsion = repulsion_energy(elements, positions_angstrom);
  return s;
}

}  // namespace tessanor::qm::xtb::gfn2
