// Restricted Hartree–Fock in the minimal basis on water, benzene, paracetamol
// and caffeine (geometries of tests/data/rhf_sto3g_reference.json): the packed
// two-electron list on 1, 2, 4 and 8 pool threads, run_scf in total on one
// thread, and the per-iteration cost of the Fock build (J − ½K from the list)
// and of the eigen-solve with their share of the SCF time. bench/scf.py runs
// this and PySCF on the same geometries and prints the ratios.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/basis.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/scf_loop.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::best_ms;

int main() {
  std::ifstream in(std::string(TESSANOR_BENCH_DATA) + "/rhf_sto3g_reference.json");
  const auto data = nlohmann::json::parse(in);
  std::printf("%-12s %5s %9s %9s %9s %9s %10s %5s %8s %8s %7s %7s\n", "molecule", "basis", "eri_t1", "eri_t2", "eri_t4",
              "eri_t8", "run_scf_t1", "iters", "G_ms/it", "eig/it", "G_%", "eig_%");
  for (const char* name : {"water", "benzene", "paracetamol", "caffeine"}) {
    const auto& m = data["molecules"][name];
    std::vector<Vec3> ang;
    for (const auto& p : m["positions_angstrom"]) ang.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>()});
    const auto mol = qm::scf::QmMolecule::create(m["elements"].get<std::vector<uint8_t>>(), ang, m["charge"].get<int>());
    const auto basis = qm::scf::basis::build_sto3g_basis(mol.elements, mol.positions);
    const auto shells = qm::scf::basis::integral_shells(basis);
    const int repeat = basis.n_basis > 40 ? 2 : 10;
    double eri[4];
    const size_t threads[4] = {1, 2, 4, 8};
    for (int k = 0; k < 4; ++k)
      base::platform::with_pool(threads[k], [&] {
        eri[k] = best_ms([&] { (void)qm::scf::two_electron::build_eri_list(shells); }, repeat);
      });
    double total = 0.0, g_ms = 0.0, eig_ms = 0.0;
    uint64_t iters = 0;
    bool converged = false;
    base::platform::with_pool(1, [&] {
      total = best_ms(
          [&] {
            const auto r = qm::scf::scf_loop::run_scf(mol, qm::scf::ScfConfig{});
            converged = r.has_value() && r->converged;
            iters = r.has_value() ? r->scf_iterations : 0;
          },
          repeat);
      const auto list = qm::scf::two_electron::build_eri_list(shells);
      const auto n = static_cast<Eigen::Index>(basis.n_basis);
      Eigen::MatrixXd p = Eigen::MatrixXd::Random(n, n);
      p = (p + p.transpose()).eval();
      g_ms = best_ms([&] { (void)qm::scf::fock::two_electron_part(p, list, 1.0); }, 5);
      eig_ms = best_ms([&] { (void)base::platform::symmetric_eigen(p, "nan"); }, 5);
    });
    // Each cycle builds one Fock matrix and solves one eigenproblem; the loop
    // builds one more Fock matrix on the final density.
    const double scf_ms = total - eri[0];
    std::printf("%-12s %5zu %9.1f %9.1f %9.1f %9.1f %10.1f %5llu %8.2f %8.2f %7.1f %7.1f%s\n", name, basis.n_basis,
                eri[0], eri[1], eri[2], eri[3], total, static_cast<unsigned long long>(iters), g_ms, eig_ms,
                100.0 * g_ms * static_cast<double>(iters) / scf_ms, 100.0 * eig_ms * static_cast<double>(iters) / scf_ms,
                converged ? "" : "  (not converged)");
  }
  return 0;
}
