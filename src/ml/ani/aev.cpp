/*
 * Turns the surroundings of one atom into a fixed-length vector of sums over its neighbours.
 * compute_aev first lets single neighbours fill the radial blocks, one per neighbour species, then
 * lets pairs of neighbours fill the angular blocks behind them, one per unordered species pair.
 * AngularTables holds the factors of the current pair only, since each evaluate call overwrites
 * them. An optional cache collects the same factors in visiting order, so code reading it must
 * repeat the loops and skips used here.
 */
#include "ml/ani/aev.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>

#include "base/platform/vec3.hpp"
#include "ml/ani/detail/angular.hpp"

namespace tessanor::ml::ani {

namespace {

constexpr double kPi = 3.141592653589793;

// Species index by atomic number − 1, read only after the supported test.
constexpr std::array<uint8_t, 17> kSpecies{0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 5, 6};

}  // namespace

AevParams default_aev_params() {
  AevParams p;
  // The eight widths are equal, as are the four angular ones below, so first_equal lets a single
  // row of Gaussians serve them all. The radial block has 8 · 8 = 64 entries, the angular one 4 ·
  // 4 · 1 · 8 = 128.
  p.eta_r.assign(8, 19.7);
  for (int k = 0; k < 8; ++k) p.shf_r.push_back(0.8 + 0.5625 * k);
  p.eta_a.assign(4, 12.5);
  // 0.8 + 0.95·3 rounds to the double just below 3.65; kept as computed.
  for (int k = 0; k < 4; ++k) p.shf_a.push_back(0.8 + 0.95 * k);
  p.zeta = {14.1};
  for (int k = 0; k < 8; ++k) p.shf_z.push_back(k * kPi / 8);
  p.rc_r = 5.2;
  p.rc_a = 3.5;
  return p;
}

size_t radial_block_size(const AevParams& params) { return params.eta_r.size() * params.shf_r.size(); }
size_t angular_block_size(const AevParams& params) {
  return params.eta_a.size() * params.shf_a.size() * params.zeta.size() * params.shf_z.size();
}
size_t aev_length(const AevParams& params) {
  return kNumSpecies * radial_block_size(params) + kNumSpeciesPairs * angular_block_size(params);
}

std::optional<size_t> species_index(uint8_t element) {
  switch (element) {
    case 1:
    case 6:
    case 7:
    case 8:
    case 9:
    case 16:
    case 17:
      return kSpecies[element - 1];
    default:
      return std::nullopt;
  }
}

// Numbers the upper triangle of a 7 × 7 table row by row, in either argument order: (3, 1) gives m
// = 1 and 1 · 14 / 2 + 2 = 9. Both arguments must be below 7.
size_t species_pair_index(size_t s, size_t t) {
  const size_t m = std::min(s, t);
  const size_t big = std::max(s, t);
  return m * (15 - m) / 2 + (big - m);
}

double cutoff_function(double r, double rc) {
  // Written negated so that a NaN distance also yields 0. Without this test the cosine would rise
  // again past rc.
  if (!(r < rc)) return 0.0;
  return 0.5 * std::cos(kPi * r / rc) + 0.5;
}

namespace detail {

std::vector<size_t> first_equal(std::span<const double> values) {
  std::vector<size_t> first(values.size());
  for (size_t k = 0; k < values.size(); ++k) {
    first[k] = k;
    for (size_t e = 0; e < k; ++e) {
      // Equal bits give equal terms; computing them once keeps every value.
      if (std::bit_cast<uint64_t>(values[e]) == std::bit_cast<uint64_t>(values[k])) {
        first[k] = e;
        break;
      }
    }
  }
  return first;
}

// base takes its length from angle_factor, so the class must declare angle_factor first: members
// are initialised in declaration order.
AngularTables::AngularTables(const AevParams& p)
    : eta_first(first_equal(p.eta_a)), radial_factor(p.eta_a.size() * p.shf_a.size()),
      angle_factor(p.zeta.size() * p.shf_z.size()), base(angle_factor.size()) {
  for (const double z : p.zeta) two_pow.push_back(std::pow(2.0, 1.0 - z));
}

void AngularTables::evaluate(const AevParams& p, double theta, double r_mean) {
  const size_t n_shf = p.shf_a.size();
  for (size_t a = 0; a < p.eta_a.size(); ++a) {
    if (eta_first[a] != a) {
      // The source row has a lower index, so it was filled earlier in this same call.
      std::copy_n(&radial_factor[eta_first[a] * n_shf], n_shf, &radial_factor[a * n_shf]);
      continue;
    }
    const double eta = p.eta_a[a];
    for (size_t b = 0; b < n_shf; ++b) {
      const double d = r_mean - p.shf_a[b];
      const double g = std::exp(-eta * (d * d));
      radial_factor[a * n_shf + b] = g;
    }
  }
  const size_t n_sec = p.shf_z.size();
  for (size_t c = 0; c < p.zeta.size(); ++c) {
    const double z = p.zeta[c];
    for (size_t d = 0; d < n_sec; ++d) {
      const double delta = theta - p.shf_z[d];
      // Lies between 0 and 2. At delta = 0 the angle factor is 2^(1 − ζ) · 2^ζ = 2, whatever ζ is.
      const double base = 1.0 + std::cos(delta);
      this->base[c * n_sec + d] = base;
      angle_factor[c * n_sec + d] = two_pow[c] * std::pow(base, z);
    }
  }
}

AnglePair angle_between(const Vec3& u, const Vec3& w) {
  const double cos_raw = vec3::dot(u, w) / (vec3::norm(u) * vec3::norm(w));
  AnglePair a;
  a.cos_clamped = std::clamp(cos_raw, -1.0, 1.0);
  // Also true at exactly −1 or 1, where the derivative of acos is unbounded, and for the NaN that
  // a zero-length vector produces.
  a.clamped = !(cos_raw > -1.0 && cos_raw < 1.0);
  a.theta = std::acos(a.cos_clamped);
  return a;
}

}  // namespace detail

namespace aev {

std::vector<double> compute_aev(size_t i, std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                const std::vector<std::vector<Neighbor>>& lists, const AevParams& params,
                                size_t length, detail::AevCache* cache) {
  // An unsupported centre returns all zeros and leaves the cache untouched. length must be at
  // least aev_length(params), because the block offsets below assume that room.
  std::vector<double> out(length, 0.0);
  if (!species_index(elements[i])) return out;
  const size_t R = radial_block_size(params);
  const size_t A = angular_block_size(params);
  const size_t n_shf_r = params.shf_r.size();
  const std::vector<size_t> eta_first = detail::first_equal(params.eta_r);
  const auto& list = lists[i];

  std::vector<double> gauss(R);
  for (const Neighbor& nb : list) {
    if (!(nb.r < params.rc_r)) continue;
    const auto s = species_index(elements[nb.index]);
    if (!s) continue;
    const double f = cutoff_function(nb.r, params.rc_r);
    for (size_t k = 0; k < params.eta_r.size(); ++k) {
      if (eta_first[k] != k) {
        std::copy_n(&gauss[eta_first[k] * n_shf_r], n_shf_r, &gauss[k * n_shf_r]);
        continue;
      }
      for (size_t m = 0; m < n_shf_r; ++m) {
        const double d = nb.r - params.shf_r[m];
        gauss[k * n_shf_r + m] = std::exp(-params.eta_r[k] * (d * d));
      }
    }
    // Stores R plain Gaussians for each neighbour that passed both tests, without the cutoff
    // factor.
    if (cache) cache->gauss.insert(cache->gauss.end(), gauss.begin(), gauss.end());
    double* block = out.data() + *s * R;
    for (size_t q = 0; q < R; ++q) block[q] += gauss[q] * f;
  }

  std::vector<const Neighbor*> candidates;
  // Neighbours of unsupported species still enter here; the pair loops skip them.
  for (const Neighbor& nb : list)
    if (nb.r < params.rc_a) candidates.push_back(&nb);
  if (candidates.size() < 2 || A == 0) return out;

  detail::AngularTables tables(params);
  const size_t n_sec = params.zeta.size() * params.shf_z.size();
  const Vec3& xi = positions[i];
  for (size_t a = 0; a < candidates.size(); ++a) {
    const Neighbor& nj = *candidates[a];
    const auto sj = species_index(elements[nj.index]);
    if (!sj) continue;
    for (size_t b = a + 1; b < candidates.size(); ++b) {
      const Neighbor& nk = *candidates[b];
      const auto sk = species_index(elements[nk.index]);
      if (!sk) continue;
      const double fc_ij = cutoff_function(nj.r, params.rc_a);
      const double fc_ik = cutoff_function(nk.r, params.rc_a);
      // Directions come from the positions but distances from the list, so both must describe the
      // same geometry.
      const Vec3 u = vec3::sub(positions[nj.index], xi);
      const Vec3 w = vec3::sub(positions[nk.index], xi);
      const auto angle = detail::angle_between(u, w);
      const double r_mean = (nj.r + nk.r) * 0.5;
      tables.evaluate(params, angle.theta, r_mean);
      if (cache) {
        cache->base.insert(cache->base.end(), tables.base.begin(), tables.base.end());
        cache->angle.insert(cache->angle.end(), tables.angle_factor.begin(), tables.angle_factor.end());
        cache->radial.insert(cache->radial.end(), tables.radial_factor.begin(), tables.radial_factor.end());
      }
      // The angular part starts after all radial blocks. With 7 species and the default sizes,
      // pair (1, 3) begins at 7 · 64 + 9 · 128 = 1600.
      double* block = out.data() + kNumSpecies * R + species_pair_index(*sj, *sk) * A;
      // Entry t = (radial-factor index)·n_sec + (angle-factor index): a block
      // is the outer product of the two factor lists.
      size_t t = 0;
      // The parentheses in the product fix the order of multiplication; regrouping can change the
      // last bits of the sums.
      for (const double g : tables.radial_factor)
        for (size_t q = 0; q < n_sec; ++q) block[t++] += fc_ik * (fc_ij * (tables.angle_factor[q] * g));
    }
  }
  return out;
}

}  // namespace aev
}  // namespace tessanor::ml::ani
