// Broyden mixer, Fermi smearing, multipole packing and the halogen-bond term.
// Mixer and smearing references: scripts/reference/semiempirical_reference.py.
#include <cmath>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/xtb/broyden.hpp"
#include "qm/xtb/gfn2_occupation.hpp"

#include "semiempirical_reference.hpp"

namespace tessanor {
namespace {

using qm::xtb::broyden::Broyden;

using testing_support::semiempirical_reference;

TEST(BroydenMixer, FirstUpdateIsLinearMixing) {
  Broyden b = Broyden::make(2, 15);
  EXPECT_EQ(b.alpha, 0.4);
  EXPECT_EQ(b.iteration, 0u);
  b.input = {1.0, 2.0};
  b.residual = {0.5, -0.5};
  b.update();
  EXPECT_DOUBLE_EQ(b.input[0], 1.2);
  EXPECT_DOUBLE_EQ(b.input[1], 1.8);
  EXPECT_EQ(b.last_input, (std::vector<double>{1.0, 2.0}));
  EXPECT_EQ(b.last_residual, (std::vector<double>{0.5, -0.5}));
  EXPECT_EQ(b.iteration, 1u);
}

TEST(BroydenMixer, WeightsFollowResidualNorm) {
  struct Case {
    double norm, weight;
  };
  for (const Case c : {Case{1e-7, 1e5}, Case{0.005, 2.0}, Case{0.02, 1.0}, Case{1e-9, 1e5}}) {
    Broyden b = Broyden::make(1, 4);
    b.input = {0.0};
    b.residual = {1.0};
    b.update();
    b.residual = {c.norm};
    b.update();
    EXPECT_NEAR(b.weights[0], c.weight, 1e-9 * c.weight) << c.norm;
  }
}

TEST(BroydenMixer, RepeatedResidualGivesPlainLinearStep) {
  Broyden b = Broyden::make(2, 15);
  b.input = {1.0, 2.0};
  b.residual = {0.5, -0.5};
  b.update();
  const std::vector<double> before = b.input;
  b.update();  // same residual: ΔF = 0, γ = 0
  EXPECT_EQ(b.input[0], before[0] + 0.4 * 0.5);
  EXPECT_EQ(b.input[1], before[1] + 0.4 * -0.5);
}

TEST(BroydenMixer, ZeroDimensionAndRing) {
  Broyden z = Broyden::make(0, 3);
  for (int k = 0; k < 5; ++k) z.update();
  EXPECT_EQ(z.iteration, 5u);
  EXPECT_TRUE(z.input.empty());

  // m = 3: steps 4, 5, 6 write slots 0, 1, 2 again.
  Broyden b = Broyden::make(1, 3);
  for (int k = 0; k < 7; ++k) {
    b.input = {static_cast<double>(k)};
    b.residual = {1.0 / (k + 1)};
    b.update();
  }
  EXPECT_EQ(b.iteration, 7u);
  EXPECT_THROW(Broyden::make(3, 0), std::invalid_argument);
  EXPECT_THROW(b.set_residual(std::vector<double>{1.0, 2.0}), std::length_error);
}

TEST(BroydenMixer, SingularHistorySkipsTheStep) {
  // Orthogonal residual differences and a corrupted old overlap make the
  // first column of the history system exactly zero.
  Broyden b = Broyden::make(2, 4);
  b.input = {0.0, 0.0};
  b.residual = {0.0, 0.0};
  b.update();
  b.residual = {1.0, 0.0};  // ΔF along x, weight 1
  b.update();
  b.overlap[0][0] = -0.0001;  // w₀²·a₀₀ + 1e-4 = 0
  const std::vector<double> input = b.input;
  const std::vector<double> last_input = b.last_input;
  b.residual = {1.0, 1.0};  // ΔF along y
  b.update();
  EXPECT_EQ(b.iteration, 3u);
  EXPECT_EQ(b.input, input);
  EXPECT_EQ(b.last_input, last_input);
  EXPECT_EQ(b.last_residual, (std::vector<double>{1.0, 0.0}));
}

TEST(BroydenMixer, MatchesClosedFormHistorySolution) {
  const auto& data = semiempirical_reference()["broyden"];
  const auto a = data["map"].get<std::vector<std::vector<double>>>();
  const auto offset = data["offset"].get<std::vector<double>>();
  const size_t n = offset.size();
  for (const auto& run : data["runs"]) {
    Broyden b = Broyden::make(n, run["memory"].get<size_t>());
    std::vector<double> q(n, 0.0);
    const auto inputs = run["inputs"].get<std::vector<std::vector<double>>>();
    for (const auto& want : inputs) {
      b.input = q;
      std::vector<double> out(n);
      for (size_t i = 0; i < n; ++i) {
        out[i] = offset[i];
        for (size_t j = 0; j < n; ++j) out[i] += a[i][j] * q[j];
      }
      b.set_residual(out);
      b.update();
      q = b.input;
      double scale = 0.0;
      for (const double v : want) scale = std::max(scale, std::abs(v));
      for (size_t i = 0; i < n; ++i) ASSERT_NEAR(q[i], want[i], 1e-13 * scale) << run["memory"] << " step " << b.iteration;
    }
  }
}

// ---- Fermi smearing ----

TEST(FermiSmearing, GappedLevelsFillExactly) {
  const std::vector<double> e = {-0.5, -0.4, -0.3, 0.0, 0.1};
  const auto f = qm::xtb::gfn2::fermi_occupations(3.0, e);
  EXPECT_EQ(f.occupations, (std::vector<double>{1.0, 1.0, 1.0, 0.0, 0.0}));
  EXPECT_EQ(f.entropy_term, 0.0);
  const auto none = qm::xtb::gfn2::fermi_occupations(1.0, std::vector<double>{});
  EXPECT_TRUE(none.occupations.empty());
  EXPECT_EQ(none.entropy_term, 0.0);
}

TEST(FermiSmearing, ChemicalPotentialMatchesBrentRoot) {
  for (const auto& c : semiempirical_reference()["fermi"]) {
    const auto e = c["energies"].get<std::vector<double>>();
    const auto f = qm::xtb::gfn2::fermi_occupations(c["target"].get<double>(), e);
    double sum = 0.0;
    for (const double v : f.occupations) sum += v;
    EXPECT_NEAR(sum, c["target"].get<double>(), 1.5e-8);
    // μ from the most fractional occupation.
    size_t k = 0;
    for (size_t i = 0; i < e.size(); ++i)
      if (std::abs(f.occupations[i] - 0.5) < std::abs(f.occupations[k] - 0.5)) k = i;
    const double mu = e[k] - qm::xtb::gfn2::kFermiKt * std::log(1.0 / f.occupations[k] - 1.0);
    EXPECT_NEAR(mu, c["mu"].get<double>(), 1e-8);
    EXPECT_NEAR(f.entropy_term, c["entropy_term"].get<double>(), 1e-12);
    EXPECT_LT(f.entropy_term, 0.0);
  }
}

TEST(FermiSmearing, StepsPastEveryLevelStillFindTheCount) {
  // Far from every level the derivative underflows, and from μ = 0 a first
  // Newton step cut to +1 Eh lands beyond the upper level: Newton alone stalls
  // with a wrong count (2 of 1.5, or 1 of 1.5). The bracket finds the root,
  // which for a half-integer target sits on the half-filled level.
  const std::vector<double> far = {-10.0, 10.0};
  const auto f = qm::xtb::gfn2::fermi_occupations(1.5, far);
  EXPECT_EQ(f.occupations[0], 1.0);
  EXPECT_NEAR(f.occupations[1], 0.5, 1.5e-8);
  const std::vector<double> clamp = {-0.3, 0.3, 1.0};
  const auto c = qm::xtb::gfn2::fermi_occupations(1.5, clamp);
  EXPECT_EQ(c.occupations[0], 1.0);
  EXPECT_NEAR(c.occupations[1], 0.5, 1.5e-8);
  EXPECT_EQ(c.occupations[2], 0.0);
  // Seven levels of a methyl radical, 3.5 pairs: the fourth is half filled.
  const std::vector<double> methyl = {-0.61, -0.51, -0.51, -0.37, 0.09, 0.26, 0.26};
  const auto m = qm::xtb::gfn2::fermi_occupations(3.5, methyl);
  EXPECT_NEAR(std::accumulate(m.occupations.begin(), m.occupations.end(), 0.0), 3.5, 1.5e-8);
  EXPECT_NEAR(m.occupations[3], 0.5, 1.5e-8);
  // An orbital ≥ 50 kT above μ is exactly empty.
  EXPECT_EQ(qm::xtb::gfn2::fermi_occupations(1.0, std::vector<double>{-0.3, -0.25, 0.5}).occupations[2], 0.0);
}

// ---- packing and halogen bonds ----

TEST(Gfn2Routines, PackingOrder) {
  const std::vector<double> q = {0.1, -0.1};
  const std::vector<Vec3> d = {{1, 2, 3}, {4, 5, 6}};
  const std::vector<std::array<double, 6>> quad = {{7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}};
  const auto v = qm::xtb::gfn2::pack_multipole_vector(2 + 9 * 2, q, d, quad);
  ASSERT_EQ(v.size(), 20u);
  EXPECT_EQ(v[0], 0.1);
  EXPECT_EQ(v[2], 1.0);
  EXPECT_EQ(v[7], 6.0);
  EXPECT_EQ(v[8], 7.0);
  EXPECT_EQ(v[19], 18.0);
}

TEST(Gfn2Routines, HalogenBond) {
  // Linear C–Br···O at R₀ = 1.85 + 1.52 Å: −0.01 · ½.
  const std::vector<uint8_t> el = {6, 35, 8};
  const std::vector<Vec3> lin = {{-1.9, 0.0, 0.0}, {0.0, 0.0, 0.0}, {3.37, 0.0, 0.0}};
  EXPECT_NEAR(qm::xtb::gfn2::halogen_bond_energy(el, lin), -0.005, 1e-12);
  // A right angle at the halogen switches the term off.
  const std::vector<Vec3> bent = {{0.0, 1.9, 0.0}, {0.0, 0.0, 0.0}, {3.37, 0.0, 0.0}};
  EXPECT_NEAR(qm::xtb::gfn2::halogen_bond_energy(el, bent), 0.0, 1e-15);
  // Nothing within 4 Å, or no acceptor: exactly zero.
  const std::vector<Vec3> far = {{-1.9, 0.0, 0.0}, {0.0, 0.0, 0.0}, {4.01, 0.0, 0.0}};
  EXPECT_EQ(qm::xtb::gfn2::halogen_bond_energy(el, far), 0.0);
  const std::vector<uint8_t> no_acceptor = {6, 35, 6};
  EXPECT_EQ(qm::xtb::gfn2::halogen_bond_energy(no_acceptor, lin), 0.0);
  // A lone Br–O pair has the acceptor as partner.
  const std::vector<uint8_t> pair = {35, 8};
  const std::vector<Vec3> pos = {{0.0, 0.0, 0.0}, {0.0, 0.0, 3.37}};
  EXPECT_NEAR(qm::xtb::gfn2::halogen_bond_energy(pair, pos), -0.005, 1e-12);
}

}  // namespace
}  // namespace tessanor
