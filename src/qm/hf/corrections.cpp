#include "qm/hf/corrections.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "base/platform/units.hpp"
#include "qm/hf/basis.hpp"

namespace tessanor::qm::hf {

namespace {

// Per-element values of the HF-3c corrections in the library's reduced form
// (parametrisation after R. Sure, S. Grimme, J. Comput. Chem. 34, 1672 (2013);
// BJ damping after S. Grimme, S. Ehrlich, L. Goerigk, J. Comput. Chem. 32,
// 1456 (2011)). Indexed by Z − 1; outside a table's range the default holds.
constexpr double kC6Default = 30.0;
constexpr std::array<double, 17> C6_TABLE{
    6.5,                          // H
    30.0, 30.0, 30.0, 30.0,       // He–B
    46.6, 24.2, 15.6, 9.52,       // C, N, O, F
    30.0, 30.0, 30.0, 30.0, 30.0, // Ne–Si
    185.0, 134.0, 94.6,           // P, S, Cl
};
constexpr double kR4R2Default = 5.0;
constexpr std::array<double, 9> R4R2_TABLE{
    2.23,                    // H
    5.0, 5.0, 5.0, 5.0,      // He–B
    7.4, 6.07, 5.14, 4.09,   // C, N, O, F
};
constexpr double kGcpDefault = 0.0073;
constexpr std::array<double, 17> GCP_ENERGY_TABLE{
    0.0005475,                              // H
    0.0073, 0.0073, 0.0073, 0.0073,         // He–B
    0.0082125, 0.006935, 0.00584, 0.00511,  // C, N, O, F
    0.0073, 0.0073, 0.0073, 0.0073, 0.0073, // Ne–Si
    0.01095, 0.0100375, 0.00876,            // P, S, Cl
};

template <size_t N>
double lookup(const std::array<double, N>& table, uint8_t z, double fallback) {
  return (z >= 1 && z <= N) ? table[z - 1] : fallback;
}

// gCP basis-size factor.
double basis_size(uint8_t z) {
  if (z == 1) return 1.0;
  if (z >= 14 && z <= 17) return 9.0;
  return 4.0;
}

template <class PairFn>
void for_each_pair(std::span<const uint8_t> elements, std::span<const Vec3> pos, PairFn&& fn) {
  const size_t n = std::min(elements.size(), pos.size());
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const double dx = pos[i][0] - pos[j][0], dy = pos[i][1] - pos[j][1], dz = pos[i][2] - pos[j][2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (r < 1e-10) continue;
      fn(elements[i], elements[j], r);
    }
  }
}

// fn(i, j, r) per unordered pair as for_each_pair walks them; dE/dr of the
// pair returned by fn goes to both atoms along their separation.
template <class PairFn>
std::vector<double> pair_gradient(std::span<const uint8_t> elements, std::span<const Vec3> pos, PairFn&& de_dr) {
  const size_t n = std::min(elements.size(), pos.size());
  std::vector<double> g(3 * n, 0.0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const double d[3] = {pos[i][0] - pos[j][0], pos[i][1] - pos[j][1], pos[i][2] - pos[j][2]};
      const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      if (r < 1e-10) continue;
      const double f = de_dr(elements[i], elements[j], r) / r;
      for (size_t x = 0; x < 3; ++x) {
        g[3 * i + x] += f * d[x];
        g[3 * j + x] -= f * d[x];
      }
    }
  }
  return g;
}

// C6, C8 and the BJ radius a1·√(C8/C6) + a2 of an element pair (s6 = 1).
struct DispersionPair {
  double c6, c8, r0;
};

constexpr double kS8 = 0.8777, kA1 = 0.4171, kA2 = 2.9149;

DispersionPair dispersion_pair(uint8_t zi, uint8_t zj) {
  const double c6 = std::sqrt(lookup(C6_TABLE, zi, kC6Default) * lookup(C6_TABLE, zj, kC6Default));
  const double c8 = 3.0 * c6 * std::sqrt(lookup(R4R2_TABLE, zi, kR4R2Default) * lookup(R4R2_TABLE, zj, kR4R2Default));
  return {c6, c8, kA1 * std::sqrt(c8 / c6) + kA2};
}

// Exponent and power of the gCP pair decay exp(−a R^b).
constexpr double kGcpAlpha = 1.0265, kGcpBeta = 1.2148;

double gcp_pair_weight(uint8_t zi, uint8_t zj) {
  return lookup(GCP_ENERGY_TABLE, zi, kGcpDefault) * basis_size(zj) + lookup(GCP_ENERGY_TABLE, zj, kGcpDefault) * basis_size(zi);
}

}  // namespace

namespace d3 {
double d3_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  double e6 = 0.0, e8 = 0.0;
  for_each_pair(elements, positions_bohr, [&](uint8_t zi, uint8_t zj, double r) {
    const DispersionPair d = dispersion_pair(zi, zj);
    const double r2 = r * r, q2 = d.r0 * d.r0;
    const double r6 = r2 * (r2 * r2), q6 = q2 * (q2 * q2);
    const double r8 = (r2 * r2) * (r2 * r2), q8 = (q2 * q2) * (q2 * q2);
    e6 -= d.c6 / (r6 + q6);
    e8 += (-kS8 * d.c8) / (r8 + q8);
  });
  return e6 + e8;
}

