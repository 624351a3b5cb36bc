// Kohn–Sham DFT on water, benzene and paracetamol (geometries of
// tests/data/rhf_sto3g_reference.json): one run_ks_dft per functional and the
// cost of its parts — the two-electron list (once), the grid with the basis
// values (once), and per iteration the Coulomb matrix, the V_xc quadrature and
// the eigen-solve — at one thread, the shares of the two-electron build (list
// plus Coulomb matrices) and of the eigen-solves in the whole run, and the
// total at eight threads. bench/dft.py runs PySCF RKS beside it.
#include <algorithm>
#include <chrono>
#include <cstdlib>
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
#include "qm/scf/blocks.hpp"
#include "qm/scf/one_electron.hpp"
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

// Realistic matrices for the per-cycle parts: the core-Hamiltonian guess's
// density, and the eigen-solve of Xᵀ H X as the loop solves Xᵀ F X.
struct CycleInputs {
  Eigen::MatrixXd density;
  Eigen::MatrixXd orthogonal_fock;
};

CycleInputs cycle_inputs(const std::vector<qm::scf::Shell>& shells, const std::vector<uint8_t>& elements,
                         const std::vector<Vec3>& bohr) {
  const auto core = qm::scf::one_electron::build_core_matrices(shells, elements, bohr);
  const Eigen::MatrixXd x = *qm::scf::orthogonalization::orthogonalizer(core.overlap);
  CycleInputs in;
  in.orthogonal_fock = qm::scf::orthogonalization::transform(core.core_hamiltonian, x);
  const auto eig = *base::platform::symmetric_eigen(in.orthogonal_fock, "nan");
  size_t n_el = 0;
  for (const uint8_t z : elements) n_el += z;
  in.density = qm::scf::density_matrix::build_density(x * eig.vectors, n_el / 2);
  return in;
}

}  // namespace

int main() {
  std::ifstream in(std::string(TESSANOR_BENCH_DATA) + "/rhf_sto3g_reference.json");
  const auto data = nlohmann::json::parse(in);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  std::printf("one thread: whole run_ks_dft, then its parts (list and grid once, per cycle x cycles)\n");
  std::printf("%-12s %4s %5s %7s %9s %8s %9s %8s %9s %8s %5s %8s %8s %9s %8s\n", "molecule", "xc", "basis", "points",
              "total_ms", "eri_ms", "grid_ms", "J_ms/it", "Vxc_ms/it", "eig/it", "iters", "2e_share", "eig_share",
              "total8_ms", "speedup");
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
      base::platform::with_pool(1, [&] {
        total = best_ms([&] { iters = qm::dft::run_ks_dft(elements, flat, xc)->scf_iterations; }, 3);
        eri_ms = best_ms([&] { (void)qm::scf::two_electron::build_eri_list(shells); }, 3);
        qm::dft::vxc_matrix::BasisOnGrid on;
        grid_ms = best_ms([&] {
          grid = qm::dft::grid::build_molecular_grid(elements, bohr, 1);
          on = qm::dft::vxc_matrix::evaluate_basis(basis.functions, grid, f == qm::dft::XcFunctional::Pbe);
        }, 3);
        const auto eri = qm::scf::two_electron::build_eri_list(shells);
        const CycleInputs inputs = cycle_inputs(shells, elements, bohr);
        j_ms = best_ms([&] { (void)qm::scf::fock::two_electron_part(inputs.density, eri, 0.0); }, 5);
        v_ms = best_ms([&] { (void)qm::dft::vxc_matrix::build_vxc_matrix(on, inputs.density, f); }, 5);
        eig_ms = best_ms([&] { (void)base::platform::symmetric_eigen(inputs.orthogonal_fock, "nan"); }, 5);
      });
      base::platform::with_pool(8, [&] { total8 = best_ms([&] { (void)qm::dft::run_ks_dft(elements, flat, xc); }, 3); });
      const double it = static_cast<double>(iters);
      std::printf("%-12s %4s %5zu %7zu %9.1f %8.1f %9.1f %8.2f %9.2f %8.3f %5llu %7.0f%% %7.1f%% %9.1f %8.2f\n", name,
                  xc, basis.n_basis, grid.size(), total, eri_ms, grid_ms, j_ms, v_ms, eig_ms,
                  static_cast<unsigned long long>(iters), 100.0 * (eri_ms + it * j_ms) / total,
                  100.0 * it * eig_ms / total, total8, total / total8);
    }
  }
  if (getloadavg(load, 3) == 3) std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
