#pragma once
// The Boys function F_n(T) = ∫₀¹ t^(2n) exp(−T t²) dt. Two evaluations live
// here side by side:
// - `boys_values`: the one the integral engine calls (every one- and
//   two-electron integral of every Gaussian-basis method), tabulated once and
//   accurate to a few units in the last place for the orders it needs;
// - `accurate_boys_function` / `accurate_f0`: an evaluation accurate over the
//   whole double range and every order, used by the stand-alone primitive
//   integrals (`eri_ssss`, the Schwarz bound) and the demonstration function.
#include <cstdint>
#include <span>

namespace tessanor::qm::scf::boys {

// F_0 … F_max_n (max_n ≤ 12) at one T into out[0 … max_n]: below 1e-10
// 1/(2n+1); above max_n + 30 the asymptotic (2n−1)!!·√π / (2^(n+1) T^n √T);
// in between the highest order from a Taylor step on
// a grid tabulated once from the series, the lower ones by the stable
// downward recursion F_(m−1) = (2T F_m + exp(−T)) / (2m − 1) (one
// exponential per call instead of a series per order).
void boys_values(uint32_t max_n, double t, std::span<double> out);

// ½·√(π/T)·erf(√T) with the library's erf; 1.0 below T = 1e-12.
double accurate_f0(double t);

// F_n(x) for every n and finite x, with bounded work: x < 1e-12 (negative
// included) → 1/(2n+1); the all-positive series where x is not large against
// n; the accurate F_0 with upward recursion, or the asymptotic product, where
// x exceeds n enough for them to be stable; a uniform Laplace approximation
// for orders beyond 65536 near their transition region.
double accurate_boys_function(uint64_t n, double x);

}  // namespace tessanor::qm::scf::boys
