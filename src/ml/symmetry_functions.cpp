/*
 * Describes the surroundings of an atom by sums over neighbours inside a cutoff: Gaussians of the
 * distance for the radial part, angle and mean distance of neighbour pairs for the angular part.
 * compute_all_descriptors first works out both lengths with overflow checks, then has
 * compute_atom_descriptor fill one record per atom from the shared, read-only positions. The
 * lengths passed in must match the parameter lists, since entries are written by index without a
 * bounds check.
 */
#include "ml/symmetry_functions.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/pool.hpp"

namespace tessanor::ml::symmetry_functions {

namespace {

constexpr double kPi = 3.141592653589793;

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Only called inside the cutoff.
double cutoff_function(double r, double rc) { return 0.5 * (std::cos(kPi * r / rc) + 1.0); }

}  // namespace

AtomDescriptor compute_atom_descriptor(size_t i, size_t n, std::span<const Vec3> positions,
                                       const SymmetryFunctionParams& p, size_t radial_length, size_t angular_length) {
  AtomDescriptor d{std::vector<double>(radial_length, 0.0), std::vector<double>(angular_length, 0.0)};
  const Vec3& xi = positions[i];
  const size_t n_rs = p.radial_shifts.size();

  for (size_t j = 0; j < n; ++j) {
    if (j == i) continue;
    const double r = distance(xi, positions[j]);
    // The negated test also drops a NaN distance. The weight falls to 0 at the cutoff itself, so a
    // neighbour crossing it causes no jump.
    if (!(r < p.radial_cutoff)) continue;
    const double fc = cutoff_function(r, p.radial_cutoff);
    for (size_t k = 0; k < p.radial_etas.size(); ++k) {
      const double eta = p.radial_etas[k];
      for (size_t m = 0; m < n_rs; ++m) {
        const double dr = r - p.radial_shifts[m];
        d.radial[k * n_rs + m] += std::exp(-(eta * (dr * dr))) * fc;
      }
    }
  }

  // An empty angular parameter list makes the length 0, which saves the loop over pairs.
  if (angular_length == 0) return d;
  // 2^(1−ζ) once per exponent.
  std::vector<double> two_pow;
  for (const double z : p.angular_zetas) two_pow.push_back(std::pow(2.0, 1.0 - z));
  for (size_t j = 0; j < n; ++j) {
    if (j == i) continue;
    const double r_ij = distance(xi, positions[j]);
    if (!(r_ij < p.angular_cutoff)) continue;
    const double fc_ij = cutoff_function(r_ij, p.angular_cutoff);
    const Vec3 a{positions[j][0] - xi[0], positions[j][1] - xi[1], positions[j][2] - xi[2]};
    const double na = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    // Starting at j + 1 counts each neighbour pair once.
    for (size_t k = j + 1; k < n; ++k) {
      if (k == i) continue;
      const double r_ik = distance(xi, positions[k]);
      if (!(r_ik < p.angular_cutoff)) continue;
      const Vec3 b{positions[k][0] - xi[0], positions[k][1] - xi[1], positions[k][2] - xi[2]};
      const double nb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
      // The small term avoids 0/0 when a neighbour sits exactly on atom i, giving c = 0. The clamp
      // removes rounding beyond ±1, where acos would return NaN.
      const double c = std::clamp((a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (na * nb + 1e-30), -1.0, 1.0);
      const double cos_theta = std::cos(std::acos(c));
      const double fc_ik = cutoff_function(r_ik, p.angular_cutoff);
      const double r_mean = (r_ij + r_ik) / 2.0;
      std::vector<double> angle(p.angular_zetas.size());
      // For a positive exponent this runs from 0 for opposite neighbours to 2 for neighbours in
      // the same direction: at cos θ = 1 it is 2^ζ · 2^(1−ζ) = 2.
      for (size_t z = 0; z < angle.size(); ++z) angle[z] = std::pow(1.0 + cos_theta, p.angular_zetas[z]) * two_pow[z];
      // m runs with the shift outermost and ζ innermost: with 2 widths and 3 exponents, shift 1,
      // width 0, exponent 2 lands at (1·2 + 0)·3 + 2 = 8.
      size_t m = 0;
      for (const double shift : p.angular_shifts) {
        for (const double eta : p.angular_etas) {
          const double dr = r_mean - shift;
          const double g = std::exp(-(eta * (dr * dr)));
          for (size_t z = 0; z < angle.size(); ++z) d.angular[m++] += fc_ik * (fc_ij * (g * angle[z]));
        }
      }
    }
  }
  return d;
}

std::expected<std::vector<AtomDescriptor>, std::string> compute_all_descriptors(size_t n,
                                                                                std::span<const Vec3> positions,
                                                                                const SymmetryFunctionParams& p) {
  if (positions.size() < n)
    return std::unexpected(fmt::format("elements ({}) and positions ({}) length mismatch", n, positions.size()));
  const auto radial = base::platform::checked_mul(p.radial_shifts.size(), p.radial_etas.size());
  auto angular = base::platform::checked_mul(p.angular_shifts.size(), p.angular_etas.size());
  if (angular) angular = base::platform::checked_mul(*angular, p.angular_zetas.size());
  // Overflow in either product leaves this empty, so both lengths hold a value once the check
  // below has passed.
  const auto per_atom = radial && angular ? base::platform::checked_add(*radial, *angular) : std::nullopt;
  if (!per_atom || *per_atom > kMaxDescriptorLength)
    return std::unexpected(fmt::format("descriptor parameters ask for more than {} entries per atom",
                                       kMaxDescriptorLength));
  const auto total = base::platform::checked_mul(n, *per_atom);
  if (!total || *total > kMaxDescriptorEntries)
    return std::unexpected(fmt::format("descriptors of {} atoms with {} entries each exceed the limit of {} entries",
                                       n, *per_atom, kMaxDescriptorEntries));
  return base::platform::parallel_map<AtomDescriptor>(
      n, 1, [&](size_t i) { return compute_atom_descriptor(i, n, positions, p, *radial, *angular); });
}

}  // namespace tessanor::ml::symmetry_functions
