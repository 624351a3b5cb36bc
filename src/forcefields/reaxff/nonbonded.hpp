#pragma once
// Non-bonded ReaxFF terms: a shielded Lennard-Jones van der Waals energy and
// a shielded Coulomb energy on fixed charges, both tapered at the cutoff.
#include <cstdint>
#include <span>

namespace tessanor::forcefields::reaxff::nonbonded {

struct NonbondedEnergy {
  double van_der_waals;  // kcal/mol
  double coulomb;        // kcal/mol
};

// n = elements.size() atoms with their true atomic numbers (not the records'
// stand-ins); coords in Å (at least 3·n values) and charges in e (n values).
NonbondedEnergy compute_nonbonded_energy(std::span<const double> coords_angstrom, std::span<const double> charges,
                                         std::span<const uint8_t> elements, double cutoff);

}  // namespace tessanor::forcefields::reaxff::nonbonded
