// Contracted-Gaussian EHT basis. The three-term expansions are least-squares
// STO-3G fits for a Slater exponent of 1 (W. J. Hehre, R. F. Stewart,
// J. A. Pople, J. Chem. Phys. 51, 2657 (1969); W. J. Hehre, R. Ditchfield,
// R. F. Stewart, J. A. Pople, J. Chem. Phys. 52, 2769 (1970)); the 6s and 6p shells of the
// 5d metals use the six-term STO-6G fits of the Slater-orbital integral code
// (R. F. Stewart, J. Chem. Phys. 52, 431 (1970)), since three-term rows for
// n = 6 do not exist and an empty expansion would never mix.
#include "qm/eht/basis.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/platform/units.hpp"
#include "qm/eht/params.hpp"

namespace tessanor::qm::eht {
namespace {

using base::platform::units::kEhtAngstromToBohr;

using Gaussian = std::pair<double, double>;  // (coefficient, exponent)

// clang-format off
constexpr std::array<Gaussian, 3> kS3[] = {
    {{{0.154329, 2.22766}, {0.535328, 0.405771}, {0.444635, 0.109818}}},     // n = 1
    {{{-0.099967, 2.581058}, {0.399513, 0.532013}, {0.700115, 0.168856}}},   // n = 2
    {{{-0.21962, 0.994203}, {0.225595, 0.231031}, {0.900398, 0.075142}}},    // n = 3
    {{{-0.310438, 0.494718}, {0.015515, 0.120193}, {1.023468, 0.040301}}},   // n = 4
    {{{-0.383204, 0.289515}, {-0.159438, 0.07378}, {1.143456, 0.025335}}},   // n = 5
};
constexpr std::array<Gaussian, 3> kP3[] = {
    {{{0.155916, 2.581058}, {0.607684, 0.532013}, {0.391957, 0.168856}}},    // n = 2
    {{{0.010588, 0.994203}, {0.595167, 0.231031}, {0.462001, 0.075142}}},    // n = 3
    {{{-0.063311, 0.494718}, {0.574459, 0.120193}, {0.499768, 0.040301}}},   // n = 4
    {{{-0.09481, 0.289515}, {0.57052, 0.07378}, {0.49734, 0.025335}}},       // n = 5
};
constexpr std::array<Gaussian, 3> kD3 = {{{0.219767, 2.488296}, {0.655547, 0.798105}, {0.286573, 0.331966}}};
// The d exponents shrink further with the principal quantum number.
constexpr double kDFactor[] = {1.0, 0.5625, 0.36};  // n = 3, 4, 5

constexpr std::array<Gaussian, 6> kS6 = {{{0.004554359511, 0.5800292686}, {0.05286443143, 0.2718262251},
                                          {-0.7561016358, 0.07938523262}, {-0.226980382, 0.04975088254},
                                          {1.332494651, 0.02983643556}, {0.3622518293, 0.01886067216}}};
constexpr std::array<Gaussian, 6> kP6 = {{{0.00278272368, 0.6696537714}, {-0.128288778, 0.1395089793},
                                          {-0.2266255943, 0.0816389496}, {0.4682259383, 0.04586329272},
                                          {0.6752048848, 0.02961305556}, {0.1091534212, 0.01882221321}}};
// clang-format on

constexpr const char* kPSuffix[] = {"x", "y", "z"};
constexpr const char* kDSuffix[] = {"xy", "xz", "yz", "x2-y2", "z2"};

// Exponents become α · ζ² · factor, multiplied in that order.
std::vector<std::pair<double, double>> primitives_for(uint8_t n, uint8_t l, double zeta) {
  const double z2 = zeta * zeta;
  if (l == 0) {
    if (n >= 1 && n <= 5) return scale_sto_exponents(kS3[n - 1], z2, 1.0);
    if (n == 6) return scale_sto_exponents(kS6, z2, 1.0);
  } else if (l == 1) {
    if (n >= 2 && n <= 5) return scale_sto_exponents(kP3[n - 2], z2, 1.0);
    if (n == 6) return scale_sto_exponents(kP6, z2, 1.0);
  } else if (l == 2) {
    if (n >= 3 && n <= 5) return scale_sto_exponents(kD3, z2, kDFactor[n - 3]);
  }
  return {};
}

}  // namespace

std::vector<std::pair<double, double>> scale_sto_exponents(std::span<const std::pair<double, double>> primitives,
                                                           double zeta_sq, double scale) {
  std::vector<std::pair<double, double>> out;
  out.reserve(primitives.size());
  for (const auto& [coefficient, exponent] : primitives) out.emplace_back(coefficient, exponent * zeta_sq * scale);
  return out;
}

wavefunction::sto_ng::Contraction contraction(const EhtBasisFunction& f) {
  namespace sto_ng = wavefunction::sto_ng;
  std::vector<sto_ng::Primitive> primitives;
  primitives.reserve(f.primitives.size());
  for (const auto& [coefficient, exponent] : f.primitives) primitives.push_back({exponent, coefficient});
  // ζ = 1: the exponents carry ζ² (and the d factor) already. The shared
  // angular functions count m from 0.
  const auto m = static_cast<uint8_t>(f.m + static_cast<int8_t>(f.l));
  return sto_ng::contract(primitives, 1.0, sto_ng::cartesian_terms(f.l, m), f.center);
}

size_t basis_size(std::span<const uint8_t> elements) {
  size_t n = 0;
  for (const uint8_t z : elements) {
    const EhtElementParams* params = has_eht_params(z);
    if (params == nullptr) continue;
    for (const EhtOrbital& orb : params->orbitals)
      if (orb.l <= 2) n += 2 * size_t{orb.l} + 1;
  }
  return n;
}

std::vector<EhtBasisFunction> build_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  std::vector<EhtBasisFunction> basis;
  const size_t n_atoms = std::min(elements.size(), positions.size());
  for (size_t a = 0; a < n_atoms; ++a) {
    const EhtElementParams* params = has_eht_params(elements[a]);
    if (params == nullptr) continue;
    const Vec3 center = {positions[a][0] * kEhtAngstromToBohr, positions[a][1] * kEhtAngstromToBohr,
                         positions[a][2] * kEhtAngstromToBohr};
    for (const EhtOrbital& orb : params->orbitals) {
      if (orb.l > 2) continue;
      const auto primitives = primitives_for(orb.n, orb.l, orb.zeta);
      const int count = 2 * orb.l + 1;
      for (int k = 0; k < count; ++k) {
        EhtBasisFunction f;
        f.label = fmt::format("{}_{}", params->symbol, orb.label);
        if (orb.l == 1) f.label += kPSuffix[k];
        if (orb.l == 2) f.label += kDSuffix[k];
        f.primitives = primitives;
        f.atom_index = a;
        f.center = center;
        f.vsip = orb.vsip_ev;
        f.zeta = orb.zeta;
        f.n = orb.n;
        f.l = orb.l;
        f.m = static_cast<int8_t>(k - orb.l);
        basis.push_back(std::move(f));
      }
    }
  }
  return basis;
}

}  // namespace tessanor::qm::eht
