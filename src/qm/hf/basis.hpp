#pragma once
// The basis of HF-3c here: the library's one STO-3G table (qm/scf/basis.hpp),
// each contraction normalised to unit self-overlap at build time, as shells of
// the shared integral engine. Lengths in bohr.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::hf::basis {

// The elements HF-3c runs on; its basis rows are those of STO-3G.
inline constexpr std::array<uint8_t, 8> kElements{1, 6, 7, 8, 9, 15, 16, 17};  // H C N O F P S Cl

// True for the elements of kElements.
bool has_basis_row(uint8_t z);

// Scales the coefficients of `shell` (primitives already normalised) by the
// inverse square root of the contraction's self-overlap.
void normalize_contraction(scf::Shell& shell);

// Shells of every atom in input order (positions in bohr, one per element):
// the STO-3G table's shells, normalised. Elements outside the HF-3c list get
// what that table gives them; the driver refuses them before this point.
std::vector<scf::Shell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

}  // namespace tessanor::qm::hf::basis
