// D4 tables and routines: the compiled tables against the published counts,
// the routines against a NumPy transcription from the CSVs
// (scripts/reference/d4_numpy_reference.py) and against analytic edge cases.
#include <cmath>
#include <fstream>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/xtb/d4.hpp"
#include "qm/xtb/d4_data.hpp"

namespace tessanor::qm::xtb::d4 {
namespace {

std::vector<Vec3> triples(const std::vector<double>& flat) {
  std::vector<Vec3> out;
  for (size_t i = 0; i + 2 < flat.size(); i += 3) out.push_back({flat[i], flat[i + 1], flat[i + 2]});
  return out;
}

TEST(D4Tables, ReferenceCountsAndTellingRows) {
  const std::vector<int> counts{2, 1, 3, 4, 5, 7, 5, 4, 2, 1, 3, 4, 4, 5, 4, 3, 2, 1, 3, 4, 4, 4,
                                4, 4, 3, 3, 4, 4, 2, 2, 3, 5, 4, 3, 2, 1, 3, 4, 3, 4, 4, 4, 3, 3,
                                4, 3, 2, 2, 4, 5, 4, 3, 2, 1, 3, 4, 3, 1, 2, 2, 2, 2, 2, 2, 2, 2,
                                2, 2, 2, 2, 2, 4, 4, 3, 3, 3, 5, 3, 2, 2, 4, 5, 4, 3, 2, 1};
  size_t total = 0;
  for (size_t z = 1; z <= 86; ++z) {
    EXPECT_EQ(reference_count(static_cast<uint8_t>(z)), static_cast<size_t>(counts[z - 1])) << z;
    total += reference_count(static_cast<uint8_t>(z));
  }
  EXPECT_EQ(total, 262u);
  EXPECT_EQ(reference_count(0), 0u);
  EXPECT_EQ(reference_count(87), 0u);
  const auto& c = data::kElements[5];
  EXPECT_EQ(c.zeff, 6.0);
  EXPECT_EQ(c.hardness, 0.42195412);
  EXPECT_NEAR(c.r4r2, 3.1049282206, 1e-10);
  EXPECT_EQ(c.rcov_bohr, 1.8897259886);
  EXPECT_EQ(data::kElements[52].zeff, 25.0);  // I
  EXPECT_EQ(data::kElements[77].zeff, 18.0);  // Pt
  const auto& c3 = data::kReferences[5 * 7 + 3];
  EXPECT_NEAR(c3.refcn, 2.9987259864, 1e-10);
  EXPECT_NEAR(c3.refcovcn, 2.8312239322, 1e-10);
  EXPECT_NEAR(c3.refq, -0.076762926587, 1e-12);
  EXPECT_EQ(data::kReferences[7 * 7 + 0].refq, 1e-14);   // O
  EXPECT_EQ(data::kReferences[7 * 7 + 3].refq, -2e-14);  // O
  EXPECT_EQ(data::kReferences[0 * 7 + 1].refcovcn, 0.8942243654604);
  EXPECT_EQ(data::kReferences[6 * 7 + 5].ascale, 0.0);  // N has five references: slot 5 empty
}

TEST(D4Tables, FrequencyWeights) {
  const double sum = std::accumulate(data::kFrequencyWeights.begin(), data::kFrequencyWeights.end(), 0.0);
  EXPECT_NEAR(sum, 9.999999, 1e-12);
  EXPECT_EQ(std::count(data::kFrequencyWeights.begin(), data::kFrequencyWeights.end(), 0.1), 8);
}

TEST(D4Model, MatchesNumpyTranscription) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/d4_numpy.json");
  ASSERT_TRUE(in.good());
  const auto cases = nlohmann::json::parse(in);
  for (const auto& c : cases) {
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto elements = c["elements"].get<std::vector<uint8_t>>();
    const auto pos = triples(c["coords_bohr"].get<std::vector<double>>());
    const auto charges = c["charges"].get<std::vector<double>>();
    const D4Model m = build_model(elements, pos);
    const auto cn = c["cn"].get<std::vector<double>>();
    for (size_t a = 0; a < cn.size(); ++a) EXPECT_NEAR(m.cn[a], cn[a], 1e-12);
    const double c6 = c["c6_first_pair"].get<double>();
    EXPECT_NEAR(m.c6_reference[(0 * m.species.size() + 1) * 49], c6, 1e-12 * c6);
    const auto w = reference_weights(m, charges);
    const auto ref_w = c["weights"].get<std::vector<std::vector<double>>>();
    const auto ref_dw = c["weight_derivatives"].get<std::vector<std::vector<double>>>();
    for (size_t a = 0; a < ref_w.size(); ++a)
      for (size_t r = 0; r < 7; ++r) {
        EXPECT_NEAR(w.weights[a][r], ref_w[a][r], 1e-12 * std::max(1.0, std::fabs(ref_w[a][r])));
        EXPECT_NEAR(w.weight_derivatives[a][r], ref_dw[a][r], 1e-12 * std::max(1.0, std::fabs(ref_dw[a][r])));
      }
    const double e = c["pairwise_energy"].get<double>();
    EXPECT_NEAR(pairwise_energy(m, w.weights), e, 1e-12 * std::fabs(e));
  }
}

TEST(D4Model, ChargePotentialIsTheChargeDerivative) {
  const std::vector<uint8_t> z{6, 8, 1, 1, 1, 1};
  const auto pos = triples({0.0, 0.0, 0.0, 2.68, 0.0, 0.0, -0.7, 1.9, 0.1, -0.7, -1.0, 1.7, -0.7, -1.0, -1.7, 3.3,
                            1.7, 0.2});
  const D4Model m = build_model(z, pos);
  std::vector<double> q{-0.05, -0.43, 0.04, 0.05, 0.05, 0.29};
  const auto v = charge_potential(m, reference_weights(m, q));
  for (size_t a = 0; a < z.size(); ++a) {
    const double h = 1e-5;
    auto qp = q, qm = q;
    qp[a] += h;
    qm[a] -= h;
    const double num = (pairwise_energy(m, reference_weights(m, qp).weights) -
                        pairwise_energy(m, reference_weights(m, qm).weights)) /
                       (2 * h);
    EXPECT_NEAR(v[a], num, 1e-6 * std::fabs(num)) << a;
  }
}

TEST(D4Model, SpeciesOrderAndEdgeCases) {
  const std::vector<uint8_t> methanol{6, 8, 1, 1, 1, 1};
  const auto pos = triples({0, 0, 0, 2.7, 0, 0, -0.7, 1.9, 0, -0.7, -1, 1.7, -0.7, -1, -1.7, 3.3, 1.7, 0});
  const D4Model m = build_model(methanol, pos);
  EXPECT_EQ(m.species, (std::vector<uint8_t>{6, 8, 1}));
  EXPECT_EQ(m.species_index, (std::vector<size_t>{0, 1, 2, 2, 2, 2}));

  const std::vector<uint8_t> one{6};
  const std::vector<Vec3> origin{{0, 0, 0}};
  const D4Model single = build_model(one, origin);
  EXPECT_EQ(single.cn[0], 0.0);
  const auto w1 = reference_weights(single, std::vector<double>{0.0});
  EXPECT_EQ(pairwise_energy(single, w1.weights), 0.0);
  EXPECT_EQ(charge_potential(single, w1)[0], 0.0);
  EXPECT_EQ(dispersion_energy(single, origin), 0.0);

  const std::vector<uint8_t> cc{6, 6};
  const std::vector<Vec3> far{{0, 0, 0}, {60, 0, 0}};
  const D4Model apart = build_model(cc, far);
  EXPECT_EQ(apart.cn, (std::vector<double>{0.0, 0.0}));
  for (const double x : apart.pair_matrix) EXPECT_EQ(x, 0.0);

  const std::vector<uint8_t> hh{1, 1, 1};
  const D4Model h_only = build_model(hh, triples({0, 0, 0, 1.4, 0, 0, 0, 3, 0}));
  ASSERT_EQ(h_only.c6_reference.size(), 49u);
  for (size_t ra = 0; ra < 7; ++ra)
    for (size_t rb = 0; rb < 7; ++rb)
      EXPECT_EQ(h_only.c6_reference[ra * 7 + rb] != 0.0, ra < 2 && rb < 2) << ra << rb;
}

TEST(D4Weights, CountingBinsFarCnAndNegativeCharge) {
  // Carbon's counting numbers round to 0, 1, 2, 3, 4, 3, 1: bin 0 holds 2
  // (with its initial 1), bins 1 and 3 hold 2, bins 2 and 4 hold 1, so the
  // Gaussian counts are 3, 3, 1, 3, 1, 3, 3.
  const std::vector<uint8_t> z{6};
  D4Model m = build_model(z, std::vector<Vec3>{{0, 0, 0}});
  const double cn = data::kReferences[5 * 7 + 2].refcovcn;
  m.cn[0] = cn;
  const auto w = reference_weights(m, std::vector<double>{0.0});
  auto gauss = [&](size_t r, size_t g) {
    double s = 0;
    const double d = cn - data::kReferences[5 * 7 + r].refcovcn;
    for (size_t k = 1; k <= g; ++k) s += std::exp(-6.0 * static_cast<double>(k) * d * d);
    return s;
  };
  const std::array<size_t, 7> g{3, 3, 1, 3, 1, 3, 3};
  double norm = 0;
  for (size_t r = 0; r < 7; ++r) norm += gauss(r, g[r]);
  const auto& e = data::kElements[5];
  for (size_t r = 0; r < 7; ++r) {
    const double big_q = e.zeff + data::kReferences[5 * 7 + r].refq;
    const double zeta = std::exp(3.0 * (1.0 - std::exp(2.0 * e.hardness * (1.0 - big_q / e.zeff))));
    EXPECT_NEAR(w.weights[0][r], gauss(r, g[r]) / norm * zeta, 1e-13) << r;
  }
  // Far beyond every reference: all weight on the highest reference CN (C: 4).
  m.cn[0] = 40.0;
  const auto wf = reference_weights(m, std::vector<double>{0.0});
  for (size_t r = 0; r < 7; ++r) EXPECT_EQ(wf.weights[0][r] != 0.0, r == 4) << r;
  // Below −Zeff the scaling saturates at e³ with a zero derivative.
  m.cn[0] = 0.0;
  const auto wn = reference_weights(m, std::vector<double>{-7.0});
  const auto w0 = reference_weights(m, std::vector<double>{-6.0});  // exactly −Zeff: the same limit
  for (size_t r = 0; r < 7; ++r) {
    EXPECT_EQ(wn.weight_derivatives[0][r], 0.0);
    EXPECT_EQ(w0.weight_derivatives[0][r], 0.0);
    EXPECT_EQ(wn.weights[0][r], w0.weights[0][r]);
  }
  EXPECT_NEAR(std::accumulate(wn.weights[0].begin(), wn.weights[0].end(), 0.0), 20.085536923187668, 1e-12);
}

TEST(D4ThreeBody, WithinTwentyPercentOfDftd4AndCutoff) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gfn2_tblite.json");
  ASSERT_TRUE(in.good());
  const auto mols = nlohmann::json::parse(in);
  size_t checked = 0;
  for (const auto& mol : mols) {
    if (mol["atm_energy"].is_null()) continue;
    const double ref = mol["atm_energy"].get<double>();
    if (std::fabs(ref) < 2e-6) continue;
    const auto z = mol["elements"].get<std::vector<uint8_t>>();
    auto pos = triples(mol["coords"].get<std::vector<double>>());
    for (auto& p : pos)
      for (double& x : p) x *= 1.8897259886;
    const double e = dispersion_energy(build_model(z, pos), pos);
    EXPECT_NEAR(e, ref, 0.2 * std::fabs(ref)) << mol["name"].get<std::string>();
    ++checked;
  }
  EXPECT_GE(checked, 10u);
  // A pair beyond 25 bohr contributes no triple, however close the third atom.
  const std::vector<uint8_t> z{6, 6, 6};
  const auto pos = triples({0, 0, 0, 26, 0, 0, 13, 1, 0});
  EXPECT_EQ(dispersion_energy(build_model(z, pos), pos), 0.0);
}

TEST(D4ThreeBody, GradientPassReturnsTheEnergyBitForBit) {
  // The gradient's pass over the triples stands in for dispersion_energy
  // when a gradient is asked for: the same terms in the same order.
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gfn2_tblite.json");
  ASSERT_TRUE(in.good());
  const auto mols = nlohmann::json::parse(in);
  size_t checked = 0;
  for (const auto& mol : mols) {
    const auto z = mol["elements"].get<std::vector<uint8_t>>();
    auto pos = triples(mol["coords"].get<std::vector<double>>());
    for (auto& p : pos)
      for (double& x : p) x *= 1.8897259886;
    const D4Model model = build_model(z, pos);
    std::vector<double> gradient(3 * z.size(), 0.0);
    const std::vector<double> charges(z.size(), 0.0);
    EXPECT_EQ(add_gradient(model, pos, charges, gradient), dispersion_energy(model, pos))
        << mol["name"].get<std::string>();
    ++checked;
  }
  EXPECT_GE(checked, 10u);
}

}  // namespace
}  // namespace tessanor::qm::xtb::d4
