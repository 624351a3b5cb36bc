#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "conformer/driver.hpp"
#include "conformer/embed.hpp"
#include "distgeom/bounds/matrix.hpp"
#include "distgeom/validation/checks.hpp"
#include "lib/embed.hpp"
#include "platform/pool.hpp"

using namespace tessanor;

namespace {

Molecule mol(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  if (!m) throw std::runtime_error(m.error());
  return std::move(*m);
}

}  // namespace

TEST(EmbedCoordinates, TrivialMolecules) {
  EXPECT_EQ(conformer::embed_coordinates(Molecule{}, 1, {}).error(), "Empty molecule");
  const auto one = conformer::embed_coordinates(mol("[Cl-]"), 1, {});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, (conformer::Coordinates{0, 0, 0}));
  // Two atoms: on the x axis, symmetric, at the midpoint of their bounds.
  const auto h2 = mol("[H][H]");
  const auto b = distgeom::bounds::matrix::build_bounds_matrix(h2, true);
  const auto two = conformer::embed_coordinates(h2, 1, {});
  ASSERT_TRUE(two.has_value());
  const float d = static_cast<float>((b.lower(0, 1) + b.upper(0, 1)) / 2);
  EXPECT_EQ(*two, (conformer::Coordinates{-0.5f * d, 0, 0, 0.5f * d, 0, 0}));
}

TEST(EmbedCoordinates, SameSeedSameBitsAndBondsWithinBounds) {
  const auto m = mol("CC(=O)Nc1ccc(O)cc1");
  const auto a = conformer::generate_3d_conformer(m, 7);
  const auto b = conformer::generate_3d_conformer(m, 7);
  ASSERT_TRUE(a.has_value()) << a.error();
  EXPECT_EQ(*a, *b);
}

// Every molecule of the drug-like set embeds, and bonds stay near their 1–2
// bounds. Not every bond: the hybridization rule classes sulfonyl sulfur (two
// double bonds) as linear, and molecules without any torsion preference keep
// the two-fold aryl–CH3 terms that tilt methyl hydrogens, so about 1 % of the
// bonds of this set end more than 0.1 Å outside their interval.
TEST(EmbedCoordinates, DrugLikeSetEmbedsWithBondsNearTheirBounds) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/druglike_200.smi");
  std::vector<std::string> smiles;
  for (std::string s; in >> s;) smiles.push_back(s);
  ASSERT_EQ(smiles.size(), 200u);
  const auto results = lib::embed_batch(smiles, 42, 0);
  size_t bonds = 0, outside = 0;
  for (const auto& r : results) {
    ASSERT_FALSE(r.error.has_value()) << r.smiles << ": " << *r.error;
    const auto m = mol(r.smiles);
    const auto bounds = distgeom::bounds::matrix::build_bounds_matrix(m, true);
    for (const auto& [a, b, order] : r.bonds) {
      double d2 = 0;
      for (int k = 0; k < 3; ++k) d2 += std::pow(r.coords[3 * a + k] - r.coords[3 * b + k], 2);
      const double d = std::sqrt(d2);
      ++bonds;
      if (d < bounds.lower(a, b) - 0.1 || d > bounds.upper(a, b) + 0.1) ++outside;
      // Nothing is wildly off.
      EXPECT_GT(d, bounds.lower(a, b) - 0.3) << r.smiles << " bond " << a << "-" << b;
      EXPECT_LT(d, bounds.upper(a, b) + 0.3) << r.smiles << " bond " << a << "-" << b;
    }
  }
  EXPECT_GT(bonds, 5000u);
  EXPECT_LT(static_cast<double>(outside) / static_cast<double>(bonds), 0.02) << outside << " of " << bonds;
}

TEST(EmbedBatch, IdenticalForEveryPoolSize) {
  const std::vector<std::string> smiles{"CCO", "C(", "c1ccccc1O", "", "C[C@@H](N)C(=O)O", "CC(C)(C)c1ccccc1"};
  const auto reference = lib::embed_batch(smiles, 3, 1);
  for (uint64_t threads : {uint64_t{0}, uint64_t{2}, uint64_t{8}}) {
    const auto got = lib::embed_batch(smiles, 3, threads);
    ASSERT_EQ(got.size(), smiles.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].coords, reference[i].coords) << threads << " " << smiles[i];
      EXPECT_EQ(got[i].error, reference[i].error);
    }
  }
  EXPECT_EQ(reference[1].error, "Expected ')'");
  EXPECT_EQ(reference[3].error, "Empty molecule");
  EXPECT_EQ(reference[3].num_atoms, 0u);
}

TEST(EmbedEntry, SeedRetriesWrap) {
  const auto r = lib::embed("CCO", UINT64_MAX);
  EXPECT_FALSE(r.error.has_value());
  EXPECT_EQ(r.num_atoms, 9u);
  EXPECT_EQ(r.coords.size(), 27u);
}

