#include "dynamics/gsm/search.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <string>

#include "dynamics/gsm/backends.hpp"

namespace tessanor::dynamics::gsm {
namespace {

// Müller & Brown, Theor. Chim. Acta 53, 75 (1979), scaled by 0.001.
double muller_brown(std::span<const double> p) {
  constexpr double T[4][6] = {{-200.0, -1.0, 0.0, -10.0, 1.0, 0.0},
                              {-100.0, -1.0, 0.0, -10.0, 0.0, 0.5},
                              {-170.0, -6.5, 11.0, -6.5, -0.5, 1.5},
                              {15.0, 0.7, 0.6, 0.7, -1.0, 1.0}};
  double t[4];
  for (int k = 0; k < 4; ++k) {
    const double dx = p[0] - T[k][4], dy = p[1] - T[k][5];
    t[k] = T[k][0] * std::exp(T[k][1] * dx * dx + T[k][2] * dx * dy + T[k][3] * dy * dy);
  }
  return 0.001 * (t[3] + ((t[0] + t[1]) + t[2]));
}
double double_well(std::span<const double> p) {
  const double a = p[0] * p[0] - 1.0, b = p[1] - 0.5 * (1.0 - p[0] * p[0]);
  return a * a + 2.0 * b * b;
}
double flat(std::span<const double>) { return 0.0; }
double plane(std::span<const double> p) { return 50.0 * p[1] + 0.0 * p[0]; }

EnergyFn surface(const std::string& name) {
  static const std::map<std::string, double (*)(std::span<const double>)> table = {
      {"muller_brown", muller_brown}, {"double_well", double_well}, {"flat", flat}, {"plane", plane}};
  const auto f = table.at(name);
  return [f](std::span<const double> x) -> std::expected<double, std::string> { return f(x); };
}

GsmConfig settings(size_t n_nodes) {
  GsmConfig c;
  c.n_nodes = n_nodes;
  return c;
}

nlohmann::json reference() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gsm_reference.json");
  return nlohmann::json::parse(in);
}

// Independent NumPy runs of the same steps (scripts/reference/gsm_reference.py): Müller–Brown,
// the double well with n_nodes 9, 2, 3, 4, an unimpeded plane and a flat surface.
TEST(GsmSearch, MatchesTheIndependentReimplementation) {
  for (const auto& ref : reference()) {
    SCOPED_TRACE(ref["surface"].get<std::string>() + " n_nodes " + std::to_string(ref["n_nodes_requested"].get<int>()));
    const auto r = ref["reactant"].get<std::vector<double>>();
    const auto p = ref["product"].get<std::vector<double>>();
    const auto res = find_transition_state_on(surface(ref["surface"]), "test", r, p,
                                              settings(ref["n_nodes_requested"].get<size_t>()));
    ASSERT_TRUE(res.has_value()) << res.error();
    EXPECT_EQ(res->n_nodes, ref["n_nodes"].get<size_t>());
    EXPECT_EQ(res->ts_node_index, ref["ts_node_index"].get<size_t>());
    EXPECT_EQ(res->energy_evaluations, ref["energy_evaluations"].get<uint64_t>());
    const auto energies = ref["path_energies"].get<std::vector<double>>();
    ASSERT_EQ(res->path_energies.size(), energies.size());
    for (size_t i = 0; i < energies.size(); ++i) EXPECT_NEAR(res->path_energies[i], energies[i], 1e-10);
    const auto path = ref["path_coords"].get<std::vector<std::vector<double>>>();
    for (size_t i = 0; i < path.size(); ++i)
      for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(res->path_coords[i][k], path[i][k], 1e-10);
    const auto ts = ref["ts_coords"].get<std::vector<double>>();
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(res->ts_coords[k], ts[k], 1e-10);
    EXPECT_NEAR(res->ts_energy, ref["ts_energy"].get<double>(), 1e-10);
    EXPECT_NEAR(res->reverse_barrier, ref["reverse_barrier"].get<double>(), 1e-10);
    // The ends never move.
    EXPECT_EQ(res->path_coords.front(), r);
    EXPECT_EQ(res->path_coords.back(), p);
  }
}

TEST(GsmSearch, FindsTheAnalyticSaddles) {
  const std::vector<double> r = {-1, 0, 0}, p = {1, 0, 0};
  const auto dw = find_transition_state_on(surface("double_well"), "test", r, p, settings(9));
  ASSERT_TRUE(dw.has_value());
  EXPECT_EQ(dw->n_nodes, 9u);
  EXPECT_LT(std::hypot(dw->ts_coords[0], dw->ts_coords[1] - 0.5), 0.1);
  // Twenty refinement steps of 0.01·g leave it 0.015 above the saddle's 1.
  EXPECT_NEAR(dw->ts_energy, 1.0, 0.02);
  const std::vector<double> mr = {-0.050, 0.467, 0}, mp = {0.623, 0.028, 0};
  const auto mb = find_transition_state_on(surface("muller_brown"), "test", mr, mp, settings(9));
  ASSERT_TRUE(mb.has_value());
  EXPECT_LT(std::hypot(mb->ts_coords[0] - 0.212, mb->ts_coords[1] - 0.293), 0.1);
}

TEST(GsmSearch, TheKthFailingEnergyEndsTheSearchAfterKCalls) {
  const std::vector<double> r = {-1, 0, 0}, p = {1, 0, 0};
  for (const size_t k : {1u, 2u, 7u, 40u, 200u}) {
    size_t calls = 0;
    const EnergyFn failing = [&](std::span<const double> x) -> std::expected<double, std::string> {
      if (++calls == k) return std::unexpected(std::string("single point ") + std::to_string(k) + " failed");
      return double_well(x);
    };
    const auto res = find_transition_state_on(failing, "test", r, p, settings(9));
    ASSERT_FALSE(res.has_value());
    EXPECT_EQ(res.error(), "single point " + std::to_string(k) + " failed");
    EXPECT_EQ(calls, k);
  }
}

TEST(GsmSearch, NonFiniteEnergyAndDivergenceAreRefused) {
  const std::vector<double> r = {-1, 0, 0}, p = {1, 0, 0};
  size_t calls = 0;
  const EnergyFn nan_third = [&](std::span<const double> x) -> std::expected<double, std::string> {
    return ++calls == 3 ? std::numeric_limits<double>::quiet_NaN() : double_well(x);
  };
  const auto bad = find_transition_state_on(nan_third, "uff", r, p, settings(9));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "GSM backend 'uff' produced a non-finite reaction path");
  EXPECT_EQ(calls, 3u);
  // A path whose energies stay beyond 1e6 is no result.
  const EnergyFn steep = [](std::span<const double> x) -> std::expected<double, std::string> {
    return 1e5 * x[0] * x[0] * x[0] * x[0];
  };
  const std::vector<double> far_r = {-10, 0, 0}, far_p = {10, 0, 0};
  const auto div = find_transition_state_on(steep, "uff", far_r, far_p, settings(3));
  ASSERT_FALSE(div.has_value());
  EXPECT_EQ(div.error(), "GSM diverged at iteration 1");
}

