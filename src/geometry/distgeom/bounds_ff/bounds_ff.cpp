#include "geometry/distgeom/bounds_ff/bounds_ff.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/platform/vec3.hpp"

namespace tessanor::geometry::distgeom::bounds_ff {
namespace {

using Vec = Vec3;
using vec3::cross;
using vec3::dot;
using vec3::sub;

Vec point(std::span<const double> x, size_t dimension, size_t atom) { return vec3::at(x, atom, dimension); }

struct ChiralGeometry {
  Vec e1, e2, e3;
  double volume;
};

ChiralGeometry chiral_geometry(std::span<const double> x, size_t dimension,
                               const ChiralVolumeConstraint& c) {
  const Vec pd = point(x, dimension, c.d);
  ChiralGeometry g{sub(point(x, dimension, c.a), pd), sub(point(x, dimension, c.b), pd),
                   sub(point(x, dimension, c.c), pd), 0.0};
  g.volume = dot(g.e1, cross(g.e2, g.e3));
  return g;
}

// The violated bound, or nothing when the volume lies in its window (a volume
// exactly on a bound counts as inside).
std::optional<double> violated_bound(double volume, const ChiralVolumeConstraint& c) {
  const double lower = c.lower, upper = c.upper;
  if (volume < lower) return lower;
  if (volume > upper) return upper;
  return std::nullopt;
}

void check_chiral_atoms(std::span<const ChiralVolumeConstraint> chiral, size_t atoms) {
  for (const auto& c : chiral)
    if (std::max({c.a, c.b, c.c, c.d}) >= atoms)
      throw std::logic_error("bounds force field: chiral constraint names an atom beyond the coordinates");
}

void check_coordinates(const BoundsForceField& field, std::span<const double> x) {
  if (x.size() != field.atom_count * field.dimension || field.dimension < 3 || field.dimension > 4)
    throw std::logic_error("bounds force field: coordinate length does not match the field");
}

// The squared distance of a pair, r = p_i − p_j in the field's dimension.
double pair_vector(std::span<const double> x, size_t dim, const DistancePairTerm& pair, std::array<double, 4>& r) {
  double d2 = 0.0;
  for (size_t p = 0; p < dim; ++p) {
    r[p] = x[pair.i * dim + p] - x[pair.j * dim + p];
    d2 += r[p] * r[p];
  }
  return d2;
}

// Adds t² of the pair's term; nothing (not even +0.0) while d² lies inside.
void add_pair_energy(double& energy, const DistancePairTerm& pair, double d2) {
  const double u2 = pair.upper * pair.upper, l2 = pair.lower * pair.lower;
  double t = 0.0;
  if (d2 > u2) {
    t = d2 / u2 - 1.0;
  } else if (d2 < l2) {
    t = 2.0 * l2 / (l2 + d2) - 1.0;
  }
  if (t > 0.0) energy += t * t;
}

// Adds the pair's gradient; nothing while d² lies inside.
void add_pair_gradient(std::span<double> grad, size_t dim, const DistancePairTerm& pair,
                       const std::array<double, 4>& r, double d2) {
  const double u2 = pair.upper * pair.upper, l2 = pair.lower * pair.lower;
  double g = 0.0;
  if (d2 > u2) {
    g = 4.0 * (d2 / u2 - 1.0) / u2;
  } else if (d2 < l2) {
    const double s = l2 + d2;
    g = 8.0 * l2 * (1.0 - 2.0 * l2 / s) / (s * s);
  } else {
    return;
  }
  for (size_t p = 0; p < dim; ++p) {
    grad[pair.i * dim + p] += g * r[p];
    grad[pair.j * dim + p] -= g * r[p];
  }
}

// f(pair, r, d2) for every pair that may be non-zero at x, in the order of
// field.pairs: the screen's list while x is within its reach, otherwise
// every pair, listing afresh those not deep inside their windows.
template <class F>
void for_each_screened_pair(const BoundsForceField& field, std::span<const double> x, PairScreen& screen, F&& f) {
  const size_t dim = field.dimension;
  std::array<double, 4> r{};
  if (bounds::screen_holds(x, dim, field.pairs.size(), screen)) {
    for (const size_t k : screen.near_bounds) {
      const auto& pair = field.pairs[k];
      f(pair, r, pair_vector(x, dim, pair, r));
    }
    return;
  }
  screen.reference.assign(x.begin(), x.end());
  screen.near_bounds.clear();
  for (size_t k = 0; k < field.pairs.size(); ++k) {
    const auto& pair = field.pairs[k];
    const double d2 = pair_vector(x, dim, pair, r);
    f(pair, r, d2);
    if (bounds::near_window(screen, std::sqrt(d2), pair.lower, pair.upper)) screen.near_bounds.push_back(k);
  }
}

// The chiral and fourth-dimension parts of bounds_energy, added to e.
double add_other_energy(double energy, const BoundsForceField& field, std::span<const double> x) {
  energy += field.weight_chiral * chiral_violation_energy(x, field.dimension, field.chiral);
  if (field.dimension == 4) {
    for (size_t i = 0; i < field.atom_count; ++i) energy += field.weight_4d * x[4 * i + 3] * x[4 * i + 3];
  }
  return energy;
}

}  // namespace

BoundsForceField build_field(const BoundsMatrix& bounds, size_t dimension,
                             std::span<const ChiralVolumeConstraint> chiral,
                             float basin_threshold, float weight_4d, float weight_chiral) {
  if (bounds.values.size() != bounds.size * bounds.size || dimension < 3 || dimension > 4)
    throw std::logic_error("bounds force field: bounds matrix not square or dimension not 3 or 4");
  check_chiral_atoms(chiral, bounds.size);
  BoundsForceField field;
  field.dimension = dimension;
  field.atom_count = bounds.size;
  field.chiral = chiral;
  field.weight_chiral = weight_chiral;
  field.weight_4d = weight_4d;
  const double threshold = basin_threshold;
  for (size_t i = 1; i < bounds.size; ++i) {
    for (size_t j = 0; j < i; ++j) {
      const double lower = bounds.lower(i, j), upper = bounds.upper(i, j);
      if (upper - lower <= threshold) field.pairs.push_back({i, j, lower, upper});
    }
  }
  return field;
}

float distance_bounds_error(std::span<const float> coords, size_t dimension,
                            const BoundsMatrix& bounds) {
  const size_t n = bounds.size;
  if (bounds.values.size() != n * n || coords.size() != n * dimension)
    throw std::logic_error("distance_bounds_error: coordinates do not match the bounds");
  float error = 0.0f;
  for (size_t i = 1; i < n; ++i) {
    for (size_t j = 0; j < i; ++j) {
      const auto upper = static_cast<float>(bounds.upper(i, j));
      const auto lower = static_cast<float>(bounds.lower(i, j));
      if (upper - lower > 1000.0f) continue;
      float d2 = 0.0f;
      for (size_t p = 0; p < dimension; ++p) {
        const float delta = coords[i * dimension + p] - coords[j * dimension + p];
        d2 += delta * delta;
      }
      float t = 0.0f;
      if (d2 > upper * upper) {
        t = d2 / (upper * upper) - 1.0f;
      } else if (d2 < lower * lower) {
        t = 2.0f * lower * lower / (lower * lower + d2) - 1.0f;
      }
      if (t > 0.0f) error += t * t;
    }
  }
  return error;
}

double chiral_violation_energy(std::span<const double> x, size_t dimension,
                               std::span<const ChiralVolumeConstraint> chiral) {
  if (dimension < 3) throw std::logic_error("chiral_violation_energy: fewer than three dimensions");
  check_chiral_atoms(chiral, x.size() / dimension);
  double energy = 0.0;
  for (const auto& c : chiral) {
    const double volume = chiral_geometry(x, dimension, c).volume;
    if (const auto bound = violated_bound(volume, c)) energy += (volume - *bound) * (volume - *bound);
  }
  return energy;
}

double bounds_energy(const BoundsForceField& field, std::span<const double> x) {
  check_coordinates(field, x);
  const size_t dim = field.dimension;
  double energy = 0.0;
  std::array<double, 4> r{};
  for (const auto& pair : field.pairs) add_pair_energy(energy, pair, pair_vector(x, dim, pair, r));
  return add_other_energy(energy, field, x);
}

namespace energy {

namespace {

// The chiral and fourth-dimension parts of the gradient, added to grad.
void add_other_gradient(std::span<double> grad, const BoundsForceField& field, std::span<const double> x) {
  const size_t dim = field.dimension;
  for (const auto& c : field.chiral) {
    const auto geo = chiral_geometry(x, dim, c);
    const auto bound = violated_bound(geo.volume, c);
    if (!bound) continue;
    const double pre = field.weight_chiral * (geo.volume - *bound);
    const Vec ga = cross(geo.e2, geo.e3), gb = cross(geo.e3, geo.e1), gc = cross(geo.e1, geo.e2);
    for (size_t p = 0; p < 3; ++p) {
      grad[c.a * dim + p] += pre * ga[p];
      grad[c.b * dim + p] += pre * gb[p];
      grad[c.c * dim + p] += pre * gc[p];
      grad[c.d * dim + p] -= pre * (ga[p] + gb[p] + gc[p]);
    }
  }
  if (dim == 4) {
    for (size_t i = 0; i < field.atom_count; ++i) grad[4 * i + 3] += field.weight_4d * x[4 * i + 3];
  }
}

}  // namespace

std::vector<double> gradient(const BoundsForceField& field, std::span<const double> x) {
  check_coordinates(field, x);
  const size_t dim = field.dimension;
  std::vector<double> grad(x.size(), 0.0);
  std::array<double, 4> r{};
  for (const auto& pair : field.pairs) add_pair_gradient(grad, dim, pair, r, pair_vector(x, dim, pair, r));
  add_other_gradient(grad, field, x);
  return grad;
}

}  // namespace energy

// A skipped pair would have added nothing to either, so both keep their bits;
// each pair's energy and gradient are the operations of the plain passes.
double bounds_energy_and_gradient(const BoundsForceField& field, std::span<const double> x, std::span<double> grad,
                                  PairScreen& screen) {
  check_coordinates(field, x);
  if (grad.size() != x.size()) throw std::logic_error("bounds force field: gradient length does not match the field");
  std::fill(grad.begin(), grad.end(), 0.0);
  double energy = 0.0;
  for_each_screened_pair(field, x, screen, [&](const DistancePairTerm& pair, const std::array<double, 4>& r, double d2) {
    add_pair_energy(energy, pair, d2);
    add_pair_gradient(grad, field.dimension, pair, r, d2);
  });
  energy::add_other_gradient(grad, field, x);
  return add_other_energy(energy, field, x);
}

}  // namespace tessanor::geometry::distgeom::bounds_ff
