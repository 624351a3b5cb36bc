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

namespace tessanor::python::uvvis {

namespace {

constexpr char kUvVisSpectrum[] = "uvvis_spectrum(elements, coords, sigma=0.25, e_min=0.5, e_max=8.0, n_points=600)";
PyObject* uvvis_spectrum(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double sigma = c.get_or<double>(2, 0.25);
  const double e_min = c.get_or<double>(3, 0.5);
  const double e_max = c.get_or<double>(4, 8.0);
  const uint64_t n_points = c.get_or<uint64_t>(5, 600);
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  unwrap(tessanor::spectra::uvvis::check_spectrum_arguments(n_points, e_min, e_max), PyExc_ValueError);
  require_finite(sigma, "sigma");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  return wrap(unwrap(without_gil([&] {
    return tessanor::spectra::uvvis::uvvis_spectrum(elements, positions, n_points, sigma, e_min, e_max);
  })));
}

}  // namespace

void register_uvvis_function(PyObject* m) { add_function(m, function<kUvVisSpectrum, uvvis_spectrum>()); }

void register_uvvis_classes(PyObject* m) {
  add_class<tessanor::spectra::uvvis::UvVisPeak>(m);
  add_class<tessanor::spectra::uvvis::UvVisSpectrum>(m);
}

}  // namespace tessanor::python::uvvis
