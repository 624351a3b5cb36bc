#pragma once
// The GFN1-xTB element table (generated into gfn1_xtb_params.cpp by
// scripts/tools/gen_gfn1_tables.py from the published parameter set; see
// that file's header for the sources and their licences).
#include <array>
#include <cstddef>
#include <cstdint>

namespace tessanor::qm::xtb::gfn1_xtb {

inline constexpr size_t kMaxElement = 86;

// Arrays of three are indexed by shell position; only the first `n_shells`
// entries are meaningful. A shell repeating an angular momentum already
// listed (hydrogen's diffuse 2s) is not a valence shell: it is orthogonalised
// against the first shell of its l, takes no reference occupation and pairs
// with the diffuse H0 scaling.
struct ElementParams {
  uint8_t z = 0;
  uint8_t n_shells = 0;
  std::array<uint8_t, 3> l{};
  std::array<uint8_t, 3> principal{};
  std::array<uint8_t, 3> primitives{};
  std::array<bool, 3> valence{};
  std::array<double, 3> level{};       // hartree
  std::array<double, 3> kcn{};         // hartree per unit coordination number
  std::array<double, 3> slater{};      // bohr⁻¹
  std::array<double, 3> shpoly{};      // of the shell's l
  std::array<double, 3> reference_occupation{};
  std::array<double, 3> hardness{};    // hartree, the atom's times the shell's scaling
  double third_order = 0.0;            // Γ, hartree
  double rep_alpha = 0.0;
  double rep_zeff = 0.0;
  double halogen_bond = 0.0;           // hartree, non-zero for Cl, Br, I, At
  double electronegativity = 0.0;      // Pauling
  double atomic_radius = 0.0;          // bohr
  double covalent_radius = 0.0;        // bohr, (4/3)·Pyykkö
};

extern const std::array<ElementParams, kMaxElement> kElements;

// The record of atomic number z, or nullptr.
inline const ElementParams* element_params(uint8_t z) {
  return z >= 1 && z <= kMaxElement ? &kElements[z - 1] : nullptr;
}

}  // namespace tessanor::qm::xtb::gfn1_xtb
