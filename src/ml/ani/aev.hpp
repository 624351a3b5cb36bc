#pragma once
// ANI atomic environment vectors (Smith, Isayev, Roitberg, Chem. Sci. 8, 3192
// (2017)): radial terms per neighbour species and angular terms per unordered
// pair of neighbour species, inside two cosine cutoffs.
//
// Layout of a vector of length L = 7·R + 28·A:
//  - radial block of species s at s·R, entry k·|shf_r| + m for width k and
//    shift m;
//  - angular block of the species pair {s, s'} at 7·R + p·A with
//    p = m·(15 − m)/2 + (M − m), m = min, M = max; entry
//    ((a·|shf_a| + b)·|zeta| + c)·|shf_z| + d for width a, shift b, exponent c
//    and section d.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "ml/ani/neighbor.hpp"

namespace tessanor::ml::ani {

inline constexpr size_t kNumSpecies = 7;
inline constexpr size_t kNumSpeciesPairs = kNumSpecies * (kNumSpecies + 1) / 2;

struct AevParams {
  std::vector<double> eta_r;  // Å⁻²
  std::vector<double> shf_r;  // Å
  std::vector<double> eta_a;  // Å⁻²
  std::vector<double> shf_a;  // Å
  std::vector<double> zeta;
  std::vector<double> shf_z;  // rad
  double rc_r = 0.0;          // Å
  double rc_a = 0.0;          // Å
};

AevParams default_aev_params();

// Entries of one radial species block (|eta_r|·|shf_r|) and one angular pair
// block (|eta_a|·|shf_a|·|zeta|·|shf_z|).
size_t radial_block_size(const AevParams& params);
size_t angular_block_size(const AevParams& params);
size_t aev_length(const AevParams& params);

// Species index of H, C, N, O, F, S, Cl (0…6); nullopt for every other element.
std::optional<size_t> species_index(uint8_t element);

// The angular block of the unordered species pair {s, t}.
size_t species_pair_index(size_t s, size_t t);

// 0.5·cos(π·r/Rc) + 0.5 inside the cutoff, 0 outside.
double cutoff_function(double r, double rc);

namespace detail {
struct AevCache;
}

namespace aev {

// The environment vector of atom i (L entries; all zeros for an unsupported
// element). Neighbour indices must be below the atom count. With a cache the
// factors are also kept for the gradient of the same atom.
std::vector<double> compute_aev(size_t i, std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                const std::vector<std::vector<Neighbor>>& lists, const AevParams& params, size_t length,
                                detail::AevCache* cache = nullptr);

}  // namespace aev
}  // namespace tessanor::ml::ani
