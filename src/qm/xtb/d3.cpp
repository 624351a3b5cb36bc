// D3(BJ) two-body dispersion with coordination-number dependent C6.
#include "qm/xtb/d3.hpp"

#include <algorithm>
#include <cmath>

#include "qm/xtb/d3_reference.hpp"
#include "qm/xtb/pair_gradient.hpp"

namespace tessanor::qm::xtb::d3 {
namespace {

constexpr double kCnSteepness = 16.0;
constexpr double kCnCutoff = 25.0;          // bohr
constexpr double kDispersionCutoff = 50.0;  // bohr
constexpr double kWeightExponent = 4.0;

// Does no range check: z must be one that supports() accepts, since z = 0 or z above kMaxElement
// would index outside the table.
const data::ElementData& element(uint8_t z) { return data::kElements[z - 1]; }

// Offset of the pair (a ≤ b) block in data::kC6, by Z.
const std::vector<size_t>& pair_offsets() {
  // Built on first use under the language's one-time initialisation of local statics, and never
  // freed, so it stays valid during program exit.
  static const std::vector<size_t>* offsets = [] {
    auto* o = new std::vector<size_t>(data::kMaxElement * (data::kMaxElement + 1) / 2 + 1, 0);
    size_t k = 0, at = 0;
    // This loop order, (1,1), (1,2), (2,2), (1,3) and so on, fixes the pair index that
    // reference_c6 computes; the two must change together.
    for (size_t b = 1; b <= data::kMaxElement; ++b)
      for (size_t a = 1; a <= b; ++a) {
        (*o)[k++] = at;
        at += static_cast<size_t>(element(static_cast<uint8_t>(a)).n_ref) * element(static_cast<uint8_t>(b)).n_ref;
      }
    (*o)[k] = at;
    return o;
  }();
  return *offsets;
}

// Reference i of za with reference j of zb.
double reference_c6(uint8_t za, uint8_t zb, size_t i, size_t j) {
  // Blocks exist only for the lighter element first, so the reference indices have to swap along
  // with the elements.
  if (za > zb) {
    std::swap(za, zb);
    std::swap(i, j);
  }
  // For za = 1 and zb = 3 this is 0 + 3·2/2 = 3, the fourth block, after (1,1), (1,2) and (2,2).
  const size_t pair = static_cast<size_t>(za - 1) + static_cast<size_t>(zb) * (zb - 1) / 2;
  // Within a block the reference of the heavier element runs fastest.
  return data::kC6[pair_offsets()[pair] + i * element(zb).n_ref + j];
}

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The counting function and its derivative with the distance.
struct Count {
  double value = 0.0, d_dr = 0.0;
};

// Close to 1 for r well below rc, exactly 0.5 at r = rc, and about 0.0003 at r = 2·rc, where e =
// exp(8). The derivative is never positive: a growing distance lowers the count.
Count count(uint8_t za, uint8_t zb, double r) {
  const double rc = element(za).covalent_radius + element(zb).covalent_radius;
  const double e = std::exp(-kCnSteepness * (rc / r - 1.0));
  return {1.0 / (1.0 + e), -kCnSteepness * rc * e / (r * r * (e + 1.0) * (e + 1.0))};
}

// Reference weights of one atom and their derivatives with its CN. Where
// the Gaussians all underflow, the reference of the largest CN takes it all.
struct Weights {
  std::array<double, data::kMaxReferences> w{}, dw{};
};

Weights weights(uint8_t z, double cn) {
  const auto& e = element(z);
  Weights out;
  std::array<double, data::kMaxReferences> g{};
  double sum = 0.0, dsum = 0.0;
  for (size_t i = 0; i < e.n_ref; ++i) {
    const double d = e.reference_cn[i] - cn;
    g[i] = std::exp(-kWeightExponent * d * d);
    sum += g[i];
    // d is reference minus actual CN, so the derivative of the Gaussian with the CN carries a plus
    // sign.
    dsum += 2.0 * kWeightExponent * d * g[i];
  }
  // Infinite when the Gaussians have all underflowed to zero. The weights then come out as 0·∞,
  // not a number, which the isfinite tests below turn into the fallback; a build that assumes
  // finite arithmetic could drop those tests.
  const double norm = 1.0 / sum;
  const double cn_max = *std::max_element(e.reference_cn.begin(), e.reference_cn.begin() + e.n_ref);
  for (size_t i = 0; i < e.n_ref; ++i) {
    const double d = e.reference_cn[i] - cn;
    double w = g[i] * norm;
    if (!std::isfinite(w)) w = e.reference_cn[i] == cn_max ? 1.0 : 0.0;
    // Quotient rule for g/sum: the second term accounts for the change of the normalisation.
    double dw = 2.0 * kWeightExponent * d * g[i] * norm - g[i] * dsum * norm * norm;
    if (!std::isfinite(dw)) dw = 0.0;
    out.w[i] = w;
    out.dw[i] = dw;
  }
  return out;
}

// C6 of a pair and its derivatives with either CN.
struct PairC6 {
  double c6 = 0.0, d_cn_a = 0.0, d_cn_b = 0.0;
};

// The pair's C6 is the average of the reference values under the two atoms' weights. Replacing one
// atom's weights by their derivatives gives the derivative with that atom's CN, as the other
// atom's weights do not depend on it.
PairC6 pair_c6(uint8_t za, uint8_t zb, const Weights& wa, const Weights& wb) {
  PairC6 out;
  for (size_t i = 0; i < element(za).n_ref; ++i)
    for (size_t j = 0; j < element(zb).n_ref; ++j) {
      const double ref = reference_c6(za, zb, i, j);
      out.c6 += wa.w[i] * wb.w[j] * ref;
      out.d_cn_a += wa.dw[i] * wb.w[j] * ref;
      out.d_cn_b += wa.w[i] * wb.dw[j] * ref;
    }
  return out;
}

// The damped pair sum per unit C6, −[s6·t6 + s8·rr·t8], and its derivative
// with the distance.
struct Damped {
  double value = 0.0, d_dr = 0.0;
};

Damped damped(uint8_t za, uint8_t zb, double r, const Damping& p) {
  const double rr = 3.0 * element(za).r4r2 * element(zb).r4r2;
  const double r0 = p.a1 * std::sqrt(rr) + p.a2;
  const double r0_2 = r0 * r0, r0_6 = r0_2 * r0_2 * r0_2, r0_8 = r0_6 * r0_2;
  const double r2 = r * r, r4 = r2 * r2, r6 = r4 * r2, r8 = r4 * r4;
  const double t6 = 1.0 / (r6 + r0_6), t8 = 1.0 / (r8 + r0_8);
  // Differentiating −1/(r⁶ + r0⁶) gives +6r⁵/(r⁶ + r0⁶)², written here as r6 / r · t6²; the r⁸
  // term follows the same pattern. C6 is left out, so callers multiply it in.
  return {-(p.s6 * t6 + p.s8 * rr * t8), p.s6 * 6.0 * r6 / r * t6 * t6 + p.s8 * rr * 8.0 * r8 / r * t8 * t8};
}

}  // namespace

bool supports(uint8_t z) { return z >= 1 && z <= data::kMaxElement; }

std::vector<double> coordination_numbers(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  const size_t n = elements.size();
  std::vector<double> cn(n, 0.0);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < i; ++j) {
      const double r = distance(positions_bohr[i], positions_bohr[j]);
      // Skips pairs beyond the cutoff and atoms closer than 1e-6 bohr, for which rc / r would blow
      // up.
      if (r > kCnCutoff || r * r < 1e-12) continue;
      const double f = count(elements[i], elements[j], r).value;
      cn[i] += f;
      cn[j] += f;
    }
  return cn;
}

