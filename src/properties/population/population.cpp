// Löwdin and orbital-share helpers and the EHT population analyses.
#include "properties/population/population.hpp"

#include <cmath>
#include <stdexcept>

#include "base/elements/elements.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/solver.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::properties::population {
namespace {

// The cutoff also keeps slightly negative eigenvalues, which rounding can produce, away from the
// square root.
constexpr double kOverlapCutoff = 1e-10;

// Eigen indexes with a signed type; the explicit cast avoids mixed-sign conversions at each
// access.
Eigen::Index idx(size_t i) { return static_cast<Eigen::Index>(i); }

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Protects the unchecked per-atom sums that use map entries as indices: the map must have one
// entry per matrix row, and each entry must name an atom of the molecule.
void check_map(std::span<const size_t> function_atoms, Eigen::Index n, size_t n_atoms) {
  if (static_cast<Eigen::Index>(function_atoms.size()) != n)
    throw std::invalid_argument("population: basis-to-atom map does not match the matrix size");
  for (const size_t a : function_atoms)
    if (a >= n_atoms) throw std::invalid_argument("population: basis function on an atom outside the molecule");
}

// Valence electrons minus population, and the sum in atom order.
std::pair<std::vector<double>, double> charges_from(std::span<const uint8_t> elements,
                                                    const std::vector<double>& populations) {
  // Electrons in excess of the valence count make the charge negative: 6 valence electrons and a
  // population of 6.7 give -0.7. populations must hold an entry for each element.
  std::vector<double> q(elements.size());
  double total = 0.0;
  for (size_t a = 0; a < elements.size(); ++a) {
    q[a] = base::elements::valence_electrons(elements[a]) - populations[a];
    total += q[a];
  }
  return {std::move(q), total};
}

}  // namespace

Eigen::MatrixXd coefficient_matrix(const std::vector<std::vector<double>>& rows, size_t n) {
  if (n > rows.size()) throw std::invalid_argument("coefficient rows: fewer rows than requested");
  // With n = 0 the first row is not touched, so empty input yields a 0 × 0 matrix. Otherwise row 0
  // sets the width that each later row must match.
  const size_t cols = n == 0 ? 0 : rows[0].size();
  Eigen::MatrixXd c(idx(n), idx(cols));
  for (size_t mu = 0; mu < n; ++mu) {
    if (rows[mu].size() != cols) throw std::invalid_argument("coefficient rows: ragged matrix");
    for (size_t k = 0; k < cols; ++k) c(idx(mu), idx(k)) = rows[mu][k];
  }
  return c;
}

Eigen::MatrixXd density_matrix(const std::vector<std::vector<double>>& coefficients, size_t n, size_t n_electrons) {
  const Eigen::MatrixXd c = coefficient_matrix(coefficients, n);
  const std::vector<double> occ = qm::wavefunction::aufbau_occupations(n_electrons, static_cast<size_t>(c.cols()));
  // An orbital holds two electrons: 4 orbitals take 8, while a ninth makes 8 < 9 true and throws
  // instead of losing an electron from the density.
  if (occ.size() * 2 < n_electrons) throw std::invalid_argument("density: too few orbitals for the electron count");
  return qm::wavefunction::density_from_occupations(c, occ);
}

Eigen::MatrixXd lowdin_matrix(const Eigen::MatrixXd& s, const Eigen::MatrixXd& p) {
  auto eig = base::platform::symmetric_eigen(s, "overlap matrix is not finite");
  // The overlap of finite positions is finite; the EHT solver decomposed the
  // same matrix before any analysis runs.
  if (!eig) throw std::runtime_error(eig.error());
  Eigen::VectorXd d(eig->values.size());
  for (Eigen::Index i = 0; i < d.size(); ++i)
    d(i) = eig->values(i) > kOverlapCutoff ? std::sqrt(eig->values(i)) : 0.0;
  // Scaling the eigenvector columns by d and then multiplying by the transpose gives U · diag(d) ·
  // Uᵀ, the symmetric square root. If no direction is dropped, the trace of the final product
  // equals that of P·S, so Löwdin and Mulliken populations add up to the same number of electrons.
  const Eigen::MatrixXd ud = eig->vectors * d.asDiagonal();
  const Eigen::MatrixXd s_half = ud * eig->vectors.transpose();
  const Eigen::MatrixXd sp = s_half * p;
  return sp * s_half;
}

