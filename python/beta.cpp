// tessanor.beta: validated experimental methods.
#include "common/module.hpp"
#include "common/submodule.hpp"
#include "registry.hpp"

namespace tessanor::python::beta {

void register_beta(PyObject* parent) {
  Ref m = new_submodule("tessanor.beta",
                        "Beta-tier experimental modules for tessanor.\n\nThese APIs have passed validation but may "
                        "still change before stable release.");
  register_mbh(m.get());
  attach_submodule(parent, m.get(), "tessanor.beta", "beta");
}

}  // namespace tessanor::python::beta
