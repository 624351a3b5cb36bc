#pragma once
// Dense pieces of the randomized Nyström EHT solver: the exact generalised
// eigen-solution, the eigenpair sort and the relative residual that decides
// whether a sketched solution is kept.
#include <cstddef>
#include <expected>
#include <string>
#include <utility>

#include <Eigen/Dense>

namespace tessanor::qm::nystrom {

struct EigenSolution {
  Eigen::VectorXd values;   // ascending
  Eigen::MatrixXd vectors;  // one column per value
  size_t k = 0;             // sketch size reported
  double residual = 0.0;
  bool used_fallback = false;
};

// Overlap eigenvalues at or below this are dropped from the orthogonalisers.
inline constexpr double kOverlapCutoff = 1e-10;

// H C = S C ε by Löwdin orthogonalisation X = S^(−1/2) (near-null directions
// dropped), sorted, with its residual; k is stored as given.
std::expected<EigenSolution, std::string> nystrom_eigen(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s, size_t k);

// Eigenpairs reordered by ascending value (NaN last), ties in input order.
std::pair<Eigen::VectorXd, Eigen::MatrixXd> small_eigen_sorted(const Eigen::VectorXd& values,
                                                                const Eigen::MatrixXd& vectors);

// ‖H C − S C diag(ε)‖_F / max(‖S C diag(ε)‖_F, 1e-15).
double relative_residual(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s, const Eigen::VectorXd& eps,
                         const Eigen::MatrixXd& c);

// U diag(d) Uᵀ with d_i = 1/√λ_i above kOverlapCutoff, else 0, for symmetric A = U diag(λ) Uᵀ.
std::expected<Eigen::MatrixXd, std::string> inverse_sqrt(const Eigen::MatrixXd& a);

}  // namespace tessanor::qm::nystrom
