// stda_uvvis and its result classes; registers the vibration bindings beside it.
#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/uvvis/uvvis.hpp"

namespace tessanor::spectra::uvvis {

namespace {
PyObject* broadening_text(const StdaUvVisSpectrum& r) { return python::to_python(std::string(to_string(r.broadening))); }
}  // namespace

const python::ClassDef& describe(const StdaExcitation*) {
  using python::attr;
  static const python::ClassDef def{
      "StdaExcitationPy",
      {attr<&StdaExcitation::energy_ev>("energy_ev"), attr<&StdaExcitation::wavelength_nm>("wavelength_nm"),
       attr<&StdaExcitation::oscillator_strength>("oscillator_strength"), attr<&StdaExcitation::from_mo>("from_mo"),
       attr<&StdaExcitation::to_mo>("to_mo"), attr<&StdaExcitation::transition_dipole>("transition_dipole")}};
  return def;
}

const python::ClassDef& describe(const StdaUvVisSpectrum*) {
  using python::attr;
  static const python::ClassDef def{
      "StdaUvVisSpectrumPy",
      {attr<&StdaUvVisSpectrum::energies_ev>("energies_ev"), attr<&StdaUvVisSpectrum::wavelengths_nm>("wavelengths_nm"),
       attr<&StdaUvVisSpectrum::absorptivity>("absorptivity"), attr<&StdaUvVisSpectrum::excitations>("excitations"),
       attr<&StdaUvVisSpectrum::sigma>("sigma"), python::computed<StdaUvVisSpectrum, broadening_text>("broadening"),
       attr<&StdaUvVisSpectrum::notes>("notes")}};
  return def;
}

}  // namespace tessanor::spectra::uvvis

namespace tessanor::python::spectroscopy {

namespace core = tessanor::spectra::uvvis;

namespace {

constexpr char kStdaUvVis[] =
    "stda_uvvis(elements, coords, sigma=0.3, e_min=1.0, e_max=8.0, n_points=500, broadening=\"gaussian\")";
PyObject* stda_uvvis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double sigma = c.get_or<double>(2, 0.3);
  const double e_min = c.get_or<double>(3, 1.0);
  const double e_max = c.get_or<double>(4, 8.0);
  const uint64_t n_points = c.get_or<uint64_t>(5, 500);
  const std::string broadening = c.get_or<std::string>(6, "gaussian");
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  unwrap(core::check_spectrum_arguments(n_points, e_min, e_max), PyExc_ValueError);
  require_finite(sigma, "sigma");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  return wrap(unwrap(without_gil([&] {
    return core::stda_uvvis(elements, positions, n_points, core::parse_broadening(broadening), sigma, e_min, e_max);
  })));
}

}  // namespace

void register_spectroscopy(PyObject* m) {
  add_function(m, function<kStdaUvVis, stda_uvvis>());
  register_vibration_functions(m);
  add_class<core::StdaExcitation>(m);
  add_class<core::StdaUvVisSpectrum>(m);
  register_vibration_classes(m);
}

}  // namespace tessanor::python::spectroscopy
