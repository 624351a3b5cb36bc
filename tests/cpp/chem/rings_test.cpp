#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "chem/rings/small_rings.hpp"
#include "chem/rings/sssr.hpp"

namespace tessanor {
namespace {

using Rings = std::vector<std::vector<size_t>>;

Molecule mol(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

bool bonded(const MolGraph& g, size_t a, size_t b) {
  return g.find_bond(static_cast<MolGraph::Index>(a), static_cast<MolGraph::Index>(b)) != MolGraph::kNone;
}

// ---- small-ring finder ----

struct FinderCase {
  std::string smiles;
  Rings rings;
};

class FindRings : public ::testing::TestWithParam<FinderCase> {};

TEST_P(FindRings, ListsSmallRingsCanonicallyOrdered) {
  const Molecule m = mol(GetParam().smiles);
  const Rings rings = chem::rings::find_rings(m.graph);
  EXPECT_EQ(rings, GetParam().rings) << GetParam().smiles;
  for (const auto& r : rings) {
    ASSERT_GE(r.size(), 3u);
    EXPECT_EQ(*std::min_element(r.begin(), r.end()), r.front());
    EXPECT_LT(r[1], r.back());
    for (size_t i = 0; i < r.size(); ++i) EXPECT_TRUE(bonded(m.graph, r[i], r[(i + 1) % r.size()]));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindRings,
    ::testing::Values(FinderCase{"", {}}, FinderCase{"CCO", {}}, FinderCase{"C1CCCCC1", {{0, 1, 2, 3, 4, 5}}},
                      FinderCase{"c1ccccc1", {{0, 1, 2, 3, 4, 5}}},
                      FinderCase{"C1CCCCCCC1", {{0, 1, 2, 3, 4, 5, 6, 7}}}, FinderCase{"C1CCCCCCCC1", {}},
                      FinderCase{"c1ccc2ccccc2c1", {{0, 1, 2, 3, 8, 9}, {3, 4, 5, 6, 7, 8}}},
                      FinderCase{"C1CC2CCC1C2", {{0, 1, 2, 6, 5}, {2, 3, 4, 5, 6}}},
                      FinderCase{"C1CC2CCC1CC2", {{0, 1, 2, 3, 4, 5}, {0, 1, 2, 7, 6, 5}, {2, 3, 4, 5, 6, 7}}},
                      FinderCase{"C1C2C1C2", {{0, 1, 2}, {1, 2, 3}}},
                      FinderCase{"C1CCC2(C1)CCCC2", {{0, 1, 2, 3, 4}, {3, 5, 6, 7, 8}}},
                      FinderCase{"c1ccccc1-c1ccccc1", {{0, 1, 2, 3, 4, 5}, {6, 7, 8, 9, 10, 11}}}));

TEST(FindRings, CubaneKeepsFacesAndCornerSixRings) {
  const Rings rings = chem::rings::find_rings(mol("C12C3C4C1C5C2C3C45").graph);
  ASSERT_EQ(rings.size(), 10u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(rings[i].size(), 4u);
  const Rings six = {{0, 1, 2, 7, 4, 5}, {0, 1, 6, 7, 4, 3}, {0, 3, 2, 7, 6, 5}, {1, 2, 3, 4, 5, 6}};
  EXPECT_EQ(Rings(rings.begin() + 6, rings.end()), six);
}

TEST(FindRings, CountsEveryComponentOfAHandBuiltGraph) {
  MolGraph g;
  for (int i = 0; i < 6; ++i) g.add_atom(Atom{6});
  g.add_bond(0, 1, {});
  g.add_bond(1, 2, {});
  g.add_bond(2, 0, {});
  g.add_bond(3, 4, {});
  g.add_bond(4, 5, {});
  g.add_bond(5, 3, {});
  EXPECT_EQ(chem::rings::find_rings(g), (Rings{{0, 1, 2}, {3, 4, 5}}));
}

// ---- SSSR ----

std::vector<std::vector<size_t>> ring_atoms(const chem::rings::SssrResult& r) {
  std::vector<std::vector<size_t>> out;
  for (const auto& ring : r.rings) out.push_back(ring.atoms);
  return out;
}

TEST(Sssr, BenzeneGivesOneAromaticSixRing) {
  const auto r = chem::rings::sssr_from_smiles("c1ccccc1");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->rings.size(), 1u);
  EXPECT_EQ(r->rings[0].atoms, (std::vector<size_t>{0, 5, 4, 3, 2, 1}));
  EXPECT_EQ(r->rings[0].size, 6u);
  EXPECT_TRUE(r->rings[0].is_aromatic);
  EXPECT_EQ(r->atom_ring_count, (std::vector<size_t>{1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r->ring_size_histogram, (std::vector<size_t>{0, 0, 0, 0, 0, 0, 1}));
}

struct SssrCase {
  std::string smiles;
  Rings rings;
  std::vector<size_t> histogram;
};

class SssrRings : public ::testing::TestWithParam<SssrCase> {};

TEST_P(SssrRings, SelectsSmallestIndependentRingsInOrder) {
  const auto r = chem::rings::sssr_from_smiles(GetParam().smiles);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(ring_atoms(*r), GetParam().rings);
  EXPECT_EQ(r->ring_size_histogram, GetParam().histogram);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SssrRings,
    ::testing::Values(
        SssrCase{"c1ccc2ccccc2c1", {{0, 9, 8, 3, 2, 1}, {3, 8, 7, 6, 5, 4}}, {0, 0, 0, 0, 0, 0, 2}},
        SssrCase{"c1ccc2cc3ccccc3cc2c1",
                 {{0, 13, 12, 3, 2, 1}, {3, 12, 11, 10, 5, 4}, {5, 10, 9, 8, 7, 6}},
                 {0, 0, 0, 0, 0, 0, 3}},
        SssrCase{"C1CC2CCC1C2", {{0, 5, 6, 2, 1}, {2, 6, 5, 4, 3}}, {0, 0, 0, 0, 0, 2}},
        SssrCase{"C1CC2CCC1CC2", {{0, 5, 4, 3, 2, 1}, {2, 1, 0, 5, 6, 7}}, {0, 0, 0, 0, 0, 0, 2}},
        SssrCase{"C12C3C4C1C5C2C3C45", {{0, 3, 2, 1}, {0, 1, 6, 5}, {2, 1, 6, 7}, {3, 0, 5, 4}, {4, 3, 2, 7}},
                 {0, 0, 0, 0, 5}},
        SssrCase{"C1CCCCCCCCC1", {{0, 9, 8, 7, 6, 5, 4, 3, 2, 1}}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        SssrCase{"CC", {}, {0}}, SssrCase{"[Na+]", {}, {}}, SssrCase{"", {}, {}}));

TEST(Sssr, PerAtomTablesCountSharedAtomsTwice) {
  const auto r = chem::rings::sssr_from_smiles("c1ccc2ccccc2c1");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->atom_ring_count.size(), 18u);
  EXPECT_EQ(r->atom_ring_count[3], 2u);
  EXPECT_EQ(r->atom_ring_count[8], 2u);
  EXPECT_EQ(r->atom_ring_count[0], 1u);
  EXPECT_EQ(r->atom_ring_count[10], 0u);
  EXPECT_EQ(r->atom_ring_sizes[3], (std::vector<size_t>{6, 6}));
  EXPECT_EQ(r->atom_ring_sizes[10], std::vector<size_t>{});

  const auto ethane = chem::rings::sssr_from_smiles("CC");
  EXPECT_EQ(ethane->atom_ring_count, std::vector<size_t>(8, 0));
  EXPECT_EQ(ethane->atom_ring_sizes, std::vector<std::vector<size_t>>(8));
  const auto empty = chem::rings::sssr_from_smiles("");
  EXPECT_TRUE(empty->atom_ring_count.empty() && empty->atom_ring_sizes.empty() && empty->rings.empty());
}

struct AromaticCase {
  std::string smiles;
  bool aromatic;
};

class SssrAromaticity : public ::testing::TestWithParam<AromaticCase> {};

TEST_P(SssrAromaticity, FollowsElectronCountRule) {
  const auto r = chem::rings::sssr_from_smiles(GetParam().smiles);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->rings.size(), 1u) << GetParam().smiles;
  EXPECT_EQ(r->rings[0].is_aromatic, GetParam().aromatic) << GetParam().smiles;
}

INSTANTIATE_TEST_SUITE_P(Cases, SssrAromaticity,
                         ::testing::Values(AromaticCase{"c1ccccc1", true}, AromaticCase{"C1CCCCC1", false},
                                           AromaticCase{"c1ccncc1", true}, AromaticCase{"c1cc[nH]c1", true},
                                           AromaticCase{"c1ccoc1", true}, AromaticCase{"c1ccsc1", true},
                                           AromaticCase{"C1=CC=C1", false}, AromaticCase{"c1ccbcc1", false},
                                           AromaticCase{"O=C1C=CC(=O)C=C1", true}, AromaticCase{"C1=CCC=C1", false}));

struct HistogramCase {
  std::string smiles;
  std::vector<size_t> histogram;
};

class SssrSizes : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(SssrSizes, AgreeWithIndependentToolkit) {
  const auto r = chem::rings::sssr_from_smiles(GetParam().smiles);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->ring_size_histogram, GetParam().histogram) << GetParam().smiles;
  size_t total = 0;
  for (const size_t k : GetParam().histogram) total += k;
  EXPECT_EQ(r->rings.size(), total);
  for (const auto& ring : r->rings) {
    EXPECT_EQ(ring.size, ring.atoms.size());
    EXPECT_LT(ring.atoms.front(), ring.atoms.back());
  }
}

// Reference: RDKit 2026.09.3 Chem.GetSSSR sizes, made by scripts/reference/rdkit_sssr_sizes.py.
INSTANTIATE_TEST_SUITE_P(
    Rdkit, SssrSizes,
    ::testing::Values(HistogramCase{"c1ccc2ccccc2c1", {0, 0, 0, 0, 0, 0, 2}},
                      HistogramCase{"c1ccc2cc3ccccc3cc2c1", {0, 0, 0, 0, 0, 0, 3}},
                      HistogramCase{"c1ccc2c(c1)ccc1ccccc12", {0, 0, 0, 0, 0, 0, 3}},
                      HistogramCase{"c1cc2ccc3cccc4ccc(c1)c2c34", {0, 0, 0, 0, 0, 0, 4}},
                      HistogramCase{"c1ccc2[nH]ccc2c1", {0, 0, 0, 0, 0, 1, 1}},
                      HistogramCase{"C1CC2CCC1C2", {0, 0, 0, 0, 0, 2}},
                      HistogramCase{"C1CC2CCC1CC2", {0, 0, 0, 0, 0, 0, 2}},
                      HistogramCase{"C1C2CC3CC1CC(C2)C3", {0, 0, 0, 0, 0, 0, 3}},
                      HistogramCase{"C12C3C4C1C5C2C3C45", {0, 0, 0, 0, 5}},
                      HistogramCase{"C1C2C1C2", {0, 0, 0, 2}},
                      HistogramCase{"C1CCC2(C1)CCCC2", {0, 0, 0, 0, 0, 2}},
                      HistogramCase{"C1CCC2(CC1)CCCC2", {0, 0, 0, 0, 0, 1, 1}},
                      HistogramCase{"C1CCCCCCCCCCC1", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                      HistogramCase{"C1CCCCCCCCCCCCCCCCC1",
                                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
                      HistogramCase{"C1CN2CCC1CC2", {0, 0, 0, 0, 0, 0, 2}},
                      HistogramCase{"CC12CCC3C(CCC4CCCCC34C)C1CCC2", {0, 0, 0, 0, 0, 1, 3}},
                      HistogramCase{"c1ccc(cc1)-c1ccccc1", {0, 0, 0, 0, 0, 0, 2}},
                      HistogramCase{"CN1C=NC2=C1C(=O)N(C(=O)N2C)C", {0, 0, 0, 0, 0, 1, 1}},
                      HistogramCase{"C1CC1C1CC1", {0, 0, 0, 2}},
                      HistogramCase{"c1ccc2c(c1)C1c3ccccc3C2c2ccccc21", {0, 0, 0, 0, 0, 0, 5}}));

TEST(Sssr, PassesReaderMessageThrough) {
  const auto r = chem::rings::sssr_from_smiles("C(C");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "Expected ')'");
}

}  // namespace
}  // namespace tessanor
