// System capabilities and method plan: what the toolkit can do for a set of
// elements, before anything is computed.
#include "system.hpp"

#include <cctype>

#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::system {

const ClassDef& describe(const MethodCapabilityPy*) {
  // The initialiser runs once, at the first call, and later calls return the same object.
  static const ClassDef def{"MethodCapabilityPy",
                            {attr<&MethodCapabilityPy::available>("available", "bool; whether the method can run on these elements."),
                             attr<&MethodCapabilityPy::confidence>("confidence", "str; \"supported\", \"experimental\" or \"unsupported\"."),
                             attr<&MethodCapabilityPy::unsupported_elements>("unsupported_elements", "list[int]; atomic numbers the method cannot treat."),
                             attr<&MethodCapabilityPy::warnings>("warnings", "list[str]; caveats for these elements.")}};
  return def;
}

const ClassDef& describe(const SystemCapabilitiesPy*) {
  // The arguments are positional. The class text comes last, so the null pointer and the empty
  // method table before it must stay as placeholders even though this class has no methods.
  static const ClassDef def{"SystemCapabilitiesPy",
                            {attr<&SystemCapabilitiesPy::embed>("embed", "MethodCapabilityPy; 3D embedding."), attr<&SystemCapabilitiesPy::uff>("uff", "MethodCapabilityPy; UFF energies (typing coverage)."),
                             attr<&SystemCapabilitiesPy::eht>("eht", "MethodCapabilityPy; extended-Hückel orbitals."),
                             attr<&SystemCapabilitiesPy::population>("population", "MethodCapabilityPy; EHT population analysis."),
                             attr<&SystemCapabilitiesPy::orbital_grid>("orbital_grid", "MethodCapabilityPy; EHT orbital grids and meshes.")},
                            nullptr,
                            {},
                            "What each method can do for a set of elements. Every attribute is a MethodCapabilityPy\n"
                            "with `available` (bool), `confidence` (\"supported\", \"experimental\" or \"unsupported\"),\n"
                            "`unsupported_elements` (list[int]) and `warnings` (list[str])."};
  return def;
}

const ClassDef& describe(const MethodMetadataPy*) {
  // Unlike MethodCapabilityPy, this record names its method, because it stands in a list; there
  // the attribute name tells which method is meant.
  static const ClassDef def{"MethodMetadataPy",
                            {attr<&MethodMetadataPy::method>("method", "str; method name (\"embed\", \"uff\", \"eht\", ...)."),
                             attr<&MethodMetadataPy::available>("available", "bool; whether it can run on these elements."),
                             attr<&MethodMetadataPy::confidence>("confidence", "str; \"supported\", \"experimental\" or \"unsupported\"."),
                             attr<&MethodMetadataPy::confidence_score>("confidence_score", "float; fixed score of the confidence level, 0 to 1 (not a measured accuracy)."),
                             attr<&MethodMetadataPy::limitations>("limitations", "list[str]; what the method does not do."),
                             attr<&MethodMetadataPy::warnings>("warnings", "list[str]; caveats for these elements.")}};
  return def;
}

const ClassDef& describe(const PropertyMethodPlanPy*) {
  // An empty optional in recommended or fallback reaches Python as None, so a caller has to test
  // for it before using the name.
  static const ClassDef def{"PropertyMethodPlanPy",
                            {attr<&PropertyMethodPlanPy::property>("property", "str; \"geometry\", \"force_field_energy\", \"orbitals\", \"population\" or \"orbital_grid\"."),
                             attr<&PropertyMethodPlanPy::recommended>("recommended", "str or None; the method to use."),
                             attr<&PropertyMethodPlanPy::fallback>("fallback", "str or None; the method to use when the recommended one fails."),
                             attr<&PropertyMethodPlanPy::rationale>("rationale", "list[str]; why."),
                             attr<&PropertyMethodPlanPy::methods>("methods", "list[MethodMetadataPy]; every method considered.")}};
  return def;
}

const ClassDef& describe(const SystemMethodPlanPy*) {
  // The five plans share one class and differ by their property text. The capabilities attribute
  // has the type that `system_capabilities` returns, so code written for that report can read this
  // one too.
  static const ClassDef def{"SystemMethodPlanPy",
                            {attr<&SystemMethodPlanPy::capabilities>("capabilities", "SystemCapabilitiesPy; what applies to the elements."),
                             attr<&SystemMethodPlanPy::geometry>("geometry", "PropertyMethodPlanPy; plan for 3D geometry."),
                             attr<&SystemMethodPlanPy::force_field_energy>("force_field_energy", "PropertyMethodPlanPy; plan for a force-field energy."),
                             attr<&SystemMethodPlanPy::orbitals>("orbitals", "PropertyMethodPlanPy; plan for orbitals."),
                             attr<&SystemMethodPlanPy::population>("population", "PropertyMethodPlanPy; plan for atomic populations."),
                             attr<&SystemMethodPlanPy::orbital_grid>("orbital_grid", "PropertyMethodPlanPy; plan for orbital grids.")}};
  return def;
}

