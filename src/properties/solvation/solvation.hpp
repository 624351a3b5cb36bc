#pragma once
// Cheap continuum-solvent estimates in kcal/mol: a non-polar (cavity and
// dispersion) term from solvent-accessible areas times atomic solvation
// parameters, and a generalized-Born electrostatic term from given partial
// charges with Born radii from pairwise descreening.
//   Non-polar: E_np = Σ_i σ_i·A_i / 1000 (σ in cal/(mol·Å²), A in Å²).
//   Born radii (Hawkins–Cramer–Truhlar descreening, no OBC rescaling):
//     1/R_i = 1/ρ_i − Σ_j I(ρ_i, s_j·ρ_j, r_ij), I the integral of
//     (1/4π)·r⁻⁴ over the part of j's scaled sphere outside ρ_i.
//     G. D. Hawkins, C. J. Cramer, D. G. Truhlar, J. Phys. Chem. 100,
//     19824–19839 (1996).
//   Electrostatic: E_el = τ·Σ_i Σ_j q_i·q_j / f_GB(i, j),
//     f_GB = √(r² + R_iR_j·exp(−r²/(4R_iR_j))), τ = −166.025·(1/ε_in − 1/ε_out).
//     W. C. Still, A. Tempczyk, R. C. Hawley, T. Hendrickson, J. Am. Chem.
//     Soc. 112, 6127–6129 (1990).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::properties::solvation {

// ½ × 332.05 kcal·Å/(mol·e²), the Coulomb constant of the Born energy −½·q²/R.
inline constexpr double kBornPrefactorKcalAngstrom = 166.025;

struct NonPolarSolvation {
  double energy_kcal_mol = 0.0;            // Σ atom_contributions, atom order
  std::vector<double> atom_contributions;  // kcal/mol per atom
  std::vector<double> atom_sasa;           // Å² per atom
  double total_sasa = 0.0;                 // Σ atom_sasa, Å²
};

struct GbSolvation {
  double electrostatic_energy_kcal_mol = 0.0;
  double nonpolar_energy_kcal_mol = 0.0;
  double total_energy_kcal_mol = 0.0;
  std::vector<double> born_radii;  // Å per atom
  std::vector<double> charges;     // e, as given (extra entries included)
  double solvent_dielectric = 0.0;
  double solute_dielectric = 0.0;
};

// Areas with radii nonpolar_radius + probe (probe used as passed) and the
// 960-point surface sampling. One position per element.
NonPolarSolvation nonpolar_solvation(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                     double probe_radius);

// Effective Born radius (Å) of atom i descreened by every other atom: at
// least ρ_i; 50.0 when the descreening leaves no inverse radius above 1e-10.
double born_radius(std::span<const uint8_t> elements, std::span<const Vec3> positions, size_t i);

// born_radius of every atom, in parallel, in atom order.
std::vector<double> born_radii(std::span<const uint8_t> elements, std::span<const Vec3> positions);

// Σ over first atoms i in [begin, end) and partners j ≥ i (weight 1 for
// j = i, 2 for j > i) of τ·q_i·q_j/f_GB; pairs whose charges are both below
// 1e-12 in magnitude are skipped. n = positions.size(); charges and radii
// need at least n entries.
double gb_pair_sum(size_t begin, size_t end, std::span<const double> charges, std::span<const Vec3> positions,
                   std::span<const double> born_radii, double prefactor);

// gb_pair_sum over all first atoms, split into fixed ranges on the pool and
// added in range order: the same bits for every thread count.
double gb_electrostatic_energy(std::span<const double> charges, std::span<const Vec3> positions,
                               std::span<const double> born_radii, double prefactor);

// Born's prefactor τ = −k·(1/ε_solute − 1/ε_solvent) of the pair sum.
double born_prefactor(double solvent_dielectric, double solute_dielectric);

// An upper bound of |τ·w·q_i·q_j| / min(1, f_GB) over every pair and of the
// whole pair sum: 2·|τ|·(Σ|q|)² / min(1, smallest ρ), since f_GB ≥ √(R_i R_j)
// and R_i ≥ ρ_i. Finite exactly when no partial sum of the electrostatic term
// can overflow. One charge per element at least.
double gb_energy_bound(std::span<const uint8_t> elements, std::span<const double> charges, double solvent_dielectric,
                       double solute_dielectric);

// Born radii, electrostatic and non-polar terms of one molecule. One position
// per element and at least one charge per element; extra charges take no part
// and are returned in `charges`.
GbSolvation gb_solvation(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                         std::span<const double> charges, double solvent_dielectric, double solute_dielectric,
                         double probe_radius);

}  // namespace tessanor::properties::solvation
