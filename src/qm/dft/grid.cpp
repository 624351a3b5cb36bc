/*
 * Builds the integration points of a molecule and divides space between its atoms with smooth cell
 * weights. Each atom gets radial shells that carry a common angular set, and a point's weight is
 * the radial factor times the angular weight times the cell weight of its own atom. The pair table
 * is filled once and then only read, so pool tasks share it while each brings its own scratch
 * buffer. The log-weight gradient repeats the steps of the weight with derivatives, so the two
 * must change together.
 */
#include "qm/dft/grid.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/scf/constants.hpp"

namespace tessanor::qm::dft::grid {
namespace {

constexpr double kFourPi = 12.566370614359172;
constexpr double kGoldenRatio = 1.618033988749895;

// Covalent-like radii in ångström of H … Ar for the radial map.
constexpr double kRadialScaleAngstrom[19] = {1.5,  0.25, 0.31, 1.45, 1.05, 0.85, 0.70, 0.65, 0.60, 0.50,
                                             0.38, 1.80, 1.50, 1.25, 1.10, 1.00, 1.00, 1.00, 0.71};

std::vector<AngularPoint> axis_points() {
  const double w = kFourPi / 6.0;
  return {{1, 0, 0, w}, {-1, 0, 0, w}, {0, 1, 0, w}, {0, -1, 0, w}, {0, 0, 1, w}, {0, 0, -1, w}};
}

std::vector<AngularPoint> level_two_points() {
  std::vector<AngularPoint> pts = lebedev_26();
  for (size_t k = 0; k < 84; ++k) {
    const double theta = (static_cast<double>(k) + 0.5) * scf::kPi / 84.0;
    const double phi = scf::kTwoPi * static_cast<double>(k) * kGoldenRatio;
    pts.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta), 0.0});
  }
  // The 26 Lebedev directions lose their own weights here and the 0.0 of the spiral points is
  // replaced: all 110 points get 4π/110, which sums to the full sphere.
  for (auto& p : pts) p[3] = kFourPi / 110.0;
  return pts;
}

std::vector<AngularPoint> fibonacci_points() {
  std::vector<AngularPoint> pts;
  pts.reserve(302);
  for (size_t i = 0; i < 302; ++i) {
    // Equal steps in z cut the sphere into bands of equal area, which is why one weight, 4π/302,
    // fits every point. z runs from 1 − 1/302 to −1 + 1/302, so no point falls on a pole.
    const double z = 1.0 - (2.0 * static_cast<double>(i) + 1.0) / 302.0;
    const double theta = std::acos(z);
    const double phi = scf::kTwoPi * static_cast<double>(i) / kGoldenRatio;
    pts.push_back({std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), z, 0.04161049872304362});
  }
  return pts;
}

}  // namespace

std::vector<AngularPoint> lebedev_26() {
  constexpr double a = 0.5773502691896258;
  constexpr double b = 0.7071067811865475;
  constexpr double w1 = 0.5983986006837702;   // 4π/21
  constexpr double w2 = 0.40391905546154483;  // 4π·27/840
  constexpr double w3 = 0.4787188805470161;   // 4π·4/105
  return {{1, 0, 0, w1},    {0, 1, 0, w1},    {0, 0, 1, w1},    {-1, 0, 0, w1},   {0, -1, 0, w1},
          {0, 0, -1, w1},   {a, a, a, w2},    {a, a, -a, w2},   {a, -a, a, w2},   {a, -a, -a, w2},
          {-a, a, a, w2},   {-a, a, -a, w2},  {-a, -a, a, w2},  {-a, -a, -a, w2}, {b, b, 0, w3},
          {b, -b, 0, w3},   {-b, b, 0, w3},   {-b, -b, 0, w3},  {b, 0, b, w3},    {b, 0, -b, w3},
          {-b, 0, b, w3},   {-b, 0, -b, w3},  {0, b, b, w3},    {0, b, -b, w3},   {0, -b, b, w3},
          {0, -b, -b, w3}};
}

std::vector<AngularPoint> angular_set(uint8_t level) {
  switch (level) {
    case 0:
      return axis_points();
    case 1:
      return lebedev_26();
    case 2:
      return level_two_points();
    default:
      return fibonacci_points();
  }
}

size_t radial_shells(uint8_t level) {
  switch (level) {
    case 0:
      return 50;
    case 1:
      return 75;
    case 2:
      return 100;
    default:
      return 150;
  }
}

double radial_scale(uint8_t z) {
  const double r = z >= 1 && z <= 18 ? kRadialScaleAngstrom[z] : 1.5;
  return r * base::platform::units::kAngstromToBohr;
}

