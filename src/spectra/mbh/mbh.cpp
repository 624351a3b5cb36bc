/*
 * Turns a geometry, its rings and a molecule into signed wavenumbers through a chain of matrices.
 * The main routine checks its input, has the atoms split into ring blocks and leftover atoms, and
 * gets one basis column per reduced coordinate. Energies at geometries displaced along these
 * columns give the Hessian, and the same columns give the mass matrix, so both depend on one
 * column order. The inverse square root of the mass matrix then reduces the task to an ordinary
 * symmetric eigenvalue problem.
 */
#include "spectra/mbh/mbh.hpp"

#include <cmath>

#include <Eigen/Dense>
#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/memory.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"
#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"

namespace tessanor::spectra::mbh {

namespace {

// √(kcal·mol⁻¹·Å⁻²·amu⁻¹) → cm⁻¹.
constexpr double kWavenumberScale = 108.59;

// `atoms` and `centres` run in parallel, one entry per accepted ring; `flexible` lists the atoms
// in no block, ascending. No atom is in two blocks or in both groups, which is what makes 6·blocks
// + 3·flexible the column count.
struct Blocks {
  std::vector<std::vector<size_t>> atoms;
  std::vector<Vec3> centres;
  std::vector<size_t> flexible;
};

// Rings are taken in the order given, first come first served. Of two fused six-membered rings
// sharing two atoms, the first becomes a block, the second is dropped whole and its other four
// atoms become flexible. Reordering `rings` can therefore change the blocks and the frequencies.
Blocks form_blocks(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                   const std::vector<std::vector<size_t>>& rings) {
  const size_t n = elements.size();
  std::vector<bool> in_block(n, false);
  Blocks out;
  for (const auto& ring : rings) {
    // The atoms of a ring skipped here stay available to a smaller ring later in the list.
    if (ring.size() > 8) continue;
    bool shared = false;
    for (size_t a : ring) shared = shared || in_block[a];
    if (shared) continue;
    double total = 0.0;
    Vec3 c{0.0, 0.0, 0.0};
    for (size_t a : ring) {
      const double m = block_mass(elements[a]);
      total += m;
      for (size_t k = 0; k < 3; ++k) c[k] += m * positions[a][k];
    }
    for (auto& v : c) v /= total;
    for (size_t a : ring) in_block[a] = true;
    out.atoms.push_back(ring);
    out.centres.push_back(c);
  }
  for (size_t i = 0; i < n; ++i)
    if (!in_block[i]) out.flexible.push_back(i);
  return out;
}

// Reduced basis vectors as the columns of a 3N × n matrix: per block three
// √m-weighted translations and three rotations (normalised, not orthogonalised),
// then the Cartesian unit vectors of each flexible atom.
Eigen::MatrixXd reduced_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions, const Blocks& b,
                              size_t n_reduced) {
  const auto full = static_cast<Eigen::Index>(3 * elements.size());
  Eigen::MatrixXd basis = Eigen::MatrixXd::Zero(full, static_cast<Eigen::Index>(n_reduced));
  Eigen::Index col = 0;
  for (size_t blk = 0; blk < b.atoms.size(); ++blk) {
    for (size_t axis = 0; axis < 3; ++axis, ++col)
      for (size_t a : b.atoms[blk])
        basis(static_cast<Eigen::Index>(3 * a + axis), col) = std::sqrt(block_mass(elements[a]));
    // Each rotation column holds axis × r, with r = (dx, dy, dz) measured from the block's centre
    // of mass; for the x axis this is (0, −dz, dy).
    for (size_t axis = 0; axis < 3; ++axis, ++col)
      for (size_t a : b.atoms[blk]) {
        const double dx = positions[a][0] - b.centres[blk][0], dy = positions[a][1] - b.centres[blk][1],
                     dz = positions[a][2] - b.centres[blk][2];
        const std::array<double, 3> r = axis == 0   ? std::array<double, 3>{0.0, -dz, dy}
                                        : axis == 1 ? std::array<double, 3>{dz, 0.0, -dx}
                                                    : std::array<double, 3>{-dy, dx, 0.0};
        const double s = std::sqrt(block_mass(elements[a]));
        for (size_t c = 0; c < 3; ++c) basis(static_cast<Eigen::Index>(3 * a + c), col) = s * r[c];
      }
    // `col` already stands past this block's six columns, hence the range. If all atoms of a block
    // lie on one axis through its centre, the rotation about that axis is a zero column; the guard
    // leaves it zero instead of dividing by zero, and the mass-matrix step later drops the
    // direction.
    for (Eigen::Index c = col - 6; c < col; ++c) {
      const double norm = basis.col(c).norm();
      if (norm > 1e-15) basis.col(c) /= norm;
    }
  }
  for (size_t a : b.flexible)
    for (size_t axis = 0; axis < 3; ++axis, ++col) basis(static_cast<Eigen::Index>(3 * a + axis), col) = 1.0;
  return basis;
}

}  // namespace

