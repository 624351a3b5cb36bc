/*
 * Turns the density at one point, and for PBE also σ, into an energy per particle and its
 * potentials, keeping no state that changes between calls. Exchange is differentiated in closed
 * form, while correlation is differenced numerically: svwn steps the Wigner–Seitz radius, pbe
 * steps ρ and then σ. PBE correlation is split into a part that needs ρ alone and a part that adds
 * σ, so the σ difference reuses the first. The entry points return zeros below kDensityFloor
 * before they divide by ρ.
 */
#include "qm/dft/xc.hpp"

#include <algorithm>
#include <cmath>

namespace tessanor::qm::dft {

std::string_view to_string(XcFunctional f) { return f == XcFunctional::Svwn ? "Svwn" : "Pbe"; }

namespace xc {
namespace {

constexpr double kSlater = 0.7385587663820223;  // (3/4)(3/π)^(1/3)
// 3π² = 3 · 9.8696, not (3π)²; the cube root of this times ρ is the Fermi wave vector kf.
constexpr double kThreePiSquared = 29.608813203268074;
constexpr double kFourPi = 12.566370614359172;
constexpr double kPi = 3.141592653589793;

// Divides by ρ, so callers test kDensityFloor first. density_of_radius is the inverse: r_s = 1
// gives ρ ≈ 0.2387.
double wigner_seitz_radius(double rho) { return std::cbrt(3.0 / (kFourPi * rho)); }
double density_of_radius(double rs) { return 3.0 / (kFourPi * rs * rs * rs); }

// VWN5 paramagnetic correlation energy per particle as a function of r_s.
double vwn5(double rs) {
  // The literals below are worked out from b, c and x0, with X(x) = x² + bx + c: q = √(4c − b²),
  // then 2b/q, −b·x0/X(x0) and 2(b + 2·x0)/q. Changing a parameter means recomputing them all.
  constexpr double a = 0.0310907, x0 = -0.10498, b = 3.72744, c = 12.9352;
  constexpr double q = 6.15199081975908;
  const double x = std::sqrt(rs);
  const double xx = x * x + b * x + c;
  const double at = std::atan(q / (2.0 * x + b));
  return a * (std::log(x * x / xx) + 1.2117833427280607 * at +
              0.031167608678943783 * (std::log((x - x0) * (x - x0) / xx) + 1.1435257636284148 * at));
}

double vwn5_of_density(double rho) { return rho < kDensityFloor ? 0.0 : vwn5(wigner_seitz_radius(rho)); }

// PW92 uniform-gas correlation per particle, ζ = 0.
double pw92(double rs) {
  constexpr double two_a = 0.062182, a1 = 0.2137;
  constexpr double b1 = 7.5957, b2 = 3.5876, b3 = 1.6382, b4 = 0.49294;
  const double srs = std::sqrt(rs);
  const double den = two_a * (b1 * srs + b2 * rs + b3 * rs * srs + b4 * rs * rs);
  return -two_a * (1.0 + a1 * rs) * std::log(1.0 + 1.0 / den);
}

}  // namespace

LdaValue svwn(double rho) {
  if (rho < kDensityFloor) return {};
  const double ex = -kSlater * std::cbrt(rho);
  const double rs = wigner_seitz_radius(rho);
  const double ec = vwn5(rs);
  // The step is relative, 2e-6 at r_s = 2. The larger radius gives the smaller density, so both
  // differences below change sign together and their quotient is dε_c/dρ.
  const double delta = std::max(rs, 1e-10) * 1e-6;
  const double rho_plus = density_of_radius(rs + delta);
  const double rho_minus = density_of_radius(rs - delta);
  const double vc = ec + rho * (vwn5_of_density(rho_plus) - vwn5_of_density(rho_minus)) / (rho_plus - rho_minus);
  return {ex + ec, 4.0 / 3.0 * ex + vc};
}

namespace {

constexpr double kPbeBeta = 0.06672455060314922;

// (1 − ln 2)/π², evaluated as the correlation has always evaluated it.
double pbe_gamma() {
  static const double gamma = (1.0 - std::log(2.0)) / (kPi * kPi);
  return gamma;
}

// What the PBE correlation needs of ρ alone: the uniform-gas energy, the
// denominator of t² and A. The σ derivative reuses it.
struct CorrelationAtDensity {
  double ec;
  double t2_denominator;
  double ah;
};

CorrelationAtDensity correlation_at(double rho) {
  const double gamma = pbe_gamma();
  const double ec = pw92(wigner_seitz_radius(rho));
  const double kf = std::cbrt(kThreePiSquared * rho);
  const double ks2 = 4.0 * kf / kPi;
  return {ec, 4.0 * ks2 * rho * rho + 1e-30, (kPbeBeta / gamma) / (std::exp(std::max(-ec, 1e-20) / gamma) - 1.0)};
}

double correlation_with(const CorrelationAtDensity& c, double sigma) {
  const double gamma = pbe_gamma();
  const double t2 = sigma / c.t2_denominator;
  const double at2 = c.ah * t2;
  // σ = 0 gives h = 0, the uniform gas. For large t² the fraction falls as 1/at2, so the logarithm
  // tends to −ec/γ and h cancels ec.
  const double h = gamma * std::log(1.0 + (kPbeBeta / gamma) * t2 * (1.0 + at2) / (1.0 + at2 + at2 * at2));
  return c.ec + h;
}

}  // namespace

double pbe_correlation(double rho, double sigma) {
  if (rho < kDensityFloor) return 0.0;
  return correlation_with(correlation_at(rho), sigma);
}

GgaValue pbe_exchange(double rho, double sigma) {
  if (rho < kDensityFloor) return {};
  constexpr double kappa = 0.804, mu = 0.21951;
  const double ex_lda = -kSlater * std::cbrt(rho);
  const double kf = std::cbrt(kThreePiSquared * rho);
  const double s = std::sqrt(sigma) / (2.0 * kf * rho + 1e-30);
  const double s2 = s * s;
  const double q = 1.0 + mu * s2 / kappa;
  // 1.804 and 0.804 are 1 + κ and κ, so they must change together with kappa. fx runs from 1 at s
  // = 0 towards 1.804.
  const double fx = 1.804 - 0.804 / q;
  const double dfx = mu / (q * q);
  // s² falls as ρ^(−8/3), hence the second term of vρ.
  return {ex_lda * fx, 4.0 / 3.0 * ex_lda * fx - 8.0 / 3.0 * ex_lda * s2 * dfx,
          rho * ex_lda * dfx / (4.0 * kf * kf * rho * rho + 1e-30)};
}

GgaValue pbe(double rho, double sigma) {
  if (rho < kDensityFloor) return {};
  const GgaValue x = pbe_exchange(rho, sigma);
  const CorrelationAtDensity at_rho = correlation_at(rho);
  const double ec = correlation_with(at_rho, sigma);
  const double dr = std::max(rho, 1e-12) * 1e-7;
  // Product rule for ρ·ε_c at fixed σ. Both ends of the step need a fresh correlation_at, since
  // r_s, kf and A all move with ρ.
  const double vrho_c = ec + rho * (pbe_correlation(rho + dr, sigma) - pbe_correlation(rho - dr, sigma)) / (2.0 * dr);
  const double ds = std::max(sigma, 1e-12) * 1e-7;
  const double vsigma_c =
      rho * (correlation_with(at_rho, sigma + ds) - correlation_with(at_rho, sigma - ds)) / (2.0 * ds);
  return {x.e + ec, x.v_rho + vrho_c, x.v_sigma + vsigma_c};
}

}  // namespace xc
}  // namespace tessanor::qm::dft
