// UFF from SMILES: pair parameters against an independent toolkit, term counts
// of parsed molecules, and the energy entry point.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"
#include "forcefields/uff/params.hpp"
#include "forcefields/uff/terms.hpp"
#include "forcefields/uff/uff_energy.hpp"

namespace tessanor::forcefields {
namespace {

// Reads the file again on each call, so tests share no state. A missing file is not reported here
// but shows up as a parse exception, because nlohmann::json refuses empty input.
nlohmann::json reference() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/uff_rdkit_reference.json");
  return nlohmann::json::parse(in);
}

// Labels whose rows in our table deliberately differ from the published UFF
// values the reference toolkit carries (radius of S, P and the halogens, the
// natural angle of S_R); they are left out of the comparison.
const std::set<std::string> kOwnRows = {"S_2", "S_3", "S_R", "P_3", "Cl", "Br", "I_"};

// An unknown label is recorded as a failure but does not stop the test: ASSERT macros need a void
// function, and this one returns a value. The default UffParams lets the remaining rows still be
// compared.
uff::UffParams params(const std::string& label) {
  const auto p = uff::params_for_label(label);
  EXPECT_TRUE(p.has_value()) << label;
  return p.value_or(uff::UffParams{});
}

TEST(UffReference, BondParametersMatchIndependentToolkit) {
  const nlohmann::json ref = reference();
  // Counts the rows that survive the kOwnRows filter, so that a short file or an overgrown
  // exclusion set cannot let the test pass with little or nothing compared.
  size_t compared = 0;
  for (const auto& row : ref["bonds"]) {
    const std::string a = row["a"], b = row["b"];
    if (kOwnRows.contains(a) || kOwnRows.contains(b)) continue;
    const double r0 = uff::natural_bond_length(params(a), params(b), row["bond_order"].get<double>());
    // k is built from the r0 computed just above, not from the reference r0, so an error in the
    // bond length also appears in the force constant.
    const double k = uff::bond_force_constant(params(a), params(b), r0);
    EXPECT_NEAR(r0, row["r0"].get<double>(), 1e-9) << a << " " << b;
    // The tolerance is relative because force constants are large: for k near 700 it allows about
    // 7e-7.
    EXPECT_NEAR(k, row["k"].get<double>(), 1e-9 * k) << a << " " << b;
    ++compared;
  }
  EXPECT_GE(compared, 25u);
}

TEST(UffReference, VdwAndAngleParametersMatchIndependentToolkit) {
  const nlohmann::json ref = reference();
  // The kOwnRows filter is not applied here, so every van der Waals row in the file has to match,
  // including those of sulfur and the halogens.
  for (const auto& row : ref["vdw"]) {
    const uff::UffParams p = params(row["label"]);
    EXPECT_NEAR(p.x1, row["x"].get<double>(), 1e-12) << row["label"];
    EXPECT_NEAR(p.d1, row["d"].get<double>(), 1e-12) << row["label"];
  }
  for (const auto& row : ref["angles"]) {
    if (kOwnRows.contains(row["label"])) continue;
    EXPECT_NEAR(params(row["label"]).theta0_deg, row["theta0_deg"].get<double>(), 1e-9) << row["label"];
  }
}

// The values in each brace list are positional: SMILES first, then the five expected counts in the
// same order as the slots of counts[] below.
struct CountCase {
  std::string smiles;
  size_t bonds, angles, torsions, inversions, vdw;
};

// gtest finds this by argument-dependent lookup and prints the SMILES in failure messages.
void PrintTo(const CountCase& c, std::ostream* os) { *os << c.smiles; }

class UffTermCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(UffTermCounts, FromSmiles) {
  const CountCase& c = GetParam();
  const auto molecule = Molecule::from_smiles(c.smiles);
  // Has to stop the test here, since the molecule is dereferenced on the next step.
  ASSERT_TRUE(molecule.has_value()) << molecule.error();
  size_t counts[5] = {};
  for (const auto& t : builder::build_uff(*molecule)) {
    // Terms come back as base pointers in a single list, so the concrete type decides which slot
    // is raised.
    if (dynamic_cast<const uff::UffBondStretch*>(t.get())) ++counts[0];
    else if (dynamic_cast<const uff::UffAngleBend*>(t.get())) ++counts[1];
    else if (dynamic_cast<const uff::UffTorsion*>(t.get())) ++counts[2];
    else if (dynamic_cast<const uff::UffInversion*>(t.get())) ++counts[3];
    else if (dynamic_cast<const uff::UffVdw*>(t.get())) ++counts[4];
  }
  EXPECT_EQ(counts[0], c.bonds);
  EXPECT_EQ(counts[1], c.angles);
  // Ethane gives 3 · 3 = 9 about its one C–C bond, benzene 6 · 2 · 2 = 24. Acetylene would give 1
  // · 1 by degree alone, but 0 is expected because its triple-bonded ends carry no torsions.
  EXPECT_EQ(counts[2], c.torsions);
  EXPECT_EQ(counts[3], c.inversions);
  // Ethane has 8 atoms and so 28 pairs; taking away 7 bonds and 12 angle pairs leaves 9. Benzene
  // gives 66 − 12 − 18 = 36.
  EXPECT_EQ(counts[4], c.vdw);
}

// Counted by hand from the graphs: angles Σ C(deg, 2); torsions Σ over bonds of
// (deg_j − 1)(deg_k − 1) where both ends carry torsions; van der Waals the
// pairs three or more bonds apart.
INSTANTIATE_TEST_SUITE_P(Molecules, UffTermCounts,
                         ::testing::Values(CountCase{"C", 4, 6, 0, 0, 0}, CountCase{"CC", 7, 12, 9, 0, 9},
                                           CountCase{"c1ccccc1", 12, 18, 24, 6, 36},
                                           CountCase{"C=C", 5, 6, 4, 2, 4}, CountCase{"C#C", 3, 2, 0, 0, 1},
                                           CountCase{"[Na]", 0, 0, 0, 0, 0}),
                         [](const auto& info) {
                           // gtest accepts only letters, digits and underscores in a name and
                           // needs each name to be unique. Distinct letters for the bond signs
                           // keep "C=C" (CdC) apart from "C#C" (CtC).
                           std::string name;
                           for (char ch : info.param.smiles)
                             name += ch == '=' ? 'd' : ch == '#' ? 't' : std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           return name;
                         });

TEST(ComputeUffEnergy, ReportsLengthAndParseErrors) {
  const auto short_coords = compute_uff_energy("C", std::vector<double>(14, 0.0));
  ASSERT_FALSE(short_coords.has_value());
  EXPECT_EQ(short_coords.error(), "coords length 14 != 3 * atoms 5");
  // Six values would fit the two carbons alone; the message shows that the added hydrogens count
  // as atoms.
  const auto cc = compute_uff_energy("CC", std::vector<double>(6, 0.0));
  ASSERT_FALSE(cc.has_value());
  EXPECT_EQ(cc.error(), "coords length 6 != 3 * atoms 8");
  // The ring opened by "1" is never closed, so parsing fails and its message has to come through
  // unchanged, with no complaint about the length.
  const auto bad = compute_uff_energy("C1CC", std::vector<double>(30, 0.0));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), Molecule::from_smiles("C1CC").error());
}

