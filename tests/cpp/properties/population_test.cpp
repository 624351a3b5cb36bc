// Density and population helpers, dipole, DOS kernels, ESP grid and the
// frontier shares; reference comparisons live in tests/python/test_population.py.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/platform/pool.hpp"
#include "properties/dipole/dipole.hpp"
#include "properties/dos/dos.hpp"
#include "properties/esp/esp.hpp"
#include "properties/population/population.hpp"
#include "properties/reactivity/fukui.hpp"
#include "qm/eht/solver.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor {
namespace {

using U8 = std::vector<uint8_t>;

const U8 kWaterZ = {8, 1, 1};
const std::vector<Vec3> kWater = {{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}};
// Planar CH3 has 4 + 3 = 7 valence electrons, so the tests that use it meet a singly occupied
// orbital.
const U8 kMethylZ = {6, 1, 1, 1};
const std::vector<Vec3> kMethyl = {{0, 0, 0}, {1.079, 0, 0}, {-0.5395, 0.934441, 0}, {-0.5395, -0.934441, 0}};

TEST(Density, OccupationsAndSinglyOccupiedOrbitalFollowThePlainSum) {
  // The first argument counts electrons, the second orbitals. The list ends at the last occupied
  // orbital, so 7 gives four entries rather than eight, and electrons beyond the capacity are
  // dropped: 9 in 4 orbitals keep 8.
  EXPECT_EQ(qm::wavefunction::aufbau_occupations(7, 8), (std::vector<double>{2, 2, 2, 1}));
  EXPECT_EQ(qm::wavefunction::aufbau_occupations(6, 8), (std::vector<double>{2, 2, 2}));
  EXPECT_EQ(qm::wavefunction::aufbau_occupations(9, 4), (std::vector<double>{2, 2, 2, 2}));

  const auto eht = *qm::eht::solve_eht(kMethylZ, kMethyl);
  ASSERT_EQ(eht.n_electrons, 7u);
  const size_t n = eht.coefficients.size();
  const Eigen::MatrixXd p = properties::population::density_matrix(eht.coefficients, n, eht.n_electrons);
  for (size_t mu = 0; mu < n; ++mu)
    for (size_t nu = 0; nu < n; ++nu) {
      // coefficients[mu][k] is function mu in orbital k. Orbitals 0 to 2 hold two electrons each
      // and orbital 3 the seventh, hence the weights 2 and 1.
      double want = 0.0;
      for (size_t k = 0; k < 3; ++k) want += 2 * eht.coefficients[mu][k] * eht.coefficients[nu][k];
      want += eht.coefficients[mu][3] * eht.coefficients[nu][3];
      EXPECT_NEAR(p(mu, nu), want, 1e-13);
    }
  // Seven electrons in the overlap metric.
  const auto frame = properties::population::eht_frame(kMethylZ, kMethyl);
  // Mulliken populations add up to the trace of density times overlap, which is the electron
  // count, so the frame must use the same basis order as the coefficients.
  const auto m = qm::wavefunction::mulliken_populations(p, frame.overlap, frame.function_atoms, 4);
  double total = 0.0;
  for (double g : m.function_populations) total += g;
  EXPECT_NEAR(total, 7.0, 1e-12);
}

TEST(Population, LoneHydrogenHasOneElectronAndNoCharge) {
  const auto r = *properties::population::eht_population(U8{1}, std::vector<Vec3>{{0, 0, 0}});
  EXPECT_EQ(r.mulliken_orbital_populations, std::vector<double>{1.0});
  EXPECT_EQ(r.mulliken_charges, std::vector<double>{0.0});
  EXPECT_EQ(r.lowdin_charges, std::vector<double>{0.0});
  EXPECT_EQ(r.charge_conservation_error, 0.0);
}

TEST(Dipole, PointChargesAndEmptyList) {
  const std::vector<double> q = {1.0, -1.0};
  // The third position has no charge and must not contribute. The −1 charge at x = 1 gives −1 × 1
  // × 4.80321 debye, so the vector points from negative to positive charge.
  const auto d = properties::dipole::dipole_from_charges(q, std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}, {7, 7, 7}});
  EXPECT_EQ(d.vector, (std::array<double, 3>{-4.80321, 0.0, 0.0}));
  EXPECT_EQ(d.magnitude, 4.80321);
  EXPECT_EQ(d.unit, "Debye");
  EXPECT_FALSE(d.nuclear_dipole.has_value());
  EXPECT_FALSE(d.electronic_dipole.has_value());
  const auto zero = properties::dipole::dipole_from_charges({}, {});
  EXPECT_EQ(zero.vector, (std::array<double, 3>{0.0, 0.0, 0.0}));
  EXPECT_EQ(zero.magnitude, 0.0);
}

TEST(Dos, ProjectedCurvesSumToTheTotalAndWeightsAreNormalised) {
  const auto eht = *qm::eht::solve_eht(kMethylZ, kMethyl);
  const auto frame = properties::population::eht_frame(kMethylZ, kMethyl);
  const size_t m = eht.energies.size();
  std::vector<std::vector<double>> w(m);
  for (size_t k = 0; k < m; ++k) {
    // w[k][atom] is the share of orbital k on that atom. The shares sum to 1, which lets the atom
    // curves add up to the total below.
    w[k] = properties::dos::orbital_atom_weights(k, 4, frame.basis, eht.coefficients, frame.overlap);
    double s = 0.0;
    for (double v : w[k]) s += v;
    EXPECT_NEAR(s, 1.0, 1e-12);
  }
  const std::vector<double> grid = properties::dos::energy_grid(-40.0, 20.0, 301);
  // c is the height 1/(σ√(2π)) and a the exponent 1/(2σ²) of a normalised Gaussian; σ = 0.4 gives
  // a = 3.125.
  const double sigma = 0.4, c = 1 / (sigma * 2.5066282746310002), a = 1 / (2 * sigma * sigma);
  const auto total = properties::dos::total_dos_curve(grid, eht.energies, m, c, a);
  std::vector<double> sum(grid.size(), 0.0);
  for (size_t atom = 0; atom < 4; ++atom) {
    const auto pd = properties::dos::atom_projected_dos(atom, grid, m, w, eht.energies, c, a);
    for (size_t g = 0; g < grid.size(); ++g) sum[g] += pd[g];
  }
  for (size_t g = 0; g < grid.size(); ++g) EXPECT_NEAR(sum[g], total[g], 1e-12);
}

