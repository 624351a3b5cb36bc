#pragma once
// The building blocks every closed-shell Gaussian-basis method shares:
// orthogonaliser and congruence transform, closed-shell density and its RMS
// change, electronic energy and Mulliken charges.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>


namespace tessanor::qm::scf {

namespace orthogonalization {
// Eigenvalues of S at or below this are linear dependencies and are dropped.
inline constexpr double kLinearDependenceThreshold = 1e-8;
// Canonical orthogonaliser of S: n × m, m = the number of independent
// directions; with nothing dropped, Xᵀ F X has the spectrum of the symmetric
// S^(−1/2) F S^(−1/2).
std::expected<Eigen::MatrixXd, std::string> orthogonalizer(const Eigen::MatrixXd& overlap);
// Xᵀ A X, formed as (Xᵀ A) X.
Eigen::MatrixXd transform(const Eigen::MatrixXd& a, const Eigen::MatrixXd& x);
}  // namespace orthogonalization

namespace density_matrix {
// P_ij = 2 Σ_{k < n_occ} C_ik C_jk, built on the lower triangle and mirrored
// (exactly symmetric). Requires n_occ ≤ columns of C.
Eigen::MatrixXd build_density(const Eigen::MatrixXd& coefficients, size_t n_occ);
// √(Σ_ij (new − old)_ij² / r²), r the row count of `new`.
double density_rms_change(const Eigen::MatrixXd& new_density, const Eigen::MatrixXd& old_density);
}  // namespace density_matrix

// The electrons each atom brings to an all-electron basis, its nuclear
// charge: the Mulliken reference of RHF, HF-3c and Kohn–Sham.
std::vector<double> nuclear_charges(std::span<const uint8_t> elements);

namespace energy {
// ½ Σ_ij P_ij (H_ij + F_ij).
double electronic_energy(const Eigen::MatrixXd& density, const Eigen::MatrixXd& core_hamiltonian,
                         const Eigen::MatrixXd& fock);
}  // namespace energy

}  // namespace tessanor::qm::scf
