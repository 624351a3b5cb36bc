#pragma once
// The basis of HF-3c here: the library's one STO-3G table (qm/scf/basis.hpp),
// each contraction normalised to unit self-overlap at build time, as shells of
// the shared integral engine. Lengths in bohr.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::hf::basis {

// True for the elements HF-3c runs on (H, C, N, O, F, P, S, Cl).
bool has_basis_row(uint8_t z);

// Scales the coefficients of `shell` by the primitive normalisation and then
// by the inverse square root of the contraction's self-overlap.
void normalize_shell(scf::Shell& shell);

// Shells of every atom in input order (positions in bohr, one per element):
// the STO-3G table's shells, normalised. Elements outside the HF-3c list get
// what that table gives them; the driver refuses them before this point.
std::vector<scf::Shell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

}  // namespace tessanor::qm::hf::basis
