// Rings written partly in lowercase and partly in Kekulé form: the pairing
// that places their double bonds, checked against an exhaustive search, and
// the molecules it gives, against RDKit (the hydrogen counts in the table are
// RDKit 2026.09.3's; the fixture comes from scripts/reference/mixed_spelling_measure.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chem/graph/kekule.hpp"
#include "chem/graph/molecule.hpp"
#include "chem/graph_description.hpp"

namespace tessanor {
namespace {

using chem::graph::PiRole;
using Index = MolGraph::Index;

struct Reading {
  std::string smiles;
  int hydrogens;           // -1: refused
  int aromatic_atoms;      // atoms with an aromatic bond
  std::string error = "";  // the refusal, when refused
};

class MixedSpelling : public ::testing::TestWithParam<Reading> {};

TEST_P(MixedSpelling, ReadsAsRdkitDoes) {
  const Reading& r = GetParam();
  const auto m = Molecule::from_smiles(r.smiles);
  if (r.hydrogens < 0) {
    ASSERT_FALSE(m) << r.smiles;
    EXPECT_EQ(m.error(), r.error);
    return;
  }
  ASSERT_TRUE(m) << m.error();
  int hydrogens = 0;
  std::vector<uint8_t> aromatic(m->graph.atom_count(), 0);
  for (const Atom& a : m->graph.atoms()) hydrogens += a.element == 1;
  for (size_t e = 0; e < m->graph.bond_count(); ++e)
    if (m->graph.bond(e).order == BondOrder::Aromatic) {
      const auto [a, b] = m->graph.endpoints(e);
      aromatic[a] = aromatic[b] = 1;
    }
  EXPECT_EQ(hydrogens, r.hydrogens);
  EXPECT_EQ(std::count(aromatic.begin(), aromatic.end(), 1), r.aromatic_atoms);
}

INSTANTIATE_TEST_SUITE_P(
    Rdkit, MixedSpelling,
    ::testing::Values(
        // benzene with one Kekulé bond among lowercase atoms
        Reading{"c1cccC=C1", 6, 6}, Reading{"c1ccC=Cc1", 6, 6}, Reading{"C1=CC=CC=C1", 6, 6},
        // naphthalene with one ring in each spelling, and split inside a ring
        Reading{"c1ccc2c(c1)C=CC=C2", 8, 10}, Reading{"c1cc2ccC=Cc2cc1", 8, 10},
        // pyridine and pyrrole split: the written double bond fixes the rest
        Reading{"c1ccN=Cc1", 5, 6}, Reading{"c1c[nH]C=C1", 5, 5},
        // tropone: the carbonyl carbon has its double bond outside the ring
        Reading{"O=c1ccccC=C1", 6, 7},
        // a wildcard in a lowercase ring: its neighbours keep one hydrogen each,
        // and the wildcard is in the aromatic ring, as in its Kekulé spelling
        Reading{"c1cc*cc1", 5, 6}, Reading{"C1=CC=C*=C1", 5, 6}, Reading{"c1ccc*c1", 5, 6},
        // a wildcard lends two electrons when it has no double bond in its ring,
        // and a ring with two such is not aromatic
        Reading{"C1=CC=C*1", 4, 5}, Reading{"C1=CC=CC=C*1", 6, 0}, Reading{"c1ccc*cc*1", 6, 0},
        // phosphinine and borinine as RDKit writes them: P and B take the double bond
        Reading{"c1ccpcc1", 5, 6}, Reading{"b1ccccc1", 5, 6},
        // an explicit '-' inside an aromatic ring turns aromatic with the ring
        Reading{"c1cc-ccc1", 6, 6}, Reading{"O=c1c(Cl)c2oc3ccccc3nc-2c2ccccc12", 8, 18},
        // and stays single where no aromatic ring holds it: fluorene, fluoranthene
        Reading{"c1ccc2c(c1)Cc1ccccc1-2", 10, 12}, Reading{"c1ccc2c(c1)-c1cccc3cccc-2c13", 10, 16},
        // fused lowercase rings aromatic only as a set: a bridgehead N in three
        // rings (the thiazole alone holds 7 electrons), azulene's perimeter, and
        // the same with a pairing the greedy start misses
        Reading{"Cc1csc2nc3ccccc3n12", 8, 12}, Reading{"c1ccc2cccc2cc1", 8, 10},
        Reading{"CCOC(=O)CCc1c(C)c(C#N)c2nc3ccccc3n2c1O", 17, 13},
        // lowercase rings that are no aromatic ring read as their Kekulé
        // structure: pentalene, a cyclopentadiene, cyclooctatetraene, and
        // porphine's four outer CH=CH atoms (RDKit: 20 of 24 atoms aromatic)
        Reading{"c1=CC2=cccC2=C1", 6, 0}, Reading{"c1cc2cccc2c1", 6, 0}, Reading{"C1=CC=C(C2=CccC2)C=C1", 10, 6},
        Reading{"c1ccccccc1", 8, 0}, Reading{"c1cc2cc3ccc(cc4ccc(cc5ccc(cc1n2)[nH]5)n4)[nH]3", 14, 20},
        // "Co" outside brackets is a C and a lowercase o
        Reading{"C1=CoC=C1", 4, 5},
        // a lowercase atom with no aromatic bond is no ring atom of a π system
        Reading{"C1=CcC=CC1", 8, 0},
        // no Kekulé structure holds the written double bonds: refused, naming
        // an atom left without one
        Reading{"c1ccccC1", -1, 0, "Aromatic ring cannot be kekulized: no double bond for atom 4"},
        Reading{"O=c1cccC=C1", -1, 0, "Aromatic ring cannot be kekulized: no double bond for atom 4"},
        Reading{"c1cc=cc1", -1, 0, "Aromatic ring cannot be kekulized: no double bond for atom 4"},
        Reading{"C1=Cc[nH]c1", -1, 0, "Aromatic ring cannot be kekulized: no double bond for atom 2"},
        // wholly lowercase groups without a Kekulé structure: a saturated
        // carbon inside pyrene, an odd ring, a pyrrole N written without H
        Reading{"c1cc2ccc3cccc4ccc(c1)[CH]2c34", -1, 0,
                "Aromatic ring cannot be kekulized: no double bond for atom 15"},
        Reading{"c1ccc2cccc2c1", -1, 0, "Aromatic ring cannot be kekulized: no double bond for atom 8"},
        Reading{"c1ccnc1", -1, 0, "Aromatic ring cannot be kekulized: no double bond for atom 4"}),
    [](const ::testing::TestParamInfo<Reading>& info) { return "m" + std::to_string(info.index); });

// A benzenoid flake as a brick-wall honeycomb of `width` (odd) x `height`
// (even) carbons, so that no carbon has a single neighbour,
// written lowercase row by row (rows joined by ring closures only), with the
// carbon `saturated` (row-major index, or -1 for none) written as an sp3
// bracket carbon. Every carbon of the intact flake is aromatic, and those with
// two neighbours carry one hydrogen.
std::string flake(int width, int height, int saturated) {
  std::string text;
  std::vector<int> open(static_cast<size_t>(width), 0);  // ring number waiting in each column
  std::vector<int> free_numbers;
  for (int k = 99; k >= 1; --k) free_numbers.push_back(k);
  const auto label = [](int k) { return k < 10 ? std::to_string(k) : "%" + std::to_string(k); };
  for (int j = 0; j < height; ++j) {
    if (j > 0) text += '.';
    for (int i = 0; i < width; ++i) {
      const bool up = j + 1 < height && (i + j) % 2 == 0;
      const bool down = j > 0 && (i + j - 1) % 2 == 0;
      const int degree = (i > 0) + (i + 1 < width) + up + down;
      text += j * width + i == saturated ? (degree == 3 ? "[CH]" : "[CH2]") : "c";
      auto& column = open[static_cast<size_t>(i)];
      if (down) {
        text += label(column);
        free_numbers.push_back(column);
        column = 0;
      }
      if (up) {
        column = free_numbers.back();
        free_numbers.pop_back();
        text += label(column);
      }
    }
  }
  return text;
}

struct FlakeCase {
  int width, height, saturated;
};

class Flake : public ::testing::TestWithParam<FlakeCase> {};

TEST_P(Flake, WithASaturatedCarbonIsRefusedWhereverItStands) {
  const FlakeCase& c = GetParam();
  const auto m = Molecule::from_smiles(flake(c.width, c.height, c.saturated));
  ASSERT_FALSE(m);
  EXPECT_TRUE(m.error().starts_with("Aromatic ring cannot be kekulized: no double bond for atom ")) << m.error();
}

INSTANTIATE_TEST_SUITE_P(
    SaturatedCarbon, Flake,
    ::testing::Values(FlakeCase{21, 12, 6 * 21 + 10},     // inside a 105-hexagon flake
                      FlakeCase{21, 12, 1},               // on its rim
                      FlakeCase{21, 12, 0},               // at a corner
                      FlakeCase{101, 22, 11 * 101 + 50},  // inside a 1040-hexagon flake
                      FlakeCase{101, 22, 22 * 101 - 1}),  // at its last corner
    [](const ::testing::TestParamInfo<FlakeCase>& info) { return "f" + std::to_string(info.index); });

TEST(Flake, IntactReadsAllAromatic) {
  const int width = 21, height = 12;
  const auto m = Molecule::from_smiles(flake(width, height, -1));
  ASSERT_TRUE(m) << m.error();
  std::vector<uint8_t> aromatic(m->graph.atom_count(), 0);
  for (size_t e = 0; e < m->graph.bond_count(); ++e)
    if (m->graph.bond(e).order == BondOrder::Aromatic) {
      const auto [a, b] = m->graph.endpoints(e);
      aromatic[a] = aromatic[b] = 1;
    }
  int carbons = 0, hydrogens = 0;
  for (const Atom& a : m->graph.atoms()) {
    carbons += a.element == 6;
    hydrogens += a.element == 1;
  }
  EXPECT_EQ(carbons, width * height);
  EXPECT_EQ(std::count(aromatic.begin(), aromatic.end(), 1), width * height);
  // one hydrogen on each carbon with two neighbours, none on the others
  int rim = 0;
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const bool up = j + 1 < height && (i + j) % 2 == 0, down = j > 0 && (i + j - 1) % 2 == 0;
      rim += (i > 0) + (i + 1 < width) + up + down == 2;
    }
  EXPECT_EQ(hydrogens, rim);
}

struct Spellings {
  std::string mixed, lowercase;
};

std::vector<Spellings> fixture() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/mixed_spellings.json");
  const auto data = nlohmann::json::parse(in);
  std::vector<Spellings> out;
  for (const auto& p : data.at("pairs")) out.push_back({p.at("mixed"), p.at("lowercase")});
  return out;
}

