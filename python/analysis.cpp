// Analysis functions: the EHT UV-Vis spectrum, graph features of a SMILES and
// metal-centre topology.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "chem/graph/features.hpp"
#include "chem/topology/topology.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/uvvis/uvvis.hpp"

namespace tessanor::chem::topology {

namespace {
// Gives Python three calculations, a UV-Vis spectrum, the graph features of a SMILES and the metal
// centres of a structure, together with the classes of their results. Each entry point reads its
// arguments from a Call by position, runs the native routine, turns a failure into a Python
// exception through unwrap and hands the result to wrap. The two that take coordinates turn the
// flat list into positions first and calculate inside without_gil. The describe overloads list the
// attributes Python sees on each result type, and register_analysis adds functions and classes to
// the module.
PyObject* geometry_text(const MetalCoordinationCenter& c) { return python::to_python(std::string(name(c.geometry))); }
}  // namespace

// The pointer parameter has no name because only its type matters: it selects the overload. The
// geometry attribute is computed through geometry_text, so Python reads a string where the other
// attributes expose the members themselves.
const python::ClassDef& describe(const MetalCoordinationCenter*) {
  using python::attr;
  // Built on the first call and kept for the life of the process, so the returned reference stays
  // valid.
  static const python::ClassDef def{
      "MetalCoordinationCenterPy",
      {attr<&MetalCoordinationCenter::atom_index>("atom_index"), attr<&MetalCoordinationCenter::element>("element"),
       attr<&MetalCoordinationCenter::ligand_indices>("ligand_indices"),
       attr<&MetalCoordinationCenter::coordination_number>("coordination_number"),
       python::computed<MetalCoordinationCenter, geometry_text>("geometry"),
       attr<&MetalCoordinationCenter::geometry_score>("geometry_score")}};
  return def;
}

// Lives in the namespace of its type, where an unqualified describe call finds it by
// argument-dependent lookup.
const python::ClassDef& describe(const TopologyAnalysisResult*) {
  using python::attr;
  static const python::ClassDef def{"TopologyAnalysisResultPy",
                                    {attr<&TopologyAnalysisResult::metal_centers>("metal_centers"),
                                     attr<&TopologyAnalysisResult::warnings>("warnings")}};
  return def;
}

}  // namespace tessanor::chem::topology

namespace tessanor::spectra::uvvis {

namespace {
// Prints sizes instead of contents: 600 energies and 4 peaks give "UvVisSpectrum(n_points=600,
// n_peaks=4)".
std::string uvvis_repr(const UvVisSpectrum& r) {
  return fmt::format("UvVisSpectrum(n_points={}, n_peaks={})", r.energies_ev.size(), r.peaks.size());
}
}  // namespace

const python::ClassDef& describe(const UvVisPeak*) {
  using python::attr;
  static const python::ClassDef def{
      "UvVisPeakPy",
      {attr<&UvVisPeak::energy_ev>("energy_ev"), attr<&UvVisPeak::wavelength_nm>("wavelength_nm"),
       attr<&UvVisPeak::intensity>("intensity"), attr<&UvVisPeak::from_mo>("from_mo"),
       attr<&UvVisPeak::to_mo>("to_mo")}};
  return def;
}

const python::ClassDef& describe(const UvVisSpectrum*) {
  using python::attr;
  static const python::ClassDef def{
      "UvVisSpectrumPy",
      {attr<&UvVisSpectrum::energies_ev>("energies_ev"), attr<&UvVisSpectrum::intensities>("intensities"),
       attr<&UvVisSpectrum::peaks>("peaks"), attr<&UvVisSpectrum::sigma>("sigma"),
       attr<&UvVisSpectrum::notes>("notes")},
      python::repr<UvVisSpectrum, uvvis_repr>()};
  return def;
}

}  // namespace tessanor::spectra::uvvis

