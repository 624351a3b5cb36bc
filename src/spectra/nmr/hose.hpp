#pragma once
// HOSE-style neighbourhood codes: concentric spheres of bonded atoms around
// each atom, written as sets of bond-symbol+element tokens (a simplified
// variant: no counts, no branch markers, no ring-closure ranking).
#include <cstdint>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::spectra::nmr::hose {

struct HoseCode {
  uint64_t atom_index = 0;
  uint8_t element = 0;
  std::vector<std::string> spheres;  // max_radius + 1 texts; sphere 0 is the atom's symbol
  std::string code;                  // "C/C,H/H,O"
};

// One code per atom, in atom order. Callers bound max_radius: every code
// holds max_radius separators.
std::vector<HoseCode> hose_codes(const Molecule& molecule, uint64_t max_radius);

// The symbol used in codes: the chemical symbol of elements with an NMR
// nucleus, "X" for the others (Ne, Ar, Kr, Y, Tc, La–Ta, Re–Ir, 0, above Bi).
const char* hose_symbol(uint8_t element);

}  // namespace tessanor::spectra::nmr::hose
