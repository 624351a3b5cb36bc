#pragma once
// The Obara–Saika / McMurchie–Davidson kernel shared by every integral over
// Cartesian Gaussians of the Gaussian-basis methods: the one-dimensional
// overlap recurrence, the Hermite expansion coefficients of a product of two
// Gaussians, the Hermite Coulomb integrals R_tuv, and the primitive
// normalisation.
#include <array>
#include <cstdint>

namespace tessanor::scf {

// Highest Cartesian power per function the kernels accept, and the highest
// total angular momentum of a Hermite Coulomb table (four such functions).
inline constexpr uint32_t kMaxPower = 3;
inline constexpr uint32_t kMaxHermite = 4 * kMaxPower;

// N(α, lx, ly, lz) = (2α/π)^(3/4) · (4α)^(L/2) / √((2lx−1)!!(2ly−1)!!(2lz−1)!!).
double primitive_norm(double alpha, uint32_t lx, uint32_t ly, uint32_t lz);

namespace gaussian_integrals {

// S(la, lb) of the one-dimensional Obara–Saika recurrence started from s00,
// with pa = P − A, pb = P − B and the exponent sum p.
double overlap_1d(uint32_t la, uint32_t lb, double pa, double pb, double p, double s00);

// E^{i,j}_t for i ≤ la, j ≤ lb, t ≤ i + j (McMurchie–Davidson, no exponential
// prefactor), read as e[i][j][t].
struct HermiteTable {
  std::array<std::array<std::array<double, 2 * kMaxPower + 1>, kMaxPower + 1>, kMaxPower + 1> e{};
};
void hermite_table(uint32_t la, uint32_t lb, double pa, double pb, double p, HermiteTable& out);

// R_tuv for t + u + v ≤ l_total from F_0 … F_l_total at T, the exponent
// (p for nuclear attraction, ρ for repulsion) and the vector (x, y, z):
// R^(n)_000 = (−2·exponent)^n F_n, raised by the three recurrences.
struct HermiteCoulomb {
  static constexpr uint32_t kStride = kMaxHermite + 1;
  std::array<double, kStride * kStride * kStride> r;
  double operator()(uint32_t t, uint32_t u, uint32_t v) const { return r[(t * kStride + u) * kStride + v]; }
};
void hermite_coulomb(uint32_t l_total, double exponent, double x, double y, double z, const double* boys,
                     HermiteCoulomb& out);

}  // namespace gaussian_integrals

}  // namespace tessanor::scf
