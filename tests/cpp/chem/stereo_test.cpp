#include <gtest/gtest.h>

#include <algorithm>
#include <compare>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "chem/stereo/cip.hpp"
#include "chem/stereo/stereo.hpp"

namespace tessanor::chem::stereo {
namespace {

using Index = MolGraph::Index;

struct BondSpec {
  Index a, b;
  BondOrder order = BondOrder::Single;
};

// A graph built the way the SMILES reader builds it: heavy atoms, their
// bonds, then the hydrogens in atom order.
MolGraph graph_of(const std::vector<uint8_t>& elements, const std::vector<BondSpec>& bonds) {
  MolGraph g;
  for (const uint8_t z : elements) g.add_atom(Atom{z, 0, 0, Hybridization::Unknown, Chirality::None});
  for (const auto& b : bonds) g.add_bond(b.a, b.b, Bond{BondDirection::None, b.order});
  return g;
}

// Butan-2-ol, CC(O)CC: C0 C1 O2 C3 C4, then H 5–7 on C0, 8 on C1, 9 on O2,
// 10–11 on C3, 12–14 on C4.
MolGraph butan_2_ol() {
  return graph_of({6, 6, 8, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
                  {{0, 1}, {1, 2}, {1, 3}, {3, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 8}, {2, 9}, {3, 10}, {3, 11},
                   {4, 12}, {4, 13}, {4, 14}});
}

// A carbon with four substituents given as (element, their own neighbours).
// Atom 0 is the centre; the test names the ranked heavy atoms.
TEST(CipRanking, BromochlorofluoromethaneRanksByAtomicNumber) {
  // BrC(Cl)F: Br0 C1 Cl2 F3 H4.
  const MolGraph g = graph_of({35, 6, 17, 9, 1}, {{0, 1}, {1, 2}, {1, 3}, {1, 4}});
  const StereoAnalysis r = analyze_stereo(g, {});
  ASSERT_EQ(r.n_stereocenters, 1u);
  EXPECT_EQ(r.stereocenters[0].substituent_indices, (std::vector<size_t>{0, 2, 3, 4}));
  EXPECT_TRUE(cip_is_less(g, 1, 0, 2));
  EXPECT_FALSE(cip_is_less(g, 1, 2, 0));
  EXPECT_FALSE(cip_is_less(g, 1, 0, 0));
}

TEST(CipRanking, Butan2olHasOneUnlabelledCentre) {
  const StereoAnalysis r = analyze_stereo(butan_2_ol(), {});
  ASSERT_EQ(r.n_stereocenters, 1u);
  const Stereocenter& c = r.stereocenters[0];
  EXPECT_EQ(c.atom_index, 1u);
  EXPECT_EQ(c.element, 6);
  EXPECT_EQ(c.substituent_indices, (std::vector<size_t>{2, 3, 0, 8}));
  EXPECT_EQ(c.priorities, (std::vector<size_t>{1, 2, 3, 4}));
  EXPECT_FALSE(c.configuration.has_value());
  EXPECT_EQ(r.n_double_bonds, 0u);
}

// Substituents compared from a common centre X: each case builds
// X(A)(B)(F)(Cl)... as a carbon centre carrying the two groups plus F and Cl
// and asks which group ranks higher.
struct GroupCase {
  const char* name;
  std::vector<uint8_t> elements;  // atom 0 centre, 1 F, 2 Cl, then the groups
  std::vector<BondSpec> bonds;
  Index higher, lower;
};

class CipGroups : public testing::TestWithParam<GroupCase> {};

TEST_P(CipGroups, RankLikeTheHierarchicalDigraph) {
  const auto& p = GetParam();
  const MolGraph g = graph_of(p.elements, p.bonds);
  EXPECT_TRUE(cip_is_less(g, 0, p.higher, p.lower));
  EXPECT_FALSE(cip_is_less(g, 0, p.lower, p.higher));
}

constexpr BondOrder D = BondOrder::Double;
constexpr BondOrder T = BondOrder::Triple;

INSTANTIATE_TEST_SUITE_P(
    Groups, CipGroups,
    testing::Values(
        // CHO (3: O4 double, H5) above CH2OH (6: O7–H8, H9, H10): the duplicated
        // oxygen of the aldehyde counts at the second sphere.
        GroupCase{"cho_over_ch2oh",
                  {6, 9, 17, 6, 8, 1, 6, 8, 1, 1, 1},
                  {{0, 1}, {0, 2}, {0, 3}, {3, 4, D}, {3, 5}, {0, 6}, {6, 7}, {7, 8}, {6, 9}, {6, 10}},
                  3,
                  6},
        // COOH (3: O4 double, O5–H6) above CHO (7: O8 double, H9).
        GroupCase{"cooh_over_cho",
                  {6, 9, 17, 6, 8, 8, 1, 6, 8, 1},
                  {{0, 1}, {0, 2}, {0, 3}, {3, 4, D}, {3, 5}, {5, 6}, {0, 7}, {7, 8, D}, {7, 9}},
                  3,
                  7},
        // Nitrile C≡N (3, N4) above CH2NH2 (5: N6 with H7 H8, H9, H10).
        GroupCase{"nitrile_over_ch2nh2",
                  {6, 9, 17, 6, 7, 6, 7, 1, 1, 1, 1},
                  {{0, 1}, {0, 2}, {0, 3}, {3, 4, T}, {0, 5}, {5, 6}, {6, 7}, {6, 8}, {5, 9}, {5, 10}},
                  3,
                  5},
        // Vinyl CH=CH2 (3: C4 double) above isopropyl-free ethyl CH2CH3 (7: C8):
        // (C, C, H) against (C, H, H).
        GroupCase{"vinyl_over_ethyl",
                  {6, 9, 17, 6, 6, 1, 1, 6, 6, 1, 1},
                  {{0, 1}, {0, 2}, {0, 3}, {3, 4, D}, {4, 5}, {4, 6}, {0, 7}, {7, 8}, {7, 9}, {7, 10}},
                  3,
                  7},
        // Third sphere: CH2CH2OH (3–4–O5) above CH2CH2CH3 (6–7–C8).
        GroupCase{"third_sphere",
                  {6, 9, 17, 6, 6, 8, 6, 6, 6},
                  {{0, 1}, {0, 2}, {0, 3}, {3, 4}, {4, 5}, {0, 6}, {6, 7}, {7, 8}},
                  3,
                  6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CipRanking, TreesEqualToDepthSixCompareEqual) {
  // Centre 0 with two chains of seven carbons that differ only in the
  // seventh atom beyond the root (F against Cl).
  std::vector<uint8_t> elements{6, 1, 1};
  std::vector<BondSpec> bonds{{0, 1}, {0, 2}};
  for (int branch = 0; branch < 2; ++branch) {
    Index prev = 0;
    for (int k = 0; k < 8; ++k) {
      const auto atom = static_cast<Index>(elements.size());
      elements.push_back(k < 7 ? 6 : (branch == 0 ? 9 : 17));
      bonds.push_back({prev, atom});
      prev = atom;
    }
  }
  const MolGraph g = graph_of(elements, bonds);
  const CipNode a = build_cip_node(g, 3, 0, kCipDepth);
  const CipNode b = build_cip_node(g, 11, 0, kCipDepth);
  EXPECT_EQ(cip_node_cmp(a, b), std::strong_ordering::equal);
  // One atom closer, the halogen decides.
  const CipNode a7 = build_cip_node(g, 4, 3, kCipDepth);
  const CipNode b7 = build_cip_node(g, 12, 11, kCipDepth);
  EXPECT_EQ(cip_node_cmp(b7, a7), std::strong_ordering::greater);
}

TEST(CipRanking, ThreeRingWalksBackThroughTheCentre) {
  // Cyclopropane ring 0–1–2: the tree of 1 seen from 0 holds 0 two bonds down.
  const MolGraph g = graph_of({6, 6, 6}, {{0, 1}, {1, 2}, {2, 0}});
  const CipNode t = build_cip_node(g, 1, 0, 2);
  ASSERT_EQ(t.children.size(), 1u);
  ASSERT_EQ(t.children[0].children.size(), 1u);
  EXPECT_EQ(t.children[0].children[0].atomic_number, 6);
}

// Duplicates an aromatic atom carries, seen one sphere deep from `parent`:
// one for its ring double bond when a Kekulé structure gives it one (two
// ring bonds must not give two), none when it gives a lone pair to the ring.
// The duplicate's atomic number is the mean over the neighbours it could be
// double-bonded to: whole part plus numerator/denominator.
struct AromaticCase {
  const char* name;
  const char* smiles;
  Index atom, parent;
  size_t duplicates;
  uint8_t whole = 0;
  uint32_t numerator = 0, denominator = 1;
};

class CipAromatic : public testing::TestWithParam<AromaticCase> {};

TEST_P(CipAromatic, OneAveragedDuplicatePerRingDoubleBond) {
  const auto& p = GetParam();
  const auto mol = Molecule::from_smiles(p.smiles);
  ASSERT_TRUE(mol.has_value()) << mol.error();
  const MolGraph& g = mol->graph;
  const CipNode t = build_cip_node(g, p.atom, p.parent, 1);
  const size_t real = g.degree(p.atom) - 1;
  ASSERT_GE(t.children.size(), real);
  EXPECT_EQ(t.children.size() - real, p.duplicates);
  if (p.duplicates == 0) return;
  // The duplicate is the one child that stands for no neighbour: remove the
  // real neighbours' values and one is left.
  std::vector<CipNode> left = t.children;
  for (const Index x : g.neighbors(p.atom)) {
    if (x == p.parent) continue;
    const auto it = std::ranges::find_if(left, [&](const CipNode& c) {
      return c.atomic_number == g.atom(x).element && c.fraction_numerator == 0;
    });
    ASSERT_NE(it, left.end());
    left.erase(it);
  }
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(std::tie(left[0].atomic_number, left[0].fraction_numerator, left[0].fraction_denominator),
            std::tie(p.whole, p.numerator, p.denominator));
}

INSTANTIATE_TEST_SUITE_P(
    Rings, CipAromatic,
    testing::Values(
        // Toluene Cc1ccccc1: the ipso carbon 1 is (C, C, C), not (C, C, C, C).
        AromaticCase{"aryl_ipso_carbon", "Cc1ccccc1", 1, 0, 1, 6},
        AromaticCase{"aryl_ch_carbon", "Cc1ccccc1", 2, 1, 1, 6},
        // 2-Methylpyridine Cc1ccccn1: C1 is double-bonded to N6 or to C2 in
        // the two Kekulé structures, so its duplicate is 6½; N6 always to C.
        AromaticCase{"pyridine_c2", "Cc1ccccn1", 1, 0, 1, 6, 1, 2},
        AromaticCase{"pyridine_n", "Cc1ccccn1", 6, 1, 1, 6},
        // Quinoline ring-fusion carbon 10 between N9, C1 and C5: (7 + 6 + 6)/3.
        AromaticCase{"quinoline_fusion_carbon", "Cc1cccc2cccnc12", 10, 1, 1, 6, 1, 3},
        // Lone-pair donors carry none, and their neighbours never pair with them.
        AromaticCase{"pyrrole_nh", "Cc1ccc[nH]1", 5, 1, 0},
        AromaticCase{"pyrrole_c2", "Cc1ccc[nH]1", 1, 0, 1, 6},
        AromaticCase{"furan_o", "Cc1ccco1", 5, 1, 0},
        AromaticCase{"thiophene_s", "Cc1cccs1", 5, 1, 0},
        AromaticCase{"n_substituted_pyrrole", "Cn1cccc1", 1, 0, 0},
        // Pyridinium N+ takes a ring double bond like a carbon.
        AromaticCase{"pyridinium_n", "C[n+]1ccccc1", 1, 0, 1, 6},
        // 2-Pyridone O=c1cccc[nH]1: the exocyclic C=O gives the carbon its one
        // duplicate (of O), the ring none.
        AromaticCase{"pyridone_carbonyl_carbon", "O=c1cccc[nH]1", 1, 0, 1, 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CipRanking, AveragedAtomicNumbersCompareExactly) {
  const CipNode six{6, {}, 0, 1}, six_third{6, {}, 1, 3}, six_half{6, {}, 1, 2}, seven{7, {}, 0, 1};
  const std::vector<const CipNode*> ascending{&six, &six_third, &six_half, &seven};
  for (size_t i = 0; i < ascending.size(); ++i)
    for (size_t j = 0; j < ascending.size(); ++j)
      EXPECT_EQ(cip_node_cmp(*ascending[i], *ascending[j]), i <=> j) << i << " " << j;
}

// FC(Cl)Br: F0 C1 Cl2 Br3 H4 at the positions of the worked example.
TEST(StereoLabels, SignedVolumeGivesRAndS) {
  const MolGraph g = graph_of({9, 6, 17, 35, 1}, {{0, 1}, {1, 2}, {1, 3}, {1, 4}});
  std::vector<Vec3> p{{-1, -1, 0}, {0, 0, 0}, {1, -1, 0}, {0, 1, 0}, {0, 0, -1}};
  StereoAnalysis r = analyze_stereo(g, p);
  ASSERT_EQ(r.n_stereocenters, 1u);
  EXPECT_EQ(r.stereocenters[0].substituent_indices, (std::vector<size_t>{3, 2, 0, 4}));
  EXPECT_EQ(r.stereocenters[0].configuration, "R");
  std::swap(p[0], p[2]);
  EXPECT_EQ(analyze_stereo(g, p).stereocenters[0].configuration, "S");
  // Planar substituents: no label.
  p[4] = {0.5, 0.5, 0};
  EXPECT_EQ(analyze_stereo(g, p).stereocenters[0].configuration, std::nullopt);
  // A missing position: no label; the centre's own position is not needed.
  p[4] = {0, 0, -1};
  EXPECT_EQ(analyze_stereo(g, std::span(p).first(4)).stereocenters[0].configuration, std::nullopt);
  std::vector<Vec3> no_centre = p;
  no_centre[1] = {std::nan(""), 0, 0};
  EXPECT_EQ(analyze_stereo(g, no_centre).stereocenters[0].configuration, "S");
  // A position that is not a number gives no label rather than a guess.
  no_centre[0] = {std::nan(""), 0, 0};
  EXPECT_EQ(analyze_stereo(g, no_centre).stereocenters[0].configuration, std::nullopt);
}

// But-2-ene CC=CC: C0 C1 C2 C3, hydrogens 4–6 on C0, 7 on C1, 8 on C2, 9–11 on C3.
MolGraph but_2_ene() {
  return graph_of({6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1},
                  {{0, 1}, {1, 2, D}, {2, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 7}, {2, 8}, {3, 9}, {3, 10}, {3, 11}});
}

TEST(StereoLabels, DihedralGivesEAndZ) {
  const MolGraph g = but_2_ene();
  const StereoAnalysis bare = analyze_stereo(g, {});
  ASSERT_EQ(bare.n_double_bonds, 1u);
  const DoubleBondStereo& b = bare.double_bonds[0];
  EXPECT_EQ(std::tie(b.atom1, b.atom2), std::make_tuple(size_t{1}, size_t{2}));
  EXPECT_EQ(b.high_priority_sub1, 0u);
  EXPECT_EQ(b.high_priority_sub2, 3u);
  EXPECT_EQ(b.configuration, std::nullopt);

  // C1 at the origin, C2 on +x, C0 on +y; C3 at the angle φ about the bond.
  auto label = [&](double phi) {
    std::vector<Vec3> p(12, Vec3{0, 0, 0});
    p[0] = {0, 1, 0};
    p[2] = {1, 0, 0};
    p[3] = {1, std::cos(phi), std::sin(phi)};
    return analyze_stereo(g, p).double_bonds[0].configuration;
  };
  EXPECT_EQ(label(0.1), "Z");
  EXPECT_EQ(label(-0.1), "Z");
  EXPECT_EQ(label(M_PI), "E");
  EXPECT_EQ(label(-3.0), "E");
  EXPECT_EQ(label(M_PI / 2), "E");
}

TEST(StereoPerception, DoubleBondRecords) {
  // Propene C=CC: C0 has two hydrogens.
  const MolGraph propene = graph_of({6, 6, 6, 1, 1, 1, 1, 1, 1},
                                    {{0, 1, D}, {1, 2}, {0, 3}, {0, 4}, {1, 5}, {2, 6}, {2, 7}, {2, 8}});
  EXPECT_EQ(analyze_stereo(propene, {}).n_double_bonds, 0u);
  // Penta-2,3-diene CC=C=CC: one record per double bond.
  const MolGraph allene =
      graph_of({6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1, 1, 1},
               {{0, 1}, {1, 2, D}, {2, 3, D}, {3, 4}, {0, 5}, {0, 6}, {0, 7}, {1, 8}, {3, 9}, {4, 10}, {4, 11}, {4, 12}});
  const StereoAnalysis a = analyze_stereo(allene, {});
  ASSERT_EQ(a.n_double_bonds, 2u);
  EXPECT_EQ(a.double_bonds[0].atom1, 1u);
  EXPECT_EQ(a.double_bonds[1].atom1, 2u);
  // Benzene in Kekulé form C1=CC=CC=C1 (ring closure from atom 5): three
  // records; the aromatic form none.
  std::vector<BondSpec> kekule{{0, 1, D}, {1, 2}, {2, 3, D}, {3, 4}, {4, 5, D}, {5, 0}};
  std::vector<BondSpec> aromatic;
  for (auto b : kekule) aromatic.push_back({b.a, b.b, BondOrder::Aromatic});
  for (Index i = 0; i < 6; ++i) {
    kekule.push_back({i, static_cast<Index>(6 + i)});
    aromatic.push_back({i, static_cast<Index>(6 + i)});
  }
  const std::vector<uint8_t> c6h6{6, 6, 6, 6, 6, 6, 1, 1, 1, 1, 1, 1};
  const StereoAnalysis k = analyze_stereo(graph_of(c6h6, kekule), {});
  EXPECT_EQ(k.n_double_bonds, 3u);
  EXPECT_EQ(analyze_stereo(graph_of(c6h6, aromatic), {}).n_double_bonds, 0u);
  EXPECT_EQ(k.n_stereocenters, 0u);
}

// R/S and E/Z against RDKit's CIP labeller on RDKit-embedded structures
// (scripts/reference/stereo_reference.py). The graphs are built from the stored bonds.
TEST(StereoLabels, AgreeWithIndependentCipLabeller) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/stereo_rdkit.json");
  ASSERT_TRUE(in.good());
  const auto data = nlohmann::json::parse(in);
  const std::map<std::string, BondOrder> orders{
      {"SINGLE", BondOrder::Single}, {"DOUBLE", BondOrder::Double}, {"TRIPLE", BondOrder::Triple},
      {"AROMATIC", BondOrder::Aromatic}};
  size_t centres = 0, bonds = 0;
  for (const auto& m : data["molecules"]) {
    SCOPED_TRACE(m["name"].get<std::string>());
    std::vector<BondSpec> spec;
    for (const auto& b : m["bonds"]) spec.push_back({b[0].get<Index>(), b[1].get<Index>(), orders.at(b[2])});
    const MolGraph g = graph_of(m["elements"].get<std::vector<uint8_t>>(), spec);
    const auto flat = m["coords"].get<std::vector<double>>();
    std::vector<Vec3> p;
    for (size_t i = 0; i + 2 < flat.size(); i += 3) p.push_back({flat[i], flat[i + 1], flat[i + 2]});
    const StereoAnalysis r = analyze_stereo(g, p);
    std::map<std::string, std::string> ours;
    for (const auto& c : r.stereocenters)
      if (c.configuration) ours[std::to_string(c.atom_index)] = *c.configuration;
    EXPECT_EQ(ours, (m["centres"].get<std::map<std::string, std::string>>()));
    centres += ours.size();
    for (const auto& expected : m["double_bonds"]) {
      const auto a = expected[0].get<size_t>(), b = expected[1].get<size_t>();
      std::optional<std::string> label;
      for (const auto& d : r.double_bonds)
        if (std::minmax(d.atom1, d.atom2) == std::minmax(a, b)) label = d.configuration;
      EXPECT_EQ(label, expected[2].get<std::string>()) << a << "=" << b;
      ++bonds;
    }
  }
  EXPECT_GE(centres, 30u);
  EXPECT_GE(bonds, 10u);
}

}  // namespace
}  // namespace tessanor::chem::stereo
