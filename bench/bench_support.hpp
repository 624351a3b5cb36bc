// What the timing benches share: the alkane chains they run on and the
// best-of-n wall clock.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::bench {

// Zig-zag CnH(2n+2): C–C 1.54 Å, C–H 1.09 Å, tetrahedral-like hydrogens.
inline void alkane(int n, std::vector<uint8_t>& el, std::vector<Vec3>& pos) {
  el.clear();
  pos.clear();
  for (int i = 0; i < n; ++i) {
    el.push_back(6);
    pos.push_back({1.26 * i, (i % 2 == 0) ? 0.0 : 0.89, 0.0});
  }
  for (int i = 0; i < n; ++i) {
    const double x = 1.26 * i, y = pos[static_cast<size_t>(i)][1];
    const double out = (i % 2 == 0) ? -0.51 : 0.51;
    el.push_back(1);
    pos.push_back({x, y + out, 0.89});
    el.push_back(1);
    pos.push_back({x, y + out, -0.89});
  }
  el.push_back(1);
  pos.push_back({-1.03, -0.36, 0.0});
  el.push_back(1);
  pos.push_back({1.26 * (n - 1) + 1.03, pos[static_cast<size_t>(n - 1)][1] + ((n - 1) % 2 == 0 ? -0.36 : 0.36), 0.0});
}

// Best of `repeat` runs, in milliseconds: the least disturbed run.
inline double best_ms(const std::function<void()>& fn, int repeat) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace tessanor::bench
