/*
 * Solves for the charges by sweeping over the atoms in place from all-zero charges, then evaluates
 * the energy at the result. The coupling matrix and the atom parameters are built once, so a sweep
 * reads only them and the current charges. Later atoms in a sweep already see the new charges of
 * earlier ones, so the path depends on atom order. No atoms gives no charges and zero energy.
 */
#include "qm/cpm/cpm.hpp"

#include <cmath>

#include <Eigen/Dense>

#include "base/platform/interrupt.hpp"

namespace tessanor::qm::cpm {
namespace {

constexpr double kCoulombEvAngstrom = 14.3996;
constexpr double kRelativePermittivity = 78.5;
constexpr double kMinPairDistance = 1e-10;  // Å; closer atoms do not interact
constexpr double kMixing = 0.5;
constexpr double kChargeTolerance = 1e-6;  // e
constexpr size_t kMaxSweeps = 100;

struct Row {
  uint8_t z;
  CpmParams p;
};
// Electronegativities and hardnesses (eV) of the constant-potential model.
constexpr Row kParams[] = {
    {1, {7.17, 6.43}},  {7, {7.27, 5.7}},   {8, {8.3, 6.08}},   {9, {10.41, 7.01}}, {15, {5.62, 4.88}},
    {16, {6.22, 4.14}}, {17, {8.3, 4.68}},  {26, {4.06, 3.9}},  {29, {4.48, 3.25}}, {30, {4.45, 4.94}},
    {35, {7.59, 4.24}}, {53, {6.76, 3.7}},
};
constexpr CpmParams kDefault{6.27, 5.0};  // carbon, and every element not listed

}  // namespace

CpmParams cpm_params(uint8_t element) {
  for (const Row& r : kParams)
    if (r.z == element) return r.p;
  return kDefault;
}

CpmResult cpm_charges(std::span<const uint8_t> elements, std::span<const Vec3> positions, double potential_ev) {
  const size_t n = elements.size();
  const auto at = [](size_t i) { return static_cast<Eigen::Index>(i); };
  Eigen::MatrixXd j = Eigen::MatrixXd::Zero(at(n), at(n));
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      const double dx = positions[a][0] - positions[b][0];
      const double dy = positions[a][1] - positions[b][1];
      const double dz = positions[a][2] - positions[b][2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      // A NaN distance is not "coincident": it carries into J so that a
      // non-finite position gives non-finite charges instead of a silently
      // decoupled atom.
      const double v =
          (r > kMinPairDistance || std::isnan(r)) ? kCoulombEvAngstrom / (r * kRelativePermittivity) : 0.0;
      j(at(a), at(b)) = v;
      j(at(b), at(a)) = v;
    }
  std::vector<CpmParams> params(n);
  for (size_t a = 0; a < n; ++a) params[a] = cpm_params(elements[a]);

  std::vector<double> q(n, 0.0);
  for (size_t sweep = 0; sweep < kMaxSweeps; ++sweep) {
    base::platform::check_interrupt();
    double delta_max = 0.0;
    for (size_t i = 0; i < n; ++i) {
      // J is symmetric: column i holds row i contiguously.
      const double* col = j.col(at(i)).data();
      double s = 0.0;
      for (size_t k = 0; k < n; ++k)
        if (k != i) s += col[k] * q[k];
      // Solves atom i's own equation with the other charges held. A lone carbon at potential 0 has
      // target −6.27/5 = −1.254 e; the first sweep stores −0.627, and the gap halves from then on
      // until the 22nd sweep finds it below 1e-6.
      const double target = ((potential_ev - params[i].chi_ev) - s) / params[i].eta_ev;
      // Measured before mixing, so it is the full residual of this atom and not the smaller step
      // taken. A NaN fails the comparison below and leaves delta_max alone, so NaN charges cannot
      // keep the loop running.
      const double delta = std::abs(target - q[i]);
      if (delta > delta_max) delta_max = delta;
      q[i] = q[i] * kMixing + target * kMixing;
    }
    if (delta_max < kChargeTolerance) break;
  }

  CpmResult out;
  for (const double v : q) out.total_charge += v;
  double energy = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double half_eta = params[i].eta_ev / 2.0;
    energy += params[i].chi_ev * q[i];
    energy += q[i] * (q[i] * half_eta);
  }
  // Each pair enters once, without a factor ½, to match the symmetric J in the charge equations.
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) energy += (q[a] * j(at(a), at(b))) * q[b];
  out.energy = energy - out.total_charge * potential_ev;
  out.charges = std::move(q);
  return out;
}

}  // namespace tessanor::qm::cpm
