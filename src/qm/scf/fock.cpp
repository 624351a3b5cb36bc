#include "qm/scf/fock.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/platform/pool.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/two_electron.hpp"

namespace tessanor::qm::scf::fock {
namespace {

// List entries per chunk (about): enough work per task, few enough chunks
// that their partial matrices stay small.
constexpr size_t kEntriesPerChunk = size_t{1} << 16;
constexpr size_t kMaxChunks = 64;

// Bra pair ij of the first list entry of each chunk, and one past the last
// pair at the end; the pairs of a chunk hold about equal numbers of entries.
std::vector<size_t> chunk_bounds(size_t n_pairs, size_t length) {
  const size_t chunks = std::clamp<size_t>(length / kEntriesPerChunk, 1, kMaxChunks);
  std::vector<size_t> bounds{0};
  size_t ij = 0;
  for (size_t c = 1; c < chunks; ++c) {
    const size_t target = length / chunks * c;
    while (ij < n_pairs && ij * (ij + 1) / 2 < target) ++ij;
    if (ij > bounds.back()) bounds.push_back(ij);
  }
  bounds.push_back(n_pairs);
  return bounds;
}

// J and K (before symmetrisation) of the bra pairs [first, last). Each unique
// (ab|cd), a ≥ b, c ≥ d, ab ≥ cd stands for its distinct permutations: its
// weight halves for every coincident index pair. P is symmetric, so its
// columns serve as rows; the K elements (a, c) and (b, c) of a run over d are
// summed apart and added once.
void accumulate(const double* pd, std::span<const double> eri, size_t n, size_t first, size_t last, double* jd,
                double* kd) {
  size_t a = 0;
  while ((a + 1) * (a + 2) / 2 <= first) ++a;
  size_t b = first - a * (a + 1) / 2;
  for (size_t ab = first; ab < last; ++ab) {
    const double* row = eri.data() + ab * (ab + 1) / 2;
    const double* pa = pd + a * n;
    const double* pb = pd + b * n;
    double* ka = kd + a * n;
    double* kb = kd + b * n;
    const double pab = pa[b];
    const double same_ab = a == b ? 0.5 : 1.0;
    size_t cd = 0;
    double jab = 0.0;
    for (size_t c = 0; c <= a; ++c) {
      const size_t dmax = (c == a) ? b : c;
      const double* pc = pd + c * n;
      double* jc = jd + c * n;
      const double pac = pa[c], pbc = pb[c];
      double kac = 0.0, kbc = 0.0;
      for (size_t d = 0; d <= dmax; ++d, ++cd) {
        double v = row[cd];
        if (v == 0.0) continue;
        v *= same_ab;
        if (c == d) v *= 0.5;
        if (cd == ab) v *= 0.5;
        jab += 4.0 * v * pc[d];
        jc[d] += 4.0 * v * pab;
        const double v2 = 2.0 * v;
        kac += v2 * pb[d];
        kbc += v2 * pa[d];
        ka[d] += v2 * pbc;
        kb[d] += v2 * pac;
      }
      ka[c] += kac;
      kb[c] += kbc;
    }
    jd[a * n + b] += jab;
    if (++b > a) {
      ++a;
      b = 0;
    }
  }
}

// Coulomb part alone, as a product of the packed symmetric list with the
// packed density x_cd = (2 − δ_cd) P_cd: y_ab = Σ_cd (ab|cd) x_cd over every
// pair cd, each row of the list read once for its dot product and its
// transposed half. Rows [first, last) add into y.
void coulomb_rows(std::span<const double> x, std::span<const double> eri, size_t first, size_t last, double* y) {
  for (size_t ab = first; ab < last; ++ab) {
    const double* row = eri.data() + ab * (ab + 1) / 2;
    const double xab = x[ab];
    double dot = 0.0;
    for (size_t cd = 0; cd < ab; ++cd) {
      dot += row[cd] * x[cd];
      y[cd] += row[cd] * xab;
    }
    y[ab] += dot + row[ab] * xab;
  }
}

Eigen::MatrixXd coulomb_part(const Eigen::MatrixXd& p, std::span<const double> eri, const std::vector<size_t>& bounds) {
  const auto n = static_cast<size_t>(p.rows());
  const size_t n_pairs = n * (n + 1) / 2;
  std::vector<double> x(n_pairs);
  for (size_t a = 0, ab = 0; a < n; ++a)
    for (size_t b = 0; b <= a; ++b, ++ab) {
      const double pab = p(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b));
      x[ab] = a == b ? pab : 2.0 * pab;
    }
  const size_t chunks = bounds.size() - 1;
  std::vector<std::vector<double>> y(chunks, std::vector<double>(n_pairs, 0.0));
  base::platform::run_chunks(chunks, [&](size_t c) { coulomb_rows(x, eri, bounds[c], bounds[c + 1], y[c].data()); });
  for (size_t c = 1; c < chunks; ++c)
    for (size_t ab = 0; ab < n_pairs; ++ab) y[0][ab] += y[c][ab];
  const auto ni = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd j(ni, ni);
  for (size_t a = 0, ab = 0; a < n; ++a)
    for (size_t b = 0; b <= a; ++b, ++ab) {
      j(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) = y[0][ab];
      j(static_cast<Eigen::Index>(b), static_cast<Eigen::Index>(a)) = y[0][ab];
    }
  return j;
}

}  // namespace

Eigen::MatrixXd two_electron_part(const Eigen::MatrixXd& p, std::span<const double> eri, double exchange_scale) {
  const auto n = static_cast<size_t>(p.rows());
  if (n == 0) return Eigen::MatrixXd::Zero(0, 0);
  const auto need = two_electron::eri_list_length(n);
  if (p.cols() != p.rows() || !need || eri.size() < *need)
    throw std::invalid_argument("two_electron_part: density size and integral list do not match");
  const size_t n_pairs = n * (n + 1) / 2;
  const std::vector<size_t> bounds = chunk_bounds(n_pairs, *need);
  if (exchange_scale == 0.0) return coulomb_part(p, eri, bounds);
  const size_t chunks = bounds.size() - 1;
  const auto ni = static_cast<Eigen::Index>(n);
  std::vector<Eigen::MatrixXd> j(chunks, Eigen::MatrixXd::Zero(ni, ni));
  std::vector<Eigen::MatrixXd> k(chunks, Eigen::MatrixXd::Zero(ni, ni));
  base::platform::run_chunks(chunks, [&](size_t c) {
    accumulate(p.data(), eri, n, bounds[c], bounds[c + 1], j[c].data(), k[c].data());
  });
  for (size_t c = 1; c < chunks; ++c) {
    j[0] += j[c];
    k[0] += k[c];
  }
  Eigen::MatrixXd g = 0.5 * (j[0] + j[0].transpose());
  g -= (0.25 * exchange_scale) * (k[0] + k[0].transpose());
  return g;
}

driver::FockBuild hartree_fock(const Eigen::MatrixXd& h, std::span<const double> eri, double energy_offset) {
  return [&h, eri, energy_offset](const Eigen::MatrixXd& p) {
    driver::FockAndEnergy out;
    out.fock = h + two_electron_part(p, eri, 1.0);
    out.energy = energy::electronic_energy(p, h, out.fock) + energy_offset;
    return out;
  };
}

}  // namespace tessanor::qm::scf::fock
