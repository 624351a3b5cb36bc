#pragma once
// What the toolkit can do for a set of elements before anything is computed:
// per-method availability and confidence, a per-property plan with numeric
// confidence scores, and, given a geometry, the UFF energy and the EHT
// frontier orbitals side by side. Derived only from the EHT parameter table
// and the UFF typing set; the reports cover embedding, UFF and EHT.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/eht/params.hpp"

namespace tessanor::properties::capabilities {

using qm::eht::EhtSupportLevel;

// The toolkit's top-level methods; the reports here use the first three.
enum class MethodKind { Embed, Uff, Eht, Pm3, Xtb, Mmff94, Ani, Hf3c };
// "embed", "uff", "eht", "pm3", "xtb", "mmff94", "ani", "hf3c".
std::string_view to_string(MethodKind method);

enum class PropertyKind { Geometry, ForceFieldEnergy, Orbitals, Population, OrbitalGrid };
// "geometry", "force_field_energy", "orbitals", "population", "orbital_grid".
std::string_view to_string(PropertyKind property);

enum class ComparisonStatus { Success, Unavailable, Error };
// "Success", "Unavailable", "Error".
std::string_view to_string(ComparisonStatus status);

struct MethodCapability {
  bool available = false;
  EhtSupportLevel confidence = EhtSupportLevel::Unsupported;
  std::vector<uint8_t> unsupported_elements;  // ascending, distinct
  std::vector<std::string> warnings;
};

struct SystemCapabilities {
  MethodCapability embed;
  MethodCapability uff;
  MethodCapability eht;
  MethodCapability population;
  MethodCapability orbital_grid;
};

struct MethodMetadata {
  MethodKind method = MethodKind::Embed;
  bool available = false;
  EhtSupportLevel confidence = EhtSupportLevel::Unsupported;
  double confidence_score = 0.0;         // in [0, 1]
  std::vector<std::string> limitations;  // the property's fixed text first
  std::vector<std::string> warnings;     // the capability's warnings
};

struct PropertyMethodPlan {
  PropertyKind property = PropertyKind::Geometry;
  std::optional<MethodKind> recommended;  // absent when the method is unavailable
  std::optional<MethodKind> fallback;     // always absent
  std::string rationale;
  std::vector<MethodMetadata> methods;  // one entry
};

struct SystemMethodPlan {
  SystemCapabilities capabilities;
  PropertyMethodPlan geometry;
  PropertyMethodPlan force_field_energy;
  PropertyMethodPlan orbitals;
  PropertyMethodPlan population;
  PropertyMethodPlan orbital_grid;
};

struct UffEnergyObservable {
  double energy_kcal_mol = 0.0;
};

struct EhtFrontierObservable {
  qm::eht::EhtSupport support;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
};

struct MethodComparisonEntry {
  MethodKind method = MethodKind::Uff;
  ComparisonStatus status = ComparisonStatus::Unavailable;
  bool available = false;
  EhtSupportLevel confidence = EhtSupportLevel::Unsupported;
  double confidence_score = 0.0;
  std::vector<std::string> warnings;
  std::vector<std::string> limitations;
  std::optional<std::string> error;  // why the method gave no result
  std::variant<std::monostate, UffEnergyObservable, EhtFrontierObservable> observable;
};

struct MethodComparison {
  SystemMethodPlan plan;
  std::vector<MethodComparisonEntry> comparisons;  // UFF, then EHT
};

// Availability and confidence of embed, uff, eht, population and
// orbital_grid for the elements. Never fails.
SystemCapabilities system_capabilities(std::span<const uint8_t> elements);

// Metadata of `method` for one property: the fixed limitation text, the
// unsupported-elements note, the provisional-parameter note for EHT and the
// confidence score.
MethodMetadata unsupported_elements_note(MethodKind method, const MethodCapability& capability,
                                         std::string_view limitation);

// The capabilities and one plan per property. Never fails.
SystemMethodPlan system_method_plan(std::span<const uint8_t> elements);

// The plan, then the UFF energy of `smiles` at the positions and the EHT
// single point of the elements, each where the elements (and, for a
// provisional EHT element, `allow_experimental_eht`) allow. Never fails: a
// method's failure is recorded in its entry.
MethodComparison compare_methods(std::string_view smiles, std::span<const uint8_t> elements,
                                 std::span<const Vec3> positions, bool allow_experimental_eht);

}  // namespace tessanor::properties::capabilities
