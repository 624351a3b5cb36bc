// System capabilities and method plan: what the toolkit can do for a set of
// elements, before anything is computed.
#include "system.hpp"

#include <cctype>

#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::system {

const ClassDef& describe(const MethodCapabilityPy*) {
  static const ClassDef def{"MethodCapabilityPy",
                            {attr<&MethodCapabilityPy::available>("available"),
                             attr<&MethodCapabilityPy::confidence>("confidence"),
                             attr<&MethodCapabilityPy::unsupported_elements>("unsupported_elements"),
                             attr<&MethodCapabilityPy::warnings>("warnings")}};
  return def;
}

const ClassDef& describe(const SystemCapabilitiesPy*) {
  static const ClassDef def{"SystemCapabilitiesPy",
                            {attr<&SystemCapabilitiesPy::embed>("embed"), attr<&SystemCapabilitiesPy::uff>("uff"),
                             attr<&SystemCapabilitiesPy::eht>("eht"),
                             attr<&SystemCapabilitiesPy::population>("population"),
                             attr<&SystemCapabilitiesPy::orbital_grid>("orbital_grid")}};
  return def;
}

const ClassDef& describe(const MethodMetadataPy*) {
  static const ClassDef def{"MethodMetadataPy",
                            {attr<&MethodMetadataPy::method>("method"),
                             attr<&MethodMetadataPy::available>("available"),
                             attr<&MethodMetadataPy::confidence>("confidence"),
                             attr<&MethodMetadataPy::confidence_score>("confidence_score"),
                             attr<&MethodMetadataPy::limitations>("limitations"),
                             attr<&MethodMetadataPy::warnings>("warnings")}};
  return def;
}

const ClassDef& describe(const PropertyMethodPlanPy*) {
  static const ClassDef def{"PropertyMethodPlanPy",
                            {attr<&PropertyMethodPlanPy::property>("property"),
                             attr<&PropertyMethodPlanPy::recommended>("recommended"),
                             attr<&PropertyMethodPlanPy::fallback>("fallback"),
                             attr<&PropertyMethodPlanPy::rationale>("rationale"),
                             attr<&PropertyMethodPlanPy::methods>("methods")}};
  return def;
}

const ClassDef& describe(const SystemMethodPlanPy*) {
  static const ClassDef def{"SystemMethodPlanPy",
                            {attr<&SystemMethodPlanPy::capabilities>("capabilities"),
                             attr<&SystemMethodPlanPy::geometry>("geometry"),
                             attr<&SystemMethodPlanPy::force_field_energy>("force_field_energy"),
                             attr<&SystemMethodPlanPy::orbitals>("orbitals"),
                             attr<&SystemMethodPlanPy::population>("population"),
                             attr<&SystemMethodPlanPy::orbital_grid>("orbital_grid")}};
  return def;
}

std::string lowercase(std::string_view name) {
  std::string out(name);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

namespace {

MethodCapabilityPy capability_to_py(tessanor::properties::capabilities::MethodCapability&& c) {
  return {c.available, level_name(c.confidence), std::move(c.unsupported_elements), std::move(c.warnings)};
}

std::optional<std::string> method_name(const std::optional<tessanor::properties::capabilities::MethodKind>& m) {
  if (!m) return std::nullopt;
  return std::string(tessanor::properties::capabilities::to_string(*m));
}

PropertyMethodPlanPy property_plan_to_py(tessanor::properties::capabilities::PropertyMethodPlan&& p) {
  PropertyMethodPlanPy out;
  out.property = tessanor::properties::capabilities::to_string(p.property);
  out.recommended = method_name(p.recommended);
  out.fallback = method_name(p.fallback);
  out.rationale.push_back(std::move(p.rationale));
  for (auto& m : p.methods)
    out.methods.push_back({std::string(tessanor::properties::capabilities::to_string(m.method)), m.available, level_name(m.confidence),
                           m.confidence_score, std::move(m.limitations), std::move(m.warnings)});
  return out;
}

constexpr char kSystemCapabilities[] = "system_capabilities(elements)";
PyObject* system_capabilities(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  return wrap(capabilities_to_py(tessanor::properties::capabilities::system_capabilities(elements)));
}

constexpr char kSystemMethodPlan[] = "system_method_plan(elements)";
PyObject* system_method_plan(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  return wrap(method_plan_to_py(tessanor::properties::capabilities::system_method_plan(elements)));
}

}  // namespace

SystemCapabilitiesPy capabilities_to_py(tessanor::properties::capabilities::SystemCapabilities&& c) {
  return {capability_to_py(std::move(c.embed)), capability_to_py(std::move(c.uff)), capability_to_py(std::move(c.eht)),
          capability_to_py(std::move(c.population)), capability_to_py(std::move(c.orbital_grid))};
}

SystemMethodPlanPy method_plan_to_py(tessanor::properties::capabilities::SystemMethodPlan&& p) {
  return {capabilities_to_py(std::move(p.capabilities)), property_plan_to_py(std::move(p.geometry)),
          property_plan_to_py(std::move(p.force_field_energy)), property_plan_to_py(std::move(p.orbitals)),
          property_plan_to_py(std::move(p.population)), property_plan_to_py(std::move(p.orbital_grid))};
}

void register_system(PyObject* m) {
  add_function(m, function<kSystemCapabilities, system_capabilities>());
  add_function(m, function<kSystemMethodPlan, system_method_plan>());
  // MethodCapabilityPy is reached only through SystemCapabilitiesPy's attributes.
  add_class<SystemCapabilitiesPy>(m);
  add_class<MethodMetadataPy>(m);
  add_class<PropertyMethodPlanPy>(m);
  add_class<SystemMethodPlanPy>(m);
}

}  // namespace tessanor::python::system
