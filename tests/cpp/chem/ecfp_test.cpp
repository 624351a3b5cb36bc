#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "chem/fingerprints/ecfp.hpp"
#include "chem/graph/features.hpp"

namespace tessanor {
namespace {

using chem::fingerprints::ecfp::compute_ecfp;
using chem::fingerprints::ecfp::Fingerprint;

Fingerprint fp(const std::string& smiles, uint64_t radius = 2, uint64_t n_bits = 2048) {
  auto r = compute_ecfp(smiles, radius, n_bits);
  EXPECT_TRUE(r.has_value()) << smiles;
  return r ? *r : Fingerprint{};
}

TEST(Ecfp, BondSeedsAreFnvOfTheBondNumber) {
  using chem::fingerprints::ecfp::bond_seed;
  EXPECT_EQ(bond_seed(BondOrder::Single), 0x89cd31291d2aefa4ULL);
  EXPECT_EQ(bond_seed(BondOrder::Double), 0xe6bd86443df8ce07ULL);
  EXPECT_EQ(bond_seed(BondOrder::Triple), 0xc7c2bf3b330983e6ULL);
  EXPECT_EQ(bond_seed(BondOrder::Aromatic), 0x2cdcdc0dfc5d1141ULL);
  EXPECT_EQ(bond_seed(BondOrder::Unknown), 0xa8c7f832281a39c5ULL);
}

// The folded zero bytes must give the bits of the byte-by-byte FNV-1a.
class FnvWord : public ::testing::TestWithParam<uint64_t> {};
TEST_P(FnvWord, EqualsTheByteLoop) {
  uint64_t plain = 0x1234567890abcdefULL;
  for (int i = 0; i < 8; ++i) {
    plain ^= (GetParam() >> (8 * i)) & 0xffu;
    plain *= chem::fingerprints::ecfp::kFnvPrime;
  }
  EXPECT_EQ(chem::fingerprints::ecfp::fnv_word(0x1234567890abcdefULL, GetParam()), plain);
}
INSTANTIATE_TEST_SUITE_P(Ecfp, FnvWord,
                         ::testing::Values(0ULL, 1ULL, 6ULL, 0xffULL, 0x100ULL, 0x00ff00ULL, 1ULL << 56,
                                           0x8000000000000000ULL, ~0ULL, 0xcbf29ce484222325ULL));

// Up to 2^16 bits the identifiers go through a bitmap, above it through a
// sorted list; folding the longer fingerprint to the shorter length must give
// the shorter one, since h mod 2^17 mod 2^16 = h mod 2^16.
TEST(Ecfp, BitmapAndSparseFoldingsAgree) {
  for (const char* smiles : {"CC(=O)Oc1ccccc1C(=O)O", "CN1CCC[C@H]1c1cccnc1", "[Na+].[Cl-]", "C"}) {
    const Fingerprint dense = fp(smiles, 3, 1u << 16), sparse = fp(smiles, 3, 1u << 17);
    std::set<uint64_t> folded;
    for (const uint64_t b : sparse.on_bits) folded.insert(b % (1u << 16));
    EXPECT_EQ(std::vector<uint64_t>(folded.begin(), folded.end()), dense.on_bits) << smiles;
    for (const Fingerprint* f : {&dense, &sparse})
      EXPECT_EQ(std::ranges::adjacent_find(f->on_bits, std::greater_equal<>()), f->on_bits.end())
          << smiles << ": on bits not strictly ascending";
  }
}

TEST(Ecfp, FoldsToAtLeast64Bits) {
  const Fingerprint small = fp("CC(=O)Oc1ccccc1C(=O)O", 2, 10);
  EXPECT_EQ(small.n_bits, 64u);
  EXPECT_LT(*small.on_bits.rbegin(), 64u);
  EXPECT_EQ(fp("CC(=O)Oc1ccccc1C(=O)O", 2, 0).on_bits, small.on_bits);
  EXPECT_EQ(fp("CC(=O)Oc1ccccc1C(=O)O", 2, 64).on_bits, small.on_bits);
  const Fingerprint full = fp("CC(=O)Oc1ccccc1C(=O)O");
  EXPECT_EQ(full.n_bits, 2048u);
  EXPECT_DOUBLE_EQ(full.density, static_cast<double>(full.on_bits.size()) / 2048.0);
}

TEST(Ecfp, EquivalentAtomsShareBits) {
  // Methane: 5 atoms × 3 iterations, but the four hydrogens agree in each.
  EXPECT_LE(fp("C").on_bits.size(), 6u);
  EXPECT_EQ(fp("C", 0).on_bits.size(), 2u);
  EXPECT_EQ(fp("C", 0).radius, 0u);
  const Fingerprint empty = fp("");
  EXPECT_TRUE(empty.on_bits.empty());
  EXPECT_EQ(empty.density, 0.0);
  EXPECT_EQ(empty.n_bits, 2048u);
}

TEST(Ecfp, LargerRadiusOnlyAddsBits) {
  const Fingerprint r1 = fp("c1ccc2[nH]ccc2c1", 1);
  const Fingerprint r3 = fp("c1ccc2[nH]ccc2c1", 3);
  for (const uint64_t b : r1.on_bits) EXPECT_TRUE(std::ranges::binary_search(r3.on_bits, b));
  EXPECT_GT(r3.on_bits.size(), r1.on_bits.size());
}

TEST(Ecfp, RefusesBadSmilesAndHugeRadius) {
  EXPECT_EQ(compute_ecfp("C(C", 2, 2048).error(), "Expected ')'");
  EXPECT_EQ(compute_ecfp("CC", 33, 2048).error(), "radius must be <= 32");
  EXPECT_TRUE(compute_ecfp("CC", 32, 2048).has_value());
}

TEST(Tanimoto, ComparesBitSets) {
  using chem::fingerprints::ecfp::tanimoto;
  const Fingerprint a = fp("CCO"), b = fp("CCN"), e = fp("");
  EXPECT_EQ(tanimoto(a, a), 1.0);
  EXPECT_EQ(tanimoto(e, e), 1.0);
  EXPECT_EQ(tanimoto(e, a), 0.0);
  Fingerprint x, y;
  x.on_bits = {1, 2, 3, 4};
  y.on_bits = {3, 4, 5};
  EXPECT_DOUBLE_EQ(tanimoto(x, y), 2.0 / 5.0);
  const double ab = tanimoto(a, b);
  EXPECT_GT(ab, 0.0);
  EXPECT_LT(ab, 1.0);
  EXPECT_EQ(ab, tanimoto(b, a));
}

// ---- graph features ----

struct FeatureCase {
  std::string smiles;
  std::vector<size_t> tagged;
  std::vector<size_t> inferred;
};

class GraphFeatures : public ::testing::TestWithParam<FeatureCase> {};

TEST_P(GraphFeatures, FindTaggedAndInferredCentres) {
  const auto r = chem::graph::graph_features(GetParam().smiles);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->tagged_tetrahedral_centers, GetParam().tagged) << GetParam().smiles;
  EXPECT_EQ(r->inferred_tetrahedral_centers, GetParam().inferred) << GetParam().smiles;
}

INSTANTIATE_TEST_SUITE_P(Cases, GraphFeatures,
                         ::testing::Values(FeatureCase{"F[C@H](Cl)Br", {1}, {1}}, FeatureCase{"FC(Cl)Br", {}, {1}},
                                           FeatureCase{"FC(F)(Cl)Br", {}, {1}}, FeatureCase{"ClCCl", {}, {}},
                                           FeatureCase{"C", {}, {}}, FeatureCase{"", {}, {}},
                                           FeatureCase{"CC(C)(CC)CCC", {}, {}},
                                           FeatureCase{"N[C@@H](C)C(=O)O", {1}, {1}}));

TEST(GraphFeatures, BenzeneMarksRingAtomsAndBonds) {
  const auto r = chem::graph::graph_features("c1ccccc1");
  ASSERT_TRUE(r.has_value());
  std::vector<bool> atoms(12, false);
  for (size_t i = 0; i < 6; ++i) atoms[i] = true;
  EXPECT_EQ(r->aromatic_atoms, atoms);
  const std::vector<std::pair<size_t, size_t>> bonds = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}};
  EXPECT_EQ(r->aromatic_bonds, bonds);
  EXPECT_EQ(chem::graph::graph_features("C(C").error(), "Expected ')'");
}

}  // namespace
}  // namespace tessanor
