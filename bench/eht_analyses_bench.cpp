// EHT analyses on alkane chains of about 10, 50, 100 and 200 atoms, on one
// core: population and bond orders beside the single point, with the share
// of time spent in dense symmetric eigen-solves (two in the single point, one
// more for S½).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <Eigen/Dense>

#include "eht/basis.hpp"
#include "eht/overlap.hpp"
#include "eht/solver.hpp"
#include "platform/linalg.hpp"
#include "platform/pool.hpp"
#include "population/population.hpp"

using namespace tessanor;

namespace {

// Zig-zag CnH(2n+2), the geometry of eht_bench.
void alkane(int n, std::vector<uint8_t>& el, std::vector<Vec3>& pos) {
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
  platform::with_pool(1, [] {
    std::printf("%-8s %6s %6s %10s %12s %12s %10s %12s\n", "alkane", "atoms", "basis", "eht ms", "population x",
                "bond_orders x", "eigen ms", "eigen % pop");
    for (const int n : {3, 16, 33, 66}) {
      std::vector<uint8_t> el;
      std::vector<Vec3> pos;
      alkane(n, el, pos);
      const int repeat = n > 40 ? 3 : 10;
      const double eht = best_ms([&] { (void)eht::solve_eht(el, pos); }, repeat);
      const double pop = best_ms([&] { (void)population::eht_population(el, pos); }, repeat);
      const double bo = best_ms([&] { (void)population::bond_orders(el, pos); }, repeat);
      const Eigen::MatrixXd s = eht::overlap::build_overlap_matrix(eht::build_basis(el, pos));
      // Three decompositions of the size of S per population call.
      const double eig = best_ms([&] { (void)platform::symmetric_eigen(s, "x"); }, repeat) * 3;
      std::printf("C%-7d %6zu %6ld %10.2f %12.2f %12.2f %10.2f %11.0f%%\n", n, el.size(), static_cast<long>(s.rows()),
                  eht, pop / eht, bo / eht, eig, 100.0 * eig / pop);
    }
  });
  return 0;
}