std::vector<double> d3_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  return pair_gradient(elements, positions_bohr, [](uint8_t zi, uint8_t zj, double r) {
    const DispersionPair d = dispersion_pair(zi, zj);
    const double r2 = r * r, q2 = d.r0 * d.r0;
    const double r6 = r2 * r2 * r2, q6 = q2 * q2 * q2, r8 = r6 * r2, q8 = q6 * q2;
    // d/dr of −c6/(r⁶ + R0⁶) − s8 c8/(r⁸ + R0⁸).
    return d.c6 * 6.0 * r6 / (r * (r6 + q6) * (r6 + q6)) + kS8 * d.c8 * 8.0 * r8 / (r * (r8 + q8) * (r8 + q8));
  });
}
}  // namespace d3

namespace gcp {
double gcp_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  double e = 0.0;
  for_each_pair(elements, positions_bohr, [&](uint8_t zi, uint8_t zj, double r) {
    const double f = std::exp(-kGcpAlpha * std::pow(r, kGcpBeta));
    e += f * lookup(GCP_ENERGY_TABLE, zi, kGcpDefault) * basis_size(zj) +
         f * lookup(GCP_ENERGY_TABLE, zj, kGcpDefault) * basis_size(zi);
  });
  return e;
}

std::vector<double> gcp_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  return pair_gradient(elements, positions_bohr, [](uint8_t zi, uint8_t zj, double r) {
    const double rb = std::pow(r, kGcpBeta);
    return -kGcpAlpha * kGcpBeta * (rb / r) * std::exp(-kGcpAlpha * rb) * gcp_pair_weight(zi, zj);
  });
}
}  // namespace gcp

namespace srb {
namespace {

// DFT-D3 pairwise cut-off radii R0_AB in ångström for the elements of the
// HF-3c basis (S. Grimme, J. Antony, S. Ehrlich, H. Krieg, J. Chem. Phys. 132,
// 154104 (2010); used by the SRB term in R. Sure, S. Grimme, J. Comput. Chem.
// 34, 1672 (2013)). Lower triangle, row by row in the order of the HF-3c
// elements (basis::kElements: H, C, N, O, F, P, S, Cl).
constexpr std::array<double, 36> kCutoffRadiusAngstrom{
    2.1823,                                                          // H-H
    2.4492, 2.9103,                                                  // C-H C-C
    2.3667, 2.7063, 2.6225,                                          // N-H N-C N-N
    2.1768, 2.5697, 2.4846, 2.4817,                                  // O-H O-C O-N O-O
    2.0646, 2.4770, 2.3885, 2.3511, 2.2996,                          // F-H F-C F-N F-O F-F
    2.8304, 3.1245, 3.0465, 2.8727, 2.7664, 3.5017,                  // P-H P-C P-N P-O P-F P-P
    2.6190, 2.9879, 2.9054, 2.8805, 2.7330, 3.3180, 3.3107,          // S-H S-C S-N S-O S-F S-P S-S
    2.4757, 2.8848, 2.7952, 2.7457, 2.6881, 3.1916, 3.1523, 3.1046,  // Cl-H Cl-C Cl-N Cl-O Cl-F Cl-P Cl-S Cl-Cl
};

static_assert(kCutoffRadiusAngstrom.size() == basis::kElements.size() * (basis::kElements.size() + 1) / 2);

std::optional<size_t> element_slot(uint8_t z) {
  const auto it = std::ranges::find(basis::kElements, z);
  if (it == basis::kElements.end()) return std::nullopt;
  return static_cast<size_t>(it - basis::kElements.begin());
}

}  // namespace

std::optional<double> cutoff_radius_bohr(uint8_t zi, uint8_t zj) {
  const auto a = element_slot(zi), b = element_slot(zj);
  if (!a || !b) return std::nullopt;
  const size_t hi = std::max(*a, *b), lo = std::min(*a, *b);
  return kCutoffRadiusAngstrom[hi * (hi + 1) / 2 + lo] * base::platform::units::kAngstromToBohr;
}

double srb_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  double e = 0.0;
  for_each_pair(elements, positions_bohr, [&](uint8_t zi, uint8_t zj, double r) {
    const auto r0 = cutoff_radius_bohr(zi, zj);
    if (!r0) return;
    const double zz = static_cast<double>(zi) * static_cast<double>(zj);
    e -= 0.03 * (zz * std::sqrt(zz)) * std::exp(-0.7 * std::pow(*r0, 0.75) * r);
  });
  return e;
}

std::vector<double> srb_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  return pair_gradient(elements, positions_bohr, [](uint8_t zi, uint8_t zj, double r) {
    const auto r0 = cutoff_radius_bohr(zi, zj);
    if (!r0) return 0.0;
    const double zz = static_cast<double>(zi) * static_cast<double>(zj);
    const double k = 0.7 * std::pow(*r0, 0.75);
    return 0.03 * (zz * std::sqrt(zz)) * k * std::exp(-k * r);
  });
}
}  // namespace srb

}  // namespace tessanor::qm::hf
