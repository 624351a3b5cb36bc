// PM3, the simple tight-binding solver and GFN1 on alkane chains of about 10,
// 30, 60 and 100 atoms: passes, time per pass, and in the same run one dense
// eigen-decomposition plus X·F·X of the same size, the physical floor of a
// pass.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/linalg.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/solver.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

namespace {

// One symmetric eigen-decomposition and X·F·X of size n.
double floor_ms(size_t n) {
  const auto m = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd a = Eigen::MatrixXd::Random(m, m);
  const Eigen::MatrixXd f = a + a.transpose();
  const Eigen::MatrixXd x = Eigen::MatrixXd::Identity(m, m) + 0.01 * f;
  return best_ms(
      [&] {
        const Eigen::MatrixXd xf = x * f;
        const Eigen::MatrixXd fp = xf * x;
        const auto e = base::platform::symmetric_eigen(fp, "not finite");
        if (!e) std::abort();
      },
      5);
}

void report(const char* method, size_t atoms, size_t n_basis, size_t passes, bool converged, double ms) {
  const double per_pass = ms / static_cast<double>(std::max<size_t>(passes, 1));
  const double floor = floor_ms(n_basis);
  std::printf("%-5s %4zu atoms %4zu functions  %3zu passes%s  %9.2f ms  %7.3f ms/pass  floor %7.3f ms  ratio %5.2f\n",
              method, atoms, n_basis, passes, converged ? " " : "*", ms, per_pass, floor, per_pass / floor);
}

}  // namespace

int main() {
  std::printf("(* = not converged; floor = one eigen-decomposition plus X·F·X of the same size)\n");
  for (const int n : {3, 10, 20, 33}) {
    std::vector<uint8_t> el;
    std::vector<Vec3> pos;
    alkane(n, el, pos);
    qm::pm3::Pm3Result p;
    const double t_pm3 = best_ms([&] { p = *qm::pm3::compute_pm3(el, pos); }, 3);
    report("pm3", el.size(), p.n_basis, p.scf_iterations, p.converged, t_pm3);
    qm::xtb::XtbResult x;
    const double t_xtb = best_ms([&] { x = *qm::xtb::compute_xtb(el, pos); }, 3);
    report("xtb", el.size(), x.n_basis, x.scf_iterations, x.converged, t_xtb);
    qm::xtb::gfn1::Gfn1Result g;
    const double t_gfn1 = best_ms([&] { g = *qm::xtb::gfn1::solve_gfn1(el, pos); }, 3);
    // GFN1 runs the tight-binding start first; its own passes are timed net.
    report("gfn1", el.size(), g.n_basis, g.scc_iterations, g.converged, std::max(t_gfn1 - t_xtb, 0.0));
  }
  return 0;
}
