#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "geometry/torsion_scan/torsion_scan.hpp"

namespace tessanor::geometry::torsion_scan {
namespace {

Molecule parse(const char* smiles) {
  auto m = Molecule::from_smiles(smiles);
  if (!m) throw std::runtime_error(m.error());
  return std::move(*m);
}

// k·π/6 as the single-precision product-then-quotient.
float sixth(int k) { return static_cast<float>(k) * 3.1415927f / 6.0f; }

struct NoTorsion {
  const char* smiles;
};

class NotRotatable : public testing::TestWithParam<const char*> {};

TEST_P(NotRotatable, HasNoTorsion) { EXPECT_TRUE(find_rotatable_torsions(parse(GetParam())).empty()); }

// Aromatic bonds, ring bonds of small rings, double bonds and bonds to
// terminal atoms never rotate.
INSTANTIATE_TEST_SUITE_P(Molecules, NotRotatable,
                         testing::Values("c1ccccc1", "C1CCCCC1", "C=C", "C", "O", "C#N"));

// The biaryl link is a single bond on no ring, written or not.
TEST(FindRotatableTorsions, BiphenylLinkRotates) {
  for (const char* smiles : {"c1ccccc1-c2ccccc2", "c1ccccc1c2ccccc2"}) {
    const auto t = find_rotatable_torsions(parse(smiles));
    ASSERT_EQ(t.size(), 1u) << smiles;
    const auto [b, c] = std::minmax(t[0].atoms[1], t[0].atoms[2]);
    EXPECT_EQ(b, 5u);
    EXPECT_EQ(c, 6u);
  }
}

// Ethane: atoms C0 C1, H2–H4 on C0, H5–H7 on C1. Neighbours of C0 run 4, 3, 2, 1
// and of C1 run 7, 6, 5, 0 (most recent bond first), so the torsion is
// (4, 0, 1, 7); the sides tie at 3, so C1's hydrogens move.
TEST(FindRotatableTorsions, EthaneMovesTheSecondMethyl) {
  const auto t = find_rotatable_torsions(parse("CC"));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].atoms, (std::array<uint64_t, 4>{4, 0, 1, 7}));
  EXPECT_EQ(t[0].moving_atoms, (std::vector<uint64_t>{7, 6, 5}));
  EXPECT_EQ(t[0].candidate_angles, (std::vector<float>{sixth(2), sixth(6), sixth(10)}));
  EXPECT_EQ(sixth(10), 5.235988140106201f);
}

// Ethanol: the C1 side of C0–C1 (O2, H6, H7, H8) outweighs the C0 side (three
// hydrogens), so that bond is recorded reversed and the methyl hydrogens move;
// the C–O torsion moves the hydroxyl hydrogen only.
TEST(FindRotatableTorsions, EthanolMovesTheSmallerSide) {
  const auto t = find_rotatable_torsions(parse("CCO"));
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].atoms, (std::array<uint64_t, 4>{7, 1, 0, 5}));
  EXPECT_EQ(t[0].moving_atoms, (std::vector<uint64_t>{5, 4, 3}));
  EXPECT_EQ(t[1].atoms, (std::array<uint64_t, 4>{7, 1, 2, 8}));
  EXPECT_EQ(t[1].moving_atoms, (std::vector<uint64_t>{8}));
}

TEST(FindRotatableTorsions, Sp3Sp2BondGetsSixAngles) {
  const auto t = find_rotatable_torsions(parse("CC=O"));
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].candidate_angles,
            (std::vector<float>{sixth(0), sixth(2), sixth(4), sixth(6), sixth(8), sixth(10)}));
}

TEST(FindRotatableTorsions, ButaneHasThreeAndLargeRingBondsRotate) {
  EXPECT_EQ(find_rotatable_torsions(parse("CCCC")).size(), 3u);
  // Cyclononane (27 atoms): every C–C bond lies only in a nine-membered ring.
  // Each side reaches every atom but the two bond atoms and the other end's two
  // hydrogens (23 > 27 − 2 − 23), so the torsion is reversed and the first
  // endpoint's side moves.
  const Molecule m = parse("C1CCCCCCCC1");
  const auto ring = find_rotatable_torsions(m);
  ASSERT_EQ(ring.size(), 9u);
  for (const auto& t : ring) {
    EXPECT_EQ(t.moving_atoms.size(), 23u);
    const auto e = m.graph.find_bond(static_cast<MolGraph::Index>(t.atoms[1]), static_cast<MolGraph::Index>(t.atoms[2]));
    ASSERT_NE(e, MolGraph::kNone);
    EXPECT_EQ(m.graph.endpoints(e).second, t.atoms[1]);
  }
}

