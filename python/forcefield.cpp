// Force-field energies and the empirical pKa screen.
#include "common/call.hpp"
#include "common/module.hpp"
#include "reactivity/empirical_pka.hpp"
#include "registry.hpp"

namespace tessanor::reactivity {

const python::ClassDef& describe(const EmpiricalPkaSite*) {
  using python::attr;
  static const python::ClassDef def{"EmpiricalPkaSitePy",
                                    {attr<&EmpiricalPkaSite::atom_index>("atom_index"),
                                     attr<&EmpiricalPkaSite::site_type>("site_type"),
                                     attr<&EmpiricalPkaSite::environment>("environment"),
                                     attr<&EmpiricalPkaSite::estimated_pka>("estimated_pka"),
                                     attr<&EmpiricalPkaSite::confidence>("confidence")}};
  return def;
}

const python::ClassDef& describe(const EmpiricalPkaResult*) {
  using python::attr;
  static const python::ClassDef def{"EmpiricalPkaResultPy",
                                    {attr<&EmpiricalPkaResult::acidic_sites>("acidic_sites"),
                                     attr<&EmpiricalPkaResult::basic_sites>("basic_sites"),
                                     attr<&EmpiricalPkaResult::notes>("notes")}};
  return def;
}

}  // namespace tessanor::reactivity

namespace tessanor::python::forcefield {
namespace {

using reactivity::EmpiricalPkaResult;
using reactivity::EmpiricalPkaSite;

constexpr char kEmpiricalPka[] = "empirical_pka(smiles)";
PyObject* empirical_pka(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(reactivity::empirical_pka(smiles)));
}

}  // namespace

void register_forcefield(PyObject* m) {
  add_function(m, function<kEmpiricalPka, empirical_pka>());
  add_class<EmpiricalPkaSite>(m);
  add_class<EmpiricalPkaResult>(m);
}

}  // namespace tessanor::python::forcefield
