// EHT single point on alkane chains of about 10, 50, 100 and 200 atoms, on
// one core, with the share of the two dense symmetric eigen-solves.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

#include "eht/basis.hpp"
#include "eht/hamiltonian.hpp"
#include "eht/overlap.hpp"
#include "eht/solver.hpp"
#include "platform/linalg.hpp"
#include "platform/pool.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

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