std::vector<GridPoint> build_molecular_grid(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                            uint8_t level) {
  const std::vector<AngularPoint> angular = angular_set(level);
  const size_t n_shells = radial_shells(level);
  const double step = scf::kPi / static_cast<double>(n_shells);
  const becke::Cells cells(elements, positions);
  // The points of each radial shell of each atom on the pool, joined atom by
  // atom and shell by shell: the grid does not depend on the thread count.
  const size_t n_tasks = elements.size() * n_shells;
  const auto per_shell = base::platform::parallel_map<std::vector<GridPoint>>(n_tasks, 4, [&](size_t task) {
    base::platform::check_interrupt();
    const size_t a = task / n_shells, i = task % n_shells;
    std::vector<GridPoint> points;
    std::vector<double> scratch;
    points.reserve(angular.size());
    const double rm = radial_scale(elements[a]);
    // Gauss–Chebyshev node in θ mapped by r = r_m (1 + x)/(1 − x).
    const double theta = (static_cast<double>(i) + 0.5) * step;
    const double x = std::cos(theta);
    const double denom = 1.0 - x + 1e-15;
    const double r = std::max(rm * (1.0 + x) / denom, 1e-10);
    // From the map, dr = 2·r_m/(1 − x)² dx with dx = sin θ dθ, and step is dθ; the closing r·r is
    // the r² of the volume element.
    const double wr = 2.0 * rm * step * std::sin(theta) / (denom * denom) * r * r;
    for (const AngularPoint& u : angular) {
      const Vec3 p{positions[a][0] + r * u[0], positions[a][1] + r * u[1], positions[a][2] + r * u[2]};
      const double w = wr * u[3] * cells.weight(p, a, scratch);
      // Dropped points leave shells of unequal length, so a position in the result cannot be
      // turned back into atom and shell; the atom is stored with the point instead.
      if (std::fabs(w) > 1e-30) points.push_back({p[0], p[1], p[2], w, a});
    }
    return points;
  });
  std::vector<GridPoint> out;
  out.reserve(n_tasks * angular.size());
  for (const auto& points : per_shell) out.insert(out.end(), points.begin(), points.end());
  return out;
}

}  // namespace tessanor::qm::dft::grid

