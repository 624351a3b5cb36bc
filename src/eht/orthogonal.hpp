#pragma once
// The orbital steps every minimal-basis method shares: the symmetric (Löwdin)
// orthogonaliser X = S^(−1/2), the eigenproblem of a Fock-type matrix in the
// orthogonalised basis, the closed-shell density and the Mulliken gross
// populations. EHT, the tight-binding solver, GFN1 and PM3 all use them.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::eht::orthogonal {

// X = Σ over eigenvalues λ > cutoff of λ^(−1/2)·u·uᵀ. Directions at or below
// the cutoff are dropped, so (near-)coincident functions cannot blow X up.
std::expected<Eigen::MatrixXd, std::string> lowdin_orthogonaliser(const Eigen::MatrixXd& s, double cutoff,
                                                                  const std::string& not_finite_message);

struct Orbitals {
  std::vector<double> energies;  // ascending
  Eigen::MatrixXd coefficients;  // column k: orbital k
};

// Eigenpairs of X·F·X in stable ascending order (equal values keep the
// decomposition's order); C = X·V.
std::expected<Orbitals, std::string> solve_orthogonalised(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x,
                                                          const std::string& not_finite_message);

// P = 2·Σ over the first min(n_occ, n) columns of C of c·cᵀ.
Eigen::MatrixXd closed_shell_density(const Eigen::MatrixXd& c, size_t n_occ);

// Gross population of every function, (P·S)_μμ.
Eigen::VectorXd mulliken_gross(const Eigen::MatrixXd& p, const Eigen::MatrixXd& s);

struct Frontier {
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
};

// HOMO and LUMO of n_occ doubly occupied orbitals among ascending `energies`
// (at least one). With no occupied orbital the HOMO is the lowest; with no
// virtual one the LUMO is the HOMO and the gap 0.
Frontier closed_shell_frontier(std::span<const double> energies, size_t n_occ);

}  // namespace tessanor::eht::orthogonal
