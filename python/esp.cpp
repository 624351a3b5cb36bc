// The electrostatic potential of EHT Mulliken charges on a grid.
#include <tuple>
#include <vector>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/esp/esp.hpp"
#include "registry.hpp"

namespace tessanor::properties::esp {

namespace {
// Computes an electrostatic potential grid from Python arguments and describes the class that
// carries it back. The esp wrapper reads its arguments into C++ values, checks the geometry, tries
// the grid arguments through grid_geometry and only then starts the electronic calculation with
// the GIL released. That order lets bad input fail before the expensive step. In the class table,
// values and spacing come straight from EspGrid, while origin and dims pass through small
// functions that turn their three entries into tuples.
PyObject* origin_tuple(const EspGrid& g) { return python::to_python(std::tuple(g.origin[0], g.origin[1], g.origin[2])); }
// The casts give to_python one fixed integer type, whatever type dims has; dims of 10, 12 and 8
// come out as (10, 12, 8).
PyObject* dims_tuple(const EspGrid& g) {
  return python::to_python(std::tuple(static_cast<uint64_t>(g.dims[0]), static_cast<uint64_t>(g.dims[1]),
                                      static_cast<uint64_t>(g.dims[2])));
}
}  // namespace

const python::ClassDef& describe(const EspGrid*) {
  using python::attr;
  static const python::ClassDef def{"EspGridPy",
                                    {attr<&EspGrid::values>("values", "list[float]; potential at each grid point, e/bohr (atomic units)."), python::computed<EspGrid, origin_tuple>("origin", "tuple[float, float, float]; first grid point, Å."),
                                     attr<&EspGrid::spacing>("spacing", "float; grid spacing, Å."), python::computed<EspGrid, dims_tuple>("dims", "tuple[int, int, int]; points along x, y and z.")}};
  return def;
}

}  // namespace tessanor::properties::esp

namespace tessanor::python::esp {

namespace {

constexpr char kEsp[] = "esp(elements, coords, spacing=0.5, padding=3.0, charge=0)";
constexpr char kEspDoc[] =
    "Electrostatic potential of the EHT Mulliken point charges on a grid around the molecule.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    spacing (float): grid spacing, Å; zero or negative takes 0.5, which the result's `spacing`\n"
    "        reports.\n"
    "    padding (float): margin around the atoms, Å; a negative margin counts as 0.\n"
    "    charge (int): total charge of the EHT calculation; sets the electron count.\n"
    "\n"
    "Returns:\n"
    "    EspGridPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a spacing or padding that is not finite, or a grid above 2^27 points. Also a charge that leaves no electron or more than the basis holds.\n"
    "    TypeError: a charge that is not an int.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// Argument indices follow the signature text, whose defaults are repeated in the get_or calls and
// must be changed along with them.
PyObject* esp(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // Keeps its own copy of the values, so the later steps do not depend on the temporary Coords or
  // on the Python list.
  const auto coords = c.get<Coords>(1).values;
  const double spacing = c.get_or<double>(2, 0.5);
  const double padding = c.get_or<double>(3, 3.0);
  const int64_t charge = charge_arg(c, 4);
  // Has to come before flat_to_positions, which groups the flat values by three: 3 elements need
  // exactly 9 coordinates.
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // Grid arguments are the caller's: refused as ValueError before the EHT run.
  unwrap(tessanor::properties::esp::grid_geometry(positions, spacing, padding), PyExc_ValueError);
  // Spacing and padding go in as the caller gave them, not as adjusted by the check above, so the
  // library applies its own defaults and the result's spacing tells which value was used.
  // unwrap_electronic turns a failed calculation into a Python exception before wrap sees the
  // grid.
  return wrap(unwrap_electronic(without_gil([&] {
    return tessanor::properties::esp::compute_esp_grid(elements, positions, spacing, padding, charge);
  })));
}

}  // namespace

// Function and class have separate entry points, so the module can add them at different places in
// its order.
void register_esp_function(PyObject* m) { add_function(m, function<kEsp, esp>(kEspDoc)); }
void register_esp_class(PyObject* m) { add_class<tessanor::properties::esp::EspGrid>(m); }

}  // namespace tessanor::python::esp
