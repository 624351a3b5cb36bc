// Metal-centre topology.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "chem/topology/topology.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::chem::topology {

namespace {
// Gives Python the geometry's name, not the enumeration value. It has the shape that computed<>
// takes below: a function from the record to a new Python object.
PyObject* geometry_text(const MetalCoordinationCenter& c) { return python::to_python(std::string(name(c.geometry))); }
}  // namespace

const python::ClassDef& describe(const MetalCoordinationCenter*) {
  using python::attr;
  // Five attributes are read straight from members; geometry goes through geometry_text because
  // its member is an enumeration. The object is built once and lives until the program ends.
  static const python::ClassDef def{
      "MetalCoordinationCenterPy",
      {attr<&MetalCoordinationCenter::atom_index>("atom_index", "int; the metal atom."), attr<&MetalCoordinationCenter::element>("element", "int; its atomic number."),
       attr<&MetalCoordinationCenter::ligand_indices>("ligand_indices", "list[int]; the atoms bound to it."),
       attr<&MetalCoordinationCenter::coordination_number>("coordination_number", "int; number of ligands."),
       python::computed<MetalCoordinationCenter, geometry_text>("geometry", "str; best-fitting coordination geometry (\"Linear\", \"Octahedral\", ...)."),
       attr<&MetalCoordinationCenter::geometry_score>("geometry_score", "float; fit of that geometry, 0 to 1 (1 is ideal).")}};
  return def;
}

const python::ClassDef& describe(const TopologyAnalysisResult*) {
  using python::attr;
  // The centres come out as a list of the class described above, so both descriptions are needed
  // to read a result.
  static const python::ClassDef def{"TopologyAnalysisResultPy",
                                    {attr<&TopologyAnalysisResult::metal_centers>("metal_centers", "list[MetalCoordinationCenterPy]; one per transition-metal atom."),
                                     attr<&TopologyAnalysisResult::warnings>("warnings", "list[str]; caveats.")}};
  return def;
}

}  // namespace tessanor::chem::topology

namespace tessanor::python::topology {

namespace {

constexpr char kTopologyAnalysis[] = "topology_analysis(elements, coords)";
constexpr char kTopologyAnalysisDoc[] =
    "Transition-metal centres, their ligands and their coordination geometry.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element. An empty list\n"
    "        means no geometry, which is enough when no atom is a transition metal: no atoms at all\n"
    "        (`[]`, `[]`), or only organic ones, return no centres and the warning.\n"
    "\n"
    "Returns:\n"
    "    TopologyAnalysisResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an empty coordinate list for elements that hold a transition metal and any other\n"
    "        atom (its ligands need positions). A lone metal atom needs no position: `topology_analysis([26], [])`\n"
    "        returns its centre with coordination number 0.";
// Checks the elements first, then the coordinates, and analyses last. With both an unknown element
// and a list of the wrong length, the element is the one reported.
PyObject* topology_analysis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // An empty list is "no geometry", enough when there is no metal centre to
  // measure; any other list must place every atom, or the ligands found would
  // belong to another structure.
  require_known_elements(elements);
  // Two elements need six values, so [26, 8] with five is refused here. With an empty list this
  // check is skipped, and whether positions were needed is left to the analysis, which knows which
  // atoms are metals.
  if (!coords.empty()) require_geometry(elements, coords, CoordsText::kThreeTimesElements);
  // Comes after the length check, so a list that is not empty splits into whole x, y, z triples,
  // one for each element.
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The analysis runs without the interpreter lock on C++ data only. A failure travels back as a
  // value, and unwrap raises it after the lock has been taken again.
  return wrap(unwrap(without_gil([&] { return tessanor::chem::topology::topology_analysis(elements, positions); })));
}

}  // namespace

// The function and the classes are registered by separate calls, so the module needs both to offer
// the analysis and the names of its result types.
void register_topology_function(PyObject* m) {
  add_function(m, function<kTopologyAnalysis, topology_analysis>(kTopologyAnalysisDoc));
}

void register_topology_classes(PyObject* m) {
  // Reached through the metal_centers list of a result, and by name once added here.
  add_class<tessanor::chem::topology::MetalCoordinationCenter>(m);
  add_class<tessanor::chem::topology::TopologyAnalysisResult>(m);
}

}  // namespace tessanor::python::topology