TEST(ComputeUffEnergy, MethaneIsBondsPlusAnglesOnly) {
  // Tetrahedral methane with C–H 1.2 Å: every angle at 109.4712° (θ0 is 109.47°).
  const double s = 1.2 / std::sqrt(3.0);
  // The carbon sits at the origin and the hydrogens on alternating corners of a cube, each at
  // distance s · √3 = 1.2.
  const std::vector<double> x = {0, 0, 0, s, s, s, -s, -s, s, -s, s, -s, s, -s, -s};
  const auto e = compute_uff_energy("C", x);
  ASSERT_TRUE(e.has_value());
  const auto c3 = *uff::params_for_label("C_3");
  const auto h = *uff::params_for_label("H_");
  const double r0 = uff::natural_bond_length(c3, h, 1.0);
  const double k = uff::bond_force_constant(c3, h, r0);
  const double bonds = 4 * 0.5 * k * (1.2 - r0) * (1.2 - r0);
  // Angles: K (C0 + C1 c + C2 cos 2θ) at c = −1/3.
  const double t0 = 109.47 * M_PI / 180.0;
  // Law of cosines for the H–H distance, taken at r0 and θ0 rather than at the actual geometry, so
  // big_k does not change with the coordinates.
  const double r_hh_sq = 2 * r0 * r0 - 2 * r0 * r0 * std::cos(t0);
  const double big_k = 332.06 * h.z1 * h.z1 / (r0 * r0 * r_hh_sq);
  const double c2 = 1.0 / (4.0 * std::sin(t0) * std::sin(t0));
  // These coefficients make the angle energy zero at θ0. Here c2 ≈ 0.281, c1 ≈ 0.375 and c0 ≈
  // 0.344, so at c = −1/3 the sum almost cancels and the bonds supply nearly all the energy.
  const double c1 = -4.0 * c2 * std::cos(t0), c0 = c2 * (2.0 * std::cos(t0) * std::cos(t0) + 1.0);
  const double c = -1.0 / 3.0;
  const double angles = 6 * big_k * (c0 + c1 * c + c2 * (2 * c * c - 1));
  EXPECT_NEAR(*e, bonds + angles, 1e-9 * (bonds + angles));
}