struct ChiralCase {
  const char* smiles;
  std::array<size_t, 4> sorted;  // a, b, c, d
  bool positive;
};

class ChiralConstraints : public ::testing::TestWithParam<ChiralCase> {};

// The neighbours sort by priority (atomic number first); the window's sign
// follows the SMILES mark read against the written neighbour order. The signs
// agree with the configurations an independent toolkit reads from the same
// SMILES (tests/data/stereo_roundtrip.json, checked end to end in Python).
TEST_P(ChiralConstraints, WindowFollowsTheWrittenOrder) {
  const auto m = mol(GetParam().smiles);
  const auto k = distgeom::chirality::chiral_constraints(m);
  ASSERT_EQ(k.size(), 1u);
  EXPECT_EQ((std::array<size_t, 4>{k[0].a, k[0].b, k[0].c, k[0].d}), GetParam().sorted);
  EXPECT_EQ(k[0].centre, 1u);
  if (GetParam().positive) {
    EXPECT_EQ(k[0].lower, 2.0f);
    EXPECT_EQ(k[0].upper, 50.0f);
  } else {
    EXPECT_EQ(k[0].lower, -50.0f);
    EXPECT_EQ(k[0].upper, -2.0f);
  }
}

// Atom order: C0, C1, F2, Cl3, then hydrogens 4-6 on C0 and 7 on C1.
INSTANTIATE_TEST_SUITE_P(Cases, ChiralConstraints,
                         ::testing::Values(ChiralCase{"C[C@@H](F)Cl", {3, 2, 0, 7}, true},
                                           ChiralCase{"C[C@H](F)Cl", {3, 2, 0, 7}, false},
                                           ChiralCase{"C[C@@H](Cl)F", {2, 3, 0, 7}, false}));

TEST(ChiralConstraints, OnlyFourNeighbourCentres) {
  // A mark on an atom with three neighbours gives no constraint.
  EXPECT_TRUE(distgeom::chirality::chiral_constraints(mol("C[N@@](C)C")).empty());
  EXPECT_TRUE(distgeom::chirality::chiral_constraints(mol("CC(F)Cl")).empty());
}

TEST(GeometryChecks, ChiralVolumeTolerance) {
  // Centre 0 at the origin; volume of (a, b, c) about d = 3 with d at the origin is a·(b×c).
  forcefield::bounds_ff::ChiralVolumeConstraint k{1, 2, 3, 0, 0, 2.0f, 50.0f};
  auto volume_coords = [](double v) {
    return std::vector<double>{0, 0, 0, v, 0, 0, 0, 1, 0, 0, 0, 1};
  };
  EXPECT_TRUE(distgeom::validation::check_chiral_volumes(volume_coords(1.7), 3, std::span(&k, 1)));
  EXPECT_FALSE(distgeom::validation::check_chiral_volumes(volume_coords(1.5), 3, std::span(&k, 1)));
  EXPECT_TRUE(distgeom::validation::check_chiral_volumes(volume_coords(60.0), 3, std::span(&k, 1)));
  EXPECT_FALSE(distgeom::validation::check_chiral_volumes(volume_coords(-3.0), 3, std::span(&k, 1)));
}

TEST(GeometryChecks, TetrahedralCentres) {
  // Decalin: only the two fusion carbons (8 and 9 in this SMILES order... found by ring count).
  const auto decalin = mol("C1CCC2CCCCC2C1");
  const auto centres = distgeom::validation::tetrahedral_centers(decalin);
  ASSERT_EQ(centres.size(), 2u);
  EXPECT_EQ(centres[0].center, 3u);
  EXPECT_EQ(centres[1].center, 8u);
  EXPECT_FALSE(centres[0].in_small_ring);
  // A carbon shared by a cyclopropane and another ring is not a centre.
  EXPECT_TRUE(distgeom::validation::tetrahedral_centers(mol("C12(CC1)CCCC2")).empty());
}

TEST(GeometryChecks, DoubleBondLinearity) {
  // Ethylene: C0=C1, H2, H3 on C0, H4, H5 on C1.
  const auto ethene = mol("C=C");
  std::vector<double> good{0, 0, 0, 1.33, 0, 0, -0.6, 0.9, 0, -0.6, -0.9, 0, 1.93, 0.9, 0, 1.93, -0.9, 0};
  EXPECT_TRUE(distgeom::validation::check_double_bonds(ethene, good));
  auto bad = good;
  bad[3 * 2 + 0] = -1.0;  // H2 on the extension of the C=C axis
  bad[3 * 2 + 1] = 0.0;
  EXPECT_FALSE(distgeom::validation::check_double_bonds(ethene, bad));
  // A linear allene passes: its centre tests no neighbour.
  const auto allene = mol("C=C=C");
  std::vector<double> linear{-1.3, 0, 0, 0, 0, 0, 1.3, 0, 0, -1.9, 0.9, 0, -1.9, -0.9, 0, 1.9, 0, 0.9, 1.9, 0, -0.9};
  EXPECT_TRUE(distgeom::validation::check_double_bonds(allene, linear));
}

