#include "geometry/alignment/kabsch.hpp"

#include <cmath>
#include <limits>

#include <Eigen/Dense>

namespace tessanor::geometry::alignment {
namespace {

Vec3 centroid(std::span<const double> flat, size_t n) {
  Vec3 c{0.0, 0.0, 0.0};
  for (size_t i = 0; i < n; ++i)
    for (size_t a = 0; a < 3; ++a) c[a] += flat[3 * i + a];
  for (double& v : c) v /= static_cast<double>(n);
  return c;
}

// H[a][b] = Σ_i (p_i − c_p)_a (q_i − c_q)_b: rows from the mobile set.
Eigen::Matrix3d cross_covariance(std::span<const double> p, const Vec3& cp, std::span<const double> q,
                                 const Vec3& cq, size_t n) {
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (size_t i = 0; i < n; ++i)
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) h(a, b) += (p[3 * i + a] - cp[a]) * (q[3 * i + b] - cq[b]);
  return h;
}

// R = V · diag(1, 1, d) · Uᵀ with d = −1 only when V·Uᵀ would be a reflection:
// flipping the vector of the smallest singular value keeps R a proper rotation
// at the least cost in RMSD, also for planar and linear sets.
Eigen::Matrix3d proper_rotation(const Eigen::Matrix3d& h) {
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::Matrix3d u = svd.matrixU();
  const Eigen::Matrix3d v = svd.matrixV();
  const double det = (v * u.transpose()).determinant();
  Eigen::Matrix3d d = Eigen::Matrix3d::Identity();
  if (det < 0.0) d(2, 2) = -1.0;
  return v * d * u.transpose();
}

}  // namespace

AlignmentResult kabsch_align(std::span<const double> coords, std::span<const double> reference) {
  AlignmentResult out;
  const size_t len = coords.size();
  if (len % 3 != 0 || len != reference.size()) {
    out.aligned_coords.assign(coords.begin(), coords.end());
    out.rmsd = std::numeric_limits<double>::quiet_NaN();
    return out;
  }
  const size_t n = len / 3;
  if (n == 0) return out;

  const Vec3 cp = centroid(coords, n);
  const Vec3 cq = centroid(reference, n);
  const Eigen::Matrix3d r = proper_rotation(cross_covariance(coords, cp, reference, cq, n));

  out.aligned_coords.resize(len);
  double sum_sq = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double dx = coords[3 * i] - cp[0], dy = coords[3 * i + 1] - cp[1], dz = coords[3 * i + 2] - cp[2];
    for (int a = 0; a < 3; ++a) {
      const double x = r(a, 0) * dx + r(a, 1) * dy + r(a, 2) * dz + cq[a];
      out.aligned_coords[3 * i + a] = x;
      const double diff = x - reference[3 * i + a];
      sum_sq += diff * diff;
    }
  }
  out.rmsd = std::sqrt(sum_sq / static_cast<double>(n));
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) out.rotation[a][b] = r(a, b);
    out.translation[a] = cq[a] - cp[a];
  }
  return out;
}

}  // namespace tessanor::geometry::alignment
