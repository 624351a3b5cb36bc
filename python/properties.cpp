// Single molecular properties.
#include <fmt/format.h>

#include "charges/charges.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "platform/numfmt.hpp"
#include "registry.hpp"

namespace tessanor::charges::gasteiger {

namespace {
std::string charge_repr(const ChargeResult& r) {
  return fmt::format("ChargeResult(n_atoms={}, total_charge={}, iterations={}, converged={})", r.charges.size(),
                     platform::fixed(r.total_charge, 4), r.iterations, platform::boolean(r.converged));
}
}  // namespace

const python::ClassDef& describe(const ChargeResult*) {
  using python::attr;
  static const python::ClassDef def{"ChargeResultPy",
                                    {attr<&ChargeResult::charges>("charges"),
                                     attr<&ChargeResult::iterations>("iterations"),
                                     attr<&ChargeResult::total_charge>("total_charge"),
                                     attr<&ChargeResult::converged>("converged")},
                                    python::repr<ChargeResult, charge_repr>()};
  return def;
}

}  // namespace tessanor::charges::gasteiger

namespace tessanor::python::properties {
namespace {

using charges::gasteiger::ChargeResult;

constexpr char kCharges[] = "charges(smiles)";
PyObject* charges(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(charges::compute_charges(smiles)));
}

}  // namespace

void register_properties(PyObject* m) {
  add_function(m, function<kCharges, charges>());
  add_class<ChargeResult>(m);
}

}  // namespace tessanor::python::properties
