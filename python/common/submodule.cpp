#include "common/submodule.hpp"

#include "common/module.hpp"

namespace tessanor::python {

Ref new_submodule(const char* name, const char* doc) {
  Ref m(check(PyModule_New(name)));
  if (doc != nullptr) set_attribute(m.get(), "__doc__", check(PyUnicode_FromString(doc)));
  return m;
}

void attach_submodule(PyObject* parent, PyObject* submodule, const char* key, const char* plain_name) {
  add_submodule(parent, submodule);
  lib::sys_modules_insert(key, submodule);
  if (plain_name != nullptr) check_status(PyObject_SetAttrString(parent, plain_name, submodule));
}

}  // namespace tessanor::python
