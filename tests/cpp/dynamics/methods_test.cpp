#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "dynamics/methods/registry.hpp"
#include "forcefields/uff/uff_energy.hpp"

namespace tessanor::dynamics::methods {
namespace {

struct NameCase {
  const char* text;
  const char* canonical;  // nullptr: refused
};

class FindMethod : public ::testing::TestWithParam<NameCase> {};

TEST_P(FindMethod, AnswersOnlyToNamesOfWhatRuns) {
  const auto [text, canonical] = GetParam();
  const auto found = find_method(text);
  if (canonical == nullptr) {
    ASSERT_FALSE(found) << text;
    EXPECT_EQ(found.error(), fmt::format("unknown method '{}': use one of uff, mmff94, gfn2, gfn1, xtb, pm3, hf3c, dft",
                                         text));
  } else {
    ASSERT_TRUE(found) << text;
    EXPECT_EQ((*found)->name, canonical);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, FindMethod,
    ::testing::Values(NameCase{"uff", "uff"}, NameCase{" UFF\t", "uff"}, NameCase{"mmff94", "mmff94"},
                      NameCase{"mmff", "mmff94"}, NameCase{"GFN2", "gfn2"}, NameCase{"gfn2-xtb", "gfn2"},
                      NameCase{"gfn2_xtb", "gfn2"}, NameCase{"gfn1-xtb", "gfn1"}, NameCase{"xtb", "xtb"},
                      NameCase{"pm3", "pm3"}, NameCase{"hf-3c", "hf3c"}, NameCase{"dft", "dft"},
                      // GFN0-xTB is not built: none of its names may run another method.
                      NameCase{"gfn0", nullptr}, NameCase{"gfn0-xtb", nullptr}, NameCase{"gfn0_xtb", nullptr},
                      NameCase{"eht", nullptr}, NameCase{"", nullptr}, NameCase{"uff94", nullptr}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(Registry, CanonicalNamesAreUniqueAndNoAliasIsAnotherRowsName) {
  std::vector<std::string_view> seen;
  for (const auto& m : all_methods()) {
    seen.push_back(m.name);
    for (const auto alias : m.aliases) seen.push_back(alias);
  }
  for (size_t i = 0; i < seen.size(); ++i)
    for (size_t j = i + 1; j < seen.size(); ++j) EXPECT_NE(seen[i], seen[j]);
}

class EveryMethod : public ::testing::TestWithParam<size_t> {};

// Water with its second hydrogen put on the first.
TEST_P(EveryMethod, RefusesCoincidentAtomsByNumber) {
  const MethodEntry& m = all_methods()[GetParam()];
  const auto water = Molecule::from_smiles("O").value();
  const std::vector<uint8_t> elements = {8, 1, 1};
  auto surface = m.surface({&water, elements, {}, "pbe"});
  ASSERT_TRUE(surface) << m.name;
  const std::vector<double> coords = {0.0, 0.0, 0.0, 0.96, 0.0, 0.0, 0.96, 0.01, 0.0};
  std::vector<double> gradient(coords.size(), 0.0);
  const auto e = surface->evaluate(coords, gradient);
  ASSERT_FALSE(e) << m.name;
  EXPECT_EQ(e.error(), "atoms 1 and 2 coincide") << m.name;
}

TEST_P(EveryMethod, ReportsItsRowsUnitAndName) {
  const MethodEntry& m = all_methods()[GetParam()];
  const auto water = Molecule::from_smiles("O").value();
  const std::vector<uint8_t> elements = {8, 1, 1};
  auto surface = m.surface({&water, elements, {}, "pbe"});
  ASSERT_TRUE(surface);
  EXPECT_EQ(surface->method, m.name);
  EXPECT_EQ(surface->unit.name, m.unit.name);
  EXPECT_EQ(surface->unit.hartree_per_unit, m.unit.hartree_per_unit);
  EXPECT_EQ(surface->analytic_gradient, m.analytic_gradient);
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryMethod, ::testing::Range<size_t>(0, 8));

TEST(Registry, ForceFieldsWithoutAMoleculeAreRefusedByName) {
  const std::vector<uint8_t> elements = {8, 1, 1};
  for (const auto& m : all_methods()) {
    if (!m.needs_smiles) continue;
    const auto s = m.surface({nullptr, elements, {}, "pbe"});
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), fmt::format("{} needs smiles=...", m.name));
  }
}

TEST(Registry, UffRowGivesTheForceFieldsOwnBits) {
  const auto ethanol = Molecule::from_smiles("CCO").value();
  const std::vector<uint8_t> elements = {6, 6, 8, 1, 1, 1, 1, 1, 1};
  std::vector<double> x;
  for (size_t a = 0; a < elements.size(); ++a) x.insert(x.end(), {0.9 * a, 0.3 * (a % 3), 0.2 * (a % 2)});
  std::vector<double> g1(x.size()), g2(x.size());
  const auto direct = uff_surface(ethanol).evaluate(x, g1).value();
  const auto row = (*find_method("uff"))->surface({&ethanol, elements, {}, "pbe"})->evaluate(x, g2).value();
  EXPECT_EQ(direct, row);
  EXPECT_EQ(g1, g2);
}

struct DistinctCase {
  const char* name;
  std::vector<double> coords;
  const char* error;  // nullptr: accepted
};
class DistinctAtoms : public ::testing::TestWithParam<DistinctCase> {};

TEST_P(DistinctAtoms, FindsTheFirstPairInIndexOrder) {
  const auto r = check_distinct_atoms(GetParam().coords);
  if (GetParam().error == nullptr) {
    EXPECT_TRUE(r);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), GetParam().error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DistinctAtoms,
    ::testing::Values(DistinctCase{"apart", {0, 0, 0, 0.06, 0, 0}, nullptr},  // 0.113 bohr apart
                      DistinctCase{"close", {0, 0, 0, 0.05, 0, 0}, "atoms 0 and 1 coincide"},
                      DistinctCase{"two_pairs", {5, 0, 0, 0, 0, 0, 5, 0, 0.01, 0, 0, 0.01}, "atoms 0 and 2 coincide"},
                      DistinctCase{"same_x", {0, 0, 0, 0, 3, 0, 0, 0, 0.02}, "atoms 0 and 2 coincide"},
                      DistinctCase{"nan_atom", {0, 0, 0, NAN, 0, 0, 0, 0, 1}, nullptr},
                      DistinctCase{"empty", {}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessanor::dynamics::methods
