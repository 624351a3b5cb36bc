#pragma once
// Spin-unpolarised exchange-correlation functionals of the Kohn–Sham code,
// energies per particle e with vρ = ∂(ρe)/∂ρ and vσ = ∂(ρe)/∂σ, σ = |∇ρ|².
// SVWN: Slater exchange with the VWN5 fit (S. H. Vosko, L. Wilk, M. Nusair,
// Can. J. Phys. 58, 1200 (1980)); PBE: J. P. Perdew, K. Burke, M. Ernzerhof,
// Phys. Rev. Lett. 77, 3865 (1996), on PW92 (J. P. Perdew, Y. Wang, Phys. Rev.
// B 45, 13244 (1992)). The correlation potentials are central differences.
#include <string_view>

namespace tessanor::qm::dft {

enum class XcFunctional { Svwn, Pbe };

std::string_view to_string(XcFunctional f);

namespace xc {

struct LdaValue {
  double e = 0.0;
  double v_rho = 0.0;
};
struct GgaValue {
  double e = 0.0;
  double v_rho = 0.0;
  double v_sigma = 0.0;
};

// Densities below this are treated as vacuum: zero energy and potentials.
inline constexpr double kDensityFloor = 1e-20;

LdaValue svwn(double rho);
GgaValue pbe(double rho, double sigma);
double pbe_correlation(double rho, double sigma);
// The exchange part of `pbe`, with its analytic potentials.
GgaValue pbe_exchange(double rho, double sigma);

}  // namespace xc
}  // namespace tessanor::qm::dft
