#pragma once
// The three geometry-only pair corrections of HF-3c (positions in bohr,
// energies in hartree, gradients in hartree/bohr). Each walks the unordered atom pairs once and skips
// pairs closer than 1e-10 bohr; one atom or none gives 0.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::qm::hf::d3 {
// Becke–Johnson-damped C6/C8 dispersion with fixed per-element C6 (no
// coordination dependence): s6 = 1, s8 = 0.8777, a1 = 0.4171, a2 = 2.9149.
double d3_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);
// Its gradient, hartree/bohr, 3 values per atom (the C6 do not move with the
// geometry, so there is no coordination-number term).
std::vector<double> d3_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);
}  // namespace tessanor::qm::hf::d3

namespace tessanor::qm::hf::gcp {
// Σ_pairs exp(−1.0265 R^1.2148) (e_i n_j + e_j n_i): a bare exponential
// basis-set-superposition term.
double gcp_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);
// Its gradient, hartree/bohr, 3 values per atom.
std::vector<double> gcp_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);
}  // namespace tessanor::qm::hf::gcp

namespace tessanor::qm::hf::srb {
// The DFT-D3 cut-off radius R0_AB of an element pair in bohr; none when
// either element lies outside H, C, N, O, F, P, S, Cl.
std::optional<double> cutoff_radius_bohr(uint8_t zi, uint8_t zj);

// −Σ_pairs 0.03 (Z_i Z_j)^(3/2) exp(−0.7 R0_ij^(3/4) R), R0_ij the pair's
// cut-off radius: the attractive short-range term that shortens the bonds the
// minimal basis makes too long (Sure, Grimme, J. Comput. Chem. 34, 1672
// (2013)). A pair without a published radius adds nothing (HF-3c refuses
// those elements before it gets here). Never positive.
double srb_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);
// Its gradient, hartree/bohr, 3 values per atom.
std::vector<double> srb_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);
}  // namespace tessanor::qm::hf::srb
