/*
 * Refuses held dihedrals that have no usable value at the start geometry.
 * check_constraint_geometry measures the two inner angles of each four-atom constraint through
 * angle_degrees and returns an error at the first one too close to 0° or 180°; if it finds none,
 * it returns success.
 */
#include "dynamics/optimize/constraint_geometry.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessanor::dynamics::optimize {
namespace {

// The angle a-b-c in degrees; NaN for coincident atoms (undefined as well).
double angle_degrees(std::span<const double> x, size_t a, size_t b, size_t c) {
  double u[3], v[3], uu = 0.0, vv = 0.0, uv = 0.0;
  for (size_t d = 0; d < 3; ++d) {
    u[d] = x[3 * a + d] - x[3 * b + d];
    v[d] = x[3 * c + d] - x[3 * b + d];
    uu += u[d] * u[d];
    vv += v[d] * v[d];
    uv += u[d] * v[d];
  }
  // Coincident atoms make this 0/0, and clamp passes the NaN on to the caller's test. Rounding can
  // push the cosine just past ±1, which clamp pulls back before acos.
  const double cosine = uv / std::sqrt(uu * vv);
  return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180.0 / std::numbers::pi;
}

}  // namespace

std::expected<void, std::string> check_constraint_geometry(const Constraints& constraints,
                                                           std::span<const double> coords) {
  for (const auto& h : constraints.held) {
    if (h.atoms.size() != 4) continue;
    // Atoms i-j-k, then j-k-l: if either triple is straight, one of the torsion's two planes is
    // missing.
    for (size_t first = 0; first < 2; ++first) {
      const size_t a = h.atoms[first], b = h.atoms[first + 1], c = h.atoms[first + 2];
      const double angle = angle_degrees(coords, a, b, c);
      // The negated test also refuses NaN.
      if (!(angle > kCollinearDegrees && angle < 180.0 - kCollinearDegrees))
        return std::unexpected(fmt::format(
            "constraints: dihedral {} is undefined at the start geometry: atoms {}-{}-{} are collinear (angle {:.1f}°)",
            fmt::join(h.atoms, "-"), a, b, c, angle));
    }
  }
  return {};
}

}  // namespace tessanor::dynamics::optimize
