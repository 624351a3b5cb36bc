// Kohn–Sham DFT on water, benzene and paracetamol (geometries of
// tests/data/rhf_sto3g_reference.json): one run_ks_dft per functional and the
// cost of its parts — the two-electron table (once), the grid with the basis
// values (once), and per iteration the Coulomb matrix and the V_xc quadrature.
// bench/dft.py runs PySCF RKS beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dft/grid.hpp"
#include "dft/ks_fock.hpp"
#include "dft/vxc_matrix.hpp"
#include "scf/basis.hpp"
#include "scf/two_electron.hpp"

using namespace tessanor;

namespace {

// Returns the smallest of the timed runs. The starting value 1e300 is larger than a real timing,
// so the first run replaces it; with repeat at 0 it would come back unchanged.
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
  std::printf("%-12s %4s %5s %7s %9s %8s %9s %8s %8s %5s\n", "molecule", "xc", "basis", "points", "total_ms",
              "eri_ms", "grid_ms", "J_ms/it", "Vxc_ms/it", "iters");
  for (const char* name : {"water", "benzene", "paracetamol"}) {
    const auto& m = data["molecules"][name];
    const auto elements = m["elements"].get<std::vector<uint8_t>>();
    std::vector<double> flat;
    // The geometry is kept twice: flat holds ångström values for run_ks_dft, while bohr holds the
    // converted points that the basis and the grid builder take.
    std::vector<Vec3> bohr;
    for (const auto& p : m["positions_angstrom"]) {
      for (const auto& c : p) flat.push_back(c.get<double>());
      bohr.push_back({p[0].get<double>() * 1.8897259886, p[1].get<double>() * 1.8897259886,
                      p[2].get<double>() * 1.8897259886});
    }
    const auto basis = scf::basis::build_sto3g_basis(elements, bohr);
    for (const char* xc : {"svwn", "pbe"}) {
      const auto f = *dft::parse_functional(xc);
      uint64_t iters = 0;
      // The lambda also stores the iteration count, so the printed iters come from the last of the
      // two runs, whichever of them was faster.
      const double total = best_ms([&] { iters = dft::run_ks_dft(elements, flat, xc)->scf_iterations; }, 2);
      const double eri_ms = best_ms([&] { (void)scf::two_electron::build_eri_tensor(basis); }, 2);
      std::vector<dft::GridPoint> grid;
      dft::vxc_matrix::BasisOnGrid on;
      const double grid_ms = best_ms([&] {
        grid = dft::grid::build_molecular_grid(elements, bohr, 1);
        // PBE depends on the density gradient as well as the density, so the last argument is true
        // for pbe and false for svwn.
        on = dft::vxc_matrix::evaluate_basis(basis.functions, grid, f == dft::XcFunctional::Pbe);
      }, 2);
      // Built once more outside the timer, because the timed builds throw their tables away and
      // the Coulomb step needs one.
      const auto eri = *scf::two_electron::build_eri_tensor(basis);
      const auto n = static_cast<Eigen::Index>(basis.n_basis);
      // Half the identity takes the place of a converged density, so J and V_xc can be timed on
      // their own without an SCF run.
      const Eigen::MatrixXd p = Eigen::MatrixXd::Identity(n, n) * 0.5;
      const double j_ms = best_ms([&] { (void)dft::ks_fock::coulomb_matrix(p, eri); }, 5);
      const double v_ms = best_ms([&] { (void)dft::vxc_matrix::build_vxc_matrix(on, p, f); }, 5);
      // The J and V_xc columns are for one call each. To set them against total_ms, multiply by
      // iters: 2 ms over 10 iterations is 20 ms of the total.
      std::printf("%-12s %4s %5zu %7zu %9.1f %8.1f %9.1f %8.2f %8.2f %5llu\n", name, xc, basis.n_basis, grid.size(),
                  total, eri_ms, grid_ms, j_ms, v_ms, static_cast<unsigned long long>(iters));
    }
  }
  return 0;
}
