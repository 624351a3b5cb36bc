// EHT single point. The generalised problem H C = S C ε is solved by Löwdin
// symmetric orthogonalisation, X = S^(−1/2), with directions of overlap
// eigenvalue ≤ 1e-10 dropped so that (near-)coincident atoms cannot blow up X.
#include "qm/eht/solver.hpp"

#include "qm/wavefunction/electron_count.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>
#include <fmt/format.h>

#include "base/platform/orthogonalizer.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::eht {
namespace {

// Turns elements and positions into orbital energies, coefficients and the frontier orbitals. The
// memory estimate and the input checks come before the matrices are built; the basis then feeds S,
// S and the basis feed H, and both go through orthogonalisation to the eigensolver. Failures found
// on the way return as text, and a successful result carries the support classification with its
// warnings.
constexpr double kOverlapCutoff = 1e-10;

// Passed to both the orthogonaliser and the eigensolver, so a failure in either reads the same.
constexpr const char* kNotFinite = "EHT orbital energies are not finite numbers";

bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

}  // namespace

// Estimates from the element list alone, before anything is built. A caller that holds more
// matrices than the solver can raise the count, but never lower it below kSolvePeakMatrices.
base::platform::ByteCount peak_bytes(std::span<const uint8_t> elements, size_t peak_matrices, size_t atom_pair_bytes) {
  const size_t n = basis_size(elements);
  base::platform::ByteCount count = base::platform::dense_matrices(std::max(peak_matrices, kSolvePeakMatrices), n);
  // Grows with the square of the atom count: 8 bytes per pair on 1000 atoms add 8,000,000 bytes.
  count.add({atom_pair_bytes, elements.size(), elements.size()});
  // The basis records and the result's row vectors: a few hundred bytes each.
  return count.add({n, sizeof(EhtBasisFunction) + 256});
}

void require_eht_memory(std::string_view what, std::span<const uint8_t> elements, size_t peak_matrices,
                        size_t atom_pair_bytes) {
  base::platform::require_memory(fmt::format("{} on {} atoms ({} basis functions)", what, elements.size(), basis_size(elements)),
                           peak_bytes(elements, peak_matrices, atom_pair_bytes));
}

std::expected<EhtResult, std::string> solve_eht(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                std::optional<double> k, int64_t charge) {
  if (elements.size() != positions.size())
    return std::unexpected("Element and position arrays must have equal length");

  // Comes before the support check; elements without parameters add no basis functions to the
  // estimate.
  require_eht_memory("EHT", elements);
  EhtSupport support = eht_support(elements);
  if (!support.unsupported_elements.empty()) {
    std::string message;
    for (const std::string& w : support.warnings) message += (message.empty() ? "" : " ") + w;
    return std::unexpected(message);
  }

  const std::vector<EhtBasisFunction> basis = build_basis(elements, positions);
  if (basis.empty()) return std::unexpected("No valence orbitals found for given elements");
  // Non-finite centres (also ångström values that overflow in bohr) would make
  // the eigenvalues unorderable.
  for (const EhtBasisFunction& f : basis)
    if (!finite(f.center)) return std::unexpected("Atom positions must be finite numbers");

  size_t neutral_electrons = 0;
  for (const uint8_t z : elements) neutral_electrons += eht_valence_electrons(z);
  // Done before the matrices, so a refused charge costs no integral work.
  const auto count = wavefunction::count_electrons(neutral_electrons, {charge, std::nullopt}, basis.size());
  if (!count) return std::unexpected(count.error());

  const Eigen::MatrixXd s = overlap::build_overlap_matrix(basis);
  const Eigen::MatrixXd h = hamiltonian::build_hamiltonian(basis, s, k);

  auto x = base::platform::lowdin_orthogonalizer(s, kOverlapCutoff, kNotFinite);
  if (!x) return std::unexpected(x.error());
  auto orbitals = wavefunction::solve_orthogonalised(h, *x, kNotFinite);
  if (!orbitals) return std::unexpected(orbitals.error());

  const size_t n = basis.size();
  EhtResult r;
  r.energies = std::move(orbitals->energies);
  r.coefficients.assign(n, std::vector<double>(n));
  // Rows are basis functions and columns are orbitals, so coefficients[mu][mo] is the weight of
  // function mu in orbital mo.
  for (size_t mu = 0; mu < n; ++mu)
    for (size_t mo = 0; mo < n; ++mo)
      r.coefficients[mu][mo] = orbitals->coefficients(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(mo));

  r.n_electrons = count->electrons;
  const size_t n_occ = wavefunction::occupied_orbital_count(r.n_electrons);
  // Four occupied orbitals out of eight give HOMO index 3 and LUMO index 4. With none occupied,
  // both indices are 0.
  r.homo_index = (n_occ >= 1 && n_occ - 1 < n) ? n_occ - 1 : 0;
  // A completely filled basis has no empty orbital, so the LUMO falls back to the HOMO.
  r.lumo_index = n_occ < n ? n_occ : r.homo_index;
  r.homo_energy = r.energies[r.homo_index];
  r.lumo_energy = r.energies[r.lumo_index];
  // Equal indices mean that one of the two orbitals does not exist, and the gap is then reported
  // as 0.
  r.gap = r.lumo_index == r.homo_index ? 0.0 : r.lumo_energy - r.homo_energy;
  r.support = std::move(support);
  return r;
}

}  // namespace tessanor::qm::eht
