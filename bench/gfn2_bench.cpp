// GFN2-xTB on alkane chains of about 10, 30, 60 and 100 atoms: the time of a
// whole single point split into the set-up (integrals, H0, repulsion), the D4
// model and the charge cycle (the rest: eigen-solves and potentials).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "xtb/d4.hpp"
#include "xtb/gfn2.hpp"

using namespace tessanor;

namespace {

// Gives 3n + 2 atoms: n carbons, two hydrogens on each, and one more at either end, so n = 3 makes
// 11. n must be at least 1, since the last hydrogen is placed from carbon n - 1.
void alkane(int n, std::vector<uint8_t>& el, std::vector<Vec3>& pos) {
  el.clear();
  pos.clear();
  for (int i = 0; i < n; ++i) {
    el.push_back(6);
    pos.push_back({1.26 * i, (i % 2 == 0) ? 0.0 : 0.89, 0.0});
  }
  for (int i = 0; i < n; ++i) {
    // The carbons were all added first, so pos[i] is still carbon i while hydrogens are being
    // appended.
    const double x = 1.26 * i, y = pos[static_cast<size_t>(i)][1];
    // Points away from the zig-zag: carbons at y = 0 get hydrogens at -0.51, those at 0.89 get
    // them at 1.40.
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

double best_ms(const std::function<void()>& fn, int repeat) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  std::vector<uint8_t> el;
  std::vector<Vec3> pos;
  for (const int n : {3, 10, 20, 33}) {
    alkane(n, el, pos);
    std::vector<Vec3> bohr;
    // solve_gfn2 and prepare are given the ångström positions, but build_model is given bohr, so
    // the chain is converted once outside the timers.
    for (const auto& p : pos) bohr.push_back({p[0] * 1.8897259886, p[1] * 1.8897259886, p[2] * 1.8897259886});
    const double total = best_ms([&] { (void)xtb::gfn2::solve_gfn2(el, pos); }, 3);
    const double setup = best_ms([&] { (void)xtb::gfn2::prepare(el, pos); }, 3);
    const double d4 = best_ms([&] { (void)xtb::d4::build_model(el, bohr); }, 3);
    // The SCC figure is not timed but is what remains of the total: 50 ms with 10 of set-up and 5
    // of D4 leaves 35. The three come from separate runs, so noise in any of them ends up here.
    std::printf("C%-3d %4zu atoms  gfn2 %9.2f ms  (integrals+H0 %8.2f, D4 set-up %8.2f, SCC %9.2f)\n", n, el.size(),
                total, setup, d4, total - setup - d4);
  }
  return 0;
}
