#pragma once
// The Boys function F_n(T) = ∫₀¹ t^(2n) exp(−T t²) dt, tabulated once
// (`boys_values`): every one- and two-electron integral of every
// Gaussian-basis method and the stand-alone primitive integrals (`eri_ssss`,
// the Schwarz bound) take it from here. Only `alpha_boys_function` keeps an
// evaluation of its own (`accurate_boys_function`, below).
#include <cstdint>
#include <span>

namespace tessanor::qm::scf::boys {

// F_0 … F_max_n (max_n ≤ 12) at one T into out[0 … max_n]: below 1e-10
// 1/(2n+1); above max_n + 30 the asymptotic (2n−1)!!·√π / (2^(n+1) T^n √T);
// in between the highest order from a Taylor step on
// a grid tabulated once from the series, the lower ones by the stable
// downward recursion F_(m−1) = (2T F_m + exp(−T)) / (2m − 1) (one
// exponential per call instead of a series per order). A NaN T gives NaN.
void boys_values(uint32_t max_n, double t, std::span<double> out);

// F_0(T) alone, from boys_values.
double f0(double t);

// F_n(x) for every n and finite x, as `alpha_boys_function` defines it: every
// order n ≥ 0 and 1/(2n+1) only below x = 1e-12, where the table stops at
// order 12 and takes 1/(2n+1) below 1e-10 (up to 1e-10 relative off). Bounded
// work: x < 1e-12 (negative included) → 1/(2n+1); the all-positive series
// where x is not large against n; F_0 (from the table, x > 30 here) with
// upward recursion, or the asymptotic product, where x exceeds n enough for
// them to be stable; a uniform Laplace approximation for orders beyond 65536
// near their transition region.
double accurate_boys_function(uint64_t n, double x);

}  // namespace tessanor::qm::scf::boys
