// Embedding and parsing functions of the top-level module.
#include "common/call.hpp"
#include "common/module.hpp"
#include "graph/molecule.hpp"
#include "registry.hpp"

namespace tessanor::python::embed {
namespace {

void set_item(PyObject* dict, const char* key, PyObject* value) {
  Ref owned(value);
  check_status(PyDict_SetItemString(dict, key, owned.get()));
}

constexpr char kParse[] = "parse(smiles)";
PyObject* parse(Call& c) {
  const Molecule m = unwrap(Molecule::from_smiles(c.get<std::string>(0)), PyExc_ValueError);
  const MolGraph& g = m.graph;
  Ref out(check(PyDict_New()));
  set_item(out.get(), "num_atoms", to_python(static_cast<uint64_t>(g.atom_count())));
  set_item(out.get(), "num_bonds", to_python(static_cast<uint64_t>(g.bond_count())));
  Ref atoms(check(PyList_New(static_cast<Py_ssize_t>(g.atom_count()))));
  for (size_t i = 0; i < g.atom_count(); ++i) {
    const Atom& a = g.atom(i);
    Ref d(check(PyDict_New()));
    set_item(d.get(), "element", to_python(static_cast<uint64_t>(a.element)));
    set_item(d.get(), "hybridization", to_python(std::string(name(a.hybridization))));
    set_item(d.get(), "formal_charge", to_python(static_cast<int64_t>(a.formal_charge)));
    PyList_SET_ITEM(atoms.get(), static_cast<Py_ssize_t>(i), d.release());
  }
  set_item(out.get(), "atoms", atoms.release());
  return out.release();
}

}  // namespace

void register_parse(PyObject* m) { add_function(m, function<kParse, parse>()); }

}  // namespace tessanor::python::embed
