// The `sasa` function of the properties family and its class, kept in a file of
// their own; the family's registration routine places them in its order.
#include <fmt/format.h>

#include "base/platform/numfmt.hpp"
#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/sasa/sasa.hpp"
#include "registry.hpp"

namespace tessanor::properties::sasa {

namespace {
// Binds the surface-area calculation to Python and exposes the core result type directly, without
// a record in between. A call reads its arguments, checks them in full, regroups the flat
// coordinates into positions, and computes with the interpreter lock released. The text form, the
// class definition and the function meet only in the two registration routines at the end.
std::string sasa_repr(const SasaResult& r) {
  // The atom count is the length of the per-atom list; the result type is not asked for a separate
  // count.
  return fmt::format("SasaResult(total={} Å², n_atoms={}, probe={} Å)", tessanor::base::platform::fixed(r.total_sasa, 2),
                     r.atom_sasa.size(), tessanor::base::platform::fixed(r.probe_radius, 2));
}
}  // namespace

// Placed in the namespace of SasaResult, where argument-dependent lookup on a SasaResult pointer
// can find it.
const python::ClassDef& describe(const SasaResult*) {
  using python::attr;
  static const python::ClassDef def{"SasaResultPy",
                                    {attr<&SasaResult::total_sasa>("total_sasa", "float; total accessible area, Å²."),
                                     attr<&SasaResult::atom_sasa>("atom_sasa", "list[float]; accessible area per atom, Å²."),
                                     attr<&SasaResult::probe_radius>("probe_radius", "float; probe radius used, Å."),
                                     attr<&SasaResult::num_points>("num_points", "int; surface points per atom (960).")},
                                    python::repr<SasaResult, sasa_repr>()};
  return def;
}

}  // namespace tessanor::properties::sasa

namespace tessanor::python::properties {

namespace {

constexpr char kSasa[] = "sasa(elements, coords, probe_radius=1.4)";
constexpr char kSasaDoc[] =
    "Solvent-accessible surface area per atom (Shrake–Rupley, 960 points per atom, Bondi-type radii\n"
    "plus the probe).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    probe_radius (float): solvent probe radius, Å (1.4 for water).\n"
    "\n"
    "Returns:\n"
    "    SasaResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a probe radius that is negative, not finite or large enough to overflow the areas.";
PyObject* sasa(Call& c) {
  // The element type holds 0 to 255, so values such as 0 or 200 fit it and still need the range
  // check below.
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // The default is repeated in the signature text kSasa; change both together.
  const double probe_radius = c.get_or<double>(2, 1.4);
  // Lengths are compared before the list is regrouped by threes: 2 elements need exactly 6 values.
  require_coords_length(coords.size(), elements.size(), CoordsText::kThreeTimesElements);
  require_known_elements(elements);
  require_finite_coords(coords);
  // Called only for its failure. The atom count is passed because the limit on the radius depends
  // on the summed areas not overflowing.
  unwrap(tessanor::properties::sasa::validate_probe_radius(probe_radius, elements.size()), PyExc_ValueError);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The result goes to wrap without an unwrap, so bad input has to be stopped by the checks above.
  return wrap(without_gil([&] { return tessanor::properties::sasa::compute_sasa(elements, positions, probe_radius); }));
}

}  // namespace

void register_sasa_function(PyObject* m) { add_function(m, function<kSasa, sasa>(kSasaDoc)); }
void register_sasa_class(PyObject* m) { add_class<tessanor::properties::sasa::SasaResult>(m); }

}  // namespace tessanor::python::properties