// Pentane with hydrogens on a bent zig-zag: every term kind but inversion.
std::vector<double> perturbed(size_t n, double seed) {
  std::vector<double> x(3 * n);
  // k / 3 is integer division and gives the atom index, so each atom moves 0.4 further along all
  // three axes while the sine adds a repeatable offset of at most 1.1.
  for (size_t k = 0; k < x.size(); ++k) x[k] = 1.1 * std::sin(seed * static_cast<double>(k + 1)) + 0.4 * static_cast<double>(k / 3);
  return x;
}

TEST(ComputeUffEnergy, GradientMatchesFiniteDifferencesOfTheWholeField) {
  const auto molecule = Molecule::from_smiles("CC(=O)Nc1ccccc1");
  ASSERT_TRUE(molecule.has_value());
  const size_t n = molecule->graph.atom_count();
  const TermList terms = builder::build_uff(*molecule);
  const std::vector<double> x = perturbed(n, 0.7);
  std::vector<double> g(x.size());
  traits::compute_system_energy_and_gradients(terms, x, g);
  const double h = 1e-6;
  // A step of 5 saves full evaluations yet still visits x, y and z, because 5 and 3 share no
  // factor: k = 0, 5, 10 fall on axes 0, 2, 1.
  for (size_t k = 0; k < x.size(); k += 5) {
    std::vector<double> plus = x, minus = x, scratch(x.size());
    plus[k] += h;
    minus[k] -= h;
    const double fd = (traits::compute_system_energy_and_gradients(terms, plus, scratch) -
                       traits::compute_system_energy_and_gradients(terms, minus, scratch)) /
                      (2 * h);
    EXPECT_NEAR(g[k], fd, 1e-5 * std::max(1.0, std::abs(fd))) << k;
  }
}

TEST(ComputeUffEnergy, BitIdenticalForOneAndEightThreads) {
  // 30 carbons and their hydrogens: thousands of terms over several runs.
  const auto molecule = Molecule::from_smiles("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC");
  ASSERT_TRUE(molecule.has_value());
  const std::vector<double> x = perturbed(molecule->graph.atom_count(), 0.31);
  double e1 = 0.0, e8 = 0.0;
  base::platform::with_pool(1, [&] { e1 = compute_uff_energy(molecule->smiles, x).value(); });
  base::platform::with_pool(8, [&] { e8 = compute_uff_energy(molecule->smiles, x).value(); });
  // Exact equality is intended. Floating-point addition depends on order, so this holds only while
  // the way terms are grouped and summed does not depend on the number of threads.
  EXPECT_EQ(e1, e8);
  // Two equal infinities would pass the comparison above, so finiteness is checked separately.
  EXPECT_TRUE(std::isfinite(e1));
}

}  // namespace
}  // namespace tessanor::forcefields