std::vector<double> orbital_atom_shares(const std::vector<std::vector<double>>& coefficients,
                                        const Eigen::MatrixXd& s, std::span<const size_t> function_atoms, size_t k,
                                        size_t n_atoms) {
  // Runs before any indexing, because the map entries below are used directly as positions in the
  // result.
  check_map(function_atoms, s.rows(), n_atoms);
  const size_t n = function_atoms.size();
  if (coefficients.size() != n) throw std::invalid_argument("orbital shares: coefficient rows do not match the basis");
  Eigen::VectorXd ck(idx(n));
  for (size_t mu = 0; mu < n; ++mu) {
    if (k >= coefficients[mu].size()) throw std::invalid_argument("orbital shares: orbital index out of range");
    ck(idx(mu)) = coefficients[mu][k];
  }
  // Multiplying by S once splits each overlap term evenly between its two functions. For
  // coefficients 1 and 0.5 with overlap 0.2, S·c is (1.1, 0.7), the terms are 1.1 and 0.35, and
  // after division by 1.45 the shares are about 0.76 and 0.24.
  const Eigen::VectorXd sc = s * ck;
  std::vector<double> q(n_atoms, 0.0);
  for (size_t mu = 0; mu < n; ++mu) q[function_atoms[mu]] += ck(idx(mu)) * sc(idx(mu));
  double total = -0.0;
  for (const double v : q) total += v;
  // The threshold avoids dividing by a vanishing norm. Single shares can be negative, so the test
  // is on the magnitude of the sum.
  if (std::abs(total) > 1e-12)
    for (double& v : q) v /= total;
  return q;
}

// The atom map and the overlap are both derived from the one basis built here, so index μ means
// the same function in all three members.
EhtFrame eht_frame(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  EhtFrame f;
  f.basis = qm::eht::build_basis(elements, positions);
  f.function_atoms.reserve(f.basis.size());
  for (const auto& b : f.basis) f.function_atoms.push_back(b.atom_index);
  f.overlap = qm::eht::overlap::build_overlap_matrix(f.basis);
  return f;
}

PopulationResult compute_population(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                    const std::vector<std::vector<double>>& coefficients, size_t n_electrons) {
  // Builds a fresh frame on each call; a caller that already holds one saves the overlap build by
  // using the other overload.
  return compute_population(elements, eht_frame(elements, positions), coefficients, n_electrons);
}

PopulationResult compute_population(std::span<const uint8_t> elements, const EhtFrame& frame,
                                    const std::vector<std::vector<double>>& coefficients, size_t n_electrons) {
  // One density serves both partitions. Its rows follow the coefficient rows, which must be in the
  // frame's basis order.
  const Eigen::MatrixXd p = density_matrix(coefficients, coefficients.size(), n_electrons);
  qm::wavefunction::MullikenPopulations m =
      qm::wavefunction::mulliken_populations(p, frame.overlap, frame.function_atoms, elements.size());

  PopulationResult r;
  std::tie(r.mulliken_charges, r.total_charge_mulliken) = charges_from(elements, m.atom_populations);
  r.mulliken_orbital_populations = std::move(m.function_populations);

  const Eigen::MatrixXd l = lowdin_matrix(frame.overlap, p);
  std::vector<double> lowdin(elements.size(), 0.0);
  // Only the diagonal counts here: after the symmetric orthogonalisation no overlap population is
  // left to divide between atoms.
  for (size_t mu = 0; mu < frame.function_atoms.size(); ++mu) lowdin[frame.function_atoms[mu]] += l(idx(mu), idx(mu));
  std::tie(r.lowdin_charges, r.total_charge_lowdin) = charges_from(elements, lowdin);

  // std::round breaks ties away from zero.
  r.charge_conservation_error = std::abs(r.total_charge_mulliken - std::round(r.total_charge_mulliken));
  r.num_atoms = elements.size();
  return r;
}

