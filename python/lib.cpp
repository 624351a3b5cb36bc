// Module start-up: PyInit_tessanor and the module body.
#include <atomic>

#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::lib {
namespace {

// The two unnamed parameters are those CPython passes to a METH_NOARGS function. The version text
// also appears in the docstring given at registration, so both change together.
PyObject* version(PyObject*, PyObject*) {
  return bracket([] { return to_python(std::string("tessanor 0.15.2")); });
}

// The method table is null because init_module adds the functions one by one. A state size of 0
// means the module keeps its state in globals, here the two variables below.
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "tessanor", "tessanor Python module", 0, nullptr, nullptr, nullptr, nullptr, nullptr,
};

// The interpreter that first imported the module, or -1 while unclaimed. CPython returns -1 as an
// error, so it cannot clash with a valid id.
std::atomic<int64_t> interpreter_id{-1};
// An owned reference to the finished module; null until init_module has completed once.
PyObject* module_cache = nullptr;

}  // namespace

void init_module(PyObject* m) {
  // Package attributes are set without entering `__all__`: a star-import
  // would otherwise overwrite the importer's own `__package__`. The module is
  // built as the `__init__` of the `tessanor` folder, so the import system
  // gives it `__path__` (that folder), where the pure-Python submodules lie;
  // the compiled submodules are entered in `sys.modules` below.
  set_attribute(m, "__package__", check(PyUnicode_FromString("tessanor")));

  // Runs before the first function is added.
  prepare_calls();
  embed::register_functions(m);
  // Registered through a hand-made method definition, since version has the plain CPython
  // signature and not the Call& one that function<> wraps.
  add_function(m, make_method_def("version()", reinterpret_cast<PyCFunction>(&version), METH_NOARGS,
                                  "The library's name and version, as \"tessanor 0.15.2\".\n\nReturns:\n    str\n\n"
                                  "Raises:\n    TypeError: any argument (it takes none)."));
  embed::register_classes(m);
  system::register_system(m);
  compare::register_compare(m);
  eht::register_eht(m);

  properties::register_properties(m);
  population::register_population(m);
  reactivity::register_reactivity(m);
  // The next six calls add the functions of three groups first and their classes afterwards; hf3c,
  // ani and esp below follow the same pattern.
  uvvis::register_uvvis_function(m);
  graph_features::register_graph_features_function(m);
  topology::register_topology_function(m);
  uvvis::register_uvvis_classes(m);
  graph_features::register_graph_features_class(m);
  topology::register_topology_classes(m);
  forcefield::register_forcefield(m);
  materials::register_materials(m);
  transport::register_transport(m);
  electronic::register_electronic(m);
  ml::register_ml(m);
  spectroscopy::register_spectroscopy(m);
  nmr::register_nmr(m);
  hf3c::register_hf3c_function(m);
  ani::register_ani_function(m);
  esp::register_esp_function(m);
  hf3c::register_hf3c_class(m);
  ani::register_ani_class(m);
  esp::register_esp_class(m);
  mesh::register_mesh(m);
  dynamics::register_dynamics_functions(m);
  conformers::register_conformer_search_function(m);
  dynamics::register_dynamics_classes(m);
  conformers::register_conformer_search_classes(m);
  stereo::register_stereo(m);
  solvation::register_solvation(m);
  rings::register_rings(m);
  fingerprints::register_fingerprints(m);
  clustering::register_clustering(m);
  smirks::register_smirks(m);
  alpha::register_alpha(m);
  beta::register_beta(m);
  potentials::register_potentials(m);
}

}  // namespace tessanor::python::lib

using namespace tessanor::python;

// Entry point that CPython looks up by name. It claims the process for one interpreter, then
// returns the cached module or builds it.
PyMODINIT_FUNC PyInit_tessanor() {
  return bracket([]() -> PyObject* {
    PyInterpreterState* interp = PyInterpreterState_Get();
    const int64_t id = PyInterpreterState_GetID(interp);
    if (id == -1) {
      // Returning null without an exception set is itself an error in CPython, so one is supplied,
      // but only if none is pending, to keep the real cause.
      if (!PyErr_Occurred())
        PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
      return nullptr;
    }
    int64_t expected = -1;
    // With ids 0 and 1: the first import swaps -1 for 0 and goes on. A repeat from interpreter 0
    // fails the swap, which loads 0 into expected, equal to id, so it passes. Interpreter 1 also
    // finds 0 there, differs and is refused.
    if (!lib::interpreter_id.compare_exchange_strong(expected, id) && expected != id) {
      PyErr_SetString(PyExc_ImportError,
                      "tessanor does not support sub-interpreters: it can only be imported by one interpreter per "
                      "process");
      return nullptr;
    }
    // A repeated import gets a new reference to the same module object, and init_module is not run
    // again.
    if (lib::module_cache != nullptr) return Py_NewRef(lib::module_cache);
    Ref m(check(PyModule_Create2(&lib::module_def, 1013)));
    // The cache is filled after this call, so an exception in here leaves it null and a later
    // import starts afresh.
    lib::init_module(m.get());
    // Tested again so that a module cached while init_module was running is kept and returned in
    // place of this one.
    if (lib::module_cache == nullptr) lib::module_cache = Py_NewRef(m.get());
    return Py_NewRef(lib::module_cache);
  });
}
