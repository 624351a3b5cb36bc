#pragma once
// Two-electron repulsion integrals (chemists' notation, (ab|cd) =
// ∫∫ a(1) b(1) r12⁻¹ c(2) d(2)) over the contracted Cartesian Gaussians of a
// BasisSet, the full in-memory n⁴ table, and the stand-alone primitive (ss|ss)
// integral with its Schwarz bound.
#include <cstddef>
#include <expected>
#include <optional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/types.hpp"
#include "scf/basis.hpp"

namespace tessanor::scf {

// Allocates without zero-filling: the table builders write every entry, and a
// serial fill of 8·n⁴ bytes would dominate the parallel build.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };
  UninitializedAllocator() = default;
  template <class U>
  UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// (ij|kl) at ((i·n + j)·n + k)·n + l; all n⁴ entries written, the eight
// permutations of one integral holding identical bits.
struct EriTensor {
  std::vector<double, UninitializedAllocator<double>> values;
  size_t n = 0;
  double operator()(size_t i, size_t j, size_t k, size_t l) const { return values[((i * n + j) * n + k) * n + l]; }
};

namespace two_electron {

// The table needs 8·n⁴ bytes; at most 4 GiB are allowed (n ≤ 152).
inline constexpr size_t kMaxInMemoryBasis = 152;

// The refusal text when n basis functions are too many for the table, checked
// with overflow-safe arithmetic; nothing when the table fits.
std::optional<std::string> eri_size_error(size_t n);

// (ab|cd) of four contracted functions by the McMurchie–Davidson scheme, each
// primitive normalised. The plain reference evaluation of one integral.
double contracted_eri(const BasisFunction& a, const BasisFunction& b, const BasisFunction& c,
                      const BasisFunction& d);

// The full table, each unique integral computed once (shell blocks sharing
// their Boys values and Hermite tables) on the caller's thread.
std::expected<EriTensor, std::string> build_eri_tensor(const BasisSet& basis);

// The same table with its bra shell pairs spread over the pool. Every entry is
// written by exactly one job with the same arithmetic as the serial build, so
// the table is byte-identical for any thread count. A failing job propagates
// its exception; no partial table is returned.
std::expected<EriTensor, std::string> build_eri_tensor_parallel(const BasisSet& basis);

// (ab|cd) of four unnormalised primitive s Gaussians exp(−α|r − A|²), with
// the accurate F_0. Never fails; a zero exponent sum gives inf or NaN.
double eri_ssss(double alpha_a, const Vec3& center_a, double alpha_b, const Vec3& center_b, double alpha_c,
                const Vec3& center_c, double alpha_d, const Vec3& center_d);

// √|(ab|ab)| of two unnormalised primitive s Gaussians.
double schwarz_bound_ssss(double alpha, const Vec3& center_a, double beta, const Vec3& center_b);

}  // namespace two_electron
}  // namespace tessanor::scf
