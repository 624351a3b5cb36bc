// Graph features and metal-centre topology.
#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "system/positions.hpp"
#include "topology/topology.hpp"

namespace tessanor::topology {

namespace {
PyObject* geometry_text(const MetalCoordinationCenter& c) { return python::to_python(std::string(name(c.geometry))); }
}  // namespace

const python::ClassDef& describe(const MetalCoordinationCenter*) {
  using python::attr;
  static const python::ClassDef def{
      "MetalCoordinationCenterPy",
      {attr<&MetalCoordinationCenter::atom_index>("atom_index"), attr<&MetalCoordinationCenter::element>("element"),
       attr<&MetalCoordinationCenter::ligand_indices>("ligand_indices"),
       attr<&MetalCoordinationCenter::coordination_number>("coordination_number"),
       python::computed<MetalCoordinationCenter, geometry_text>("geometry"),
       attr<&MetalCoordinationCenter::geometry_score>("geometry_score")}};
  return def;
}

const python::ClassDef& describe(const TopologyAnalysisResult*) {
  using python::attr;
  static const python::ClassDef def{"TopologyAnalysisResultPy",
                                    {attr<&TopologyAnalysisResult::metal_centers>("metal_centers"),
                                     attr<&TopologyAnalysisResult::warnings>("warnings")}};
  return def;
}

}  // namespace tessanor::topology

namespace tessanor::python::analysis {
namespace {

using topology::MetalCoordinationCenter;
using topology::TopologyAnalysisResult;

constexpr char kTopologyAnalysis[] = "topology_analysis(elements, coords)";
PyObject* topology_analysis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const auto positions = system::flat_to_positions(coords);
  return wrap(unwrap(topology::topology_analysis(elements, positions)));
}

}  // namespace

void register_analysis(PyObject* m) {
  add_function(m, function<kTopologyAnalysis, topology_analysis>());
  add_class<MetalCoordinationCenter>(m);
  add_class<TopologyAnalysisResult>(m);
}

}  // namespace tessanor::python::analysis
