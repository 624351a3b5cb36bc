// The orbital mesh takes its energies from the selected method's own record.
#include <gtest/gtest.h>

#include "mesh/orbital_mesh.hpp"
#include "system/positions.hpp"
#include "xtb/solver.hpp"

namespace {

using namespace tessanor;

const std::vector<uint8_t> kWater{8, 1, 1};
const std::vector<double> kWaterXyz{0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692};

TEST(OrbitalMesh, XtbEnergiesAreTheTightBindingRecords) {
  const auto r = mesh::orbital_mesh(kWater, kWaterXyz, "GFN-xTB", 1, 0.3, 2.0, 0.02f);
  ASSERT_TRUE(r) << r.error().message;
  const auto x = xtb::compute_xtb(kWater, python::system::flat_to_positions(kWaterXyz));
  ASSERT_TRUE(x);
  EXPECT_EQ(r->method, "xtb");
  EXPECT_EQ(r->orbital_energies, x->orbital_energies);
  EXPECT_EQ(r->gap, x->gap);
  EXPECT_EQ(r->homo_index, x->n_electrons / 2 - 1);
}

TEST(OrbitalMesh, NameTableAndErrorKinds) {
  EXPECT_EQ(mesh::parse_method("HUC\xE2\x84\xAA" "EL"), mesh::OrbitalMeshMethod::Eht);
  EXPECT_EQ(mesh::parse_method("Hf-3C"), mesh::OrbitalMeshMethod::Hf3c);
  EXPECT_FALSE(mesh::parse_method("huc\xE2\x84\xAB" "el"));
  EXPECT_FALSE(mesh::parse_method("gfn0 "));
  const auto bad_len = mesh::orbital_mesh(kWater, std::vector<double>(8, 0.0), "nope", 0, 0.2, 3.0, 0.02f);
  ASSERT_FALSE(bad_len);
  EXPECT_EQ(bad_len.error().kind, mesh::OrbitalMeshError::Kind::InvalidArgument);
  const auto bad_name = mesh::orbital_mesh(kWater, kWaterXyz, "nope", 0, 0.2, 3.0, 0.02f);
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().kind, mesh::OrbitalMeshError::Kind::Failed);
  EXPECT_EQ(bad_name.error().message, "Unknown method 'nope'. Supported: eht, pm3, xtb, hf3c");
}

}  // namespace
