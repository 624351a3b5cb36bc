#pragma once
// Routines the GFN2-xTB driver calls around its charge cycle: Fermi smearing
// of the occupations with the electronic entropy, the packing of charges and
// atomic multipoles into one mixing vector, and the halogen-bond correction.
// Energies in hartree.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::qm::xtb::gfn2 {

struct FermiOccupations {
  std::vector<double> occupations;  // per spatial orbital and spin, in [0, 1], input order
  double entropy_term = 0.0;        // 2·kT·Σ[f ln f + (1 − f) ln(1 − f)] ≤ 0
};

// Electronic temperature of the smearing, hartree (300 K).
inline constexpr double kFermiKt = 0.00095;

// Occupations at kT = 0.00095 Eh whose sum is n_target (electron pairs);
// energies ascending in hartree. The chemical potential is found by Newton
// steps clamped to ±1 Eh, at most 200 passes.
FermiOccupations fermi_occupations(double n_target, std::span<const double> energies_hartree);

// Occupations per spatial orbital (0 … 2) and the entropy term, as tblite
// fills one set of orbitals without spin polarisation: a closed shell smears
// both spins alike; an open one smears the alpha and beta counts separately
// over the same orbital energies (hartree, ascending) and adds them, the
// entropy term being the mean of the two (each is twice one spin's).
FermiOccupations spin_occupations(const wavefunction::ElectronCount& count, std::span<const double> energies);

// Charges, then dipole components atom by atom, then quadrupole components
// (xx, xy, yy, xz, yz, zz) atom by atom.
std::vector<double> pack_multipole_vector(size_t capacity_hint, std::span<const double> charges,
                                          std::span<const Vec3> dipoles,
                                          std::span<const std::array<double, 6>> quadrupoles);

// Halogen-bond correction (≤ 0, hartree) between Cl/Br/I donors and N/O/S
// acceptors within 4 Å, weighted by the squared cosine of the angle at the
// halogen between the acceptor and the halogen's nearest other atom.
// Positions in Å, one per element.
double halogen_bond_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom);

// Its gradient, 3n values in hartree/Å.
std::vector<double> halogen_bond_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom);

}  // namespace tessanor::qm::xtb::gfn2
