#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "dynamics/band.hpp"
#include "dynamics/verlet.hpp"

namespace tessanor::dynamics {
namespace {

// E = ½ k |x|² (kcal/mol, Å), isotropic about the origin.
EnergyGradient harmonic(double k) {
  return [k](std::span<const double> x, std::span<double> g) {
    double e = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      e += 0.5 * k * x[i] * x[i];
      g[i] = k * x[i];
    }
    return e;
  };
}

EnergyGradient flat() {
  return [](std::span<const double>, std::span<double> g) {
    std::fill(g.begin(), g.end(), 0.0);
    return 0.0;
  };
}

TEST(AtomicMass, TableAndFallback) {
  EXPECT_EQ(atomic_mass(1), 1.008);
  EXPECT_EQ(atomic_mass(6), 12.011);
  EXPECT_EQ(atomic_mass(78), 195.084);
  EXPECT_EQ(atomic_mass(3), 12.0);
  EXPECT_EQ(atomic_mass(0), 12.0);
}

TEST(KineticEnergy, DiatomicUsesOneDegreeOfFreedom) {
  const std::vector<double> masses = {1.008, 12.011};
  const std::vector<double> v = {0.01, 0.0, 0.0, 0.0, -0.002, 0.001};
  const auto k = kinetic_energy_and_temperature(v, masses, 2);
  const double ke = (0.5 * 1.008 * 1e-4 + 0.5 * 12.011 * 5e-6) * kEnergyConversion;
  EXPECT_NEAR(k.kinetic_energy_kcal_mol, ke, 1e-12 * ke);
  EXPECT_NEAR(k.temperature_k, 2.0 * ke / kBoltzmannKcalMolK, 1e-9);
  const auto none = kinetic_energy_and_temperature({}, {}, 0);
  EXPECT_EQ(none.kinetic_energy_kcal_mol, 0.0);
  EXPECT_EQ(none.temperature_k, 0.0);
}

// One atom in a harmonic well released at rest: x(t) = x0 cos(ωt), with
// ω² = k / (m · conversion). Velocity Verlet's phase error over half a period of
// 100 fs at dt = 0.1 fs is about ω³dt²t/24 ≈ 1e-5 rad.
TEST(Propagate, HarmonicOscillatorFollowsCosine) {
  const double m = 1.008, period = 100.0;
  const double omega = 2.0 * std::numbers::pi / period;
  const double k = omega * omega * m * kEnergyConversion;
  const std::vector<double> x0 = {0.3, 0.0, -0.1};
  const auto frames = propagate(harmonic(k), std::vector<double>{m}, x0, 500, 7, std::nullopt, 0.1);
  ASSERT_TRUE(frames.has_value()) << frames.error();
  ASSERT_EQ(frames->size(), 501u);
  for (size_t s : {125u, 250u, 500u}) {
    const double c = std::cos(omega * 0.1 * static_cast<double>(s));
    EXPECT_NEAR((*frames)[s].coords[0], 0.3 * c, 1e-5);
    EXPECT_NEAR((*frames)[s].coords[2], -0.1 * c, 1e-5);
    EXPECT_EQ((*frames)[s].step, s);
    EXPECT_DOUBLE_EQ((*frames)[s].time_fs, 0.1 * static_cast<double>(s));
    const double total = (*frames)[s].potential_energy_kcal_mol + (*frames)[s].kinetic_energy_kcal_mol;
    EXPECT_NEAR(total, 0.5 * k * 0.1, 1e-4 * 0.5 * k * 0.1);
  }
  EXPECT_EQ((*frames)[0].kinetic_energy_kcal_mol, 0.0);
  EXPECT_EQ((*frames)[0].temperature_k, 0.0);
}

TEST(Propagate, NveDoesNotDependOnSeedNvtDoes) {
  const std::vector<double> masses = {12.011, 1.008, 15.999};
  const std::vector<double> x0 = {0.1, 0.2, 0.3, 1.0, 0.0, 0.0, -0.5, 0.7, 0.2};
  const auto a = propagate(harmonic(50.0), masses, x0, 20, 1, std::nullopt, 0.5);
  const auto b = propagate(harmonic(50.0), masses, x0, 20, 99, std::nullopt, 0.5);
  ASSERT_TRUE(a && b);
  for (size_t s = 0; s < a->size(); ++s) EXPECT_EQ((*a)[s].coords, (*b)[s].coords);

  const Thermostat t{300.0, 100.0};
  const auto c = propagate(harmonic(50.0), masses, x0, 20, 1, t, 0.5);
  const auto d = propagate(harmonic(50.0), masses, x0, 20, 1, t, 0.5);
  const auto e = propagate(harmonic(50.0), masses, x0, 20, 2, t, 0.5);
  ASSERT_TRUE(c && d && e);
  for (size_t s = 0; s < c->size(); ++s) {
    EXPECT_EQ((*c)[s].coords, (*d)[s].coords);
    EXPECT_EQ((*c)[s].kinetic_energy_kcal_mol, (*d)[s].kinetic_energy_kcal_mol);
  }
  EXPECT_NE((*c)[0].kinetic_energy_kcal_mol, (*e)[0].kinetic_energy_kcal_mol);
  EXPECT_NE((*c)[1].coords, (*e)[1].coords);
}

// Equipartition: Maxwell–Boltzmann velocities of 3000 free atoms at 300 K have
// a temperature of 300 · 3N / (3N − 6) K within a few standard deviations
// (relative spread √(2 / 3N) ≈ 1.5 %).
TEST(Propagate, MaxwellBoltzmannStartMatchesTargetTemperature) {
  const size_t n = 3000;
  std::vector<double> masses(n), x0(3 * n, 0.0);
  for (size_t i = 0; i < n; ++i) masses[i] = i % 2 == 0 ? 1.008 : 35.45;
  const auto frames = propagate(flat(), masses, x0, 1, 42, Thermostat{300.0, 1e9}, 1.0);
  ASSERT_TRUE(frames.has_value());
  const double expected = 300.0 * 3.0 * n / (3.0 * n - 6.0);
  EXPECT_NEAR((*frames)[0].temperature_k, expected, 0.05 * expected);
}

// The start velocities against the Maxwell–Boltzmann recipe evaluated on the
// reference stream (scripts/reference/random_recipes_reference.py). On a force-free
// surface from the origin with dt = 1 the first step puts every atom exactly at
// its start velocity.
TEST(Propagate, StartVelocitiesFollowTheReferenceDraws) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/random_recipes_reference.json");
  ASSERT_TRUE(in) << "missing random_recipes_reference.json";
  const auto data = nlohmann::json::parse(in);
  ASSERT_GE(data["md_start"].size(), 3u);
  for (const auto& c : data["md_start"]) {
    const uint64_t seed = std::stoull(c["seed"].get<std::string>());
    const auto masses = c["masses"].get<std::vector<double>>();
    const auto expected = c["velocities"].get<std::vector<double>>();
    const std::vector<double> x0(3 * masses.size(), 0.0);
    const auto frames =
        propagate(flat(), masses, x0, 1, seed, Thermostat{c["temperature_k"].get<double>(), 1e9}, 1.0);
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ((*frames)[1].coords.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_DOUBLE_EQ((*frames)[1].coords[k], expected[k]) << seed;
  }
}

// With τ = 0 the coupling uses 1e-6 fs and the factor is clamped every step:
// on a force-free surface each step scales the temperature by exactly 4 or 1/4.
TEST(Propagate, ZeroCouplingTimeClampsEveryStep) {
  const std::vector<double> masses = {12.011, 12.011, 1.008};
  const auto frames = propagate(flat(), masses, std::vector<double>(9, 0.0), 6, 5, Thermostat{100.0, 0.0}, 1.0);
  ASSERT_TRUE(frames.has_value()) << frames.error();
  ASSERT_EQ(frames->size(), 7u);
  for (size_t s = 1; s < frames->size(); ++s) {
    const double ratio = (*frames)[s].temperature_k / (*frames)[s - 1].temperature_k;
    EXPECT_TRUE(std::abs(ratio - 0.25) < 1e-9 || std::abs(ratio - 4.0) < 1e-9) << "step " << s << " " << ratio;
  }
}

// A target of 0 K and a coupling time shorter than the step make the radicand
// 1 + (1 / 0.5)(0 − 1) = −1: the factor is 0.5 (not NaN), so the kinetic energy
// of the first step is a quarter of the unthermostatted one and the run goes on.
TEST(Propagate, NegativeRadicandCoolsAsHardAsAllowed) {
  const std::vector<double> masses = {12.011, 1.008};
  const std::vector<double> x0 = {0.4, 0.0, 0.0, -0.3, 0.2, 0.0};
  const auto nve = propagate(harmonic(80.0), masses, x0, 3, 1, std::nullopt, 1.0);
  const auto nvt = propagate(harmonic(80.0), masses, x0, 3, 1, Thermostat{0.0, 0.5}, 1.0);
  ASSERT_TRUE(nve.has_value());
  ASSERT_TRUE(nvt.has_value()) << nvt.error();
  EXPECT_EQ((*nvt)[1].coords, (*nve)[1].coords);
  EXPECT_GT((*nve)[1].kinetic_energy_kcal_mol, 0.0);
  EXPECT_EQ((*nvt)[1].kinetic_energy_kcal_mol, 0.25 * (*nve)[1].kinetic_energy_kcal_mol);
}

TEST(Propagate, NonFiniteEnergyIsDivergence) {
  int calls = 0;
  const EnergyGradient blows_up = [&calls](std::span<const double>, std::span<double> g) {
    std::fill(g.begin(), g.end(), 0.0);
    return ++calls >= 4 ? std::numeric_limits<double>::infinity() : 0.0;
  };
  const auto r = propagate(blows_up, std::vector<double>{1.0}, std::vector<double>{0.0, 0.0, 0.0}, 10, 1,
                           std::nullopt, 1.0);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "MD diverged at step 3  (non-finite coordinates/energy)");
}

