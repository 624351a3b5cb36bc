#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"

namespace tessanor::chem::smarts {
namespace {

using Matches = std::vector<Match>;

Molecule mol_of(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  EXPECT_TRUE(m) << smiles;
  return m ? std::move(*m) : Molecule{};
}

SmartsPattern pattern_of(const std::string& smarts) {
  auto p = parse_smarts(smarts);
  EXPECT_TRUE(p) << smarts << ": " << (p ? "" : p.error());
  return p ? std::move(*p) : SmartsPattern{};
}

Matches matches(const std::string& smarts, const std::string& smiles, bool ring_context) {
  const Molecule mol = mol_of(smiles);
  const SmartsPattern p = pattern_of(smarts);
  if (!ring_context) return matcher::find_all_matches(mol, p, nullptr);
  const SmartsRingContext ctx = matcher::build_ring_context(mol);
  return matcher::find_all_matches(mol, p, &ctx);
}

struct OrderCase {
  std::string smarts;
  std::string smiles;
  bool ring_context;
  Matches expected;
};

class SmartsMatchOrder : public testing::TestWithParam<OrderCase> {};

// Exact lists, order included: by the atom of query atom 0, then depth first
// in neighbour order (newest bond first where the atom is the first end).
TEST_P(SmartsMatchOrder, ListsEveryEmbeddingInOrder) {
  const auto& c = GetParam();
  EXPECT_EQ(matches(c.smarts, c.smiles, c.ring_context), c.expected) << c.smarts << " on " << c.smiles;
}

// The same lists from a molecule prepared once for many patterns.
TEST_P(SmartsMatchOrder, PreparedMoleculeListsTheSameEmbeddings) {
  const auto& c = GetParam();
  const Molecule mol = mol_of(c.smiles);
  const SmartsRingContext ctx = matcher::build_ring_context(mol);
  const matcher::PreparedMolecule prepared(mol, c.ring_context ? &ctx : nullptr);
  EXPECT_EQ(prepared.find_all_matches(pattern_of(c.smarts)), c.expected) << c.smarts << " on " << c.smiles;
}

// And with the pattern's mapping order made beforehand, on a copy of the
// pattern (the plan outlives the pattern it was made from) and not at all.
TEST_P(SmartsMatchOrder, PlannedSearchListsTheSameEmbeddings) {
  const auto& c = GetParam();
  const Molecule mol = mol_of(c.smiles);
  const SmartsRingContext ctx = matcher::build_ring_context(mol);
  const matcher::PreparedMolecule prepared(mol, c.ring_context ? &ctx : nullptr);
  const SmartsPattern p = pattern_of(c.smarts);
  const matcher::SearchPlan plan = [&] {
    const SmartsPattern original = p;
    return matcher::SearchPlan(original);
  }();
  EXPECT_EQ(prepared.find_all_matches(p, plan), c.expected) << c.smarts << " on " << c.smiles;
  EXPECT_EQ(prepared.find_all_matches(p, matcher::SearchPlan{}), c.expected) << c.smarts << " on " << c.smiles;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmartsMatchOrder,
    testing::Values(
        OrderCase{"CC", "CC", false, {{0, 1}, {1, 0}}}, OrderCase{"C=O", "CC(=O)O", false, {{1, 2}}},
        OrderCase{"[OH]", "CC(=O)O", false, {{3}}}, OrderCase{"[$(C=O)]", "CC(=O)O", false, {{1}}},
        OrderCase{"[H]", "C", false, {}}, OrderCase{"[#1]", "C", false, {{1}, {2}, {3}, {4}}},
        OrderCase{"H", "C", false, {{1}, {2}, {3}, {4}}}, OrderCase{"", "CC", false, {}},
        OrderCase{"C", "", false, {}}, OrderCase{"(C)C", "CC", false, {}},
        // Ethanol: C0 has H5, H4, H3 (newest first) and then C1; C1 has O2, H6,
        // H7 as first end (newest first: H7, H6, O2) and C0 as second end.
        OrderCase{"C~*", "CCO", false, {{0, 5}, {0, 4}, {0, 3}, {0, 1}, {1, 7}, {1, 6}, {1, 2}, {1, 0}}},
        OrderCase{"C(~O)~[#1]", "CCO", false, {{1, 2, 7}, {1, 2, 6}}},
        // The ring closure is checked against the bond to the already mapped
        // atom. The molecule's closure bond is (2, 0): atom 0 sees C1 before C2.
        OrderCase{"C1CC1", "C1CC1", false,
                  {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}, {1, 0, 2}, {2, 0, 1}, {2, 1, 0}}},
        OrderCase{"C1CC1", "CCC", false, {}},
        // Without a ring context: no atom is in a ring, every bond is outside one.
        OrderCase{"[R0]", "C1CC1", false, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}},
        OrderCase{"[R]", "C1CC1", false, {}}, OrderCase{"[r3]", "C1CC1", false, {}},
        OrderCase{"[x0]", "CC", false, {}}, OrderCase{"C@C", "C1CC1", false, {}},
        OrderCase{"C!@C", "C=CC#C", false, {{0, 1}, {1, 2}, {1, 0}, {2, 3}, {2, 1}, {3, 2}}},
        // With one: cyclohexane's ring carbons, ring bonds only.
        OrderCase{"[R]", "C1CCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}}},
        OrderCase{"[r6]", "C1CCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}}},
        OrderCase{"[x2]", "C1CCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}}},
        OrderCase{"[R1]", "C1CCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}}},
        OrderCase{"C!@C", "C1CCCCC1", true, {}},
        OrderCase{"C@[#1]", "C1CCCCC1", true, {}},
        OrderCase{"[r{-6}]", "C1CCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}}},
        OrderCase{"[r{7-}]", "C1CCCCC1", true, {}},
        // A 12-membered ring is too large for the ring list: sizes and flags
        // come from the detour search, ring bonds and ring counts do not.
        OrderCase{"[r12]", "C1CCCCCCCCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}}},
        OrderCase{"[R]", "C1CCCCCCCCCCC1", true, {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}}},
        OrderCase{"[r{9-}]", "C1CCCCCCCCCCC1", true,
                  {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}}},
        OrderCase{"C@C", "C1CCCCCCCCCCC1", true, {}}, OrderCase{"[R1]", "C1CCCCCCCCCCC1", true, {}},
        OrderCase{"[x2]", "C1CCCCCCCCCCC1", true, {}},
        // Fused rings: the fusion carbons of naphthalene are in two listed rings.
        OrderCase{"[R2]", "c1ccc2ccccc2c1", true, {{3}, {8}}},
        OrderCase{"[x3]", "c1ccc2ccccc2c1", true, {{3}, {8}}},
        OrderCase{"[^1]", "CC#N", false, {{1}, {2}}}, OrderCase{"[^2]", "C=O", false, {{0}, {1}}},
        OrderCase{"[^3]", "C=CC", false, {{2}}}, OrderCase{"[^4]", "C", false, {}},
        // Hypervalent centres: tetrahedral sulfonyl and phosphoryl, planar nitro, linear CO2.
        OrderCase{"[^3;S,P]", "CS(=O)(=O)N", false, {{1}}}, OrderCase{"[^1]", "CS(=O)(=O)N", false, {}},
        OrderCase{"[^3;S,P]", "OP(=O)(O)O", false, {{1}}}, OrderCase{"[^2;N]", "CN(=O)=O", false, {{1}}},
        OrderCase{"[^1]", "O=C=O", false, {{1}}},
        // Lone pairs: valence electrons less bond orders (aromatic 1.5) and
        // charge, halved and rounded down. A phosphine's P, a sulfoxide's S in
        // either spelling, a sulfone's S, pyridine's and pyrrole's N; none off
        // the p block.
        OrderCase{"[L1;P]", "CP(C)C", false, {{1}}}, OrderCase{"[L2;O]", "CO", false, {{1}}},
        OrderCase{"[L1;S]", "CS(C)=O", false, {{1}}}, OrderCase{"[L1;S]", "C[S+]([O-])C", false, {{1}}},
        OrderCase{"[L3;O]", "C[S+]([O-])C", false, {{2}}}, OrderCase{"[L0;S]", "CS(=O)(=O)C", false, {{1}}},
        OrderCase{"[L1;n]", "c1ccncc1", false, {{3}}}, OrderCase{"[L0;n]", "c1cc[nH]c1", false, {{3}}},
        OrderCase{"[#26;L0]", "[Fe+2]", false, {{0}}}, OrderCase{"[#26;!L0]", "[Fe+2]", false, {}},
        OrderCase{"[C@]", "F[C@](Cl)(Br)I", false, {{1}}}, OrderCase{"[C@@]", "F[C@](Cl)(Br)I", false, {}},
        OrderCase{"[D3]", "CC(C)C", false, {{1}}}, OrderCase{"[CD1]", "CC(C)C", false, {{0}, {2}, {3}}},
        OrderCase{"[D]", "C", false, {{1}, {2}, {3}, {4}}},
        OrderCase{"[-]", "CC(=O)[O-]", false, {{3}}}, OrderCase{"[+0;O]", "CC(=O)[O-]", false, {{2}}},
        // A biaryl link is single, written or not; the ring bonds are not.
        OrderCase{"c-c", "c1ccccc1-c1ccccc1", false, {{5, 6}, {6, 5}}},
        OrderCase{"c-c", "c1ccccc1c1ccccc1", false, {{5, 6}, {6, 5}}},
        OrderCase{"c-c", "c1ccc2ccccc2c1", false, {}}));

// The bond ring-size primitive reads the smallest ring through the bond
// itself, with or without a ring context: the bonds each case matches, as
// unordered atom pairs of the SMILES.
struct BondRingCase {
  std::string smarts;
  std::string smiles;
  std::set<std::pair<size_t, size_t>> bonds;
};

class SmartsBondRingSize : public testing::TestWithParam<BondRingCase> {};

TEST_P(SmartsBondRingSize, MatchesTheBondsOfItsRings) {
  const auto& c = GetParam();
  for (const bool ring_context : {false, true}) {
    std::set<std::pair<size_t, size_t>> found;
    for (const auto& m : matches(c.smarts, c.smiles, ring_context))
      found.insert({std::min(m[0], m[1]), std::max(m[0], m[1])});
    EXPECT_EQ(found, c.bonds) << c.smarts << " on " << c.smiles << (ring_context ? " with" : " without")
                              << " a ring context";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SmartsBondRingSize,
    testing::Values(
        // Azocan-2-one: the lactam's C-N lies on the eight-ring.
        BondRingCase{"[#6]@{8-9}[#7]", "O=C1CCCCCCN1", {{1, 8}, {7, 8}}},
        BondRingCase{"[#6]@{-7}[#7]", "O=C1CCCCCCN1", {}},
        BondRingCase{"[#6]!@{8-9}[#8]", "O=C1CCCCCCN1", {{0, 1}}},
        // Bicyclo[6.2.0]decane: the fusion bond's smallest ring is the four-
        // ring, though both its atoms lie on the eight-ring; a 9-ring is
        // beyond the ring list's eight atoms, and still read.
        BondRingCase{"C@{8}C", "C12CCCCCCC1CC2", {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
        BondRingCase{"C@{4}C", "C12CCCCCCC1CC2", {{0, 7}, {7, 8}, {8, 9}, {0, 9}}},
        BondRingCase{"N@{9}C", "C1CCCCCCCN1", {{0, 8}, {7, 8}}},
        BondRingCase{"C@{3-}C", "CCC", {}}));

TEST(SmartsMatch, EmptyNotAndUnknownBondAreSafe) {
  const Molecule mol = mol_of("CC");
  AtomQuery empty_not;
  empty_not.kind = AtomQueryKind::Not;
  EXPECT_FALSE(atom_primitive_matches(mol, 0, empty_not, nullptr));
  EXPECT_FALSE(atom_primitive_matches(mol, 99, AtomQuery{}, nullptr));
  EXPECT_TRUE(atom_primitive_matches(mol, 0, AtomQuery{}, nullptr));
  const BondQuery def{BondQueryKind::Default, {}};
  const BondQuery any{BondQueryKind::Any, {}};
  const BondQuery not_ring{BondQueryKind::NotRing, {}};
  EXPECT_FALSE(matcher::bond_matches(BondOrder::Unknown, def, 0, 1, nullptr));
  EXPECT_FALSE(matcher::bond_matches(BondOrder::Unknown, BondQuery{BondQueryKind::Single, {}}, 0, 1, nullptr));
  EXPECT_TRUE(matcher::bond_matches(BondOrder::Unknown, any, 0, 1, nullptr));
  EXPECT_TRUE(matcher::bond_matches(BondOrder::Unknown, not_ring, 0, 1, nullptr));
}

TEST(SmartsMatch, AtomsShareRingNeedConsecutivePositions) {
  const std::vector<std::vector<size_t>> rings{{0, 1, 2, 3, 4, 5}};
  EXPECT_TRUE(matcher::atoms_share_ring(0, 1, rings));
  EXPECT_TRUE(matcher::atoms_share_ring(5, 0, rings));
  EXPECT_FALSE(matcher::atoms_share_ring(0, 2, rings));
  EXPECT_FALSE(matcher::atoms_share_ring(0, 6, rings));
}

// The ring-bond flags of a search are worked out from the ring walks; a bond
// matches '@' exactly when its two atoms follow each other in a listed ring.
TEST(SmartsMatch, RingBondsAreTheBondsBetweenConsecutiveRingAtoms) {
  for (const char* smiles : {"c1ccc2ccccc2c1", "C1CC2CCC1C2", "C12C3C4C1C5C2C3C45", "C1CC1CC1CCCCCCCCCC1", "CCO"}) {
    const Molecule mol = mol_of(smiles);
    const SmartsRingContext ctx = matcher::build_ring_context(mol);
    std::set<std::pair<size_t, size_t>> ring, plain;
    for (size_t e = 0; e < mol.graph.bond_count(); ++e) {
      const auto [a, b] = mol.graph.endpoints(e);
      if (matcher::atoms_share_ring(a, b, ctx.rings)) ring.insert({std::min(a, b), std::max(a, b)});
    }
    for (const auto& m : matcher::find_all_matches(mol, pattern_of("*@*"), &ctx))
      plain.insert({std::min(m[0], m[1]), std::max(m[0], m[1])});
    EXPECT_EQ(plain, ring) << smiles;
    EXPECT_EQ(matcher::find_all_matches(mol, pattern_of("*!@*"), &ctx).size(),
              2 * (mol.graph.bond_count() - ring.size()))
        << smiles;
  }
}

TEST(SmartsMatch, RingPredicatesLookInsideRecursion) {
  EXPECT_TRUE(pattern_uses_ring_context(pattern_of("[$(C@C)]")));
  EXPECT_TRUE(pattern_uses_ring_context(pattern_of("C[!$([R2,c])]")));
  EXPECT_TRUE(pattern_uses_ring_context(pattern_of("C!@C")));
  EXPECT_FALSE(pattern_uses_ring_context(pattern_of("[$(C=O);X3]-[#8]")));
  EXPECT_FALSE(pattern_uses_ring_context(pattern_of("[$([$(C=O)]O)]")));
}

TEST(SmartsMatch, FirstMatchAndVisitorFollowMatchOrder) {
  const Molecule mol = mol_of("CC(C)(C)C");
  const SmartsPattern p = pattern_of("C(C)C");
  const Matches all = matcher::find_all_matches(mol, p);
  ASSERT_EQ(all.size(), 12u);  // only the centre has two carbon neighbours: 4 * 3 ordered pairs
  EXPECT_EQ(matcher::find_first_match(mol, p), all.front());
  Matches seen;
  matcher::for_each_match(mol, p, nullptr, [&](std::span<const size_t> m) {
    seen.emplace_back(m.begin(), m.end());
    return seen.size() < 5;
  });
  EXPECT_EQ(seen, Matches(all.begin(), all.begin() + 5));
  EXPECT_FALSE(matcher::find_first_match(mol, pattern_of("N")));
}

// One prepared molecule asked pattern after pattern, as the torsion library
// asks it, answers each as a search of its own does.
TEST(SmartsMatch, OnePreparedMoleculeServesManyPatterns) {
  const Molecule mol = mol_of("CC(=O)Nc1ccc(O)cc1");
  const SmartsRingContext ctx = matcher::build_ring_context(mol);
  const matcher::PreparedMolecule prepared(mol, &ctx);
  for (const std::string smarts : {"C=O", "[OH]", "c:c", "[R]", "C!@N", "[$(C=O)]~[#8,#7]", "*~*", "[r6]@[r6]", "N"}) {
    const SmartsPattern p = pattern_of(smarts);
    EXPECT_EQ(prepared.find_all_matches(p), matcher::find_all_matches(mol, p, &ctx)) << smarts;
  }
  EXPECT_TRUE(prepared.find_all_matches(pattern_of("[Cl]")).empty());
}

// One plan per pattern serves molecule after molecule, as the torsion library
// uses it, and each answer is that of a search of its own.
TEST(SmartsMatch, OnePlanServesManyMolecules) {
  const std::vector<std::string> patterns{"[$(C=O)]~[#8,#7]", "[$([#6;$(C=O)])]-[!#1]", "[#7,#8;!R]", "[R]@[R]",
                                          "[$(c1ccccc1)]:c", "*~*~*~*"};
  const std::vector<std::string> smiles{"CC(=O)O", "CC(=O)Nc1ccc(O)cc1", "CC(=O)Oc1ccccc1C(=O)O", "C1CC1", "O"};
  for (const auto& smarts : patterns) {
    const SmartsPattern p = pattern_of(smarts);
    const matcher::SearchPlan plan(p);
    for (const auto& s : smiles) {
      const Molecule mol = mol_of(s);
      const SmartsRingContext ctx = matcher::build_ring_context(mol);
      const matcher::PreparedMolecule prepared(mol, &ctx);
      EXPECT_EQ(prepared.find_all_matches(p, plan), matcher::find_all_matches(mol, p, &ctx)) << smarts << " on " << s;
    }
  }
}

TEST(SmartsMatch, SharedPatternGivesSameMatchesOnEveryThread) {
  const SmartsPattern p = pattern_of("[$(C=O)]~[#8,#7]");
  const std::vector<std::string> smiles{"CC(=O)O", "CC(=O)Nc1ccc(O)cc1", "CC(=O)Oc1ccccc1C(=O)O", "NCC(=O)O"};
  std::vector<Matches> serial;
  for (const auto& s : smiles) serial.push_back(matcher::find_all_matches(mol_of(s), p));
  const auto parallel = base::platform::parallel_map<Matches>(smiles.size(), 1, [&](size_t i) {
    return matcher::find_all_matches(*Molecule::from_smiles(smiles[i]), p);
  });
  EXPECT_EQ(parallel, serial);
}

TEST(SmartsMatch, LongAndDeepPatternsDoNotExhaustTheStack) {
  // A chain pattern as long as the molecule: the search keeps its own stack.
  const std::string chain(3000, 'C');
  EXPECT_EQ(matches(chain, chain, false).size(), 2u);
  std::string nested = "C";
  for (size_t i = 0; i + 1 < kMaxNesting; ++i) nested = "[$(" + nested + ")]";
  EXPECT_EQ(matches(nested, "CO", false), (Matches{{0}}));
}

// Match sets from an independent toolkit (RDKit, every embedding), made by
// scripts/reference/smarts_reference.py, on aromatic rings written in lower case and in
// Kekulé form. Each molecule's graph is compared first so that atom indices
// mean the same atoms on both sides.
TEST(SmartsMatch, AgreesWithReferenceToolkit) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/smarts_rdkit_matches.json");
  ASSERT_TRUE(in);
  const auto data = nlohmann::json::parse(in);
  ASSERT_GE(data["cases"].size(), 20u);
  for (const auto& [smiles, ref] : data["molecules"].items()) {
    SCOPED_TRACE(smiles);
    const Molecule mol = mol_of(smiles);
    std::vector<int> elements;
    for (const Atom& a : mol.graph.atoms()) elements.push_back(a.element);
    EXPECT_EQ(elements, ref["elements"].get<std::vector<int>>());
    std::vector<std::vector<size_t>> bonds;
    for (size_t e = 0; e < mol.graph.bond_count(); ++e) {
      const auto [a, b] = mol.graph.endpoints(e);
      bonds.push_back({std::min<size_t>(a, b), std::max<size_t>(a, b)});
    }
    std::sort(bonds.begin(), bonds.end());
    EXPECT_EQ(bonds, ref["bonds"].get<std::vector<std::vector<size_t>>>());
  }
  for (const auto& c : data["cases"]) {
    const std::string smarts = c["smarts"], smiles = c["smiles"];
    SCOPED_TRACE(smarts + " on " + smiles);
    const Matches got = matches(smarts, smiles, c["ring_context"].get<bool>());
    const std::set<Match> got_set(got.begin(), got.end());
    EXPECT_EQ(got_set.size(), got.size()) << "a match reported twice";
    const auto want = c["matches"].get<std::vector<Match>>();
    EXPECT_EQ(got_set, std::set<Match>(want.begin(), want.end()));
  }
}

}  // namespace
}  // namespace tessanor::chem::smarts