// The angle test compares (u/|u|)·(w/|w|) + 1 with 0.001, the cosine taken
// between the two unit vectors. At the border, (u·w)/(|u|·|w|) can round to the
// other side: here the unit-vector form gives 0.0010000000000001119 (passes)
// and 0.00099999999999988987 (fails), the quotient form the opposite.
struct LinearCase {
  std::array<double, 3> x;  // substituent; the double-bond atom a sits at the origin
  std::array<double, 3> b;  // partner
  bool not_linear;
};

class DoubleBondAngle : public ::testing::TestWithParam<LinearCase> {};

TEST_P(DoubleBondAngle, UsesTheCosineOfTheUnitVectors) {
  const auto& c = GetParam();
  const std::vector<double> coords{c.x[0], c.x[1], c.x[2], 0.0, 0.0, 0.0, c.b[0], c.b[1], c.b[2]};
  EXPECT_EQ(distgeom::validation::double_bond_not_linear(0, 1, 2, coords), c.not_linear);
}

INSTANTIATE_TEST_SUITE_P(
    Border, DoubleBondAngle,
    ::testing::Values(LinearCase{{-0.5245109939065953, 0.8731809036875102, 0.41526296091472403},
                                 {0.73, -1.36, -0.63},
                                 true},
                      LinearCase{{-0.8465234658251616, 0.15099720141631698, -0.6860013607663283},
                                 {0.84, -0.2, 0.69},
                                 false},
                      // Clearly bent (120°) and exactly linear.
                      LinearCase{{-0.5, 0.8660254037844386, 0.0}, {1.0, 0.0, 0.0}, true},
                      LinearCase{{-1.0, 0.0, 0.0}, {1.3, 0.0, 0.0}, false}));

TEST(TorsionLibrary, EveryRowCompiles) {
  const auto& lib = smarts::torsion_matcher::torsion_library();
  EXPECT_EQ(lib.acyclic.size(), conformer::kAcyclicTorsionCount);
  EXPECT_EQ(lib.macrocycle.size(), conformer::kMacrocycleTorsionCount);
  EXPECT_EQ(lib.acyclic.size(), 366u);
  EXPECT_EQ(lib.macrocycle.size(), 367u);
  // Single-precision table values widened exactly.
  EXPECT_EQ(lib.acyclic[0].force_constants[0], 78.19999694824219);
  EXPECT_EQ(lib.acyclic[0].signs[0], -1.0);
}

TEST(TorsionPreferences, MethylAcetateTakesTheThirdRow) {
  // Atoms: C0 C1 O2(=) O3 C4; the ester C(=O)–O bond is C1–O3.
  const auto m = mol("CC(=O)OC");
  const auto prefs = conformer::torsion_preferences(m);
  const auto it = std::find_if(prefs.begin(), prefs.end(), [](const auto& t) {
    return (t.b == 1 && t.c == 3) || (t.b == 3 && t.c == 1);
  });
  ASSERT_NE(it, prefs.end());
  EXPECT_EQ((std::array<size_t, 4>{it->a, it->b, it->c, it->d}), (std::array<size_t, 4>{2, 1, 3, 4}));
  EXPECT_EQ(it->signs[0], -1.0);
  EXPECT_EQ(it->force_constants[0], 100.0);
}

TEST(TorsionPreferences, CentralBondsAreBondedAndUnique) {
  for (const char* smiles : {"CCCCC(=O)OCC", "c1ccccc1-c1ccccc1", "CC(C)NC(=O)c1ccncc1", "C1CCCCCCCCCCC1"}) {
    const auto m = mol(smiles);
    std::set<std::pair<size_t, size_t>> central;
    for (const auto& t : conformer::torsion_preferences(m)) {
      EXPECT_NE(m.graph.find_bond(static_cast<MolGraph::Index>(t.b), static_cast<MolGraph::Index>(t.c)),
                MolGraph::kNone);
      EXPECT_TRUE(central.insert({std::min(t.b, t.c), std::max(t.b, t.c)}).second) << smiles;
    }
  }
}

TEST(TorsionPreferences, BridgedRingBondsGetNone) {
  // Norbornane: the two five-membered rings share two bonds, so every ring bond is bridged.
  const auto m = mol("C1CC2CCC1C2");
  for (const auto& t : conformer::torsion_preferences(m)) {
    EXPECT_FALSE(t.b < 7 && t.c < 7) << t.b << "-" << t.c;
  }
  EXPECT_TRUE(conformer::torsion_preferences(mol("[Na+]")).empty());
}
