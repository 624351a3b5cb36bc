// Contracted-Gaussian EHT basis. Every function is its Slater orbital's
// least-squares STO-nG expansion, taken from the one table the Gaussian
// integral code holds (R. F. Stewart, J. Chem. Phys. 52, 431 (1970)): three
// terms for the n = 1–5 shells, six for 6s and 6p, for which no three-term
// rows exist and an empty expansion would never mix.
#include "qm/eht/basis.hpp"

#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/platform/units.hpp"
#include "qm/eht/params.hpp"

namespace tessanor::qm::eht {
namespace {

using base::platform::units::kEhtAngstromToBohr;

constexpr const char* kPSuffix[] = {"x", "y", "z"};
constexpr const char* kDSuffix[] = {"xy", "xz", "yz", "x2-y2", "z2"};

// The published expansion of (n, l), exponents scaled by ζ²: the STO-3G
// rows for the valence shells the table has (s for n = 1–5, p for n = 2–5,
// d for n = 3–5), STO-6G for 6s and 6p; any other shell stays empty.
std::vector<std::pair<double, double>> primitives_for(uint8_t n, uint8_t l, double zeta) {
  namespace sto_ng = wavefunction::sto_ng;
  const bool sto3g = (l == 0 && n >= 1 && n <= 5) || (l == 1 && n >= 2 && n <= 5) || (l == 2 && n >= 3 && n <= 5);
  const bool sto6g = n == 6 && l <= 1;
  if (!sto3g && !sto6g) return {};
  std::vector<std::pair<double, double>> unit;
  for (const sto_ng::Primitive& p : sto_ng::expansion(n, l, sto3g ? 3 : 6)) unit.emplace_back(p.coefficient, p.alpha);
  return scale_sto_exponents(unit, zeta * zeta, 1.0);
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
  // ζ = 1: the exponents carry ζ² already. The shared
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
