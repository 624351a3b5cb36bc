#pragma once
// Electronegativity equalisation (EEM): charges that equalise the atoms'
// electronegativities under a shielded Coulomb coupling, for a neutral system.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tessanor::forcefields::reaxff::eem {

struct EemParams {
  double chi;    // electronegativity, eV
  double eta;    // hardness, eV
  double gamma;  // shielding parameter, 1/Å
};

// One record per atom, in atom order.
std::vector<EemParams> default_eem_params(std::span<const uint8_t> elements);

// Charges (e) of n = params.size() atoms from flat coordinates in Å; values
// beyond the first 3·n are ignored. Errors: a coordinate list shorter than
// 3·n, more than params::kMaxAtoms atoms, "EEM linear system is singular".
std::expected<std::vector<double>, std::string> solve_eem(std::span<const double> coords_angstrom,
                                                          std::span<const EemParams> params);

// The message for a coordinate list that does not match the atom count.
std::string coords_length_message(size_t coords_len, size_t n_atoms);

}  // namespace tessanor::forcefields::reaxff::eem
