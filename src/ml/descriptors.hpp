#pragma once
// Whole-molecule descriptors from the element list and the coded bond list
// (order code 1 single, 2 double, 3 triple, 4 aromatic).
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <vector>

namespace tessanor::ml {

struct MolecularDescriptors {
  double molecular_weight = 0.0;  // g/mol
  size_t n_heavy_atoms = 0;
  size_t n_hydrogens = 0;
  size_t n_bonds = 0;
  size_t n_rotatable_bonds = 0;  // single, on no ring, both ends with another heavy neighbour, neither in a triple bond
  size_t n_hbd = 0;              // N and O atoms bonded to at least one H
  size_t n_hba = 0;              // N and O atoms
  double fsp3 = 0.0;             // four-connected carbons over all carbons
  double wiener_index = 0.0;
  size_t n_rings = 0;     // cycle rank
  size_t n_aromatic = 0;  // rings of the smallest set of smallest rings with all bonds aromatic
  double sum_electronegativity = 0.0;
  double sum_polarizability = 0.0;  // Å³
};

// (first atom, second atom, order code)
using CodedBond = std::tuple<uint32_t, uint32_t, uint8_t>;
inline constexpr uint8_t kSingleCode = 1;
inline constexpr uint8_t kDoubleCode = 2;
inline constexpr uint8_t kTripleCode = 3;
inline constexpr uint8_t kAromaticCode = 4;

namespace descriptors {

// Bonds with an index outside the element list are left out of every rule
// that reads atoms; they still count in n_bonds and the cycle rank.
MolecularDescriptors compute_descriptors(std::span<const uint8_t> elements, std::span<const CodedBond> bonds);

}  // namespace descriptors
}  // namespace tessanor::ml