std::expected<PopulationResult, std::string> eht_population(std::span<const uint8_t> elements,
                                                            std::span<const Vec3> positions, int64_t charge) {
  auto eht = qm::eht::solve_eht(elements, positions, std::nullopt, charge);
  if (!eht) return std::unexpected(std::move(eht.error()));
  return compute_population(elements, positions, eht->coefficients, eht->n_electrons);
}

std::expected<BondOrderResult, std::string> bond_orders(std::span<const uint8_t> elements,
                                                        std::span<const Vec3> positions) {
  // Beside the solve's C: S, P, P·S, the Löwdin step (S's eigenvectors, U·d,
  // S^½, S^½·P, the result), then 40 bytes per atom pair in the result.
  qm::eht::require_eht_memory("bond_orders", elements, 9, 20);
  auto eht = qm::eht::solve_eht(elements, positions);
  if (!eht) return std::unexpected(std::move(eht.error()));
  const EhtFrame frame = eht_frame(elements, positions);
  const Eigen::MatrixXd p = density_matrix(eht->coefficients, eht->coefficients.size(), eht->n_electrons);
  // P·S is generally not symmetric, so the Mayer sum needs both (μ, ν) and (ν, μ). The Löwdin
  // matrix is symmetric, and squaring one element is enough.
  const Eigen::MatrixXd m = p * frame.overlap;
  const Eigen::MatrixXd l = lowdin_matrix(frame.overlap, p);

  const size_t n = elements.size();
  // Grouping functions by atom lets the pair loop visit just the matrix block between two atoms.
  std::vector<std::vector<size_t>> functions_of(n);
  for (size_t mu = 0; mu < frame.function_atoms.size(); ++mu) functions_of[frame.function_atoms[mu]].push_back(mu);

  BondOrderResult r;
  r.num_atoms = n;
  r.wiberg_valence.assign(n, 0.0);
  r.mayer_valence.assign(n, 0.0);
  // Four atoms give 6 pairs.
  const size_t pairs = n < 2 ? 0 : n * (n - 1) / 2;
  r.atom_pairs.reserve(pairs);
  r.distances.reserve(pairs);
  r.wiberg.reserve(pairs);
  r.mayer.reserve(pairs);
  for (size_t i = 0; i < n; ++i) {
    // Polled once per first atom rather than per pair, which keeps the cost out of the inner
    // loops.
    base::platform::check_interrupt();
    for (size_t j = i + 1; j < n; ++j) {
      // Two electrons in the bonding orbital of two equivalent functions make each element of both
      // matrices 1, so w and b are both 1, a single bond.
      double w = 0.0, b = 0.0;
      for (const size_t mu : functions_of[i])
        for (const size_t nu : functions_of[j]) {
          const double lmn = l(idx(mu), idx(nu));
          w += lmn * lmn;
          b += m(idx(mu), idx(nu)) * m(idx(nu), idx(mu));
        }
      // The pair is visited once but belongs to both atoms, so each atom's valence becomes the sum
      // over all its pairs.
      r.wiberg_valence[i] += w;
      r.wiberg_valence[j] += w;
      r.mayer_valence[i] += b;
      r.mayer_valence[j] += b;
      // The four appends go together: entry k of each list describes the same pair.
      r.atom_pairs.emplace_back(i, j);
      r.distances.push_back(distance(positions[i], positions[j]));
      r.wiberg.push_back(w);
      r.mayer.push_back(b);
    }
  }
  return r;
}

}  // namespace tessanor::properties::population
