#pragma once
// Extended-Hückel element parameters and the classification of an element list
// into supported, provisional (transition-metal) and unsupported elements.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessanor::qm::eht {

// One valence orbital of an element (one entry per angular momentum).
struct EhtOrbital {
  std::string_view label;  // "2s", "3d", …
  double vsip_ev;          // valence-state ionisation potential, eV (negative)
  double zeta;             // Slater exponent
  uint8_t n;
  uint8_t l;
};

struct EhtElementParams {
  std::string_view symbol;
  std::span<const EhtOrbital> orbitals;  // s, then p, then d
  unsigned z;
};

// The parameters of element `z`, or nullptr when EHT has none (z = 0, z > 80
// and every unparameterised element).
const EhtElementParams* has_eht_params(uint8_t z);

// EHT valence-electron count of element `z`; 0 outside the parameter table.
uint64_t eht_valence_electrons(uint8_t z);

// True for the d-block ranges whose parameters are provisional.
bool is_transition_metal(uint8_t z);

enum class EhtSupportLevel { Unsupported, Experimental, Supported };

// "Unsupported", "Experimental" or "Supported".
std::string_view to_string(EhtSupportLevel level);

struct EhtSupport {
  std::vector<uint8_t> supported_elements;
  std::vector<uint8_t> provisional_elements;
  std::vector<uint8_t> unsupported_elements;
  std::vector<std::string> warnings;
  bool has_transition_metals = false;
  EhtSupportLevel level = EhtSupportLevel::Supported;
};

// Classifies the distinct elements of `elements`; never fails.
EhtSupport eht_support(std::span<const uint8_t> elements);

}  // namespace tessanor::qm::eht
