/*
 * Holds plain value records that carry method availability and recommendations to Python, with the
 * conversions that fill them. The toolkit's results come in as rvalues and give up their strings
 * and lists, so a caller cannot use them afterwards. Converting a plan also converts the
 * capability report inside it. The describe overloads then tell the binding layer which attributes
 * each record shows.
 */
#pragma once
// The Python view of the capability report and the method plan, shared by
// `system_capabilities`, `system_method_plan` and `compare_methods`.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result_class.hpp"
#include "properties/capabilities/capabilities.hpp"

namespace tessanor::python::system {

struct MethodCapabilityPy {
  // The default is the cautious answer: a record nobody has filled reads as unavailable.
  bool available = false;
  std::string confidence;
  std::vector<uint8_t> unsupported_elements;
  std::vector<std::string> warnings;
};

struct SystemCapabilitiesPy {
  MethodCapabilityPy embed;
  MethodCapabilityPy uff;
  MethodCapabilityPy eht;
  MethodCapabilityPy population;
  MethodCapabilityPy orbital_grid;
};

struct MethodMetadataPy {
  std::string method;
  bool available = false;
  std::string confidence;
  double confidence_score = 0.0;
  std::vector<std::string> limitations;
  std::vector<std::string> warnings;
};

struct PropertyMethodPlanPy {
  std::string property;
  // Empty means that no method is named, and Python sees None.
  std::optional<std::string> recommended;
  std::optional<std::string> fallback;
  std::vector<std::string> rationale;
  std::vector<MethodMetadataPy> methods;
};

struct SystemMethodPlanPy {
  SystemCapabilitiesPy capabilities;
  PropertyMethodPlanPy geometry;
  PropertyMethodPlanPy force_field_energy;
  PropertyMethodPlanPy orbitals;
  PropertyMethodPlanPy population;
  PropertyMethodPlanPy orbital_grid;
};

const ClassDef& describe(const MethodCapabilityPy*);
const ClassDef& describe(const SystemCapabilitiesPy*);
const ClassDef& describe(const MethodMetadataPy*);
const ClassDef& describe(const PropertyMethodPlanPy*);
const ClassDef& describe(const SystemMethodPlanPy*);

// An enumeration's text in lower case, as Python sees it.
std::string lowercase(std::string_view name);
// "unsupported", "experimental", "supported".
inline std::string level_name(tessanor::qm::eht::EhtSupportLevel level) {
  // Lower-cases the enumeration's own text, so the words Python sees follow to_string.
  return lowercase(tessanor::qm::eht::to_string(level));
}

SystemCapabilitiesPy capabilities_to_py(tessanor::properties::capabilities::SystemCapabilities&& c);

SystemMethodPlanPy method_plan_to_py(tessanor::properties::capabilities::SystemMethodPlan&& p);

}  // namespace tessanor::python::system
