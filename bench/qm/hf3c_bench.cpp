// HF-3c stage timings at one thread: basis and one-electron matrices, the
// packed two-electron list, the SCF (atomic guess included), the corrections,
// and CIS with five roots on benzene.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "qm/hf/api.hpp"
#include "qm/hf/basis.hpp"
#include "qm/hf/cis.hpp"
#include "qm/hf/corrections.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/driver.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/guess.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/two_electron.hpp"

using namespace tessanor;
using Clock = std::chrono::steady_clock;

// Elapsed seconds since t0 on a monotonic clock. The stage times stay in seconds and are
// multiplied by 1e3 only when printed as milliseconds.
static double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

int main() {
  std::ifstream in(std::string(TESSANOR_BENCH_DATA) + "/hf3c_bench_geometries.json");
  const auto data = nlohmann::json::parse(in);
  base::platform::with_pool(1, [&] {
    for (const char* name : {"water", "benzene", "paracetamol", "caffeine", "ibuprofen"}) {
      const auto el = data[name]["elements"].get<std::vector<uint8_t>>();
      const auto flat = data[name]["coords"].get<std::vector<double>>();
      std::vector<Vec3> bohr(el.size());
      // The flat list holds x, y, z per atom, so y of atom 2 sits at index 3 · 2 + 1 = 7. The
      // factor converts Å to bohr, the unit of the integral code.
      for (size_t a = 0; a < el.size(); ++a)
        for (int d = 0; d < 3; ++d) bohr[a][d] = flat[3 * a + d] * 1.8897259886;
      // Each stage is timed once, without repeats, and t0 is reset before the next one. Work
      // placed between two resets counts towards the stage it stands in.
      auto t0 = Clock::now();
      const auto shells = qm::hf::basis::build_hf3c_basis(el, bohr);
      const auto core = qm::scf::one_electron::build_core_matrices(shells, el, bohr);
      // s and h are references into core, which therefore has to outlive the SCF and the CIS step
      // that read them.
      const Eigen::MatrixXd& s = core.overlap;
      const Eigen::MatrixXd& h = core.core_hamiltonian;
      const double t_one = since(t0);
      t0 = Clock::now();
      const auto eri = qm::scf::two_electron::build_eri_list(shells);
      const double t_eri = since(t0);
      t0 = Clock::now();
      // The nuclear charges add up to the electron count of the neutral molecule. Half of it is
      // the number of doubly occupied orbitals: 42 electrons and 21 orbitals for benzene.
      size_t ne = 0;
      for (auto z : el) ne += z;
      // Builds the basis of a single atom at the origin for the atomic guess. The one-element view
      // points at the lambda's own parameter, so it is valid only during the call.
      const auto atom = [](uint8_t z) { return qm::hf::basis::build_hf3c_basis({&z, 1}, std::vector<Vec3>{{0, 0, 0}}); };
      const auto guess = qm::scf::guess::atomic_density_superposition(shells, el, s, double(ne), atom);
      const auto x = qm::scf::orthogonalization::orthogonalizer(s);
      qm::scf::driver::Settings settings;
      settings.max_iterations = 300;
      settings.commutator_threshold = 1e-7;
      settings.diis_size = 6;
      // The guess and the orthogonalizer are dereferenced without a check, so a failure in either
      // is not reported here. Both were built after t0 was reset and count as SCF time.
      const auto rhf = qm::scf::driver::run(s, *x, ne / 2, *guess, settings, qm::scf::fock::hartree_fock(h, eri), "nan");
      const double t_scf = since(t0);
      t0 = Clock::now();
      const double corr = qm::hf::d3::d3_energy(el, bohr) + qm::hf::gcp::gcp_energy(el, bohr) + qm::hf::srb::srb_energy(el, bohr);
      const double t_corr = since(t0);
      // The percentages refer to the sum of these four stages. The CIS step below is timed
      // separately and is not part of it.
      const double total = t_one + t_eri + t_scf + t_corr;
      std::printf("%-12s n=%3zu  total %8.1f ms  one-electron %4.1f%%  ERI list %4.1f%%  SCF %4.1f%% (%llu it)  "
                  "corrections %4.2f%%  (E_corr %.6f)\n",
                  name, qm::scf::function_count(shells), total * 1e3, 100 * t_one / total, 100 * t_eri / total,
                  100 * t_scf / total, static_cast<unsigned long long>(rhf->iterations), 100 * t_corr / total, corr);
      // The excited states reuse the SCF's orbitals and the two-electron list already in memory,
      // so the CIS time covers only the A matrix and its solution. Orbitals beyond the 21 occupied
      // ones count as virtual.
      if (std::string(name) == "benzene") {
        t0 = Clock::now();
        // The same halving as in the SCF call, so the split into occupied and virtual orbitals
        // matches the one the coefficients were converged with.
        const size_t n_occ = ne / 2;
        const auto a = qm::hf::cis::build_a_matrix(rhf->orbital_energies, rhf->coefficients, eri,
                                               qm::scf::function_count(shells), n_occ);
        const auto roots = qm::hf::cis::solve_cis(a, rhf->coefficients, s, qm::scf::function_atoms(shells), bohr, n_occ,
                                              rhf->orbital_energies.size() - n_occ, 5);
        std::printf("%-12s CIS 5 roots %8.1f ms (first %.6f Eh)\n", name, since(t0) * 1e3,
                    roots->front().energy_hartree);
      }
    }
  });
}
