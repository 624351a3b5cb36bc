// tessanor.alpha: experimental methods.
#include "common/module.hpp"
#include "common/submodule.hpp"
#include "registry.hpp"

namespace tessanor::python::alpha {

void register_alpha(PyObject* parent) {
  Ref m = new_submodule("tessanor.alpha",
                        "Alpha-tier experimental modules for tessanor.\n\nThese APIs are early-stage and subject to "
                        "breaking changes.");
  attach_submodule(parent, m.get(), "tessanor.alpha", "alpha");
}

}  // namespace tessanor::python::alpha
