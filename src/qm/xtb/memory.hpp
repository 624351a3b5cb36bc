#pragma once
// What the tight-binding single points hold at their peak, checked before
// they are built.
#include <cstdint>
#include <span>

#include "base/platform/memory.hpp"

namespace tessanor::qm::xtb {

// The GFN0-like model (orbital_mesh "gfn0", GFN1's start): S, H⁰, X, F, the
// previous pass's C and P, and the orthogonalised solve (X·F, XᵀFX, the
// eigen-solver's copy, its 2n² workspace and its sorted vectors) as n×n
// matrices; plus the atom-pair kernel γ.
inline constexpr size_t kGfn0PeakMatrices = 12;
// GFN1 keeps the start's S, H⁰, X, C and P beside its own S, H⁰ and X while
// its shell cycle holds F, its previous C and P and the solve (X·F, XᵀFX,
// the eigen-solver's copy, workspace and sorted vectors) and one temporary
// of the potential: 18, plus the shell-pair γ.
inline constexpr size_t kGfn1PeakMatrices = 18;
// GFN2 (also xtb_calculate) holds S, three dipole and six quadrupole integral
// matrices, H⁰ and X throughout, and F plus the solve in each pass: 19, plus
// the shell-pair γ,
// 144 bytes of multipole kernels and 49 doubles of the D4 pair matrix for
// every ordered atom pair.
inline constexpr size_t kGfn2PeakMatrices = 18;
inline constexpr size_t kGfn2AtomPairBytes = 144 + 49 * sizeof(double);

base::platform::ByteCount gfn0_peak_bytes(std::span<const uint8_t> elements);
base::platform::ByteCount gfn1_peak_bytes(std::span<const uint8_t> elements);
base::platform::ByteCount gfn1_xtb_peak_bytes(std::span<const uint8_t> elements);
base::platform::ByteCount gfn2_peak_bytes(std::span<const uint8_t> elements);

// Each throws base::platform::TooLarge when its peak passes the library's limit.
// Elements without parameters count nothing (their refusal comes after).
void require_gfn0_memory(std::span<const uint8_t> elements);
void require_gfn1_memory(std::span<const uint8_t> elements);
void require_gfn1_xtb_memory(std::span<const uint8_t> elements);
void require_gfn2_memory(std::span<const uint8_t> elements);

}  // namespace tessanor::qm::xtb
