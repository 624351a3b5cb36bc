#include "forcefields/reaxff/nonbonded.hpp"

#include <cmath>
#include <stdexcept>

#include "base/platform/checked.hpp"
#include "forcefields/reaxff/bond_order.hpp"
#include "forcefields/reaxff/taper.hpp"

namespace tessanor::forcefields::reaxff::nonbonded {
namespace {

struct VdwParams {
  double r_vdw;  // Å
  double eps;    // kcal/mol
};

// Radius and well depth by atomic number 1–17, radii largely after UFF
// (Rappé et al., J. Am. Chem. Soc. 114, 10024 (1992)) and well depths largely
// after DREIDING (Mayo et al., J. Phys. Chem. 94, 8897 (1990)); every other
// element takes kVdwFallback (as do rows 2–5 and 10–15).
constexpr VdwParams kVdwFallback{3.5, 0.05};
constexpr VdwParams kVdw[18] = {
    kVdwFallback,        // 0
    {3.195, 0.02},       // H
    kVdwFallback,        // He
    kVdwFallback,        // Li
    kVdwFallback,        // Be
    kVdwFallback,        // B
    {3.851, 0.0951},     // C
    {3.66, 0.0774},      // N
    {3.5, 0.0957},       // O
    {3.364, 0.0725},     // F
    kVdwFallback,        // Ne
    kVdwFallback,        // Na
    kVdwFallback,        // Mg
    kVdwFallback,        // Al
    kVdwFallback,        // Si
    kVdwFallback,        // P
    {4.035, 0.25},       // S
    {3.947, 0.227},      // Cl
};

VdwParams vdw_of(uint8_t z) { return z < std::size(kVdw) ? kVdw[z] : kVdwFallback; }

// 2^(1/6): the Lennard-Jones minimum sits at 2^(1/6)·σ.
constexpr double kSixthRootTwo = 1.122462048309373;
// e²/(4πε₀) in kcal/mol·Å.
constexpr double kCoulombKcalAngstrom = 332.0638;

}  // namespace

NonbondedEnergy compute_nonbonded_energy(std::span<const double> x, std::span<const double> charges,
                                         std::span<const uint8_t> elements, double cutoff) {
  const size_t n = elements.size();
  const auto coords_needed = base::platform::checked_mul(n, 3);
  if (!coords_needed || x.size() < *coords_needed || charges.size() < n)
    throw std::invalid_argument("non-bonded energy needs three coordinates and one charge per atom");
  double vdw = 0.0;
  double coul = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const VdwParams pi = vdw_of(elements[i]);
    for (size_t j = i + 1; j < n; ++j) {
      const double dx = x[3 * i] - x[3 * j];
      const double dy = x[3 * i + 1] - x[3 * j + 1];
      const double dz = x[3 * i + 2] - x[3 * j + 2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (r > cutoff || r < bond_order::kMinDistance) continue;
      const double t = taper(r, cutoff);
      const VdwParams pj = vdw_of(elements[j]);
      // Shielding by the seventh root keeps the repulsion finite at short range.
      const double sigma = (pi.r_vdw + pj.r_vdw) / 2.0 / kSixthRootTwo;
      const double f = std::pow(std::pow(r, 7.0) + 1.0, 1.0 / 7.0);
      const double s = sigma / f;
      const double s6 = s * s * s * s * s * s;
      vdw += t * 4.0 * std::sqrt(pi.eps * pj.eps) * (s6 * s6 - s6);
      coul += t * kCoulombKcalAngstrom * charges[i] * charges[j] / std::cbrt(r * r * r + 0.125);
    }
  }
  return {vdw, coul};
}

}  // namespace tessanor::forcefields::reaxff::nonbonded
