// The EHT UV-Vis spectrum.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/uvvis/uvvis.hpp"

namespace tessanor::spectra::uvvis {

namespace {
// Binds the extended-Hückel UV-Vis calculation to Python. A call unpacks its arguments into C++
// values, checks them, turns the flat coordinates into positions, runs the core calculation
// without the interpreter lock and wraps the resulting record. The describe overloads map the
// fields of that record, and of the peaks in it, to Python attributes, and the two register
// functions put the classes and the function on a module.
std::string uvvis_repr(const UvVisSpectrum& r) {
  // The point count is the length of the energy grid: a result holding 600 energies and 24 peaks
  // prints as UvVisSpectrum(n_points=600, n_peaks=24).
  return fmt::format("UvVisSpectrum(n_points={}, n_peaks={})", r.energies_ev.size(), r.peaks.size());
}
}  // namespace

// The pointer is unnamed because only its type matters: it selects the overload. Being in the
// record's own namespace lets argument-dependent lookup find it from an unqualified call.
const python::ClassDef& describe(const UvVisPeak*) {
  using python::attr;
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const python::ClassDef def{
      "UvVisPeakPy",
      {attr<&UvVisPeak::energy_ev>("energy_ev", "float; transition energy, eV."), attr<&UvVisPeak::wavelength_nm>("wavelength_nm", "float; its wavelength, nm."),
       attr<&UvVisPeak::intensity>("intensity", "float; coefficient-overlap intensity (arbitrary units)."), attr<&UvVisPeak::from_mo>("from_mo", "int; occupied orbital index."),
       attr<&UvVisPeak::to_mo>("to_mo", "int; virtual orbital index.")}};
  return def;
}

const python::ClassDef& describe(const UvVisSpectrum*) {
  using python::attr;
  static const python::ClassDef def{
      "UvVisSpectrumPy",
      {attr<&UvVisSpectrum::energies_ev>("energies_ev", "list[float]; energy grid, eV."), attr<&UvVisSpectrum::intensities>("intensities", "list[float]; broadened intensity (arbitrary units)."),
       attr<&UvVisSpectrum::peaks>("peaks", "list[UvVisPeakPy]; at most 24 transitions, strongest first (see docs/functions.md)."), attr<&UvVisSpectrum::sigma>("sigma", "float; Gaussian width, eV."),
       attr<&UvVisSpectrum::notes>("notes", "list[str]; method notes.")},
      python::repr<UvVisSpectrum, uvvis_repr>()};
  return def;
}

}  // namespace tessanor::spectra::uvvis

namespace tessanor::python::uvvis {

namespace {

// Order and defaults must agree with the indexes and fallbacks read in uvvis_spectrum: sigma is
// argument 2 with 0.25, n_points argument 5 with 600.
constexpr char kUvVisSpectrum[] = "uvvis_spectrum(elements, coords, sigma=0.25, e_min=0.5, e_max=8.0, n_points=600)";
constexpr char kUvVisSpectrumDoc[] =
    "Quick UV-Vis spectrum of one EHT calculation: every occupied → virtual orbital pair at its orbital\n"
    "energy difference with a coefficient-overlap intensity, Gaussian-broadened.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    sigma (float): Gaussian width, eV. A width at or below 1e-6 (zero or negative included) is drawn\n"
    "        1e-6 wide, a stick spectrum that the grid samples as a flat curve; the result's `sigma`\n"
    "        keeps the value given.\n"
    "    e_min (float): first grid energy, eV.\n"
    "    e_max (float): upper end of the grid, eV; at or below e_min the grid spans 1e-6 eV upward\n"
    "        from e_min.\n"
    "    n_points (int): number of grid points, 2 to 1000000 (0 and 1 give 2).\n"
    "\n"
    "Returns:\n"
    "    UvVisSpectrumPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a sigma or bound that is not finite, or too many points.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
PyObject* uvvis_spectrum(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double sigma = c.get_or<double>(2, 0.25);
  const double e_min = c.get_or<double>(3, 0.5);
  const double e_max = c.get_or<double>(4, 8.0);
  const uint64_t n_points = c.get_or<uint64_t>(5, 600);
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  // Takes the point count and both energy bounds but not sigma, hence the separate check that
  // follows.
  unwrap(tessanor::spectra::uvvis::check_spectrum_arguments(n_points, e_min, e_max), PyExc_ValueError);
  // Refuses only a non-finite width; zero and negative ones go on to the calculation unchanged.
  require_finite(sigma, "sigma");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The lambda uses only C++ locals, so it can run with the lock released. Raising an error and
  // building the Python result need the lock, so unwrap and wrap stay outside.
  return wrap(unwrap(without_gil([&] {
    return tessanor::spectra::uvvis::uvvis_spectrum(elements, positions, n_points, sigma, e_min, e_max);
  })));
}

}  // namespace

void register_uvvis_function(PyObject* m) { add_function(m, function<kUvVisSpectrum, uvvis_spectrum>(kUvVisSpectrumDoc)); }

void register_uvvis_classes(PyObject* m) {
  add_class<tessanor::spectra::uvvis::UvVisPeak>(m);
  add_class<tessanor::spectra::uvvis::UvVisSpectrum>(m);
}

}  // namespace tessanor::python::uvvis
