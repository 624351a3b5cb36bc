#pragma once
// Registration primitives: every name added to a module is appended to its
// `__all__` first, then set as an attribute. Failures throw ErrorAlreadySet.
#include "common/call.hpp"
#include "common/errors.hpp"
#include "common/result_class.hpp"

namespace tessanor::python {

// Appends `name` to `__all__` and sets the attribute (the value is stolen).
void add(PyObject* module, const char* name, PyObject* value);
// Sets an attribute without listing it in `__all__` (the value is stolen).
void set_attribute(PyObject* module, const char* name, PyObject* value);
void add_function(PyObject* module, PyMethodDef* def);
void add_submodule(PyObject* parent, PyObject* submodule);

template <class R>
void add_class(PyObject* module) {
  PyTypeObject* tp = type_of<R>();
  Py_INCREF(tp);
  add(module, describe(static_cast<const R*>(nullptr)).name, reinterpret_cast<PyObject*>(tp));
}

}  // namespace tessanor::python

namespace tessanor::python::lib {
// Stores `module` under `key` in sys.modules.
void sys_modules_insert(const char* key, PyObject* module);
}  // namespace tessanor::python::lib
