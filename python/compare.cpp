// Method comparison: the UFF energy and the EHT frontier orbitals of one
// molecule side by side, with the method plan of its elements.
#include <variant>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/capabilities/capabilities.hpp"
#include "registry.hpp"
#include "system.hpp"

namespace tessanor::python::compare {

struct MethodComparisonEntryPy {
  std::string method;
  std::string status;
  bool available = false;
  std::string confidence;
  double confidence_score = 0.0;
  std::vector<std::string> warnings;
  std::vector<std::string> limitations;
  std::optional<std::string> error;
  std::optional<std::string> support_level;
  std::optional<double> homo_energy;
  std::optional<double> lumo_energy;
  std::optional<double> gap;
  std::optional<double> energy_kcal_mol;
};

struct MethodComparisonResultPy {
  system::SystemMethodPlanPy plan;
  std::vector<MethodComparisonEntryPy> comparisons;
};

const ClassDef& describe(const MethodComparisonEntryPy*) {
  using E = MethodComparisonEntryPy;
  static const ClassDef def{
      "MethodComparisonEntryPy",
      {attr<&E::method>("method", "str; \"uff\" or \"eht\"."), attr<&E::status>("status", "str; \"success\" or why not (\"error\", ...)."), attr<&E::available>("available", "bool; whether the method can run on these elements."),
       attr<&E::confidence>("confidence", "str; \"supported\", \"experimental\" or \"unsupported\"."), attr<&E::confidence_score>("confidence_score", "float; fixed score of the confidence level, 0 to 1."),
       attr<&E::warnings>("warnings", "list[str]; caveats."), attr<&E::limitations>("limitations", "list[str]; what the method does not do."), attr<&E::error>("error", "str or None; the failure's message."),
       attr<&E::support_level>("support_level", "str or None; EHT support level of the elements (EHT entries)."), attr<&E::homo_energy>("homo_energy", "float or None; EHT HOMO energy, eV."),
       attr<&E::lumo_energy>("lumo_energy", "float or None; EHT LUMO energy, eV."), attr<&E::gap>("gap", "float or None; EHT HOMO-LUMO gap, eV."), attr<&E::energy_kcal_mol>("energy_kcal_mol", "float or None; UFF energy, kcal/mol (UFF entries).")}};
  return def;
}

const ClassDef& describe(const MethodComparisonResultPy*) {
  static const ClassDef def{"MethodComparisonResultPy",
                            {attr<&MethodComparisonResultPy::plan>("plan", "SystemMethodPlanPy; the method plan of the elements."),
                             attr<&MethodComparisonResultPy::comparisons>("comparisons", "list[MethodComparisonEntryPy]; one entry per method.")}};
  return def;
}

std::vector<MethodComparisonEntryPy> comparison_entries_to_py(std::vector<tessanor::properties::capabilities::MethodComparisonEntry>&& in) {
  std::vector<MethodComparisonEntryPy> out;
  for (auto& e : in) {
    MethodComparisonEntryPy p;
    p.method = tessanor::properties::capabilities::to_string(e.method);
    p.status = system::lowercase(tessanor::properties::capabilities::to_string(e.status));
    p.available = e.available;
    p.confidence = system::level_name(e.confidence);
    p.confidence_score = e.confidence_score;
    p.warnings = std::move(e.warnings);
    p.limitations = std::move(e.limitations);
    p.error = std::move(e.error);
    if (const auto* uff = std::get_if<tessanor::properties::capabilities::UffEnergyObservable>(&e.observable)) {
      p.energy_kcal_mol = uff->energy_kcal_mol;
    } else if (const auto* frontier = std::get_if<tessanor::properties::capabilities::EhtFrontierObservable>(&e.observable)) {
      p.support_level = system::level_name(frontier->support.level);
      p.homo_energy = frontier->homo_energy;
      p.lumo_energy = frontier->lumo_energy;
      p.gap = frontier->gap;
    }
    out.push_back(std::move(p));
  }
  return out;
}

namespace {

constexpr char kCompareMethods[] = "compare_methods(smiles, elements, coords, allow_experimental_eht=False)";
constexpr char kCompareMethodsDoc[] =
    "The UFF energy and the EHT frontier orbitals of one molecule side by side, with the method plan\n"
    "of its elements. A method that fails is reported as an entry with its `error`, not raised.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    elements (list[int]): the atoms of the SMILES, hydrogens included, in `parse` order.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    allow_experimental_eht (bool): run EHT also where its support is only experimental.\n"
    "\n"
    "Returns:\n"
    "    MethodComparisonResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also elements that are not the atoms of the SMILES.";
PyObject* compare_methods(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto elements = c.get<std::vector<uint8_t>>(1);
  const auto coords = c.get<Coords>(2).values;
  const bool allow_experimental = c.get_or<bool>(3, false);
  require_geometry(elements, coords, CoordsText::kLenElements);
  require_elements_match_smiles(smiles, elements);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  auto r = without_gil([&] { return tessanor::properties::capabilities::compare_methods(smiles, elements, positions, allow_experimental); });
  return wrap(MethodComparisonResultPy{system::method_plan_to_py(std::move(r.plan)),
                                       comparison_entries_to_py(std::move(r.comparisons))});
}

}  // namespace

void register_compare(PyObject* m) {
  add_function(m, function<kCompareMethods, compare_methods>(kCompareMethodsDoc));
  add_class<MethodComparisonEntryPy>(m);
  add_class<MethodComparisonResultPy>(m);
}

}  // namespace tessanor::python::compare
