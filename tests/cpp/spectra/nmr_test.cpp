// NMR nucleus model, empirical shifts, proton couplings, line spectrum and
// HOSE codes. Expected numbers are worked out by hand from the rule tables
// (noted beside each row) or from analytic line shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "spectra/nmr/coupling.hpp"
#include "spectra/nmr/hose.hpp"
#include "spectra/nmr/lines.hpp"
#include "spectra/nmr/nucleus.hpp"
#include "spectra/nmr/shifts.hpp"

namespace tessanor::spectra::nmr {
namespace {

// Shared by the tests below. The text must parse, since the result is dereferenced right after the
// check; the molecule is moved out of the temporary result. Hydrogens become atoms of their own,
// which is why "C" yields five atom indices.
Molecule mol(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  EXPECT_TRUE(m.has_value()) << smiles;
  return std::move(*m);
}

// ---------------------------------------------------------------- nuclei

struct ParseCase {
  const char* text;
  // An empty value means that the text must be refused.
  std::optional<Nucleus::Value> expected;
};

class NucleusParse : public ::testing::TestWithParam<ParseCase> {};

// Accepted texts are compared by nucleus. For refused ones only the start of the message is
// checked, including the quoted input; the complete label list has its own test.
TEST_P(NucleusParse, AcceptsLabelsNamesAndRejectsTheRest) {
  const auto& c = GetParam();
  const auto parsed = Nucleus::from_str(c.text);
  if (c.expected) {
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(parsed->value(), *c.expected) << c.text;
  } else {
    ASSERT_FALSE(parsed.has_value()) << c.text;
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(parsed.error().rfind(std::string("Unknown nucleus '") + c.text + "'. Supported: 1H, 2H,", 0), 0u);
  }
}

// Case does not matter, '-' and '_' may separate the parts, and the mass number may stand before
// or after the symbol. A symbol or number alone is refused, as are superscript digits and a name
// joined to a mass, such as "carbon13". A plain element name picks one isotope: "nitrogen" gives
// N15 and "tin" gives Sn119.
INSTANTIATE_TEST_SUITE_P(
    Texts, NucleusParse,
    ::testing::Values(ParseCase{"1H", Nucleus::H1}, ParseCase{"1h", Nucleus::H1}, ParseCase{"H1", Nucleus::H1},
                      ParseCase{"h-1", Nucleus::H1}, ParseCase{"Proton", Nucleus::H1},
                      ParseCase{"HYDROGEN", Nucleus::H1}, ParseCase{"deuterium", Nucleus::H2},
                      ParseCase{"2H", Nucleus::H2}, ParseCase{"tritium", Nucleus::H3}, ParseCase{"D", std::nullopt},
                      ParseCase{"²H", std::nullopt}, ParseCase{"C", std::nullopt}, ParseCase{"13", std::nullopt},
                      ParseCase{"", std::nullopt}, ParseCase{"¹³C", std::nullopt}, ParseCase{"13C", Nucleus::C13},
                      ParseCase{"c13", Nucleus::C13}, ParseCase{"13-C", Nucleus::C13},
                      ParseCase{"C_13", Nucleus::C13}, ParseCase{"Aluminium", Nucleus::Al27},
                      ParseCase{"aluminum", Nucleus::Al27}, ParseCase{"wolfram", Nucleus::W183},
                      ParseCase{"arsenico", Nucleus::As75}, ParseCase{"mn55", Nucleus::Mn55},
                      ParseCase{"55Mn", Nucleus::Mn55}, ParseCase{"manganese", Nucleus::Mn55},
                      ParseCase{"nitrogen", Nucleus::N15}, ParseCase{"tin", Nucleus::Sn119},
                      ParseCase{"209bi", Nucleus::Bi209}, ParseCase{"13cc", std::nullopt},
                      ParseCase{"carbon13", std::nullopt}, ParseCase{"Hx", std::nullopt}));

// The message sorts 55Mn between 53Cr and 57Fe, although its ordinal is the last one. The list
// order and the enum order therefore differ at manganese, and code must not use a position in one
// as an index into the other.
TEST(Nucleus, UnknownTextListsEveryLabelWithManganeseByElementNumber) {
  const auto parsed = Nucleus::from_str("Hx");
  ASSERT_FALSE(parsed.has_value());
  const std::string& m = parsed.error();
  EXPECT_EQ(m.rfind("Unknown nucleus 'Hx'. Supported: 1H, 2H, 3H, 3He, 6Li, ", 0), 0u);
  EXPECT_NE(m.find("51V, 53Cr, 55Mn, 57Fe, 59Co"), std::string::npos);
  EXPECT_TRUE(m.ends_with("205Tl, 207Pb, 209Bi"));
  const auto labels = Nucleus::all_labels();
  EXPECT_EQ(labels.size(), 85u);
  // Guards against manganese being listed both at its place by element number and again at its
  // place by ordinal.
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "55Mn"), 1);
}

TEST(Nucleus, EveryLabelAndVariantNameParsesBackToItsNucleus) {
  // Casting the index to Value relies on the enum values running without gaps from 0 to kCount −
  // 1.
  for (size_t i = 0; i < Nucleus::kCount; ++i) {
    const Nucleus n(static_cast<Nucleus::Value>(i));
    EXPECT_EQ(Nucleus::from_str(n.label())->value(), n.value()) << n.label();
    EXPECT_EQ(Nucleus::from_str(n.name())->value(), n.value()) << n.name();
    // The label is the mass number followed by the symbol.
    EXPECT_TRUE(std::string(n.label()).ends_with(n.element_symbol())) << n.label();
    EXPECT_TRUE(std::string(n.display_name()).ends_with(n.element_symbol())) << n.label();
  }
  // Display names use superscript digits and are for output only: from_str refuses "¹³C", so they
  // do not make the round trip that labels and names do.
  EXPECT_STREQ(Nucleus(Nucleus::C13).display_name(), "¹³C");
  EXPECT_STREQ(Nucleus(Nucleus::Hg201).display_name(), "²⁰¹Hg");
  // Ordinals start at zero, so 84 is the last of the 85 nuclei.
  EXPECT_EQ(Nucleus(Nucleus::Mn55).ordinal(), 84u);
}

