/*
 * Computes a dispersion energy whose pair coefficients depend on atomic charges, together with its
 * charge potential and nuclear gradient. build_model does the work that depends on geometry alone:
 * coordination numbers, C6 values between the references of each two species, and a damped matrix
 * over (atom, reference) slots. reference_weights then turns charges into weights on those
 * references, so pairwise_energy and charge_potential need only a matrix product when charges
 * change. The three-body term uses zero-charge weights and is therefore independent of the
 * charges. Later calls must receive the positions the model was built from, and elements outside
 * the data table have no references and contribute nothing.
 */
#include "qm/xtb/d4.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/pool.hpp"
#include "qm/xtb/d4_data.hpp"
#include "qm/xtb/pair_gradient.hpp"

namespace tessanor::qm::xtb::d4 {
namespace {

// e³, the limit of charge_scale's outer exponential as its inner one vanishes; it has to follow
// any change of kChargeHeight.
constexpr double kE3 = 20.085536923187668;
// 3/π, the prefactor of the Casimir–Polder integral that gives C6 from two polarisabilities.
constexpr double kThreeOverPi = 0.954929658551372;
constexpr double kCnSteepness = 7.5;
// The square of 30 bohr, compared with squared distances so that rejected pairs need no square
// root.
constexpr double kCnCutoffSquared = 900.0;
// The electronegativity factor of the covalent count.
constexpr double kEnK4 = 4.10451, kEnK5 = 19.08857, kEnK6 = 2.0 * 11.28174 * 11.28174;
constexpr double kPairCutoff = 50.0, kPairCutoffSquared = kPairCutoff * kPairCutoff;
constexpr double kAtmCutoff = 25.0, kAtmCutoffSquared = kAtmCutoff * kAtmCutoff;
// Both cutoffs end smoothly, as tblite's D4 does by default: a pair's terms
// are switched off over the last kSwitchWidth (bohr) before the cutoff, so
// that the energy stays continuous where a pair crosses it. A hard end left
// steps of 1.3e-6 Eh (and forces 3.2e-5 Eh/bohr off) in drug-sized
// molecules 25 bohr long.
constexpr double kSwitchWidth = 0.05;
// Squared distance at which switching begins, 49.95² = 2495.0025 for pairs. Comparing squares lets
// the large majority of terms skip the switch and its square root.
constexpr double kPairSwitchStart = (kPairCutoff - kSwitchWidth) * (kPairCutoff - kSwitchWidth);
constexpr double kAtmSwitchStart = (kAtmCutoff - kSwitchWidth) * (kAtmCutoff - kSwitchWidth);
constexpr double kA1 = 0.52;
constexpr double kA2 = 5.0;
constexpr double kS8 = 2.7;
constexpr double kS9 = 5.0;
constexpr double kGaussianSteepness = 6.0;
constexpr double kChargeHeight = 3.0;
constexpr double kChargeSteepness = 2.0;
// Atoms per pool task. Each parallel loop gives an atom its own outputs and
// sums in the serial order, so no result depends on the thread count.
constexpr size_t kAtomGrain = 4;
// Three-body terms computed ahead of their ordered sum (bounds the buffer).
constexpr size_t kAtmTermsPerBatch = size_t{1} << 22;

// Null marks an element without data. Callers either test for it or first check reference_count,
// which is 0 in that case.
const data::ElementData* element(uint8_t z) {
  if (z < 1 || z > data::kMaxElement) return nullptr;
  return &data::kElements[z - 1];
}

// Unchecked: valid only for a z that element() knows and for r below kMaxReferences. Entries from
// reference_count(z) on are not read.
const data::ReferenceData& reference(uint8_t z, size_t r) { return data::kReferences[(z - 1) * kMaxReferences + r]; }

// The switch at distance r before `cutoff`, and its derivative with r: the
// quintic smoothstep of x = (cutoff − r)/width, 1 from width before the cutoff
// on. Only called for pairs past that start.
struct Switch {
  double value = 1.0, derivative = 0.0;
};

// At r = 49.975 with cutoff 50, x is 0.5 and the value 0.125·(10 − 6) = 0.5. The slope is zero at
// both ends of the interval, so forces stay continuous as well as the energy. The derivative is
// negative inside because x falls as r grows.
Switch cutoff_switch(double r, double cutoff) {
  if (r >= cutoff) return {0.0, 0.0};
  const double x = (cutoff - r) / kSwitchWidth;
  if (x >= 1.0) return {};
  return {x * x * x * (10.0 + x * (-15.0 + 6.0 * x)), -30.0 * x * x * (1.0 - x) * (1.0 - x) / kSwitchWidth};
}

double squared_distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// The atoms before a within the three-body cutoff of it, in order: the
// triples (a > b > c) of a row take b and c from them alone, in the order
// of the sweep over all b and c, which skips the others.
template <class InRange>
std::vector<size_t> near_below(std::span<const Vec3> positions, size_t a, InRange&& in_range) {
  // Filled in ascending order, which the three-body loops rely on: they stop at the first c that
  // is not below b.
  std::vector<size_t> near;
  for (size_t c = 0; c < a; ++c)
    if (in_range(squared_distance(positions[a], positions[c]))) near.push_back(c);
  return near;
}

// ζ(q) of the charge scaling, with its derivative; q + Zeff ≤ 0 is the
// saturated limit e³ (at exactly 0 the formula's derivative would be 0/0).
std::pair<double, double> charge_scale(double q_ref, double q, double zeff, double hardness) {
  const double q_mod = q + zeff;
  // Written as a negated comparison so that a NaN charge also takes this branch.
  if (!(q_mod > 0.0)) return {kE3, 0.0};
  const double big_q = zeff + q_ref;
  // At q = q_ref the ratio is 1, so t = 1 and ζ = 1: an atom at its reference charge keeps its
  // weight. With positive hardness and big_q, a more positive charge makes t exceed 1 and ζ fall
  // below 1, and a more negative one raises ζ towards e³.
  const double t = std::exp(kChargeSteepness * hardness * (1.0 - big_q / q_mod));
  const double zeta = std::exp(kChargeHeight * (1.0 - t));
  // Chain rule through both exponentials; big_q / q_mod² comes from differentiating −big_q /
  // q_mod.
  const double dzeta = big_q * (-kChargeHeight * kChargeSteepness * hardness) * t * zeta / (q_mod * q_mod);
  return {zeta, dzeta};
}

// Polarisabilities of a species' references at each frequency. The data hold them for whole
// reference systems, so the share of the secondary partner, hcount times its scaled
// polarisability, is subtracted before the rest is scaled by ascale.
std::array<std::array<double, kFrequencies>, kMaxReferences> species_alphas(uint8_t z) {
  std::array<std::array<double, kFrequencies>, kMaxReferences> alpha{};
  const size_t n_ref = reference_count(z);
  for (size_t r = 0; r < n_ref; ++r) {
    const auto& ref = reference(z, r);
    std::array<double, kFrequencies> beta{};
    const size_t s = ref.refsys;
    // refsys 0 means there is no partner to subtract, and beta stays zero.
    if (s >= 1) {
      const auto* sec = element(static_cast<uint8_t>(std::min<size_t>(s, data::kMaxElement)));
      const double q_mod = ref.refh + sec->zeff;
      // The same charge scaling as charge_scale, with the partner's neutral atom as reference and
      // refh as its charge.
      const double zeta =
          q_mod >= 0.0 ? std::exp(3.0 * (1.0 - std::exp(2.0 * sec->hardness * (1.0 - sec->zeff / q_mod)))) : kE3;
      if (s < data::kSecondarySystems)
        for (size_t k = 0; k < kFrequencies; ++k)
          beta[k] = zeta * data::kSecondary[s].sscale * data::kSecondary[s].alpha[k];
    }
    // The subtraction can overshoot at some frequencies. Clipping at zero keeps a negative
    // polarisability out of the C6 integral.
    for (size_t k = 0; k < kFrequencies; ++k)
      alpha[r][k] = std::max(ref.ascale * (ref.alpha[k] - ref.hcount * beta[k]), 0.0);
  }
  return alpha;
}

// Symmetric in a and b, so both atoms of a pair count each other equally. Equal
// electronegativities give 4.10451·exp(−19.08857²/254.56) ≈ 0.98, and the factor falls as they
// differ.
double electronegativity_factor(const data::ElementData& a, const data::ElementData& b) {
  const double d = std::fabs(a.en - b.en) + kEnK5;
  return kEnK4 * std::exp(-d * d / kEnK6);
}

// An exact comparison is enough here, because the clipping in species_alphas yields exact zeros.
bool all_zero(const std::array<double, kFrequencies>& a) {
  return std::all_of(a.begin(), a.end(), [](double v) { return v == 0.0; });
}

}  // namespace

size_t reference_count(uint8_t z) {
  const auto* e = element(z);
  return e == nullptr ? 0 : e->n_ref;
}

std::vector<double> coordination_numbers(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  const size_t n = elements.size();
  std::vector<double> cn(n, 0.0);
  // Each pair is evaluated twice, once from either atom, so that task i writes cn[i] and nothing
  // else.
  base::platform::parallel_for(n, kAtomGrain, [&](size_t i) {
    const auto* ei = element(elements[i]);
    if (ei == nullptr) return;
    for (size_t j = 0; j < n; ++j) {
      const auto* ej = element(elements[j]);
      if (j == i || ej == nullptr) continue;
      const double r2 = squared_distance(positions_bohr[i], positions_bohr[j]);
      // Drops coincident atoms and distant pairs; add_gradient repeats this test and must stay in
      // step with it.
      if (r2 < 1e-15 || r2 > kCnCutoffSquared) continue;
      // Zero when the distance equals the sum of the radii, where the pair counts half of its
      // electronegativity factor.
      const double x = -kCnSteepness * (std::sqrt(r2) / (ei->rcov_bohr + ej->rcov_bohr) - 1.0);
      cn[i] += electronegativity_factor(*ei, *ej) * (0.5 * std::erf(x) + 0.5);
    }
  });
  return cn;
}

D4Model build_model(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr) {
  D4Model m;
  const size_t n = elements.size();
  m.elements.assign(elements.begin(), elements.end());
  m.n_atoms = n;
  m.cn = coordination_numbers(elements, positions_bohr);
  m.species_index.resize(n);
  for (size_t a = 0; a < n; ++a) {
    const auto it = std::find(m.species.begin(), m.species.end(), elements[a]);
    // For a new element the iterator is at the end, so this is the index push_back is about to
    // fill. It has to be taken first, since push_back can invalidate the iterator.
    m.species_index[a] = static_cast<size_t>(it - m.species.begin());
    if (it == m.species.end()) m.species.push_back(elements[a]);
  }
  const size_t p = m.species.size();
  // Tables are kept per species, not per atom, so their cost does not grow with repeated elements.
  for (const uint8_t z : m.species) m.reference_alphas.push_back(species_alphas(z));

  constexpr size_t kR2 = kMaxReferences * kMaxReferences;
  // Laid out by species pair, then by reference of the first and of the second species. The stride
  // is kMaxReferences even for elements with fewer references, and the unused entries stay zero.
  m.c6_reference.assign(p * p * kR2, 0.0);
  for (size_t a = 0; a < p; ++a)
    for (size_t b = 0; b < p; ++b)
      for (size_t ra = 0; ra < reference_count(m.species[a]); ++ra)
        for (size_t rb = 0; rb < reference_count(m.species[b]); ++rb) {
          const auto& alpha_a = m.reference_alphas[a][ra];
          const auto& alpha_b = m.reference_alphas[b][rb];
          if (all_zero(alpha_a) || all_zero(alpha_b)) continue;
          double sum = 0.0;
          // Numerical integration over the frequency grid of the product of the two
          // polarisabilities.
          for (size_t k = 0; k < kFrequencies; ++k) sum += data::kFrequencyWeights[k] * alpha_a[k] * alpha_b[k];
          m.c6_reference[(a * p + b) * kR2 + ra * kMaxReferences + rb] = sum * kThreeOverPi;
        }

  // Entries of references an atom does not have stay at 0, which is also a real slot, so loops
  // over pair_slot must stop at reference_count.
  m.pair_slot.assign(n, {});
  m.slot_start.assign(kMaxReferences + 1, 0);
  size_t dim = 0;
  // Numbers slots by reference first and atom second. With atom 0 having two references and atom 1
  // having one, the slots are (0, r0) = 0, (1, r0) = 1 and (0, r1) = 2, and dim is 3.
  for (size_t r = 0; r < kMaxReferences; ++r) {
    m.slot_start[r] = dim;
    for (size_t a = 0; a < n; ++a)
      if (r < reference_count(elements[a])) m.pair_slot[a][r] = dim++;
  }
  m.slot_start[kMaxReferences] = dim;
  m.pair_matrix.resize(dim * dim);
  // The explicit zeros matter: pairs skipped below, and entries within one atom, are never written
  // but are read by the matrix product.
  base::platform::parallel_for(dim, kMaxReferences * kAtomGrain, [&](size_t row) {
    std::fill_n(m.pair_matrix.begin() + static_cast<std::ptrdiff_t>(row * dim), dim, 0.0);
  });
  // Row i writes only the entries of its pairs (i, j < i).
  base::platform::parallel_for(n, kAtomGrain, [&](size_t i) {
    for (size_t j = 0; j < i; ++j) {
      const double r2 = squared_distance(positions_bohr[i], positions_bohr[j]);
      if (r2 < 1e-15 || r2 > kPairCutoffSquared) continue;
      const size_t nref_i = reference_count(elements[i]), nref_j = reference_count(elements[j]);
      if (nref_i == 0 || nref_j == 0) continue;
      // 3·r4r2·r4r2 is the ratio C8/C6. It sets the damping radius and also scales the r⁸ term, so
      // C8 needs no table of its own.
      const double q = element(elements[i])->r4r2 * 3.0 * element(elements[j])->r4r2;
      const double r0 = kA1 * std::sqrt(q) + kA2;
      const double r4 = r2 * r2, r6 = r2 * r4, r8 = r4 * r4;
      const double r02 = r0 * r0, r04 = r02 * r02, r06 = r02 * r04, r08 = r04 * r04;
      // Per unit of C6 and negative, an attraction. The added r0 powers keep it finite at short
      // distance.
      double damped = -(1.0 / (r6 + r06) + (q * kS8) * (1.0 / (r8 + r08)));
      if (r2 > kPairSwitchStart) damped *= cutoff_switch(std::sqrt(r2), kPairCutoff).value;
      const size_t si = m.species_index[i], sj = m.species_index[j];
      for (size_t ri = 0; ri < nref_i; ++ri)
        for (size_t rj = 0; rj < nref_j; ++rj) {
          const double c6 = m.c6_reference[(si * p + sj) * kR2 + ri * kMaxReferences + rj];
          const double value = c6 * damped;
          // Both triangles are stored because matrix_times_weights reads full rows.
          // pairwise_energy halves its sum to compensate.
          m.pair_matrix[m.pair_slot[i][ri] * dim + m.pair_slot[j][rj]] = value;
          m.pair_matrix[m.pair_slot[j][rj] * dim + m.pair_slot[i][ri]] = value;
        }
    }
  });
  return m;
}

namespace {

// The normalised Gaussian weights of atom a's references at its coordination
// number, with their derivatives d/dCN.
struct CnWeights {
  std::array<double, kMaxReferences> w{}, dw{};
};

// References that share a rounded coordination number get several Gaussians of rising steepness.
// The caller must ensure at least one reference, since reference 0 is read unconditionally for
// max_cn.
CnWeights cn_weights(uint8_t z, double cn) {
  CnWeights out;
  const size_t n_ref = reference_count(z);
  std::array<size_t, 20> bins{};
  // Bin 0 starts at one, so a lone reference there already has a count of two and receives three
  // Gaussians.
  bins[0] = 1;
  std::array<size_t, kMaxReferences> bin_of{};
  for (size_t i = 0; i < n_ref; ++i) {
    const double rounded = std::round(reference(z, i).refcn);
    // The cap at 19 keeps the index inside the 20 bins.
    bin_of[i] = rounded > 0.0 ? static_cast<size_t>(std::min(rounded, 19.0)) : 0;
    ++bins[bin_of[i]];
  }
  std::array<double, kMaxReferences> s{}, ds{};
  double norm = 0.0, dnorm = 0.0;
  for (size_t i = 0; i < n_ref; ++i) {
    // A count of n gives n(n+1)/2 Gaussians: one reference alone in its bin (other than bin 0) has
    // a single one, and two sharing a bin have three each, with exponents 6, 12 and 18.
    const size_t g = bins[bin_of[i]] * (bins[bin_of[i]] + 1) / 2;
    // Binning uses refcn, but the distance is taken from refcovcn, the value on the same scale as
    // model.cn.
    const double d = cn - reference(z, i).refcovcn;
    for (size_t k = 1; k <= g; ++k) {
      const double t = std::exp(-kGaussianSteepness * static_cast<double>(k) * d * d);
      s[i] += t;
      ds[i] += -2.0 * kGaussianSteepness * static_cast<double>(k) * d * t;
    }
    norm += s[i];
    dnorm += ds[i];
  }
  // Zero serves as a flag for a vanished norm; the loop below then assigns the fallback weights.
  const double inv = std::fabs(norm) > 1e-150 ? 1.0 / norm : 0.0;
  double max_cn = reference(z, 0).refcovcn;
  for (size_t i = 1; i < n_ref; ++i) max_cn = std::max(max_cn, reference(z, i).refcovcn);
  for (size_t i = 0; i < n_ref; ++i) {
    double gw = inv * s[i];
    // Quotient rule for s/norm, reusing the weight just computed.
    double dgw = inv * (ds[i] - gw * dnorm);
    // Far beyond every reference the Gaussians underflow: the weight goes to
    // the reference of highest coordination.
    if (!std::isfinite(gw) || inv == 0.0) {
      gw = std::fabs(reference(z, i).refcovcn - max_cn) <= 1e-12 ? 1.0 : 0.0;
      dgw = 0.0;
    }
    if (!std::isfinite(dgw)) dgw = 0.0;
    out.w[i] = gw;
    out.dw[i] = dgw;
  }
  return out;
}

}  // namespace

D4Weights reference_weights(const D4Model& model, std::span<const double> charges) {
  const size_t n = model.n_atoms;
  D4Weights out;
  out.weights.assign(n, {});
  out.weight_derivatives.assign(n, {});
  // The weight is the Gaussian part times the charge scaling. weight_derivatives are taken with
  // the atom's charge; derivatives with its coordination number are formed separately by the
  // gradient code.
  base::platform::parallel_for(n, kAtomGrain, [&](size_t a) {
    const uint8_t z = model.elements[a];
    const size_t n_ref = reference_count(z);
    // The atom's entries stay zero, and cn_weights, which needs a reference, is not called.
    if (n_ref == 0) return;
    const auto* e = element(z);
    const CnWeights gw = cn_weights(z, model.cn[a]);
    for (size_t i = 0; i < n_ref; ++i) {
      const auto [zeta, dzeta] = charge_scale(reference(z, i).refq, charges[a], e->zeff, e->hardness);
      out.weights[a][i] = gw.w[i] * zeta;
      out.weight_derivatives[a][i] = gw.w[i] * dzeta;
    }
  });
  return out;
}

namespace {

// (M·w) per atom and reference slot.
std::vector<std::array<double, kMaxReferences>> matrix_times_weights(
    const D4Model& model, std::span<const std::array<double, kMaxReferences>> w) {
  const size_t n = model.n_atoms, dim = model.slot_start[kMaxReferences];
  std::vector<std::array<double, kMaxReferences>> mw(n, std::array<double, kMaxReferences>{});
  // The weights in the matrix's column order: slot by slot, the atoms that
  // have the slot in order, as a sweep over atoms and slots adds them.
  std::vector<double> packed(dim);
  // Uses the same condition by which build_model handed out slots, so every entry of packed is
  // set.
  for (size_t a = 0; a < n; ++a)
    for (size_t i = 0; i < reference_count(model.elements[a]); ++i) packed[model.pair_slot[a][i]] = w[a][i];
  base::platform::parallel_for(n, kAtomGrain, [&](size_t a) {
    for (size_t i = 0; i < reference_count(model.elements[a]); ++i) {
      const double* row = &model.pair_matrix[model.pair_slot[a][i] * dim];
      double sum = 0.0;
      for (size_t k = 0; k < dim; ++k) sum += row[k] * packed[k];
      mw[a][i] = sum;
    }
  });
  return mw;
}

}  // namespace

double pairwise_energy(const D4Model& model, std::span<const std::array<double, kMaxReferences>> weights) {
  const auto mw = matrix_times_weights(model, weights);
  double e = 0.0;
  for (size_t a = 0; a < model.n_atoms; ++a)
    for (size_t i = 0; i < reference_count(model.elements[a]); ++i) e += weights[a][i] * mw[a][i];
  // The symmetric matrix holds each pair twice, hence the half in E = ½·wᵀMw.
  return 0.5 * e;
}

// dE/dq of each atom. Differentiating ½·wᵀMw with a symmetric M yields the product Mw twice, which
// cancels the half, so no factor appears here.
std::vector<double> charge_potential(const D4Model& model, const D4Weights& weights) {
  const auto mw = matrix_times_weights(model, weights.weights);
  std::vector<double> v(model.n_atoms, 0.0);
  for (size_t a = 0; a < model.n_atoms; ++a)
    for (size_t i = 0; i < reference_count(model.elements[a]); ++i)
      v[a] += weights.weight_derivatives[a][i] * mw[a][i];
  return v;
}

// Yields the three-body energy alone; the two-body part comes from pairwise_energy. It costs a
// sweep over triples but does not depend on the charges, so one evaluation per geometry is enough.
double dispersion_energy(const D4Model& model, std::span<const Vec3> positions_bohr) {
  const size_t n = model.n_atoms;
  if (n < 3) return 0.0;
  const std::vector<double> zero(n, 0.0);
  const auto w = reference_weights(model, zero).weights;
  const size_t p = model.species.size();
  constexpr size_t kR2 = kMaxReferences * kMaxReferences;
  std::vector<double> c6(n * n, 0.0);
  base::platform::parallel_for(n, kAtomGrain, [&](size_t a) {
    for (size_t b = 0; b < n; ++b) {
      const size_t sa = model.species_index[a], sb = model.species_index[b];
      double sum = 0.0;
      for (size_t i = 0; i < reference_count(model.elements[a]); ++i)
        for (size_t j = 0; j < reference_count(model.elements[b]); ++j)
          sum += w[a][i] * w[b][j] * model.c6_reference[(sa * p + sb) * kR2 + i * kMaxReferences + j];
      c6[a * n + b] = sum;
    }
  });
  // Elements without data get the plain offset kA2. Their C6 is zero, so the triple still
  // contributes nothing.
  auto r0 = [&](size_t x, size_t y) {
    const auto* ex = element(model.elements[x]);
    const auto* ey = element(model.elements[y]);
    const double rx = ex == nullptr ? 0.0 : ex->r4r2, ry = ey == nullptr ? 0.0 : ey->r4r2;
    return kA1 * std::sqrt(3.0 * rx * ry) + kA2;
  };
  auto in_range = [](double r2) { return r2 >= 1e-15 && r2 <= kAtmCutoffSquared; };
  // The terms of atom a, in (b, c) order; each is added where it would be in a
  // single serial sweep, so the sum is the same for every thread count.
  auto terms_of = [&](size_t a) {
    std::vector<double> terms;
    const std::vector<size_t> near = near_below(positions_bohr, a, in_range);
    for (size_t b : near) {
      const double r2ab = squared_distance(positions_bohr[a], positions_bohr[b]);
      for (size_t c : near) {
        // Both lists are ascending, so the remaining c would also be at or above b. This counts
        // each triple once.
        if (c >= b) break;
        const double r2ac = squared_distance(positions_bohr[a], positions_bohr[c]);
        const double r2bc = squared_distance(positions_bohr[b], positions_bohr[c]);
        // near only guarantees closeness to a; b and c may still be up to two cutoffs apart.
        if (!in_range(r2bc)) continue;
        // C9 is approximated by the geometric form √(C6·C6·C6), so no triple coefficients are
        // tabulated.
        const double c9 = kS9 * std::sqrt(std::fabs(c6[a * n + b] * c6[a * n + c] * c6[b * n + c]));
        const double r0abc = r0(a, b) * r0(a, c) * r0(b, c);
        const double r = std::sqrt(r2ab) * std::sqrt(r2ac) * std::sqrt(r2bc);
        // r and r0abc are products over the three pairs. With each distance at its damping radius
        // the ratio is 1 and the factor 1/7.
        const double damp = 1.0 / (1.0 + 6.0 * std::pow(r0abc / r, 5.333333333333333));
        const double r3 = r * r * r;
        // The Axilrod–Teller angle term, with the cosines written through squared distances. An
        // equilateral triangle of side s gives 1.375/s⁹, a repulsion; three atoms in line at
        // spacing 1 give 0.125 − 0.375 = −0.25, an attraction.
        const double angular =
            1.0 / r3 + 0.375 * (r2ac + r2bc - r2ab) * (r2ac + r2ab - r2bc) * (r2ab + r2bc - r2ac) / (r3 * r * r);
        double t = c9 * damp * angular;
        // If one pair nears the cutoff the three factors are all applied; those of pairs further
        // inside are 1.
        if (r2ab > kAtmSwitchStart || r2ac > kAtmSwitchStart || r2bc > kAtmSwitchStart)
          t *= cutoff_switch(std::sqrt(r2ab), kAtmCutoff).value * cutoff_switch(std::sqrt(r2ac), kAtmCutoff).value *
               cutoff_switch(std::sqrt(r2bc), kAtmCutoff).value;
        terms.push_back(t);
      }
    }
    return terms;
  };
  double energy = 0.0;
  // Batches of atoms bounded by their pair count a²/2, a function of n alone.
  for (size_t first = 0; first < n;) {
    // A batch takes at least one atom, so the loop advances even when that atom alone exceeds the
    // budget.
    size_t last = first + 1;
    for (size_t budget = first * first / 2; last < n && budget + last * last / 2 <= kAtmTermsPerBatch; ++last)
      budget += last * last / 2;
    const auto batch =
        base::platform::parallel_map<std::vector<double>>(last - first, 1, [&](size_t k) { return terms_of(first + k); });
    // The tasks may finish in any order, but they are added here in atom order, which fixes the
    // rounding.
    for (const auto& terms : batch)
      for (const double t : terms) energy += t;
    first = last;
  }
  return energy;
}

}  // namespace tessanor::qm::xtb::d4

