#pragma once
// Boys function and the packed two-electron integral list of the HF-3c basis.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hf/basis.hpp"

namespace tessanor::hf::integrals {

// F_m(T) = ∫₀¹ t^(2m) e^(−T t²) dt for m = 0 … 4 and T ≥ 0: the series below
// T = 30, the asymptotic form above it.
double boys(unsigned m, double t);

// F_0(T) … F_mmax(T) into out[0 … mmax] (mmax ≤ 4), the form the integral
// loops call: below T = 30 F_mmax from a Taylor expansion on a grid filled by
// the series, the rest by the stable downward recursion; agrees with `boys`
// to about 1e-14 relative.
void boys_all(unsigned mmax, double t, double* out);

// Unordered pair index of two basis functions.
inline size_t pair_index(size_t a, size_t b) { return a >= b ? a * (a + 1) / 2 + b : b * (b + 1) / 2 + a; }

// Slot of (ij|kl) in the packed list; all eight permutations share it.
inline size_t eri_index(size_t i, size_t j, size_t k, size_t l) {
  return pair_index(pair_index(i, j), pair_index(k, l));
}

// Length M(M+1)/2, M = n(n+1)/2, of the list for n functions; nullopt when it
// does not fit a size_t.
std::optional<size_t> eri_list_length(size_t n);

// Largest n whose packed list fits in `max_bytes` (8 bytes per value).
size_t max_functions_for_bytes(size_t max_bytes);

// Refuses a basis whose packed list would exceed 4 GiB, before anything is
// allocated.
std::expected<void, std::string> check_eri_memory(size_t n);

// (μν|λσ) over the normalised contracted functions, each unique value once
// under eri_index. Shell quartets run on the pool; every slot is written by one
// task, so the list does not depend on the thread count.
std::vector<double> build_eri_list(std::span<const basis::HfShell> shells);

}  // namespace tessanor::hf::integrals