TEST(Nucleus, DefaultsPerElementAndTolerances) {
  EXPECT_EQ(Nucleus::default_for_element(1)->value(), Nucleus::H1);
  EXPECT_EQ(Nucleus::default_for_element(6)->value(), Nucleus::C13);
  EXPECT_EQ(Nucleus::default_for_element(22)->value(), Nucleus::Ti49);
  EXPECT_EQ(Nucleus::default_for_element(83)->value(), Nucleus::Bi209);
  // Numbers without a default give an empty result, not an error. 0 and 255 are included because
  // the argument is a plain byte that need not be an element.
  for (const uint8_t z : {0, 10, 18, 36, 39, 43, 57, 73, 75, 77, 84, 255})
    EXPECT_FALSE(Nucleus::default_for_element(z).has_value()) << int(z);
  // Every element with a default maps to a nucleus of that element.
  size_t with_default = 0;
  // The counter is an int since a uint8_t would wrap from 255 to 0 and the loop would not end. All
  // 256 inputs are tried, so a default that points to another element is caught wherever it sits.
  for (int z = 0; z < 256; ++z)
    if (const auto n = Nucleus::default_for_element(static_cast<uint8_t>(z))) {
      ++with_default;
      EXPECT_EQ(n->atomic_number(), z);
    }
  EXPECT_EQ(with_default, 58u);
  // This tolerance decides which shifts merge into one signal. Deuterium has the finest of the
  // values checked, 0.001 ppm, and carbon the widest, 0.01 ppm.
  EXPECT_EQ(Nucleus(Nucleus::H2).equivalence_tolerance_ppm(), 0.001);
  EXPECT_EQ(Nucleus(Nucleus::C13).equivalence_tolerance_ppm(), 0.01);
  EXPECT_EQ(Nucleus(Nucleus::N15).equivalence_tolerance_ppm(), 0.005);
  EXPECT_EQ(Nucleus(Nucleus::Mn55).equivalence_tolerance_ppm(), 0.005);
}

TEST(Nucleus, TwentySixNucleiAreNotQuadrupolar) {
  const std::vector<Nucleus::Value> plain{
      Nucleus::H1,    Nucleus::H3,    Nucleus::He3,   Nucleus::C13,   Nucleus::N15,   Nucleus::F19,   Nucleus::Si29,
      Nucleus::P31,   Nucleus::Ge73,  Nucleus::Se77,  Nucleus::Rh103, Nucleus::Ag107, Nucleus::Ag109, Nucleus::Cd111,
      Nucleus::Cd113, Nucleus::Sn115, Nucleus::Sn117, Nucleus::Sn119, Nucleus::Te123, Nucleus::Te125, Nucleus::Xe129,
      Nucleus::Pt195, Nucleus::Hg199, Nucleus::Tl203, Nucleus::Tl205, Nucleus::Pb207};
  size_t non_quadrupolar = 0;
  // Going through all nuclei tests the list in both directions: a listed nucleus with the flag set
  // fails, and so does an unlisted one without it.
  for (size_t i = 0; i < Nucleus::kCount; ++i) {
    const Nucleus n(static_cast<Nucleus::Value>(i));
    const bool listed = std::find(plain.begin(), plain.end(), n.value()) != plain.end();
    EXPECT_EQ(n.is_quadrupolar(), !listed) << n.label();
    non_quadrupolar += n.is_quadrupolar() ? 0 : 1;
  }
  EXPECT_EQ(non_quadrupolar, 26u);
  EXPECT_TRUE(Nucleus(Nucleus::Fe57).is_quadrupolar());
  EXPECT_TRUE(Nucleus(Nucleus::W183).is_quadrupolar());
  EXPECT_TRUE(Nucleus(Nucleus::H2).is_quadrupolar());
}

// Frequency ratios Ξ (%) of the IUPAC 2001 recommendations (R. K. Harris et
// al., Pure Appl. Chem. 73, 1795 (2001), Table 1): the frequency at a 400 MHz
// proton spectrometer is 4·Ξ.
TEST(Nucleus, FrequenciesAgreeWithIupacFrequencyRatios) {
  struct Row {
    Nucleus::Value n;
    double xi_percent;
  };
  const Row rows[] = {{Nucleus::H2, 15.350609},  {Nucleus::B11, 32.083974},  {Nucleus::C13, 25.145020},
                      {Nucleus::N15, 10.136767}, {Nucleus::O17, 13.556457},  {Nucleus::F19, 94.094011},
                      {Nucleus::Si29, 19.867187}, {Nucleus::P31, 40.480742}};
  for (const auto& r : rows) {
    // For carbon this is 4 · 25.145020 = 100.58 MHz. The allowed deviation of 0.5 % leaves room
    // for rounded table values such as the 100.6 MHz that the carbon line-width check further down
    // relies on.
    const double expected = 400.0 * r.xi_percent / 100.0;
    EXPECT_NEAR(Nucleus(r.n).frequency_mhz_400(), expected, 0.005 * expected) << Nucleus(r.n).label();
  }
  // Exact, because proton widths in ppm are obtained by dividing hertz by this number.
  EXPECT_EQ(Nucleus(Nucleus::H1).frequency_mhz_400(), 400.0);
  EXPECT_EQ(Nucleus(Nucleus::Mn55).default_linewidth_hz(), 260.0);
}

// ---------------------------------------------------------------- shifts

struct ShiftCase {
  // One row of the rule table: the molecule, the observed nucleus, the index of the atom to look
  // up, and the class label, shift in ppm and confidence it must get.
  const char* smiles;
  Nucleus::Value nucleus;
  uint32_t atom;
  const char* label;
  double shift;
  double confidence;
};

class ShiftRules : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(ShiftRules, ClassLabelShiftAndConfidence) {
  const auto& c = GetParam();
  const Molecule m = mol(c.smiles);
  const auto all = shifts::predict_shifts_for_nucleus(m, c.nucleus);
  // The atom is found by its index and not by its position in the result, because the list holds
  // only atoms of the observed element. In "CCO" the oxygen is atom 2 but the first entry of the
  // O17 list.
  const auto it = std::find_if(all.begin(), all.end(), [&](const auto& s) { return s.atom_index == c.atom; });
  // Must be an ASSERT: the lines below dereference the iterator.
  ASSERT_NE(it, all.end()) << c.smiles << " atom " << c.atom;
  EXPECT_EQ(it->environment, c.label) << c.smiles;
  EXPECT_NEAR(it->shift_ppm, c.shift, 1e-9) << c.smiles;
  EXPECT_NEAR(it->confidence, c.confidence, 1e-12) << c.smiles;
  EXPECT_EQ(it->element, Nucleus(c.nucleus).atomic_number());
}