TEST(GsmBackends, NonFiniteEnergyIsAnErrorEntry) {
  // Squared distances overflow: UFF gives NaN, which the comparison must not call a result.
  const std::vector<double> huge{0, 0, 0, 0.96e200, 0, 0, -0.24e200, 0.93e200, 0};
  const auto e = evaluate_backend(GsmBackend::Uff, "O", GsmSystem{{8, 1, 1}, 0}, huge);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->status, ComparisonStatus::Error);
  EXPECT_EQ(e->error, "GSM backend 'uff' gave a non-finite energy");
  EXPECT_FALSE(e->energy_kcal_mol.has_value());
}

TEST(GsmBackends, ChargedSystemRunsAsTheIonExceptOnReaxff) {
  // The radical cation of trimethylamine: 25 valence electrons.
  const auto system = system_from_smiles("C[N+](C)C");
  ASSERT_TRUE(system.has_value());
  EXPECT_EQ(system->net_charge, 1);
  for (const GsmBackend b : kAllBackends) {
    const auto cap = backend_capability(b, *system);
    const auto neutral = backend_capability(b, GsmSystem{system->elements, 0});
    if (b == GsmBackend::Reaxff) {
      // ReaxFF's charge equilibration distributes zero.
      EXPECT_FALSE(cap.available);
      ASSERT_FALSE(cap.limitations.empty());
      EXPECT_EQ(cap.limitations[0], "GSM backend 'reaxff' takes no charge; the SMILES has a net formal charge of +1");
    } else if (b == GsmBackend::Pm3 || b == GsmBackend::Hf3c) {
      // Closed shells only: the ion's odd count is refused as the single point refuses it.
      EXPECT_FALSE(cap.available) << backend_name(b);
      ASSERT_FALSE(cap.limitations.empty());
      EXPECT_TRUE(cap.limitations[0].starts_with("charge 1 leaves ")) << cap.limitations[0];
    } else {
      // GFN1 and GFN2 fill the odd count as a radical; the force fields and EHT ignore the charge.
      EXPECT_EQ(cap.available, neutral.available) << backend_name(b);
    }
  }
}

TEST(GsmSearch, InterpolationUsesTheShorterListAndExtrapolates) {
  const std::vector<double> a = {0, 0}, b = {1, 2, 3};
  EXPECT_EQ(interpolate_coords(a, b, 0.5), (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(interpolate_coords(a, b, 2.0), (std::vector<double>{2.0, 4.0}));
  EXPECT_EQ(interpolate_coords(b, a, 0.0), (std::vector<double>{1.0, 2.0}));
}

}  // namespace
}  // namespace tessanor::dynamics::gsm
