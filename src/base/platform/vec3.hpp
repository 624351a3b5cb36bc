#pragma once
// Small 3-vector arithmetic on Vec3 and on flat atom-major coordinate arrays,
// shared by the force fields, the geometry checks and stereo perception.
#include <cmath>
#include <cstddef>
#include <span>

#include "base/platform/types.hpp"

namespace tessanor::vec3 {

// The x, y, z of `atom` in a flat array with `stride` values per atom.
inline Vec3 at(std::span<const double> x, size_t atom, size_t stride = 3) {
  const size_t o = atom * stride;
  return {x[o], x[o + 1], x[o + 2]};
}
inline Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double norm(const Vec3& a) { return std::sqrt(dot(a, a)); }
// Adds v to the gradient entries of `atom` (3 values per atom).
inline void add_to(std::span<double> gradient, size_t atom, const Vec3& v) {
  gradient[3 * atom] += v[0];
  gradient[3 * atom + 1] += v[1];
  gradient[3 * atom + 2] += v[2];
}

}  // namespace tessanor::vec3
