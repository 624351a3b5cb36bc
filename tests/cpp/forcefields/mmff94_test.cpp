/*
 * Tests the generic variant at three levels: the term list made from a SMILES string, single terms
 * at hand-set coordinates, and the whole energy. The list tests go through build and then
 * terms_of, which picks out one kind of term so that counts and parameters can be checked. The
 * term tests construct terms directly and compare energies with closed forms and gradients with
 * central differences. The energy tests call compute_mmff94_energy with kGeneric and check stored
 * values, error texts and bit-for-bit repeatability under different pool sizes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/generic_builder.hpp"
#include "forcefields/mmff94/mmff94_energy.hpp"
#include "forcefields/mmff94/generic_terms.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

// These tests hold the generic stand-in, reached by its keyword.
const Mmff94EnergyOptions kGeneric{.variant = Mmff94Variant::Generic};

// Filters by dynamic_cast and keeps the order of the list, which lets the ethane test pair the
// k-th torsion with the k-th van der Waals term. The caller must keep the list alive while it uses
// the pointers.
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

// Throws on a SMILES that does not parse, so the calling test fails with the parser's own message.
TermList build(const char* smiles) {
  auto m = Molecule::from_smiles(smiles);
  if (!m) throw std::runtime_error(m.error());
  return build_generic_field(*m);
}

// ---- term list ----

TEST(Mmff94Builder, EthaneTermList) {
  const auto terms = build("CC");
  const auto bonds = terms_of<GenericBondStretch>(terms);
  // One C–C bond and six C–H bonds, with the C–C bond first.
  ASSERT_EQ(bonds.size(), 7u);
  EXPECT_NEAR(bonds[0]->r0, 1.52, 1e-15);  // C–C
  for (size_t b = 1; b < 7; ++b) EXPECT_NEAR(bonds[b]->r0, 1.07, 1e-15);
  EXPECT_EQ(bonds[0]->kb, 5.0);
  const auto angles = terms_of<GenericAngleBend>(terms);
  // Each carbon has four neighbours and so 4 · 3 / 2 = 6 angles, 12 for the two.
  ASSERT_EQ(angles.size(), 12u);
  EXPECT_EQ(angles[0]->ka, 0.5);
  // This is 109.5° in radians, and it must match to the last bit.
  EXPECT_EQ(angles[0]->theta0, 1.911135530933791);
  const auto torsions = terms_of<GenericTorsion>(terms);
  // Three hydrogens on one carbon times three on the other give nine paths, all across the bond
  // between atoms 0 and 1.
  ASSERT_EQ(torsions.size(), 9u);
  for (const auto* t : torsions) {
    EXPECT_EQ(t->j, 0u);
    EXPECT_EQ(t->k, 1u);
    EXPECT_EQ(t->v1, 0.0);
    EXPECT_EQ(t->v2, 1.0);
    EXPECT_EQ(t->v3, 0.0);
  }
  const auto vdw = terms_of<GenericVdw>(terms);
  ASSERT_EQ(vdw.size(), 9u);
  for (size_t k = 0; k < 9; ++k) {
    // The H–H pairs across the C–C bond, in torsion order.
    EXPECT_EQ(vdw[k]->i, torsions[k]->i);
    EXPECT_EQ(vdw[k]->j, torsions[k]->l);
    EXPECT_EQ(vdw[k]->r_star, 3.5);
    EXPECT_EQ(vdw[k]->epsilon, 0.05);
  }
  // Kinds in build order: bonds, angles, torsions, van der Waals.
  EXPECT_NE(dynamic_cast<const GenericBondStretch*>(terms[6].get()), nullptr);
  // The first index of each kind follows from the counts: bonds fill 0 to 6, angles 7 to 18,
  // torsions 19 to 27 and van der Waals 28 to 36, which makes 37 terms.
  EXPECT_NE(dynamic_cast<const GenericAngleBend*>(terms[7].get()), nullptr);
  EXPECT_NE(dynamic_cast<const GenericTorsion*>(terms[19].get()), nullptr);
  EXPECT_NE(dynamic_cast<const GenericVdw*>(terms[28].get()), nullptr);
  EXPECT_EQ(terms.size(), 37u);
}

// Expected number of terms of each kind for one SMILES, with the implicit hydrogens counted as
// atoms.
struct CountCase {
  const char* smiles;
  size_t bonds, angles, torsions, vdw;
};

class Mmff94Counts : public testing::TestWithParam<CountCase> {};

// For ethanol, the angles are 1 at O plus 6 at each carbon, 13 in all, and the torsions 3 across
// O–C plus 9 across C–C. Van der Waals terms match the torsions in number: the three pairs of
// hydroxyl and methyl hydrogens, four bonds apart, get none.
TEST_P(Mmff94Counts, TermCountsByKind) {
  const auto& c = GetParam();
  const auto terms = build(c.smiles);
  EXPECT_EQ(terms_of<GenericBondStretch>(terms).size(), c.bonds);
  EXPECT_EQ(terms_of<GenericAngleBend>(terms).size(), c.angles);
  EXPECT_EQ(terms_of<GenericTorsion>(terms).size(), c.torsions);
  EXPECT_EQ(terms_of<GenericVdw>(terms).size(), c.vdw);
}

// Counted by hand from the bond lists.
INSTANTIATE_TEST_SUITE_P(Cases, Mmff94Counts,
                         testing::Values(CountCase{"C", 4, 6, 0, 0}, CountCase{"[Na+]", 0, 0, 0, 0},
                                         CountCase{"C=O", 3, 3, 0, 0}, CountCase{"OCC", 8, 13, 12, 12},
                                         // ring bond (a, b): i ∈ {third C, 2 H} × l ∈ {third C, 2 H} minus
                                         // i = l (the third C): 8 paths per bond.
                                         CountCase{"C1CC1", 9, 18, 24, 24}));

TEST(Mmff94Builder, BondRadiiFromTheLocalTable) {
  const TermList silane = build("[SiH3][SiH3]");
  const auto si = terms_of<GenericBondStretch>(silane);
  // A bond length is the sum of two radii: 1.0 + 1.0 for Si–Si is exact, while sums such as 1.0 +
  // 0.31 for Si–H are compared with room for rounding.
  EXPECT_EQ(si[0]->r0, 2.0);
  EXPECT_NEAR(si[1]->r0, 1.31, 1e-15);
  const TermList chloromethane = build("CCl");
  const auto cl = terms_of<GenericBondStretch>(chloromethane);
  EXPECT_NEAR(cl[0]->r0, 1.78, 1e-15);
  EXPECT_EQ(bond_radius(0), 1.0);
  EXPECT_EQ(bond_radius(53), 1.39);
}

// ---- terms ----

TEST(GenericTorsion, PlanarAndPerpendicularValues) {
  // The central bond lies along x, and the end atoms are set by their y and z alone. With only V2
  // = 1 the energy is ½ · (1 − cos 2φ): 0 at 180° and 0°, and ½ · 2 = 1 at 90°.
  const GenericTorsion t(0, 1, 2, 3, 0.0, 1.0, 0.0);
  std::vector<double> g(12, 0.0);
  const std::vector<double> trans{-1, 1, 0, 0, 0, 0, 1.5, 0, 0, 2.5, -1, 0};
  const std::vector<double> cis{-1, 1, 0, 0, 0, 0, 1.5, 0, 0, 2.5, 1, 0};
  const std::vector<double> perpendicular{-1, 1, 0, 0, 0, 0, 1.5, 0, 0, 2.5, 0, 1};
  EXPECT_NEAR(t.evaluate(trans, g), 0.0, 1e-15);
  EXPECT_NEAR(t.evaluate(cis, g), 0.0, 1e-15);
  EXPECT_NEAR(t.evaluate(perpendicular, g), 1.0, 1e-15);
  // V1 and V3 follow 1 + cos φ and 1 + cos 3φ: at trans (φ = 180°) both vanish.
  EXPECT_NEAR(GenericTorsion(0, 1, 2, 3, 2.0, 0.0, 3.0).evaluate(trans, g), 0.0, 1e-14);
  // At φ = 0 both cosines are 1, so the energy is ½ · (2 · 2 + 3 · 2) = 5.
  EXPECT_NEAR(GenericTorsion(0, 1, 2, 3, 2.0, 0.0, 3.0).evaluate(cis, g), 2.0 + 3.0, 1e-14);
}

TEST(Mmff94Terms, ClosedFormEnergies) {
  // Sized for the three atoms of the angle; the two-atom terms use just the first six entries. The
  // gradients pile up here unread.
  std::vector<double> g(9, 0.0);
  // Bond at r = r0 + 0.1: 71.96625 · 5 · 0.01 · (1 − 0.2 + 7/3 · 0.01).
  EXPECT_NEAR(GenericBondStretch(0, 1, 5.0, 1.0).evaluate(std::vector<double>{0, 0, 0, 1.1, 0, 0}, g),
              71.96625 * 5.0 * 0.01 * (0.8 + 7.0 / 300.0), 1e-11);
  // Right angle against 109.5°: Δ = −19.5°.
  EXPECT_NEAR(GenericAngleBend(0, 1, 2, 0.5, kTheta0).evaluate(std::vector<double>{1, 0, 0, 0, 0, 0, 0, 2, 0}, g),
              0.021922 * 0.5 * 19.5 * 19.5 * (1.0 + 0.014 * 19.5), 1e-10);
  // Van der Waals at its minimum R* has the depth −ε.
  EXPECT_NEAR(GenericVdw(0, 1, 3.5, 0.05).evaluate(std::vector<double>{0, 0, 0, 0, 3.5, 0}, g),
              -0.05, 1e-15);
  // Both atoms sit at the same point, where plain inverse powers of the distance would be
  // infinite. The term has to stay finite and strongly repulsive there.
  const double coincident = GenericVdw(0, 1, 3.5, 0.05).evaluate(std::vector<double>{1, 1, 1, 1, 1, 1}, g);
  EXPECT_TRUE(std::isfinite(coincident));
  EXPECT_GT(coincident, 1.0);
}

// Every term's gradient against central differences of its own energy.
struct GradCase {
  const char* name;
  // Shared, because GoogleTest copies parameter values and a unique_ptr could not be copied.
  std::shared_ptr<ForceFieldContribution> term;
  std::vector<double> x;
};

class Mmff94Gradient : public testing::TestWithParam<GradCase> {};

// Each coordinate is shifted by h both ways in copies of x, so c.x stays as it was. The tolerance
// is 1e-5, relative once the slope exceeds 1.
TEST_P(Mmff94Gradient, MatchesCentralDifferences) {
  const auto& c = GetParam();
  std::vector<double> g(c.x.size(), 0.0);
  c.term->evaluate(c.x, g);
  const double h = 1e-6;
  for (size_t k = 0; k < c.x.size(); ++k) {
    auto xp = c.x, xm = c.x;
    xp[k] += h;
    xm[k] -= h;
    std::vector<double> scratch(c.x.size(), 0.0);
    const double fd = (c.term->evaluate(xp, scratch) - c.term->evaluate(xm, scratch)) / (2 * h);
    EXPECT_NEAR(g[k], fd, 1e-5 * std::max(1.0, std::abs(fd))) << k;
  }
}

const std::vector<double> kFour{0.1, 1.2, -0.3, 0.0, 0.0, 0.0, 1.5, 0.2, 0.1, 2.3, -0.7, 0.9};

INSTANTIATE_TEST_SUITE_P(
    Terms, Mmff94Gradient,
    testing::Values(GradCase{"bond_stretched", std::make_shared<GenericBondStretch>(0, 1, 5.0, 1.07), kFour},
                    GradCase{"bond_compressed", std::make_shared<GenericBondStretch>(0, 3, 5.0, 3.5), kFour},
                    GradCase{"angle", std::make_shared<GenericAngleBend>(0, 1, 2, 0.5, kTheta0), kFour},
                    GradCase{"angle_wide", std::make_shared<GenericAngleBend>(1, 2, 3, 0.5, 0.5), kFour},
                    GradCase{"torsion", std::make_shared<GenericTorsion>(0, 1, 2, 3, 0.4, 1.0, -0.6), kFour},
                    GradCase{"vdw_near", std::make_shared<GenericVdw>(0, 1, 3.5, 0.05), kFour},
                    GradCase{"vdw_far", std::make_shared<GenericVdw>(0, 3, 3.5, 0.05), kFour}),
    [](const auto& info) { return std::string(info.param.name); });

// Six coordinates hold atoms 0 and 1 only, so atom 2 would start at index 6, past the end. A bad
// index inside a term throws, whereas a wrong coordinate count given to compute_mmff94_energy
// comes back as an error value.
TEST(Mmff94Terms, AtomOutsideTheCoordinatesIsAnInternalError) {
  std::vector<double> x(6, 0.0), g(6, 0.0);
  EXPECT_THROW(GenericVdw(0, 2, 3.5, 0.05).evaluate(x, g), std::out_of_range);
  EXPECT_THROW(GenericTorsion(0, 1, 2, 3, 0, 1, 0).evaluate(x, g), std::out_of_range);
}

// ---- energy ----

nlohmann::json reference() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/mmff94_reference.json");
  return nlohmann::json::parse(in);
}

TEST(Mmff94Energy, MatchesIndependentReference) {
  const auto ref = reference();
  // Guards against a data file with too few entries, since the loop below would pass on an empty
  // one.
  ASSERT_GE(ref.size(), 4u);
  for (const auto& [name, c] : ref.items()) {
    const auto smiles = c["smiles"].get<std::string>();
    // The reference lists the parser's atoms and bonds; make sure they agree.
    const auto m = Molecule::from_smiles(smiles);
    ASSERT_TRUE(m.has_value());
    const auto el = c["elements"].get<std::vector<int>>();
    ASSERT_EQ(m->graph.atom_count(), el.size()) << name;
    for (size_t a = 0; a < el.size(); ++a) EXPECT_EQ(m->graph.atom(a).element, el[a]) << name;
    const auto bonds = c["bonds"].get<std::vector<std::pair<unsigned, unsigned>>>();
    ASSERT_EQ(m->graph.bond_count(), bonds.size()) << name;
    // Bonds are compared by position and by direction, so a reference with the same bonds listed
    // in another order does not pass.
    for (size_t e = 0; e < bonds.size(); ++e) {
      const auto [a, b] = m->graph.endpoints(e);
      EXPECT_EQ(a, bonds[e].first);
      EXPECT_EQ(b, bonds[e].second);
    }
    const auto x = c["coords"].get<std::vector<double>>();
    const auto e = compute_mmff94_energy(smiles, x, kGeneric);
    ASSERT_TRUE(e.has_value()) << e.error();
    // The torsion reference uses cos 2φ = 2cos²φ − 1, so agreement is to rounding.
    EXPECT_NEAR(*e, c["energy"].get<double>(), 1e-9 * std::max(1.0, std::abs(c["energy"].get<double>()))) << name;
  }
}

// A lone ion has no terms, so its energy is exactly zero wherever it lies. Ethane needs 24
// coordinates and methane 15; both too few and one too many are refused. A SMILES that does not
// parse must give the parser's message unchanged.
TEST(Mmff94Energy, SingleIonIsZeroAndErrorsAreReported) {
  const auto na = compute_mmff94_energy("[Na+]", std::vector<double>{0.5, -1.0, 2.0}, kGeneric);
  ASSERT_TRUE(na.has_value());
  EXPECT_EQ(*na, 0.0);
  const auto short_coords = compute_mmff94_energy("CC", std::vector<double>(6, 0.0), kGeneric);
  ASSERT_FALSE(short_coords.has_value());
  EXPECT_EQ(short_coords.error(), "coords length 6 != 3 * atoms 8");
  const auto long_coords = compute_mmff94_energy("C", std::vector<double>(16, 0.0), kGeneric);
  ASSERT_FALSE(long_coords.has_value());
  EXPECT_EQ(long_coords.error(), "coords length 16 != 3 * atoms 5");
  const auto bad = compute_mmff94_energy("C(", std::vector<double>(3, 0.0), kGeneric);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), Molecule::from_smiles("C(").error());
}

TEST(Mmff94Energy, BitIdenticalAcrossRunsAndPoolSizes) {
  const auto ref = reference();
  const auto& c = ref["ethanol"];
  const auto x = c["coords"].get<std::vector<double>>();
  // Computed outside with_pool, so the runs below are also held against the surrounding pool
  // setting.
  const double first = *compute_mmff94_energy("OCC", x, kGeneric);
  for (const size_t threads : {1, 4}) {
    base::platform::with_pool(threads, [&] {
      for (int rep = 0; rep < 3; ++rep) {
        const double again = *compute_mmff94_energy("OCC", x, kGeneric);
        // Compares the bytes, which is stricter than == in that 0.0 and -0.0 differ. Three repeats
        // for each pool size would show a result that depends on how the work happened to be
        // scheduled.
        EXPECT_EQ(std::memcmp(&again, &first, sizeof(double)), 0);
      }
    });
  }
}

}  // namespace
}  // namespace tessanor::forcefields::mmff94
