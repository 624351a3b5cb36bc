// Analysis functions: graph features of a SMILES and metal-centre topology.
#include <fmt/format.h>

#include "common/call.hpp"
#include "common/module.hpp"
#include "graph_features.hpp"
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

struct GraphFeatureAnalysisPy {
  std::vector<bool> aromatic_atoms;
  std::vector<std::pair<size_t, size_t>> aromatic_bonds;
  std::vector<size_t> tagged_tetrahedral_centers;
  std::vector<size_t> inferred_tetrahedral_centers;
};

std::string graph_features_repr(const GraphFeatureAnalysisPy& r) {
  size_t aromatic = 0;
  for (const bool a : r.aromatic_atoms) aromatic += a;
  return fmt::format("GraphFeatureAnalysis(aromatic_atoms={}, tagged_centers={}, inferred_centers={})", aromatic,
                     r.tagged_tetrahedral_centers.size(), r.inferred_tetrahedral_centers.size());
}

const ClassDef& describe(const GraphFeatureAnalysisPy*) {
  static const ClassDef def{
      "GraphFeatureAnalysisPy",
      {attr<&GraphFeatureAnalysisPy::aromatic_atoms>("aromatic_atoms"),
       attr<&GraphFeatureAnalysisPy::aromatic_bonds>("aromatic_bonds"),
       attr<&GraphFeatureAnalysisPy::tagged_tetrahedral_centers>("tagged_tetrahedral_centers"),
       attr<&GraphFeatureAnalysisPy::inferred_tetrahedral_centers>("inferred_tetrahedral_centers")},
      repr<GraphFeatureAnalysisPy, graph_features_repr>()};
  return def;
}

namespace {

constexpr char kGraphFeatures[] = "graph_features(smiles)";
PyObject* graph_features(Call& c) {
  auto r = unwrap(tessanor::lib::graph_features(c.get<std::string>(0)), PyExc_ValueError);
  return wrap(GraphFeatureAnalysisPy{std::move(r.aromatic_atoms), std::move(r.aromatic_bonds),
                                     std::move(r.tagged_tetrahedral_centers),
                                     std::move(r.inferred_tetrahedral_centers)});
}

constexpr char kTopologyAnalysis[] = "topology_analysis(elements, coords)";
PyObject* topology_analysis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const auto positions = system::flat_to_positions(coords);
  return wrap(unwrap(topology::topology_analysis(elements, positions)));
}

}  // namespace

void register_analysis(PyObject* m) {
  add_function(m, function<kGraphFeatures, graph_features>());
  add_function(m, function<kTopologyAnalysis, topology_analysis>());
  add_class<GraphFeatureAnalysisPy>(m);
  add_class<topology::MetalCoordinationCenter>(m);
  add_class<topology::TopologyAnalysisResult>(m);
}

}  // namespace tessanor::python::analysis