void add_coordination_number_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                                      std::span<const double> d_energy_d_cn, std::span<double> gradient) {
  // Moving atom a changes the pair's count in the CN of both atoms, hence the sum of the two
  // dE/dCN. The returned vector is the derivative with a's position.
  add_pair_gradient(elements.size(), gradient, [&](size_t a, size_t b) -> Vec3 {
    const Vec3& pa = positions_bohr[a];
    const Vec3& pb = positions_bohr[b];
    const Vec3 d{pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
    const double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Must match the test in coordination_numbers, or the gradient would cover pairs the CN does
    // not count.
    if (r > kCnCutoff || r * r < 1e-12) return {};
    const double f = (d_energy_d_cn[a] + d_energy_d_cn[b]) * count(elements[a], elements[b], r).d_dr / r;
    return {f * d[0], f * d[1], f * d[2]};
  });
}

double dispersion(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr, std::span<const double> cn,
                  const Damping& damping, std::span<double> gradient, std::span<double> d_energy_d_cn) {
  const size_t n = elements.size();
  std::vector<Weights> w(n);
  for (size_t a = 0; a < n; ++a) w[a] = weights(elements[a], cn[a]);
  // The gradient span alone switches derivatives on; d_energy_d_cn must then hold n entries too,
  // since it is written without a check.
  const bool derivatives = !gradient.empty();
  double energy = 0.0;
  for (size_t a = 0; a < n; ++a)
    for (size_t b = 0; b < a; ++b) {
      const double r = distance(positions_bohr[a], positions_bohr[b]);
      if (r > kDispersionCutoff || r * r < 1e-16) continue;
      const PairC6 c = pair_c6(elements[a], elements[b], w[a], w[b]);
      const Damped d = damped(elements[a], elements[b], r, damping);
      energy += c.c6 * d.value;
      if (!derivatives) continue;
      // Only collected here. The caller has to pass these sums to add_coordination_number_gradient
      // to complete the gradient, because the position derivative below holds the CNs fixed.
      d_energy_d_cn[a] += c.d_cn_a * d.value;
      d_energy_d_cn[b] += c.d_cn_b * d.value;
    }
  if (derivatives)
    add_pair_gradient(n, gradient, [&](size_t a, size_t b) -> Vec3 {
      const Vec3& pa = positions_bohr[a];
      const Vec3& pb = positions_bohr[b];
      const Vec3 v{pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
      const double r = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
      if (r > kDispersionCutoff || r * r < 1e-16) return {};
      // The division by r turns v into a unit vector. C6 enters as a constant, its CN dependence
      // being in d_energy_d_cn.
      const double f = pair_c6(elements[a], elements[b], w[a], w[b]).c6 * damped(elements[a], elements[b], r, damping).d_dr / r;
      return {f * v[0], f * v[1], f * v[2]};
    });
  return energy;
}

}  // namespace tessanor::qm::xtb::d3
