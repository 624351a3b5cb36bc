/*
 * Checks rotational symmetry numbers and ideal-gas thermochemistry against values known in closed
 * form. A parameterised test feeds each hand-written geometry, with masses looked up from its
 * atomic numbers, to the symmetry routine and expects an exact integer. A separate test takes a
 * lone atom, where the enthalpy reduces to a single formula.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "spectra/thermo/thermochemistry.hpp"

namespace tessanor::spectra::thermo {
namespace {

// The coords are flat x, y, z triples in the order of elements, so their length must be three
// times the atom count.
struct SymmetryCase {
  const char* name;
  std::vector<uint8_t> elements;
  std::vector<double> coords;
  uint64_t sigma;
};

class SymmetryNumber : public ::testing::TestWithParam<SymmetryCase> {};

// Ideal geometries written out by hand: each row's point group gives its
// rotational symmetry number.
TEST_P(SymmetryNumber, IsTheOrderOfTheProperRotations) {
  const auto& c = GetParam();
  std::vector<double> masses;
  // Whatever is not H, C, N or O gets the mass of fluorine, so a row with another element needs
  // its own branch here first.
  for (const uint8_t z : c.elements) masses.push_back(z == 1 ? 1.008 : z == 6 ? 12.011 : z == 7 ? 14.007 : z == 8 ? 15.999 : 18.998);
  EXPECT_EQ(rotational_symmetry_number(c.elements, c.coords, masses), c.sigma) << c.name;
}

const double kTet = 0.6284;  // 1.0884 Å C–H along the cube diagonals
INSTANTIATE_TEST_SUITE_P(
    Molecules, SymmetryNumber,
    ::testing::Values(
        // C2v
        SymmetryCase{"water", {8, 1, 1}, {0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692}, 2},
        // Td
        SymmetryCase{"methane", {6, 1, 1, 1, 1}, {0, 0, 0, kTet, kTet, kTet, -kTet, -kTet, kTet, -kTet, kTet, -kTet, kTet, -kTet, -kTet}, 12},
        // D3h, planar
        SymmetryCase{"bf3_like", {7, 9, 9, 9}, {0, 0, 0, 1.3, 0, 0, -0.65, 1.1258, 0, -0.65, -1.1258, 0}, 6},
        // C3v: the same with the centre lifted
        SymmetryCase{"pyramid", {7, 9, 9, 9}, {0, 0, 0.4, 1.3, 0, 0, -0.65, 1.1258, 0, -0.65, -1.1258, 0}, 3},
        // D∞h and C∞v
        SymmetryCase{"co2", {8, 6, 8}, {-1.16, 0, 0, 0, 0, 0, 1.16, 0, 0}, 2},
        SymmetryCase{"hcn", {1, 6, 7}, {-1.06, 0, 0, 0, 0, 0, 1.15, 0, 0}, 1},
        // C1: every atom distinct
        SymmetryCase{"chfo", {6, 1, 9, 8}, {0, 0, 0, 1.0, 0.1, 0, -0.3, 1.2, 0.2, -0.4, -0.5, 1.0}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Thermochemistry, AnAtomHasTranslationOnly) {
  const std::vector<uint8_t> ar = {18};
  const std::vector<double> x = {0, 0, 0}, m = {39.948};
  const auto r = compute_thermochemistry(ar, x, m, {}, {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->geometry, "atom");
  const double k = 1.380649e-23 / 1.602176634e-19;
  // Translation gives 3/2 kT and the pV term one more kT, so H = 2.5 kT, about 0.0642 eV at 298.15
  // K.
  EXPECT_NEAR(r->enthalpy_ev, 2.5 * k * 298.15, 1e-15);
  EXPECT_EQ(r->rotational_entropy_ev_k, 0.0);
}

}  // namespace
}  // namespace tessanor::spectra::thermo
