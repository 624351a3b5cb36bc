// PM3 integrals and single points against quadrature, analytic limits and
// the published PM3 values.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/pm3/integrals.hpp"
#include "qm/pm3/params.hpp"
#include "qm/pm3/solver.hpp"

namespace tessanor {
namespace {

namespace ints = qm::pm3::integrals;

const nlohmann::json& slater_overlaps() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/pm3_slater_overlaps.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

// Water near its PM3 minimum (Å).
const std::vector<uint8_t> kWater = {8, 1, 1};
const std::vector<Vec3> kWaterPositions = {{0.0, 0.0, 0.1173}, {0.0, 0.7672, -0.4692}, {0.0, -0.7672, -0.4692}};

TEST(Pm3Integrals, SlaterOverlapsMatchQuadrature) {
  for (const auto& c : slater_overlaps()) {
    const ints::SlaterShell a{c["n_a"].get<uint8_t>(), c["l_a"].get<uint8_t>(), c["zeta_a"].get<double>()};
    const ints::SlaterShell b{c["n_b"].get<uint8_t>(), c["l_b"].get<uint8_t>(), c["zeta_b"].get<double>()};
    EXPECT_NEAR(ints::slater_overlap(a, b, c["r_bohr"], c["pi"]), c["value"].get<double>(), 1e-9) << c.dump();
  }
  // Equal 1s exponents: e^{−p}(1 + p + p²/3) with p = ζR.
  const double r = 2.0, z = 1.5, p = r * z;
  EXPECT_NEAR(ints::slater_overlap({1, 0, z}, {1, 0, z}, r, false), std::exp(-p) * (1 + p + p * p / 3), 1e-14);
  // Continuous through equal exponents, where the η integrals change regime.
  for (const double dz : {1e-9, 1e-6})
    EXPECT_NEAR(ints::slater_overlap({2, 1, z + dz}, {2, 1, z - dz}, r, false),
                ints::slater_overlap({2, 1, z}, {2, 1, z}, r, false), 10 * dz);
}

TEST(Pm3Integrals, OverlapBlockRotatesWithTheBond) {
  // B on the x axis: ⟨s_A|px_B⟩ is the σ overlap, ⟨py_A|py_B⟩ the π one.
  const auto* c = qm::pm3::get_pm3_params(6);
  const double r = 2.5;
  const auto s = ints::overlap_block(*c, *c, {0, 0, 0}, {r, 0, 0});
  EXPECT_NEAR(s[0][1], ints::slater_overlap({2, 0, c->zeta_s}, {2, 1, c->zeta_p}, r, false), 1e-14);
  EXPECT_NEAR(s[2][2], ints::slater_overlap({2, 1, c->zeta_p}, {2, 1, c->zeta_p}, r, true), 1e-14);
  EXPECT_NEAR(s[1][1], ints::slater_overlap({2, 1, c->zeta_p}, {2, 1, c->zeta_p}, r, false), 1e-14);
  EXPECT_EQ(s[0][2], 0.0);
  EXPECT_EQ(s[1][2], 0.0);
}

TEST(Pm3Integrals, MultipoleTermsReproduceOneCentreIntegrals) {
  // Two copies of one atom at one point: the point-charge model must give
  // back gss and hsp, which fixed its additive terms.
  for (const uint8_t z : {6, 7, 8, 9, 16, 17}) {
    const auto* p = qm::pm3::get_pm3_params(z);
    const auto m = ints::multipoles(*p);
    const auto w = ints::repulsion_block(*p, m, *p, m, {0, 0, 0}, {0, 0, 0});
    EXPECT_NEAR(w[0], p->gss, 1e-10) << int(z);
    const size_t sz = ints::pair_index(0, 3);
    EXPECT_NEAR(w[sz * ints::kPairs + sz], p->hsp, 1e-10) << int(z);
  }
}

// The five derived multipole terms of every published PM3 element (bohr and
// 1/bohr): DD, QQ and the additive terms AM, AD, AQ (a = 1/(2ρ)), evaluated
// independently by scripts/reference/pm3_derived_terms_reference.py, plus the values
// published as such. Chlorine's AQ only comes out right with the 0.1 eV
// floor on its pp′ exchange integral.
struct DerivedTerms {
  std::string symbol;
  uint8_t z = 0;
  std::array<double, 5> value{};  // DD, QQ, AM, AD, AQ
};

std::array<double, 5> our_terms(const ints::Multipoles& m) {
  return {m.dd, m.qq, 0.5 / m.rho0, 0.5 / m.rho1, 0.5 / m.rho2};
}

std::vector<DerivedTerms> derived_term_rows() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/pm3_derived_terms.json");
  const auto data = nlohmann::json::parse(in);
  constexpr const char* kKeys[] = {"dd", "qq", "am", "ad", "aq"};
  std::vector<DerivedTerms> rows;
  for (const auto& e : data["elements"]) {
    DerivedTerms r{e["symbol"].get<std::string>(), e["z"].get<uint8_t>(), {}};
    for (size_t k = 0; k < 5; ++k) r.value[k] = e[kKeys[k]].get<double>();
    rows.push_back(r);
  }
  return rows;
}

class Pm3DerivedTerms : public testing::TestWithParam<DerivedTerms> {};

TEST_P(Pm3DerivedTerms, MatchIndependentEvaluation) {
  const auto* p = qm::pm3::get_pm3_params(GetParam().z);
  ASSERT_NE(p, nullptr);
  const auto ours = our_terms(ints::multipoles(*p));
  constexpr const char* kNames[] = {"DD", "QQ", "AM", "AD", "AQ"};
  // Stored to 1e-10 from quadrature and a root finder converged to 1e-15.
  for (size_t k = 0; k < 5; ++k)
    EXPECT_NEAR(ours[k], GetParam().value[k], 1e-9) << GetParam().symbol << " " << kNames[k];
}

INSTANTIATE_TEST_SUITE_P(Stewart1989, Pm3DerivedTerms, testing::ValuesIn(derived_term_rows()),
                         [](const auto& info) { return info.param.symbol; });

TEST(Pm3Integrals, DerivedTermsEqualThePublishedOnes) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/pm3_derived_terms.json");
  const auto data = nlohmann::json::parse(in);
  ASSERT_FALSE(data["published"].empty());
  const std::vector<std::string> keys = {"dd", "qq", "am", "ad", "aq"};
  for (const auto& e : data["published"]) {
    const auto* p = qm::pm3::get_pm3_params(e["z"].get<uint8_t>());
    ASSERT_NE(p, nullptr) << e.dump();
    const auto ours = our_terms(ints::multipoles(*p));
    const auto k = static_cast<size_t>(std::find(keys.begin(), keys.end(), e["term"]) - keys.begin());
    ASSERT_LT(k, keys.size()) << e.dump();
    // Published to seven decimals.
    EXPECT_NEAR(ours[k], e["value"].get<double>(), 5e-8) << e.dump();
  }
}

