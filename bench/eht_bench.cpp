// EHT single point on alkane chains of about 10, 50, 100 and 200 atoms, on
// one core, with the share of the two dense symmetric eigen-solves.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <Eigen/Dense>

#include "eht/basis.hpp"
#include "eht/hamiltonian.hpp"
#include "eht/overlap.hpp"
#include "eht/solver.hpp"
#include "platform/linalg.hpp"
#include "platform/pool.hpp"

using namespace tessanor;

namespace {

// Zig-zag CnH(2n+2): C–C 1.54 Å, C–H 1.09 Å, tetrahedral-like hydrogens.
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
    std::printf("%-8s %6s %6s %10s %10s %10s %8s\n", "alkane", "atoms", "basis", "total ms", "S+H ms", "eigen ms",
                "eigen %");
    for (const int n : {3, 16, 33, 66}) {
      std::vector<uint8_t> el;
      std::vector<Vec3> pos;
      alkane(n, el, pos);
      const int repeat = n > 40 ? 3 : 10;
      const double total = best_ms([&] { (void)eht::solve_eht(el, pos); }, repeat);
      const auto basis = eht::build_basis(el, pos);
      Eigen::MatrixXd s, h;
      const double build = best_ms(
          [&] {
            s = eht::overlap::build_overlap_matrix(basis);
            h = eht::hamiltonian::build_hamiltonian(basis, s);
          },
          repeat);
      // The solver's two decompositions: S, then the orthogonalised H.
      const double eig = best_ms(
          [&] {
            (void)platform::symmetric_eigen(s, "S");
            (void)platform::symmetric_eigen(h, "H");
          },
          repeat);
      std::printf("C%-7d %6zu %6zu %10.2f %10.2f %10.2f %7.0f%%\n", n, el.size(), basis.size(), total, build, eig,
                  100.0 * eig / total);
    }
  });
  std::printf("goal: 100-atom single point well under 100 ms on one core\n");
  return 0;
}
