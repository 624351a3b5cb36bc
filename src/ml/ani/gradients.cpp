/*
 * Turns the derivative of one atomic energy by its environment vector into position gradients for
 * that atom and its neighbours. It runs the radial and then the angular neighbour loops, taking
 * the Gaussians and angle factors from the cache instead of recomputing them. The cache carries no
 * labels, so its entries are found by position alone: the loops must accept the same neighbours,
 * in the same order, as the code that filled it. Whatever a neighbour receives is subtracted from
 * the central atom, so the parts cancel up to rounding.
 */
#include "ml/ani/gradients.hpp"

#include <cmath>

#include "base/platform/vec3.hpp"
#include "ml/ani/detail/angular.hpp"

namespace tessanor::ml::ani::gradients {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMinDistance = 1e-12;

struct Cutoff {
  double value = 0.0;
  double derivative = 0.0;
};

// Value and slope of the cosine cutoff. For rc = 5 and r = 2.5, x is π/2, giving value 0.5 and
// slope −0.5·π/5 ≈ −0.314. Both tend to 0 as r nears rc, so returning zeros beyond it leaves no
// jump; the negated test also sends a NaN distance there.
Cutoff cutoff_with_derivative(double r, double rc) {
  if (!(r < rc)) return {};
  const double x = kPi * r / rc;
  return {0.5 * std::cos(x) + 0.5, (-0.5 * kPi / rc) * std::sin(x)};
}

}  // namespace

