#pragma once
// Compiled-in D4 reference data (generated into d4_data.cpp by
// scripts/reference/gen_d4_tables.py; LGPL-3.0-or-later, see that file's header).
#include <array>
#include <cstddef>
#include <cstdint>

namespace tessanor::qm::xtb::d4::data {

inline constexpr size_t kMaxElement = 86;
inline constexpr size_t kMaxReferences = 7;
inline constexpr size_t kFrequencies = 23;
inline constexpr size_t kSecondarySystems = 18;

struct ElementData {
  uint8_t z = 0;
  uint8_t n_ref = 0;
  double zeff = 0.0;
  double hardness = 0.0;   // hartree
  double r4r2 = 0.0;       // sqrt(0.5·⟨r⁴⟩/⟨r²⟩·sqrt(Z))
  double rcov_bohr = 0.0;  // (4/3)·Pyykkö radius
  double en = 0.0;         // Pauling electronegativity of the coordination number
};

struct ReferenceData {
  uint8_t refsys = 0;    // secondary system, 0 for none
  double hcount = 0.0;
  double ascale = 0.0;
  double refcn = 0.0;     // counting coordination number
  double refcovcn = 0.0;  // coordination number of the Gaussian weights
  double refq = 0.0;      // GFN2 charge of the reference
  double refh = 0.0;      // charge of the secondary system in GFN2 mode
  std::array<double, kFrequencies> alpha{};
};

struct SecondaryData {
  double sscale = 0.0;
  std::array<double, kFrequencies> alpha{};
};

extern const std::array<ElementData, kMaxElement> kElements;
extern const std::array<ReferenceData, kMaxElement * kMaxReferences> kReferences;
extern const std::array<SecondaryData, kSecondarySystems> kSecondary;
extern const std::array<double, kFrequencies> kFrequencyWeights;

}  // namespace tessanor::qm::xtb::d4::data
