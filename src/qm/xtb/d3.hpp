#pragma once
// DFT-D3 dispersion with Becke–Johnson damping and coordination-number
// dependent C6 (S. Grimme, J. Antony, S. Ehrlich, H. Krieg, J. Chem. Phys.
// 132, 154104 (2010); S. Grimme, S. Ehrlich, L. Goerigk, J. Comput. Chem. 32,
// 1456 (2011)), two-body only, as GFN1-xTB adds it:
//   E = −Σ_{A<B} C6_AB·[s6/(R⁶ + R0⁶) + s8·3·r4r2_A·r4r2_B/(R⁸ + R0⁸)],
//   R0 = a1·sqrt(3·r4r2_A·r4r2_B) + a2,
// pairs beyond 50 bohr left out. C6_AB = Σ_ij w_Ai·w_Bj·C6ref_ij with the
// Gaussian weights w_Ai ∝ exp(−4·(CN_A − CN_Ai)²) of the exponential
// coordination number CN_A = Σ_B 1/(1 + exp(−16·(R_cov,AB/R − 1))) (pairs
// within 25 bohr). Bohr and hartree; elements Z = 1 … 86.
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::qm::xtb::d3 {

struct Damping {
  double s6 = 1.0, s8 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Whether the reference data cover z.
bool supports(uint8_t z);

// The exponential coordination number above (the one GFN1-xTB's H0 levels
// also read).
std::vector<double> coordination_numbers(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

// Adds Σ_A dE/dCN_A · ∂CN_A/∂R into `gradient` (3n).
void add_coordination_number_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                                      std::span<const double> d_energy_d_cn, std::span<double> gradient);

// The dispersion energy at the given coordination numbers. With a gradient
// span (3n) the explicit position derivative is added there, and dE/dCN_A
// into `d_energy_d_cn` (n); empty spans ask for the energy alone.
double dispersion(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr, std::span<const double> cn,
                  const Damping& damping, std::span<double> gradient = {}, std::span<double> d_energy_d_cn = {});

}  // namespace tessanor::qm::xtb::d3