TEST(Pm3Integrals, RepulsionTendsToPointCharges) {
  const auto* c = qm::pm3::get_pm3_params(6);
  const auto* h = qm::pm3::get_pm3_params(1);
  const double r = 400.0;
  const auto w = ints::repulsion_block(*c, ints::multipoles(*c), *h, ints::multipoles(*h), {0, 0, 0}, {0, 0, r});
  for (size_t mu = 0; mu < 4; ++mu)
    EXPECT_NEAR(w[ints::pair_index(mu, mu) * ints::kPairs], base::platform::units::kPm3HartreeToEv / r, 1e-5) << mu;
  // The s·pz dipole puts its excess of electron density towards the
  // hydrogen: +d/R² to leading order.
  const double dd = ints::multipoles(*c).dd;
  EXPECT_NEAR(w[ints::pair_index(0, 3) * ints::kPairs], base::platform::units::kPm3HartreeToEv * dd / (r * r), 1e-8);
}

TEST(Pm3, AtomReferenceEnergiesAreThePublishedOnes) {
  // Isolated-atom energies of Stewart's PM3 set (eV).
  EXPECT_NEAR(qm::pm3::solver::atom_reference_energy(1), -13.073321, 1e-6);
  EXPECT_NEAR(qm::pm3::solver::atom_reference_energy(6), -111.229917, 1e-6);
}

