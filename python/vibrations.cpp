// Vibrational analysis and IR spectrum functions (placed by the spectroscopy
// registration, after `stda_uvvis`) and the mobile-block Hessian of tessanor.beta.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "chem/rings/sssr.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/ir/hessian.hpp"
#include "spectra/mbh/mbh.hpp"

namespace tessanor::spectra::ir::vibrations {

// Binds harmonic vibrational analysis, the IR spectrum drawn from it and the mobile-block Hessian
// frequencies to Python. Both spectroscopy functions unpack and check their arguments, then share
// run_analysis, which picks the UFF or the electronic-structure route; the IR function feeds the
// resulting analysis to a second core call that draws the curve. The mobile-block function takes
// another path: it parses the SMILES itself and hands the rings and the molecule to the core.
// Result records reach Python through the describe overloads, and the register functions add
// classes and functions to a module.
const python::ClassDef& describe(const VibrationalMode*) {
  using python::attr;
  // An imaginary frequency is carried as a negative number, not a complex one, so is_real tells
  // the two kinds apart without relying on the sign convention. For three atoms displacement has 9
  // values.
  static const python::ClassDef def{
      "VibrationalModePy",
      {attr<&VibrationalMode::frequency_cm1>("frequency_cm1", "float; harmonic frequency, cm⁻¹ (negative: imaginary)."), attr<&VibrationalMode::ir_intensity>("ir_intensity", "float; IR intensity, km/mol."),
       attr<&VibrationalMode::displacement>("displacement", "list[float]; unit mass-weighted eigenvector, its largest component positive (flat, 3N values)."), attr<&VibrationalMode::is_real>("is_real", "bool; whether the frequency is real.")}};
  return def;
}

// `elements` stays in the record for the spectrum; Python does not see it.
const python::ClassDef& describe(const VibrationalAnalysis*) {
  using python::attr;
  // With three atoms `modes` has 9 entries, six or so of them rigid motions. They must stay in the
  // list, because the mode_index of an IR peak counts positions in it.
  static const python::ClassDef def{
      "VibrationalAnalysisPy",
      {attr<&VibrationalAnalysis::n_atoms>("n_atoms", "int; number of atoms."), attr<&VibrationalAnalysis::modes>("modes", "list[VibrationalModePy]; all 3N modes, ascending frequency (the near-zero rigid motions included)."),
       attr<&VibrationalAnalysis::n_real_modes>("n_real_modes", "int; modes with a real frequency."), attr<&VibrationalAnalysis::zpve_ev>("zpve_ev", "float; zero-point vibrational energy, eV."),
       attr<&VibrationalAnalysis::method>("method", "str; the energy method used."), attr<&VibrationalAnalysis::notes>("notes", "list[str]; caveats (one says so when the geometry is not a stationary point)."),
       attr<&VibrationalAnalysis::max_gradient_hartree_bohr>("max_gradient_hartree_bohr", "float; largest gradient component at the given geometry, hartree/bohr (a central difference for the semi-empirical methods, analytic for UFF, before its pre-relaxation).")}};
  return def;
}

// The band label stays in the core record.
const python::ClassDef& describe(const IrPeak*) {
  using python::attr;
  // The spectrum result does not carry its analysis, so a caller who wants the mode behind
  // mode_index has to run vibrational_analysis with the same geometry, method, step and charge
  // state.
  static const python::ClassDef def{"IrPeakPy",
                                    {attr<&IrPeak::frequency_cm1>("frequency_cm1", "float; peak wavenumber, cm⁻¹."),
                                     attr<&IrPeak::ir_intensity>("ir_intensity", "float; intensity, km/mol."), attr<&IrPeak::mode_index>("mode_index", "int; index of the mode in the analysis.")}};
  return def;
}

const python::ClassDef& describe(const IrSpectrum*) {
  using python::attr;
  // The gradient is repeated here because ir_spectrum drops the analysis it came from; without it
  // a caller could not judge how far the geometry is from a stationary point.
  static const python::ClassDef def{
      "IrSpectrumPy",
      {attr<&IrSpectrum::wavenumbers>("wavenumbers", "list[float]; wavenumber grid, cm⁻¹."), attr<&IrSpectrum::intensities>("intensities", "list[float]; area-normalised Lorentzians, km mol⁻¹ per cm⁻¹."),
       attr<&IrSpectrum::peaks>("peaks", "list[IrPeakPy]; the strongest peaks."), attr<&IrSpectrum::gamma>("gamma", "float; Lorentzian half width, cm⁻¹."), attr<&IrSpectrum::notes>("notes", "list[str]; caveats (one says so when the geometry is not a stationary point)."),
       attr<&IrSpectrum::max_gradient_hartree_bohr>("max_gradient_hartree_bohr", "float; the analysis's largest gradient component at the given geometry, hartree/bohr.")}};
  return def;
}

}  // namespace tessanor::spectra::ir::vibrations

