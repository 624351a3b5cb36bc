// The orbital mesh takes its energies from the selected method's own record.
#include <gtest/gtest.h>

#include "mesh/orbital_mesh.hpp"
#include "system/positions.hpp"
#include "xtb/gfn2.hpp"
#include "xtb/solver.hpp"

namespace {

using namespace tessanor;

// Atomic numbers, then three coordinates per atom in the same order, so 3 atoms need 9 values.
const std::vector<uint8_t> kWater{8, 1, 1};
const std::vector<double> kWaterXyz{0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692};

struct RoutedMethod {
  const char* text;
  const char* method;
};

class OrbitalMeshRouting : public ::testing::TestWithParam<RoutedMethod> {};

// "xtb" is GFN2-xTB as in xtb_calculate; the simple tight-binding model
// answers to "gfn0" only.
TEST_P(OrbitalMeshRouting, EnergiesAreTheSelectedMethodsRecord) {
  const auto r = mesh::orbital_mesh(kWater, kWaterXyz, GetParam().text, 1, 0.3, 2.0, 0.02f);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->method, GetParam().method);
  const auto positions = python::system::flat_to_positions(kWaterXyz);
  std::vector<double> energies;
  double gap = 0.0;
  size_t n_electrons = 0;
  // The reference solver follows the name the result reports, so a wrong route is caught by the
  // name check above even when the energies then agree.
  if (r->method == "xtb") {
    const auto x = xtb::gfn2::solve_gfn2(kWater, positions);
    ASSERT_TRUE(x);
    energies = x->orbital_energies;
    gap = x->gap;
    n_electrons = x->n_electrons;
  } else {
    const auto x = xtb::compute_xtb(kWater, positions);
    ASSERT_TRUE(x);
    energies = x->orbital_energies;
    gap = x->gap;
    n_electrons = x->n_electrons;
  }
  // Exact equality, not a tolerance: the mesh result must carry the solver's own values, unrounded
  // and in the same order.
  EXPECT_EQ(r->orbital_energies, energies);
  EXPECT_EQ(r->gap, gap);
  // Zero-based index of the last doubly filled orbital: 8 electrons fill 4 orbitals, giving index
  // 3.
  EXPECT_EQ(r->homo_index, n_electrons / 2 - 1);
}

INSTANTIATE_TEST_SUITE_P(Names, OrbitalMeshRouting,
                         ::testing::Values(RoutedMethod{"GFN-xTB", "xtb"}, RoutedMethod{"xtb", "xtb"},
                                           RoutedMethod{"GFN2", "xtb"}, RoutedMethod{"gfn0", "gfn0"},
                                           RoutedMethod{"GFN0", "gfn0"}));

TEST(OrbitalMesh, NameTableAndErrorKinds) {
  // The escaped bytes are U+212A, the Kelvin sign, which lowercases to a plain k, so matching must
  // fold more than ASCII. The literal is split because the hex escape would otherwise take the
  // following E as another digit.
  EXPECT_EQ(mesh::parse_method("HUC\xE2\x84\xAA" "EL"), mesh::OrbitalMeshMethod::Eht);
  EXPECT_EQ(mesh::parse_method("Hf-3C"), mesh::OrbitalMeshMethod::Hf3c);
  EXPECT_FALSE(mesh::parse_method("huc\xE2\x84\xAB" "el"));
  // Surrounding space is not trimmed, so a trailing blank makes the name unknown.
  EXPECT_FALSE(mesh::parse_method("gfn0 "));
  // Both the length (8 values, not 9) and the name are wrong here; InvalidArgument shows that the
  // length is reported ahead of the name.
  const auto bad_len = mesh::orbital_mesh(kWater, std::vector<double>(8, 0.0), "nope", 0, 0.2, 3.0, 0.02f);
  ASSERT_FALSE(bad_len);
  EXPECT_EQ(bad_len.error().kind, mesh::OrbitalMeshError::Kind::InvalidArgument);
  const auto bad_name = mesh::orbital_mesh(kWater, kWaterXyz, "nope", 0, 0.2, 3.0, 0.02f);
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().kind, mesh::OrbitalMeshError::Kind::Failed);
  EXPECT_EQ(bad_name.error().message, "Unknown method 'nope'. Supported: eht, pm3, xtb, gfn0, hf3c");
}

}  // namespace
