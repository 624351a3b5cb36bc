#pragma once
// Two-electron repulsion integrals (chemists' notation, (ab|cd) =
// ∫∫ a(1) b(1) r12⁻¹ c(2) d(2)) over normalised contracted s and p shells:
// the packed list that holds each unique value once, its index rule, its
// Obara–Saika construction on the pool with Schwarz screening, and the
// stand-alone primitive (ss|ss) integral with its Schwarz bound.
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::scf::two_electron {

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

// Refuses a basis whose packed list would exceed 4 GiB (n > 255), before
// anything is allocated.
std::expected<void, std::string> check_eri_memory(size_t n);

// Shell quartets whose Schwarz bound √((ab|ab)(cd|cd)) is below this are
// not computed; their slots hold 0.
inline constexpr double kSchwarzThreshold = 1e-14;

// (μν|λσ) over the shells, each unique value once under eri_index. Bra shell
// pairs run on the pool; every slot is written by one task with the same
// arithmetic, so the list does not depend on the thread count.
std::vector<double> build_eri_list(std::span<const Shell> shells);

// (ab|cd) of four unnormalised primitive s Gaussians exp(−α|r − A|²), with
// the tabulated F_0. Never fails; a zero exponent sum gives inf or NaN.
double eri_ssss(double alpha_a, const Vec3& center_a, double alpha_b, const Vec3& center_b, double alpha_c,
                const Vec3& center_c, double alpha_d, const Vec3& center_d);

// √|(ab|ab)| of two unnormalised primitive s Gaussians.
double schwarz_bound_ssss(double alpha, const Vec3& center_a, double beta, const Vec3& center_b);

}  // namespace tessanor::qm::scf::two_electron
