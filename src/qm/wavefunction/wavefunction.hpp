#pragma once
// The wavefunction steps every electronic-structure method shares, from EHT
// and the tight-binding family to PM3 and Hartree–Fock: orbitals of a
// Fock-type matrix in an orthogonalised basis, the density matrix, Mulliken
// gross populations and the frontier orbitals. The orthogonalisers themselves
// sit beside the symmetric eigen-solver in platform/orthogonalizer.hpp.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::qm::wavefunction {

struct Orbitals {
  std::vector<double> energies;  // ascending
  Eigen::MatrixXd coefficients;  // column k: orbital k
};

// Eigenpairs of X·F·X in stable ascending order (equal values keep the
// decomposition's order); C = X·V, with the orbital sign convention below.
// X is the symmetric (Löwdin) orthogonaliser.
std::expected<Orbitals, std::string> solve_orthogonalised(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x,
                                                          const std::string& not_finite_message);

// The one sign convention of every method's orbitals: in each column of C
// (basis functions as rows) the coefficient of largest magnitude is positive;
// coefficients within kSignTieTolerance · max of that magnitude count as tied
// and the lowest index among them decides. An eigen-solver fixes no sign, and
// different BLAS kernels return opposite ones, so everything that shows an
// orbital's sign (meshes, coefficients) would otherwise follow the kernel.
// Negating a column is exact, so densities and everything built from them
// keep their bits. Orbitals of a degenerate level are only fixed up to a
// rotation within the level, which the kernel may still choose differently:
// the convention fixes each rotated orbital's sign, not the rotation.
inline constexpr double kSignTieTolerance = 1e-10;
// Columns computed from noisier data (finite-difference Hessians) pass a
// tolerance above their noise.
Eigen::MatrixXd with_sign_convention(Eigen::MatrixXd c, double tie_tolerance = kSignTieTolerance);

// Orbital occupations of the lowest orbitals for `n_electrons`: 2 for each of
// the first ⌊n/2⌋, then 1 for one singly occupied orbital when n is odd.
// Never longer than `n_orbitals`.
std::vector<double> aufbau_occupations(size_t n_electrons, size_t n_orbitals);

// P = Σ_k occ_k · c_k c_kᵀ over the first occupations.size() columns of C
// (orbitals as columns, basis functions as rows).
Eigen::MatrixXd density_from_occupations(const Eigen::MatrixXd& c, std::span<const double> occupations);

// W = Σ_k n_k ε_k c_k c_kᵀ, the energy-weighted density of a gradient's
// overlap term, formed as the density of the shifted weights n_k (ε_k − ε_0)
// ≥ 0 plus ε_0·P (P the density of the same occupations), so that the density
// product above (which takes non-negative occupations) forms it on the pool.
Eigen::MatrixXd energy_weighted_density(const Eigen::MatrixXd& c, std::span<const double> energies,
                                        std::span<const double> occupations, const Eigen::MatrixXd& p);

// P = 2·Σ over the first min(n_occ, n) columns of C of c·cᵀ.
Eigen::MatrixXd closed_shell_density(const Eigen::MatrixXd& c, size_t n_occ);

// Gross population of every function, (P·S)_μμ, for symmetric P and S (pass
// the identity for an orthogonal basis).
Eigen::VectorXd mulliken_gross(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s);

struct MullikenPopulations {
  std::vector<double> function_populations;  // (P·S)_μμ, basis order
  std::vector<double> atom_populations;      // summed per atom
};

// The gross populations and their sums per atom; function_atoms[μ] < n_atoms.
MullikenPopulations mulliken_populations(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s,
                                         std::span<const size_t> function_atoms, size_t n_atoms);

// Mulliken charges q_A = reference_A − Σ_{μ on A} (P·S)_μμ, with reference_A
// the electrons atom A brings (valence or nuclear charge, as the method counts
// them); function_atoms[μ] < reference.size().
std::vector<double> mulliken_charges(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s,
                                     std::span<const size_t> function_atoms, std::span<const double> reference);

struct Frontier {
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
};

// HOMO and LUMO of n_occ occupied orbitals among ascending `energies` (at
// least one). With no occupied orbital the HOMO is the lowest; with no
// virtual one the LUMO is the HOMO and the gap 0.
Frontier closed_shell_frontier(std::span<const double> energies, size_t n_occ);

// Orbitals that hold any of n electrons filled in pairs from the lowest,
// ⌈n/2⌉: the HOMO is the last of them, so an odd count's singly occupied
// orbital is the HOMO and the LUMO the orbital after it. For the methods that
// accept odd counts (EHT, GFN2) and everything that reports their frontier.
inline size_t occupied_orbital_count(uint64_t n_electrons) {
  return static_cast<size_t>(n_electrons / 2 + n_electrons % 2);
}

}  // namespace tessanor::qm::wavefunction
