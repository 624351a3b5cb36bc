#pragma once
// The generic stand-in reachable as variant="generic": MMFF94's functional
// forms with generic parameters and no MMFF94 atom typing. Bond lengths come
// from a small covalent-radius table, every other parameter is one constant
// per term kind, there are no charges and van der Waals acts between 1-4
// pairs only. It is not MMFF94 (builder.hpp builds the published field).
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "forcefields/contribution.hpp"

namespace tessanor::forcefields::mmff94 {

// The constants every term of a kind shares.
inline constexpr double kBondForceConstant = 5.0;       // md/Å
inline constexpr double kAngleForceConstant = 0.5;      // md·Å/rad²
inline constexpr double kTheta0 = 1.911135530933791;    // 109.5°
inline constexpr double kTorsionV2 = 1.0;               // kcal/mol
inline constexpr double kVdwRStar = 3.5;                // Å
inline constexpr double kVdwEpsilon = 0.05;             // kcal/mol

// Covalent radius (Å) of this force field's bond table; 1.0 for elements
// outside it.
double bond_radius(uint8_t element);

// Terms in build order: bonds (bond order), angles (by centre, neighbour
// pairs in neighbour-list order), torsions, then van der Waals on the same
// 1–4 paths as the torsions. Neighbour lists are made by walking `bonds` in
// order, so they follow bond order, not the graph's neighbour order.
TermList build_terms(std::span<const uint8_t> elements, std::span<const std::pair<size_t, size_t>> bonds);

// build_terms with the molecule's atoms and its bonds in edge order.
TermList build_generic_field(const Molecule& molecule);

}  // namespace tessanor::forcefields::mmff94
