/*
 * Checks the MMFF94 and MMFF94s terms against energies and gradients stored in JSON. One path
 * feeds the stored typing through typing_of into build_field, and compare then evaluates term by
 * term and sums up the misses in an Outcome. The other path starts at a SMILES string and calls
 * compute_mmff94_energy or mmff94_surface, so the program's own typing is held as well. The
 * remaining tests need no stored energies: they compare analytic gradients with finite differences
 * and look at the error texts for unusable typings and coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/builder.hpp"
#include "forcefields/mmff94/mmff94_energy.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

// RDKit's MMFF94 and MMFF94s term by term (scripts/reference/mmff94_terms_reference.py)
// at fixed ETKDGv3 geometries, with RDKit's types, charges and MMFF aromaticity
// fed to our terms, so the test holds the terms and their parameters alone.
nlohmann::json load(const char* name) {
  // A file that cannot be opened leaves a stream with nothing to read, on which parse throws, so a
  // missing data set fails the tests instead of passing with no molecules.
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/" + name);
  return nlohmann::json::parse(in);
}
// Parsed on the first call and shared by the later ones. The result is const, and operator[] on a
// const JSON object requires the key to exist, so optional keys such as "refused" and "gradient"
// have to be tested with contains first.
const nlohmann::json& reference() {
  static const nlohmann::json data = load("mmff94_terms_rdkit.json");
  return data;
}
// The MMFF94 validation suite at its own geometries (scripts/reference/mmff94_suite_reference.py).
const nlohmann::json& suite() {
  // Kept apart from reference() so that each file is parsed only when a test asks for it.
  static const nlohmann::json data = load("mmff94_suite_rdkit.json");
  return data;
}

// The graph's own bond orders: MMFF's reading for molecules without aromatic rings.
std::vector<BondOrder> graph_orders(const Molecule& mol) {
  // One entry per bond, in the order of bonds(), because the typing is checked for as many orders
  // as the graph has bonds.
  std::vector<BondOrder> out;
  for (const Bond& b : mol.graph.bonds()) out.push_back(b.order);
  return out;
}

// RDKit's types, charges, aromatic atoms and its MMFF reading of the bonds
// (the bonds it reads as double, triple or aromatic, by their atoms).
Mmff94Typing typing_of(const nlohmann::json& m, const Molecule& mol) {
  Mmff94Typing t;
  // The data lists just the bonds that are not single, so all start as single. The vector must
  // have its full length before the loop writes by bond index.
  t.bond_order.assign(mol.graph.bond_count(), BondOrder::Single);
  for (const auto& b : m["mmff_bonds"]) {
    const auto e = mol.graph.find_bond(b[0].get<MolGraph::Index>(), b[1].get<MolGraph::Index>());
    // kNone is not a usable index into bond_order, so a pair of atoms with no bond between them
    // stops the test here, naming the entry.
    if (e == MolGraph::kNone) throw std::runtime_error("reference bond not in the graph: " + b.dump());
    const auto code = b[2].get<std::string>();
    // D and T are matched by letter and whatever remains is taken as aromatic, so the data may
    // hold no fourth kind of code.
    t.bond_order[e] = code == "D" ? BondOrder::Double : code == "T" ? BondOrder::Triple : BondOrder::Aromatic;
  }
  // Types are read as int and narrowed to one byte, so a value must lie within 0 to 255 to arrive
  // unchanged.
  for (const int x : m["types"].get<std::vector<int>>()) t.type.push_back(static_cast<uint8_t>(x));
  t.charge = m["charges"].get<std::vector<double>>();
  for (const int x : m["aromatic"].get<std::vector<int>>()) t.aromatic.push_back(static_cast<uint8_t>(x));
  return t;
}

// Within 1e-4 kcal/mol, or 1e-6 of the value for a large one.
bool agrees(double ours, double theirs) {
  // The two limits meet at 100 kcal/mol: a reference of 20 allows 1e-4, one of -2500 allows
  // 2.5e-3. A NaN on either side makes the comparison false and so counts as a miss.
  return std::fabs(ours - theirs) <= std::max(1e-4, 1e-6 * std::fabs(theirs));
}

// The miss counters count molecules, not terms or coordinates: a molecule with three wrong terms
// adds one to term_misses. The messages in first are capped at 12 for energies and gradients
// together, so the counters, not the messages, give the extent.
struct Outcome {
  size_t molecules = 0, term_misses = 0, gradient_checked = 0, gradient_misses = 0;
  double worst_gradient = 0.0;
  std::vector<std::string> first;
};

// The variant string serves twice, as the key of the reference block in each molecule and as the
// switch for MMFF94s. Checks are EXPECT followed by continue, because the ASSERT macros return
// void and cannot be used in a function that returns an Outcome.
Outcome compare(const nlohmann::json& data, const char* variant) {
  Outcome out;
  const auto& names = data["terms"];
  for (const auto& m : data["molecules"]) {
    // Refused entries leave no trace in the Outcome; PublicEnergyAgreesAndRefusalsMatch is the
    // test that looks at them.
    if (m.contains("refused")) continue;
    const auto smiles = m["smiles"].get<std::string>();
    const auto mol = Molecule::from_smiles(smiles);
    EXPECT_TRUE(mol.has_value()) << smiles;
    if (!mol) continue;
    const auto elements = m["elements"].get<std::vector<int>>();
    EXPECT_EQ(mol->graph.atom_count(), elements.size()) << smiles;
    // Types, charges and coordinates are all matched by atom index. The count has to agree before
    // the element loop may index the graph.
    if (mol->graph.atom_count() != elements.size()) continue;
    for (size_t a = 0; a < elements.size(); ++a) EXPECT_EQ(mol->graph.atom(a).element, elements[a]) << smiles;
    const auto terms = build_field(*mol, typing_of(m, *mol), {.mmff94s = std::string(variant) == "mmff94s"});
    EXPECT_TRUE(terms.has_value()) << smiles << ": " << (terms ? "" : terms.error());
    if (!terms) continue;
    ++out.molecules;
    const auto x = m["coords"].get<std::vector<double>>();
    const auto& ref = m[variant];
    // evaluate adds to the buffer rather than overwriting it, so one zeroed buffer passed to each
    // term in turn ends up holding the gradient of the total energy.
    std::vector<double> gradient(x.size(), 0.0);
    double total = 0.0;
    bool missed = false;
    // The k-th term is paired with the k-th name in the data, so build_field's order and the
    // "terms" list must stay the same.
    for (size_t k = 0; k < terms->size(); ++k) {
      const double e = (*terms)[k]->evaluate(x, gradient);
      total += e;
      const double want = ref[names[k].get<std::string>()].get<double>();
      if (!agrees(e, want)) {
        missed = true;
        if (out.first.size() < 12)
          out.first.push_back(smiles + " " + names[k].get<std::string>() + ": " + std::to_string(e) + " vs " +
                              std::to_string(want));
      }
    }
    // Small errors can pass singly and still add up: five terms each off by 0.9e-4 agree one by
    // one, yet put a small total off by 4.5e-4. A miss of the total alone is counted but adds no
    // message.
    if (!agrees(total, ref["total"].get<double>())) missed = true;
    out.term_misses += missed;
    if (ref.contains("gradient")) {
      ++out.gradient_checked;
      const auto g = ref["gradient"].get<std::vector<double>>();
      double worst = 0.0;
      for (size_t i = 0; i < g.size(); ++i) worst = std::max(worst, std::fabs(g[i] - gradient[i]));
      out.worst_gradient = std::max(out.worst_gradient, worst);
      // The limit is on the largest single component and is absolute, without the relative
      // allowance that agrees gives to large energies.
      out.gradient_misses += worst > 1e-4;
      if (worst > 1e-4 && out.first.size() < 12) out.first.push_back(smiles + " gradient off by " + std::to_string(worst));
    }
  }
  return out;
}

// The parameter is the variant's name, which must also be a key in each molecule that is not
// refused.
class Mmff94AgainstRdkit : public ::testing::TestWithParam<const char*> {};

TEST_P(Mmff94AgainstRdkit, EveryTermTotalAndGradientAgree) {
  const Outcome o = compare(reference(), GetParam());
  for (const auto& line : o.first) ADD_FAILURE() << line;
  // Refused entries are skipped silently, so a floor on the count keeps the test from passing on a
  // data set that compares almost nothing.
  EXPECT_GE(o.molecules, 1000u);
  EXPECT_EQ(o.term_misses, 0u) << "of " << o.molecules << " molecules";
  EXPECT_GE(o.gradient_checked, 250u);
  EXPECT_EQ(o.gradient_misses, 0u) << "worst gradient difference " << o.worst_gradient << " kcal/mol/Å";
  std::printf("[ %s ] %zu molecules, %zu with a term off; %zu gradients, worst %.2e kcal/mol/A\n", GetParam(),
              o.molecules, o.term_misses, o.gradient_checked, o.worst_gradient);
}

// GoogleTest expands the instantiation when it registers the tests at start-up, so it also covers
// the TEST_P of this fixture defined further down.
INSTANTIATE_TEST_SUITE_P(Variants, Mmff94AgainstRdkit, ::testing::Values("mmff94", "mmff94s"));

class Mmff94SuiteAgainstRdkit : public ::testing::TestWithParam<const char*> {};

TEST_P(Mmff94SuiteAgainstRdkit, EveryTermAndTotalAgree) {
  // Gradient counters are not checked here, but a gradient miss would still fail the test through
  // its message in first.
  const Outcome o = compare(suite(), GetParam());
  for (const auto& line : o.first) ADD_FAILURE() << line;
  EXPECT_GE(o.molecules, 700u);
  EXPECT_EQ(o.term_misses, 0u) << "of " << o.molecules << " molecules";
  std::printf("[ %s ] validation suite: %zu molecules, %zu with a term off\n", GetParam(), o.molecules, o.term_misses);
}

// Our typing on the suite, then the terms, against RDKit's total.
TEST_P(Mmff94SuiteAgainstRdkit, PublicEnergyAgrees) {
  const Mmff94EnergyOptions options{.variant = std::string(GetParam()) == "mmff94s" ? Mmff94Variant::Mmff94s
                                                                                    : Mmff94Variant::Mmff94};
  size_t compared = 0;
  std::vector<std::string> misses;
  for (const auto& m : suite()["molecules"]) {
    const auto smiles = m["smiles"].get<std::string>();
    const auto e = compute_mmff94_energy(smiles, m["coords"].get<std::vector<double>>(), options);
    // Counted before the result is looked at, so an energy that could not be computed is part of
    // the number printed as well as a miss.
    ++compared;
    if (!e)
      misses.push_back(m["name"].get<std::string>() + " " + smiles + ": " + e.error());
    else if (!agrees(*e, m[GetParam()]["total"].get<double>()))
      misses.push_back(m["name"].get<std::string>() + " " + smiles + ": " + std::to_string(*e) + " vs " +
                       std::to_string(m[GetParam()]["total"].get<double>()));
  }
  // At most 12 misses are spelled out; the check on misses.size() below reports the full number.
  for (size_t k = 0; k < std::min<size_t>(misses.size(), 12); ++k) ADD_FAILURE() << misses[k];
  EXPECT_EQ(misses.size(), 0u);
  std::printf("[ %s ] validation suite, public path: %zu molecules, %zu off\n", GetParam(), compared, misses.size());
}

INSTANTIATE_TEST_SUITE_P(Variants, Mmff94SuiteAgainstRdkit, ::testing::Values("mmff94", "mmff94s"));

// The electrostatic term with D = 4 and the distance-dependent dielectric.
TEST(Mmff94AgainstRdkitDielectric, DistanceDependentElectrostatics) {
  size_t compared = 0;
  for (const auto& m : reference()["molecules"]) {
    if (!m.contains("electrostatic_distance_d4")) continue;
    const auto smiles = m["smiles"].get<std::string>();
    const auto mol = Molecule::from_smiles(smiles);
    ASSERT_TRUE(mol.has_value());
    const auto terms = build_field(*mol, typing_of(m, *mol), {.dielectric = 4.0, .distance_dielectric = true});
    ASSERT_TRUE(terms.has_value());
    const auto x = m["coords"].get<std::vector<double>>();
    std::vector<double> g(x.size(), 0.0);
    // Only the last term of the field is evaluated, so this test depends on build_field putting
    // the electrostatic term at the end.
    const double e = terms->back()->evaluate(x, g);
    EXPECT_TRUE(agrees(e, m["electrostatic_distance_d4"].get<double>())) << smiles << ": " << e;
    ++compared;
  }
  EXPECT_GE(compared, 100u);
}

// The public path: our typing, then the terms, against RDKit's total, and
// RDKit's refusals refused.
TEST_P(Mmff94AgainstRdkit, PublicEnergyAgreesAndRefusalsMatch) {
  const Mmff94EnergyOptions options{.variant = std::string(GetParam()) == "mmff94s" ? Mmff94Variant::Mmff94s
                                                                                    : Mmff94Variant::Mmff94};
  size_t compared = 0, refused = 0;
  std::vector<std::string> misses;
  for (const auto& m : reference()["molecules"]) {
    const auto smiles = m["smiles"].get<std::string>();
    if (m.contains("refused")) {
      const auto mol = Molecule::from_smiles(smiles);
      // The SMILES itself must parse, so that the refusal checked next comes from the force field
      // and not from the parser.
      ASSERT_TRUE(mol.has_value());
      const auto s = mmff94_surface(*mol, options);
      EXPECT_FALSE(s.has_value()) << smiles << " is refused by RDKit";
      // error() may be read only when there is no value, hence the guard after a non-fatal EXPECT.
      if (!s) {
        EXPECT_TRUE(s.error().starts_with("mmff94: ")) << s.error();
      }
      ++refused;
      continue;
    }
    const auto e = compute_mmff94_energy(smiles, m["coords"].get<std::vector<double>>(), options);
    if (!e) {
      misses.push_back(smiles + ": " + e.error());
      continue;
    }
    // Only energies that were computed count here, so the floor of 1000 below cannot be met by
    // failures.
    ++compared;
    if (!agrees(*e, m[GetParam()]["total"].get<double>()))
      misses.push_back(smiles + ": " + std::to_string(*e) + " vs " + std::to_string(m[GetParam()]["total"].get<double>()));
  }
  for (size_t k = 0; k < std::min<size_t>(misses.size(), 12); ++k) ADD_FAILURE() << misses[k];
  EXPECT_EQ(misses.size(), 0u);
  EXPECT_GE(compared, 1000u);
  std::printf("[ %s ] public path: %zu molecules compared, %zu off; %zu refusals checked\n", GetParam(), compared,
              misses.size(), refused);
}

// Each term's analytic gradient against central differences of its own
// energy (step 1e-5 Å: the truncation error, ~1e-10 times the third
// derivative, stays far below the 1e-5 kcal/mol/Å allowed), on reference
// molecules with every kind of term, the charged ones included.
class Mmff94GradientMatchesDifferences : public ::testing::TestWithParam<size_t> {};

// The parameter is an index into the molecules and also picks the options: odd ones use MMFF94s
// and multiples of three the distance-dependent dielectric. Indices 0 to 3 thus already cover all
// four combinations.
TEST_P(Mmff94GradientMatchesDifferences, EachTerm) {
  const auto& m = reference()["molecules"][GetParam()];
  ASSERT_FALSE(m.contains("refused"));
  const auto mol = Molecule::from_smiles(m["smiles"].get<std::string>());
  ASSERT_TRUE(mol.has_value());
  const auto terms = build_field(*mol, typing_of(m, *mol), {.mmff94s = GetParam() % 2 == 1, .distance_dielectric = GetParam() % 3 == 0});
  ASSERT_TRUE(terms.has_value());
  auto x = m["coords"].get<std::vector<double>>();
  constexpr double kStep = 1e-5;
  for (size_t k = 0; k < terms->size(); ++k) {
    // A new g for each term keeps its gradient apart from the others. scratch merely receives the
    // gradients of the shifted evaluations and is not read, so it need not be cleared.
    std::vector<double> g(x.size(), 0.0), scratch(x.size(), 0.0);
    (*terms)[k]->evaluate(x, g);
    for (size_t c = 0; c < x.size(); ++c) {
      const double saved = x[c];
      x[c] = saved + kStep;
      const double plus = (*terms)[k]->evaluate(x, scratch);
      x[c] = saved - kStep;
      const double minus = (*terms)[k]->evaluate(x, scratch);
      // Put back from the saved value, since adding and subtracting the step could leave a
      // rounding error that builds up over the coordinates.
      x[c] = saved;
      const double numeric = (plus - minus) / (2 * kStep);
      EXPECT_NEAR(g[c], numeric, 1e-5 * std::max(1.0, std::fabs(numeric))) << kTermNames[k] << " coordinate " << c;
    }
  }
}

// Each index must name an entry that is not refused, so reordering the data file means choosing
// these anew.
INSTANTIATE_TEST_SUITE_P(ReferenceMolecules, Mmff94GradientMatchesDifferences,
                         ::testing::Values(0, 1, 2, 3, 4, 5, 6, 7, 40, 41, 1400, 1401, 1450, 1451, 1480, 1481));

// A linear centre (acetonitrile's sp carbon) takes the linear bend; the
// energy at 180 degrees is zero and its gradient finite.
TEST(Mmff94Field, AcetonitrileLinearBend) {
  const auto mol = Molecule::from_smiles("CC#N");
  ASSERT_TRUE(mol.has_value());
  // RDKit's MMFF94 types and charges for CH3-C#N.
  const Mmff94Typing t{{1, 4, 42, 5, 5, 5}, {0.2, 0.357, -0.557, 0.0, 0.0, 0.0}, {0, 0, 0, 0, 0, 0}, graph_orders(*mol)};
  const auto terms = build_field(*mol, t, {});
  ASSERT_TRUE(terms.has_value()) << terms.error();
  // The three heavy atoms lie on the x axis at 0, 1.46 and 2.62, which makes the angle at the
  // middle one exactly 180 degrees.
  const std::vector<double> x = {0, 0, 0, 1.46, 0, 0, 2.62, 0, 0, -0.36, 1.03, 0, -0.36, -0.51, 0.89, -0.36, -0.51, -0.89};
  std::vector<double> g(x.size(), 0.0);
  // Index 1 is the angle bend summed over the whole molecule. The linear centre adds nothing, so
  // the positive energy comes from the angles at the methyl carbon.
  const double bend = (*terms)[1]->evaluate(x, g);
  for (const double v : g) EXPECT_TRUE(std::isfinite(v));
  EXPECT_GT(bend, 0.0);
}

// Methanol has 6 atoms and 5 bonds. Each case spoils one input and keeps the others valid, so the
// text of the error shows which check refused it.
TEST(Mmff94Field, RefusesAMismatchedTyping) {
  const auto mol = Molecule::from_smiles("CO");
  ASSERT_TRUE(mol.has_value());
  const auto no_orders = build_field(*mol, {{1, 6, 5, 5, 5, 21}, std::vector<double>(6, 0.0), std::vector<uint8_t>(6, 0), {}}, {});
  ASSERT_FALSE(no_orders.has_value());
  EXPECT_NE(no_orders.error().find("0 bond orders for 5 bonds"), std::string::npos) << no_orders.error();
  const auto short_typing = build_field(*mol, {{1, 6}, {0.0, 0.0}, {0, 0}, graph_orders(*mol)}, {});
  ASSERT_FALSE(short_typing.has_value());
  EXPECT_NE(short_typing.error().find("for 6 atoms"), std::string::npos) << short_typing.error();
  // Type 84 sits on the last hydrogen, and the message is expected to name that atom by its
  // zero-based index, 5.
  const auto unknown = build_field(*mol, {{1, 6, 5, 5, 5, 84}, std::vector<double>(6, 0.0), std::vector<uint8_t>(6, 0), graph_orders(*mol)}, {});
  ASSERT_FALSE(unknown.has_value());
  EXPECT_NE(unknown.error().find("atom 5 (H) has type 84"), std::string::npos) << unknown.error();
  // The Coulomb energy divides by the dielectric constant, so zero has to be refused before a
  // field is built.
  const auto dielectric = build_field(*mol, {{1, 6, 5, 5, 5, 21}, std::vector<double>(6, 0.0), std::vector<uint8_t>(6, 0), graph_orders(*mol)},
                                      {.dielectric = 0.0});
  ASSERT_FALSE(dielectric.has_value());
  EXPECT_NE(dielectric.error().find("dielectric"), std::string::npos);
}

TEST(Mmff94Surface, RefusesCoincidentAtoms) {
  const auto mol = Molecule::from_smiles("CO");
  ASSERT_TRUE(mol.has_value());
  // The typing is valid, so building the surface succeeds; coordinates come in only with evaluate,
  // and that is where the error must appear.
  const auto s = mmff94_surface_from_typing(*mol, {{1, 6, 5, 5, 5, 21}, {0.28, -0.68, 0.0, 0.0, 0.0, 0.4}, std::vector<uint8_t>(6, 0), graph_orders(*mol)}, {});
  ASSERT_TRUE(s.has_value());
  // Atom 5, the hydroxyl hydrogen, is placed exactly on its oxygen, atom 1, at (1.43, 0, 0). The
  // two are bonded, so the check has to include bonded pairs.
  std::vector<double> x = {0, 0, 0, 1.43, 0, 0, -0.4, 1, 0, -0.4, -0.5, 0.9, -0.4, -0.5, -0.9, 1.43, 0, 0};
  std::vector<double> g(x.size());
  const auto e = s->evaluate(x, g);
  ASSERT_FALSE(e.has_value());
  EXPECT_NE(e.error().find("coincident atoms 1 and 5"), std::string::npos) << e.error();
}

}  // namespace
}  // namespace tessanor::forcefields::mmff94
