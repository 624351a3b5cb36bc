// stda_uvvis and its result classes; registers the vibration bindings beside it.
#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/uvvis/uvvis.hpp"

namespace tessanor::spectra::uvvis {

namespace {
// Binds the simulated UV-Vis spectrum to Python and also brings in the vibration bindings. A call
// reads eight arguments, checks geometry, grid and line width in turn, and runs the calculation
// without the interpreter lock. Argument errors are raised before that run, while errors of the
// electronic calculation come back in its result and are raised afterwards. The spectrum holds a
// list of excitations, so both core types get a class definition.
PyObject* broadening_text(const StdaUvVisSpectrum& r) { return python::to_python(std::string(to_string(r.broadening))); }
}  // namespace

const python::ClassDef& describe(const StdaExcitation*) {
  using python::attr;
  static const python::ClassDef def{
      "StdaExcitationPy",
      {attr<&StdaExcitation::energy_ev>("energy_ev", "float; excitation energy, eV."), attr<&StdaExcitation::wavelength_nm>("wavelength_nm", "float; its wavelength, nm."),
       attr<&StdaExcitation::oscillator_strength>("oscillator_strength", "float; oscillator strength (dimensionless)."), attr<&StdaExcitation::from_mo>("from_mo", "int; occupied orbital index."),
       attr<&StdaExcitation::to_mo>("to_mo", "int; virtual orbital index."), attr<&StdaExcitation::transition_dipole>("transition_dipole", "float; 4.80321 × |μ| with μ in e·bohr (Mulliken transition charges).")}};
  return def;
}

// Every attribute is read straight from its field except broadening, which passes through
// broadening_text so that Python receives text instead of the core's own value. The excitations
// may lie beyond the grid: with e_max 8.0 and sigma 0.3 they reach up to 8.6 eV.
const python::ClassDef& describe(const StdaUvVisSpectrum*) {
  using python::attr;
  static const python::ClassDef def{
      "StdaUvVisSpectrumPy",
      {attr<&StdaUvVisSpectrum::energies_ev>("energies_ev", "list[float]; energy grid, eV."), attr<&StdaUvVisSpectrum::wavelengths_nm>("wavelengths_nm", "list[float]; the grid as wavelengths, nm."),
       attr<&StdaUvVisSpectrum::absorptivity>("absorptivity", "list[float]; molar absorptivity, L mol⁻¹ cm⁻¹."), attr<&StdaUvVisSpectrum::excitations>("excitations", "list[StdaExcitationPy]; transitions up to e_max + 2 sigma, strongest first (at most 50)."),
       attr<&StdaUvVisSpectrum::sigma>("sigma", "float; line width, eV."), python::computed<StdaUvVisSpectrum, broadening_text>("broadening", "str; the line shape used, \"Gaussian\" or \"Lorentzian\"."),
       attr<&StdaUvVisSpectrum::notes>("notes", "list[str]; method notes.")}};
  return def;
}

}  // namespace tessanor::spectra::uvvis

namespace tessanor::python::spectroscopy {

namespace core = tessanor::spectra::uvvis;

namespace {

constexpr char kStdaUvVis[] =
    "stda_uvvis(elements, coords, sigma=0.3, e_min=1.0, e_max=8.0, n_points=500, broadening=\"gaussian\", charge=0)";
constexpr char kStdaUvVisDoc[] =
    "Simplified-TDA UV-Vis spectrum of one EHT calculation: transitions at orbital energy differences\n"
    "with monopole oscillator strengths and a broadened molar absorptivity.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    sigma (float): line width, eV. A width at or below 1e-6 (zero or negative included) is drawn\n"
    "        1e-6 wide, a stick spectrum that the grid samples as a flat curve; the result's `sigma`\n"
    "        keeps the value given.\n"
    "    e_min (float): first grid energy, eV.\n"
    "    e_max (float): upper end of the grid, eV; at or below e_min the grid spans 1e-6 eV upward\n"
    "        from e_min.\n"
    "    n_points (int): number of grid points, 2 to 1000000 (0 and 1 give 2).\n"
    "    broadening (str): \"lorentzian\" (or \"Lorentzian\") for Lorentzian lines; any other text gives\n"
    "        Gaussian lines.\n"
    "    charge (int): total charge of the EHT calculation; sets the occupied orbitals.\n"
    "\n"
    "Returns:\n"
    "    StdaUvVisSpectrumPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a sigma or bound that is not finite, or too many points. Also a charge that leaves no electron or more than the basis holds.\n"
    "    TypeError: a charge that is not an int.\n"
    "    RuntimeError: an element without extended-Hückel parameters. Also a molecule without occupied or virtual orbitals.";
PyObject* stda_uvvis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double sigma = c.get_or<double>(2, 0.3);
  const double e_min = c.get_or<double>(3, 1.0);
  const double e_max = c.get_or<double>(4, 8.0);
  // Unsigned, so a negative count cannot reach the core. Small counts are not refused: 0 and 1 are
  // raised to 2 points.
  const uint64_t n_points = c.get_or<uint64_t>(5, 500);
  // Any text is accepted. A spelling such as "LORENTZIAN" is not one of the two recognised forms,
  // so it gives Gaussian lines without an error.
  const std::string broadening = c.get_or<std::string>(6, "gaussian");
  // Read through a helper of its own, not get_or, and no default is passed on this line. The 0 in
  // the signature therefore has to agree with what charge_arg supplies.
  const int64_t charge = charge_arg(c, 7);
  // Must precede flat_to_positions, which relies on three values per element. Nothing later in
  // this function tests the elements or coordinates again.
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  // Bounds in the wrong order are not an error: e_min 5 with e_max 3 gives a grid from 5 to
  // 5.000001 eV.
  unwrap(core::check_spectrum_arguments(n_points, e_min, e_max), PyExc_ValueError);
  // Only finiteness is required. A sigma of 0 or below passes, is drawn 1e-6 wide, and is still
  // reported as given.
  require_finite(sigma, "sigma");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // A plain unwrap names one exception type, but here the type depends on the failure: an
  // impossible charge is a ValueError, an element without parameters a RuntimeError.
  return wrap(unwrap_electronic(without_gil([&] {
    // The core takes its arguments in another order than the Python signature, with the point
    // count and line shape ahead of sigma. sigma, e_min and e_max are all doubles, so a mix-up
    // would compile. The broadening text is a C++ string, so it can be parsed here without the
    // lock.
    return core::stda_uvvis(elements, positions, n_points, core::parse_broadening(broadening), sigma, e_min, e_max,
                            charge);
  })));
}

}  // namespace

// Vibration bindings are registered in two steps, so that all functions come before all classes.
// Moving either call changes the order in which names are added to the module.
void register_spectroscopy(PyObject* m) {
  add_function(m, function<kStdaUvVis, stda_uvvis>(kStdaUvVisDoc));
  register_vibration_functions(m);
  add_class<core::StdaExcitation>(m);
  add_class<core::StdaUvVisSpectrum>(m);
  register_vibration_classes(m);
}

}  // namespace tessanor::python::spectroscopy
