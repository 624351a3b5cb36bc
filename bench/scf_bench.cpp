// Restricted Hartree–Fock in the minimal basis on water, benzene, paracetamol
// and caffeine (geometries of tests/data/rhf_sto3g_reference.json): the
// two-electron table serially and on 1, 2, 4 and 8 pool threads, and run_scf
// in total on one thread with the table's share. bench/scf.py runs this and
// PySCF on the same geometries and prints the ratios.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pool.hpp"
#include "scf/basis.hpp"
#include "scf/scf_loop.hpp"
#include "scf/two_electron.hpp"

#include "bench_support.hpp"

using namespace tessanor;
using bench::best_ms;

int main() {
  std::ifstream in(std::string(TESSANOR_BENCH_DATA) + "/rhf_sto3g_reference.json");
  const auto data = nlohmann::json::parse(in);
  std::printf("%-12s %5s %10s %9s %9s %9s %9s %10s %7s %6s\n", "molecule", "basis", "eri_serial", "eri_t1", "eri_t2",
              "eri_t4", "eri_t8", "run_scf_t1", "eri_%", "eff8_%");
  for (const char* name : {"water", "benzene", "paracetamol", "caffeine"}) {
    const auto& m = data["molecules"][name];
    std::vector<Vec3> ang;
    for (const auto& p : m["positions_angstrom"]) ang.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>()});
    const auto mol = scf::QmMolecule::create(m["elements"].get<std::vector<uint8_t>>(), ang, m["charge"].get<int>());
    const auto basis = scf::basis::build_sto3g_basis(mol.elements, mol.positions);
    const int repeat = basis.n_basis > 40 ? 2 : 10;
    const double serial = best_ms([&] { (void)scf::two_electron::build_eri_tensor(basis); }, repeat);
    double par[4];
    const size_t threads[4] = {1, 2, 4, 8};
    for (int k = 0; k < 4; ++k)
      platform::with_pool(threads[k], [&] {
        par[k] = best_ms([&] { (void)scf::two_electron::build_eri_tensor_parallel(basis); }, repeat);
      });
    double total = 0.0;
    bool converged = false;
    platform::with_pool(1, [&] {
      total = best_ms(
          [&] {
            const auto r = scf::scf_loop::run_scf(mol, scf::ScfConfig{});
            converged = r.has_value() && r->converged;
          },
          repeat);
    });
    std::printf("%-12s %5zu %10.1f %9.1f %9.1f %9.1f %9.1f %10.1f %7.1f %6.0f%s\n", name, basis.n_basis, serial, par[0],
                par[1], par[2], par[3], total, 100.0 * serial / total, 100.0 * par[0] / (8.0 * par[3]),
                converged ? "" : "  (not converged)");
  }
  return 0;
}
