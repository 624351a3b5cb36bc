#pragma once
// The fixed minimal basis of the HF-3c method: contracted Cartesian s and p
// shells (three primitives each) per element, normalised once at build time
// (primitives and contraction), as shells of the shared integral engine.
// Lengths in bohr.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::hf::basis {

// True for the elements with their own basis row (H, C, N, O, F, P, S, Cl).
bool has_basis_row(uint8_t z);

// Scales the coefficients of `shell` by the primitive normalisation and then
// by the inverse square root of the contraction's self-overlap.
void normalize_shell(scf::Shell& shell);

// Shells of every atom in input order (positions in bohr, one per element).
// Elements without a row get one s shell with Z² times the hydrogen exponents.
std::vector<scf::Shell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

}  // namespace tessanor::qm::hf::basis
