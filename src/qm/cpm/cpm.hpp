#pragma once
// Constant-potential charges: electronegativity equalisation at a fixed
// electrode potential μ. Each atom has an electronegativity χ and a hardness η,
// atoms couple by a Coulomb term screened by a uniform dielectric, and the
// charges make the grand potential E(q) − μ·Q stationary:
//   χ_i + η_i q_i + Σ_{j≠i} J_ij q_j = μ,  J_ij = 14.3996 / (78.5 r_ij) eV.
// Solved by damped Gauss–Seidel sweeps (mixing 0.5, at most 100 sweeps).
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::qm::cpm {

struct CpmParams {
  double chi_ev;
  double eta_ev;
};

// χ and η by atomic number; elements absent from the table (carbon included) take the carbon row.
CpmParams cpm_params(uint8_t element);

struct CpmResult {
  std::vector<double> charges;  // e, atom order
  double total_charge = 0.0;    // e
  double energy = 0.0;          // eV, grand potential
};

// One position per element (Å); extra positions are ignored. The caller checks
// that there are at least as many positions as elements.
CpmResult cpm_charges(std::span<const uint8_t> elements, std::span<const Vec3> positions, double potential_ev);

}  // namespace tessanor::qm::cpm