namespace tessanor::python::analysis {

// An aggregate that graph_features fills by position. Both centre lists have the same type, so
// reordering these members without reordering the initializer would still compile and swap the
// results.
struct GraphFeatureAnalysisPy {
  std::vector<bool> aromatic_atoms;
  std::vector<std::pair<size_t, size_t>> aromatic_bonds;
  std::vector<size_t> tagged_tetrahedral_centers;
  std::vector<size_t> inferred_tetrahedral_centers;
};

std::string graph_features_repr(const GraphFeatureAnalysisPy& r) {
  size_t aromatic = 0;
  // Counts the set flags, since the vector's size also includes the atoms that are not aromatic:
  // {true, false, true} adds 1 + 0 + 1 and prints 2.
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

// The defaults in this text are repeated in the get_or calls below; change both together.
constexpr char kUvVisSpectrum[] = "uvvis_spectrum(elements, coords, sigma=0.25, e_min=0.5, e_max=8.0, n_points=600)";
PyObject* uvvis_spectrum(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const double sigma = c.get_or<double>(2, 0.25);
  const double e_min = c.get_or<double>(3, 0.5);
  const double e_max = c.get_or<double>(4, 8.0);
  const uint64_t n_points = c.get_or<uint64_t>(5, 600);
  // Runs before any calculation, so a bad point count or energy range surfaces as ValueError.
  // Errors of the calculation itself go through the unwrap below, with its default exception type.
  unwrap(tessanor::spectra::uvvis::check_spectrum_arguments(n_points, e_min, e_max), PyExc_ValueError);
  require_finite(sigma, "sigma");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The lambda touches only C++ values held in this frame, as no Python object may be used without
  // the GIL. unwrap and wrap stay outside it because they raise exceptions and build objects.
  return wrap(unwrap(without_gil([&] {
    // Here n_points comes before sigma, while Python passes it last. Numbers convert implicitly,
    // so a swapped pair would compile unnoticed.
    return tessanor::spectra::uvvis::uvvis_spectrum(elements, positions, n_points, sigma, e_min, e_max);
  })));
}

constexpr char kGraphFeatures[] = "graph_features(smiles)";
PyObject* graph_features(Call& c) {
  // Runs with the GIL held, and a failure becomes ValueError. The result is a local, so its
  // vectors can be moved out below.
  auto r = unwrap(tessanor::chem::graph::graph_features(c.get<std::string>(0)), PyExc_ValueError);
  return wrap(GraphFeatureAnalysisPy{std::move(r.aromatic_atoms), std::move(r.aromatic_bonds),
                                     std::move(r.tagged_tetrahedral_centers),
                                     std::move(r.inferred_tetrahedral_centers)});
}

constexpr char kTopologyAnalysis[] = "topology_analysis(elements, coords)";
PyObject* topology_analysis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // For two elements the check below accepts 0 or 6 values. It needs the remainder test too: 7 / 3
  // rounds down to 2 and would match the element count by itself.
  const auto coords = c.get<std::vector<double>>(1);
  // An empty list is "no geometry", enough when there is no metal centre to
  // measure; any other list must place every atom, or the ligands found would
  // belong to another structure.
  if (!coords.empty() && (coords.size() % 3 != 0 || coords.size() / 3 != elements.size()))
    throw value_error(fmt::format("coords length {} != 3 * elements {}", coords.size(), elements.size()));
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  return wrap(unwrap(without_gil([&] { return tessanor::chem::topology::topology_analysis(elements, positions); })));
}

}  // namespace

// A new result type needs an add_class line here besides its describe overload. Peaks and metal
// centres have their own lines although no function here returns one directly.
void register_analysis(PyObject* m) {
  add_function(m, function<kUvVisSpectrum, uvvis_spectrum>());
  add_function(m, function<kGraphFeatures, graph_features>());
  add_function(m, function<kTopologyAnalysis, topology_analysis>());
  add_class<tessanor::spectra::uvvis::UvVisPeak>(m);
  add_class<tessanor::spectra::uvvis::UvVisSpectrum>(m);
  add_class<GraphFeatureAnalysisPy>(m);
  add_class<tessanor::chem::topology::MetalCoordinationCenter>(m);
  add_class<tessanor::chem::topology::TopologyAnalysisResult>(m);
}

}  // namespace tessanor::python::analysis
