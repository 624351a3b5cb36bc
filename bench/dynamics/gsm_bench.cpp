// Growing-string search with the UFF backend: single points per second, the
// share of the search's time spent inside the backend, and one UFF single
// point through the backend against one energy of a prebuilt term list.
// CGA: rotate_subtree per atom against a plain 3 × 3 rotation.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "dynamics/gsm/search.hpp"
#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"
#include "geometry/cga/cga.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// The earlier time point goes first; swapping the arguments gives a negative duration.
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// A synthetic (not relaxed) geometry and a shifted copy: the search may end
// early on it, which does not matter for the timing shares.
std::vector<double> chain(size_t atoms, double shift) {
  std::vector<double> x;
  // The integer division k / 3 is the atom index, so each atom moves 0.4 further along all three
  // axes, and the sine keeps the points off a straight line. The shift is added where k % 3 is 1,
  // the y coordinate: k = 4 is the y of atom 1 and gets 0.4 + shift on top of its sine term.
  for (size_t k = 0; k < 3 * atoms; ++k)
    x.push_back(1.1 * std::sin(0.37 * static_cast<double>(k + 1)) + 0.4 * static_cast<double>(k / 3) + shift * (k % 3 == 1));
  return x;
}

// Runs one path search through a wrapper that counts and times the backend calls, then times the
// same backend alone against a bare term list. The results are dereferenced unchecked, so the
// SMILES passed in must be ones the backend can handle.
void search(const std::string& smiles) {
  using namespace tessanor;
  const auto elements = dynamics::gsm::system_from_smiles(smiles)->elements;
  const auto reactant = chain(elements.size(), 0.0), product = chain(elements.size(), 0.3);
  const auto sp = *dynamics::gsm::prepare_single_point(dynamics::gsm::GsmBackend::Uff, smiles, elements);
  size_t calls = 0;
  double inside = 0.0;
  // Captures calls and inside by reference, so both totals build up over the whole search.
  const dynamics::gsm::EnergyFn energy = [&](std::span<const double> x) -> std::expected<double, std::string> {
    const auto t0 = Clock::now();
    const auto r = sp(x);
    // The time is added before the error check, so a failed single point still counts in both the
    // calls and the backend share.
    inside += seconds(t0, Clock::now());
    ++calls;
    if (!r) return std::unexpected(r.error());
    return r->energy_kcal_mol;
  };
  const auto t0 = Clock::now();
  const auto res = dynamics::gsm::find_transition_state_on(energy, "uff", reactant, product, dynamics::gsm::GsmConfig{});
  const double total = seconds(t0, Clock::now());
  // The rate divides by the whole search time, not by the time inside the backend. With 1000 calls
  // in 0.5 s, 0.4 s of it inside, it prints 2000 /s and 80 %.
  std::printf("gsm uff %-10s %3zu atoms  %8zu single points  %9.0f /s  %5.1f %% inside the backend  (%s)\n",
              smiles.c_str(), elements.size(), calls, calls / total, 100.0 * inside / total,
              res ? "path found" : res.error().c_str());

  // One single point through the backend against the prebuilt term list.
  const auto molecule = *Molecule::from_smiles(smiles);
  // Built once, before the clock starts, so the second loop below measures evaluation alone.
  const auto terms = forcefields::builder::build_uff(molecule);
  std::vector<double> gradient(reactant.size());
  constexpr int reps = 2000;
  // Adds up the energies of both loops and is used in the printout, which keeps the compiler from
  // dropping the timed work as unused.
  double sink = 0.0;
  auto a = Clock::now();
  for (int r = 0; r < reps; ++r) sink += sp(reactant)->energy_kcal_mol;
  const double backend = seconds(a, Clock::now()) / reps;
  a = Clock::now();
  for (int r = 0; r < reps; ++r) sink += forcefields::traits::compute_system_energy_and_gradients(terms, reactant, gradient);
  const double plain = seconds(a, Clock::now()) / reps;
  std::printf("    single point %8.2f us through the backend, %8.2f us on the term list, ratio %.2fx (%g)\n",
              backend * 1e6, plain * 1e6, backend / plain, sink > 0 ? 0.0 : 1.0);
}

void rotation() {
  using namespace tessanor;
  constexpr size_t atoms = 10000;
  std::vector<double> coords = chain(atoms, 0.0);
  std::vector<uint64_t> idx(atoms);
  // The index list names every atom, so the whole chain is rotated and both methods do the same
  // number of atoms.
  for (size_t i = 0; i < atoms; ++i) idx[i] = i;
  const auto motor = geometry::cga::dihedral_motor({0.1, 0.2, 0.3}, {1.0, -0.5, 2.0}, 0.7);
  auto a = Clock::now();
  double sink = 0.0;
  // Element 7 is the y coordinate of atom 2 (3 · 2 + 1). Reading one value per pass is enough to
  // keep the result in use.
  for (int r = 0; r < 20; ++r) sink += (*geometry::cga::rotate_subtree(coords, idx, motor))[7];
  const double cga_time = seconds(a, Clock::now()) / (20.0 * atoms);
  // Rodrigues matrix applied to the same atoms.
  const double u[3] = {0.9 / 2.4, -0.7 / 2.4, 1.7 / 2.4};
  // The axis is the difference of the two points given to dihedral_motor, (0.9, -0.7, 1.7). The
  // divisor 2.4 only scales it; dividing by nu here makes it a unit vector, which the Rodrigues
  // formula requires.
  const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
  const double k[3] = {u[0] / nu, u[1] / nu, u[2] / nu}, c = std::cos(0.7), s = std::sin(0.7);
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = (i == j ? c : 0.0) + (1 - c) * k[i] * k[j];
  // The loop above filled in the symmetric part, cos on the diagonal plus (1 - cos) k kᵀ. This
  // adds the antisymmetric part, sin times the cross-product matrix of k, which sets the direction
  // of the turn.
  m[0][1] -= s * k[2]; m[0][2] += s * k[1]; m[1][0] += s * k[2]; m[1][2] -= s * k[0]; m[2][0] -= s * k[1]; m[2][1] += s * k[0];
  a = Clock::now();
  for (int r = 0; r < 20; ++r) {
    // The copy is made inside the timed loop, so its allocation is part of the plain figure, and
    // coords stays the same input for each pass.
    std::vector<double> out(coords);
    for (size_t i = 0; i < atoms; ++i) {
      // The axis does not pass through the origin, so its first point is subtracted before the
      // matrix is applied and added back afterwards.
      const double p[3] = {coords[3 * i] - 0.1, coords[3 * i + 1] - 0.2, coords[3 * i + 2] - 0.3};
      for (int d = 0; d < 3; ++d) out[3 * i + d] = m[d][0] * p[0] + m[d][1] * p[1] + m[d][2] * p[2] + (d == 0 ? 0.1 : d == 1 ? 0.2 : 0.3);
    }
    sink += out[7];
  }
  const double plain = seconds(a, Clock::now()) / (20.0 * atoms);
  std::printf("cga rotate_subtree %7.1f ns/atom, 3x3 rotation %7.1f ns/atom, ratio %.1fx (goal 3x) (%g)\n",
              cga_time * 1e9, plain * 1e9, cga_time / plain, sink > 0 ? 0.0 : 1.0);
}

}  // namespace

int main() {
  for (const char* smiles : {"CC", "CCCC", "CCCCCC"}) search(smiles);
  rotation();
  return 0;
}
