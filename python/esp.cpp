// The electrostatic potential of EHT Mulliken charges on a grid.
#include <tuple>
#include <vector>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/esp/esp.hpp"
#include "registry.hpp"

namespace tessanor::properties::esp {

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

}  // namespace tessanor::properties::esp

namespace tessanor::python::esp {

namespace {

constexpr char kEsp[] = "esp(elements, coords, spacing=0.5, padding=3.0)";
PyObject* esp(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double spacing = c.get_or<double>(2, 0.5);
  const double padding = c.get_or<double>(3, 3.0);
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // Grid arguments are the caller's: refused as ValueError before the EHT run.
  unwrap(tessanor::properties::esp::grid_geometry(positions, spacing, padding), PyExc_ValueError);
  return wrap(unwrap(without_gil([&] {
    return tessanor::properties::esp::compute_esp_grid(elements, positions, spacing, padding);
  })));
}

}  // namespace

void register_esp_function(PyObject* m) { add_function(m, function<kEsp, esp>()); }
void register_esp_class(PyObject* m) { add_class<tessanor::properties::esp::EspGrid>(m); }

}  // namespace tessanor::python::esp
