/*
 * Builds a molecular starting density by solving a small SCF problem for each distinct element and
 * copying the result onto the diagonal block of every atom of that element. The atomic solve fixes
 * the occupations in advance, starts from the core Hamiltonian, and then alternates between Fock
 * build, DIIS extrapolation and block-wise diagonalisation until the density settles. The
 * assembled matrix is finally scaled to the requested electron count. Numerical failures travel
 * back as error strings, while a mismatch between the atomic and molecular basis layout throws.
 */
#include "scf/guess.hpp"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/linalg.hpp"
#include "scf/blocks.hpp"
#include "scf/diis.hpp"
#include "scf/one_electron.hpp"
#include "scf/two_electron.hpp"

namespace tessanor::scf::guess {
namespace {

// Reaching this cap is not an error: atomic_density then returns its latest density.
constexpr int kMaxAtomicIterations = 100;
constexpr double kAtomicDensityThreshold = 1e-10;

// Electrons per shell of the neutral atom, shells in basis-table order
// (1s, 2s, 2p, 3s, 3p), filled in that order; an s shell holds 2, a p shell 6.
std::vector<double> shell_occupations(const std::vector<BasisShell>& shells, uint8_t z) {
  // Oxygen (z = 8) with shells 1s, 2s, 2p gets 2, 2, 4; hydrogen gets 1.
  std::vector<double> occ;
  double left = z;
  for (const auto& sh : shells) {
    const double cap = sh.l == 0 ? 2.0 : 6.0;
    const double take = std::min(cap, left);
    occ.push_back(take);
    left -= take;
  }
  return occ;
}

// One symmetry block of the atom (its s functions, or its p functions along
// one axis) with the occupation of each of its orbitals, lowest first.
struct Block {
  // Indices into the atom's full basis. Both vectors have the same length, but occupations[k]
  // belongs to the k-th lowest orbital of the block, not to function k.
  std::vector<Eigen::Index> functions;
  std::vector<double> occupations;
};

// Assumes an s shell owns one basis function and any other shell three consecutive ones in x, y, z
// order. The numbering must match that of the integral matrices. Without p shells the last three
// blocks stay empty.
std::vector<Block> blocks_of(const BasisSet& basis, const std::vector<double>& shell_occ) {
  std::vector<Block> blocks(4);  // s, px, py, pz
  Eigen::Index f = 0;
  for (size_t s = 0; s < basis.shells.size(); ++s) {
    if (basis.shells[s].l == 0) {
      blocks[0].functions.push_back(f++);
      blocks[0].occupations.push_back(shell_occ[s]);
    } else {
      for (int axis = 1; axis <= 3; ++axis) {
        blocks[axis].functions.push_back(f++);
        // Oxygen's four 2p electrons become 4/3 along each axis, which keeps the density
        // spherical.
        blocks[axis].occupations.push_back(shell_occ[s] / 3.0);
      }
    }
  }
  return blocks;
}

}  // namespace

std::expected<Eigen::MatrixXd, std::string> atomic_density(uint8_t z) {
  const std::vector<uint8_t> el{z};
  const std::vector<Vec3> pos{Vec3{0.0, 0.0, 0.0}};
  const BasisSet basis = basis::build_sto3g_basis(el, pos);
  const CoreMatrices core = core_matrices::build_core_matrices(basis, el, pos);
  auto eri = two_electron::build_eri_tensor(basis);
  if (!eri) return std::unexpected(eri.error());
  const auto blocks = blocks_of(basis, shell_occupations(basis.shells, z));
  const auto n = static_cast<Eigen::Index>(basis.n_basis);
  const std::string not_finite = "atomic guess density is not a finite number";

  // The s and p functions of an isolated atom with a spherical density do not
  // mix, so each block is diagonalised on its own and its orbitals are filled
  // lowest first: no degenerate p orbital is favoured.
  const auto density_of = [&](const Eigen::MatrixXd& f) -> std::expected<Eigen::MatrixXd, std::string> {
    // Elements between different blocks are never written and stay zero.
    Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
    for (const auto& b : blocks) {
      const auto m = static_cast<Eigen::Index>(b.functions.size());
      if (m == 0) continue;
      Eigen::MatrixXd fb(m, m), sb(m, m);
      for (Eigen::Index i = 0; i < m; ++i)
        for (Eigen::Index j = 0; j < m; ++j) {
          fb(i, j) = f(b.functions[i], b.functions[j]);
          sb(i, j) = core.overlap(b.functions[i], b.functions[j]);
        }
      auto eig = platform::generalized_symmetric_eigen(fb, sb, not_finite);
      if (!eig) return std::unexpected(eig.error());
      for (Eigen::Index k = 0; k < m; ++k) {
        // Relies on the eigenvectors being ordered by ascending eigenvalue. The occupation counts
        // both spins, so no extra factor of 2 appears below.
        const double occ = b.occupations[static_cast<size_t>(k)];
        if (occ == 0.0) continue;
        for (Eigen::Index i = 0; i < m; ++i)
          for (Eigen::Index j = 0; j < m; ++j)
            p(b.functions[i], b.functions[j]) += occ * eig->vectors(i, k) * eig->vectors(j, k);
      }
    }
    return p;
  };

  auto p = density_of(core.core_hamiltonian);
  if (!p) return p;
  diis::Diis history = diis::Diis::with_capacity(6);
  for (int it = 0; it < kMaxAtomicIterations; ++it) {
    Eigen::MatrixXd f = fock_matrix::build_fock_matrix(core.core_hamiltonian, *p, *eri);
    // The stored pair must be the plain Fock matrix and the density it was built from, so this
    // comes before f is extrapolated and before p is replaced. On the first pass one pair is held,
    // extrapolate returns nothing and f is used as built.
    diis::push(history, f, *p, core.overlap);
    if (auto x = diis::extrapolate(history)) f = std::move(*x);
    auto next = density_of(f);
    if (!next) return next;
    const double change = density_matrix::density_rms_change(*next, *p);
    p = std::move(next);
    if (change < kAtomicDensityThreshold) break;
  }
  return p;
}

std::expected<Eigen::MatrixXd, std::string> atomic_density_superposition(const BasisSet& basis,
                                                                         std::span<const uint8_t> elements,
                                                                         const Eigen::MatrixXd& overlap,
                                                                         double n_electrons) {
  const auto n = static_cast<Eigen::Index>(basis.n_basis);
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
  // One solve per element suffices: the density is spherical and the functions move with the atom,
  // so neither position nor orientation matters.
  std::map<uint8_t, Eigen::MatrixXd> cache;
  size_t first = 0;
  // Walks runs of consecutive functions on the same atom. An atom's functions must be contiguous,
  // since a split run would fail the size check below.
  while (first < basis.n_basis) {
    const size_t atom = basis.function_atom[first];
    size_t end = first;
    while (end < basis.n_basis && basis.function_atom[end] == atom) ++end;
    const uint8_t z = elements[atom];
    auto it = cache.find(z);
    if (it == cache.end()) {
      auto d = atomic_density(z);
      if (!d) return std::unexpected(d.error());
      it = cache.emplace(z, std::move(*d)).first;
    }
    const auto len = static_cast<Eigen::Index>(end - first);
    if (it->second.rows() != len) throw std::logic_error("atomic guess: basis block size mismatch");
    p.block(static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(first), len, len) = it->second;
    first = end;
  }
  // tr(P S) is the electron count held by the neutral atoms. For a water cation it is 10 and
  // n_electrons is 9, so P is scaled by 0.9. The test avoids dividing by zero, for example with an
  // empty basis.
  const double held = (p * overlap).trace();
  if (held > 0.0) p *= n_electrons / held;
  return p;
}

}  // namespace tessanor::scf::guess
