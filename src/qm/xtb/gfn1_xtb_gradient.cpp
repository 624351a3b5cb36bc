// Nuclear gradient of GFN1-xTB at a converged charge cycle. The energy is the
// free energy the cycle makes stationary, so the gradient is ∂E/∂R at fixed
// density: the overlap's change enters through W (orthonormality) and the
// Mulliken charges (the potentials), H⁰ through S, its distance polynomial
// and its coordination-number levels; then γ, repulsion, D3 and the
// halogen bond.
#include <cmath>

#include "base/platform/pool.hpp"
#include "qm/xtb/gfn1_xtb.hpp"
#include "qm/xtb/gfn1_xtb_detail.hpp"
#include "qm/xtb/pair_gradient.hpp"

namespace tessanor::qm::xtb::gfn1_xtb::detail {
namespace {

constexpr size_t kRowGrain = 4;
// An atom pair whose overlaps all lie below this adds nothing through them:
// their derivatives (at most a few times S per bohr at such distances) times
// P, W and H⁰ stay far below 1e-15 hartree/bohr.
constexpr double kNegligibleOverlap = 1e-14;

Vec3 difference(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double norm(const Vec3& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

}  // namespace

std::vector<double> gradient(const Setup& s, const Eigen::MatrixXd& p, const Eigen::MatrixXd& w,
                             std::span<const double> q, std::span<const double> v) {
  const size_t n = s.elements.size();
  std::vector<double> g(3 * n, 0.0);

  // Overlap and H⁰ of each atom pair: ∂S/∂A is the negative of the block's
  // derivative with respect to B.
  add_pair_gradient(n, g, [&](size_t a, size_t b) -> Vec3 {
    Vec3 out{};
    const Vec3 t = difference(s.bohr[a], s.bohr[b]);
    const double r = norm(t);
    const auto fa = static_cast<Eigen::Index>(s.first_function[a]), fb = static_cast<Eigen::Index>(s.first_function[b]);
    const auto na = static_cast<Eigen::Index>(s.first_function[a + 1]) - fa;
    const auto nb = static_cast<Eigen::Index>(s.first_function[b + 1]) - fb;
    if (s.overlap.block(fa, fb, na, nb).cwiseAbs().maxCoeff() < kNegligibleOverlap) return out;
    OverlapBlock block;
    overlap_block(s.element_bases[s.element_basis[a]], s.bohr[a], s.element_bases[s.element_basis[b]], s.bohr[b],
                  block, true);
    double d_dr = 0.0;  // through the distance polynomial
    for (size_t k = s.first_shell[a]; k < s.first_shell[a + 1]; ++k)
      for (size_t l = s.first_shell[b]; l < s.first_shell[b + 1]; ++l) {
        const H0Factor h = h0_factor(s, k, l, r);
        const Shell& sk = s.shells[k];
        const Shell& sl = s.shells[l];
        const double vsum = v[k] + v[l];
        for (size_t mu = sk.first_function; mu < sk.first_function + 2u * sk.l + 1; ++mu)
          for (size_t nu = sl.first_function; nu < sl.first_function + 2u * sl.l + 1; ++nu) {
            const auto i = static_cast<Eigen::Index>(mu), j = static_cast<Eigen::Index>(nu);
            const double pij = p(i, j), hbar = 0.5 * (s.h0(i, i) + s.h0(j, j));
            // dE/dS_μν at fixed density, and the polynomial's share.
            const double de_ds = 2.0 * pij * hbar * h.value - 2.0 * w(i, j) - pij * vsum;
            d_dr += 2.0 * pij * hbar * s.overlap(i, j) * h.d_dr;
            const size_t at = (mu - s.first_function[a]) * block.cols + (nu - s.first_function[b]);
            for (size_t e = 0; e < 3; ++e) out[e] -= de_ds * block.ds[e][at];
          }
      }
    for (size_t e = 0; e < 3; ++e) out[e] += d_dr * t[e] / r;
    return out;
  });

  // dE/dCN: the H⁰ levels (the diagonal and every pair averaging them).
  // H⁰_μν/h̄_μν is the pair's factor times S_μν, which ∂H⁰_μν/∂h_μμ halves.
  std::vector<double> d_cn(n, 0.0);
  base::platform::parallel_for(n, kRowGrain, [&](size_t a) {
    const ElementParams& pa = *element_params(s.elements[a]);
    double sum_a = 0.0;
    for (size_t mu = s.first_function[a]; mu < s.first_function[a + 1]; ++mu) {
      const auto i = static_cast<Eigen::Index>(mu);
      double d_level = p(i, i);
      for (size_t nu = 0; nu < s.basis.size(); ++nu) {
        if (s.basis[nu].atom == a) continue;
        const auto j = static_cast<Eigen::Index>(nu);
        d_level += p(i, j) * s.h0(i, j) / (0.5 * (s.h0(i, i) + s.h0(j, j)));
      }
      sum_a -= d_level * pa.kcn[s.shells[s.basis[mu].shell].index];
    }
    d_cn[a] = sum_a;
  });

  // Shell-resolved Coulomb: ½ Σ_{A≠B} q_k q_l γ_kl(R).
  base::platform::parallel_for(n, kRowGrain, [&](size_t a) {
    Vec3 ga{};
    for (size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      const Vec3 t = difference(s.bohr[a], s.bohr[b]);
      const double r = norm(t);
      double dgamma = 0.0;
      for (size_t k = s.first_shell[a]; k < s.first_shell[a + 1]; ++k)
        for (size_t l = s.first_shell[b]; l < s.first_shell[b + 1]; ++l) {
          const double eta = 2.0 / (1.0 / s.shells[k].hardness + 1.0 / s.shells[l].hardness);
          const double base = r * r + 1.0 / (eta * eta);
          dgamma += q[k] * q[l] * (-r / (base * std::sqrt(base)));
        }
      for (size_t c = 0; c < 3; ++c) ga[c] += dgamma * t[c] / r;
    }
    for (size_t c = 0; c < 3; ++c) g[3 * a + c] += ga[c];
  });

  repulsion(s.elements, s.bohr, g);
  d3::dispersion(s.elements, s.bohr, s.cn, kDamping, g, d_cn);
  d3::add_coordination_number_gradient(s.elements, s.bohr, d_cn, g);
  halogen_bond(s.elements, s.bohr, g);
  return g;
}

}  // namespace tessanor::qm::xtb::gfn1_xtb::detail