// The block centres, the basis weights and the mass matrix all read this table, so a changed value
// reaches all three together. Carbon has no case of its own because the default is its mass.
double block_mass(uint8_t z) {
  switch (z) {
    case 1: return 1.008;
    case 5: return 10.81;
    case 7: return 14.007;
    case 8: return 15.999;
    case 9: return 18.998;
    case 14: return 28.086;
    case 15: return 30.974;
    case 16: return 32.065;
    case 17: return 35.453;
    case 35: return 79.904;
    case 53: return 126.904;
    default: return 12.011;
  }
}

std::expected<MbhResult, std::string> compute_mbh_frequencies(std::span<const uint8_t> elements,
                                                              std::span<const Vec3> positions,
                                                              const std::vector<std::vector<size_t>>& rings,
                                                              const Molecule& molecule, double fd_step) {
  const size_t n = elements.size();
  if (positions.size() < n)
    return std::unexpected(fmt::format("positions length {} < elements length {}", positions.size(), n));
  const size_t n_atoms = molecule.graph.atom_count();
  // There may be more positions than elements as long as they match the molecule. The extra atoms
  // then enter every energy but are not displaced, since the basis covers only the first 3n
  // coordinates.
  if (positions.size() != n_atoms)
    return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", 3 * positions.size(), n_atoms));
  // This must precede form_blocks, which indexes its arrays with ring atoms unchecked.
  for (const auto& ring : rings)
    for (size_t a : ring)
      if (a >= n) return std::unexpected(fmt::format("ring atom index {} out of range for {} atoms", a, n));

  const Blocks blocks = form_blocks(elements, positions, rings);
  MbhResult out;
  out.n_blocks = blocks.atoms.size();
  out.n_flexible = blocks.flexible.size();
  // Benzene with its ring as a block has one block and six flexible hydrogens: 6 + 18 = 24
  // coordinates instead of 36, a speedup of 1.5.
  out.n_dof_reduced = 6 * out.n_blocks + 3 * out.n_flexible;
  out.n_dof_full = 3 * n;
  // Leaving here avoids a division by zero and keeps the default speedup of 1. The step is not yet
  // checked, so an empty system succeeds with any step.
  if (out.n_dof_reduced == 0) return out;
  out.speedup = static_cast<double>(out.n_dof_full) / static_cast<double>(out.n_dof_reduced);
  if (!std::isfinite(fd_step) || fd_step == 0.0)
    return std::unexpected(std::string("Finite-difference step must be finite and non-zero"));

  const size_t nr = out.n_dof_reduced;
  // The 3N×r basis and one product of its shape, the r(r+1)/2 entries with
  // their values, and nine r×r matrices (Hessian, mass matrix and its
  // eigenvectors, S, S·H·S and the eigen-solver's copy, workspace and sorted
  // vectors).
  base::platform::ByteCount count = base::platform::dense_matrices(9, nr);
  count.add({2, 3 * n, nr, sizeof(double)});
  // About r²/2 entries at 24 bytes each, a 16-byte index pair and an 8-byte value, come to 12
  // bytes per r².
  count.add({nr, nr, 12});
  base::platform::require_memory(fmt::format("MBH Hessian of {} reduced coordinates", nr), count);
  const Eigen::MatrixXd basis = reduced_basis(elements, positions, blocks, nr);
  std::vector<double> x0;
  x0.reserve(3 * positions.size());
  for (const auto& p : positions) x0.insert(x0.end(), p.begin(), p.end());

  // The terms are built once; every energy is the same sum compute_uff_energy
  // forms after its own parse of the SMILES.
  const forcefields::TermList terms = forcefields::builder::build_uff(molecule);
  // The term sum also writes a gradient, which is discarded; only energies enter the differences.
  const auto energy = [&](std::span<const double> x) {
    std::vector<double> g(x.size(), 0.0);
    return forcefields::traits::compute_system_energy_and_gradients(terms, x, g);
  };
  const double h = fd_step;
  const double e0 = energy(x0);
  // Moves the start geometry by h·sk along column k and h·sj along column j; sj = 0 leaves column
  // j out. Each call works on its own copy of `x0` and its own gradient buffer, so pool tasks
  // share only data they read.
  const auto displaced = [&](size_t k, double sk, size_t j, double sj) {
    std::vector<double> x = x0;
    for (size_t p = 0; p < 3 * n; ++p)
      x[p] += h * sk * basis(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(k)) +
              (sj != 0.0 ? h * sj * basis(static_cast<Eigen::Index>(p), static_cast<Eigen::Index>(j)) : 0.0);
    return energy(x);
  };
  std::vector<std::pair<size_t, size_t>> entries;
  for (size_t k = 0; k < nr; ++k)
    for (size_t j = k; j < nr; ++j) entries.emplace_back(k, j);
  // Diagonal entries use the three-point second difference and reuse `e0`; the others use the
  // four-corner mixed difference. That makes 1 + 2r² energies in total: three flexible atoms give
  // r = 9 and 163 energies. Both formulas are even in h, so the sign of the step does not matter.
  const auto values = base::platform::parallel_map<double>(entries.size(), 1, [&](size_t t) {
    const auto [k, j] = entries[t];
    if (k == j) return (displaced(k, 1.0, k, 0.0) + displaced(k, -1.0, k, 0.0) - 2.0 * e0) / (h * h);
    return (displaced(k, 1.0, j, 1.0) - displaced(k, 1.0, j, -1.0) - displaced(k, -1.0, j, 1.0) +
            displaced(k, -1.0, j, -1.0)) /
           (4.0 * h * h);
  });
  base::platform::check_interrupt();
  const auto dim = static_cast<Eigen::Index>(nr);
  Eigen::MatrixXd hess(dim, dim);
  for (size_t t = 0; t < entries.size(); ++t) {
    const auto [k, j] = entries[t];
    hess(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(j)) = values[t];
    hess(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(k)) = values[t];
  }
  // An energy that came out infinite or NaN is caught here, before it can reach the eigen-solver.
  if (!hess.allFinite()) return std::unexpected(std::string("Hessian has non-finite entries"));

  Eigen::VectorXd masses(3 * n);
  for (size_t p = 0; p < 3 * n; ++p) masses[static_cast<Eigen::Index>(p)] = block_mass(elements[p / 3]);
  // Columns of one block can overlap, so the mass matrix is in general not diagonal and has to be
  // diagonalised itself.
  const Eigen::MatrixXd mass = basis.transpose() * masses.asDiagonal() * basis;
  auto mass_eig = base::platform::symmetric_eigen(mass, "Hessian has non-finite entries");
  if (!mass_eig) return std::unexpected(mass_eig.error());
  // Builds S = M^(−1/2) from the eigenpairs of the mass matrix. Directions with almost no mass,
  // such as zero or linearly dependent columns, are left out because 1/√μ would blow up; they show
  // up as frequencies near zero, and the result still has r entries.
  Eigen::MatrixXd s = Eigen::MatrixXd::Zero(dim, dim);
  for (Eigen::Index q = 0; q < dim; ++q) {
    const double mu = mass_eig->values[q];
    if (mu > 1e-10) s += (1.0 / std::sqrt(mu)) * mass_eig->vectors.col(q) * mass_eig->vectors.col(q).transpose();
  }
  const Eigen::MatrixXd a = (s * hess) * s;
  auto eig = base::platform::symmetric_eigen(a, "Hessian has non-finite entries");
  if (!eig) return std::unexpected(eig.error());
  out.frequencies.resize(nr);
  // The sign of the eigenvalue is carried over to the root: λ = 4 gives 217.18 and λ = −4 gives
  // −217.18.
  for (size_t i = 0; i < nr; ++i) {
    const double lambda = eig->values[static_cast<Eigen::Index>(i)];
    out.frequencies[i] = lambda >= 0.0 ? kWavenumberScale * std::sqrt(lambda) : -kWavenumberScale * std::sqrt(-lambda);
  }
  base::platform::sort_ascending(out.frequencies);
  return out;
}

// The SMILES must list its atoms in the order of `positions`, since the energy terms address
// coordinates by atom index; the call below checks only the count.
std::expected<MbhResult, std::string> compute_mbh_frequencies(std::span<const uint8_t> elements,
                                                              std::span<const Vec3> positions,
                                                              const std::vector<std::vector<size_t>>& rings,
                                                              std::string_view smiles, double fd_step) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  return compute_mbh_frequencies(elements, positions, rings, *molecule, fd_step);
}

}  // namespace tessanor::spectra::mbh