class GeneratedMixedSpelling : public ::testing::TestWithParam<Spellings> {};

TEST_P(GeneratedMixedSpelling, ReadsAsTheLowercaseSpelling) {
  const Spellings& p = GetParam();
  const auto mixed = Molecule::from_smiles(p.mixed);
  const auto lowercase = Molecule::from_smiles(p.lowercase);
  ASSERT_TRUE(mixed) << p.mixed << ": " << mixed.error();
  ASSERT_TRUE(lowercase) << p.lowercase;
  EXPECT_EQ(testing_support::describe_graph(mixed->graph), testing_support::describe_graph(lowercase->graph))
      << p.mixed;
}

INSTANTIATE_TEST_SUITE_P(Generated, GeneratedMixedSpelling, ::testing::ValuesIn(fixture()),
                         [](const ::testing::TestParamInfo<Spellings>& info) { return "p" + std::to_string(info.index); });

// Whether every Needs atom can be paired, by trying every choice.
bool exhaustive(const MolGraph& g, std::vector<PiRole>& role, const std::vector<uint8_t>& pairable, size_t from) {
  size_t a = from;
  while (a < g.atom_count() && role[a] != PiRole::Needs) ++a;
  if (a == g.atom_count()) return true;
  bool found = false;
  const PiRole mine = role[a];
  role[a] = PiRole::None;
  g.for_each_incident(static_cast<Index>(a), [&](Index e, Index b) {
    if (found || !pairable[e] || b == a || role[b] == PiRole::None) return;
    const PiRole theirs = role[b];
    role[b] = PiRole::None;
    found = exhaustive(g, role, pairable, a + 1);
    role[b] = theirs;
  });
  role[a] = mine;
  return found;
}

