#include "dynamics/methods/hessian.hpp"

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"

namespace tessanor::dynamics::methods {

std::expected<GradientHessian, std::string> gradient_difference_hessian(
    const base::surface::EnergyAndGradient& surface, std::span<const double> x, double h,
    const std::function<std::string(std::string, size_t, size_t)>& decorate) {
  const size_t m = x.size();
  std::vector<double> g0(m, 0.0);
  auto e0 = surface(x, g0);
  if (!e0) return std::unexpected(decorate(std::move(e0.error()), 0, 2 * m));
  struct Gradient {
    std::vector<double> values;
    std::string error;  // empty on success
  };
  // Task 2k displaces coordinate k by +h, task 2k + 1 by −h.
  const auto gradients = base::platform::parallel_map<Gradient>(2 * m, 1, [&](size_t t) -> Gradient {
    std::vector<double> y(x.begin(), x.end());
    y[t / 2] += t % 2 == 0 ? h : -h;
    std::vector<double> g(m, 0.0);
    auto e = surface(y, g);
    if (!e) return {{}, decorate(std::move(e.error()), t + 1, 2 * m)};
    return {std::move(g), {}};
  });
  base::platform::check_interrupt();
  Eigen::MatrixXd hess(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
  for (size_t k = 0; k < m; ++k) {
    const auto& plus = gradients[2 * k];
    const auto& minus = gradients[2 * k + 1];
    if (!plus.error.empty()) return std::unexpected(plus.error);
    if (!minus.error.empty()) return std::unexpected(minus.error);
    for (size_t l = 0; l < m; ++l)
      hess(static_cast<Eigen::Index>(l), static_cast<Eigen::Index>(k)) = (plus.values[l] - minus.values[l]) / (2.0 * h);
  }
  for (Eigen::Index i = 0; i < hess.rows(); ++i)
    for (Eigen::Index j = i + 1; j < hess.cols(); ++j) hess(i, j) = hess(j, i) = (hess(i, j) + hess(j, i)) * 0.5;
  return GradientHessian{std::move(hess), std::move(g0), *e0};
}

}  // namespace tessanor::dynamics::methods
