/*
 * Checks three steps of SMIRKS handling: cutting the text into reactant and product patterns,
 * tabulating the mapped atoms of a pattern, and matching patterns against a molecule. Parsing
 * treats the components as text and compares the atom maps of the two sides; apply_transform and
 * apply_smirks then turn matches into tables from map number to molecule atom and into messages.
 * Expected values are exact, including error wording.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chem/smirks/smirks.hpp"

namespace tessanor::chem::smirks {
namespace {

using Strings = std::vector<std::string>;

struct SplitCase {
  std::string smirks;
  Strings reactants;
  Strings products;
};

class SmirksSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(SmirksSplit, CutsSidesIntoComponents) {
  auto t = parse_smirks(GetParam().smirks);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->reactant_smarts, GetParam().reactants);
  EXPECT_EQ(t->product_smarts, GetParam().products);
  // The stored text is the input as given, with the outer white space that the components lose.
  EXPECT_EQ(t->smirks, GetParam().smirks);
}

// Each side is trimmed at its ends and then cut at its dots. White space beside a dot therefore
// stays, as in "C " and " C", and neighbouring or outer dots leave empty components. "C>>>C" is
// cut at the first ">>", so the third '>' goes to the product. Whether a component is valid SMARTS
// is not checked here: "[C:" passes.
INSTANTIATE_TEST_SUITE_P(
    Texts, SmirksSplit,
    testing::Values(SplitCase{"[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]", {"[C:1](=O)[OH:2]"}, {"[C:1](=O)[O-:2]"}},
                    SplitCase{" C>>C ", {"C"}, {"C"}}, SplitCase{"\t\nC>>C\r", {"C"}, {"C"}},
                    // U+00A0 and U+3000 are white space; the text itself is kept whole.
                    SplitCase{"\xc2\xa0" "C>>C\xe3\x80\x80", {"C"}, {"C"}},
                    SplitCase{"C.C>>CC", {"C", "C"}, {"CC"}}, SplitCase{"C..C>>C", {"C", "", "C"}, {"C"}},
                    SplitCase{".C>>C.", {"", "C"}, {"C", ""}}, SplitCase{"C . C>>C", {"C ", " C"}, {"C"}},
                    SplitCase{"C>>>C", {"C"}, {">C"}}, SplitCase{"CC>>C=C", {"CC"}, {"C=C"}},
                    SplitCase{"[C:+3]>>[C:3]", {"[C:+3]"}, {"[C:3]"}}, SplitCase{"[C:>>C", {"[C:"}, {"C"}},
                    // A ']' inside a recursive primitive ends the bracket for the scan.
                    SplitCase{"[$([C:1])]>>[C:1]", {"[$([C:1])]"}, {"[C:1]"}},
                    SplitCase{"[C:1][C:2]>>[C:2][C:1]", {"[C:1][C:2]"}, {"[C:2][C:1]"}}));

struct ErrorCase {
  std::string smirks;
  std::string message;
};

class SmirksError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SmirksError, RefusesWithMessage) {
  auto t = parse_smirks(GetParam().smirks);
  // Fatal, because the error read below exists only after a refusal.
  ASSERT_FALSE(t) << GetParam().smirks;
  EXPECT_EQ(t.error(), GetParam().message);
}

// The checks run in a fixed order: separator, empty sides, duplicate maps, then equal map sets.
// "[C:1][C:1]>>[C:1]" is thus reported as a duplicate although both sets are {1}, and when both
// sides repeat a map the reactant is named. A duplicate counts across the dot-separated components
// of one side. Sets are printed in numeric order, so 10, 9, 100 appear as {9, 10, 100}. A map that
// is not all digits, or is too large, counts as no map at all.
INSTANTIATE_TEST_SUITE_P(
    Texts, SmirksError,
    testing::Values(
        ErrorCase{"CC", "SMIRKS must contain exactly one '>>' separator"},
        ErrorCase{"A>>B>>C", "SMIRKS must contain exactly one '>>' separator"},
        ErrorCase{"", "SMIRKS must contain exactly one '>>' separator"},
        ErrorCase{">>C", "SMIRKS reactant and product parts must be non-empty"},
        ErrorCase{"C>>", "SMIRKS reactant and product parts must be non-empty"},
        ErrorCase{"  >>C", "SMIRKS reactant and product parts must be non-empty"},
        ErrorCase{"C>>\xe2\x80\x83", "SMIRKS reactant and product parts must be non-empty"},
        ErrorCase{"[C:1][C:1]>>[C:1]", "duplicate atom map :1 in pattern '[C:1][C:1]'"},
        ErrorCase{"[C:1]>>[C:1].[O:1]", "duplicate atom map :1 in pattern '[C:1].[O:1]'"},
        ErrorCase{"[C:2][C:2]>>[C:1][C:1]", "duplicate atom map :2 in pattern '[C:2][C:2]'"},
        ErrorCase{"[C:1][C:2]>>[C:1]",
                  "SMIRKS atom maps are not bijective: reactant maps {1, 2} vs product maps {1}"},
        ErrorCase{"[C:10][C:9][C:100]>>[C:1]",
                  "SMIRKS atom maps are not bijective: reactant maps {9, 10, 100} vs product maps {1}"},
        ErrorCase{"C>>[C:1]", "SMIRKS atom maps are not bijective: reactant maps {} vs product maps {1}"},
        ErrorCase{"[C:3a]>>[C:3]", "SMIRKS atom maps are not bijective: reactant maps {} vs product maps {3}"},
        ErrorCase{"[C:+]>>[C:1]", "SMIRKS atom maps are not bijective: reactant maps {} vs product maps {1}"},
        ErrorCase{"[C:99999999999999999999]>>[C:1]",
                  "SMIRKS atom maps are not bijective: reactant maps {} vs product maps {1}"},
        // An unterminated bracket loses its last character from the map text.
        ErrorCase{"[C:12>>[C:12]", "SMIRKS atom maps are not bijective: reactant maps {1} vs product maps {12}"}));

TEST(SmirksAtomMaps, RecordsOrdinalsOfMappedAtoms) {
  auto t = collect_atom_maps("[CH3:4]C(=O)c1ccn[n:7]1.[O:1]");
  ASSERT_TRUE(t);
  // Ordinals count every atom of the pattern, mapped or not, and run on across the dot. After
  // [CH3:4] at 0 come C, O, c, c, c and n at 1 to 6, so [n:7] is 7 and [O:1] is 8.
  EXPECT_EQ(*t, (AtomMapTable{{4, 0}, {7, 7}, {1, 8}}));
  // This is the largest unsigned 64-bit value, and it must still be read as a map.
  auto m = collect_atom_maps("[C:18446744073709551615]");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, (AtomMapTable{{18446744073709551615ull, 0}}));
}

TEST(SmirksApply, TablesFollowMatchOrderAndLaterMapsWin) {
  const Molecule ethanol = *Molecule::from_smiles("CCO");
  auto t = apply_transform(ethanol, "[C:2][C:1]");
  ASSERT_TRUE(t);
  // One table per match, from map number to molecule atom. The pattern's first atom carries map 2,
  // so the match on atoms 0, 1 gives 2→0 and 1→1, and the reverse match swaps them.
  EXPECT_EQ(*t, (std::vector<MappedAtoms>{{{2, 0}, {1, 1}}, {{2, 1}, {1, 0}}}));
  auto same = apply_transform(ethanol, "[C:1][O:1]");
  ASSERT_TRUE(same);
  // The carbon is atom 1 and the oxygen atom 2. Both carry map 1, and the later pattern atom
  // overwrites the earlier. Unlike parse_smirks, this call does not refuse the repeated map.
  EXPECT_EQ(*same, (std::vector<MappedAtoms>{{{1, 2}}}));
  auto first = apply_transform(ethanol, "*~*", 1);
  ASSERT_TRUE(first);
  // The limit of 1 leaves a single match. It has no mapped atoms, yet it still yields an entry, an
  // empty table, so the number of tables equals the number of matches.
  EXPECT_EQ(*first, (std::vector<MappedAtoms>{{}}));
  auto bad = apply_transform(ethanol, "C=");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unexpected end");
}

TEST(SmirksApply, ReportsFirstMatchOfEachComponent) {
  auto r = apply_smirks("[C:1](=O)[OH:2]>>[C:1](=O)[O-:2]", "CC(=O)O");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->success);
  EXPECT_EQ(r->n_transforms, 1u);
  // The product is the product pattern's own text with its maps, not a SMILES of a changed
  // molecule.
  EXPECT_EQ(r->products, Strings{"[C:1](=O)[O-:2]"});
  // Only mapped atoms are counted: :1 and :2, but not the unmapped oxygen of the C=O.
  EXPECT_EQ(r->messages, Strings{"Transform applied: 2 atoms mapped"});
  // A symmetric pattern on a long chain has a huge number of embeddings; only
  // the first one is looked for.
  auto big = apply_smirks("[C:1]~*~*~*~*~*~*~*~*~*~*~*>>[C:1]", std::string(400, 'C'));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->messages, Strings{"Transform applied: 1 atoms mapped"});
}

}  // namespace
}  // namespace tessanor::chem::smirks
