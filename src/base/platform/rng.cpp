#include "base/platform/rng.hpp"

#include <bit>
#include <cmath>
#include <cstring>

namespace tessanor::base::platform {

std::array<uint32_t, 8> pcg32_expand(uint64_t state) {
  constexpr uint64_t kMul = 6364136223846793005ULL;
  constexpr uint64_t kInc = 11634580027462260723ULL;
  std::array<uint32_t, 8> out{};
  for (auto& word : out) {
    state = state * kMul + kInc;
    const auto xorshifted = static_cast<uint32_t>(((state >> 18) ^ state) >> 27);
    const auto rot = static_cast<int>(state >> 59);
    word = std::rotr(xorshifted, rot);
  }
  return out;
}

ChaCha12Rng::ChaCha12Rng(const std::array<uint32_t, 8>& key) {
  // "expand 32-byte k"
  state_[0] = 0x61707865;
  state_[1] = 0x3320646e;
  state_[2] = 0x79622d32;
  state_[3] = 0x6b206574;
  for (int i = 0; i < 8; ++i) state_[4 + i] = key[i];
  // words 12-13: 64-bit block counter, 14-15: stream (nonce), all zero.
}

namespace {
inline void quarter(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = std::rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = std::rotl(x[b] ^ x[c], 7);
}
}  // namespace

void ChaCha12Rng::refill() {
  std::array<uint32_t, 16> x = state_;
  for (int round = 0; round < 12; round += 2) {
    quarter(x, 0, 4, 8, 12);
    quarter(x, 1, 5, 9, 13);
    quarter(x, 2, 6, 10, 14);
    quarter(x, 3, 7, 11, 15);
    quarter(x, 0, 5, 10, 15);
    quarter(x, 1, 6, 11, 12);
    quarter(x, 2, 7, 8, 13);
    quarter(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) buffer_[i] = x[i] + state_[i];
  // 64-bit counter in words 12 (low) and 13 (high).
  if (++state_[12] == 0) ++state_[13];
  index_ = 0;
}

double ChaCha12Rng::next_f64_53() {
  return static_cast<double>(next_u64() >> 11) * 0x1.0p-53;
}

float ChaCha12Rng::next_f32_24() {
  return static_cast<float>(next_u32() >> 8) * 0x1.0p-24f;
}

uint64_t ChaCha12Rng::uniform_index(uint64_t m) {
  const uint64_t zone = (m << std::countl_zero(m)) - 1;
  for (;;) {
    const unsigned __int128 prod = static_cast<unsigned __int128>(next_u64()) * m;
    const auto lo = static_cast<uint64_t>(prod);
    if (lo <= zone) return static_cast<uint64_t>(prod >> 64);
  }
}

float ChaCha12Rng::uniform_f32(float low, float high) {
  const float scale = high - low;
  for (;;) {
    const uint32_t bits = (next_u32() >> 9) | 0x3F800000u;
    float v1_2;
    std::memcpy(&v1_2, &bits, sizeof v1_2);
    const float res = (v1_2 - 1.0f) * scale + low;
    if (res < high) return res;
  }
}

double ChaCha12Rng::uniform_f64(double low, double high) {
  const double scale = high - low;
  for (;;) {
    const double u = static_cast<double>(next_u64() >> 12) * 0x1.0p-52;
    const double res = low + u * scale;
    if (res < high) return res;
  }
}

double ChaCha12Rng::gaussian_box_muller() {
  const double u1 = next_f64_53();
  const double u2 = next_f64_53();
  return std::sqrt(-2.0 * std::log(std::max(1.0 - u1, 1e-12))) * std::cos(2.0 * M_PI * u2);
}

}  // namespace tessanor::base::platform
