// Single points on elements and coordinates: the electrostatic potential of
// EHT Mulliken charges on a grid.
#include <fmt/format.h>

#include "common/call.hpp"
#include "common/module.hpp"
#include "esp/esp.hpp"
#include "registry.hpp"
#include "system/positions.hpp"

namespace tessanor::esp {

namespace {
PyObject* origin_tuple(const EspGrid& g) { return python::to_python(std::tuple(g.origin[0], g.origin[1], g.origin[2])); }
PyObject* dims_tuple(const EspGrid& g) {
  return python::to_python(std::tuple(static_cast<uint64_t>(g.dims[0]), static_cast<uint64_t>(g.dims[1]),
                                      static_cast<uint64_t>(g.dims[2])));
}
}  // namespace

const python::ClassDef& describe(const EspGrid*) {
  using python::attr;
  static const python::ClassDef def{"EspGridPy",
                                    {attr<&EspGrid::values>("values"), python::computed<EspGrid, origin_tuple>("origin"),
                                     attr<&EspGrid::spacing>("spacing"), python::computed<EspGrid, dims_tuple>("dims")}};
  return def;
}

}  // namespace tessanor::esp

namespace tessanor::python::hf_ani_esp {

namespace {

constexpr char kEsp[] = "esp(elements, coords, spacing=0.5, padding=3.0)";
PyObject* esp(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const double spacing = c.get_or<double>(2, 0.5);
  const double padding = c.get_or<double>(3, 3.0);
  if (coords.size() != 3 * elements.size())
    throw value_error(fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
  const auto positions = system::flat_to_positions(coords);
  // Grid arguments are the caller's: refused as ValueError before the EHT run.
  unwrap(tessanor::esp::grid_geometry(positions, spacing, padding), PyExc_ValueError);
  return wrap(unwrap(tessanor::esp::compute_esp_grid(elements, positions, spacing, padding)));
}

}  // namespace

void register_hf_ani_esp(PyObject* m) {
  // `hf3c_calculate` and `ani_calculate` register before `esp`, their classes
  // before EspGridPy.
  add_function(m, function<kEsp, esp>());
  add_class<tessanor::esp::EspGrid>(m);
}

}  // namespace tessanor::python::hf_ani_esp
