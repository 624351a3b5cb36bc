// Implicit solvation: the parameter table, non-polar energy, HCT Born radii,
// the generalized-Born pair sum and its thread-count independence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>
#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "properties/sasa/sasa.hpp"
#include "properties/solvation/params.hpp"
#include "properties/solvation/solvation.hpp"

namespace tessanor::properties::solvation {
namespace {

// Checks implicit solvation on small hand-made systems whose answers can be worked out on paper,
// and on molecules that reference_molecules reads from a JSON file. The molecules go through
// born_radii into gb_pair_sum, or through gb_solvation, which joins the electrostatic and
// non-polar parts. Exact equality pins table values and totals whose rounding must match, while
// tolerances are used where the order of addition differs. The thread-count test uses same_bits,
// which compares bytes, so 0.0 and -0.0 count as different and two NaNs with equal bits count as
// the same.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Molecule {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
  std::vector<double> charges;
};

// Parses the file anew on each call and returns fresh objects, so a test may append to its list
// without affecting another test.
std::vector<Molecule> reference_molecules() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gb_reference.json");
  const auto data = nlohmann::json::parse(in);
  std::vector<Molecule> out;
  for (const auto& m : data["molecules"]) {
    Molecule mol;
    mol.elements = m["elements"].get<std::vector<uint8_t>>();
    mol.charges = m["charges"].get<std::vector<double>>();
    const auto flat = m["coords"].get<std::vector<double>>();
    // Coordinates come as one flat list x, y, z, x, y, z. Comparing k + 2 with the size, rather
    // than k with size - 2, keeps an empty list from wrapping the unsigned subtraction; leftover
    // values that do not fill a triple are dropped.
    for (size_t k = 0; k + 2 < flat.size(); k += 3) mol.positions.push_back({flat[k], flat[k + 1], flat[k + 2]});
    out.push_back(std::move(mol));
  }
  return out;
}

TEST(SolvationParams, RowsOfTheTable) {
  struct Row {
    int z;
    double radius, sigma, rho, scale;
  };
  // The long literals must keep their digits because the comparison is exact: 1.2400000000000002
  // is the double just above 1.24. Many rho values are 0.8 times the radius, as in 0.8 × 1.55, but
  // the row for 34 expects 1.36 while 0.8 × 1.9 is 1.52, so rho cannot be regenerated from the
  // radius column.
  const Row rows[] = {
      {1, 1.2, 7, 0.96, 0.85},      {5, 1.92, 0, 1.536, 0.8},      {6, 1.7, 12, 1.36, 0.72},
      {7, 1.55, -116, 1.2400000000000002, 0.79},                     {8, 1.52, -166, 1.2160000000000002, 0.85},
      {9, 1.47, -5, 1.176, 0.88},   {14, 2.1, 0, 1.6800000000000002, 0.8},
      {15, 1.8, -20, 1.4400000000000002, 0.86},                      {16, 1.8, -32, 1.4400000000000002, 0.96},
      {17, 1.75, 18, 1.4000000000000001, 0.8},                       {34, 1.9, 0, 1.36, 0.8},
      {35, 1.85, 22, 1.4800000000000002, 0.8},                       {53, 1.98, 28, 1.584, 0.8},
      {26, 1.7, 0, 1.36, 0.8},      {0, 1.7, 0, 1.36, 0.8},
  };
  for (const auto& r : rows) {
    const auto& p = solvation_params(static_cast<uint8_t>(r.z));
    EXPECT_EQ(p.nonpolar_radius, r.radius) << r.z;
    EXPECT_EQ(p.solvation_parameter, r.sigma) << r.z;
    EXPECT_EQ(p.intrinsic_born_radius, r.rho) << r.z;
    EXPECT_EQ(p.descreening_scale, r.scale) << r.z;
  }
  // The non-polar areas are the surface areas of the SASA radius table.
  for (int z = 0; z < 256; ++z)
    EXPECT_EQ(solvation_params(static_cast<uint8_t>(z)).nonpolar_radius,
              properties::sasa::vdw_radius(static_cast<uint8_t>(z)));
}

