#pragma once
// Factors of the ANI angular terms, shared by the vectors and their gradient.
// An angular block entry is fc_ik·(fc_ij·(F_cd·G_ab)): F depends on the angle
// (exponent c, section d), G on the mean distance (width a, shift b), so one
// neighbour pair needs |zeta|·|shf_z| + |eta_a|·|shf_a| transcendental calls,
// not their product.
#include <cstddef>
#include <span>
#include <vector>

#include "ani/aev.hpp"
#include "platform/types.hpp"

namespace tessanor::ani::detail {

// first[k]: the smallest e with values[e] bitwise equal to values[k].
std::vector<size_t> first_equal(std::span<const double> values);

struct AngularTables {
  explicit AngularTables(const AevParams& p);
  // Fills the factors (and their derivatives by r̄ and θ when asked).
  void evaluate(const AevParams& p, double theta, double r_mean, bool derivatives);

  std::vector<size_t> eta_first;
  std::vector<double> two_pow;            // 2^(1−ζ) per exponent
  std::vector<double> radial_factor;      // G, index a·|shf_a| + b
  std::vector<double> radial_derivative;  // dG/dr̄
  std::vector<double> angle_factor;       // F, index c·|shf_z| + d
  std::vector<double> angle_derivative;   // dF/dθ
};

struct AnglePair {
  double cos_clamped = 0.0;
  double theta = 0.0;
  bool clamped = false;  // cos θ reached ±1 (or is NaN): θ has no derivative there
};

// The angle between u and w, cos θ clamped to [−1, 1]; no guard against a
// zero length (the terms of such a pair become NaN).
AnglePair angle_between(const Vec3& u, const Vec3& w);

}  // namespace tessanor::ani::detail
