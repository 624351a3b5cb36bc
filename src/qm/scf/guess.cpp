/*
 * Builds a starting density for the molecular SCF by solving each distinct element once per call
 * as a lone atom and pasting the results along the diagonal of one matrix. The atomic solve splits
 * the basis into s, px, py and pz blocks with fixed fractional occupations and iterates until the
 * density settles. The molecular step walks the shells atom by atom and rescales the whole to the
 * requested electron count. Eigensolver failures travel up as strings, while inconsistent shell
 * lists throw.
 */
#include "qm/scf/guess.hpp"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "base/platform/linalg.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/diis.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/two_electron.hpp"

namespace tessanor::qm::scf::guess {
namespace {

// Reaching this cap is not an error: atomic_density then returns the latest density it has.
constexpr int kMaxAtomicIterations = 100;
constexpr double kAtomicDensityThreshold = 1e-10;

// Electrons per shell of the neutral atom, shells in table order, filled in
// that order; an s shell holds 2, a p shell 6.
std::vector<double> shell_occupations(std::span<const Shell> shells, uint8_t z) {
  std::vector<double> occ;
  double left = z;
  // With z = 8 and shells s, s, p in that order the result is 2, 2, 4. Once the electrons run out
  // the remaining shells get 0, so there is one entry per shell, which blocks_of relies on.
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
  std::vector<Eigen::Index> functions;
  std::vector<double> occupations;
};

std::vector<Block> blocks_of(std::span<const Shell> shells, const std::vector<double>& shell_occ) {
  std::vector<Block> blocks(4);  // s, px, py, pz
  Eigen::Index f = 0;
  for (size_t s = 0; s < shells.size(); ++s) {
    if (shells[s].l == 0) {
      // f counts basis functions in shell order, one for s and three for p, so the stored indices
      // address rows and columns of the full atomic matrices.
      blocks[0].functions.push_back(f++);
      blocks[0].occupations.push_back(shell_occ[s]);
    } else {
      // The k-th occupation of a block belongs to its k-th lowest orbital, so shells of one type
      // must come lowest first. A p shell holding 4 electrons puts 4/3 in each axis block.
      for (int axis = 1; axis <= 3; ++axis) {
        blocks[axis].functions.push_back(f++);
        blocks[axis].occupations.push_back(shell_occ[s] / 3.0);
      }
    }
  }
  return blocks;
}

}  // namespace

std::expected<Eigen::MatrixXd, std::string> atomic_density(uint8_t z, std::span<const Shell> shells) {
  const std::vector<uint8_t> el{z};
  const std::vector<Vec3> pos{Vec3{0.0, 0.0, 0.0}};
  const CoreMatrices core = one_electron::build_core_matrices(shells, el, pos);
  const std::vector<double> eri = two_electron::build_eri_list(shells);
  const auto blocks = blocks_of(shells, shell_occupations(shells, z));
  const auto n = static_cast<Eigen::Index>(core.n_basis);
  const std::string not_finite = "atomic guess density is not a finite number";

  // The s and p functions of an isolated atom with a spherical density do not
  // mix, so each block is diagonalised on its own and its orbitals are filled
  // lowest first: no degenerate p orbital is favoured.
  const auto density_of = [&](const Eigen::MatrixXd& f) -> std::expected<Eigen::MatrixXd, std::string> {
    Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
    for (const auto& b : blocks) {
      const auto m = static_cast<Eigen::Index>(b.functions.size());
      // Atoms without p shells leave the three axis blocks empty.
      if (m == 0) continue;
      Eigen::MatrixXd fb(m, m), sb(m, m);
      for (Eigen::Index i = 0; i < m; ++i)
        for (Eigen::Index j = 0; j < m; ++j) {
          fb(i, j) = f(b.functions[i], b.functions[j]);
          sb(i, j) = core.overlap(b.functions[i], b.functions[j]);
        }
      auto eig = base::platform::generalized_symmetric_eigen(fb, sb, not_finite);
      if (!eig) return std::unexpected(eig.error());
      for (Eigen::Index k = 0; k < m; ++k) {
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
    Eigen::MatrixXd f = core.core_hamiltonian + fock::two_electron_part(*p, eri, 1.0);
    // The Fock matrix is stored with the density it was built from, so this has to come before p
    // is replaced. Until an extrapolation is available the plain Fock matrix is used.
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

std::expected<Eigen::MatrixXd, std::string> atomic_density_superposition(std::span<const Shell> shells,
                                                                         std::span<const uint8_t> elements,
                                                                         const Eigen::MatrixXd& overlap,
                                                                         double n_electrons,
                                                                         const AtomShells& atom_shells) {
  const auto n = overlap.rows();
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
  std::map<uint8_t, Eigen::MatrixXd> cache;
  const auto offsets = shell_offsets(shells);
  size_t k = 0;
  while (k < shells.size()) {
    // Shells of one atom must be adjacent, and atom_shells must give them in the molecule's order,
    // because the cached block is copied as a whole, by position.
    const size_t atom = shells[k].atom_index;
    if (atom >= elements.size()) throw std::logic_error("atomic guess: shell of an atom without element");
    const uint8_t z = elements[atom];
    auto it = cache.find(z);
    if (it == cache.end()) {
      auto d = atomic_density(z, atom_shells(z));
      if (!d) return std::unexpected(d.error());
      it = cache.emplace(z, std::move(*d)).first;
    }
    const auto start = static_cast<Eigen::Index>(offsets[k]);
    const Eigen::Index len = it->second.rows();
    if (start + len > n) throw std::logic_error("atomic guess: basis block size mismatch");
    p.block(start, start, len, len) = it->second;
    while (k < shells.size() && shells[k].atom_index == atom) ++k;
  }
  const double held = (p.array() * overlap.array()).sum();
  // The atoms were filled as neutral, so an ion's count is off: 10 electrons held and 8 wanted
  // scales by 0.8. The test avoids dividing by zero.
  if (held > 0.0) p *= n_electrons / held;
  return p;
}

}  // namespace tessanor::qm::scf::guess
