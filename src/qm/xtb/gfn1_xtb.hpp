#pragma once
// GFN1-xTB as published (S. Grimme, C. Bannwarth, P. Shushkov, J. Chem.
// Theory Comput. 13, 1989 (2017)), the method tblite calls "GFN1-xTB":
//  * a minimal basis of STO-nG-expanded Slater shells, hydrogen with a
//    diffuse 2s orthogonalised against its 1s;
//  * H⁰ levels shifted by the exponential coordination number; off the
//    diagonal ½(h_μ + h_ν)·k_ll'·k_AB·(1 − 0.007·ΔEN²)·Π(1 + k_poly·√(R/R_AB))·S_μν,
//    the diffuse shells with k = 2.85;
//  * shell-resolved isotropic second-order electrostatics, 1/√(R² + η̄⁻²)
//    with harmonic-mean hardnesses, and atom-resolved third order Γ_A·q_A³/3;
//  * Fermi smearing at 300 K, the free energy as the energy;
//  * the screened repulsion Z_A·Z_B·exp(−√(α_A·α_B)·R^1.5)/R, D3(BJ)
//    dispersion (s8 = 2.4, a1 = 0.63, a2 = 5.0) and the halogen-bond
//    correction between Cl, Br, I, At and N, O, P, S.
// The recipe: basis → overlap → coordination numbers → H⁰ → classical terms
// → charge cycle → result (→ gradient). Elements Z = 1 … 86.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"
#include "qm/xtb/gfn1.hpp"

namespace tessanor::qm::xtb::gfn1_xtb {

// Energies in eV, positions in Å, the gradient in eV/Å (filled when
// options.gradient). Errors: mismatched lengths, unsupported elements,
// non-finite or coincident positions, the charge and uhf (messages open with
// the argument's name).
std::expected<gfn1::Gfn1Result, std::string> solve(std::span<const uint8_t> elements,
                                                   std::span<const Vec3> positions_angstrom,
                                                   const wavefunction::ChargeSpin& state, bool gradient);

// The halogen-bond correction alone (hartree, positions in bohr); with a
// gradient span (3n) its derivative is added there. Exposed for the tests.
double halogen_bond(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                    std::span<double> gradient = {});

}  // namespace tessanor::qm::xtb::gfn1_xtb
