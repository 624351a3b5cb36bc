// GFN2-xTB on alkane chains of about 10, 30, 60 and 100 atoms: the time of a
// whole single point split into the set-up (integrals, H0, repulsion), the D4
// model and the charge cycle (the rest: eigen-solves and potentials).
#include <algorithm>
#include <cstdio>
#include <vector>

#include "qm/xtb/d4.hpp"
#include "qm/xtb/gfn2.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::alkane;
using bench::best_ms;

int main() {
  std::vector<uint8_t> el;
  std::vector<Vec3> pos;
  for (const int n : {3, 10, 20, 33}) {
    alkane(n, el, pos);
    std::vector<Vec3> bohr;
    for (const auto& p : pos) bohr.push_back({p[0] * 1.8897259886, p[1] * 1.8897259886, p[2] * 1.8897259886});
    const double total = best_ms([&] { (void)qm::xtb::gfn2::solve_gfn2(el, pos); }, 3);
    const double setup = best_ms([&] { (void)qm::xtb::gfn2::prepare(el, pos); }, 3);
    const double d4 = best_ms([&] { (void)qm::xtb::d4::build_model(el, bohr); }, 3);
    std::printf("C%-3d %4zu atoms  gfn2 %9.2f ms  (integrals+H0 %8.2f, D4 set-up %8.2f, SCC %9.2f)\n", n, el.size(),
                total, setup, d4, total - setup - d4);
  }
  return 0;
}