TEST(Pm3, EnergyIsInvariantUnderRotation) {
  const auto ref = qm::pm3::compute_pm3(kWater, kWaterPositions);
  ASSERT_TRUE(ref.has_value()) << ref.error();
  const double a = 0.7, b = -1.3;  // rotations about x, then z
  std::vector<Vec3> turned;
  for (const Vec3& p : kWaterPositions) {
    const Vec3 q{p[0], std::cos(a) * p[1] - std::sin(a) * p[2], std::sin(a) * p[1] + std::cos(a) * p[2]};
    turned.push_back({std::cos(b) * q[0] - std::sin(b) * q[1], std::sin(b) * q[0] + std::cos(b) * q[1], q[2]});
  }
  const auto r = qm::pm3::compute_pm3(kWater, turned);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_NEAR(r->total_energy, ref->total_energy, 1e-7);
  EXPECT_NEAR(r->heat_of_formation, ref->heat_of_formation, 1e-5);
  // Orbital energies move to first order in the remaining SCF error (the
  // loop stops at commutator entries below 1e-5 eV), energies to second.
  for (size_t k = 0; k < ref->orbital_energies.size(); ++k)
    EXPECT_NEAR(r->orbital_energies[k], ref->orbital_energies[k], 1e-4);
}

// The optimiser's entry point: the energy of a gradient call and its
// derivative, against central differences of that energy, on a bent
// hydrogen-bonded pair with a halogen and an ion (OH⁻ + HCl): 1e-6 Eh/bohr
// is 5.1e-5 eV/Å.
TEST(Pm3, EnergyAndGradientMatchCentralDifferences) {
  const std::vector<uint8_t> z = {8, 1, 1, 17};
  const std::vector<Vec3> x = {{0.0, 0.0, 0.0}, {0.05, 0.1, 0.97}, {1.6, 0.2, -0.3}, {2.9, -0.1, -0.45}};
  const qm::wavefunction::ChargeSpin anion{.charge = -1, .uhf = std::nullopt};
  const auto r = qm::pm3::energy_and_gradient(z, x, anion);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(r->converged);
  ASSERT_EQ(r->gradient.size(), 3 * z.size());
  const double h = 2e-4;
  for (size_t a = 0; a < z.size(); ++a)
    for (size_t k = 0; k < 3; ++k) {
      std::vector<Vec3> plus = x, minus = x;
      plus[a][k] += h;
      minus[a][k] -= h;
      const auto ep = qm::pm3::energy_and_gradient(z, plus, anion);
      const auto em = qm::pm3::energy_and_gradient(z, minus, anion);
      ASSERT_TRUE(ep.has_value() && em.has_value());
      EXPECT_NEAR(r->gradient[3 * a + k], (ep->energy - em->energy) / (2.0 * h), 5.1e-5) << a << " " << k;
    }
}

TEST(Pm3, HydrogenMoleculeBindsNearSevenTenthsOfAnAngstrom) {
  double best_r = 0.0, best_e = 1e300;
  for (double r = 0.50; r <= 1.20; r += 0.005) {
    const auto e = qm::pm3::compute_pm3(std::vector<uint8_t>{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, r}});
    ASSERT_TRUE(e.has_value()) << e.error();
    if (e->total_energy < best_e) best_e = e->total_energy, best_r = r;
  }
  EXPECT_NEAR(best_r, 0.70, 0.03);
  // Published PM3 heat of formation of H₂: −13.4 kcal/mol.
  const auto h2 = qm::pm3::compute_pm3(std::vector<uint8_t>{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, best_r}});
  EXPECT_NEAR(h2->heat_of_formation, -13.4, 0.5);
}

// Fields of Stewart's 1989 PM3 set (J. Comput. Chem. 10, 209 and 221) that
// were once entered wrongly here: Al's α, G_pp and G_p2, iodine's two core
// Gaussian centres (Å) and the free-atom heat of formation of F (kcal/mol).
struct PublishedField {
  const char* name;
  uint8_t z;
  double (*read)(const qm::pm3::Pm3Params&);
  double value;
};

class Pm3PublishedFields : public testing::TestWithParam<PublishedField> {};

