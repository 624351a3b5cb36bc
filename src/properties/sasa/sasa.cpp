#include "properties/sasa/sasa.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"

namespace tessanor::properties::sasa {

namespace {

// The golden angle 2π/φ = π(√5 − 1) in radians: consecutive points turn by it,
// which spreads them evenly without clustering along meridians.
constexpr double kGoldenAngle = 3.8832220774509327;
constexpr double kFourPi = 12.566370614359172;

// Surface radii (Å): Bondi's van der Waals radii, boron from Mantina et al.
// A. Bondi, J. Phys. Chem. 68, 441–451 (1964); M. Mantina et al.,
// J. Phys. Chem. A 113, 5806–5812 (2009).
struct RadiusRow {
  uint8_t z;
  double radius;
};
constexpr RadiusRow kRadii[] = {
    {1, 1.2},    // H
    {5, 1.92},   // B
    {7, 1.55},   // N
    {8, 1.52},   // O
    {9, 1.47},   // F
    {14, 2.1},   // Si
    {15, 1.8},   // P
    {16, 1.8},   // S
    {17, 1.75},  // Cl
    {34, 1.9},   // Se
    {35, 1.85},  // Br
    {53, 1.98},  // I
};
constexpr double kDefaultRadius = 1.7;  // carbon and every element without a row

// Area of a sphere of radius r times count/n, in the one evaluation order
// every path uses so that all of them agree to the bit.
double exposed_area(double r, size_t count, size_t n) {
  return r * (r * kFourPi) / static_cast<double>(n) * static_cast<double>(count);
}

const std::vector<Vec3>& standard_points() {
  // Never destroyed: a call still running on another thread when the
  // process exits (a daemon thread) must not find it freed.
  static const std::vector<Vec3>& points = *new std::vector<Vec3>(sphere_points(kNumPoints));
  return points;
}

// Partners of one atom that can bury any of its points, closest first, as
// flat arrays for the point loop.
struct Neighbours {
  std::vector<double> x, y, z, r2;
};

// Atoms sorted by x, for a sweep that visits only partners whose x lies
// within reach. Atoms with a non-finite x can bury no point (every distance
// to them is infinite or NaN) and are left out.
struct SweepIndex {
  std::vector<size_t> order;  // atom indices by ascending x
  std::vector<double> x;      // their x values
  double max_radius = 0.0;    // largest |radius|
};

SweepIndex sweep_index(std::span<const Vec3> positions, std::span<const double> radii) {
  SweepIndex s;
  std::vector<double> xs;
  std::vector<size_t> finite;
  for (size_t j = 0; j < positions.size(); ++j) {
    if (!std::isfinite(positions[j][0])) continue;
    finite.push_back(j);
    xs.push_back(positions[j][0]);
    // A NaN radius buries nothing and must not widen the window.
    if (std::fabs(radii[j]) > s.max_radius) s.max_radius = std::fabs(radii[j]);
  }
  for (const size_t k : base::platform::stable_ascending_order(xs)) {
    s.order.push_back(finite[k]);
    s.x.push_back(xs[k]);
  }
  return s;
}

Neighbours neighbours_of(size_t i, std::span<const Vec3> positions, std::span<const double> radii,
                         const SweepIndex& sweep) {
  // A point p on sphere i can lie inside sphere j only when |c_i − c_j| <
  // |R_i| + |R_j| (triangle inequality); the margin covers the rounding of p,
  // and an extra partner never changes a verdict. The x window is wider
  // still, so the sweep drops no partner the distance test would keep.
  const Vec3& c = positions[i];
  const double ri = std::fabs(radii[i]);
  const double window = (ri + sweep.max_radius + 1e-6) * (1.0 + 1e-12) + 1e-9;
  const auto first = std::lower_bound(sweep.x.begin(), sweep.x.end(), c[0] - window);
  const auto last = std::upper_bound(first, sweep.x.end(), c[0] + window);
  std::vector<size_t> index;
  std::vector<double> dist2;
  for (auto it = first; it != last; ++it) {
    const size_t j = sweep.order[static_cast<size_t>(it - sweep.x.begin())];
    if (j == i) continue;
    const double dx = positions[j][0] - c[0], dy = positions[j][1] - c[1], dz = positions[j][2] - c[2];
    const double d2 = dx * dx + dy * dy + dz * dz;
    const double reach = ri + std::fabs(radii[j]) + 1e-6;
    if (d2 < reach * reach) {
      index.push_back(j);
      dist2.push_back(d2);
    }
  }
  Neighbours nb;
  for (const size_t k : base::platform::stable_ascending_order(dist2)) {
    const size_t j = index[k];
    nb.x.push_back(positions[j][0]);
    nb.y.push_back(positions[j][1]);
    nb.z.push_back(positions[j][2]);
    nb.r2.push_back(radii[j] * radii[j]);
  }
  return nb;
}

double fast_exposed_area(size_t i, std::span<const Vec3> positions, std::span<const double> radii,
                         std::span<const Vec3> points, const SweepIndex& sweep) {
  const Neighbours nb = neighbours_of(i, positions, radii, sweep);
  const size_t m = nb.r2.size();
  const double r = radii[i];
  const Vec3& c = positions[i];
  size_t exposed = 0;
  size_t last = 0;  // the partner that buried the previous point is tried first
  for (const Vec3& u : points) {
    const double px = c[0] + r * u[0], py = c[1] + r * u[1], pz = c[2] + r * u[2];
    auto buries = [&](size_t k) {
      const double dx = px - nb.x[k], dy = py - nb.y[k], dz = pz - nb.z[k];
      return dx * dx + dy * dy + dz * dz < nb.r2[k];
    };
    bool buried = m > 0 && buries(last);
    for (size_t k = 0; k < m && !buried; ++k) {
      if (k != last && buries(k)) {
        buried = true;
        last = k;
      }
    }
    if (!buried) ++exposed;
  }
  return exposed_area(r, exposed, points.size());
}

}  // namespace

std::vector<Vec3> sphere_points(size_t n) {
  if (n == 1) return {Vec3{0.0, 1.0, 0.0}};
  std::vector<Vec3> points(n);
  for (size_t i = 0; i < n; ++i) {
    const double y = 1.0 - 2.0 * static_cast<double>(i) / static_cast<double>(n - 1);
    const double r = std::sqrt(std::max(1.0 - y * y, 0.0));
    const double theta = static_cast<double>(i) * kGoldenAngle;
    points[i] = {r * std::cos(theta), y, r * std::sin(theta)};
  }
  return points;
}

double vdw_radius(uint8_t z) {
  for (const auto& row : kRadii)
    if (row.z == z) return row.radius;
  return kDefaultRadius;
}

double exposed_point_count(size_t i, std::span<const Vec3> positions, std::span<const double> radii,
                           std::span<const Vec3> points) {
  if (positions.size() != radii.size() || i >= positions.size())
    throw std::invalid_argument("exposed_point_count: atom index or list lengths out of range");
  const double r = radii[i];
  const Vec3& c = positions[i];
  size_t exposed = 0;
  for (const Vec3& u : points) {
    const Vec3 p{c[0] + r * u[0], c[1] + r * u[1], c[2] + r * u[2]};
    bool buried = false;
    for (size_t j = 0; j < positions.size() && !buried; ++j) {
      if (j == i) continue;
      const double dx = p[0] - positions[j][0], dy = p[1] - positions[j][1], dz = p[2] - positions[j][2];
      buried = dx * dx + dy * dy + dz * dz < radii[j] * radii[j];
    }
    if (!buried) ++exposed;
  }
  return exposed_area(r, exposed, points.size());
}

std::vector<double> atom_areas(std::span<const Vec3> positions, std::span<const double> radii) {
  if (positions.size() != radii.size()) throw std::invalid_argument("atom_areas: one radius per position needed");
  const auto& points = standard_points();
  const SweepIndex sweep = sweep_index(positions, radii);
  return base::platform::parallel_map<double>(positions.size(), 4, [&](size_t i) {
    return fast_exposed_area(i, positions, radii, points, sweep);
  });
}

std::expected<void, std::string> validate_probe_radius(double probe_radius, size_t n_atoms) {
  if (!std::isfinite(probe_radius) || probe_radius < 0.0)
    return std::unexpected(std::string("probe_radius must be finite and non-negative"));
  // Bounds the surface radii of this table and of the solvation table
  // (largest 2.1 Å), so the check holds for both.
  constexpr double kLargestSurfaceRadius = 3.0;
  const double sphere = probe_radius + kLargestSurfaceRadius;
  if (!std::isfinite(4.0 * std::numbers::pi * sphere * sphere * static_cast<double>(n_atoms)))
    return std::unexpected(fmt::format("probe_radius {} is too large: the areas overflow", probe_radius));
  return {};
}

SasaResult compute_sasa(std::span<const uint8_t> elements, std::span<const Vec3> positions, double probe_radius) {
  if (elements.size() != positions.size()) throw std::invalid_argument("compute_sasa: one position per element needed");
  if (std::fabs(probe_radius - 1.4) < 1e-10) probe_radius = 1.4;
  std::vector<double> radii(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) radii[i] = vdw_radius(elements[i]) + probe_radius;
  SasaResult result;
  result.atom_sasa = atom_areas(positions, radii);
  for (const double a : result.atom_sasa) result.total_sasa += a;
  result.probe_radius = probe_radius;
  result.num_points = kNumPoints;
  return result;
}

}  // namespace tessanor::properties::sasa