namespace tessanor::qm::dft::becke {
namespace {

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Odd cubic that maps [−1, 1] onto itself with zero slope at both ends; applied three times, it
// sharpens the cell boundary yet keeps it smooth. Its derivative, 1.5 − 1.5x², reappears in the
// gradient.
double smooth_step(double x) { return 1.5 * x - 0.5 * x * x * x; }

}  // namespace

// Kept apart from the radial-map table: sodium is 1.80 Å there and takes the default 1.5 Å here,
// so a change to one does not reach the other.
double size_radius(uint8_t z) {
  double r = 1.5;
  switch (z) {
    case 1: r = 0.25; break;
    case 2: r = 0.31; break;
    case 6: r = 0.70; break;
    case 7: r = 0.65; break;
    case 8: r = 0.60; break;
    case 9: r = 0.50; break;
    case 14: r = 1.10; break;
    case 15: case 16: case 17: r = 1.00; break;
    default: break;
  }
  return r * base::platform::units::kAngstromToBohr;
}

Cells::Cells(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr)
    : positions(positions_bohr.begin(), positions_bohr.end()) {
  const size_t n = positions.size();
  for (size_t b = 0; b < n; ++b)
    for (size_t c = b + 1; c < n; ++c) {
      const double rbc = distance(positions[b], positions[c]);
      if (rbc < 1e-12) continue;
      // A negative adjustment, given when b is the larger atom, pushes the boundary towards c. For
      // carbon b and oxygen c, chi = 0.70/0.60 gives u ≈ 0.077 and an adjustment of about −0.077;
      // carbon and hydrogen give about −0.61, clamped to −0.5. The bound keeps nu monotone in mu
      // over [−1, 1].
      const double chi = size_radius(elements[b]) / size_radius(elements[c]);
      const double u = (chi - 1.0) / (chi + 1.0);
      pairs.push_back({b, c, rbc, std::clamp(u / (u * u - 1.0), -0.5, 0.5)});
    }
}

double Cells::weight(const Vec3& p, size_t atom, std::vector<double>& scratch) const {
  const size_t n = positions.size();
  if (n <= 1) return 1.0;
  // The first half holds the cell products, which must start at 1; the distances overwrite the
  // second half.
  scratch.assign(2 * n, 1.0);
  double* cell = scratch.data();
  double* dist = scratch.data() + n;
  for (size_t b = 0; b < n; ++b) dist[b] = distance(p, positions[b]);
  for (const Pair& pr : pairs) {
    // mu runs from −1 at b to +1 at c. Halfway between a carbon b and an oxygen c it is 0, nu is
    // about −0.077 and s about 0.63, so the carbon takes the larger share.
    const double mu = (dist[pr.b] - dist[pr.c]) / pr.distance;
    const double nu = std::clamp(mu + pr.adjustment * (1.0 - mu * mu), -1.0, 1.0);
    const double s = 0.5 * (1.0 - smooth_step(smooth_step(smooth_step(nu))));
    cell[pr.b] *= s;
    cell[pr.c] *= 1.0 - s;
  }
  double sum = 0.0;
  for (size_t b = 0; b < n; ++b) sum += cell[b];
  // Equal shares still sum to 1 over the atoms when the products have all but vanished.
  if (std::fabs(sum) < 1e-30) return 1.0 / static_cast<double>(n);
  return cell[atom] / sum;
}

// Adds to what out already holds, and out needs 3 entries per atom. Derivatives of each cell's
// logarithm are gathered over the pairs first, because the normalisation couples every cell to
// every atom.
void Cells::add_log_weight_gradient(const Vec3& p, size_t atom, double scale, std::vector<double>& scratch,
                                    std::span<double> out) const {
  const size_t n = positions.size();
  if (n <= 1) return;
  // cell, distance, and d ln cell_C/dR (3n per atom C).
  scratch.assign(2 * n + 3 * n * n, 0.0);
  double* cell = scratch.data();
  double* dist = cell + n;
  double* dlog = dist + n;
  std::vector<Vec3> unit(n);
  for (size_t b = 0; b < n; ++b) {
    cell[b] = 1.0;
    dist[b] = distance(p, positions[b]);
    // A point on a nucleus has no direction from it; the zero vector avoids 0/0.
    for (int x = 0; x < 3; ++x) unit[b][x] = dist[b] > 0.0 ? (p[x] - positions[b][x]) / dist[b] : 0.0;
  }
  std::vector<bool> vanished(n, false);
  for (const Pair& pr : pairs) {
    const double mu = (dist[pr.b] - dist[pr.c]) / pr.distance;
    const double raw = mu + pr.adjustment * (1.0 - mu * mu);
    const double nu = std::clamp(raw, -1.0, 1.0);
    const double p1 = smooth_step(nu), p2 = smooth_step(p1), p3 = smooth_step(p2);
    const double s = 0.5 * (1.0 - p3);
    cell[pr.b] *= s;
    cell[pr.c] *= 1.0 - s;
    // ds/dμ; the clamp only ever bites by rounding, where the slope is 0.
    const double slope = (raw == nu ? 1.0 : 0.0) * -0.5 * (1.5 - 1.5 * p2 * p2) * (1.5 - 1.5 * p1 * p1) *
                         (1.5 - 1.5 * nu * nu) * (1.0 - 2.0 * pr.adjustment * mu);
    // dμ/d(point), dμ/dR_b, dμ/dR_c.
    double d_point[3], d_b[3], d_c[3];
    for (int x = 0; x < 3; ++x) {
      const double e = (positions[pr.b][x] - positions[pr.c][x]) / pr.distance;
      d_point[x] = (unit[pr.b][x] - unit[pr.c][x]) / pr.distance;
      d_b[x] = -unit[pr.b][x] / pr.distance - mu * e / pr.distance;
      d_c[x] = unit[pr.c][x] / pr.distance + mu * e / pr.distance;
    }
    // Adds one pair's share to the logarithmic derivative of cell `owner`. The point's motion goes
    // to the entries of `atom`, so when that is b or c the change in its own distance to the point
    // cancels. d_point + d_b + d_c is zero, hence shifting the whole molecule changes nothing.
    const auto add = [&](size_t owner, double factor) {
      double* row = dlog + 3 * n * owner;
      for (int x = 0; x < 3; ++x) {
        row[3 * atom + static_cast<size_t>(x)] += factor * d_point[x];
        row[3 * pr.b + static_cast<size_t>(x)] += factor * d_b[x];
        row[3 * pr.c + static_cast<size_t>(x)] += factor * d_c[x];
      }
    };
    // ln s has derivative slope/s, and ln(1 − s) has −slope/(1 − s). Where a factor is exactly 0
    // the logarithm does not exist, so the cell is marked as vanished instead of dividing by zero.
    if (s > 0.0) add(pr.b, slope / s); else vanished[pr.b] = true;
    if (s < 1.0) add(pr.c, -slope / (1.0 - s)); else vanished[pr.c] = true;
  }
  double sum = 0.0;
  for (size_t b = 0; b < n; ++b) sum += cell[b];
  // The threshold on the sum must match the one in weight, below which the weight is the constant
  // 1/n.
  if (std::fabs(sum) < 1e-30 || vanished[atom] || cell[atom] == 0.0) return;
  // d ln w_A = d ln P_A − Σ_C P_C d ln P_C / Σ_C P_C.
  for (size_t i = 0; i < 3 * n; ++i) {
    // dz is the derivative of the cell sum, not a z component. The test for a zero product also
    // catches cells that underflowed without any single factor being 0.
    double dz = 0.0;
    for (size_t c = 0; c < n; ++c)
      if (!vanished[c] && cell[c] != 0.0) dz += cell[c] * dlog[3 * n * c + i];
    out[i] += scale * (dlog[3 * n * atom + i] - dz / sum);
  }
}

// Rebuilds the pair table at every call, which suits single points; a loop over points is cheaper
// with one Cells.
double becke_weight(const Vec3& p, size_t atom, std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  std::vector<double> scratch;
  return Cells(elements, positions).weight(p, atom, scratch);
}

}  // namespace tessanor::qm::dft::becke
