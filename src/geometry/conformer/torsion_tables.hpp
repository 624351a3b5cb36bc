#pragma once
// The two static torsion-preference tables of the conformer generator.
#include <cstddef>

namespace tessanor::geometry::conformer {

struct TorsionRow {
  const char* pattern;  // SMARTS; map numbers 1-4 mark the dihedral a-b-c-d
  float params[12];     // s1, V1, s2, V2, ... s6, V6
};

extern const TorsionRow kAcyclicTorsions[];
extern const size_t kAcyclicTorsionCount;
extern const TorsionRow kMacrocycleTorsions[];
extern const size_t kMacrocycleTorsionCount;

}  // namespace tessanor::geometry::conformer
