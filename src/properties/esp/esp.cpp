#include "properties/esp/esp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "properties/population/population.hpp"

namespace tessanor::properties::esp {
namespace {

constexpr double kMinDistance = 0.1;  // Å
// Grid points per pool task: a few z-columns, enough to amortise scheduling.
constexpr size_t kGrain = 2048;

}  // namespace

std::expected<GridGeometry, std::string> grid_geometry(std::span<const Vec3> positions, double spacing,
                                                       double padding) {
  if (!std::isfinite(spacing)) return std::unexpected("spacing must be finite");
  if (!std::isfinite(padding)) return std::unexpected("padding must be finite");
  GridGeometry g;
  g.spacing = spacing > 0.0 ? spacing : 0.5;
  const double p = std::max(padding, 0.0);
  Vec3 lo, hi;
  lo.fill(std::numeric_limits<double>::max());
  hi.fill(-std::numeric_limits<double>::max());
  for (const Vec3& r : positions)
    for (int a = 0; a < 3; ++a) {
      // fmin/fmax ignore a NaN operand.
      lo[a] = std::fmin(lo[a], r[a]);
      hi[a] = std::fmax(hi[a], r[a]);
    }
  // Counts are formed in floating point first: a saturating integer ceiling
  // could wrap the product of three huge axes into a small number.
  std::array<double, 3> count{};
  for (int a = 0; a < 3; ++a) {
    const double q = std::ceil((2.0 * p + (hi[a] - lo[a])) / g.spacing);
    count[a] = (q > 0.0 ? q : 0.0) + 1.0;  // a negative or NaN quotient gives one point
    g.dims[a] = base::platform::saturating_cast<uint64_t>(count[a]);
    g.origin[a] = lo[a] - p;
  }
  if (!(count[0] * count[1] * count[2] <= static_cast<double>(kMaxGridPoints)))
    return std::unexpected(fmt::format("ESP grid of {} x {} x {} points exceeds the limit of {} points; use a larger "
                                       "spacing",
                                       g.dims[0], g.dims[1], g.dims[2], kMaxGridPoints));
  return g;
}

std::vector<double> potential_on_grid(const GridGeometry& grid, std::span<const double> charges,
                                      std::span<const Vec3> positions) {
  const size_t nx = grid.dims[0], ny = grid.dims[1], nz = grid.dims[2];
  const auto n_xy = base::platform::checked_mul(nx, ny);
  const auto n_xyz = n_xy ? base::platform::checked_mul(*n_xy, nz) : std::nullopt;
  if (!n_xyz || *n_xyz > kMaxGridPoints) throw std::invalid_argument("ESP grid larger than the grid limit");
  const size_t n_points = *n_xyz;
  const size_t n_atoms = std::min(charges.size(), positions.size());
  std::vector<double> values(n_points, 0.0);
  // Every point sums the atoms in input order from 0, whatever chunk it falls
  // in, so the values do not depend on the pool. Atoms run in the outer loop
  // so that the inner loop over points vectorises without reordering a sum.
  base::platform::parallel_for(base::platform::chunk_count(n_points, kGrain), 1, [&](size_t chunk) {
    const size_t begin = chunk * kGrain, end = std::min(n_points, begin + kGrain), len = end - begin;
    std::vector<double> xs(len), ys(len), zs(len);
    for (size_t k = begin; k < end; ++k) {
      const size_t ix = k / (ny * nz), iy = (k / nz) % ny, iz = k % nz;
      xs[k - begin] = grid.origin[0] + grid.spacing * static_cast<double>(ix);
      ys[k - begin] = grid.origin[1] + grid.spacing * static_cast<double>(iy);
      zs[k - begin] = grid.origin[2] + grid.spacing * static_cast<double>(iz);
    }
    double* v = values.data() + begin;
    for (size_t a = 0; a < n_atoms; ++a) {
      const double q = charges[a], ax = positions[a][0], ay = positions[a][1], az = positions[a][2];
      for (size_t k = 0; k < len; ++k) {
        const double dx = xs[k] - ax, dy = ys[k] - ay, dz = zs[k] - az;
        const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
        v[k] += q / (std::max(d, kMinDistance) * base::platform::units::kEspAngstromToBohr);
      }
    }
  });
  return values;
}

std::expected<EspGrid, std::string> compute_esp_grid(std::span<const uint8_t> elements,
                                                     std::span<const Vec3> positions, double spacing,
                                                     double padding, int64_t charge) {
  auto geometry = grid_geometry(positions, spacing, padding);
  if (!geometry) return std::unexpected(std::move(geometry.error()));
  auto pop = population::eht_population(elements, positions, charge);
  if (!pop) return std::unexpected(std::move(pop.error()));
  EspGrid g;
  g.values = potential_on_grid(*geometry, pop->mulliken_charges, positions);
  g.origin = geometry->origin;
  g.spacing = geometry->spacing;
  g.dims = geometry->dims;
  return g;
}

}  // namespace tessanor::properties::esp
