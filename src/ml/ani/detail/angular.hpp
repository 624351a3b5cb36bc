#pragma once
// Factors of the ANI angular terms, computed once per neighbour pair and kept
// for the gradient.
// An angular block entry is fc_ik·(fc_ij·(F_cd·G_ab)): F depends on the angle
// (exponent c, section d), G on the mean distance (width a, shift b), so one
// neighbour pair needs |zeta|·|shf_z| + |eta_a|·|shf_a| transcendental calls,
// not their product.
#include <cstddef>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "ml/ani/aev.hpp"

namespace tessanor::ml::ani::detail {

// first[k]: the smallest e with values[e] bitwise equal to values[k].
std::vector<size_t> first_equal(std::span<const double> values);

struct AngularTables {
  explicit AngularTables(const AevParams& p);
  void evaluate(const AevParams& p, double theta, double r_mean);

  std::vector<size_t> eta_first;
  std::vector<double> two_pow;            // 2^(1−ζ) per exponent
  std::vector<double> radial_factor;      // G, index a·|shf_a| + b
  std::vector<double> angle_factor;       // F, index c·|shf_z| + d
  std::vector<double> base;               // 1 + cos(θ − θ_s), index as F
};

struct AnglePair {
  double cos_clamped = 0.0;
  double theta = 0.0;
  bool clamped = false;  // cos θ reached ±1 (or is NaN): θ has no derivative there
};

// What the vector of one atom computed and its gradient reuses, in the
// order of computation: per radial neighbour its Gaussians
// exp(−η_k·(r − R_m)²); per angular pair its angle factors F, their bases
// 1 + cos(θ − θ_s) and its distance factors G.
struct AevCache {
  std::vector<double> gauss;
  std::vector<double> base;
  std::vector<double> angle;
  std::vector<double> radial;
};

// The angle between u and w, cos θ clamped to [−1, 1]; no guard against a
// zero length (the terms of such a pair become NaN).
AnglePair angle_between(const Vec3& u, const Vec3& w);

}  // namespace tessanor::ml::ani::detail
