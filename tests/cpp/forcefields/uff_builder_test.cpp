// UFF typing, parameters and term building on hand-built graphs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "forcefields/builder.hpp"
#include "forcefields/uff/params.hpp"
#include "forcefields/uff/terms.hpp"
#include "forcefields/uff/typing.hpp"

namespace tessanor::forcefields {
namespace {

using uff::UffAngleBend;
using uff::UffBondStretch;
using uff::UffInversion;
using uff::UffTorsion;
using uff::UffVdw;

// Sets only the two fields that the hand-built graphs vary; the rest keep their defaults.
// Hybridization is given directly, so these graphs test the builder without the SMILES reader.
Atom atom(uint8_t element, Hybridization h) {
  Atom a;
  a.element = element;
  a.hybridization = h;
  return a;
}

// Adds `count` hydrogens bonded to `heavy`.
void add_hydrogens(MolGraph& g, MolGraph::Index heavy, int count) {
  // The atom has to exist before the bond can name it, which the nested call ensures. Hydrogens
  // are numbered in the order added, and the tests below rely on those indices.
  for (int c = 0; c < count; ++c) g.add_bond(heavy, g.add_atom(atom(1, Hybridization::Unknown)), Bond{});
}

Molecule methane() {
  Molecule m;
  const auto c = m.graph.add_atom(atom(6, Hybridization::SP3));
  add_hydrogens(m.graph, c, 4);
  return m;
}

// The C–C bond is added first, so it is the first bond term and atom 1 is atom 0's first
// neighbour. The hydrogens 2–4 belong to atom 0 and 5–7 to atom 1.
Molecule ethane() {
  Molecule m;
  const auto c1 = m.graph.add_atom(atom(6, Hybridization::SP3));
  const auto c2 = m.graph.add_atom(atom(6, Hybridization::SP3));
  m.graph.add_bond(c1, c2, Bond{});
  add_hydrogens(m.graph, c1, 3);
  add_hydrogens(m.graph, c2, 3);
  return m;
}

Molecule benzene() {
  Molecule m;
  for (int a = 0; a < 6; ++a) m.graph.add_atom(atom(6, Hybridization::SP2));
  // The modulo closes the ring with the bond 5–0. Ring bonds precede the C–H bonds, so the first
  // bond term of benzene is an aromatic one.
  for (MolGraph::Index a = 0; a < 6; ++a) m.graph.add_bond(a, (a + 1) % 6, Bond{BondDirection::None, BondOrder::Aromatic});
  for (MolGraph::Index a = 0; a < 6; ++a) add_hydrogens(m.graph, a, 1);
  return m;
}

// Planar hexagon of C (1.39 Å) with H at 2.47 Å from the centre.
std::vector<double> benzene_coords() {
  // Twelve atoms with three values each. z is left at zero, which is what makes the ring exactly
  // planar. In a hexagon the side equals the radius, so C–C is 1.39 Å too, and C–H is 2.47 − 1.39
  // = 1.08 Å.
  std::vector<double> x(36, 0.0);
  for (int a = 0; a < 6; ++a) {
    const double t = a * M_PI / 3.0;
    x[3 * a] = 1.39 * std::cos(t);
    x[3 * a + 1] = 1.39 * std::sin(t);
    x[3 * (6 + a)] = 2.47 * std::cos(t);
    x[3 * (6 + a) + 1] = 2.47 * std::sin(t);
  }
  return x;
}

// Picks the terms of one concrete type by dynamic_cast, which yields null for the others, and
// keeps their order in the list. The list still owns the terms, so the pointers last only as long
// as it does.
template <class T>
std::vector<const T*> terms_of(const TermList& terms) {
  std::vector<const T*> out;
  for (const auto& t : terms)
    if (const auto* p = dynamic_cast<const T*>(t.get())) out.push_back(p);
  return out;
}
// The pointers point into the list: a temporary list would leave them dangling.
template <class T>
std::vector<const T*> terms_of(TermList&&) = delete;

struct TypingCase {
  uint8_t element;
  bool aromatic;
  Hybridization hybridization;
  std::string label;
};

class UffTyping : public ::testing::TestWithParam<TypingCase> {};

TEST_P(UffTyping, GivesLabel) {
  const TypingCase& c = GetParam();
  EXPECT_EQ(uff::type_label(c.element, c.aromatic, c.hybridization), c.label);
}

// The aromatic flag outranks hybridization: aromatic SP3 carbon is C_R. Hybridizations without a
// label of their own fall to the _3 form, as SP3D carbon and SP sulfur do. Elements without a row,
// here 0, 3, 11 and 80, get C_3 even when flagged aromatic.
INSTANTIATE_TEST_SUITE_P(
    Labels, UffTyping,
    ::testing::Values(TypingCase{1, false, Hybridization::Unknown, "H_"}, TypingCase{5, false, Hybridization::SP3, "B_2"},
                      TypingCase{6, true, Hybridization::SP3, "C_R"}, TypingCase{6, false, Hybridization::SP2, "C_2"},
                      TypingCase{6, false, Hybridization::SP, "C_1"}, TypingCase{6, false, Hybridization::SP3D, "C_3"},
                      TypingCase{7, true, Hybridization::SP2, "N_R"}, TypingCase{7, false, Hybridization::SP, "N_1"},
                      TypingCase{7, false, Hybridization::Unknown, "N_3"}, TypingCase{8, false, Hybridization::SP2, "O_2"},
                      TypingCase{8, true, Hybridization::SP3, "O_R"}, TypingCase{8, false, Hybridization::SP3, "O_3"},
                      TypingCase{16, true, Hybridization::SP3, "S_R"}, TypingCase{16, false, Hybridization::SP2, "S_2"},
                      TypingCase{16, false, Hybridization::SP, "S_3"}, TypingCase{26, false, Hybridization::SP3, "Fe3+2"},
                      TypingCase{47, false, Hybridization::SP3, "Ag1+1"}, TypingCase{79, false, Hybridization::SP3, "Au4+3"},
                      TypingCase{3, false, Hybridization::SP3, "C_3"}, TypingCase{11, true, Hybridization::SP2, "C_3"},
                      TypingCase{0, false, Hybridization::SP3, "C_3"}, TypingCase{80, false, Hybridization::SP3, "C_3"}));

TEST(UffParamsTable, EveryTypedElementHasItsRecordAndLookupIsExact) {
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  // Every label the typing step can give for these inputs must be found, or term building would
  // have no parameters for that atom.
  for (int z = 0; z < 256; ++z)
    for (bool aromatic : {false, true})
      for (auto h : {Hybridization::SP, Hybridization::SP2, Hybridization::SP3, Hybridization::Unknown}) {
        const auto p = uff::params_for_label(uff::type_label(static_cast<uint8_t>(z), aromatic, h));
        ASSERT_TRUE(p.has_value()) << z;
      }
  EXPECT_EQ(uff::params_table().size(), 43u);
  // Lookup takes the whole label only: a different case, a bare prefix and a trailing space must
  // each miss, not settle for the nearest row.
  EXPECT_FALSE(uff::params_for_label("c_3").has_value());
  EXPECT_FALSE(uff::params_for_label("C_").has_value());
  EXPECT_FALSE(uff::params_for_label("C_3 ").has_value());
  EXPECT_EQ(uff::params_for_label("Cl")->element, 17);
}

// Four bonds and 4 · 3 / 2 = 6 angles make up the 10 terms. No van der Waals terms appear, since
// each pair of atoms is separated by one or two bonds and such pairs are left out.
TEST(UffBuild, MethaneHasBondsAndAnglesOnly) {
  const TermList terms = builder::build_uff(methane());
  EXPECT_EQ(terms.size(), 10u);
  EXPECT_EQ(terms_of<UffBondStretch>(terms).size(), 4u);
  EXPECT_EQ(terms_of<UffAngleBend>(terms).size(), 6u);
  for (const auto* a : terms_of<UffAngleBend>(terms)) {
    EXPECT_EQ(a->j, 0u);
    EXPECT_FALSE(a->linear);
    EXPECT_NEAR(a->theta0, 109.47 * M_PI / 180.0, 1e-15);
  }
}

TEST(UffBuild, EthaneCountsAndParameters) {
  const TermList terms = builder::build_uff(ethane());
  const auto bonds = terms_of<UffBondStretch>(terms);
  ASSERT_EQ(bonds.size(), 7u);
  // An independent toolkit's UFF gives k = 699.5918 kcal/mol/Å² and r0 = 1.514 Å
  // for this bond (tests/data/uff_rdkit_reference.json).
  EXPECT_NEAR(bonds[0]->k, 699.5918, 5e-5);
  EXPECT_NEAR(bonds[0]->r0, 1.514, 1e-12);
  EXPECT_EQ(terms_of<UffAngleBend>(terms).size(), 12u);
  const auto torsions = terms_of<UffTorsion>(terms);
  // Three hydrogens at one end times three at the other. C–C is the only bond with further
  // neighbours on both sides, so each torsion has atoms 0 and 1 in the middle.
  ASSERT_EQ(torsions.size(), 9u);
  for (const auto* t : torsions) {
    EXPECT_NEAR(t->v, 1.0595, 1e-12);
    EXPECT_EQ(t->n, 3.0);
    EXPECT_EQ(t->d, 1.0);
    EXPECT_EQ(t->j, 0u);
    EXPECT_EQ(t->k, 1u);
  }
  EXPECT_TRUE(terms_of<UffInversion>(terms).empty());
  const auto vdw = terms_of<UffVdw>(terms);
  // Only the 3 · 3 pairs of hydrogens on different carbons are three bonds apart; closer pairs are
  // excluded. Their depth 0.022 is half of the 0.044 that hydrogen contributes to the full-depth
  // pair in the disconnected-atoms test.
  ASSERT_EQ(vdw.size(), 9u);
  for (const auto* v : vdw) {
    EXPECT_NEAR(v->x, 2.886, 1e-12);
    EXPECT_NEAR(v->d, 0.022, 1e-12);
  }
}

TEST(UffBuild, TermsComeInGroupOrder) {
  const TermList terms = builder::build_uff(ethane());
  // bonds, angles, torsions, inversions, van der Waals
  auto rank = [](const ForceFieldContribution* t) {
    if (dynamic_cast<const UffBondStretch*>(t)) return 0;
    if (dynamic_cast<const UffAngleBend*>(t)) return 1;
    if (dynamic_cast<const UffTorsion*>(t)) return 2;
    if (dynamic_cast<const UffInversion*>(t)) return 3;
    return 4;
  };
  // Ranks may repeat but not fall along the list. For ethane that means 7 bonds, 12 angles, 9
  // torsions and then 9 van der Waals terms.
  for (size_t k = 1; k < terms.size(); ++k) EXPECT_LE(rank(terms[k - 1].get()), rank(terms[k].get()));
  // The first angle is centred on atom 0 with neighbours in bond order.
  const auto* first = terms_of<UffAngleBend>(terms)[0];
  EXPECT_EQ(first->i, 1u);
  EXPECT_EQ(first->j, 0u);
  EXPECT_EQ(first->k, 2u);
}

TEST(UffBuild, BenzeneAromaticTermsVanishWhenPlanar) {
  const TermList terms = builder::build_uff(benzene());
  const auto bonds = terms_of<UffBondStretch>(terms);
  // The bond-order correction −0.1332 · (r_i + r_j) · ln(n) uses n = 1.5 for an aromatic bond. It
  // comes to about −0.0787, so r0 ≈ 1.3793 Å.
  const double r_bo = -0.1332 * (0.729 + 0.729) * std::log(1.5);
  EXPECT_NEAR(bonds[0]->r0, 1.458 + r_bo, 1e-12);
  const auto torsions = terms_of<UffTorsion>(terms);
  // Each of the six ring bonds has two further neighbours at either end, giving 6 · 2 · 2 = 24
  // torsions.
  ASSERT_EQ(torsions.size(), 24u);
  for (const auto* t : torsions) {
    EXPECT_EQ(t->v, 5.0);
    EXPECT_EQ(t->n, 2.0);
  }
  const auto inversions = terms_of<UffInversion>(terms);
  ASSERT_EQ(inversions.size(), 6u);
  const std::vector<double> x = benzene_coords();
  std::vector<double> g(x.size(), 0.0);
  // In the flat ring every dihedral is 0° or 180°, and a twofold term takes the same value at
  // both, so one minimum serves cis and trans neighbours alike. The gradient buffer needs the
  // length of x because evaluate receives it along with the coordinates.
  for (const auto* t : torsions) EXPECT_NEAR(t->evaluate(x, g), 0.0, 1e-12);
  for (const auto* t : inversions) EXPECT_NEAR(t->evaluate(x, g), 0.0, 1e-12);
}

TEST(UffBuild, SpCarbonGetsLinearAngles) {
  // H–C≡C–H
  Molecule m;
  const auto c1 = m.graph.add_atom(atom(6, Hybridization::SP));
  const auto c2 = m.graph.add_atom(atom(6, Hybridization::SP));
  m.graph.add_bond(c1, c2, Bond{BondDirection::None, BondOrder::Triple});
  add_hydrogens(m.graph, c1, 1);
  add_hydrogens(m.graph, c2, 1);
  const TermList terms = builder::build_uff(m);
  const auto angles = terms_of<UffAngleBend>(terms);
  ASSERT_EQ(angles.size(), 2u);
  for (const auto* a : angles) EXPECT_TRUE(a->linear);
  EXPECT_TRUE(terms_of<UffTorsion>(terms).empty());  // SP ends carry no torsion
  // The same correction with n = 3 for the triple bond: 1.412 − 0.2066 ≈ 1.2054 Å. Leaving the
  // bond order at its default would drop the logarithm and give 1.412.
  EXPECT_NEAR(terms_of<UffBondStretch>(terms)[0]->r0, 1.412 - 0.1332 * 1.412 * std::log(3.0), 1e-12);
}

TEST(UffBuild, ElementsWithoutRowUseCarbonParameters) {
  // Li–Li typed C_3: a plain C_3–C_3 single bond.
  Molecule m;
  const auto a = m.graph.add_atom(atom(3, Hybridization::SP3));
  const auto b = m.graph.add_atom(atom(3, Hybridization::SP3));
  m.graph.add_bond(a, b, Bond{});
  const TermList terms = builder::build_uff(m);
  ASSERT_EQ(terms.size(), 1u);
  // This is the length that ethane's C–C bond has, which shows that the fallback reaches the bond
  // parameters and not just the label.
  EXPECT_NEAR(terms_of<UffBondStretch>(terms)[0]->r0, 1.514, 1e-12);
}

TEST(UffBuild, SingleAtomAndDisconnectedAtoms) {
  Molecule one;
  one.graph.add_atom(atom(6, Hybridization::SP3));
  EXPECT_TRUE(builder::build_uff(one).empty());
  // Two unbonded atoms are unreachable (distance 999): one full-depth pair.
  Molecule two;
  two.graph.add_atom(atom(6, Hybridization::SP3));
  two.graph.add_atom(atom(1, Hybridization::Unknown));
  const TermList terms = builder::build_uff(two);
  const auto vdw = terms_of<UffVdw>(terms);
  ASSERT_EQ(vdw.size(), 1u);
  // Radii combine by arithmetic mean, 3.3685 here, and depths by geometric mean, about 0.068. An
  // unreachable pair counts as far apart, so its depth is not halved.
  EXPECT_NEAR(vdw[0]->x, (3.851 + 2.886) / 2.0, 1e-12);
  EXPECT_NEAR(vdw[0]->d, std::sqrt(0.105 * 0.044), 1e-12);
}

// One hydrogen on each metal supplies a complete H–Fe–Fe–H chain, so the absence of a torsion
// comes from the zero barrier and not from missing neighbours. Such a term is left out of the
// list, not added with v = 0.
TEST(UffBuild, MetalPairWithoutBarrierGetsNoTorsion) {
  // H–Fe–Fe–H with SP3 metals: V = 0 on both sides.
  Molecule m;
  const auto a = m.graph.add_atom(atom(26, Hybridization::SP3));
  const auto b = m.graph.add_atom(atom(26, Hybridization::SP3));
  m.graph.add_bond(a, b, Bond{});
  add_hydrogens(m.graph, a, 1);
  add_hydrogens(m.graph, b, 1);
  const TermList terms = builder::build_uff(m);
  EXPECT_TRUE(terms_of<UffTorsion>(terms).empty());
}

TEST(UffBuild, TorsionParametersByHybridization) {
  // X–A–B–Y with centre hybridizations and bond order varied: one torsion each.
  struct Row {
    Hybridization a, b;
    BondOrder order;
    double v, n;
  };
  const Row rows[] = {
      {Hybridization::SP2, Hybridization::SP2, BondOrder::Single, 10.0, 2.0},
      {Hybridization::SP2, Hybridization::SP2, BondOrder::Double, 5.0, 2.0},
      {Hybridization::SP2, Hybridization::SP2, BondOrder::Triple, 1.0, 3.0},
      {Hybridization::SP2, Hybridization::SP2, BondOrder::Unknown, 1.0, 3.0},
      {Hybridization::SP2, Hybridization::SP3, BondOrder::Single, 1.0, 6.0},
      {Hybridization::SP3, Hybridization::SP2, BondOrder::Single, 1.0, 6.0},
      {Hybridization::SP3D, Hybridization::SP3, BondOrder::Single, 1.0, 3.0},
      {Hybridization::Unknown, Hybridization::SP2, BondOrder::Single, 1.0, 3.0},
  };
  // One hydrogen per centre gives exactly one torsion, so its values can be read without a search.
  // Between SP2 centres a triple or unknown order takes the general 1.0 / 3.0 pair, as do the rows
  // with an SP3D or Unknown centre. SP2 next to SP3 gives sixfold terms in either atom order.
  for (const Row& r : rows) {
    Molecule m;
    const auto a = m.graph.add_atom(atom(6, r.a));
    const auto b = m.graph.add_atom(atom(6, r.b));
    m.graph.add_bond(a, b, Bond{BondDirection::None, r.order});
    add_hydrogens(m.graph, a, 1);
    add_hydrogens(m.graph, b, 1);
    const TermList terms = builder::build_uff(m);
    const auto torsions = terms_of<UffTorsion>(terms);
    ASSERT_EQ(torsions.size(), 1u);
    EXPECT_EQ(torsions[0]->v, r.v);
    EXPECT_EQ(torsions[0]->n, r.n);
  }
}

// Hypervalent centres read from SMILES: the sulfonyl S is tetrahedral (no
// linear angle at it), the sulfoxide S pyramidal and the phosphoryl P
// tetrahedral (no planarity term at either).
TEST(UffBuild, HypervalentCentresAreNeitherLinearNorPlanar) {
  for (const char* smiles : {"CS(=O)(=O)N", "CS(=O)C", "CP(=O)(C)C", "OP(=O)(O)O"}) {
    SCOPED_TRACE(smiles);
    const auto m = Molecule::from_smiles(smiles);
    ASSERT_TRUE(m.has_value());
    const TermList terms = builder::build_uff(*m);
    for (const auto& t : terms) {
      if (const auto* a = dynamic_cast<const uff::UffAngleBend*>(t.get())) {
        // In each of these SMILES the S or P is the second atom, index 1, and j is the central
        // atom of an angle. Only linearity at that centre is ruled out; angles elsewhere are not
        // judged.
        EXPECT_FALSE(a->linear && a->j == 1);
      }
      if (const auto* inv = dynamic_cast<const uff::UffInversion*>(t.get())) {
        EXPECT_NE(inv->j, 1u);
      }
    }
  }
}

}  // namespace
}  // namespace tessanor::forcefields
