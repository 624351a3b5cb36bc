/*
 * Feeds SMILES texts to Molecule::from_smiles and compares the resulting graph, or the exact error
 * message, with fixed expectations. Most checks are table driven: a case struct, a parameterised
 * fixture, one test body and a list of cases. The bodies usually read through parse, while
 * bond_list and hydrogen_counts flatten a graph into a value that can be compared whole. Expected
 * indices rest on one numbering: the written atoms of the kept fragment come first in text order,
 * then the added hydrogens in the order of the atoms that carry them. The last tests read on
 * several threads and under a polled stop request, whose counters in reader_poll must be reset
 * before each read.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "chem/graph/molecule.hpp"
#include "chem/graph_description.hpp"

namespace tessanor {
namespace {

using Index = MolGraph::Index;

// A failed read is recorded as a non-fatal failure and gives back a default-constructed Molecule,
// so the calling test runs on. Tests that index atoms therefore need a valid text, or an ASSERT on
// the atom count first.
Molecule parse(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  EXPECT_TRUE(m.has_value()) << smiles << ": " << (m ? "" : m.error());
  return m ? std::move(*m) : Molecule{};
}

// Lists the bonds by bond index, each with its endpoints in stored order. A comparison thus pins
// the bond numbering and also which end comes first: {5, 0} and {0, 5} are different results.
std::vector<std::pair<Index, Index>> bond_list(const MolGraph& g) {
  std::vector<std::pair<Index, Index>> out;
  for (size_t e = 0; e < g.bond_count(); ++e) out.push_back(g.endpoints(e));
  return out;
}

// Hydrogens bonded to each written (heavy) atom, as "n,n,…".
std::string hydrogen_counts(const MolGraph& g) {
  std::string out;
  // The loop ends at the first hydrogen, which works because added hydrogens follow all written
  // atoms. A text that itself begins with a hydrogen, such as [H][H], would give an empty string.
  for (Index i = 0; i < g.atom_count() && g.atom(i).element != 1; ++i) {
    size_t h = 0;
    // The comparison adds 1 for a hydrogen neighbour and 0 for another element. For CCO the three
    // sums are 3, 2 and 1, giving "3,2,1".
    for (const Index n : g.neighbors(i)) h += g.atom(n).element == 1;
    if (!out.empty()) out += ',';
    out += std::to_string(h);
  }
  return out;
}

// Atoms 0 to 2 are C, C and O as written. Hydrogens 3 to 5 belong to atom 0, 6 and 7 to atom 1,
// and 8 to the oxygen.
TEST(FromSmiles, EthanolHasFixedAtomBondAndNeighbourOrder) {
  const Molecule m = parse("CCO");
  // Fatal on a wrong count, since the lines below index atoms up to 8.
  ASSERT_EQ(m.graph.atom_count(), 9u);
  // The written bonds 0–1 and 1–2 come first, then one bond per hydrogen with the heavy atom as
  // its first end.
  const std::vector<std::pair<Index, Index>> bonds = {{0, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 6}, {1, 7}, {2, 8}};
  EXPECT_EQ(bond_list(m.graph), bonds);
  // Neighbours are listed newest bond first. Atom 1 gained its bonds to 0, 2, 6 and 7 in that
  // order, so they read back as 7, 6, 2, 0.
  EXPECT_EQ(m.graph.neighbors(1), (std::vector<Index>{7, 6, 2, 0}));
  EXPECT_EQ(m.graph.neighbors(0), (std::vector<Index>{5, 4, 3, 1}));
  for (Index i = 0; i < 3; ++i) EXPECT_EQ(m.graph.atom(i).hybridization, Hybridization::SP3);
  for (Index i = 3; i < 9; ++i) {
    EXPECT_EQ(m.graph.atom(i).element, 1);
    // Added hydrogens keep Unknown, unlike written ones: the [H][H] case further down expects SP3
    // for both atoms.
    EXPECT_EQ(m.graph.atom(i).hybridization, Hybridization::Unknown);
  }
  EXPECT_EQ(m.smiles, "CCO");
}

// The message is compared as a whole, so a change of wording, spacing or quoted character in the
// reader breaks the case.
struct ErrorCase {
  std::string smiles;
  std::string message;
};

class SmilesErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SmilesErrors, ReportExactMessage) {
  const auto r = Molecule::from_smiles(GetParam().smiles);
  // Fatal, because the next line reads the error, which exists only when the read has failed.
  ASSERT_FALSE(r.has_value()) << GetParam().smiles;
  EXPECT_EQ(r.error(), GetParam().message);
}

// The expected texts also fix where reading stops. In "cl" the c is taken as an atom and the l is
// reported alone, in upper case. "[C+H]" fails because a hydrogen count after the charge is not
// accepted. Ring closures fail when they would join an atom to itself (C11) or a pair that is
// already bonded (C1C1). In C12CC12 ring 1 joins atoms 0 and 2, so ring 2, which would join the
// same pair again, is the one named.
INSTANTIATE_TEST_SUITE_P(
    Messages, SmilesErrors,
    ::testing::Values(ErrorCase{"C C", "Unexpected character:  "}, ErrorCase{"C$", "Unexpected character: $"},
                      ErrorCase{"C+", "Unexpected character: +"}, ErrorCase{"C@", "Unexpected character: @"},
                      // A non-ASCII character is shown whole with its code point; a stray byte by its value.
                      ErrorCase{"C\xc3\xa9", "Unexpected character: \xc3\xa9 (U+00E9)"},
                      ErrorCase{"C\xe2\x82\xac", "Unexpected character: \xe2\x82\xac (U+20AC)"},
                      ErrorCase{"C\xc3", "Unexpected character: byte 0xC3"},
                      ErrorCase{"C\xc0\xaf", "Unexpected character: byte 0xC0"},
                      ErrorCase{"CC)CC", "Unexpected character: )"}, ErrorCase{")", "Unexpected character: )"},
                      ErrorCase{"C%1C", "Unexpected character: %"}, ErrorCase{"C%", "Unexpected character: %"},
                      ErrorCase{"Cx", "Unknown element: X"}, ErrorCase{"Cu", "Unknown element: Cu"},
                      ErrorCase{"H", "Unknown element: H"}, ErrorCase{"cl", "Unknown element: L"},
                      ErrorCase{"[", "Unknown bracket element: expected an element symbol, found end of input"},
                      ErrorCase{"[12", "Unknown bracket element: expected an element symbol, found end of input"},
                      ErrorCase{"[]", "Unknown bracket element: expected an element symbol, found ]"},
                      ErrorCase{"[+]", "Unknown bracket element: expected an element symbol, found +"},
                      ErrorCase{"[[[", "Unknown bracket element: expected an element symbol, found ["},
                      ErrorCase{"[Xx]", "Unknown bracket element: Xx"},
                      ErrorCase{"[Tc]", "Unknown bracket element: Tc"},
                      ErrorCase{"[x]", "Unknown bracket element: X"}, ErrorCase{"[C", "Expected ']'"},
                      ErrorCase{"[C+H]", "Expected ']'"}, ErrorCase{"[CH3:1]", "Expected ']'"},
                      ErrorCase{"[se]", "Expected ']'"}, ErrorCase{"C(C", "Expected ')'"},
                      ErrorCase{"C(C(C)", "Expected ')'"}, ErrorCase{"C1CC", "Unclosed ring bond: 1"},
                      ErrorCase{"C1CC2CC1", "Unclosed ring bond: 2"}, ErrorCase{"C%12CC", "Unclosed ring bond: 12"},
                      ErrorCase{"C11", "Invalid ring closure: 1"}, ErrorCase{"C1C1", "Invalid ring closure: 1"},
                      ErrorCase{"C12CC12", "Invalid ring closure: 2"},
                      ErrorCase{"C" + std::string(1001, '(') + "C", "Branches nested deeper than 1000"}));

// Together with the error case of 1001 open branches, this pins the limit from both sides: depth
// 1000 is still read.
TEST(FromSmiles, DeepButBoundedNestingParses) {
  std::string s = "C";
  for (int i = 0; i < 1000; ++i) s += "(C";
  s += std::string(1000, ')');
  const Molecule m = parse(s);
  // The nested branches form one chain of 1001 carbons. The 999 inner ones carry two hydrogens and
  // the two ends three, so 1998 + 6 = 2004, which is 2 · 1000 + 4.
  EXPECT_EQ(m.graph.atom_count(), 1001u + 2u * 1000u + 4u);
}

// Both counts include added hydrogens and cover only the fragment that is kept, not the whole
// text.
struct GraphCase {
  std::string smiles;
  size_t atoms;
  size_t bonds;
};

class AtomAndBondCounts : public ::testing::TestWithParam<GraphCase> {};

TEST_P(AtomAndBondCounts, IncludeAddedHydrogensOfLargestFragment) {
  const Molecule m = parse(GetParam().smiles);
  EXPECT_EQ(m.graph.atom_count(), GetParam().atoms);
  EXPECT_EQ(m.graph.bond_count(), GetParam().bonds);
  // The stored text stays whole even when a fragment was dropped: "C.C" keeps one methane in the
  // graph but both in the string.
  EXPECT_EQ(m.smiles, GetParam().smiles);
}

// The counts follow from the formula: CC(=O)O has 4 written atoms and 4 hydrogens, so 8 atoms, and
// 3 + 4 = 7 bonds. "C0C" and "1CC" both come out as plain ethane, so a ring digit 0 and a digit
// before the first atom add no bond and raise no error. The '*' receives no hydrogens: "*C" has 2
// written atoms plus the 3 on the carbon. In "C(.CCC)C" the propane inside the branch outweighs
// the ethane around it, which gives 11 atoms.
INSTANTIATE_TEST_SUITE_P(Cases, AtomAndBondCounts,
                         ::testing::Values(GraphCase{"", 0, 0}, GraphCase{"C", 5, 4}, GraphCase{"CC(=O)O", 8, 7},
                                           GraphCase{"c1ccccc1", 12, 12}, GraphCase{"c1ccc2ccccc2c1", 18, 19},
                                           GraphCase{"C0C", 8, 7},
                                           GraphCase{"1CC", 8, 7}, GraphCase{"C.C", 5, 4},
                                           GraphCase{"[NH4+]", 5, 4}, GraphCase{"[C]", 5, 4},
                                           GraphCase{"[Na+]", 1, 0}, GraphCase{"[H][H]", 2, 1},
                                           GraphCase{"[Fe+2]", 1, 0}, GraphCase{"*C", 5, 4},
                                           GraphCase{"C=1CCCCC1", 16, 16},
                                           // a branch opened before any atom bonds to nothing:
                                           // the text falls apart without a '.'
                                           GraphCase{"(C)CC", 8, 7}, GraphCase{"-(CC)C", 8, 7},
                                           GraphCase{"(CC)(CCC)C", 11, 10}, GraphCase{"C(.CCC)C", 11, 10}));

TEST(FromSmiles, BondOrdersFollowSymbolsAndRingClosures) {
  const Molecule benzene = parse("c1ccccc1");
  // Bonds 0 to 5 are the ring itself, since written bonds are numbered before those to hydrogens.
  for (size_t e = 0; e < 6; ++e) EXPECT_EQ(benzene.graph.bond(e).order, BondOrder::Aromatic);
  // A ring closure is stored with the closing atom first and numbered where its closing digit
  // stands, here after the five chain bonds.
  EXPECT_EQ(benzene.graph.endpoints(5), (std::pair<Index, Index>{5, 0}));


  // An order written only at the opening digit still applies to the bond made at the closing
  // digit.
  const Molecule opened_double = parse("C=1CCCCC1");
  EXPECT_EQ(opened_double.graph.bond(opened_double.graph.find_bond(5, 0)).order, BondOrder::Double);
  // The two ends state different orders, '=' at the opening and '#' at the closing digit. This is
  // no error: the closing end wins.
  const auto closed_triple = Molecule::from_smiles("C=1CCCCC#1");
  ASSERT_TRUE(closed_triple);
  EXPECT_EQ(closed_triple->graph.bond(closed_triple->graph.find_bond(5, 0)).order, BondOrder::Triple);

  const Molecule acid = parse("CC(=O)O");
  EXPECT_EQ(acid.graph.bond(acid.graph.find_bond(1, 2)).order, BondOrder::Double);
  EXPECT_EQ(acid.graph.bond(acid.graph.find_bond(1, 3)).order, BondOrder::Single);

  // The doubled backslash is one character in the text. '/' is kept as Up and '\' as Down on the
  // bond where it was written, and the double bond between them stays without a direction.
  const Molecule directed = parse("F/C=C\\F");
  EXPECT_EQ(directed.graph.bond(0).direction, BondDirection::Up);
  EXPECT_EQ(directed.graph.bond(1).direction, BondDirection::None);
  EXPECT_EQ(directed.graph.bond(2).direction, BondDirection::Down);
}

// Atoms a and b of a SMILES and the order the bond between them must get.
struct BondOrderCase {
  const char* smiles;
  Index a;
  Index b;
  BondOrder order;
};
class AromaticBondOrders : public ::testing::TestWithParam<BondOrderCase> {};

TEST_P(AromaticBondOrders, AreAromaticOnRingsAndSingleOffThemOrWhenWritten) {
  const auto& c = GetParam();
  const Molecule m = parse(c.smiles);
  const Index e = m.graph.find_bond(c.a, c.b);
  // Atoms that share no bond give kNone, which must not be used as a bond index below.
  ASSERT_NE(e, MolGraph::kNone);
  EXPECT_EQ(m.graph.bond(e).order, c.order) << c.smiles;
}

// Two conditions make an unmarked or ':' bond between aromatic atoms aromatic here: both ends are
// aromatic and the bond lies on a ring. In c1ccccc1c1ccccc1 the rings are atoms 0–5 and 6–11, so
// the link 5–6 is single while 6–7 is aromatic. A written '-' wins even on a ring: the fluorene
// link 4–6 lies on the five-membered ring and is still single.
INSTANTIATE_TEST_SUITE_P(
    Cases, AromaticBondOrders,
    ::testing::Values(BondOrderCase{"c1ccccc1-c1ccccc1", 5, 6, BondOrder::Single},  // written '-'
                      BondOrderCase{"c1ccccc1c1ccccc1", 5, 6, BondOrder::Single},   // biaryl on no ring
                      BondOrderCase{"c1ccccc1c1ccccc1", 6, 7, BondOrder::Aromatic},
                      BondOrderCase{"c1ccc2c(c1)-c1ccccc1-2", 3, 11, BondOrder::Single},  // closure with '-'
                      BondOrderCase{"c1cccc2c1cccc2", 4, 9, BondOrder::Aromatic},  // fused, by closure
                      BondOrderCase{"c1cccc2c1cccc2", 4, 5, BondOrder::Aromatic},
                      BondOrderCase{"c1ccccc1:c1ccccc1", 5, 6, BondOrder::Single},  // ':' on no ring
                      BondOrderCase{"c1ccc2c(c1)-c1ccccc1C2", 4, 6, BondOrder::Single},  // fluorene link
                      BondOrderCase{"Cc1ccccc1", 0, 1, BondOrder::Single}));

TEST(FromSmiles, BracketAtomsKeepChargeHydrogensAndChirality) {
  const Molecule carbanion = parse("[13CH3-]");
  EXPECT_EQ(carbanion.graph.atom(0).element, 6);
  EXPECT_EQ(carbanion.graph.atom(0).formal_charge, -1);
  // Holds the count written inside the bracket; the isotope number before the symbol does not
  // disturb it.
  EXPECT_EQ(carbanion.graph.atom(0).hydrogen_count, 3);
  EXPECT_EQ(parse("[Fe+2]").graph.atom(0).formal_charge, 2);
  // Repeated signs add up, so three minus signs give -3, while a sign followed by a digit, as in
  // the line above, takes its size from the digit.
  EXPECT_EQ(parse("[O---]").graph.atom(0).formal_charge, -3);
  const Molecule ammonium = parse("[NH4+]");
  EXPECT_EQ(ammonium.graph.atom(0).hydrogen_count, 4);
  EXPECT_EQ(ammonium.graph.atom(0).formal_charge, 1);
  // The two texts differ only in the mark, so '@@' must give Clockwise and '@' Anticlockwise with
  // the same neighbours in the same order.
  EXPECT_EQ(parse("F[C@@H](Cl)Br").graph.atom(1).chirality, Chirality::Clockwise);
  EXPECT_EQ(parse("F[C@H](Cl)Br").graph.atom(1).chirality, Chirality::Anticlockwise);
}

struct HybridCase {
  std::string smiles;
  // Expected values for the leading atoms, matched by index. The list may be shorter than the
  // molecule, as in "OS(=O)(=O)O" with two entries for five written atoms; the remaining atoms are
  // then not checked.
  std::vector<Hybridization> heavy;
};

class Hybridizations : public ::testing::TestWithParam<HybridCase> {};

TEST_P(Hybridizations, FollowBondsOfEachAtom) {
  const Molecule m = parse(GetParam().smiles);
  for (size_t i = 0; i < GetParam().heavy.size(); ++i)
    EXPECT_EQ(m.graph.atom(i).hybridization, GetParam().heavy[i]) << GetParam().smiles << " atom " << i;
}

using H = Hybridization;
// An O or N with only single bonds is SP2 when it sits beside a C=O or an aromatic ring: the OH
// oxygen of CC(=O)O and the oxygen of c1ccccc1O, against SP3 in COC. A trigonal boron does not
// have this effect, so the oxygens of OB(O)O stay SP3. The groups below pin the exceptions, where
// the number of neighbours, a lone pair or the ring shape decides.
INSTANTIATE_TEST_SUITE_P(Cases, Hybridizations,
                         ::testing::Values(HybridCase{"CC(=O)O", {H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"C#N", {H::SP, H::SP}}, HybridCase{"C=C=C", {H::SP2, H::SP, H::SP2}},
                                           HybridCase{"CC(=O)N", {H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"COC", {H::SP3, H::SP3, H::SP3}},
                                           HybridCase{"c1ccccc1O", {H::SP2, H::SP2, H::SP2, H::SP2, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"[H][H]", {H::SP3, H::SP3}}, HybridCase{"*", {H::SP3}},
                                           HybridCase{"[nH]1cccc1", {H::SP2}},
                                           // Double bonds and the neighbours the text writes decide
                                           // together: four neighbours are tetrahedral, a P or S
                                           // with three keeps its lone pair.
                                           HybridCase{"CS(=O)(=O)N", {H::SP3, H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"CS(=O)(=O)O", {H::SP3, H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"CS(=O)C", {H::SP3, H::SP3, H::SP2, H::SP3}},
                                           HybridCase{"OP(=O)(O)O", {H::SP2, H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"CP(=O)(C)C", {H::SP3, H::SP3, H::SP2, H::SP3, H::SP3}},
                                           HybridCase{"OS(=O)(=O)O", {H::SP2, H::SP3}},
                                           HybridCase{"[O-][Cl+3]([O-])([O-])=O", {H::SP2, H::SP3}},
                                           // Two double bonds: linear without a lone pair
                                           // (CO2, azide N+, ketene, carbodiimide, allene),
                                           // bent with one (SO2, SeO2, TeO2, R-N=S=O,
                                           // R-N=S=N-R, N=S=N in a ring).
                                           HybridCase{"O=C=O", {H::SP2, H::SP, H::SP2}},
                                           HybridCase{"N=[N+]=[N-]", {H::SP2, H::SP, H::SP2}},
                                           HybridCase{"CN=[N+]=[N-]", {H::SP3, H::SP2, H::SP, H::SP2}},
                                           HybridCase{"C=C=O", {H::SP2, H::SP, H::SP2}},
                                           HybridCase{"CN=C=NC", {H::SP3, H::SP2, H::SP, H::SP2, H::SP3}},
                                           HybridCase{"CC=C=CC", {H::SP3, H::SP2, H::SP, H::SP2, H::SP3}},
                                           // A neutral boron with three neighbours is trigonal
                                           // (empty p orbital), a borate tetrahedral.
                                           HybridCase{"OB(O)O", {H::SP3, H::SP2, H::SP3, H::SP3}},
                                           HybridCase{"FB(F)F", {H::SP3, H::SP2, H::SP3, H::SP3}},
                                           HybridCase{"F[B-](F)(F)F", {H::SP3, H::SP3, H::SP3, H::SP3, H::SP3}},
                                           HybridCase{"O=S=O", {H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"O=[Se]=O", {H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"O=[Te]=O", {H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"CN=S=O", {H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"O=S=Nc1ccccc1", {H::SP2, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"CN=S=NC", {H::SP3, H::SP2, H::SP2, H::SP2, H::SP3}},
                                           HybridCase{"c1ccc2c(c1)N=S=N2", {H::SP2, H::SP2, H::SP2, H::SP2, H::SP2,
                                                                            H::SP2, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"CN(=O)=O", {H::SP3, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"O=S(=O)=O", {H::SP2, H::SP2, H::SP2, H::SP2}},
                                           HybridCase{"[SH2](=O)=O", {H::SP3}},
                                           HybridCase{"CN=O", {H::SP3, H::SP2, H::SP2}},
                                           HybridCase{"CC(C)=[N+](C)C", {H::SP3, H::SP2, H::SP3, H::SP2}},
                                           HybridCase{"OS(=O)O", {H::SP2, H::SP3, H::SP2, H::SP2}},
                                           // A bridgehead N of a small bicycle stays pyramidal
                                           // beside a double bond (2-benzylidenequinuclidin-3-one,
                                           // 2-quinuclidone); a fused N (a bicyclic lactam, an
                                           // indolizine) is conjugated.
                                           HybridCase{"C=C1C(=O)C2CCN1CC2", {H::SP2, H::SP2, H::SP2, H::SP2, H::SP3,
                                                                             H::SP3, H::SP3, H::SP3}},
                                           HybridCase{"O=C1CC2CCN1CC2", {H::SP2, H::SP2, H::SP3, H::SP3, H::SP3,
                                                                         H::SP3, H::SP3}},
                                           HybridCase{"O=C1CCC2CCCN12", {H::SP2, H::SP2, H::SP3, H::SP3, H::SP3,
                                                                         H::SP3, H::SP3, H::SP3, H::SP2}},
                                           HybridCase{"c1ccn2cccc2c1", {H::SP2, H::SP2, H::SP2, H::SP2}}));

struct HydrogenCase {
  std::string smiles;
  std::string counts;  // hydrogens on each heavy atom, in written order
};

class HydrogenCounts : public ::testing::TestWithParam<HydrogenCase> {};

TEST_P(HydrogenCounts, AgreeWithIndependentToolkit) {
  // The string has one number per written atom: "3,0,0,1" for CC(=O)O means three on the methyl
  // carbon, none on the carbonyl carbon and its oxygen, one on the last oxygen.
  EXPECT_EQ(hydrogen_counts(parse(GetParam().smiles).graph), GetParam().counts) << GetParam().smiles;
}

// Reference: RDKit 2026.09.3 total hydrogen counts, made by
// scripts/reference/rdkit_hydrogen_counts.py.
INSTANTIATE_TEST_SUITE_P(
    Rdkit, HydrogenCounts,
    ::testing::Values(
        HydrogenCase{"C", "4"}, HydrogenCase{"CC", "3,3"}, HydrogenCase{"CCC", "3,2,3"},
        HydrogenCase{"CC(C)C", "3,1,3,3"}, HydrogenCase{"CC(C)(C)C", "3,0,3,3,3"},
        HydrogenCase{"C1CCCCC1", "2,2,2,2,2,2"}, HydrogenCase{"C1CC1", "2,2,2"}, HydrogenCase{"CO", "3,1"},
        HydrogenCase{"CCO", "3,2,1"}, HydrogenCase{"CC(O)C", "3,1,1,3"}, HydrogenCase{"OCCO", "1,2,2,1"},
        HydrogenCase{"CC(C)(C)O", "3,0,3,3,1"}, HydrogenCase{"C=O", "2,0"}, HydrogenCase{"CC=O", "3,1,0"},
        HydrogenCase{"CC(=O)C", "3,0,0,3"}, HydrogenCase{"CC(=O)O", "3,0,0,1"},
        HydrogenCase{"OC(=O)C(=O)O", "1,0,0,0,0,1"}, HydrogenCase{"OC(=O)c1ccccc1", "1,0,0,0,1,1,1,1,1"},
        HydrogenCase{"CC(=O)N", "3,0,0,2"}, HydrogenCase{"CN(C)C=O", "3,0,3,1,0"},
        HydrogenCase{"NC(=O)N", "2,0,0,2"}, HydrogenCase{"CCN", "3,2,2"}, HydrogenCase{"CNC", "3,1,3"},
        HydrogenCase{"CN(C)C", "3,0,3,3"}, HydrogenCase{"CC#N", "3,0,0"}, HydrogenCase{"C#C", "1,1"},
        HydrogenCase{"C=C", "2,2"}, HydrogenCase{"C=CC=C", "2,1,1,2"}, HydrogenCase{"c1ccccc1", "1,1,1,1,1,1"},
        HydrogenCase{"Cc1ccccc1", "3,0,1,1,1,1,1"}, HydrogenCase{"Oc1ccccc1", "1,0,1,1,1,1,1"},
        HydrogenCase{"Nc1ccccc1", "2,0,1,1,1,1,1"}, HydrogenCase{"c1ccc2ccccc2c1", "1,1,1,0,1,1,1,1,0,1"},
        HydrogenCase{"c1ccncc1", "1,1,1,0,1,1"}, HydrogenCase{"c1cc[nH]c1", "1,1,1,1,1"},
        HydrogenCase{"c1ccoc1", "1,1,1,0,1"}, HydrogenCase{"c1ccsc1", "1,1,1,0,1"},
        HydrogenCase{"c1ccc2[nH]ccc2c1", "1,1,1,0,1,1,1,0,1"}, HydrogenCase{"c1cnc[nH]1", "1,1,0,1,1"},
        HydrogenCase{"c1ncncn1", "1,0,1,0,1,0"}, HydrogenCase{"CCOCC", "3,2,0,2,3"},
        HydrogenCase{"CCOC(=O)C", "3,2,0,0,0,3"}, HydrogenCase{"CS", "3,1"}, HydrogenCase{"CSC", "3,0,3"},
        HydrogenCase{"CS(=O)C", "3,0,0,3"}, HydrogenCase{"CCl", "3,0"}, HydrogenCase{"ClC(Cl)Cl", "0,1,0,0"},
        HydrogenCase{"FC(F)(F)C(=O)O", "0,0,0,0,0,0,1"},
        HydrogenCase{"CC(=O)Oc1ccccc1C(=O)O", "3,0,0,0,0,1,1,1,1,0,0,0,1"},
        HydrogenCase{"CN1C=NC2=C1C(=O)N(C(=O)N2C)C", "3,0,1,0,0,0,0,0,0,0,0,0,3,3"}));

TEST(FromSmiles, AddsHydrogensAfterWrittenAtomsInAtomOrder) {
  const Molecule m = parse("CCO");
  // The oxygen's hydrogen has index 8, the last one, because the five on the carbons were numbered
  // before it.
  EXPECT_EQ(m.graph.neighbors(2), (std::vector<Index>{8, 1}));
  const Molecule bracket = parse("[C]");  // filled to the default valence
  EXPECT_EQ(bracket.graph.degree(0), 4u);
  // The negative charge uses up the one valence of chlorine, so nothing is filled in, unlike the
  // neutral [C] above.
  EXPECT_EQ(parse("[Cl-]").graph.atom_count(), 1u);
}

TEST(FromSmiles, KeepsLargestFragmentLastOnTies) {
  // Each fragment has a single atom. On this tie the later one is kept, so the graph holds the
  // chloride (element 17) and not the sodium.
  const Molecule salt = parse("[Na+].[Cl-]");
  ASSERT_EQ(salt.graph.atom_count(), 1u);
  EXPECT_EQ(salt.graph.atom(0).element, 17);
  EXPECT_EQ(salt.graph.atom(0).formal_charge, -1);
  EXPECT_EQ(salt.smiles, "[Na+].[Cl-]");

  const Molecule ethane = parse("O.CC");
  ASSERT_EQ(ethane.graph.atom_count(), 8u);
  // The kept atoms are renumbered from 0. The carbons are atoms 1 and 2 of the text but 0 and 1 of
  // the graph, and the bond list below uses these new indices.
  EXPECT_EQ(ethane.graph.atom(0).element, 6);
  EXPECT_EQ(ethane.graph.atom(1).element, 6);
  for (Index i = 2; i < 8; ++i) EXPECT_EQ(ethane.graph.atom(i).element, 1);
  const std::vector<std::pair<Index, Index>> bonds = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 5}, {1, 6}, {1, 7}};
  EXPECT_EQ(bond_list(ethane.graph), bonds);
}

// The atom index and the expected order refer to the finished graph, after smaller fragments are
// dropped and hydrogens are added.
struct WrittenCase {
  std::string smiles;
  Index atom;
  std::vector<Index> order;
};

class WrittenNeighbourOrder : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenNeighbourOrder, ListsPrecedingHydrogenRingBranchFollowing) {
  const Molecule m = parse(GetParam().smiles);
  const auto* order = m.written_order(GetParam().atom);
  // No record for the atom shows up as a null pointer, which must stop the test before it is
  // dereferenced.
  ASSERT_NE(order, nullptr) << GetParam().smiles;
  EXPECT_EQ(*order, GetParam().order) << GetParam().smiles;
  // Each text marks one centre, and only that atom may have a record.
  EXPECT_EQ(m.written_neighbors.size(), 1u);
}

// In F[C@H](Cl)Br the centre 1 sees F 0, its hydrogen 4, Cl 2 and Br 3. A ring partner stands
// where the digit is written, not where the partner appears in the text: in C[C@H]1CCCCO1 the
// closing oxygen 6 comes before the next carbon 2. With two digits, as in N[C@@]12CCC1CC2, the
// partners follow digit order: 4 closes ring 1 and 6 closes ring 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenNeighbourOrder,
    ::testing::Values(WrittenCase{"F[C@H](Cl)Br", 1, {0, 4, 2, 3}}, WrittenCase{"[C@@H](F)(Cl)Br", 0, {4, 1, 2, 3}},
                      WrittenCase{"[C@](F)(Cl)Br", 0, {4, 1, 2, 3}},  // the implicit hydrogen stands in for H
                      WrittenCase{"C[C@H]1CCCCO1", 1, {0, 10, 6, 2}}, WrittenCase{"C1CCCC[C@@H]1C", 5, {4, 17, 0, 6}},
                      WrittenCase{"N[C@@]12CCC1CC2", 1, {0, 4, 6, 2}},
                      // The dropped water renumbers the kept atoms.
                      WrittenCase{"O.F[C@H](Cl)Br", 1, {0, 4, 2, 3}},
                      // Three neighbours and no hydrogen: the atom itself (its lone
                      // pair) right after the first written neighbour.
                      WrittenCase{"C[S@](=O)c1ccccc1", 1, {0, 1, 2, 3}},
                      WrittenCase{"[S@](C)(=O)c1ccccc1", 0, {1, 0, 2, 3}},
                      WrittenCase{"O=[S@@]1CCc2ccccc21", 1, {0, 1, 9, 2}}));

TEST(FromSmiles, GivesIdenticalGraphsOnManyThreads) {
  const std::vector<std::string> inputs = {"CCO", "c1ccc2[nH]ccc2c1", "CC(=O)Oc1ccccc1C(=O)O", "F[C@H](Cl)Br",
                                           "[Na+].[Cl-]", "C1CC2CCC1CC2"};
  // The worker body calls from_smiles directly, so no gtest check runs inside it. It also uses the
  // result unchecked, so the texts in inputs must all be valid.
  const auto results = base::platform::parallel_map<std::string>(64, 1, [&](size_t i) {
    const auto m = Molecule::from_smiles(inputs[i % inputs.size()]);
    std::string s = hydrogen_counts(m->graph);
    // Appends the bonds to the hydrogen counts, so CCO starts as "3,2,1;0-1;1-2;0-3". Equal
    // strings mean the same counts, bond order and endpoint order.
    for (const auto& [a, b] : bond_list(m->graph)) s += ";" + std::to_string(a) + "-" + std::to_string(b);
    return s;
  });
  for (size_t i = 0; i < results.size(); ++i) {
    // The reference is read afterwards on the test's own thread. It must pick its input with the
    // same remainder as the workers, or results would be compared with another molecule.
    const Molecule m = parse(inputs[i % inputs.size()]);
    std::string s = hydrogen_counts(m.graph);
    for (const auto& [a, b] : bond_list(m.graph)) s += ";" + std::to_string(a) + "-" + std::to_string(b);
    EXPECT_EQ(results[i], s);
  }
}

namespace reader_poll {
// Counts the polls of the current read. It is shared by all cases of LongRead and must be set back
// to 0 before each measured read.
size_t calls = 0;
size_t stop_at = 0;  // 0: never
// Returns true on exactly the call numbered stop_at. The count is raised before it is compared, so
// it is already 1 at the first poll and does not match a stop_at of 0.
bool poll() { return ++calls == stop_at; }
}  // namespace reader_poll

// Joins n units with joint between them, and a non-empty last takes the place of the final unit:
// ("ab", 3, "z", ".") gives "ab.ab.z". The loop writes n - 1 units and the return adds one more,
// so n = 0 still gives one unit; writing the bound as i + 1 < n avoids an unsigned wrap there.
std::string repeated(const std::string& unit, size_t n, const std::string& last = "", const std::string& joint = "") {
  std::string out;
  for (size_t i = 0; i + 1 < n; ++i) out += unit + joint;
  return out + (last.empty() ? unit : last);
}

// Texts of 20 000 ring systems on the reader's slow path (Kekulé pairing and
// aromaticity perception): each takes the reader many thousand atoms between
// the end of parsing and its result, which a stop request must be able to cut
// short, and an unraised request must not change.
class LongRead : public ::testing::TestWithParam<std::string> {};

TEST_P(LongRead, PollsAndStopsWithoutChangingTheGraph) {
  using namespace reader_poll;
  // Read before any scope exists, so this graph is the reference that both later comparisons use.
  const Molecule plain = parse(GetParam());
  {
    base::platform::StopFlag stop;
    // The scope lasts to the end of this block, so the reads before and after it do not run under
    // this poll function.
    base::platform::InterruptScope scope(&stop, &poll);
    calls = 0;
    stop_at = 0;
    const Molecule polled = parse(GetParam());
    EXPECT_EQ(testing_support::describe_graph(polled.graph), testing_support::describe_graph(plain.graph));
    // a poll every few thousand atoms (each written atom takes one to three bytes)
    EXPECT_GT(calls, GetParam().size() / 8192);
  }
  {
    base::platform::StopFlag stop;
    base::platform::InterruptScope scope(&stop, &poll);
    calls = 0;
    // The block above has shown that far more than two polls happen, so the second one is sure to
    // come and falls while the read is under way.
    stop_at = 2;
    // A stop must leave as an exception and not as an error result, which a caller could mistake
    // for a bad SMILES.
    EXPECT_THROW((void)Molecule::from_smiles(GetParam()), base::platform::Interrupted);
  }
  // A stopped read leaves nothing behind for the next one.
  EXPECT_EQ(testing_support::describe_graph(parse(GetParam()).graph), testing_support::describe_graph(plain.graph));
}

// The dot-joined texts hold 20 000 fragments of equal size, of which one is kept. The other two
// are single molecules whose units are bonded in a row, so their last unit is written without the
// branch that leads on to a next one. The phenylene chain alone has 6 · 20 000 = 120 000 carbons
// in one piece.
INSTANTIATE_TEST_SUITE_P(
    RingSystems, LongRead,
    ::testing::Values(repeated("c1cc-ccc1", 20000, "", "."),                                     // dot-joined, split
                      repeated("C1=CC=C2C(=C1)C=CC1=CC=CC=C21", 20000, "", "."),                 // phenanthrenes
                      repeated("C1=CC=C(C=C1)", 20000, "C1=CC=CC=C1"),                           // poly-p-phenylene
                      repeated("c1ccc2ccc(c2cc1)", 20000, "c1ccc2cccc2cc1")));                   // linked azulenes

}  // namespace
}  // namespace tessanor