namespace tessanor::qm::xtb::d4 {
namespace {

// 2/√π, the factor in the derivative of erf.
constexpr double kTwoOverSqrtPi = 1.1283791670955126;

Vec3 difference(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// C6 of a pair from the weights of its two atoms.
double pair_c6(const D4Model& model, size_t a, size_t b, std::span<const std::array<double, kMaxReferences>> wa,
               std::span<const std::array<double, kMaxReferences>> wb) {
  constexpr size_t kR2 = kMaxReferences * kMaxReferences;
  const size_t p = model.species.size(), sa = model.species_index[a], sb = model.species_index[b];
  // The weights of the two atoms come separately so that a caller can pass derivative weights for
  // a and plain ones for b, which gives ∂C6/∂CN_a.
  double sum = 0.0;
  for (size_t i = 0; i < reference_count(model.elements[a]); ++i)
    for (size_t j = 0; j < reference_count(model.elements[b]); ++j)
      sum += wa[a][i] * wb[b][j] * model.c6_reference[(sa * p + sb) * kR2 + i * kMaxReferences + j];
  return sum;
}

// Zero-charge weights and their derivatives with the atom's own coordination number.
struct ZeroChargeWeights {
  std::vector<std::array<double, kMaxReferences>> w, dw;
};

ZeroChargeWeights zero_charge_weights(const D4Model& model) {
  const size_t n = model.n_atoms;
  ZeroChargeWeights out{std::vector<std::array<double, kMaxReferences>>(n),
                        std::vector<std::array<double, kMaxReferences>>(n)};
  const std::vector<double> zero(n, 0.0);
  out.w = reference_weights(model, zero).weights;
  // Unlike weight_derivatives, which are with the charge, dw is with the coordination number, and
  // the charge scaling enters as a constant factor taken at zero charge.
  for (size_t a = 0; a < n; ++a) {
    const uint8_t z = model.elements[a];
    if (reference_count(z) == 0) continue;
    const auto* e = element(z);
    const CnWeights gw = cn_weights(z, model.cn[a]);
    for (size_t i = 0; i < reference_count(z); ++i)
      out.dw[a][i] = gw.dw[i] * charge_scale(reference(z, i).refq, 0.0, e->zeff, e->hardness).first;
  }
  return out;
}

// The two-body term at fixed charges: ∂E/∂R through the damping into the
// gradient, ∂E/∂CN into dcn.
void add_pairwise_terms(const D4Model& model, std::span<const Vec3> positions, std::span<const double> charges,
                        std::span<double> gradient, std::vector<double>& dcn) {
  const size_t n = model.n_atoms;
  const D4Weights weights = reference_weights(model, charges);
  const auto mw = matrix_times_weights(model, weights.weights);
  // By the symmetry of the matrix ∂E/∂CN is the product Mw times the weight derivative, without a
  // half. mw already contains damping and switch, so neither appears here.
  for (size_t a = 0; a < n; ++a) {
    const uint8_t z = model.elements[a];
    if (reference_count(z) == 0) continue;
    const auto* e = element(z);
    const CnWeights gw = cn_weights(z, model.cn[a]);
    for (size_t i = 0; i < reference_count(z); ++i)
      dcn[a] += mw[a][i] * gw.dw[i] * charge_scale(reference(z, i).refq, charges[a], e->zeff, e->hardness).first;
  }
  add_pair_gradient(n, gradient, [&](size_t a, size_t b) -> Vec3 {
    const Vec3 d = difference(positions[a], positions[b]);
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // Same limits as in build_model, so the gradient covers exactly the pairs that have matrix
    // entries.
    if (r2 < 1e-15 || r2 > kPairCutoffSquared) return {};
    if (reference_count(model.elements[a]) == 0 || reference_count(model.elements[b]) == 0) return {};
    const double q = element(model.elements[b])->r4r2 * 3.0 * element(model.elements[a])->r4r2;
    const double r0 = kA1 * std::sqrt(q) + kA2;
    const double r4 = r2 * r2, r6 = r2 * r4, r8 = r4 * r4;
    const double r02 = r0 * r0, r04 = r02 * r02, r06 = r02 * r04, r08 = r04 * r04;
    // Derivative with r², not r: −1/(r⁶ + r0⁶) gives 3r⁴/(r⁶ + r0⁶)² and the r⁸ term 4r⁶/(r⁸ +
    // r0⁸)². This avoids a square root for most pairs.
    double ddamped = 3.0 * r4 / ((r6 + r06) * (r6 + r06)) + (q * kS8) * 4.0 * r6 / ((r8 + r08) * (r8 + r08));
    if (r2 > kPairSwitchStart) {
      // d/d(r²) of damped · switch.
      const double r = std::sqrt(r2);
      const Switch sw = cutoff_switch(r, kPairCutoff);
      const double damped = -(1.0 / (r6 + r06) + (q * kS8) * (1.0 / (r8 + r08)));
      // Product rule; the switch's derivative is with r and becomes one with r² through dr/d(r²) =
      // 1/(2r).
      ddamped = ddamped * sw.value + damped * sw.derivative / (2.0 * r);
    }
    // The 2 comes from d(r²)/dR_a = 2d. C6 is held fixed here because its change with geometry
    // runs through dcn.
    const double f = 2.0 * pair_c6(model, a, b, weights.weights, weights.weights) * ddamped;
    return {f * d[0], f * d[1], f * d[2]};
  });
}

// The three-body term (zero charge). Returns its energy with the terms summed
// in dispersion_energy's order, so the value is dispersion_energy's, bit for
// bit, without a second pass over the triples.
double add_three_body_terms(const D4Model& model, std::span<const Vec3> positions, std::span<double> gradient,
                            std::vector<double>& dcn) {
  const size_t n = model.n_atoms;
  if (n < 3) return 0.0;
  const ZeroChargeWeights zw = zero_charge_weights(model);
  std::vector<double> c6(n * n, 0.0), dlog(n * n, 0.0);  // dlog[x·n + y] = (∂C6_xy/∂CN_x)/C6_xy
  base::platform::parallel_for(n, kAtomGrain, [&](size_t a) {
    for (size_t b = 0; b < n; ++b) {
      c6[a * n + b] = pair_c6(model, a, b, zw.w, zw.w);
      const double dc6 = pair_c6(model, a, b, zw.dw, zw.w);
      // Not symmetric: the derivative is with the first index's coordination number. A zero C6
      // gets 0 to avoid the division, which loses nothing as its triples are skipped.
      dlog[a * n + b] = c6[a * n + b] != 0.0 ? dc6 / c6[a * n + b] : 0.0;
    }
  });
  auto r0 = [&](size_t x, size_t y) {
    const auto* ex = element(model.elements[x]);
    const auto* ey = element(model.elements[y]);
    const double rx = ex == nullptr ? 0.0 : ex->r4r2, ry = ey == nullptr ? 0.0 : ey->r4r2;
    return kA1 * std::sqrt(3.0 * rx * ry) + kA2;
  };
  auto in_range = [](double r2) { return r2 >= 1e-15 && r2 <= kAtmCutoffSquared; };
  constexpr double kPower = 5.333333333333333;
  // Row a's triples (a > b > c) into its own 4n values (the gradient, then
  // dcn) and its energy terms in (b, c) order.
  struct Row {
    std::vector<double> out, terms;
  };
  auto row_terms = [&](size_t a, Row& row) {
    std::vector<double>& out = row.out;
    // A triple adds to atoms b and c as well as a, so rows running in parallel would collide in a
    // shared gradient; each therefore has its own buffer.
    out.assign(4 * n, 0.0);
    const Vec3& pa = positions[a];
    const std::vector<size_t> near = near_below(positions, a, in_range);
    for (size_t b : near) {
      const Vec3 dab = difference(pa, positions[b]);
      const double u = squared_distance(pa, positions[b]);
      for (size_t c : near) {
        if (c >= b) break;
        const double v = squared_distance(pa, positions[c]);
        const double w = squared_distance(positions[b], positions[c]);
        if (!in_range(w)) continue;
        const double c9 = kS9 * std::sqrt(std::fabs(c6[a * n + b] * c6[a * n + c] * c6[b * n + c]));
        // Such a term is zero, so leaving it out does not change the energy sum.
        if (c9 == 0.0) continue;
        const double r0abc = r0(a, b) * r0(a, c) * r0(b, c);
        const double r = std::sqrt(u) * std::sqrt(v) * std::sqrt(w);
        const double x = std::pow(r0abc / r, kPower);
        const double damp = 1.0 / (1.0 + 6.0 * x);
        const double r3 = r * r * r, r5 = r3 * r * r;
        // Each is twice a dot product at one corner: ta at c, tb at a and tc at b, given u = ab²,
        // v = ac² and w = bc².
        const double ta = v + w - u, tb = v + u - w, tc = u + w - v;
        const double angular = 1.0 / r3 + 0.375 * ta * tb * tc / r5;
        double t = c9 * damp * angular;
        // d/du etc. with r = √(uvw): dr/du = r/(2u).
        auto dt = [&](double s, double dprod) {
          // s is one of u, v, w, and dprod the derivative of ta·tb·tc with it. The −1.5 comes from
          // r⁻³ and the 2.5 from r⁻⁵, each power being halved by dr/ds = r/(2s).
          const double dang = -1.5 / (r3 * s) + 0.375 * (dprod / r5 - 2.5 * ta * tb * tc / (r5 * s));
          // x scales as r to the minus kPower, so dx/ds = −kPower·x/(2s). With the −6·damp² of the
          // outer fraction this becomes positive: damping weakens with distance.
          const double ddamp = 3.0 * kPower * x * damp * damp / s;
          return c9 * (ddamp * angular + damp * dang);
        };
        // Growing u lowers ta and raises tb and tc, which gives the signs of the three products;
        // dv and dw follow with tc and tb as the falling factor.
        double du = dt(u, -tb * tc + ta * tc + ta * tb);
        double dv = dt(v, tb * tc + ta * tc - ta * tb);
        double dw = dt(w, tb * tc - ta * tc + ta * tb);
        if (u > kAtmSwitchStart || v > kAtmSwitchStart || w > kAtmSwitchStart) {
          // The term times the three pairs' switches; d/du of a switch is
          // its derivative with the distance over 2√u.
          const double ru = std::sqrt(u), rv = std::sqrt(v), rw = std::sqrt(w);
          const Switch su = cutoff_switch(ru, kAtmCutoff), sv = cutoff_switch(rv, kAtmCutoff),
                       sw = cutoff_switch(rw, kAtmCutoff);
          const double all = su.value * sv.value * sw.value;
          // Uses t before switching, so t may only be scaled after du, dv and dw are finished.
          du = du * all + t * su.derivative / (2.0 * ru) * sv.value * sw.value;
          dv = dv * all + t * sv.derivative / (2.0 * rv) * su.value * sw.value;
          dw = dw * all + t * sw.derivative / (2.0 * rw) * su.value * sv.value;
          t *= all;
        }
        row.terms.push_back(t);
        const Vec3 dac = difference(pa, positions[c]), dbc = difference(positions[b], positions[c]);
        for (size_t k = 0; k < 3; ++k) {
          // u, v and w are squared distances, so each derivative brings 2 times the difference
          // vector. The contributions to a, b and c cancel in sum: a triple exerts no net force.
          out[3 * a + k] += 2.0 * (du * dab[k] + dv * dac[k]);
          out[3 * b + k] += 2.0 * (-du * dab[k] + dw * dbc[k]);
          out[3 * c + k] += 2.0 * (-dv * dac[k] - dw * dbc[k]);
        }
        // C9 is a square root of three C6, two of which depend on the atom's coordination number,
        // so d ln C9 is half the sum of those two logarithmic derivatives. t is the switched term,
        // as it enters the energy.
        out[3 * n + a] += 0.5 * t * (dlog[a * n + b] + dlog[a * n + c]);
        out[3 * n + b] += 0.5 * t * (dlog[b * n + a] + dlog[b * n + c]);
        out[3 * n + c] += 0.5 * t * (dlog[c * n + a] + dlog[c * n + b]);
      }
    }
  };
  // Batches of rows bounded by their pair count, as the energy sums them.
  double energy = 0.0;
  // The same batch rule as in dispersion_energy. Here it also limits how many 4n buffers exist at
  // once.
  for (size_t first = 0; first < n;) {
    size_t last = first + 1;
    for (size_t budget = first * first / 2; last < n && budget + last * last / 2 <= kAtmTermsPerBatch; ++last)
      budget += last * last / 2;
    const auto batch = base::platform::parallel_map<Row>(last - first, 1, [&](size_t k) {
      Row row;
      row_terms(first + k, row);
      return row;
    });
    base::platform::check_interrupt();
    for (const auto& row : batch) {
      // Merged serially in row order, so neither gradient nor dcn depends on the thread count.
      for (size_t k = 0; k < 3 * n; ++k) gradient[k] += row.out[k];
      for (size_t k = 0; k < n; ++k) dcn[k] += row.out[3 * n + k];
      for (const double t : row.terms) energy += t;
    }
    first = last;
  }
  return energy;
}

}  // namespace

double add_gradient(const D4Model& model, std::span<const Vec3> positions_bohr, std::span<const double> charges,
                    std::span<double> gradient) {
  const size_t n = model.n_atoms;
  // Gathers ∂E/∂CN from both terms. Each has to be finished before the last loop converts the
  // total into forces in one pass over the pairs.
  std::vector<double> dcn(n, 0.0);
  add_pairwise_terms(model, positions_bohr, charges, gradient, dcn);
  // The energy falls out of the gradient sweep, so a caller that needs both can skip
  // dispersion_energy. The value returned excludes the two-body energy.
  const double three_body = add_three_body_terms(model, positions_bohr, gradient, dcn);
  add_pair_gradient(n, gradient, [&](size_t a, size_t b) -> Vec3 {
    const auto* ea = element(model.elements[a]);
    const auto* eb = element(model.elements[b]);
    if (ea == nullptr || eb == nullptr) return {};
    const Vec3 d = difference(positions_bohr[a], positions_bohr[b]);
    const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    if (r2 < 1e-15 || r2 > kCnCutoffSquared) return {};
    const double r = std::sqrt(r2), rc = ea->rcov_bohr + eb->rcov_bohr;
    const double x = -kCnSteepness * (r / rc - 1.0);
    const double derf = kTwoOverSqrtPi * std::exp(-x * x);
    // The pair's count enters both atoms' coordination numbers, hence the sum of their dcn. The
    // rest is the derivative of 0.5·erf(x) with r, where dx/dr = −kCnSteepness/rc, divided by r to
    // normalise d. The charges stay fixed throughout.
    const double f = (dcn[a] + dcn[b]) * electronegativity_factor(*ea, *eb) * 0.5 * derf * (-kCnSteepness / rc) / r;
    return {f * d[0], f * d[1], f * d[2]};
  });
  return three_body;
}

}  // namespace tessanor::qm::xtb::d4
