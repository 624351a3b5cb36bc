// stereo_analysis: R/S stereocentres and E/Z double bonds of a SMILES.
#include <cstring>

#include "chem/stereo/stereo.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::chem::stereo {

// The parameter has no name and is not read; its type alone selects the overload, so a null
// pointer is enough to ask for the class description. Being in the record's own namespace lets
// argument-dependent lookup find it from code in other namespaces.
const python::ClassDef& describe(const Stereocenter*) {
  using python::attr;
  // Built at the first call and kept until the program ends, so callers may hold the returned
  // reference. Each entry ties a member pointer to the attribute name and help text that Python
  // shows; renaming the C++ member leaves the Python name as it is.
  static const python::ClassDef def{"StereocenterPy",
                                    {attr<&Stereocenter::atom_index>("atom_index", "int; the stereocentre."),
                                     attr<&Stereocenter::element>("element", "int; its atomic number."),
                                     attr<&Stereocenter::substituent_indices>("substituent_indices", "list[int]; its neighbours."),
                                     attr<&Stereocenter::priorities>("priorities", "list[int]; CIP rank of each neighbour."),
                                     attr<&Stereocenter::configuration>("configuration", "str or None; \"R\" or \"S\", None without coordinates or when undetermined.")}};
  return def;
}

const python::ClassDef& describe(const DoubleBondStereo*) {
  using python::attr;
  // E and Z compare two neighbours, one on each end of the bond: high_priority_sub1 belongs to
  // atom1 and high_priority_sub2 to atom2. On opposite sides of the bond they make E, on the same
  // side Z.
  static const python::ClassDef def{"DoubleBondStereoPy",
                                    {attr<&DoubleBondStereo::atom1>("atom1", "int; first atom of the double bond."), attr<&DoubleBondStereo::atom2>("atom2", "int; second atom."),
                                     attr<&DoubleBondStereo::configuration>("configuration", "str or None; \"E\" or \"Z\", None without coordinates or when undetermined."),
                                     attr<&DoubleBondStereo::high_priority_sub1>("high_priority_sub1", "int or None; higher-priority neighbour of atom1."),
                                     attr<&DoubleBondStereo::high_priority_sub2>("high_priority_sub2", "int or None; higher-priority neighbour of atom2.")}};
  return def;
}

const python::ClassDef& describe(const StereoAnalysis*) {
  using python::attr;
  // The two lists hold records described by the overloads above. The counts are read from members
  // of their own, not taken from the list lengths here.
  static const python::ClassDef def{"StereoAnalysisPy",
                                    {attr<&StereoAnalysis::stereocenters>("stereocenters", "list[StereocenterPy]; tetrahedral stereocentres."),
                                     attr<&StereoAnalysis::double_bonds>("double_bonds", "list[DoubleBondStereoPy]; stereogenic double bonds."),
                                     attr<&StereoAnalysis::n_stereocenters>("n_stereocenters", "int; their number."),
                                     attr<&StereoAnalysis::n_double_bonds>("n_double_bonds", "int; their number.")}};
  return def;
}

}  // namespace tessanor::chem::stereo

namespace tessanor::python::stereo {
namespace {

using tessanor::chem::stereo::DoubleBondStereo;
using tessanor::chem::stereo::StereoAnalysis;
using tessanor::chem::stereo::Stereocenter;

// A named constant array, since the text is passed to function<> as a template argument. The order
// of its parameters fixes the positions read below: smiles is 0, coords is 1.
constexpr char kStereoAnalysis[] = "stereo_analysis(smiles, coords=...)";
constexpr char kStereoAnalysisDoc[] =
    "Analyze stereochemistry: detect R/S stereocenters and E/Z double bonds.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float] or None): flat coordinates in Å of the molecule as `parse` builds it;\n"
    "        omitted, configurations come from the SMILES marks only.\n"
    "\n"
    "Returns:\n"
    "    StereoAnalysisPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that do not place every atom, or a coordinate that is not finite or beyond ±1e9 Å.\n"
    "    RuntimeError: a SMILES the reader refuses.";
PyObject* stereo_analysis(Call& c) {
  const auto smiles = c.get<std::string>(0);
  // Omitted coords become an empty list, which stands for no geometry.
  const auto coords = c.get_or<Coords>(1, {}).values;
  // Runs before the SMILES is read, so a call with both a bad coordinate and a bad SMILES reports
  // the coordinate.
  require_finite_coords(coords);
  // The lambda works on C++ values and touches no Python object, which it must not do without the
  // interpreter lock. Its error comes back as a value and is turned into an exception once the
  // lock is held again. The wording matters: the prefix "coords length" selects ValueError, so a
  // change of that text changes the exception type.
  auto result = without_gil([&] { return tessanor::chem::stereo::stereo_analysis(smiles, coords); });
  // A parse failure is a RuntimeError; a malformed coordinate list is ours.
  if (!result && result.error().starts_with("coords length")) throw value_error(std::move(result.error()));
  return wrap(unwrap(std::move(result)));
}

}  // namespace

void register_stereo(PyObject* m) {
  add_function(m, function<kStereoAnalysis, stereo_analysis>(kStereoAnalysisDoc));
  add_class<Stereocenter>(m);
  add_class<DoubleBondStereo>(m);
  add_class<StereoAnalysis>(m);
}

}  // namespace tessanor::python::stereo
