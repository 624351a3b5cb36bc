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

  // Overlap and H⁰ of each atom pair.
  add_pair_gradient(n, g, [&](size_t a, size_t b) -> Vec3 {
    Vec3 out{};
    const Vec3 t = difference(s.bohr[a], s.bohr[b]);
    const double r = norm(t);
    const auto fa = static_cast<Eigen::Index>(s.first_function[a]), fb = static_cast<Eigen::Index>(s.first_function[b]);
    const auto na = static_cast<Eigen::Index>(s.first_function[a + 1]) - fa;
    const auto nb = static_cast<Eigen::Index>(s.first_function[b + 1]) - fb;
    if (s.overlap.block(fa, fb, na, nb).cwiseAbs().maxCoeff() < kNegligibleOverlap) return out;
    for (size_t mu = s.first_function[a]; mu < s.first_function[a + 1]; ++mu) {
      const auto i = static_cast<Eigen::Index>(mu);
      for (size_t nu = s.first_function[b]; nu < s.first_function[b + 1]; ++nu) {
        const auto j = static_cast<Eigen::Index>(nu);
        const Vec3 raw = wavefunction::sto_ng::overlap_derivative(s.functions[mu], s.functions[nu]);
        const double sij = s.overlap(i, j), pij = p(i, j);
        const double hbar = 0.5 * (s.h0(i, i) + s.h0(j, j));
        const H0Factor h = h0_factor(s, mu, nu, r);
        const double vsum = v[s.basis[mu].shell] + v[s.basis[nu].shell];
        for (size_t e = 0; e < 3; ++e) {
          const double ds = -raw[e];  // with respect to A
          const double dh0 = hbar * (h.value * ds + sij * h.d_dr * t[e] / r);
          out[e] += 2.0 * pij * dh0 - 2.0 * w(i, j) * ds - pij * vsum * ds;
        }
      }
    }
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
