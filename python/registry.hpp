#pragma once
// Registration routines of the binding files, called by the module body in a
// fixed order (the order fixes `__all__`).
#include "common/errors.hpp"

namespace tessanor::python::embed {
// `parse` of the module body (between `embed_batch` and `version`).
void register_parse(PyObject* m);
}
namespace tessanor::python::properties {
void register_properties(PyObject* m);
}
namespace tessanor::python::rings {
void register_rings(PyObject* m);
}
namespace tessanor::python::alpha {
void register_alpha(PyObject* parent);
}
namespace tessanor::python::beta {
void register_beta(PyObject* parent);
}
namespace tessanor::python::potentials {
void register_potentials(PyObject* parent);
}