namespace tessanor::spectra::mbh {

const python::ClassDef& describe(const MbhResult*) {
  using python::attr;
  // The speedup is a ratio of matrix dimensions, not a measured time: 12 atoms give n_dof_full =
  // 36, and with 24 reduced degrees of freedom it is 1.5.
  static const python::ClassDef def{
      "MbhResultPy",
      {attr<&MbhResult::frequencies>("frequencies", "list[float]; frequencies, cm⁻¹ (negative: imaginary)."), attr<&MbhResult::n_blocks>("n_blocks", "int; rigid blocks."),
       attr<&MbhResult::n_flexible>("n_flexible", "int; atoms outside the blocks."), attr<&MbhResult::n_dof_reduced>("n_dof_reduced", "int; degrees of freedom of the reduced Hessian."),
       attr<&MbhResult::n_dof_full>("n_dof_full", "int; 3N."), attr<&MbhResult::speedup>("speedup", "float; n_dof_full / n_dof_reduced.")}};
  return def;
}

}  // namespace tessanor::spectra::mbh

namespace tessanor::python::spectroscopy {

namespace vib = tessanor::spectra::ir::vibrations;

namespace {

// Bounds the grid a caller can ask for. The documentation text of ir_spectrum states the same
// number, so the two change together.
constexpr uint64_t kMaxIrPoints = 1000000;

// Geometry checks shared by the analysis, the IR spectrum and, through a qualified call, the
// mobile-block function further down. It has to run before flat_to_positions, which gets the
// coordinates without their atom count.
void check_coords(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  // Three values per element: 3 elements need 9 coordinates, and 8 or 10 are refused.
  require_coords_length(coords.size(), elements.size(), CoordsText::kElementsLenTimes3);
  require_known_elements(elements);
  require_finite_coords(coords);
}

// Compares without regard to case and without making a lowered copy, so "uff", "UFF" and "Uff" all
// take the force-field route.
bool is_uff(std::string_view method) {
  // The length test keeps the loop's indexing in range and turns away longer names that merely
  // begin with these letters, as well as the empty string.
  if (method.size() != 3) return false;
  // Setting bit 0x20 lowers an ASCII capital and leaves a small letter alone: 'U' is 0x55 and
  // becomes 0x75, which is 'u'. No other ASCII character maps onto 'u' or 'f' this way.
  for (size_t i = 0; i < 3; ++i)
    if ((method[i] | 0x20) != "uff"[i]) return false;
  return true;
}

// Common core of vibrational_analysis and ir_spectrum. It expects elements and coords that have
// passed check_coords, validates the remaining options itself and then runs one of two
// calculations. uff_needs_smiles is the caller's own error text, so the message names the function
// the user called. For the methods other than UFF, smiles is not looked at.
vib::VibrationalAnalysis run_analysis(const std::vector<uint8_t>& elements, const std::vector<double>& coords,
                                      const std::string& method, std::optional<double> step,
                                      const std::optional<std::string>& smiles, const char* uff_needs_smiles,
                                      const tessanor::qm::wavefunction::ChargeSpin& state) {
  // An absent step skips the check and travels on as an empty optional, which leaves the default
  // to the chosen method. Checking here covers both routes.
  if (step) require_fd_step(*step, "step_size");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // UFF is split off before the method table is consulted because it needs a SMILES and has its
  // own entry point in the core.
  if (is_uff(method)) {
    if (!smiles) throw value_error(uff_needs_smiles);
    // Refused rather than ignored, so a user who sets a charge does not get a result that silently
    // left it out.
    if (state.charge != 0 || state.uhf)
      throw value_error("charge and uhf apply to \"eht\", \"pm3\" and \"xtb\"; \"uff\" reads the SMILES");
    // The SMILES gives the force field, the elements the masses.
    require_elements_match_smiles(*smiles, elements);
    // The lambda captures by reference, which is sound because without_gil hands its result back
    // before these locals go out of scope. The errors are unwrapped only once the lock is held
    // again.
    return unwrap(without_gil([&] {
      return tessanor::compute_vibrational_analysis_uff(*smiles, elements, positions, step);
    }));
  }
  // A method name outside the table is the caller's argument.
  const auto parsed = unwrap(tessanor::spectra::ir::energy_hessian_method(method), PyExc_ValueError);
  // Comparing the parsed value spares a second comparison of spellings. A charge still passes for
  // this method; only uhf is refused.
  if (parsed == tessanor::spectra::ir::VibrationalMethod::Eht && state.uhf)
    throw value_error("uhf applies to \"pm3\" and \"xtb\"; \"eht\" takes a charge only");
  // The core receives the method as text again; the parsed value served only to reject unknown
  // names and to make the test above.
  return unwrap_electronic(without_gil([&] {
    return tessanor::spectra::ir::compute_vibrational_analysis(elements, positions, method, step, state);
  }));
}

// The position of each name is the index used to read it: step_size is 3, smiles is 4, and charge
// and uhf start at 5. Inserting an argument shifts all later reads.
constexpr char kVibrationalAnalysis[] =
    "vibrational_analysis(elements, coords, method=\"eht\", step_size=None, smiles=None, charge=0, uhf=None)";
constexpr char kVibrationalAnalysisDoc[] =
    "Harmonic normal modes from a central-difference Hessian, rigid motions projected out, with\n"
    "zero-point energy and IR intensities. No geometry is optimised first (UFF aside): the largest\n"
    "gradient component at the given geometry is reported, with a note when it is not a stationary\n"
    "point (`optimize` relaxes it).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    method (str): \"eht\", \"pm3\", \"xtb\" (GFN2-xTB), \"gfn1\" (GFN1-xTB) or \"uff\" (any case; needs\n"
    "        `smiles`).\n"
    "    step_size (float or None): finite-difference step, Å, 1e-5 to 0.1 in magnitude (a negative step\n"
    "        is the same central difference as its magnitude); None takes the method's default (0.005).\n"
    "    smiles (str or None): the molecule, required by \"uff\"; its atoms must be `elements`.\n"
    "    charge (int): total charge for \"eht\", \"pm3\" and \"xtb\", as in their single points.\n"
    "    uhf (int or None): unpaired electrons for \"xtb\" (\"pm3\": 0 or None; None takes 0 for an\n"
    "        even electron count and 1 for an odd one).\n"
    "\n"
    "Returns:\n"
    "    VibrationalAnalysisPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also an unknown method, a step_size that is zero, not finite or outside 1e-5 to 0.1 Å in magnitude, \"uff\" without smiles, or elements that are not the atoms of the SMILES. Also the charge and uhf refusals of\n"
    "        the method's single point, a charge or uhf with \"uff\", or a uhf with \"eht\".\n"
    "    TypeError: a charge or uhf that is not an int.\n"
    "    RuntimeError: fewer than two atoms, a SMILES the reader refuses, the method refuses the molecule, or a\n"
    "        single point does not converge.";
// Unpacks every argument first, so a wrong type is reported ahead of a wrong value, then checks
// the geometry and leaves the options to run_analysis.
PyObject* vibrational_analysis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto method = c.get_or<std::string>(2, "eht");
  const auto step = c.get_optional<double>(3);
  const auto smiles = c.get_optional<std::string>(4);
  // Reads charge and uhf together, starting from index 5, so the two must stay adjacent in the
  // signature.
  const auto state = charge_spin_args(c, 5);
  check_coords(elements, coords);
  return wrap(run_analysis(elements, coords, method, step, smiles, "UFF vibrational analysis requires smiles=...",
                           state));
}

// The four curve arguments sit between method and step_size, which moves the shared options on:
// step_size is index 7 here and charge is 9, against 3 and 5 in vibrational_analysis.
constexpr char kIrSpectrum[] =
    "ir_spectrum(elements, coords, method=\"eht\", gamma=15.0, wn_min=400.0, wn_max=4000.0, n_points=1000, "
    "step_size=None, smiles=None, charge=0, uhf=None)";
constexpr char kIrSpectrumDoc[] =
    "Lorentzian IR spectrum of `vibrational_analysis`'s modes, with its strongest peaks.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    method (str): as for `vibrational_analysis`.\n"
    "    gamma (float): Lorentzian half width, cm^-1. A width at or below 1e-6 (zero or negative\n"
    "        included) is drawn 1e-6 wide, a stick spectrum that the grid samples as a flat curve; the\n"
    "        result's `gamma` and first note keep the value given.\n"
    "    wn_min (float): first grid point, cm^-1.\n"
    "    wn_max (float): last grid point, cm^-1; below wn_min the grid descends from wn_min to wn_max,\n"
    "        equal to it all points are wn_min.\n"
    "    n_points (int): number of grid points, 2 to 1000000 (0 and 1 give 2).\n"
    "    step_size (float or None): finite-difference step, Å, as for `vibrational_analysis`.\n"
    "    smiles (str or None): the molecule, required by \"uff\".\n"
    "    charge (int): as for `vibrational_analysis`.\n"
    "    uhf (int or None): as for `vibrational_analysis`.\n"
    "\n"
    "Returns:\n"
    "    IrSpectrumPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a gamma or bound that is not finite, too many points, or the errors of\n"
    "        `vibrational_analysis`.\n"
    "    TypeError: a charge or uhf that is not an int.\n"
    "    RuntimeError: as for `vibrational_analysis`.";
// Runs the same analysis as vibrational_analysis and draws its modes as a curve. The curve
// settings are checked before the analysis starts, so a bad bound or point count fails at once and
// not after a whole Hessian has been computed.
PyObject* ir_spectrum(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto method = c.get_or<std::string>(2, "eht");
  const double gamma = c.get_or<double>(3, 15.0);
  const double wn_min = c.get_or<double>(4, 400.0);
  const double wn_max = c.get_or<double>(5, 4000.0);
  const uint64_t n_points = c.get_or<uint64_t>(6, 1000);
  const auto step = c.get_optional<double>(7);
  const auto smiles = c.get_optional<std::string>(8);
  const auto state = charge_spin_args(c, 9);
  check_coords(elements, coords);
  // Only finiteness is asked of the width and the bounds. A zero or negative gamma and a wn_max
  // below wn_min are accepted, and the documentation text above says how they are drawn.
  require_finite(gamma, "gamma");
  require_finite(wn_min, "wn_min");
  require_finite(wn_max, "wn_max");
  // Sets an upper limit only; counts of 0 and 1 pass through to the core. With the limit kept, the
  // later cast to size_t cannot lose digits.
  require_at_most(n_points, kMaxIrPoints, "n_points");
  const auto analysis =
      run_analysis(elements, coords, method, step, smiles, "UFF IR spectrum requires smiles=...", state);
  // Unlike the analysis, this step runs with the interpreter lock held, and its result is wrapped
  // directly, with no unwrap in between.
  return wrap(vib::compute_ir_spectrum(analysis, static_cast<size_t>(n_points), gamma, wn_min, wn_max));
}

}  // namespace