TEST(NonpolarSolvation, LoneCarbonAndWater) {
  const auto c = nonpolar_solvation(std::vector<uint8_t>{6}, std::vector<Vec3>{{0, 0, 0}}, 1.4);
  // The contribution is sigma times the area of the probe-expanded sphere, divided by 1000: the
  // radius is 1.7 + 1.4 = 3.1, the area 4π × 3.1² ≈ 120.763, and 120.763 × 12 / 1000 ≈ 1.44915.
  EXPECT_NEAR(c.atom_contributions[0], 1.4491538592, 1e-9);
  EXPECT_EQ(c.energy_kcal_mol, c.atom_contributions[0]);
  const auto w = nonpolar_solvation(std::vector<uint8_t>{8, 1, 1},
                                    std::vector<Vec3>{{0, 0, 0}, {0.9572, 0, 0}, {-0.24, 0.9266, 0}}, 1.4);
  // An area cannot be negative, so the sign follows sigma: -166 for oxygen, 7 for hydrogen. The
  // strict comparisons also need some exposed area on all three atoms.
  EXPECT_LT(w.atom_contributions[0], 0.0);
  EXPECT_GT(w.atom_contributions[1], 0.0);
  EXPECT_GT(w.atom_contributions[2], 0.0);
  // Equality without a tolerance needs totals that round like a left-to-right sum in atom order,
  // so a new summation order in the library can break these checks.
  EXPECT_EQ(w.energy_kcal_mol, w.atom_contributions[0] + w.atom_contributions[1] + w.atom_contributions[2]);
  EXPECT_EQ(w.total_sasa, w.atom_sasa[0] + w.atom_sasa[1] + w.atom_sasa[2]);
  const auto empty = nonpolar_solvation({}, {}, 1.4);
  EXPECT_TRUE(empty.atom_sasa.empty());
  EXPECT_EQ(empty.energy_kcal_mol, 0.0);
}

TEST(BornRadius, LoneAtomKeepsItsIntrinsicRadius) {
  // Without neighbours nothing is descreened, so the table value must come back without any
  // rounding, wherever the atom sits.
  for (const auto& [z, rho] : {std::pair{6, 1.36}, std::pair{7, 1.2400000000000002}, std::pair{1, 0.96}})
    EXPECT_EQ(born_radius(std::vector<uint8_t>{static_cast<uint8_t>(z)}, std::vector<Vec3>{{1, 2, 3}}, 0), rho);
}

TEST(BornRadius, FullyDescreenedAtomGetsFifty) {
  // Five iodine spheres (scaled 1.2672 Å) centred on a hydrogen (0.96 Å)
  // descreen more than 1/ρ_H.
  const std::vector<uint8_t> el{1, 53, 53, 53, 53, 53};
  // All six atoms share one point, so the pair distances are zero. The expected result is still
  // exactly 50.0, not a negative, infinite or NaN radius.
  const std::vector<Vec3> pos(6, Vec3{0, 0, 0});
  EXPECT_EQ(born_radius(el, pos, 0), 50.0);
}

TEST(BornRadius, NeverBelowTheIntrinsicRadius) {
  for (const auto& m : reference_molecules()) {
    const auto radii = born_radii(m.elements, m.positions);
    for (size_t i = 0; i < radii.size(); ++i)
      EXPECT_GE(radii[i], solvation_params(m.elements[i]).intrinsic_born_radius);
  }
}

TEST(GbPairSum, SingleIonIsTheBornEnergy) {
  // A lone ion has just its self term tau·q²/R. With tau ≈ -163.910 and R = 1.36 that is about
  // -120.522.
  const double tau = -166.025 * (1.0 - 1.0 / 78.5);
  const std::vector<Vec3> pos{{0, 0, 0}};
  EXPECT_NEAR(gb_pair_sum(0, 1, std::vector<double>{1.0}, pos, std::vector<double>{1.36}, tau), -120.5220822405,
              1e-9);
  // The charge enters squared, so -2 gives the factor 4 and its sign drops out.
  EXPECT_NEAR(gb_pair_sum(0, 1, std::vector<double>{-2.0}, pos, std::vector<double>{1.5}, tau), tau * 4 / 1.5, 1e-12);
}

TEST(GbPairSum, ZeroChargePairsAreSkippedAndCrossTermsVanish) {
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 3}};
  const std::vector<double> radii{1.5, 1.2};
  const double tau = -100.0;
  // The self term of 5e-13 would be about -2.1e-23, not zero, so the exact comparison shows that
  // such a charge is skipped and not merely small.
  EXPECT_EQ(gb_pair_sum(0, 2, std::vector<double>{0.0, 5e-13}, pos, radii, tau), 0.0);
  // One charge zero: only the charged self term remains.
  EXPECT_DOUBLE_EQ(gb_pair_sum(0, 2, std::vector<double>{0.5, 0.0}, pos, radii, tau), tau * 0.25 / 1.5);
}

TEST(GbPairSum, RangesAddUpToTheWholeSum) {
  // front() refers into a temporary vector, so m has to be a copy; a reference would dangle after
  // this statement.
  const auto m = reference_molecules().front();
  const auto radii = born_radii(m.elements, m.positions);
  const size_t n = m.elements.size();
  const double whole = gb_pair_sum(0, n, m.charges, m.positions, radii, -80.0);
  // Both calls get the full arrays and differ just in their index range, so pairs that cross n / 3
  // must be counted in exactly one of them. The tolerance covers the changed order of addition.
  const double split = gb_pair_sum(0, n / 3, m.charges, m.positions, radii, -80.0) +
                       gb_pair_sum(n / 3, n, m.charges, m.positions, radii, -80.0);
  EXPECT_NEAR(split, whole, 1e-12 * std::fabs(whole));
}