TEST(Propagate, AbsurdStepCountIsRefusedWithWhatWasAsked) {
  try {
    (void)propagate(flat(), std::vector<double>{1.0}, std::vector<double>{0.0, 0.0, 0.0},
                    std::numeric_limits<uint64_t>::max(), 1, std::nullopt, 1.0);
    FAIL() << "no refusal";
  } catch (const std::bad_alloc& e) {
    // 2^64 frames of (frame record + 24 bytes) each, against 16 GiB.
    const double gib = 18446744073709551616.0 * static_cast<double>(sizeof(MdFrame) + 24) / 1073741824.0;
    EXPECT_EQ(std::string(e.what()),
              fmt::format("trajectory of 18446744073709551616 frames needs {:.1f} GiB (limit 16 GiB)", gib));
  }
}

TEST(RelaxBand, AbsurdImageCountIsRefusedWithWhatWasAsked) {
  const std::vector<double> a = {0.0, 1.0, 2.0}, b = {3.0, -1.0, 0.5};
  try {
    (void)relax_band(flat(), a, b, uint64_t{1} << 40, 1, 0.1, 0.01);
    FAIL() << "no refusal";
  } catch (const std::bad_alloc& e) {
    EXPECT_EQ(std::string(e.what()), "NEB path of 1099511627776 images of 3 coordinates needs 49152.0 GiB (limit 8 GiB)");
  }
}