TEST(Dos, KernelEdgeCases) {
  const std::vector<double> grid = {-1.0, 0.0, 1.0};
  const std::vector<double> two = {0.0, 0.0};
  const auto none = properties::dos::total_dos_curve(grid, two, 0, 1.0, 1.0);
  // An empty sum comes out as −0.0. Since −0.0 == 0.0 holds, signbit is needed to tell them apart.
  for (double v : none) EXPECT_TRUE(v == 0.0 && std::signbit(v));
  const auto single = properties::dos::total_dos_curve(grid, two, 1, 0.5, 2.0);
  const auto pair = properties::dos::total_dos_curve(grid, two, 2, 0.5, 2.0);
  for (size_t g = 0; g < grid.size(); ++g) EXPECT_EQ(pair[g], 2 * single[g]);

  const auto h2 = properties::population::eht_frame(U8{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 0.74}});
  // Rows are functions and columns orbitals: orbital 0 is (0.5, 0.5) and orbital 1 is all zeros.
  // By symmetry orbital 0 splits evenly. Orbital 1 has norm 0, so normalising it would divide 0 by
  // 0; both helpers must return zeros instead of NaN.
  const std::vector<std::vector<double>> zero_orbital = {{0.5, 0.0}, {0.5, 0.0}};
  const auto w0 = properties::dos::orbital_atom_weights(0, 2, h2.basis, zero_orbital, h2.overlap);
  EXPECT_NEAR(w0[0], 0.5, 1e-15);
  EXPECT_NEAR(w0[1], 0.5, 1e-15);
  EXPECT_EQ(properties::dos::orbital_atom_weights(1, 2, h2.basis, zero_orbital, h2.overlap), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(properties::reactivity::mo_atom_contributions(h2.basis, h2.overlap, zero_orbital, 1, 2),
            (std::vector<double>{0.0, 0.0}));
}

TEST(Dos, CurveIsBitIdenticalForOneAndManyThreads) {
  const auto eht = *qm::eht::solve_eht(kWaterZ, kWater);
  const auto grid = properties::dos::energy_grid(-35.0, 10.0, 5000);
  std::vector<double> one, many;
  base::platform::with_pool(1, [&] { one = properties::dos::total_dos_curve(grid, eht.energies, eht.energies.size(), 1.3, 5.5); });
  base::platform::with_pool(4, [&] { many = properties::dos::total_dos_curve(grid, eht.energies, eht.energies.size(), 1.3, 5.5); });
  // Exact equality demands that the grouping of additions not depend on the thread count, since
  // regrouping floating-point sums can change the last bits.
  EXPECT_EQ(one, many);
}

TEST(Esp, GridIsBitIdenticalForOneAndManyThreadsAndFloorsTheDistance) {
  properties::esp::EspGrid one, many;
  base::platform::with_pool(1, [&] { one = *properties::esp::compute_esp_grid(kWaterZ, kWater, 0.3, 2.0); });
  base::platform::with_pool(4, [&] { many = *properties::esp::compute_esp_grid(kWaterZ, kWater, 0.3, 2.0); });
  EXPECT_EQ(one.values, many.values);
  EXPECT_EQ(one.dims, many.dims);

  // A point on a nucleus takes q / (0.1 Å in bohr) from it.
  const properties::esp::GridGeometry g{{0, 0, 0}, 1.0, {1, 1, 1}};
  const std::vector<double> q = {0.5};
  const auto v = properties::esp::potential_on_grid(g, q, std::vector<Vec3>{{0, 0, 0}});
  // The distance is 0, so the floor decides: 0.5 / 0.18897 is about 2.646, where the bare formula
  // would divide by zero.
  EXPECT_EQ(v, std::vector<double>{0.5 / (0.1 * 1.8897268777743552)});
}

TEST(Esp, GridGeometryBoundsAndDefaults) {
  const std::vector<Vec3> pos = {{0, 0, 0}, {1, 2, 3}};
  // A spacing of −1.0 is replaced by 0.5. The padding of 1.0 widens x from 0..1 to −1..2, and 3 /
  // 0.5 + 1 = 7 points; y gives 4 / 0.5 + 1 = 9 and z 5 / 0.5 + 1 = 11.
  const auto g = *properties::esp::grid_geometry(pos, -1.0, 1.0);
  EXPECT_EQ(g.spacing, 0.5);
  EXPECT_EQ(g.dims, (std::array<size_t, 3>{7, 9, 11}));
  EXPECT_EQ(g.origin, (Vec3{-1, -1, -1}));
  // The unpadded 1 × 2 × 3 box would need about 6e12 points at this spacing, so it is refused.
  EXPECT_FALSE(properties::esp::grid_geometry(pos, 1e-4, 0.0).has_value());
  // NaN is reported as an error, not replaced by the default as −1.0 is.
  EXPECT_EQ(properties::esp::grid_geometry(pos, std::nan(""), 0.0).error(), "spacing must be finite");
}

}  // namespace
}  // namespace tessanor
