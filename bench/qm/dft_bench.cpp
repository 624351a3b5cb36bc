// Kohn–Sham DFT on water, benzene and paracetamol (geometries of
// tests/data/rhf_sto3g_reference.json): one run_ks_dft per functional and the
// cost of its parts — the two-electron list (once), the grid with the basis
// values (once), and per iteration the Coulomb matrix, the V_xc quadrature and
// the eigen-solve — at one thread and, for the total, at eight. bench/dft.py
// runs PySCF RKS beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/dft/grid.hpp"
#include "qm/dft/ks_fock.hpp"
#include "qm/dft/vxc_matrix.hpp"
#include "qm/scf/basis.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"

using namespace tessanor;

namespace {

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
  std::ifstream in(std::string(TESSANOR_BENCH_DATA) + "/rhf_sto3g_reference.json");
  const auto data = nlohmann::json::parse(in);
  std::printf("%-12s %4s %5s %7s %9s %9s %8s %9s %8s %9s %8s %5s\n", "molecule", "xc", "basis", "points", "total_t1",
              "total_t8", "eri_ms", "grid_ms", "J_ms/it", "Vxc_ms/it", "eig/it", "iters");
  for (const char* name : {"water", "benzene", "paracetamol"}) {
    const auto& m = data["molecules"][name];
    const auto elements = m["elements"].get<std::vector<uint8_t>>();
    std::vector<double> flat;
    std::vector<Vec3> bohr;
    for (const auto& p : m["positions_angstrom"]) {
      for (const auto& c : p) flat.push_back(c.get<double>());
      bohr.push_back({p[0].get<double>() * 1.8897259886, p[1].get<double>() * 1.8897259886,
                      p[2].get<double>() * 1.8897259886});
    }
    const auto basis = qm::scf::basis::build_sto3g_basis(elements, bohr);
    const auto shells = qm::scf::basis::integral_shells(basis);
    for (const char* xc : {"svwn", "pbe"}) {
      const auto f = *qm::dft::parse_functional(xc);
      uint64_t iters = 0;
      double total = 0.0, total8 = 0.0, eri_ms = 0.0, grid_ms = 0.0, j_ms = 0.0, v_ms = 0.0, eig_ms = 0.0;
      std::vector<qm::dft::GridPoint> grid;
      base::platform::with_pool(8, [&] { total8 = best_ms([&] { (void)qm::dft::run_ks_dft(elements, flat, xc); }, 2); });
      base::platform::with_pool(1, [&] {
        total = best_ms([&] { iters = qm::dft::run_ks_dft(elements, flat, xc)->scf_iterations; }, 2);
        eri_ms = best_ms([&] { (void)qm::scf::two_electron::build_eri_list(shells); }, 2);
        qm::dft::vxc_matrix::BasisOnGrid on;
        grid_ms = best_ms([&] {
          grid = qm::dft::grid::build_molecular_grid(elements, bohr, 1);
          on = qm::dft::vxc_matrix::evaluate_basis(basis.functions, grid, f == qm::dft::XcFunctional::Pbe);
        }, 2);
        const auto eri = qm::scf::two_electron::build_eri_list(shells);
        const auto n = static_cast<Eigen::Index>(basis.n_basis);
        const Eigen::MatrixXd p = Eigen::MatrixXd::Identity(n, n) * 0.5;
        j_ms = best_ms([&] { (void)qm::scf::fock::two_electron_part(p, eri, 0.0); }, 5);
        v_ms = best_ms([&] { (void)qm::dft::vxc_matrix::build_vxc_matrix(on, p, f); }, 5);
        eig_ms = best_ms([&] { (void)base::platform::symmetric_eigen(p, "nan"); }, 5);
      });
      std::printf("%-12s %4s %5zu %7zu %9.1f %9.1f %8.1f %9.1f %8.2f %9.2f %8.2f %5llu\n", name, xc, basis.n_basis,
                  grid.size(), total, total8, eri_ms, grid_ms, j_ms, v_ms, eig_ms,
                  static_cast<unsigned long long>(iters));
    }
  }
  return 0;
}
