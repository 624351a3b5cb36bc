#pragma once
// H–H scalar couplings two to five bonds apart: a fixed geminal value, a
// Karplus-type vicinal value from the H–X–Y–H dihedral when 3D coordinates are
// given, and small fixed long-range values.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "chem/graph/molecule.hpp"

namespace tessanor::spectra::nmr::coupling {

struct JCoupling {
  uint64_t h1_index = 0;
  uint64_t h2_index = 0;  // later than h1_index
  double j_hz = 0.0;
  uint64_t n_bonds = 0;  // 2 to 5
  std::string coupling_type;
};

// Positions (Å) are used only when there is one per atom; otherwise every
// vicinal pair takes the topological 7.0 Hz. Never fails.
std::vector<JCoupling> predict_j_couplings(const Molecule& molecule, std::span<const Vec3> positions);

// Dihedral a–b–c–d in radians (atan2 form; only its cosine is used here).
double dihedral_rad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);

}  // namespace tessanor::spectra::nmr::coupling