// Atom indices follow the reader: heavy atoms as written, then hydrogens.
INSTANTIATE_TEST_SUITE_P(
    Protons, ShiftRules,
    ::testing::Values(
        ShiftCase{"c1ccccc1", Nucleus::H1, 6, "aromatic_C-H", 7.27, 0.8},
        ShiftCase{"Clc1ccccc1", Nucleus::H1, 7, "aromatic_C-H", 7.27, 0.8},  // ring H: neighbours C, C
        ShiftCase{"C", Nucleus::H1, 1, "sp3_methyl", 1.5, 0.75},             // four H: base 1.5
        ShiftCase{"CC", Nucleus::H1, 2, "sp3_methyl", 0.9, 0.75},
        ShiftCase{"CO", Nucleus::H1, 2, "sp3_methyl", 0.9 + 0.8 * (3.44 - 2.55), 0.75},
        ShiftCase{"CC(C)=O", Nucleus::H1, 4, "sp3_methyl", 1.4, 0.75},
        ShiftCase{"CCO", Nucleus::H1, 6, "sp3_methylene", 1.3 + 0.8 * 0.89, 0.75},
        ShiftCase{"CC(C)C", Nucleus::H1, 7, "sp3_methine", 1.5, 0.75},
        ShiftCase{"C=O", Nucleus::H1, 2, "aldehyde_C-H", 9.5, 0.82},
        ShiftCase{"C=C", Nucleus::H1, 2, "alkene_C-H", 5.25 + 0.5 * (2.20 - 2.55), 0.7},
        ShiftCase{"C#C", Nucleus::H1, 2, "alkyne_C-H", 2.5, 0.75},
        ShiftCase{"CC(=O)O", Nucleus::H1, 7, "carboxylic_acid_O-H", 11.0, 0.7},
        ShiftCase{"Oc1ccccc1", Nucleus::H1, 7, "phenol_O-H", 5.5, 0.6},
        ShiftCase{"CCO", Nucleus::H1, 8, "alcohol_O-H", 2.5, 0.55},
        ShiftCase{"CS", Nucleus::H1, 5, "thiol_S-H", 1.8, 0.5},
        ShiftCase{"c1cc[nH]c1", Nucleus::H1, 8, "aromatic_N-H", 8.5, 0.55},
        ShiftCase{"Nc1ccccc1", Nucleus::H1, 7, "primary_amine_N-H", 1.5, 0.5},
        ShiftCase{"CNC", Nucleus::H1, 6, "secondary_amine_N-H", 2.2, 0.5},
        ShiftCase{"[H][H]", Nucleus::H1, 0, "other_X-H", 2.0, 0.3},
        ShiftCase{"[H+]", Nucleus::H1, 0, "isolated_hydrogen", 0.0, 0.3},
        ShiftCase{"CCO", Nucleus::H2, 8, "alcohol_O-H_relative", 2.55, 0.55 * 0.92},
        ShiftCase{"CCO", Nucleus::H3, 3, "sp3_methyl_relative", 1.0, 0.75 * 0.92}));

// The sp3 rows rise by 8 ppm per heavy neighbour from methane's 12: 20, 28, 36, 44.
// Electronegative neighbours add 10 times their difference from carbon's 2.55, so methanol gets 20
// + 8.9. For CF4 that makes 44 + 4 · 14.3 = 101.2, which the upper limit cuts to 80. The methyl
// acetate row expects the ketone label, so adding an ester class would change it.
INSTANTIATE_TEST_SUITE_P(
    Carbon, ShiftRules,
    ::testing::Values(ShiftCase{"CC(=O)O", Nucleus::C13, 1, "carboxylic_acid_C", 175.0, 0.75},
                      ShiftCase{"CC(N)=O", Nucleus::C13, 1, "amide_C=O", 170.0, 0.72},
                      ShiftCase{"CC=O", Nucleus::C13, 1, "aldehyde_C=O", 200.0, 0.75},
                      ShiftCase{"CC(C)=O", Nucleus::C13, 1, "ketone_C=O", 205.0, 0.73},
                      ShiftCase{"COC(C)=O", Nucleus::C13, 2, "ketone_C=O", 205.0, 0.73},
                      ShiftCase{"c1ccccc1", Nucleus::C13, 0, "aromatic_C", 128.0, 0.78},
                      ShiftCase{"Clc1ccccc1", Nucleus::C13, 1, "aromatic_C", 130.0, 0.78},
                      ShiftCase{"Oc1ccccc1", Nucleus::C13, 1, "aromatic_C", 118.0, 0.78},
                      ShiftCase{"Fc1ccccc1", Nucleus::C13, 1, "aromatic_C", 123.0, 0.78},
                      ShiftCase{"C", Nucleus::C13, 0, "methyl_C", 12.0, 0.7},
                      ShiftCase{"CC", Nucleus::C13, 0, "methyl_C", 20.0, 0.7},
                      ShiftCase{"CO", Nucleus::C13, 0, "methyl_C", 20.0 + 10.0 * 0.89, 0.7},
                      ShiftCase{"CC(C)(C)C", Nucleus::C13, 1, "quaternary_C", 44.0, 0.7},
                      ShiftCase{"CCC", Nucleus::C13, 1, "methylene_C", 28.0, 0.7},
                      ShiftCase{"CC(C)C", Nucleus::C13, 1, "methine_C", 36.0, 0.7},
                      ShiftCase{"FC(F)(F)F", Nucleus::C13, 1, "quaternary_C", 80.0, 0.7},  // clamped
                      ShiftCase{"C=C", Nucleus::C13, 0, "alkene_C", 125.0 + 2 * 8.0 * (2.20 - 2.55), 0.65},
                      ShiftCase{"C#C", Nucleus::C13, 0, "alkyne_C", 70.0, 0.7},
                      ShiftCase{"CC#CC", Nucleus::C13, 1, "alkyne_C", 80.0, 0.7}));