// Small random graphs, odd cycles and wildcards included: the pairing exists
// exactly when the exhaustive search finds one, and is a valid one.
TEST(KekulePartners, AgreesWithExhaustiveSearch) {
  std::mt19937 rng(12345);
  int feasible = 0;
  for (int round = 0; round < 600; ++round) {
    const size_t n = 2 + rng() % 9;
    MolGraph g;
    for (size_t i = 0; i < n; ++i) g.add_atom(Atom{});
    std::vector<PiRole> role(n);
    for (size_t i = 0; i < n; ++i) {
      const unsigned r = rng() % 10;
      role[i] = r < 7 ? PiRole::Needs : r < 9 ? PiRole::May : PiRole::None;
    }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = i + 1; j < n; ++j)
        if (rng() % 3 == 0) g.add_bond(static_cast<Index>(i), static_cast<Index>(j), Bond{});
    std::vector<uint8_t> pairable(g.bond_count());
    for (auto& p : pairable) p = rng() % 5 != 0;
    std::vector<PiRole> scratch = role;
    const bool possible = exhaustive(g, scratch, pairable, 0);
    const auto got = chem::graph::kekule_partners(g, role, pairable);
    ASSERT_EQ(got.has_value(), possible) << "round " << round;
    if (!got) {
      EXPECT_EQ(role[got.error()], PiRole::Needs);
      continue;
    }
    ++feasible;
    const auto& partner = *got;
    for (size_t a = 0; a < n; ++a) {
      if (role[a] == PiRole::Needs) {
        ASSERT_NE(partner[a], MolGraph::kNone) << "round " << round;
      }
      if (partner[a] == MolGraph::kNone) continue;
      const Index b = partner[a];
      EXPECT_EQ(partner[b], a);
      EXPECT_NE(role[b], PiRole::None);
      bool bonded = false;
      g.for_each_incident(static_cast<Index>(a), [&](Index e, Index other) { bonded = bonded || (other == b && pairable[e]); });
      EXPECT_TRUE(bonded) << "round " << round;
    }
  }
  EXPECT_GT(feasible, 50);  // the rounds exercise both outcomes
}

}  // namespace
}  // namespace tessanor
