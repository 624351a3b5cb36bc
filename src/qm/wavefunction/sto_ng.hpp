#pragma once
// Overlap, dipole and traceless quadrupole integrals between two Slater-type
// orbitals, each replaced by a least-squares STO-nG Gaussian expansion and
// written in Cartesian monomials, as GFN1 and GFN2 use them; EHT takes its
// basis from the same table (`expansion`) and its overlaps from `contract`. The moments are taken about the
// first function's centre. The simple tight-binding model and
// PM3 prescribe other formulas (a closed-form 1s-type model overlap, exact
// Slater overlaps) and keep them in their own folders.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::qm::wavefunction::sto_ng {

// One Gaussian primitive of an expansion for a Slater exponent of 1; for
// exponent ζ the exponent is scaled by ζ², the coefficient (for normalised
// primitives) stays.
struct Primitive {
  double alpha = 0.0;
  double coefficient = 0.0;
};

// x^i y^j z^k with its coefficient in a real angular function.
struct CartesianTerm {
  uint8_t i = 0, j = 0, k = 0;
  double coefficient = 0.0;
};

struct MultipoleIntegrals {
  double overlap = 0.0;
  double dipole_x = 0.0, dipole_y = 0.0, dipole_z = 0.0;
  double quad_xx = 0.0, quad_xy = 0.0, quad_yy = 0.0, quad_xz = 0.0, quad_yz = 0.0, quad_zz = 0.0;
};

// Expansion of the shell (n, l) with g primitives: g = 4 and g = 6 follow the
// STO-4G and STO-6G sets (6s, 6p only; other shells fall back to STO-4G),
// any other g the STO-3G sets; shells without a set of their own take 1s.
std::span<const Primitive> expansion(uint8_t n, uint8_t l, uint8_t g);

// The set of exactly g primitives where one is tabulated: STO-6G for 1s … 5d
// (as GFN1-xTB uses them) and 6s, 6p; other (n, l, g) as `expansion`.
std::span<const Primitive> stewart_expansion(uint8_t n, uint8_t l, uint8_t g);

// The g = 6 choice as a list.
std::vector<Primitive> sto6g_expansion(uint8_t n, uint8_t l);

// Real angular part (l, m) in Cartesian monomials; l ≥ 3 or m out of range is
// evaluated as an s function. With normalised Cartesian primitives each of
// the five d combinations is normalised.
std::vector<CartesianTerm> cartesian_terms(uint8_t l, uint8_t m);

// A contracted function prepared for the pair integrals: exponents with ζ²
// applied (pass ζ = 1 for exponents already scaled), the normalisation of
// every (term, primitive).
struct Contraction {
  Vec3 centre{};  // bohr
  std::vector<double> alpha;
  std::vector<double> coefficient;
  std::vector<CartesianTerm> terms;
  std::vector<double> norm;  // [term · primitives + primitive]
  double alpha_min = 0.0;
};

Contraction contract(std::span<const Primitive> primitives, double zeta, std::span<const CartesianTerm> terms,
                     const Vec3& centre);

// ⟨a|b⟩ alone: the overlap field of `multipoles`, bit for bit, skipping pairs
// too far apart for any primitive product to survive exp().
double overlap(const Contraction& a, const Contraction& b);
MultipoleIntegrals multipoles(const Contraction& a, const Contraction& b);

// Derivatives of the ten `multipoles` integrals with respect to b's centre,
// the moment origin staying at a's centre: [integral][x, y, z] in the order
// overlap, dipole x, y, z, quadrupole xx, xy, yy, xz, yz, zz. The integrals
// depend on the centres only through A − B, so the derivative with respect
// to A (origin moving with it) is the negative. Zero where `overlap` skips
// the pair.
using MultipoleDerivatives = std::array<std::array<double, 3>, 10>;
MultipoleDerivatives multipole_derivatives(const Contraction& a, const Contraction& b);

// `multipole_derivatives` of every function of shell a with every function of
// shell b, into out[i·|b| + j], equal to it to rounding: the functions of a
// shell share their centre, exponents and coefficients (they differ in their
// angular terms), so the exponentials and 1-D factors are formed once per
// primitive pair, the latter by recurrence rather than by expanding each
// product polynomial. Primitive pairs with αβ/(α + β)·|A − B|² above
// exponent_cutoff are left out: at the default, where exp() underflows to
// zero, that loses nothing. Throws std::invalid_argument when out's size is
// not |a|·|b| or a shell's functions differ in their primitives.
void shell_multipole_derivatives(std::span<const Contraction> a, std::span<const Contraction> b,
                                 std::span<MultipoleDerivatives> out, double exponent_cutoff = 750.0);

// The overlap's derivative alone with respect to b's centre (the first row of
// `multipole_derivatives`, without the moments).
Vec3 overlap_derivative(const Contraction& a, const Contraction& b);

// Centres in bohr. The contracted functions are not renormalised.
MultipoleIntegrals sto_ng_integrals(uint8_t n_a, uint8_t l_a, uint8_t m_a, const Vec3& centre_a, uint8_t g_a,
                                    uint8_t n_b, uint8_t l_b, uint8_t m_b, const Vec3& centre_b, uint8_t g_b,
                                    double zeta_a, double zeta_b);

}  // namespace tessanor::qm::wavefunction::sto_ng
