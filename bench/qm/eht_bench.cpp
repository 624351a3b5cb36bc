// EHT single point on alkane chains of about 10, 50, 100 and 200 atoms, on
// one core, with the share of the two dense symmetric eigen-solves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/solver.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

int main() {
  // A pool of one thread keeps the figures comparable as single-core times.
  base::platform::with_pool(1, [] {
    std::printf("%-8s %6s %6s %10s %10s %10s %8s\n", "alkane", "atoms", "basis", "total ms", "S+H ms", "eigen ms",
                "eigen %");
    for (const int n : {3, 16, 33, 66}) {
      std::vector<uint8_t> el;
      std::vector<Vec3> pos;
      alkane(n, el, pos);
      // Long chains are repeated less to bound the run time: only n = 66 exceeds 40 and gets 3
      // runs, the others 10.
      const int repeat = n > 40 ? 3 : 10;
      // The total is measured in its own runs, apart from the stages below. The stage times are
      // therefore estimates of its parts, and they need not add up to it.
      const double total = best_ms([&] { (void)qm::eht::solve_eht(el, pos); }, repeat);
      const auto basis = qm::eht::build_basis(el, pos);
      // Declared outside the timed lambda so that the matrices of the last run remain for the
      // eigen-solve timing further down.
      Eigen::MatrixXd s, h;
      const double build = best_ms(
          [&] {
            // The overlap has to come first, since the Hamiltonian is built from it.
            s = qm::eht::overlap::build_overlap_matrix(basis);
            h = qm::eht::hamiltonian::build_hamiltonian(basis, s);
          },
          repeat);
      // The solver's two decompositions: S, then the orthogonalised H.
      const double eig = best_ms(
          [&] {
            (void)base::platform::symmetric_eigen(s, "S");
            (void)base::platform::symmetric_eigen(h, "H");
          },
          repeat);
      std::printf("C%-7d %6zu %6zu %10.2f %10.2f %10.2f %7.0f%%\n", n, el.size(), basis.size(), total, build, eig,
                  100.0 * eig / total);
    }
  });
  std::printf("goal: 100-atom single point well under 100 ms on one core\n");
  return 0;
}
