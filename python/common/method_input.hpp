#pragma once
// A method named by a caller, checked once for every door that runs the
// registry's surfaces (optimize, energy_and_gradient, the Hessians,
// dynamics, the band).
#include <optional>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "dynamics/methods/registry.hpp"

namespace tessanor::python {

struct MethodInput {
  const dynamics::methods::MethodEntry* method;
  std::optional<Molecule> molecule;  // force fields: parsed from the SMILES
};

// The registry's row (ValueError for an unknown name or dft_method) and, for
// a force field, the molecule of `smiles`, whose atoms must be `elements`.
// The force fields take the SMILES's charge and no unpaired electrons:
// ValueError "{name} needs smiles=...", "charge {} differs from the SMILES's
// net charge {}: {name} takes the charge from the SMILES" or "uhf must be 0
// for {name}, got {}".
MethodInput method_input(const std::string& method_text, const std::optional<std::string>& smiles,
                         const std::vector<uint8_t>& elements, const qm::wavefunction::ChargeSpin& state,
                         const std::string& dft_method);

}  // namespace tessanor::python
