#pragma once
// NDDO integrals of PM3 over the Slater-type s and p valence orbitals:
// exact two-centre overlaps, the one-centre two-electron integrals of the
// parameter table, and the two-centre two-electron integrals of the
// multipole model (M. J. S. Dewar and W. Thiel, Theor. Chim. Acta 46, 89
// (1977)), evaluated in the diatomic frame and rotated into the molecular
// one. Orbital order on an atom: s, px, py, pz (hydrogen: s only). Distances
// in bohr, integrals in eV.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/platform/types.hpp"
#include "qm/pm3/params.hpp"

namespace tessanor::qm::pm3::integrals {

// Products of two orbitals of one atom, μ ≤ ν: ss, sx, sy, sz, xx, xy, xz,
// yy, yz, zz.
inline constexpr size_t kPairs = 10;
inline constexpr std::array<std::array<size_t, 4>, 4> kPairIndex = {
    {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}}};
constexpr size_t pair_index(size_t mu, size_t nu) { return kPairIndex[mu][nu]; }

// Charge separations of the sp dipole (dd) and the pp quadrupole (qq), and
// the additive terms ρ0, ρ1, ρ2 that make the monopole, dipole and
// quadrupole self-interactions equal gss, hsp and (gpp − gp2)/2, the last
// floored at 0.1 eV. Bohr.
struct Multipoles {
  double dd = 0.0, qq = 0.0;
  double rho0 = 0.0, rho1 = 0.0, rho2 = 0.0;
};
Multipoles multipoles(const Pm3Params& p);

// PM3 prescribes exact Slater overlaps, not the STO-nG expansion the other
// minimal-basis methods share (wavefunction/sto_ng), hence its own routine.
// Overlap of two normalised Slater orbitals r^{n−1} e^{−ζr} Y_lm on atoms a
// distance r apart along z, both p functions pointing along +z (σ, l = 1
// with pi false) or both along x (π, pi true). By Mulliken's expansion in
// elliptic coordinates, exact.
struct SlaterShell {
  uint8_t n = 1, l = 0;
  double zeta = 0.0;
};
double slater_overlap(const SlaterShell& a, const SlaterShell& b, double r_bohr, bool pi);

// Overlap block ⟨μ_A|ν_B⟩ in the molecular frame, rows s, px, py, pz of A.
using Block4 = std::array<std::array<double, 4>, 4>;
Block4 overlap_block(const Pm3Params& a, const Pm3Params& b, const Vec3& a_bohr, const Vec3& b_bohr);

// (μν|λσ) for four orbitals of one atom.
double one_centre(const Pm3Params& p, size_t mu, size_t nu, size_t lambda, size_t sigma);

// (μν|λσ) with μν on A and λσ on B in the molecular frame, row-major over
// pair_index(μ, ν) × pair_index(λ, σ); a hydrogen uses its ss row or column
// only.
using RepulsionBlock = std::array<double, kPairs * kPairs>;
RepulsionBlock repulsion_block(const Pm3Params& a, const Multipoles& ma, const Pm3Params& b,
                               const Multipoles& mb, const Vec3& a_bohr, const Vec3& b_bohr);

}  // namespace tessanor::qm::pm3::integrals