TEST(CandidateAngles, TwelveForOtherHybridizations) {
  std::vector<Atom> atoms(2);
  atoms[0].hybridization = Hybridization::SP;
  atoms[1].hybridization = Hybridization::SP3;
  const auto a = candidate_angles(atoms, 0, 1);
  ASSERT_EQ(a.size(), 12u);
  EXPECT_EQ(a[11], 5.759586811065674f);
  atoms[0].hybridization = Hybridization::SP2;
  atoms[1].hybridization = Hybridization::SP2;
  EXPECT_EQ(candidate_angles(atoms, 1, 0), (std::vector<float>{0.0f, 3.1415927f}));
}

Coords points(std::initializer_list<std::array<float, 3>> rows) {
  Coords x(static_cast<Eigen::Index>(rows.size()), 3);
  Eigen::Index i = 0;
  for (const auto& r : rows) x.row(i++) << r[0], r[1], r[2];
  return x;
}

TEST(DihedralAngle, SignConventionOfRotation) {
  Coords x = points({{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  EXPECT_FLOAT_EQ(dihedral_angle(x, 0, 1, 2, 3), 0.0f);
  const std::vector<uint64_t> moving = {3};
  rotate_moving_atoms(x, moving, 1, 2, std::numbers::pi_v<float> / 2);
  EXPECT_NEAR(dihedral_angle(x, 0, 1, 2, 3), -std::numbers::pi_v<float> / 2, 1e-6f);
  EXPECT_NEAR(x(3, 0), 1.0f, 1e-6f);
  EXPECT_NEAR(x(3, 1), 0.0f, 1e-6f);
  EXPECT_NEAR(x(3, 2), 1.0f, 1e-6f);
}

// Turning the y side by +θ changes the dihedral by −θ (mod 2π) on a generic
// geometry, and moves nothing but the listed atoms.
TEST(RotateMovingAtoms, ChangesDihedralByMinusAngle) {
  const Coords start = points({{0.3f, 1.2f, -0.4f}, {0.1f, 0.0f, 0.2f}, {1.5f, -0.2f, 0.1f}, {2.0f, 0.9f, 0.8f},
                               {2.1f, -1.0f, -0.6f}});
  const float before = dihedral_angle(start, 0, 1, 2, 3);
  for (float theta : {0.3f, -1.7f, 2.9f}) {
    Coords x = start;
    const std::vector<uint64_t> moving = {3, 4};
    rotate_moving_atoms(x, moving, 1, 2, theta);
    const float change = dihedral_angle(x, 0, 1, 2, 3) - before;
    const float wrapped = std::remainder(change + theta, 2.0f * std::numbers::pi_v<float>);
    EXPECT_NEAR(wrapped, 0.0f, 2e-6f) << theta;
    for (int r = 0; r < 3; ++r) EXPECT_EQ(x.row(r), start.row(r));
    // Distances to the axis atoms are kept.
    EXPECT_NEAR((x.row(4) - x.row(2)).norm(), (start.row(4) - start.row(2)).norm(), 1e-5f);
  }
}

TEST(RotateMovingAtoms, TinyAngleAndDegenerateAxisDoNothing) {
  const Coords start = points({{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 0}});
  Coords x = start;
  const std::vector<uint64_t> moving = {3};
  rotate_moving_atoms(x, moving, 1, 2, 1.0f);
  EXPECT_EQ(x, start);
  Coords y = points({{0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  const Coords y0 = y;
  rotate_moving_atoms(y, moving, 1, 2, 5e-9f);
  EXPECT_EQ(y, y0);
}

TEST(DihedralAngle, CollinearIsNaN) {
  const Coords x = points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}});
  EXPECT_TRUE(std::isnan(dihedral_angle(x, 0, 1, 2, 3)));
}

}  // namespace
}  // namespace tessanor::geometry::torsion_scan
