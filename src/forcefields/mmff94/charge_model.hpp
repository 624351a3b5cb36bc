#pragma once
// MMFF94 partial charges (Halgren, J. Comput. Chem. 17, 616-641 (1996), eq. 15):
// q_i = (1 - M_i u_i) q0_i + u_i Σ_k q0_k + Σ_k ω_ki, with q0 the formal
// charges MMFF spreads over a charged group, M_i the type's neighbour count
// (MMFFPROP crd), u_i its formal-charge adjustment (MMFFPBCI fcadj) and ω_ki
// the bond charge increments (MMFFCHG, or the difference of the partial bond
// charge increments of MMFFPBCI for a pair that table does not list).
#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::forcefields::mmff94 {

// The formal charge MMFF assigns each atom from its type and its group.
std::vector<double> mmff94_formal_charges(const MolGraph& perceived, const std::vector<std::vector<size_t>>& rings,
                                          const std::vector<uint8_t>& types);

// `perceived`: the molecule with MMFF's aromatic bonds and a Kekulé structure
// elsewhere; `rings`: its smallest set of smallest rings; `types`: numeric types.
std::expected<std::vector<double>, std::string> mmff94_partial_charges(const MolGraph& perceived,
                                                                      const std::vector<std::vector<size_t>>& rings,
                                                                      const std::vector<uint8_t>& types);

}  // namespace tessanor::forcefields::mmff94