// Works on a copy, byte by byte, and leaves the length unchanged: "Supported" becomes "supported",
// and an empty name stays empty.
std::string lowercase(std::string_view name) {
  std::string out(name);
  // std::tolower takes an int that must be EOF or fit an unsigned char. Where char is signed, a
  // byte above 127 would arrive negative without the inner cast, which is undefined behaviour.
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

namespace {

// Takes the capability as an rvalue and moves its two lists out, so the source must not be read
// afterwards. The braces fill MethodCapabilityPy by position, and the order of its fields in the
// header has to match.
MethodCapabilityPy capability_to_py(tessanor::properties::capabilities::MethodCapability&& c) {
  return {c.available, level_name(c.confidence), std::move(c.unsupported_elements), std::move(c.warnings)};
}

// Keeps "no method" distinct from a name: an empty optional stays empty and becomes None in
// Python, not an empty string.
std::optional<std::string> method_name(const std::optional<tessanor::properties::capabilities::MethodKind>& m) {
  if (!m) return std::nullopt;
  return std::string(tessanor::properties::capabilities::to_string(*m));
}

// Consumes one plan: enumerations become text, while the rationale and the lists of each method
// are moved. The caller's plan is left with moved-from strings and vectors.
PropertyMethodPlanPy property_plan_to_py(tessanor::properties::capabilities::PropertyMethodPlan&& p) {
  PropertyMethodPlanPy out;
  out.property = tessanor::properties::capabilities::to_string(p.property);
  out.recommended = method_name(p.recommended);
  out.fallback = method_name(p.fallback);
  // The source has a single text where Python has a list, so the list made here holds exactly one
  // entry.
  out.rationale.push_back(std::move(p.rationale));
  // The loop variable is a non-const reference so that the lists can be moved out. The braces fill
  // MethodMetadataPy by position; limitations and warnings have the same type, so swapping them
  // would still compile and put caveats under the wrong attribute.
  for (auto& m : p.methods)
    out.methods.push_back({std::string(tessanor::properties::capabilities::to_string(m.method)), m.available, level_name(m.confidence),
                           m.confidence_score, std::move(m.limitations), std::move(m.warnings)});
  return out;
}

constexpr char kSystemCapabilities[] = "system_capabilities(elements)";
constexpr char kSystemCapabilitiesDoc[] =
    "Which of embedding, UFF, EHT, population analysis and orbital grids apply to a set of elements,\n"
    "and how far to trust each. It only describes, so no element number is refused: one outside 1 to\n"
    "118 (0, 200) makes uff, eht, population and orbital_grid unavailable and is listed in their\n"
    "unsupported_elements, while embed, judged from a non-empty list alone, stays available.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 0 to 255 (outside 1 to 118 reported, not refused).\n"
    "\n"
    "Returns:\n"
    "    SystemCapabilitiesPy\n"
    "\n"
    "Raises:\n"
    "    TypeError: elements that are not a list of int.\n"
    "    OverflowError: an element number below 0 or above 255.";
// Reads the list, asks for the report and converts it, all with the interpreter lock held.
PyObject* system_capabilities(Call& c) {
  // The element type sets the accepted range of 0 to 255: 200 fits and is passed on to be reported
  // as unsupported, while 300 does not fit and is refused before any report is made.
  const auto elements = c.get<std::vector<uint8_t>>(0);
  return wrap(capabilities_to_py(tessanor::properties::capabilities::system_capabilities(elements)));
}

// Passed to function<> as a template argument, so it needs static storage and a value known at
// compile time.
constexpr char kSystemMethodPlan[] = "system_method_plan(elements)";
constexpr char kSystemMethodPlanDoc[] =
    "The capabilities of `system_capabilities` with a recommended and a fallback method per property.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 0 to 255, as for `system_capabilities` (outside 1 to 118\n"
    "        reported as unsupported, not refused).\n"
    "\n"
    "Returns:\n"
    "    SystemMethodPlanPy\n"
    "\n"
    "Raises:\n"
    "    TypeError: elements that are not a list of int.\n"
    "    OverflowError: an element number below 0 or above 255.";
// Takes the same argument as system_capabilities, with the same 0 to 255 range.
PyObject* system_method_plan(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // The plan carries its own capability report, so a caller who wants both needs one call, not
  // two.
  return wrap(method_plan_to_py(tessanor::properties::capabilities::system_method_plan(elements)));
}

}  // namespace

// All five values have the same type, so the compiler cannot catch a wrong order. It must stay
// embed, uff, eht, population, orbital_grid as in the struct; otherwise Python would show, say,
// the UFF answer under `eht`.
SystemCapabilitiesPy capabilities_to_py(tessanor::properties::capabilities::SystemCapabilities&& c) {
  return {capability_to_py(std::move(c.embed)), capability_to_py(std::move(c.uff)), capability_to_py(std::move(c.eht)),
          capability_to_py(std::move(c.population)), capability_to_py(std::move(c.orbital_grid))};
}

// Converts the nested report with capabilities_to_py and each plan with property_plan_to_py. Each
// std::move covers a different member, so none is read after being emptied. The five plans share a
// type, and their order must follow the struct's fields, since a swap would compile.
SystemMethodPlanPy method_plan_to_py(tessanor::properties::capabilities::SystemMethodPlan&& p) {
  return {capabilities_to_py(std::move(p.capabilities)), property_plan_to_py(std::move(p.geometry)),
          property_plan_to_py(std::move(p.force_field_energy)), property_plan_to_py(std::move(p.orbitals)),
          property_plan_to_py(std::move(p.population)), property_plan_to_py(std::move(p.orbital_grid))};
}

// Adds the two functions and the classes of their results to the module m. A new result class
// needs a describe overload as well as a line here if it is to be reachable by name from the
// module.
void register_system(PyObject* m) {
  add_function(m, function<kSystemCapabilities, system_capabilities>(kSystemCapabilitiesDoc));
  add_function(m, function<kSystemMethodPlan, system_method_plan>(kSystemMethodPlanDoc));
  // MethodCapabilityPy is reached only through SystemCapabilitiesPy's attributes.
  add_class<SystemCapabilitiesPy>(m);
  // The next two classes reach callers nested in a SystemMethodPlanPy; adding them makes their
  // names available on the module too.
  add_class<MethodMetadataPy>(m);
  add_class<PropertyMethodPlanPy>(m);
  add_class<SystemMethodPlanPy>(m);
}

}  // namespace tessanor::python::system
