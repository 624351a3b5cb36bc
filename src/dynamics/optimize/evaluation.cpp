/*
 * Turns a raw surface call into energies and a gradient in atomic units, and reduces flat 3N
 * vectors to per-atom norms. evaluate passes a surface error on unchanged and adds its own for
 * non-finite numbers.
 */
#include "dynamics/optimize/evaluation.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tessanor::dynamics::optimize::detail {

std::expected<Evaluation, std::string> evaluate(const base::surface::Surface& surface,
                                                std::span<const double> angstrom, std::vector<double>& scratch,
                                                uint64_t& evaluations, size_t step) {
  const double grad_factor = base::surface::hartree_per_bohr(surface.unit);
  auto e = surface.evaluate(angstrom, scratch);
  // Counted before the error check, so a failed call is included too.
  ++evaluations;
  if (!e) return std::unexpected(std::move(e.error()));
  const auto dim = static_cast<Eigen::Index>(scratch.size());
  Evaluation ev{*e, *e * surface.unit.hartree_per_unit, Eigen::VectorXd(dim)};
  bool finite = std::isfinite(*e);
  for (Eigen::Index k = 0; k < dim; ++k) {
    ev.gradient(k) = scratch[static_cast<size_t>(k)] * grad_factor;
    finite = finite && std::isfinite(ev.gradient(k));
  }
  if (!finite) return std::unexpected(fmt::format("the energy or gradient is not finite at step {}", step));
  return ev;
}

AtomNorms atom_norms(const Eigen::VectorXd& v) {
  const Eigen::Index n = v.size() / 3;
  double sum = 0.0, mx = 0.0;
  for (Eigen::Index a = 0; a < n; ++a) {
    const double s = v.segment<3>(3 * a).squaredNorm();
    sum += s;
    mx = std::max(mx, std::sqrt(s));
  }
  // Atom norms of 3 and 4 give an rms of √12.5 ≈ 3.54 and a max of 4; an empty vector gives zeros
  // instead of a division by zero.
  return {n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0.0, mx};
}

}  // namespace tessanor::dynamics::optimize::detail
