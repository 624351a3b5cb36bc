// Force-field energies of a SMILES molecule at given coordinates.
#include <string>
#include <vector>

#include "common/call.hpp"
#include "common/module.hpp"
#include "mmff94_energy.hpp"
#include "registry.hpp"

namespace tessanor::python::forcefield {
namespace {

constexpr char kMmff94Energy[] = "mmff94_energy(smiles, coords)";
PyObject* mmff94_energy(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<std::vector<double>>(1);
  return to_python(unwrap(compute_mmff94_energy(smiles, coords)));
}

}  // namespace

void register_forcefield(PyObject* m) { add_function(m, function<kMmff94Energy, mmff94_energy>()); }

}  // namespace tessanor::python::forcefield
