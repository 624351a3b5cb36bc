#pragma once
// Seeded generators.
//
// ChaCha12Rng: the ChaCha stream cipher (Bernstein 2008) reduced to 12 rounds,
// used as a generator: key = 32 bytes made from a 64-bit seed by the PCG32
// expansion (O'Neill 2014, XSH-RR output), 64-bit block counter from 0, nonce 0;
// the output is the keystream as little-endian 32-bit words, block after block.
// A 64-bit draw takes two consecutive words, the first as the low half.
//
// MinstdRng: the Lehmer "minimal standard" generator (Park & Miller 1988,
// multiplier 48271, modulus 2^31 − 1) of the distance-geometry embedding.
#include <array>
#include <cstdint>

namespace tessanor::base::platform {

// The PCG32 expansion of a 64-bit seed into 32 key bytes (eight words).
std::array<uint32_t, 8> pcg32_expand(uint64_t seed);

class ChaCha12Rng {
 public:
  explicit ChaCha12Rng(uint64_t seed) : ChaCha12Rng(pcg32_expand(seed)) {}
  explicit ChaCha12Rng(const std::array<uint32_t, 8>& key);

  uint32_t next_u32() {
    if (index_ == 16) refill();
    return buffer_[index_++];
  }
  uint64_t next_u64() {
    const uint64_t lo = next_u32();
    const uint64_t hi = next_u32();
    return lo | (hi << 32);
  }

  // (x >> 11) · 2^-53 of one 64-bit draw: a double in [0, 1).
  double next_f64_53();
  // A float in [0, 1) from one 32-bit draw: (w >> 8) / 2^24.
  float next_f32_24();
  // Uniform index in [0, m) by the widening multiply with rejection zone
  // (m << clz(m)) − 1 (Lemire 2019); m must be positive.
  uint64_t uniform_index(uint64_t m);
  // Uniform float in [low, high): bits (w >> 9) | 0x3F800000 give [1, 2),
  // minus 1, scaled and shifted; redrawn while the result is not below high.
  float uniform_f32(float low, float high);
  // Uniform double in [low, high): u = (x >> 12) · 2^-52 of one 64-bit draw,
  // low + u·(high − low); redrawn while not below high.
  double uniform_f64(double low, double high);
  // Standard normal sample by Box–Muller, cosine branch only, from two 64-bit
  // draws: sqrt(−2 ln(max(1 − u1, 1e-12))) · cos(2π u2).
  double gaussian_box_muller();

 private:
  void refill();
  std::array<uint32_t, 16> state_{};
  std::array<uint32_t, 16> buffer_{};
  unsigned index_ = 16;
};

class MinstdRng {
 public:
  static constexpr uint64_t kMultiplier = 48271;
  static constexpr uint64_t kModulus = 2147483647;

  // The state is the low 32 bits of the seed; a state that is 0 modulo the
  // modulus would stay 0 forever and is replaced by 1, as the standard engine does.
  explicit MinstdRng(uint64_t seed) : state_(seed & 0xffffffffULL) {
    if (state_ % kModulus == 0) state_ = 1;
  }

  // One draw: s ← s·48271 mod (2^31 − 1), u = (s − 1) / (2^31 − 2) in [0, 1).
  double next_double() {
    state_ = (state_ * kMultiplier) % kModulus;
    return static_cast<double>(state_ - 1) / 2147483646.0;
  }
  uint64_t state() const { return state_; }

 private:
  uint64_t state_;
};

}  // namespace tessanor::base::platform