TEST_P(Pm3PublishedFields, EqualThePublishedValue) {
  const auto* p = qm::pm3::get_pm3_params(GetParam().z);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetParam().read(*p), GetParam().value) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Stewart1989, Pm3PublishedFields,
    testing::Values(PublishedField{"Al alpha", 13, [](const qm::pm3::Pm3Params& p) { return p.alpha; }, 1.521703},
                    PublishedField{"Al gpp", 13, [](const qm::pm3::Pm3Params& p) { return p.gpp; }, 6.347790},
                    PublishedField{"Al gp2", 13, [](const qm::pm3::Pm3Params& p) { return p.gp2; }, 6.121077},
                    PublishedField{"I M1", 53, [](const qm::pm3::Pm3Params& p) { return p.core_gaussians()[0].m; },
                                   1.748824},
                    PublishedField{"I M2", 53, [](const qm::pm3::Pm3Params& p) { return p.core_gaussians()[1].m; },
                                   2.710373},
                    PublishedField{"F heat", 9, [](const qm::pm3::Pm3Params& p) { return p.heat_of_formation; },
                                   18.89}),
    [](const testing::TestParamInfo<PublishedField>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

TEST(Pm3, IodineMoleculeBindsAtTheMeasuredLength) {
  // Scan, then the vertex of the parabola through the lowest point and its
  // neighbours. PM3 puts the I–I minimum at 2.668 Å (measured 2.666 Å).
  constexpr double kStart = 2.40, kStep = 0.01;
  std::vector<double> e;
  for (int k = 0; k <= 60; ++k) {
    const double r = kStart + kStep * k;
    const auto res = qm::pm3::compute_pm3(std::vector<uint8_t>{53, 53}, std::vector<Vec3>{{0, 0, 0}, {0, 0, r}});
    ASSERT_TRUE(res.has_value()) << res.error();
    ASSERT_TRUE(res->converged);
    e.push_back(res->total_energy);
  }
  const auto k = static_cast<size_t>(std::min_element(e.begin(), e.end()) - e.begin());
  ASSERT_GT(k, 0u);
  ASSERT_LT(k + 1, e.size());
  const double shift = 0.5 * (e[k - 1] - e[k + 1]) / (e[k - 1] - 2.0 * e[k] + e[k + 1]);
  EXPECT_NEAR(kStart + kStep * (static_cast<double>(k) + shift), 2.668, 0.02);
}

TEST(Pm3, WaterIsSelfConsistentWithChargesSummingToZero) {
  const auto r = qm::pm3::solver::solve_pm3(kWater, kWaterPositions);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->result.converged);
  EXPECT_NEAR(r->result.mulliken_charges[0] + r->result.mulliken_charges[1] + r->result.mulliken_charges[2], 0.0,
              1e-10);
  EXPECT_LT(r->result.mulliken_charges[0], 0.0);
  EXPECT_NEAR(r->density.trace(), 8.0, 1e-10);
  EXPECT_NEAR(r->result.total_energy, r->result.electronic_energy + r->result.nuclear_repulsion, 1e-12);
  for (size_t k = 0; k < r->n_occ; ++k) EXPECT_LT(r->result.orbital_energies[k], 0.0);
}

TEST(Pm3, ThreadCountDoesNotChangeBits) {
  const std::vector<uint8_t> el = {6, 6, 8, 7, 1, 1, 1, 1, 1};
  const std::vector<Vec3> pos = {{0, 0, 0},       {1.52, 0, 0},      {2.2, 1.0, 0},  {2.1, -1.2, 0.1}, {-0.4, 1.0, 0},
                                 {-0.4, -0.5, 0.9}, {-0.4, -0.5, -0.9}, {3.1, -1.3, 0}, {1.6, -2.0, 0.3}};
  qm::pm3::Pm3Result one, many;
  base::platform::with_pool(1, [&] { one = *qm::pm3::compute_pm3(el, pos); });
  base::platform::with_pool(8, [&] { many = *qm::pm3::compute_pm3(el, pos); });
  EXPECT_TRUE(one.converged);
  EXPECT_EQ(one.total_energy, many.total_energy);
  EXPECT_EQ(one.orbital_energies, many.orbital_energies);
  EXPECT_EQ(one.mulliken_charges, many.mulliken_charges);
  EXPECT_EQ(one.scf_iterations, many.scf_iterations);
}

}  // namespace
}  // namespace tessanor