AtomGradient atom_gradient(size_t i, std::span<const uint8_t> elements, std::span<const Vec3> positions,
                           const std::vector<std::vector<Neighbor>>& lists, const AevParams& params,
                           std::span<const double> d_energy, const detail::AevCache& cache) {
  const auto& list = lists[i];
  AtomGradient out;
  // Sized before any early return, because compute_ani indexes this vector by position in
  // lists[i].
  out.neighbors.assign(list.size(), Vec3{});
  if (!species_index(elements[i])) return out;
  const size_t R = radial_block_size(params);
  const size_t A = angular_block_size(params);
  const size_t n_shf_r = params.shf_r.size();
  const Vec3& xi = positions[i];

  // Radial: ∂E/∂r summed over the block, then along the bond direction.
  const double* gauss = cache.gauss.data();
  for (size_t t = 0; t < list.size(); ++t) {
    const Neighbor& nb = list[t];
    if (!(nb.r < params.rc_r)) continue;
    const auto s = species_index(elements[nb.index]);
    if (!s) continue;
    const double* gk = gauss;
    gauss += R;  // the cache holds every neighbour the vector used
    // Must come after the advance of gauss: a skipped neighbour still owns R cached values, and
    // the direction below divides by r.
    if (nb.r < kMinDistance) continue;
    const Cutoff fc = cutoff_with_derivative(nb.r, params.rc_r);
    const double* g = d_energy.data() + *s * R;
    double de_dr = 0.0;
    for (size_t k = 0; k < params.eta_r.size(); ++k) {
      const double eta = params.eta_r[k];
      for (size_t m = 0; m < n_shf_r; ++m) {
        const double d = nb.r - params.shf_r[m];
        const size_t q = k * n_shf_r + m;
        // Product rule on fc·exp(−η·d²), with the Gaussian factored out. With η = 16, d = 0.1, fc
        // = 0.5 and fc′ = −0.3 the bracket is −0.3 − 0.5·0.1·32 = −1.9.
        de_dr += g[q] * gk[q] * (fc.derivative - fc.value * d * (eta + eta));
      }
    }
    // Unit vector from the central atom to the neighbour; moving the neighbour along it lengthens
    // r, moving the central atom along it shortens r.
    const Vec3 e = vec3::scale(vec3::sub(positions[nb.index], xi), 1.0 / nb.r);
    const Vec3 v = vec3::scale(e, de_dr);
    out.neighbors[t] = vec3::add(out.neighbors[t], v);
    out.self = vec3::sub(out.self, v);
  }

  // Angular: E depends on the pair through fc(r_ij), fc(r_ik), r̄ and θ.
  std::vector<size_t> candidates;
  // Holds positions in the list, not atom indices, so that results can be written back to
  // out.neighbors.
  for (size_t t = 0; t < list.size(); ++t)
    if (list[t].r < params.rc_a) candidates.push_back(t);
  if (candidates.size() < 2 || A == 0) return out;
  const size_t n_shf_z = params.shf_z.size();
  const size_t n_sec = params.zeta.size() * n_shf_z;
  const size_t n_shf_a = params.shf_a.size();
  const size_t n_rad = params.eta_a.size() * n_shf_a;
  std::vector<double> angle_derivative(n_sec), radial_derivative(n_rad);
  // Slot of the current pair in the cache. Only pairs of supported species take one: with three
  // candidates whose middle one is unsupported, the pair (0, 2) is slot 0.
  size_t pair = 0;
  for (size_t a = 0; a < candidates.size(); ++a) {
    const Neighbor& nj = list[candidates[a]];
    const auto sj = species_index(elements[nj.index]);
    if (!sj) continue;
    for (size_t b = a + 1; b < candidates.size(); ++b) {
      const Neighbor& nk = list[candidates[b]];
      const auto sk = species_index(elements[nk.index]);
      if (!sk) continue;
      // The factors of this pair, as the vector computed them.
      const double* base = cache.base.data() + pair * n_sec;
      const double* angle_factor = cache.angle.data() + pair * n_sec;
      const double* radial_factor = cache.radial.data() + pair * n_rad;
      // Advanced before the distance test, so that a pair skipped there does not shift the slots
      // of later pairs.
      ++pair;
      if (nj.r < kMinDistance || nk.r < kMinDistance) continue;
      const Vec3 u = vec3::sub(positions[nj.index], xi);
      const Vec3 w = vec3::sub(positions[nk.index], xi);
      const auto angle = detail::angle_between(u, w);
      // dF/dθ = −ζ·F·sin(θ − θ_s)/(1 + cos(θ − θ_s)); 0 where the base is 0.
      for (size_t c = 0; c < params.zeta.size(); ++c)
        for (size_t d = 0; d < n_shf_z; ++d) {
          const size_t q = c * n_shf_z + d;
          const double sine = std::sin(angle.theta - params.shf_z[d]);
          // The base reaches 0 when θ and θ_s differ by π, where the quotient would be 0/0.
          angle_derivative[q] = base[q] > 0.0 ? -(params.zeta[c] * angle_factor[q] * sine / base[q]) : 0.0;
        }
      const double r_mean = (nj.r + nk.r) * 0.5;
      for (size_t x = 0; x < params.eta_a.size(); ++x)
        for (size_t y = 0; y < n_shf_a; ++y) {
          const double eta = params.eta_a[x];
          const size_t q = x * n_shf_a + y;
          radial_derivative[q] = -(eta + eta) * (r_mean - params.shf_a[y]) * radial_factor[q];
        }
      const double* g = d_energy.data() + kNumSpecies * R + species_pair_index(*sj, *sk) * A;
      // S = Σ g·F·G, S_r = Σ g·F·∂G/∂r̄, S_θ = Σ g·∂F/∂θ·G.
      double s = 0.0, s_r = 0.0, s_theta = 0.0;
      // Entry ab·n_sec + q follows the block layout, distance factors outside and angle factors
      // inside. The sum h over the angle entries serves both s and s_r.
      for (size_t ab = 0; ab < n_rad; ++ab) {
        const double* gb = g + ab * n_sec;
        double h = 0.0, h_theta = 0.0;
        for (size_t q = 0; q < n_sec; ++q) {
          h += gb[q] * angle_factor[q];
          h_theta += gb[q] * angle_derivative[q];
        }
        s += h * radial_factor[ab];
        s_r += h * radial_derivative[ab];
        s_theta += h_theta * radial_factor[ab];
      }
      const Cutoff fj = cutoff_with_derivative(nj.r, params.rc_a);
      const Cutoff fk = cutoff_with_derivative(nk.r, params.rc_a);
      const double both = fj.value * fk.value;
      // Each distance acts through its own cutoff and through the mean; the 0.5 is ∂r̄/∂r, as
      // lengthening one side by 0.2 moves the mean by 0.1.
      const double de_drj = fj.derivative * fk.value * s + both * 0.5 * s_r;
      const double de_drk = fj.value * fk.derivative * s + both * 0.5 * s_r;
      // The division by r turns u into a unit vector, so this is the distance part of the gradient
      // only.
      Vec3 gu = vec3::scale(u, de_drj / nj.r);
      Vec3 gw = vec3::scale(w, de_drk / nk.r);
      // The factored form of 1 − cos² keeps its digits near ±1 and cannot go negative for a
      // clamped cosine.
      const double sin_theta = std::sqrt((1.0 - angle.cos_clamped) * (1.0 + angle.cos_clamped));
      // For a straight or folded angle only the angle term is dropped; the distance parts in gu
      // and gw still count.
      if (!angle.clamped && sin_theta > 0.0) {
        // ∂θ/∂u = −(w/(|u|·|w|) − cos θ·u/|u|²)/sin θ, and symmetrically for w.
        const double nu = vec3::norm(u);
        const double nw = vec3::norm(w);
        const double de_dtheta = both * s_theta;
        const double scale = -de_dtheta / sin_theta;
        const double c = angle.cos_clamped;
        const Vec3 dtheta_du = vec3::sub(vec3::scale(w, 1.0 / (nu * nw)), vec3::scale(u, c / (nu * nu)));
        const Vec3 dtheta_dw = vec3::sub(vec3::scale(u, 1.0 / (nu * nw)), vec3::scale(w, c / (nw * nw)));
        gu = vec3::add(gu, vec3::scale(dtheta_du, scale));
        gw = vec3::add(gw, vec3::scale(dtheta_dw, scale));
      }
      out.neighbors[candidates[a]] = vec3::add(out.neighbors[candidates[a]], gu);
      out.neighbors[candidates[b]] = vec3::add(out.neighbors[candidates[b]], gw);
      out.self = vec3::sub(out.self, vec3::add(gu, gw));
    }
  }
  return out;
}

}  // namespace tessanor::ml::ani::gradients