// Rows for the other isotopes of an element, such as N14 and B10, expect the class of the main
// isotope with "_relative" appended and the confidence multiplied by 0.85. Elements without their
// own table use the generic rule, whose label spells out its inputs: neighbours, hetero
// neighbours, pi bonds and charge. For [Na+] this gives 2.16 − 1.056 = 1.104 ppm.
INSTANTIATE_TEST_SUITE_P(
    Heteronuclei, ShiftRules,
    ::testing::Values(
        ShiftCase{"O", Nucleus::O17, 0, "other_O", 0.0, 0.4},
        ShiftCase{"CCO", Nucleus::O17, 2, "alcohol_O-H", 0.0, 0.55},
        ShiftCase{"CCOCC", Nucleus::O17, 2, "ether_R-O-R", 50.0, 0.5},
        ShiftCase{"CC(C)=O", Nucleus::O17, 3, "carbonyl_O=C", 550.0, 0.5},
        ShiftCase{"Fc1ccccc1", Nucleus::F19, 0, "aryl_C-F", -113.0, 0.65},
        ShiftCase{"CC(F)(F)F", Nucleus::F19, 2, "sp3_CF3", -63.0, 0.6},
        ShiftCase{"CC(F)F", Nucleus::F19, 2, "sp3_CF2", -105.0, 0.6},
        ShiftCase{"CCF", Nucleus::F19, 2, "sp3_CHF", -170.0, 0.6},
        ShiftCase{"F", Nucleus::F19, 0, "other_X-F", -100.0, 0.4},
        ShiftCase{"[F-]", Nucleus::F19, 0, "isolated_F", -100.0, 0.3},
        ShiftCase{"C[Si](C)(C)C", Nucleus::Si29, 1, "tetraalkylsilane_SiR4", 0.0, 0.65},
        ShiftCase{"Cl[Si](Cl)(Cl)Cl", Nucleus::Si29, 1, "chlorosilane", 40.0, 0.5},
        ShiftCase{"CCO[Si](OCC)(OCC)OCC", Nucleus::Si29, 3, "silicate_SiO4", -110.0, 0.55},
        ShiftCase{"c1ccc(cc1)P(c1ccccc1)c1ccccc1", Nucleus::P31, 6, "trialkylphosphine", -20.0, 0.55},
        ShiftCase{"COP(=O)(OC)OC", Nucleus::P31, 2, "phosphate_P=O", 0.0, 0.65},
        ShiftCase{"P", Nucleus::P31, 0, "other_P", 0.0, 0.4},
        ShiftCase{"CS(C)=O", Nucleus::S33, 1, "sulfoxide_SO", 200.0, 0.45},
        ShiftCase{"CSC", Nucleus::S33, 1, "dialkyl_sulfide", 20.0, 0.5},
        ShiftCase{"S", Nucleus::S33, 0, "thiol_SH", -10.0, 0.5},
        ShiftCase{"C[Se]C", Nucleus::Se77, 1, "dialkyl_selenide", 0.0, 0.5},
        ShiftCase{"C[SeH]", Nucleus::Se77, 1, "selenol_SeH", -50.0, 0.45},
        ShiftCase{"N", Nucleus::N15, 0, "primary_amine_N", 20.0, 0.55},
        ShiftCase{"c1ccncc1", Nucleus::N15, 3, "aromatic_N", 310.0, 0.55},
        ShiftCase{"CC#N", Nucleus::N15, 2, "other_N", 30.0, 0.4},
        ShiftCase{"CN(C)C", Nucleus::N15, 1, "tertiary_amine_N", 40.0, 0.55},
        ShiftCase{"CC#N", Nucleus::N14, 2, "other_N_relative", 42.0, 0.4 * 0.85},
        ShiftCase{"FB(F)F", Nucleus::B11, 1, "BF3", 0.0, 0.65},
        ShiftCase{"[BH4-]", Nucleus::B11, 0, "borohydride_BH", -20.0, 0.5},
        ShiftCase{"FB(F)F", Nucleus::B10, 1, "BF3_relative", -2.0, 0.65 * 0.85},
        // Generic rule: 0.45·w·q + 0.02·w·(0 − 11) with w = 0.03·160.
        ShiftCase{"[Na+]", Nucleus::Na23, 0, "relative_Na_coord0_hetero0_pi0_q1", 0.45 * 4.8 + 0.02 * 4.8 * -11.0,
                  0.28},
        // Li6 adds its −0.5 isotope offset; w = 0.03·160 = 4.8.
        ShiftCase{"[Li+]", Nucleus::Li6, 0, "relative_Li_coord0_hetero0_pi0_q1",
                  0.45 * 4.8 + 0.02 * 4.8 * -3.0 - 0.5, 0.28},
        // ClCl: ΣΔ 0, one hetero, one heavy, mean Z 17; w = 75.
        ShiftCase{"ClCl", Nucleus::Cl35, 0, "relative_Cl_coord1_hetero1_pi0_q0", 0.22 * 75 + 0.08 * 75, 0.28},
        // Chloride: q −1 puts −33.75 − 25.5 = −59.25, inside −1000..1500.
        ShiftCase{"[Cl-]", Nucleus::Cl37, 0, "relative_Cl_coord0_hetero0_pi0_q-1",
                  -0.45 * 75 + 0.02 * 75 * -17.0 + 1.0, 0.28},
        // 0.35·200·10·(3.98 − 1.93) + 0.3·200·10 + 0.45·200·3 − 0.02·200·38 = 2153: clamped to 2000.
        ShiftCase{"F[Ag+3](F)(F)(F)(F)(F)(F)(F)(F)F", Nucleus::Ag107, 1, "relative_Ag_coord10_hetero10_pi0_q3", 2000.0,
                  0.38}));

// Asking for a nucleus whose element is absent is a normal request with an empty answer.
TEST(Shifts, MissingElementGivesAnEmptyList) {
  EXPECT_TRUE(shifts::predict_shifts_for_nucleus(mol("CCO"), Nucleus::F19).empty());
}

// Carbon and hydrogen have lists of their own, so nothing may appear a second time in
// other_shifts. Methane's carbon is atom 0 and its hydrogens are 1 to 4, reported in that order.
TEST(ShiftSeries, MethaneFillsCarbonAndProtonSeriesOnly) {
  const auto r = shifts::predict_all_shifts(mol("C"));
  ASSERT_EQ(r.c_shifts.size(), 1u);
  EXPECT_EQ(r.c_shifts[0].atom_index, 0u);
  ASSERT_EQ(r.h_shifts.size(), 4u);
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(r.h_shifts[i].atom_index, i + 1);
  EXPECT_TRUE(r.other_shifts.empty());
  EXPECT_TRUE(r.n_shifts.empty() && r.o_shifts.empty() && r.f_shifts.empty());
  ASSERT_EQ(r.notes.size(), 4u);
  EXPECT_EQ(r.notes[2],
            "Representative nuclei are exported through legacy fields plus other_shifts. Full per-nucleus access is "
            "available for 85 nuclei.");
}