TEST(GbSolvation, EqualDielectricsAndTheTotal) {
  // Needs at least four molecules in the data file, as operator[] does not check the index.
  const auto m = reference_molecules()[3];
  // With both dielectrics at 4.0 their inverses cancel exactly, so the charges contribute nothing
  // and the total equals the non-polar part.
  const auto same = gb_solvation(m.elements, m.positions, m.charges, 4.0, 4.0, 1.4);
  EXPECT_EQ(same.electrostatic_energy_kcal_mol, 0.0);
  EXPECT_EQ(same.total_energy_kcal_mol, same.nonpolar_energy_kcal_mol);
  const auto r = gb_solvation(m.elements, m.positions, m.charges, 78.5, 1.0, 1.4);
  EXPECT_EQ(r.total_energy_kcal_mol, r.electrostatic_energy_kcal_mol + r.nonpolar_energy_kcal_mol);
  EXPECT_EQ(r.nonpolar_energy_kcal_mol, nonpolar_solvation(m.elements, m.positions, 1.4).energy_kcal_mol);
}

// The bound the binding checks before any work: finite input below it never
// overflows, so it must bound the energy itself, also where f_GB is smallest
// (two charges on one point, where f_GB = √(R_i R_j)).
TEST(GbEnergyBound, BoundsTheElectrostaticEnergy) {
  auto molecules = reference_molecules();
  molecules.push_back({{1, 1}, {{0, 0, 0}, {0, 0, 0}}, {1.0, 1.0}});
  for (const auto& m : molecules)
    for (const auto& [solvent, solute] : {std::pair{78.5, 1.0}, std::pair{2.0, 40.0}, std::pair{1e-300, 1.0}}) {
      // The pair 2.0 and 40.0 puts the solvent below the solute, which turns the sign of the
      // energy, hence the absolute value below. A solvent of 1e-300 has an inverse near 1e300,
      // which is huge but still finite.
      const double bound = gb_energy_bound(m.elements, m.charges, solvent, solute);
      const auto r = gb_solvation(m.elements, m.positions, m.charges, solvent, solute, 1.4);
      EXPECT_LE(std::fabs(r.electrostatic_energy_kcal_mol), bound);
    }
  // The squared charge would be 1e320, beyond the largest double of about 1.8e308, so the bound
  // itself has to overflow.
  EXPECT_FALSE(std::isfinite(gb_energy_bound(std::vector<uint8_t>{8}, std::vector<double>{1e160}, 78.5, 1.0)));
}

TEST(GbSolvation, ShortChargeListIsABrokenInvariant) {
  EXPECT_THROW(gb_solvation(std::vector<uint8_t>{6, 6}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 1.5}},
                            std::vector<double>{0.1}, 78.5, 1.0, 1.4),
               std::invalid_argument);
}

TEST(GbSolvation, SameBitsForOneAndManyThreads) {
  auto molecules = reference_molecules();
  // A system large enough for many reduction ranges: four copies side by side.
  Molecule big;
  for (int copy = 0; copy < 4; ++copy)
    for (size_t k = 0; k < molecules[0].elements.size(); ++k) {
      big.elements.push_back(molecules[0].elements[k]);
      big.charges.push_back(molecules[0].charges[k]);
      const auto p = molecules[0].positions[k];
      big.positions.push_back({p[0] + 9.0 * copy, p[1], p[2]});
    }
  molecules.push_back(big);
  for (const auto& m : molecules) {
    GbSolvation one, many;
    base::platform::with_pool(1, [&] { one = gb_solvation(m.elements, m.positions, m.charges, 78.5, 1.0, 1.4); });
    base::platform::with_pool(5, [&] { many = gb_solvation(m.elements, m.positions, m.charges, 78.5, 1.0, 1.4); });
    // Floating-point addition is not associative, so equal bits require that the split into ranges
    // and the order of joining them do not depend on the number of threads. A tolerance would hide
    // such a dependence.
    ASSERT_TRUE(same_bits(one.electrostatic_energy_kcal_mol, many.electrostatic_energy_kcal_mol));
    ASSERT_TRUE(same_bits(one.nonpolar_energy_kcal_mol, many.nonpolar_energy_kcal_mol));
    for (size_t i = 0; i < one.born_radii.size(); ++i) ASSERT_TRUE(same_bits(one.born_radii[i], many.born_radii[i]));
  }
}

}  // namespace
}  // namespace tessanor::properties::solvation
