// stereo_analysis: R/S stereocentres and E/Z double bonds of a SMILES.
#include <cstring>

#include "chem/stereo/stereo.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::chem::stereo {

const python::ClassDef& describe(const Stereocenter*) {
  using python::attr;
  static const python::ClassDef def{"StereocenterPy",
                                    {attr<&Stereocenter::atom_index>("atom_index"),
                                     attr<&Stereocenter::element>("element"),
                                     attr<&Stereocenter::substituent_indices>("substituent_indices"),
                                     attr<&Stereocenter::priorities>("priorities"),
                                     attr<&Stereocenter::configuration>("configuration")}};
  return def;
}

const python::ClassDef& describe(const DoubleBondStereo*) {
  using python::attr;
  static const python::ClassDef def{"DoubleBondStereoPy",
                                    {attr<&DoubleBondStereo::atom1>("atom1"), attr<&DoubleBondStereo::atom2>("atom2"),
                                     attr<&DoubleBondStereo::configuration>("configuration"),
                                     attr<&DoubleBondStereo::high_priority_sub1>("high_priority_sub1"),
                                     attr<&DoubleBondStereo::high_priority_sub2>("high_priority_sub2")}};
  return def;
}

const python::ClassDef& describe(const StereoAnalysis*) {
  using python::attr;
  static const python::ClassDef def{"StereoAnalysisPy",
                                    {attr<&StereoAnalysis::stereocenters>("stereocenters"),
                                     attr<&StereoAnalysis::double_bonds>("double_bonds"),
                                     attr<&StereoAnalysis::n_stereocenters>("n_stereocenters"),
                                     attr<&StereoAnalysis::n_double_bonds>("n_double_bonds")}};
  return def;
}

}  // namespace tessanor::chem::stereo

namespace tessanor::python::stereo {
namespace {

using tessanor::chem::stereo::DoubleBondStereo;
using tessanor::chem::stereo::StereoAnalysis;
using tessanor::chem::stereo::Stereocenter;

constexpr char kStereoAnalysis[] = "stereo_analysis(smiles, coords=...)";
PyObject* stereo_analysis(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get_or<Coords>(1, {}).values;
  require_finite_coords(coords);
  auto result = without_gil([&] { return tessanor::chem::stereo::stereo_analysis(smiles, coords); });
  // A parse failure is a RuntimeError; a malformed coordinate list is ours.
  if (!result && result.error().starts_with("coords length")) throw value_error(std::move(result.error()));
  return wrap(unwrap(std::move(result)));
}

}  // namespace

void register_stereo(PyObject* m) {
  add_function(m, function<kStereoAnalysis, stereo_analysis>(
                      "Analyze stereochemistry: detect R/S stereocenters and E/Z double bonds."));
  add_class<Stereocenter>(m);
  add_class<DoubleBondStereo>(m);
  add_class<StereoAnalysis>(m);
}

}  // namespace tessanor::python::stereo