TEST(RelaxBand, TwoImagesAreTheEnds) {
  const std::vector<double> a = {0.0, 1.0, 2.0}, b = {3.0, -1.0, 0.5};
  const auto r = relax_band(harmonic(10.0), a, b, 2, 50, 0.1, 0.01);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 2u);
  EXPECT_EQ((*r)[0], a);
  EXPECT_EQ((*r)[1], b);
}

TEST(RelaxBand, InitialChainIsLinearWithExactEnds) {
  const std::vector<double> a = {0.1, 0.2, 0.3, -1.0, 0.0, 0.7}, b = {1.5, -0.4, 0.3, 2.0, 2.0, 2.0};
  // No force and no spring: the chain keeps its interpolated positions.
  const auto r = relax_band(flat(), a, b, 8, 3, 0.0, 0.01);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), 8u);
  EXPECT_EQ(r->front(), a);
  EXPECT_EQ(r->back(), b);
  for (size_t k = 0; k < a.size(); ++k) EXPECT_NEAR((*r)[1][k], a[k] + (b[k] - a[k]) / 7.0, 1e-15);
}

// spring_k = 0 and start = end: every internal image takes plain steepest-descent
// steps, x ← x (1 − s k) on a harmonic well.
TEST(RelaxBand, ZeroSpringIsSteepestDescent) {
  // Steps of at most 0.2·|a| ≈ 0.055 Å stay below the cap.
  const std::vector<double> a = {0.25, -0.1, 0.05};
  const auto r = relax_band(harmonic(4.0), a, a, 4, 10, 0.0, 0.05);
  ASSERT_TRUE(r.has_value());
  const double factor = std::pow(1.0 - 0.05 * 4.0, 10);
  for (size_t i = 1; i < 3; ++i)
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR((*r)[i][k], a[k] * factor, 1e-14);
}

