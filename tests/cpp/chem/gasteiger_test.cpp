#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "chem/charges/gasteiger/gasteiger.hpp"
#include "chem/charges/gasteiger/params.hpp"

namespace tessanor::chem::charges::gasteiger {
namespace {

using Bonds = std::vector<std::pair<size_t, size_t>>;

nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in);
}

// RDKit's Gasteiger charges with six iterations (scripts/reference/gasteiger_reference.py)
// on hydrogen-free sp3 molecules, where its parameters are the same as ours.
TEST(GasteigerCharges, AgreeWithIndependentImplementation) {
  const auto data = load("gasteiger_rdkit.json");
  for (const auto& m : data["molecules"]) {
    SCOPED_TRACE(m["smiles"].get<std::string>());
    const auto elements = m["elements"].get<std::vector<uint8_t>>();
    Bonds bonds;
    for (const auto& b : m["bonds"]) bonds.emplace_back(b[0].get<size_t>(), b[1].get<size_t>());
    const std::vector<int8_t> formal(elements.size(), 0);
    const auto r = gasteiger_charges(elements, bonds, formal);
    ASSERT_TRUE(r.has_value()) << r.error();
    const auto expected = m["charges"].get<std::vector<double>>();
    ASSERT_EQ(r->charges.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(r->charges[i], expected[i], 1e-6) << "atom " << i;
    EXPECT_EQ(r->iterations, 6u);
    EXPECT_FALSE(r->converged);
    EXPECT_NEAR(r->total_charge, 0.0, 1e-12);
  }
}

// A carbon–hydrogen pair: χ_C(0) = 7.98 > χ_H(0) = 7.17, so hydrogen ends
// positive; the damped transfer of the sixth iteration is still far above
// the convergence threshold.
TEST(GasteigerCharges, TwoDifferentAtomsRunAllSixIterations) {
  const std::vector<uint8_t> elements{6, 1};
  const Bonds bonds{{0, 1}};
  const std::vector<int8_t> formal{0, 0};
  const auto r = gasteiger_charges(elements, bonds, formal);
  ASSERT_TRUE(r.has_value());
  EXPECT_GT(r->charges[1], 0.0);
  EXPECT_DOUBLE_EQ(r->charges[0], -r->charges[1]);
  EXPECT_EQ(r->iterations, 6u);
  EXPECT_FALSE(r->converged);
}

TEST(GasteigerCharges, EqualElectronegativitiesConvergeAtOnce) {
  const std::vector<uint8_t> elements{1, 1};
  const Bonds bonds{{0, 1}};
  const std::vector<int8_t> formal{0, 0};
  const auto r = gasteiger_charges(elements, bonds, formal);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->converged);
  EXPECT_EQ(r->iterations, 1u);
  EXPECT_EQ(r->charges, (std::vector<double>{0.0, 0.0}));
}

TEST(GasteigerCharges, FormalChargesAreStartValuesAndStayInTheTotal) {
  // Ammonium: N+ with four hydrogens.
  const std::vector<uint8_t> elements{7, 1, 1, 1, 1};
  const Bonds bonds{{0, 1}, {0, 2}, {0, 3}, {0, 4}};
  const std::vector<int8_t> formal{1, 0, 0, 0, 0};
  const auto r = gasteiger_charges(elements, bonds, formal);
  ASSERT_TRUE(r.has_value());
  EXPECT_NEAR(r->total_charge, 1.0, 1e-12);
  for (size_t i = 2; i < 5; ++i) EXPECT_DOUBLE_EQ(r->charges[i], r->charges[1]);
}

TEST(GasteigerCharges, EmptyInputConvergesWithNoCharges) {
  const auto r = gasteiger_charges({}, {}, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->converged);
  EXPECT_EQ(r->iterations, 1u);
  EXPECT_TRUE(r->charges.empty());
}

struct ErrorCase {
  const char* name;
  std::vector<uint8_t> elements;
  Bonds bonds;
  std::vector<int8_t> formal;
  const char* message;
};

class GasteigerErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(GasteigerErrors, ReportExactMessage) {
  const auto& c = GetParam();
  const auto r = gasteiger_charges(c.elements, c.bonds, c.formal);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, GasteigerErrors,
    testing::Values(ErrorCase{"length", {6, 1}, {{0, 1}}, {0}, "formal_charges length 1 != elements length 2"},
                    ErrorCase{"titanium", {6, 22, 26}, {}, {0, 0, 0}, "No Gasteiger parameters for element Z=22"},
                    ErrorCase{"wildcard", {0}, {}, {0}, "No Gasteiger parameters for element Z=0"},
                    ErrorCase{"bond", {6, 1}, {{0, 1}, {1, 2}}, {0, 0},
                              "Bond (1, 2) references atom outside range 0..2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GasteigerParams, TwentyThreeElementsHaveRows) {
  int rows = 0;
  for (int z = 0; z < 256; ++z) rows += gasteiger_params(static_cast<uint8_t>(z)).has_value() ? 1 : 0;
  EXPECT_EQ(rows, 23);
  const auto c = gasteiger_params(6);
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->a, 7.98);
  EXPECT_EQ(c->b, 9.18);
  EXPECT_EQ(c->c, 1.88);
}

}  // namespace
}  // namespace tessanor::chem::charges::gasteiger