TEST(ShiftSeries, OtherNucleiFollowTheOrdinalWithManganeseLast) {
  const auto dcm = shifts::predict_all_shifts(mol("ClCCl"));
  // An element is represented by a single isotope here: both chlorines appear under 35Cl and there
  // is no 37Cl series.
  ASSERT_EQ(dcm.other_shifts.size(), 1u);
  EXPECT_EQ(dcm.other_shifts[0].nucleus, "35Cl");
  ASSERT_EQ(dcm.other_shifts[0].shifts.size(), 2u);
  EXPECT_EQ(dcm.other_shifts[0].shifts[0].atom_index, 0u);
  EXPECT_EQ(dcm.other_shifts[0].shifts[1].atom_index, 2u);

  const auto mixed = shifts::predict_all_shifts(mol("[Mn].Cl[Li].[Fe].[Zn]"));
  // Only the largest fragment stays: Cl[Li].
  ASSERT_EQ(mixed.other_shifts.size(), 2u);
  EXPECT_EQ(mixed.other_shifts[0].nucleus, "7Li");
  EXPECT_EQ(mixed.other_shifts[1].nucleus, "35Cl");

  // The atoms are written in a different order from the expected series, which shows that sorting
  // goes by nucleus and not by first appearance. 55Mn ends up behind 67Zn because its ordinal is
  // the last.
  const auto metals = shifts::predict_all_shifts(mol("[Mn](Cl)[Fe][Zn][Li]"));
  std::vector<std::string> order;
  for (const auto& s : metals.other_shifts) order.push_back(s.nucleus);
  EXPECT_EQ(order, (std::vector<std::string>{"7Li", "35Cl", "57Fe", "67Zn", "55Mn"}));
}

TEST(ShiftSeries, NitrogenBoronAndUnobservedElements) {
  const auto r = shifts::predict_all_shifts(mol("NB([Ne])*"));
  EXPECT_EQ(r.n_shifts.size(), 1u);
  EXPECT_EQ(r.b_shifts.size(), 1u);
  // The molecule has six atoms: N, B, Ne, the wildcard and two hydrogens on nitrogen. The sum over
  // the series must be 4, so an atom that is lost or listed twice breaks the balance.
  size_t listed = r.h_shifts.size() + r.n_shifts.size() + r.b_shifts.size();
  for (const auto& s : r.other_shifts) listed += s.shifts.size();
  EXPECT_EQ(listed, mol("NB([Ne])*").graph.atom_count() - 2);  // neon and the wildcard are in no series
}

// ---------------------------------------------------------------- couplings

std::vector<Vec3> staggered_ethane() {
  // C0, C1 on the z axis; hydrogens of C0 at 0/120/240 degrees, of C1 at 60/180/300.
  std::vector<Vec3> p{{0, 0, 0}, {0, 0, 1.54}};
  // Radius 1.03 and height 0.36 give a C–H length of about 1.09 Å. The two methyl groups are
  // turned by 60° against each other, so the H-C-C-H angles are 60° or 180°. Positions must follow
  // the reader's atom order, both carbons first and then the hydrogens carbon by carbon.
  for (const double deg : {0.0, 120.0, 240.0}) {
    const double a = deg * std::numbers::pi / 180.0;
    p.push_back({1.03 * std::cos(a), 1.03 * std::sin(a), -0.36});
  }
  for (const double deg : {60.0, 180.0, 300.0}) {
    const double a = deg * std::numbers::pi / 180.0;
    p.push_back({1.03 * std::cos(a), 1.03 * std::sin(a), 1.9});
  }
  return p;
}

// Four hydrogens on one carbon form 4·3/2 = 6 pairs. The lower index comes first within a pair,
// and pairs are ordered by first and then second index. Without coordinates the geminal value is
// the constant 12.0 Hz.
TEST(Couplings, MethaneHasSixGeminalPairsInPairOrder) {
  const auto j = coupling::predict_j_couplings(mol("C"), {});
  ASSERT_EQ(j.size(), 6u);
  const std::pair<uint64_t, uint64_t> pairs[] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(j[i].h1_index, pairs[i].first);
    EXPECT_EQ(j[i].h2_index, pairs[i].second);
    EXPECT_EQ(j[i].j_hz, 12.0);
    EXPECT_EQ(j[i].n_bonds, 2u);
    EXPECT_EQ(j[i].coupling_type, "geminal_2J");
  }
}

TEST(Couplings, EthaneTopologicalAndKarplus) {
  const Molecule ethane = mol("CC");
  const auto flat = coupling::predict_j_couplings(ethane, {});
  // Six hydrogens give 15 pairs: three geminal ones at either carbon and 3 · 3 = 9 vicinal ones
  // across the bond.
  ASSERT_EQ(flat.size(), 15u);
  size_t vicinal = 0;
  for (const auto& c : flat)
    if (c.n_bonds == 3) {
      ++vicinal;
      EXPECT_EQ(c.j_hz, 7.0);
      EXPECT_EQ(c.coupling_type, "vicinal_3J_H-C-C-H");
    }
  EXPECT_EQ(vicinal, 9u);

  const auto positions = staggered_ethane();
  const auto karplus = coupling::predict_j_couplings(ethane, positions);
  size_t anti = 0, gauche = 0;
  for (const auto& c : karplus) {
    if (c.n_bonds != 3) continue;
    // The expected values are those of 7.76·cos²φ − 1.10·cosφ + 1.40: at 180° it gives 7.76 + 1.10
    // + 1.40 = 10.26, at 60° it gives 1.94 − 0.55 + 1.40 = 2.79. A hydrogen has one partner
    // opposite and two at 60°, hence 3 and 6 pairs.
    if (std::abs(c.j_hz - 10.26) < 1e-9) ++anti;
    if (std::abs(c.j_hz - 2.79) < 1e-9) ++gauche;
  }
  EXPECT_EQ(anti, 3u);
  EXPECT_EQ(gauche, 6u);

  // Heavy-atom coordinates only: the topological value again.
  const std::vector<Vec3> heavy(positions.begin(), positions.begin() + 2);
  for (const auto& c : coupling::predict_j_couplings(ethane, heavy))
    if (c.n_bonds == 3) {
      EXPECT_EQ(c.j_hz, 7.0);
    }
}

// The parameter is a SMILES string; the expected pairs are worked out from the graph inside the
// test.
class CouplingPairs : public ::testing::TestWithParam<const char*> {};

