// EHT analyses on alkane chains of about 10, 50, 100 and 200 atoms, on one
// core: population and bond orders beside the single point, with the share
// of time spent in dense symmetric eigen-solves (two in the single point, one
// more for S½).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

#include "eht/basis.hpp"
#include "eht/overlap.hpp"
#include "eht/solver.hpp"
#include "platform/linalg.hpp"
#include "platform/pool.hpp"
#include "population/population.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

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
