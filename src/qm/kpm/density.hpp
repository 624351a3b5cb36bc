#pragma once
// Zero-temperature density matrix by a Chebyshev expansion of the occupation
// step, two electrons per orbital.
#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::qm::kpm {

// Chebyshev coefficients f_0 … f_{m−1} of the step θ(μ − E) on the window with
// centre c and half-width h, by Gauss–Chebyshev quadrature on 4m nodes; f_k
// for k ≥ 1 carries the series factor 2, so θ ≈ Σ_k f_k T_k.
std::vector<double> fermi_step_coefficients(size_t m, double h, double c, double mu);

// 2 · Σ_k g_k f_k Tr T_k: the electron count of the damped expansion.
double electron_count(std::span<const double> traces, std::span<const double> f, std::span<const double> g);

// 2 · Σ_k g_k f_k T_k(M): the density matrix in the basis of M.
Eigen::MatrixXd density_matrix(const Eigen::MatrixXd& m, std::span<const double> f, std::span<const double> g);

}  // namespace tessanor::qm::kpm