// Every coupling joins hydrogens whose heavy anchors are at most three heavy
// bonds apart, and every such pair couples: the pairs found by searching
// around each anchor are those of a plain loop over all hydrogen pairs with
// all-pairs heavy distances, in the same order.
TEST_P(CouplingPairs, AreThePairsOfAnchorsWithinThreeHeavyBonds) {
  const Molecule m = mol(GetParam());
  const MolGraph& g = m.graph;
  const size_t n = g.atom_count();
  // SIZE_MAX stands for "not reached". It is also larger than 3, so anchors that no heavy path
  // connects drop out of the final comparison without a special case.
  std::vector<std::vector<size_t>> dist(n, std::vector<size_t>(n, SIZE_MAX));
  for (size_t s = 0; s < n; ++s) {
    if (g.atom(s).element == 1) continue;
    std::vector<size_t> queue{s};
    dist[s][s] = 0;
    // Breadth-first search with the vector as its queue. The loop uses an index because push_back
    // may reallocate, which would invalidate iterators. Hydrogens are not entered, and an atom
    // keeps the first distance it gets, which is the shortest even in rings.
    for (size_t head = 0; head < queue.size(); ++head)
      g.for_each_incident(static_cast<MolGraph::Index>(queue[head]), [&](size_t, MolGraph::Index v) {
        if (g.atom(v).element != 1 && dist[s][v] == SIZE_MAX) {
          dist[s][v] = dist[s][queue[head]] + 1;
          queue.push_back(v);
        }
      });
  }
  // The anchor of a hydrogen is its first heavy neighbour. It stays empty for heavy atoms and for
  // hydrogens bonded only to hydrogen, and such atoms form no pair.
  std::vector<std::optional<size_t>> anchor(n);
  for (size_t h = 0; h < n; ++h)
    if (g.atom(h).element == 1)
      g.for_each_incident(static_cast<MolGraph::Index>(h), [&](size_t, MolGraph::Index v) {
        if (!anchor[h] && g.atom(v).element != 1) anchor[h] = v;
      });
  std::vector<std::pair<size_t, size_t>> expected;
  // Anchor distances 0, 1, 2 and 3 correspond to couplings over 2, 3, 4 and 5 bonds. Running b
  // upward from a + 1 produces the pair order that the prediction must match, since the vectors
  // are compared element by element.
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b)
      if (anchor[a] && anchor[b] && dist[*anchor[a]][*anchor[b]] <= 3) expected.emplace_back(a, b);
  std::vector<std::pair<size_t, size_t>> found;
  for (const auto& c : coupling::predict_j_couplings(m, {})) found.emplace_back(c.h1_index, c.h2_index);
  EXPECT_EQ(found, expected);
}

// Fused and bridged rings offer several paths between two anchors, where only the shortest counts.
// "[H]OC.CN" adds a hydrogen written out by hand and a second fragment, and the last entry a
// charged nitrogen with three hydrogens.
INSTANTIATE_TEST_SUITE_P(ChainsRingsAndBranches, CouplingPairs,
                         ::testing::Values("CC", "CCCCCC", "CC(C)(C)CO", "c1ccccc1", "C1CC2CCC1C2", "OC(=O)CNC(=O)C",
                                           "C=CC=CC#CC", "[H]OC.CN", "c1ccc2ccccc2c1CC[NH3+]"));

// Three-bond labels name the heavier partner only for N and O; silicon stands for the rest and
// becomes X. Long-range values depend on the path: 2.0 and 0.7 Hz around benzene, against 1.0 and
// 0.3 Hz along saturated chains.
TEST(Couplings, LabelsAndLongRangeValues) {
  auto types = [](const std::string& smiles) {
    std::vector<std::string> out;
    for (const auto& c : coupling::predict_j_couplings(mol(smiles), {})) out.push_back(c.coupling_type);
    return out;
  };
  auto has = [](const std::vector<std::string>& v, const std::string& t) {
    return std::find(v.begin(), v.end(), t) != v.end();
  };
  EXPECT_TRUE(has(types("CN"), "vicinal_3J_H-C-N-H"));
  EXPECT_TRUE(has(types("CO"), "vicinal_3J_H-C-O-H"));
  EXPECT_TRUE(has(types("C[SiH3]"), "vicinal_3J_H-C-X-H"));

  // Benzene: H6 is ortho to H7 and H11, meta to H8 and H10, para to H9.
  const auto benzene = coupling::predict_j_couplings(mol("c1ccccc1"), {});
  for (const auto& c : benzene) {
    if (c.n_bonds == 4) {
      EXPECT_EQ(c.coupling_type, "long_range_4J_H-C-C-C-H");
      EXPECT_EQ(c.j_hz, 2.0);
    } else if (c.n_bonds == 5) {
      EXPECT_EQ(c.coupling_type, "long_range_5J_H-C-C-C-C-H");
      EXPECT_EQ(c.j_hz, 0.7);
    }
  }
  // The 15 pairs are 6 ortho, 6 meta and 3 para, so nothing on the ring is out of range or counted
  // twice, although the para anchors are joined by two equally short paths.
  EXPECT_EQ(benzene.size(), 15u);

  // Propane's terminal hydrogens: 4J at 1.0 Hz without sp2 atoms.
  size_t four = 0;
  for (const auto& c : coupling::predict_j_couplings(mol("CCC"), {}))
    if (c.n_bonds == 4) {
      ++four;
      EXPECT_EQ(c.j_hz, 1.0);
    }
  // Only the two methyl ends are four bonds apart, which gives 3 · 3 pairs.
  EXPECT_EQ(four, 9u);
  // Butane's terminal hydrogens: 5J at 0.3 Hz.
  for (const auto& c : coupling::predict_j_couplings(mol("CCCC"), {}))
    if (c.n_bonds == 5) {
      EXPECT_EQ(c.j_hz, 0.3);
    }

  // Both cases are empty for different reasons: H2 has hydrogens but no heavy atom to anchor them,
  // while CF4 has no hydrogens at all.
  EXPECT_TRUE(coupling::predict_j_couplings(mol("[H][H]"), {}).empty());
  EXPECT_TRUE(coupling::predict_j_couplings(mol("FC(F)(F)F"), {}).empty());
  EXPECT_TRUE(coupling::predict_j_couplings(mol("CCCCCC"), {}).size() > 0);
}

// ---------------------------------------------------------------- spectrum

TEST(Spectrum, AxisWidthAndFirstNote) {
  // One point is raised to two so that both ends exist, and the axis runs downward from 12 to 0
  // ppm as NMR spectra are drawn. A width of 0.0 selects the nucleus default, for protons 1.0 Hz /
  // 400 MHz = 0.0025 ppm.
  const auto s = spectrum::build_nmr_spectrum({}, {}, Nucleus::H1, 1, 0.0, 0.0, 12.0);
  EXPECT_EQ(s.ppm_axis, (std::vector<double>{12.0, 0.0}));
  EXPECT_EQ(s.intensities, (std::vector<double>{0.0, 0.0}));
  EXPECT_TRUE(s.peaks.empty());
  EXPECT_EQ(s.gamma, 1.0 / 400.0);
  EXPECT_EQ(s.notes[0], "¹H NMR spectrum with Lorentzian broadening (γ = 0.0025 ppm, FWHM = 2.0 Hz).");
  EXPECT_EQ(s.notes.size(), 4u);

  const auto d = spectrum::build_nmr_spectrum({}, {}, Nucleus::H1, 1000, 0.02, 0.0, 12.0);
  ASSERT_EQ(d.ppm_axis.size(), 1000u);
  EXPECT_EQ(d.ppm_axis.front(), 12.0);
  EXPECT_NEAR(d.ppm_axis[1], 12.0 - 12.0 / 999.0, 1e-15);
  EXPECT_NEAR(d.ppm_axis.back(), 0.0, 1e-12);
  // γ is the half width in ppm, so the full width in hertz is 2 · 0.02 · 400 = 16.
  EXPECT_EQ(d.notes[0], "¹H NMR spectrum with Lorentzian broadening (γ = 0.0200 ppm, FWHM = 16.0 Hz).");
}

