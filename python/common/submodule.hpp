#pragma once
#include "common/errors.hpp"

namespace tessanor::python {

// A new submodule named `name`, with its docstring when `doc` is set.
Ref new_submodule(const char* name, const char* doc);

// Attaches a finished submodule to the parent under its full name, enters it
// into sys.modules under `key`, and, when `plain_name` is set, also binds it
// as that plain attribute (outside `__all__`) so `tessanor.alpha.f` resolves.
void attach_submodule(PyObject* parent, PyObject* submodule, const char* key, const char* plain_name);

}  // namespace tessanor::python
