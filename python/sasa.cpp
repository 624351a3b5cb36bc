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
std::string sasa_repr(const SasaResult& r) {
  return fmt::format("SasaResult(total={} Å², n_atoms={}, probe={} Å)", tessanor::base::platform::fixed(r.total_sasa, 2),
                     r.atom_sasa.size(), tessanor::base::platform::fixed(r.probe_radius, 2));
}
}  // namespace

const python::ClassDef& describe(const SasaResult*) {
  using python::attr;
  static const python::ClassDef def{"SasaResultPy",
                                    {attr<&SasaResult::total_sasa>("total_sasa"),
                                     attr<&SasaResult::atom_sasa>("atom_sasa"),
                                     attr<&SasaResult::probe_radius>("probe_radius"),
                                     attr<&SasaResult::num_points>("num_points")},
                                    python::repr<SasaResult, sasa_repr>()};
  return def;
}

}  // namespace tessanor::properties::sasa

namespace tessanor::python::properties {

namespace {

constexpr char kSasa[] = "sasa(elements, coords, probe_radius=1.4)";
PyObject* sasa(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double probe_radius = c.get_or<double>(2, 1.4);
  require_coords_length(coords.size(), elements.size(), CoordsText::kThreeTimesElements);
  require_known_elements(elements);
  require_finite_coords(coords);
  unwrap(tessanor::properties::sasa::validate_probe_radius(probe_radius, elements.size()), PyExc_ValueError);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  return wrap(without_gil([&] { return tessanor::properties::sasa::compute_sasa(elements, positions, probe_radius); }));
}

}  // namespace

void register_sasa_function(PyObject* m) { add_function(m, function<kSasa, sasa>()); }
void register_sasa_class(PyObject* m) { add_class<tessanor::properties::sasa::SasaResult>(m); }

}  // namespace tessanor::python::properties