// The fifth note depends on the nucleus alone: shifts and couplings are empty in both loops, and
// the nuclei agree with the flags checked in the quadrupolar test above.
TEST(Spectrum, QuadrupolarNoteOnlyForQuadrupolarNuclei) {
  for (const auto n : {Nucleus::N14, Nucleus::Cl35, Nucleus::Fe57, Nucleus::H2})
    EXPECT_EQ(spectrum::build_nmr_spectrum({}, {}, n, 10, 0.02, 0.0, 12.0).notes.size(), 5u) << Nucleus(n).label();
  for (const auto n : {Nucleus::N15, Nucleus::Ge73, Nucleus::Pt195, Nucleus::C13})
    EXPECT_EQ(spectrum::build_nmr_spectrum({}, {}, n, 10, 0.02, 0.0, 12.0).notes.size(), 4u) << Nucleus(n).label();
}

TEST(Spectrum, TripletLinesFollowPascalsTriangle) {
  // Two equivalent partners with J = 7 Hz. At 400 MHz neighbouring lines are 7/400 = 0.0175 ppm
  // apart, and the total intensity of 3 is shared 1:2:1, so splitting does not change the sum.
  const spectrum::Partner two{2, 7.0};
  const auto lines = spectrum::multiplet_lines(1.0, 3.0, std::span(&two, 1), 400.0);
  ASSERT_EQ(lines.size(), 3u);
  const double d = 7.0 / 400.0;
  EXPECT_NEAR(lines[0].position_ppm, 1.0 - d, 1e-15);
  EXPECT_NEAR(lines[1].position_ppm, 1.0, 1e-15);
  EXPECT_NEAR(lines[2].position_ppm, 1.0 + d, 1e-15);
  EXPECT_NEAR(lines[0].intensity, 0.75, 1e-15);
  EXPECT_NEAR(lines[1].intensity, 1.5, 1e-15);
  EXPECT_NEAR(lines[2].intensity, 0.75, 1e-15);

  // Quartet of a triplet with equal J: coinciding lines merge, 1:3:3:1 ⊗ 1:2:1.
  const spectrum::Partner qt[] = {{3, 7.0}, {2, 7.0}};
  const auto merged = spectrum::multiplet_lines(0.0, 2.0, qt, 400.0);
  const double expected[] = {1, 5, 10, 10, 5, 1};  // (1+x)^5 / 32
  ASSERT_EQ(merged.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(merged[i].intensity, 2.0 * expected[i] / 32.0, 1e-14);
}

TEST(Spectrum, LorentzianAreaEqualsTheLineIntensity) {
  // ∫ w·γ/(π(γ²+(x−p)²)) dx = w; on a wide fine grid the trapezoid sum is close.
  const spectrum::Line line{5.0, 3.0};
  // The odd count puts a grid point exactly on the line at 5.0 ppm, index 100000, which the
  // peak-height check needs. The step is 0.001 ppm, twenty steps per half width, fine enough for
  // the trapezoid sum.
  const size_t n = 200001;
  std::vector<double> axis(n), y(n, 0.0);
  for (size_t i = 0; i < n; ++i) axis[i] = 105.0 - 200.0 * static_cast<double>(i) / static_cast<double>(n - 1);
  spectrum::broaden(std::span(&line, 1), 0.02, axis, y);
  double area = 0.0;
  // The axis falls with the index, so the difference is taken as axis[i] − axis[i + 1] to keep the
  // area positive.
  for (size_t i = 0; i + 1 < n; ++i) area += 0.5 * (y[i] + y[i + 1]) * (axis[i] - axis[i + 1]);
  // Tails beyond ±100 ppm hold 2γ/(π·100) of the area.
  EXPECT_NEAR(area, 3.0 * (1.0 - 2.0 * 0.02 / (std::numbers::pi * 100.0)), 1e-4);
  EXPECT_NEAR(y[(n - 1) / 2], 3.0 / (std::numbers::pi * 0.02), 1e-9);  // peak height w/(πγ)
}

TEST(Spectrum, EthanolMultipletsAndBenzeneSinglet) {
  const Molecule ethanol = mol("CCO");
  const auto s = spectrum::build_nmr_spectrum(shifts::predict_shifts_for_nucleus(ethanol, Nucleus::H1),
                                              coupling::predict_j_couplings(ethanol, {}), Nucleus::H1, 1000, 0.02,
                                              0.0, 12.0);
  ASSERT_EQ(s.peaks.size(), 3u);
  // Peaks are sorted by rising shift: CH3, CH2, then OH. The coupling list also contains H-C-O-H
  // pairs, yet CH2 is expected as a plain quartet and OH as a singlet, so the hydroxyl proton must
  // be left out of the splitting.
  EXPECT_EQ(s.peaks[0].multiplicity, "t (J≈7.0 Hz)");
  EXPECT_EQ(s.peaks[0].intensity, 3.0);
  // A merged signal carries the lowest atom index of its group, here the first methyl hydrogen,
  // and its intensity is the number of protons.
  EXPECT_EQ(s.peaks[0].atom_index, 3u);
  EXPECT_EQ(s.peaks[1].multiplicity, "q (J≈7.0 Hz)");
  EXPECT_EQ(s.peaks[1].intensity, 2.0);
  EXPECT_EQ(s.peaks[2].multiplicity, "s");
  EXPECT_EQ(s.peaks[2].environment, "alcohol_O-H");
  EXPECT_LT(s.peaks[0].shift_ppm, s.peaks[1].shift_ppm);

  const Molecule benzene = mol("c1ccccc1");
  const auto b = spectrum::build_nmr_spectrum(shifts::predict_shifts_for_nucleus(benzene, Nucleus::H1),
                                              coupling::predict_j_couplings(benzene, {}), Nucleus::H1, 100, 0.02,
                                              0.0, 12.0);
  // All six protons have the same label and shift and form one group. Couplings inside a group do
  // not split it, so the signal stays a singlet despite the 15 couplings passed in.
  ASSERT_EQ(b.peaks.size(), 1u);
  EXPECT_EQ(b.peaks[0].intensity, 6.0);
  EXPECT_EQ(b.peaks[0].multiplicity, "s");

  // The proton couplings are passed in deliberately: they must not split carbon signals. The zero
  // width falls back to the carbon default, 5.0 Hz / 100.6 MHz.
  const auto c = spectrum::build_nmr_spectrum(shifts::predict_shifts_for_nucleus(ethanol, Nucleus::C13),
                                              coupling::predict_j_couplings(ethanol, {}), Nucleus::C13, 100, 0.0,
                                              0.0, 220.0);
  for (const auto& p : c.peaks) EXPECT_EQ(p.multiplicity, "s");
  EXPECT_EQ(c.gamma, 5.0 / 100.6);
}

TEST(Spectrum, PartnerNamesCombine) {
  // 1-chloropropane's middle CH2 couples to CH3 (3) and CH2Cl (2): "qt".
  const Molecule m = mol("CCCCl");
  const auto s = spectrum::build_nmr_spectrum(shifts::predict_shifts_for_nucleus(m, Nucleus::H1),
                                              coupling::predict_j_couplings(m, {}), Nucleus::H1, 100, 0.02, 0.0,
                                              12.0);
  std::vector<std::string> labels;
  for (const auto& p : s.peaks) labels.push_back(p.multiplicity);
  // The larger partner group is named first, so three and two protons give "qt". Both J values are
  // listed even though they are equal.
  EXPECT_EQ(labels, (std::vector<std::string>{"t (J≈7.0 Hz)", "qt (J≈7.0, 7.0 Hz)", "t (J≈7.0 Hz)"}));

  // Hand-made shifts and couplings: atom 0 couples to a triplet group (1, 2)
  // and a quintet group (3..6): the name is "m" but both J values are listed.
  std::vector<shifts::ChemicalShift> sh{{0, 1, 1.0, "a", 0.7}, {1, 1, 2.0, "b", 0.7}, {2, 1, 2.0, "b", 0.7}};
  std::vector<coupling::JCoupling> js{{0, 1, 6.0, 3, "v"}, {0, 2, 6.0, 3, "v"}};
  for (uint64_t h = 3; h <= 6; ++h) {
    sh.push_back({h, 1, 3.0, "c", 0.7});
    js.push_back({0, h, 7.5, 3, "v"});
  }
  // Atom 1 belongs to "b" and atoms 3 and 4 to "c". If either of these two couplings counted, the
  // two doublets checked below would gain a further splitting.
  js.push_back({1, 3, 0.4, 3, "v"});  // below 0.5 Hz: ignored
  js.push_back({1, 4, 9.0, 4, "v"});  // long range: ignored
  const auto hm = spectrum::build_nmr_spectrum(sh, js, Nucleus::H1, 100, 0.02, 0.0, 12.0);
  // J values are listed from large to small, whatever the order of the input. Four partners at 7.5
  // Hz and two at 6.0 Hz have no combined name here, hence "m".
  EXPECT_EQ(hm.peaks[0].multiplicity, "m (J≈7.5, 6.0 Hz)");
  EXPECT_EQ(hm.peaks[1].multiplicity, "d (J≈6.0 Hz)");
  EXPECT_EQ(hm.peaks[2].multiplicity, "d (J≈7.5 Hz)");
}

TEST(Spectrum, GroupingNeedsTheSameLabelWithinTolerance) {
  // With the carbon tolerance of 0.01 ppm, atoms 0 and 1 merge at their mean (10.0 + 10.009)/2 =
  // 10.0045. Atom 3 is 0.03 ppm from atom 0 and stays apart; atom 2 has the same shift as atom 0
  // but another label.
  const std::vector<shifts::ChemicalShift> sh{
      {0, 6, 10.0, "x", 0.7}, {1, 6, 10.009, "x", 0.7}, {2, 6, 10.0, "y", 0.7}, {3, 6, 10.03, "x", 0.7}};
  const auto s = spectrum::build_nmr_spectrum(sh, {}, Nucleus::C13, 10, 0.1, 0.0, 20.0);
  ASSERT_EQ(s.peaks.size(), 3u);
  // The "y" signal at 10.0 sorts before the merged "x" signal at 10.0045.
  EXPECT_EQ(s.peaks[0].environment, "y");
  EXPECT_EQ(s.peaks[1].intensity, 2.0);
  EXPECT_NEAR(s.peaks[1].shift_ppm, 10.0045, 1e-12);
  EXPECT_EQ(s.peaks[1].atom_index, 0u);
  EXPECT_EQ(s.peaks[2].atom_index, 3u);
}

// ---------------------------------------------------------------- HOSE

struct HoseCase {
  // A molecule, the number of spheres around the centre, the index of the central atom, and the
  // code expected for it.
  const char* smiles;
  uint64_t radius;
  uint32_t atom;
  const char* code;
};

class HoseCodes : public ::testing::TestWithParam<HoseCase> {};

TEST_P(HoseCodes, SpheresAsSortedTokenSets) {
  const auto& c = GetParam();
  const Molecule m = mol(c.smiles);
  const auto codes = hose::hose_codes(m, c.radius);
  ASSERT_EQ(codes.size(), m.graph.atom_count());
  EXPECT_EQ(codes[c.atom].code, c.code) << c.smiles;
  // Sphere 0 is the central atom itself, so there is one sphere more than the radius, even where
  // the molecule ends earlier and the outer ones are empty.
  EXPECT_EQ(codes[c.atom].spheres.size(), c.radius + 1);
}

// A sphere lists distinct tokens in sorted order: methane's four hydrogens shrink to one H. The
// prefixes =, # and * mark double, triple and aromatic bonds leading to the atom. Empty spheres
// keep their slash, so "C" with radius 4 gives "C/H///", and radius 0 still ends in one slash.
// Neon and the wildcard are both written X.
INSTANTIATE_TEST_SUITE_P(Examples, HoseCodes,
                         ::testing::Values(HoseCase{"C", 2, 0, "C/H/"}, HoseCase{"C", 2, 1, "H/C/H"},
                                           HoseCase{"CCO", 2, 0, "C/C,H/H,O"}, HoseCase{"c1ccccc1", 2, 3, "C/*C,H/*C,H"},
                                           HoseCase{"CC#N", 2, 2, "N/#C/C"}, HoseCase{"CCO", 0, 1, "C/"},
                                           HoseCase{"[Na+]", 2, 0, "Na//"}, HoseCase{"[Ne]", 2, 0, "X//"},
                                           HoseCase{"*", 2, 0, "X//"}, HoseCase{"C", 4, 0, "C/H///"},
                                           HoseCase{"CCl", 1, 0, "C/Cl,H"}, HoseCase{"C=CC", 3, 0, "C/=C,H/C,H/H"}));

}  // namespace
}  // namespace tessanor::spectra::nmr
