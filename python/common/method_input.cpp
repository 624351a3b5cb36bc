#include "common/method_input.hpp"

#include <fmt/format.h>

#include "common/checks.hpp"
#include "common/errors.hpp"

namespace tessanor::python {

MethodInput method_input(const std::string& method_text, const std::optional<std::string>& smiles,
                         const std::vector<uint8_t>& elements, const qm::wavefunction::ChargeSpin& state,
                         const std::string& dft_method) {
  MethodInput in{unwrap(dynamics::methods::find_method(method_text), PyExc_ValueError), std::nullopt};
  unwrap(dynamics::methods::check_dft_method(dft_method), PyExc_ValueError);
  // A SMILES given to a method that does not read it still has to be this
  // molecule: one that is not would be ignored without a word.
  if (smiles && !in.method->needs_smiles) require_elements_match_smiles(*smiles, elements);
  if (!in.method->needs_smiles) return in;
  const auto name = in.method->name;
  if (!smiles) throw value_error(fmt::format("{} needs smiles=...", name));
  require_elements_match_smiles(*smiles, elements);
  in.molecule = unwrap(Molecule::from_smiles(*smiles));
  unwrap(dynamics::methods::check_state(*in.method, &*in.molecule, state), PyExc_ValueError);
  return in;
}

}  // namespace tessanor::python
