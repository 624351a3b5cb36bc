// Experimental matrix methods against their own cost counted in dense n × n
// products of the library (Eigen) and its wrapped eigen-solver, on one core:
// kpm_dos (order 100) beside 98 products, kpm_mulliken beside 61·98 products,
// one SDR pass beside one decomposition plus two products.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "geometry/sdr/sdr.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/solver.hpp"
#include "qm/kpm/kpm.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

namespace {

// The yardstick for the ratios: the best of five dense n × n products. The matrices are allocated
// outside the timed part, and noalias() lets Eigen write straight into c without a temporary,
// which is valid because c is not an operand.
double product_ms(Eigen::Index n) {
  const Eigen::MatrixXd a = Eigen::MatrixXd::Random(n, n);
  Eigen::MatrixXd c(n, n);
  return best_ms([&] { c.noalias() = a * a; }, 5);
}

// An alkane chain with its EHT basis, overlap and Hamiltonian.
struct EhtChain {
  std::vector<uint8_t> el;
  std::vector<Vec3> pos;
  std::vector<qm::eht::EhtBasisFunction> basis;
  Eigen::MatrixXd s;
  Eigen::MatrixXd h;
};

// The steps build on each other: the basis comes from the atoms, the overlap from the basis, and
// the Hamiltonian from both. All of it happens before any timer starts, so the kpm figures below
// leave out the set-up.
EhtChain eht_chain(int carbons) {
  EhtChain c;
  alkane(carbons, c.el, c.pos);
  c.basis = qm::eht::build_basis(c.el, c.pos);
  c.s = qm::eht::overlap::build_overlap_matrix(c.basis);
  c.h = qm::eht::hamiltonian::build_hamiltonian(c.basis, c.s);
  return c;
}

}  // namespace

int main() {
  base::platform::with_pool(1, [] {
    for (const int carbons : {16, 33, 66}) {
      const EhtChain c = eht_chain(carbons);
      const auto n = static_cast<Eigen::Index>(c.basis.size());
      const double t = best_ms([&] { (void)qm::kpm::kpm_dos(c.h, 100); }, 2);
      // The reference is one measured product at the same n, scaled by 98. A ratio of 1 therefore
      // means kpm_dos costs as much as its counted products, and a larger one shows overhead.
      const double ref = 98 * product_ms(n);
      std::printf("kpm_dos      %4zu atoms n=%4ld %9.2f ms  98 products %9.2f ms  ratio %5.2f\n", c.el.size(), n, t,
                  ref, t / ref);
    }
    for (const int carbons : {6, 16, 33}) {
      const EhtChain c = eht_chain(carbons);
      const auto n = static_cast<Eigen::Index>(c.basis.size());
      // The electron count comes from a full EHT solve, run once outside the timed call. The
      // result is dereferenced unchecked, so the benchmark relies on the solve succeeding for
      // these chains.
      const double ne = static_cast<double>(qm::eht::solve_eht(c.el, c.pos)->n_electrons);
      const double t = best_ms([&] { (void)qm::kpm::kpm_mulliken(c.el, c.basis, c.s, c.h, ne); }, 2);
      // 61 · 98 = 5978 products are not run but extrapolated from the time of one.
      const double ref = 61 * 98 * product_ms(n);
      std::printf("kpm_mulliken %4zu atoms n=%4ld %9.2f ms  61*98 products %9.2f ms  ratio %5.3f\n", c.el.size(), n, t,
                  ref, t / ref);
    }
    for (const int atoms : {50, 200}) {
      std::vector<uint8_t> el;
      std::vector<Vec3> pos;
      alkane(atoms, el, pos);
      // The chain built from this many carbons has more atoms than wanted once the hydrogens are
      // counted, so only the first 50 or 200 positions are kept. The elements in el no longer
      // match pos in length and are not used afterwards.
      pos.resize(static_cast<size_t>(atoms));
      std::vector<geometry::sdr::DistancePair> pairs;
      // Each unordered pair enters once with i < j, so the embedding gets the complete distance
      // set: 50 · 49 / 2 = 1225 pairs for 50 points and 19900 for 200.
      for (size_t i = 0; i < pos.size(); ++i)
        for (size_t j = i + 1; j < pos.size(); ++j) {
          const double dx = pos[i][0] - pos[j][0], dy = pos[i][1] - pos[j][1], dz = pos[i][2] - pos[j][2];
          pairs.push_back({i, j, std::sqrt(dx * dx + dy * dy + dz * dz)});
        }
      geometry::sdr::SdrResult r;
      // r is assigned inside the timed call because its iteration count is needed below to divide
      // the time by the number of decompositions. It holds the result of the last of the three
      // runs.
      const double t = best_ms([&] { r = *geometry::sdr::sdr_embed(pairs, pos.size(), 500, 1e-6); }, 3);
      const size_t decompositions = r.convergence.iterations + 3;  // passes, last projection, P and G
      Eigen::MatrixXd g = Eigen::MatrixXd::Random(atoms, atoms);
      // Adding the transpose makes the random matrix symmetric, as the eigen-solver expects.
      // eval() forces a temporary: without it, g would be overwritten while its transpose is still
      // being read.
      g = (g + g.transpose()).eval();
      const double one = best_ms(
          [&] {
            // The work of one pass in its plainest form: decompose g, scale the eigenvector
            // columns by the eigenvalues, then multiply by the transposed vectors to rebuild the
            // matrix.
            auto e = base::platform::symmetric_eigen(g, "not finite");
            const Eigen::MatrixXd vd = e->vectors * e->values.asDiagonal();
            const Eigen::MatrixXd p = vd * e->vectors.transpose();
          },
          5);
      std::printf("sdr_embed    %4d atoms %9.2f ms  %zu decompositions, one %8.3f ms  eigen+2 products %8.3f ms  "
                  "ratio %5.2f\n",
                  atoms, t, decompositions, t / static_cast<double>(decompositions), one,
                  t / static_cast<double>(decompositions) / one);
    }
  });
  return 0;
}
