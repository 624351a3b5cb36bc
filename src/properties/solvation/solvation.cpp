/*
 * Estimates solvation energy as a generalised Born electrostatic term plus a non-polar term
 * proportional to exposed surface area. Element constants and positions first give each atom an
 * effective Born radius, which grows as other atoms displace solvent around it. Those radii, the
 * charges and a dielectric prefactor then feed a sum over atom pairs, while the non-polar term
 * runs separately on its own surface radii. The full calculation chains these steps in that order
 * and adds the two energies. Lists of mismatched length raise an exception, and no state is kept
 * between calls.
 */
#include "properties/solvation/solvation.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/platform/pool.hpp"
#include "properties/sasa/sasa.hpp"
#include "properties/solvation/params.hpp"

namespace tessanor::properties::solvation {

namespace {

// The loops index both lists with one count, so a mismatch has to stop here before it becomes an
// out-of-range read.
void require_one_position_per_element(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  if (elements.size() != positions.size())
    throw std::invalid_argument("solvation: one position per element needed");
}

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// (1/4π)∫ r⁻⁴ dV over the part of a sphere of radius s at distance d that
// lies outside the sphere of radius rho about the origin (the HCT pair
// integral). The lower limit L is rho where the partner sphere reaches inside
// it; the last term adds the shell rho … L when the atom lies wholly inside.
double descreening_integral(double rho, double s, double d) {
  // Partner sphere wholly outside ρ (most pairs): L = d − s, and the general
  // form below collapses to fewer divisions.
  if (d - s >= rho) return 0.5 * (s / (d * d - s * s) + std::log((d - s) / (d + s)) / (2.0 * d));
  const double upper = d + s;
  // The partner lies wholly within rho and displaces nothing outside it: rho = 1.5, s = 1 and d =
  // 0.4 give upper = 1.4, hence 0.
  if (rho >= upper) return 0.0;
  // The closed form divides by d; coincident centres take its limit.
  if (d < 1e-6) return std::max(0.0, 1.0 / rho - 1.0 / s);
  // The absolute value covers an atom centre inside the partner sphere (d < s), where the
  // partner's near surface lies at s − d on the far side of the centre.
  const double lower = std::max(rho, std::fabs(d - s));
  double integral = 0.5 * (1.0 / lower - 1.0 / upper +
                           0.25 * (d - s * s / d) * (1.0 / (upper * upper) - 1.0 / (lower * lower)) +
                           std::log(lower / upper) / (2.0 * d));
  // With rho = 1, s = 3 and d = 1 the closed form starts at lower = 2, so the fully covered shell
  // from 1 to 2 adds 1 − 0.5 = 0.5.
  if (rho < s - d) integral += 1.0 / rho - 1.0 / lower;
  return integral;
}

// Intrinsic and scaled radii of every atom, looked up once per call.
struct DescreeningRadii {
  std::vector<double> intrinsic, scaled;
};

DescreeningRadii descreening_radii(std::span<const uint8_t> elements) {
  DescreeningRadii r;
  for (const uint8_t z : elements) {
    const auto& p = solvation_params(z);
    r.intrinsic.push_back(p.intrinsic_born_radius);
    // Only the partner's sphere is scaled, while the atom being descreened keeps its full radius.
    // For carbon that is 0.72 × 1.36 = 0.9792 Å against 1.36 Å.
    r.scaled.push_back(p.descreening_scale * p.intrinsic_born_radius);
  }
  return r;
}

double born_radius_of(size_t i, std::span<const Vec3> positions, const DescreeningRadii& radii) {
  const double rho = radii.intrinsic[i];
  double descreened = 0.0;
  for (size_t j = 0; j < positions.size(); ++j) {
    if (j == i) continue;
    descreened += descreening_integral(rho, radii.scaled[j], distance(positions[i], positions[j]));
  }
  const double inverse = 1.0 / rho - descreened;
  // Descreening lowers the inverse radius: rho = 1.25 and a sum of 0.3 give 0.8 − 0.3 = 0.5, a
  // radius of 2 Å. Overlapping partners can use up the whole 1/rho, and the reciprocal would then
  // be infinite or negative, so 50 Å is used instead.
  const double radius = inverse > 1e-10 ? 1.0 / inverse : 50.0;
  // Keeps rounding from returning less than rho; gb_energy_bound relies on this lower limit.
  return std::max(radius, rho);
}

}  // namespace

NonPolarSolvation nonpolar_solvation(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                     double probe_radius) {
  require_one_position_per_element(elements, positions);
  // Radii come from the solvation table, and the probe is used as given, without the snapping to
  // 1.4 that compute_sasa does.
  std::vector<double> radii(elements.size());
  for (size_t i = 0; i < elements.size(); ++i)
    radii[i] = solvation_params(elements[i]).nonpolar_radius + probe_radius;
  NonPolarSolvation out;
  out.atom_sasa = sasa::atom_areas(positions, radii);
  out.atom_contributions.resize(elements.size());
  for (size_t i = 0; i < elements.size(); ++i) {
    // The division turns cal into kcal: 10 Å² on nitrogen gives −116 × 10 / 1000 = −1.16 kcal/mol.
    // Elements with parameter 0 add no energy but still count in total_sasa.
    out.atom_contributions[i] = solvation_params(elements[i]).solvation_parameter * out.atom_sasa[i] / 1000.0;
    out.energy_kcal_mol += out.atom_contributions[i];
    out.total_sasa += out.atom_sasa[i];
  }
  return out;
}

double born_radius(std::span<const uint8_t> elements, std::span<const Vec3> positions, size_t i) {
  require_one_position_per_element(elements, positions);
  if (i >= elements.size()) throw std::invalid_argument("born_radius: atom index out of range");
  const auto radii = descreening_radii(elements);
  return born_radius_of(i, positions, radii);
}

std::vector<double> born_radii(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  require_one_position_per_element(elements, positions);
  // Built once before the parallel part, so the workers only read the shared table.
  const auto radii = descreening_radii(elements);
  return base::platform::parallel_map<double>(elements.size(), 16,
                                        [&](size_t i) { return born_radius_of(i, positions, radii); });
}

// Row i holds the self term and the pairs with j > i, so ranges that split 0 … n without overlap
// count each pair once. Early rows are the longest. Charges beyond the number of positions are
// ignored.
double gb_pair_sum(size_t begin, size_t end, std::span<const double> charges, std::span<const Vec3> positions,
                   std::span<const double> born_radii, double prefactor) {
  const size_t n = positions.size();
  if (charges.size() < n || born_radii.size() < n || end > n || begin > end)
    throw std::invalid_argument("gb_pair_sum: range or list lengths out of range");
  double total = 0.0;
  for (size_t i = begin; i < end; ++i) {
    const double qi = charges[i];
    double sum_i = 0.0;
    for (size_t j = i; j < n; ++j) {
      const double qj = charges[j];
      if (std::fabs(qi) < 1e-12 && std::fabs(qj) < 1e-12) continue;
      double d2 = 0.0;
      if (j != i) {
        const double dx = positions[i][0] - positions[j][0], dy = positions[i][1] - positions[j][1],
                     dz = positions[i][2] - positions[j][2];
        d2 = dx * dx + dy * dy + dz * dz;
      }
      const double rr = born_radii[i] * born_radii[j];
      // The floor keeps the division finite if the Born radii passed in are zero or tiny.
      const double x = d2 / std::max(4.0 * rr, 1e-10);
      // Beyond x = 36, rr·e^−x < d²·2⁻⁵⁴ and the sum rounds to d² exactly:
      // skipping the exponential changes no bit.
      const double f = x > 36.0 ? std::sqrt(d2) : std::sqrt(d2 + rr * std::exp(-x));
      // A pair is visited once but stands for both (i, j) and (j, i), hence 2. The self term has
      // d2 = 0, so f is the atom's own Born radius and the term becomes q²·prefactor/R.
      const double weight = j == i ? 1.0 : 2.0;
      sum_i += weight * qi * qj * prefactor / f;
    }
    total += sum_i;
  }
  return total;
}

double gb_electrostatic_energy(std::span<const double> charges, std::span<const Vec3> positions,
                               std::span<const double> born_radii, double prefactor) {
  // Each range is summed separately before the parts are added, so the last bits of the result
  // depend on where the ranges are cut.
  return base::platform::parallel_reduce(
      positions.size(), 16, 0.0,
      [&](size_t begin, size_t end) { return gb_pair_sum(begin, end, charges, positions, born_radii, prefactor); },
      [](double acc, double part) { return acc + part; });
}

double born_prefactor(double solvent_dielectric, double solute_dielectric) {
  // Solute 1 and solvent 80 give a factor of 1 − 0.0125 = 0.9875; equal dielectrics give zero, and
  // swapping the two flips the sign.
  return -kBornPrefactorKcalAngstrom * (1.0 / solute_dielectric - 1.0 / solvent_dielectric);
}

double gb_energy_bound(std::span<const uint8_t> elements, std::span<const double> charges, double solvent_dielectric,
                       double solute_dielectric) {
  if (charges.size() < elements.size()) throw std::invalid_argument("gb_energy_bound: one charge per atom needed");
  double magnitude = 0.0;
  // Starting at 1 avoids a division by zero for an empty molecule and can only loosen the bound.
  double smallest = 1.0;
  for (size_t i = 0; i < elements.size(); ++i) {
    magnitude += std::fabs(charges[i]);
    smallest = std::min(smallest, solvation_params(elements[i]).intrinsic_born_radius);
  }
  // f is smallest at zero distance, where it equals the geometric mean of two Born radii, each at
  // least its rho. The double sum therefore stays within |prefactor|·(Σ|q|)²/smallest, and the
  // factor 2 leaves a margin.
  return 2.0 * std::fabs(born_prefactor(solvent_dielectric, solute_dielectric)) * magnitude * magnitude / smallest;
}

GbSolvation gb_solvation(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                         std::span<const double> charges, double solvent_dielectric, double solute_dielectric,
                         double probe_radius) {
  require_one_position_per_element(elements, positions);
  if (charges.size() < elements.size()) throw std::invalid_argument("gb_solvation: one charge per atom needed");
  GbSolvation out;
  // The pair sum reads these radii, so they have to be complete before the electrostatic energy is
  // computed.
  out.born_radii = born_radii(elements, positions);
  const double prefactor = born_prefactor(solvent_dielectric, solute_dielectric);
  out.electrostatic_energy_kcal_mol = gb_electrostatic_energy(charges, positions, out.born_radii, prefactor);
  out.nonpolar_energy_kcal_mol = nonpolar_solvation(elements, positions, probe_radius).energy_kcal_mol;
  out.total_energy_kcal_mol = out.electrostatic_energy_kcal_mol + out.nonpolar_energy_kcal_mol;
  out.charges.assign(charges.begin(), charges.end());
  out.solvent_dielectric = solvent_dielectric;
  out.solute_dielectric = solute_dielectric;
  return out;
}

}  // namespace tessanor::properties::solvation
