// EHT analyses on alkane chains of about 10, 50, 100 and 200 atoms, on one
// core: population and bond orders beside the single point, with the share
// of time spent in dense symmetric eigen-solves (two in the single point, one
// more for S½).
#include <algorithm>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "properties/population/population.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/solver.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

int main() {
  base::platform::with_pool(1, [] {
    std::printf("%-8s %6s %6s %10s %12s %12s %10s %12s\n", "alkane", "atoms", "basis", "eht ms", "population x",
                "bond_orders x", "eigen ms", "eigen % pop");
    for (const int n : {3, 16, 33, 66}) {
      std::vector<uint8_t> el;
      std::vector<Vec3> pos;
      alkane(n, el, pos);
      const int repeat = n > 40 ? 3 : 10;
      const double eht = best_ms([&] { (void)qm::eht::solve_eht(el, pos); }, repeat);
      const double pop = best_ms([&] { (void)properties::population::eht_population(el, pos); }, repeat);
      const double bo = best_ms([&] { (void)properties::population::bond_orders(el, pos); }, repeat);
      const Eigen::MatrixXd s = qm::eht::overlap::build_overlap_matrix(qm::eht::build_basis(el, pos));
      // Three decompositions of the size of S per population call.
      const double eig = best_ms([&] { (void)base::platform::symmetric_eigen(s, "x"); }, repeat) * 3;
      std::printf("C%-7d %6zu %6ld %10.2f %12.2f %12.2f %10.2f %11.0f%%\n", n, el.size(), static_cast<long>(s.rows()),
                  eht, pop / eht, bo / eht, eig, 100.0 * eig / pop);
    }
  });
  return 0;
}