void register_vibration_functions(PyObject* m) {
  add_function(m, function<kVibrationalAnalysis, vibrational_analysis>(kVibrationalAnalysisDoc));
  add_function(m, function<kIrSpectrum, ir_spectrum>(kIrSpectrumDoc));
}

// Each element class goes in ahead of the class whose list holds it: modes before the analysis,
// peaks before the spectrum.
void register_vibration_classes(PyObject* m) {
  add_class<vib::VibrationalMode>(m);
  add_class<vib::VibrationalAnalysis>(m);
  add_class<vib::IrPeak>(m);
  add_class<vib::IrSpectrum>(m);
}

}  // namespace tessanor::python::spectroscopy

namespace tessanor::python::beta {

namespace {

// Here smiles has no default, unlike in the two functions above, because the rings and the force
// field both come from it.
constexpr char kMbhFrequencies[] = "mbh_frequencies(elements, coords, smiles, fd_step=0.005)";
constexpr char kMbhFrequenciesDoc[] =
    "Compute MBH vibrational frequencies using UFF energy.\n"
    "\n"
    "Small rings move as rigid blocks; the six rigid-body motions stay (near-zero frequencies).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "    smiles (str): SMILES string for topology (ring detection and force field).\n"
    "    fd_step (float, default 0.005): Finite difference step in Å, 1e-5 to 0.1 in magnitude.\n"
    "\n"
    "Returns:\n"
    "    MbhResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also elements that are not the atoms of the SMILES, or an fd_step that is zero, not finite or outside 1e-5 to 0.1 Å in magnitude.\n"
    "    RuntimeError: a SMILES the reader refuses.\n"
    "    MemoryError: past the memory limit.";
// Frequencies with rings treated as rigid blocks. The checks run from cheap to costly: geometry
// and step first, then the comparison with the SMILES, then the parse, the ring search and the
// Hessian.
PyObject* mbh_frequencies(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto smiles = c.get<std::string>(2);
  // The default is filled in here, so the step always has a value and the range check below always
  // applies, whereas run_analysis passes an absent step on.
  const double fd_step = c.get_or<double>(3, 0.005);
  spectroscopy::check_coords(elements, coords);
  require_fd_step(fd_step, "fd_step");
  // Ring atoms are indexes into the graph parsed from the SMILES, while positions follow
  // `elements`. The two lists have to describe the same atoms before those indexes can be used on
  // the coordinates.
  require_elements_match_smiles(smiles, elements);
  // One parse gives both the rings and the force field.
  auto molecule = unwrap(Molecule::from_smiles(smiles));
  // The search needs only the bond graph, not the coordinates, so the geometry has no influence on
  // which rings are found.
  const auto sssr = tessanor::chem::rings::sssr::find_sssr(molecule.graph);
  std::vector<std::vector<size_t>> rings;
  rings.reserve(sssr.rings.size());
  // Keeps just the atom indexes of each ring, one inner list of six for benzene. No ring is
  // filtered out by size here, and an acyclic molecule passes an empty list.
  for (const auto& ring : sssr.rings) rings.push_back(ring.atoms);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The molecule goes along with the rings, so the core does not have to parse the SMILES a second
  // time. The lock is released for this call only; the parse and the ring search above ran with it
  // held.
  return wrap(unwrap(without_gil([&] {
    return tessanor::spectra::mbh::compute_mbh_frequencies(elements, positions, rings, molecule, fd_step);
  })));
}

}  // namespace

// Adds class and function in one step, where the spectroscopy part has a separate function for
// each.
void register_mbh(PyObject* m) {
  add_class<tessanor::spectra::mbh::MbhResult>(m);
  add_function(m, function<kMbhFrequencies, mbh_frequencies>(kMbhFrequenciesDoc));
}

}  // namespace tessanor::python::beta
