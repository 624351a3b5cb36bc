#pragma once
// Compiled-in D3 reference data, Z = 1 … 86 (generated into d3_reference.cpp
// by scripts/tools/gen_gfn1_tables.py; see that file's header for the
// sources and their licences).
#include <array>
#include <cstddef>
#include <cstdint>

namespace tessanor::qm::xtb::d3::data {

inline constexpr size_t kMaxElement = 86;
inline constexpr size_t kMaxReferences = 7;
inline constexpr size_t kPairValues = 28455;

struct ElementData {
  uint8_t z = 0;
  uint8_t n_ref = 0;
  std::array<double, kMaxReferences> reference_cn{};
  double r4r2 = 0.0;             // sqrt(0.5·⟨r⁴⟩/⟨r²⟩·sqrt(Z))
  double covalent_radius = 0.0;  // bohr, (4/3)·Pyykkö
};

extern const std::array<ElementData, kMaxElement> kElements;
extern const std::array<double, kPairValues> kC6;

}  // namespace tessanor::qm::xtb::d3::data