// Two atoms 3 Å and 1 Å out on a stiff well (k = 100): the plain step would
// move them by 3 and 1 Å; the whole step shrinks so the farther atom moves
// 0.1 Å, the nearer one in proportion, each iteration: 3 → 2.6 after four.
TEST(RelaxBand, EachStepMovesNoAtomMoreThanATenthOfAnAngstrom) {
  const std::vector<double> a = {3.0, 0.0, 0.0, 0.0, 1.0, 0.0};
  const auto r = relax_band(harmonic(100.0), a, a, 3, 4, 0.0, 0.01);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR((*r)[1][0], 3.0 - 4 * 0.1, 1e-12);
  EXPECT_NEAR((*r)[1][4], 2.6 / 3.0, 1e-12);  // both atoms scale by the same factor
}

// Four images at x = 0, 1, 2, 3 under a constant force −1 along x, k = 1,
// s = 0.1. Iteration 1: 0.9, 1.9. Iteration 2 reads only the old chain:
// x1 = 0.9 + 0.1 (0.1 − 1) = 0.81 and x2 = 1.9 + 0.1 (0.1 − 1) = 1.81
// (a sequential update would give x2 = 1.801).
TEST(RelaxBand, UpdatesAreSimultaneous) {
  const EnergyGradient push = [](std::span<const double> x, std::span<double> g) {
    std::fill(g.begin(), g.end(), 0.0);
    g[0] = 1.0;
    return x[0];
  };
  const auto r = relax_band(push, std::vector<double>{0.0, 0.0, 0.0}, std::vector<double>{3.0, 0.0, 0.0}, 4, 2,
                            1.0, 0.1);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR((*r)[1][0], 0.81, 1e-12);
  EXPECT_NEAR((*r)[2][0], 1.81, 1e-12);
}

TEST(RelaxBand, SameBitsForOneAndManyThreads) {
  std::vector<double> a(30), b(30);
  for (size_t k = 0; k < 30; ++k) {
    a[k] = std::sin(static_cast<double>(k));
    b[k] = std::cos(static_cast<double>(k));
  }
  std::expected<std::vector<std::vector<double>>, std::string> one, many;
  base::platform::with_pool(1, [&] { one = relax_band(harmonic(3.0), a, b, 12, 20, 0.5, 0.01); });
  base::platform::with_pool(4, [&] { many = relax_band(harmonic(3.0), a, b, 12, 20, 0.5, 0.01); });
  ASSERT_TRUE(one && many);
  EXPECT_EQ(*one, *many);
}

struct DivergenceCase {
  const char* what;
  double k;
  std::vector<double> start;
  double step_size;
};
class BandDivergence : public ::testing::TestWithParam<DivergenceCase> {};

// An image past 1e6 kcal/mol or 1e4 Å, or one that stops being finite, ends
// the relaxation at the iteration it is met.
TEST_P(BandDivergence, StopsAtTheFirstIteration) {
  const auto& c = GetParam();
  std::vector<double> end = c.start;
  end[0] += 1.0;
  const auto r = relax_band(harmonic(c.k), c.start, end, 3, 5, 0.1, c.step_size);
  ASSERT_FALSE(r.has_value()) << c.what;
  EXPECT_EQ(r.error(), "NEB diverged at iteration 1") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BandDivergence,
    ::testing::Values(DivergenceCase{"energy 1.25e6 kcal/mol", 1e7, {0.0, 0.0, 0.0}, 0.01},
                      DivergenceCase{"coordinate 2e4 Å", 1e-12, {2e4, 0.0, 0.0}, 0.01},
                      DivergenceCase{"infinite step", 10.0, {0.0, 0.0, 0.0}, 1e308}));

TEST(RelaxBand, EnergyJustBelowTheLimitContinues) {
  // Middle image at x = 0.5: E = ½·7.9e6·0.25 ≈ 9.9e5 kcal/mol.
  const auto r = relax_band(harmonic(7.9e6), std::vector<double>{0.0, 0.0, 0.0}, std::vector<double>{1.0, 0.0, 0.0},
                            3, 1, 0.0, 0.01);
  EXPECT_TRUE(r.has_value());
}

}  // namespace
}  // namespace tessanor::dynamics
