#pragma once
// Chebyshev building blocks of the kernel polynomial method (Weiße, Wellein,
// Alvermann & Fehske, Rev. Mod. Phys. 78, 275 (2006)): spectral window,
// rescaling onto [−1, 1], Jackson damping, exact trace moments of dense
// matrix polynomials and the density of states they describe.
#include <cstddef>
#include <vector>

#include <Eigen/Dense>

namespace tessanor::qm::kpm {

// The interval [a, b] the expansion maps onto [−1, 1]; c its centre, h its half-width.
struct SpectralWindow {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double h = 0.0;
};

// Narrowest half-width a window may have (eV).
inline constexpr double kMinHalfWidth = 5.0;

// Gershgorin bounds of `m` widened by 1 % of their distance on each side. A
// window narrower than 2·kMinHalfWidth (one basis function, uncoupled atoms,
// where the Gershgorin interval shrinks to a point) is widened to that about
// the same centre, so that the rescaling never divides by zero.
SpectralWindow spectral_window(const Eigen::MatrixXd& m);

// (H − (a + b)/2 · I) / ((b − a)/2): [a, b] onto [−1, 1].
Eigen::MatrixXd rescale_hamiltonian(const Eigen::MatrixXd& h, double a, double b);

// g_k = ((N − k) cos(πk/N) + sin(πk/N) · c) / N for k = start … end − 1, with
// c = cot(π/N) given by the caller.
std::vector<double> jackson_kernel(double n, double c, size_t start, size_t end);

// Tr T_k(M) for k = 0 … count − 1 of a symmetric M, from the dense recursion
// T_k = 2 M T_{k−1} − T_{k−2} run to about count/2.
std::vector<double> chebyshev_traces(const Eigen::MatrixXd& m, size_t count);

// Entries of T_k(M) between distant basis functions decay towards zero, and
// products of such entries underflow into subnormal numbers, which make every
// later product several times slower. Entries below 1e-150 in magnitude are
// set to 0 before they enter a product: products of the rest stay normal, and
// what is dropped changes no trace or density entry above ~n·1e-150.
inline constexpr double kNegligible = 1e-150;
void flush_negligible(Eigen::MatrixXd& t);

// The 500 grid energies −30 + i·(35/499) eV (the last exactly 5).
inline constexpr size_t kGridPoints = 500;
std::vector<double> dos_grid();

// n · (g_0 μ_0 + Σ_{k≥1} 2 g_k μ_k T_k(x)) / (π h √(1 − x²)) at x = (E − c)/h,
// clipped at 0 (NaN too), 0 outside the open window.
std::vector<double> dos_on_grid(const std::vector<double>& energies, const std::vector<double>& moments,
                                const std::vector<double>& jackson, const SpectralWindow& w, double n);

}  // namespace tessanor::qm::kpm
