// Graph features of a SMILES: aromaticity and tetrahedral centres.
#include <fmt/format.h>

#include "chem/graph/features.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::graph_features {

// Carries the aromaticity and stereocentre findings for one SMILES to Python. graph_features runs
// the library analysis, raises ValueError when it fails, and moves the four vectors into this
// struct, which wrap then turns into a Python object. The first vector holds one flag per atom,
// while the others hold atom indices, so their lengths are not comparable.
struct GraphFeatureAnalysisPy {
  std::vector<bool> aromatic_atoms;
  std::vector<std::pair<size_t, size_t>> aromatic_bonds;
  std::vector<size_t> tagged_tetrahedral_centers;
  // Independent of the tagged list: a marked atom that is also found to be a stereocentre appears
  // in both.
  std::vector<size_t> inferred_tetrahedral_centers;
};

// Prints counts, not the lists themselves. Adding a bool adds 0 or 1, so flags {true, true, false}
// print as aromatic_atoms=2 and not as the vector's length of 3. Aromatic bonds are left out of
// the text.
std::string graph_features_repr(const GraphFeatureAnalysisPy& r) {
  size_t aromatic = 0;
  for (const bool a : r.aromatic_atoms) aromatic += a;
  return fmt::format("GraphFeatureAnalysis(aromatic_atoms={}, tagged_centers={}, inferred_centers={})", aromatic,
                     r.tagged_tetrahedral_centers.size(), r.inferred_tetrahedral_centers.size());
}

// The table is a local static, built on the first call and shared by later ones.
const ClassDef& describe(const GraphFeatureAnalysisPy*) {
  static const ClassDef def{
      "GraphFeatureAnalysisPy",
      {attr<&GraphFeatureAnalysisPy::aromatic_atoms>("aromatic_atoms", "list[bool]; per atom, whether it is aromatic."),
       attr<&GraphFeatureAnalysisPy::aromatic_bonds>("aromatic_bonds", "list[tuple[int, int]]; atom pairs of the aromatic bonds."),
       attr<&GraphFeatureAnalysisPy::tagged_tetrahedral_centers>("tagged_tetrahedral_centers", "list[int]; atoms with a chirality mark in the SMILES."),
       attr<&GraphFeatureAnalysisPy::inferred_tetrahedral_centers>("inferred_tetrahedral_centers", "list[int]; atoms found to be tetrahedral stereocentres, marked or not.")},
      repr<GraphFeatureAnalysisPy, graph_features_repr>()};
  return def;
}

namespace {

constexpr char kGraphFeatures[] = "graph_features(smiles)";
constexpr char kGraphFeaturesDoc[] =
    "Aromatic atoms and bonds, and tagged and inferred tetrahedral centres of the SMILES graph.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    GraphFeatureAnalysisPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a SMILES the reader refuses.";
PyObject* graph_features(Call& c) {
  // Not const, so that the vectors can be moved out below instead of copied.
  auto r = unwrap(tessanor::chem::graph::graph_features(c.get<std::string>(0)), PyExc_ValueError);
  // Filled by position. The two centre lists have the same type, so swapping them would compile
  // and mix up tagged and inferred centres.
  return wrap(GraphFeatureAnalysisPy{std::move(r.aromatic_atoms), std::move(r.aromatic_bonds),
                                     std::move(r.tagged_tetrahedral_centers),
                                     std::move(r.inferred_tetrahedral_centers)});
}

}  // namespace

void register_graph_features_function(PyObject* m) { add_function(m, function<kGraphFeatures, graph_features>(kGraphFeaturesDoc)); }

void register_graph_features_class(PyObject* m) { add_class<GraphFeatureAnalysisPy>(m); }

}  // namespace tessanor::python::graph_features
