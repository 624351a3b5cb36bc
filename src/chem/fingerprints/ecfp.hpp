#pragma once
// Extended-connectivity fingerprints (ECFP): each atom (hydrogens included)
// starts from a hash of six invariants; each iteration rehashes it with the
// sorted hashes of its bonds and neighbours; every identifier of every
// iteration is folded into a bit position. Radius 2 is ECFP4, radius 3 ECFP6.
// Hashing is FNV-1a 64 over little-endian 64-bit words.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "chem/graph/molecule.hpp"

namespace tessanor::chem::fingerprints::ecfp {

inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ULL;
inline constexpr uint64_t kMinBits = 64;
// Each iteration costs a pass over all bonds; deeper environments than this
// span no drug-sized molecule, so larger radii are refused.
inline constexpr uint64_t kMaxRadius = 32;

struct Fingerprint {
  uint64_t n_bits = 0;        // requested length, raised to kMinBits
  std::vector<uint64_t> on_bits;  // ascending, each below n_bits
  uint64_t radius = 0;        // as requested
  double density = 0.0;       // |on_bits| / n_bits
};

// kFnvPrime^k mod 2^64, k = 0 … 8.
inline constexpr auto kFnvPrimePowers = [] {
  std::array<uint64_t, 9> p{};
  p[0] = 1;
  for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * kFnvPrime;
  return p;
}();

// FNV-1a 64 of `word` as 8 bytes, least significant first, continuing from
// `state`. A zero byte only multiplies by the prime, so the zero high bytes
// of a small word (an element, a degree) fold into one multiplication by a
// power of the prime: the same bits in a fraction of the serial multiplies.
constexpr uint64_t fnv_word(uint64_t state, uint64_t word) {
  size_t bytes = 0;
  for (; bytes < 8 && word != 0; ++bytes, word >>= 8) {
    state ^= word & 0xffu;
    state *= kFnvPrime;
  }
  return state * kFnvPrimePowers[8 - bytes];
}

// fnv_word for a word whose bytes are mostly non-zero (a hash): all eight
// steps unrolled, with no test per byte. The same bits as fnv_word, since a
// zero byte's step is the multiplication fnv_word folds in at its end.
constexpr uint64_t fnv_hash_word(uint64_t state, uint64_t word) {
  for (int byte = 0; byte < 8; ++byte) {
    state ^= (word >> (8 * byte)) & 0xffu;
    state *= kFnvPrime;
  }
  return state;
}

// 1 SINGLE, 2 DOUBLE, 3 TRIPLE, 4 AROMATIC, 0 UNKNOWN.
uint64_t bond_number(BondOrder order);

// The hash state after the bond number of `order` alone.
uint64_t bond_seed(BondOrder order);

Fingerprint compute_ecfp(const MolGraph& g, uint64_t radius, uint64_t n_bits);

// On the molecule of `smiles`; errors are the reader's message or
// "radius must be <= 32".
std::expected<Fingerprint, std::string> compute_ecfp(std::string_view smiles, uint64_t radius, uint64_t n_bits);

// |A ∩ B| / |A ∪ B| of the on-bit sets; 1.0 when both are empty. The lengths
// are not compared.
double tanimoto(const Fingerprint& a, const Fingerprint& b);

}  // namespace tessanor::chem::fingerprints::ecfp
