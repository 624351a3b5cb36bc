// The orbital mesh takes its energies from the selected method's own record.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "base/platform/units.hpp"
#include "properties/mesh/orbital_mesh.hpp"
#include "qm/hf/api.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/scf/constants.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/solver.hpp"
#include "semiempirical_reference.hpp"

namespace {

using namespace tessanor;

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
  const auto r = properties::mesh::orbital_mesh(kWater, kWaterXyz, GetParam().text, 1, 0.3, 2.0, 0.02f);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->method, GetParam().method);
  const auto positions = base::platform::flat_to_positions(kWaterXyz);
  std::vector<double> energies;
  double gap = 0.0;
  size_t n_electrons = 0;
  if (r->method == "xtb") {
    const auto x = qm::xtb::gfn2::solve_gfn2(kWater, positions);
    ASSERT_TRUE(x);
    energies = x->orbital_energies;
    gap = x->gap;
    n_electrons = x->n_electrons;
  } else {
    const auto x = qm::xtb::compute_xtb(kWater, positions);
    ASSERT_TRUE(x);
    energies = x->orbital_energies;
    gap = x->gap;
    n_electrons = x->n_electrons;
  }
  EXPECT_EQ(r->orbital_energies, energies);
  EXPECT_EQ(r->gap, gap);
  EXPECT_EQ(r->homo_index, n_electrons / 2 - 1);
}

INSTANTIATE_TEST_SUITE_P(Names, OrbitalMeshRouting,
                         ::testing::Values(RoutedMethod{"GFN-xTB", "xtb"}, RoutedMethod{"xtb", "xtb"},
                                           RoutedMethod{"GFN2", "xtb"}, RoutedMethod{"gfn0", "gfn0"},
                                           RoutedMethod{"GFN0", "gfn0"}));

// Water far from its minimum, where the method's SCF does not converge in its
// iteration limit: both O–H bonds stretched fourfold (3.6 Å) for GFN2-xTB
// (the smeared simple model settles there); for PM3, whose DIIS settles
// there, both bonds near 2.5 Å at a right angle; for HF-3c, which converges at
// both, linear with both bonds at 3 Å.
std::vector<double> stretched_water(std::string_view method) {
  if (method == "pm3") return {0.0, 0.0, 0.0, 2.5, 0.0, 0.0, -0.6, 2.4, 0.0};
  if (method == "hf3c") return {0.0, 0.0, 0.0, 3.0, 0.0, 0.0, -3.0, 0.0, 0.0};
  std::vector<double> xyz = kWaterXyz;
  for (size_t k = 3; k < xyz.size(); ++k) xyz[k] *= 4.0;
  xyz[2] = 0.0;
  return xyz;
}

// The orbital energies (eV) and convergence of the method's own single point.
struct MethodRecord {
  bool converged = false;
  std::vector<double> orbital_energies;
};

MethodRecord method_record(std::string_view method, const std::vector<double>& xyz) {
  const auto positions = base::platform::flat_to_positions(xyz);
  if (method == "pm3") {
    const auto r = qm::pm3::compute_pm3(kWater, positions);
    return r ? MethodRecord{r->converged, r->orbital_energies} : MethodRecord{};
  }
  if (method == "xtb") {
    const auto r = qm::xtb::gfn2::solve_gfn2(kWater, positions);
    return r ? MethodRecord{r->converged, r->orbital_energies} : MethodRecord{};
  }
  if (method == "gfn0") {
    const auto r = qm::xtb::compute_xtb(kWater, positions);
    return r ? MethodRecord{r->converged, r->orbital_energies} : MethodRecord{};
  }
  const auto r = qm::hf::api::solve_hf3c(kWater, positions, {300, 6, 0, true});
  if (!r) return {};
  MethodRecord out{r->converged, r->orbital_energies};
  for (double& e : out.orbital_energies) e *= base::platform::units::kHartreeToEv;
  return out;
}

struct SinglePointCase {
  const char* method;
  bool stretched;
};

class OrbitalMeshSinglePoint : public testing::TestWithParam<SinglePointCase> {};

// A converged single point gives exactly its record's energies; one that did
// not converge is refused with the vibrations' wording.
TEST_P(OrbitalMeshSinglePoint, UsesConvergedEnergiesAndRefusesTheRest) {
  const auto [method, stretched] = GetParam();
  const std::vector<double> xyz = stretched ? stretched_water(method) : kWaterXyz;
  const MethodRecord record = method_record(method, xyz);
  const auto r = properties::mesh::orbital_mesh(kWater, xyz, method, 1, 0.3, 2.0, 0.02f);
  if (stretched) {
    EXPECT_FALSE(record.converged);
  }
  if (record.converged) {
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->method, method);
    EXPECT_EQ(r->orbital_energies, record.orbital_energies);
    // HF-3c counts all ten electrons, the semi-empirical methods the eight valence ones.
    const size_t homo = std::string_view(method) == "hf3c" ? 4 : 3;
    EXPECT_EQ(r->homo_index, homo);
    EXPECT_EQ(r->gap, record.orbital_energies[homo + 1] - record.orbital_energies[homo]);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, properties::mesh::OrbitalMeshError::Kind::Failed);
    EXPECT_EQ(r.error().message, fmt::format("{} single point did not converge", method));
  }
}

INSTANTIATE_TEST_SUITE_P(Methods, OrbitalMeshSinglePoint,
                         testing::Values(SinglePointCase{"pm3", false}, SinglePointCase{"xtb", false},
                                         SinglePointCase{"gfn0", false}, SinglePointCase{"hf3c", false},
                                         SinglePointCase{"pm3", true}, SinglePointCase{"xtb", true},
                                         SinglePointCase{"hf3c", true}),
                         [](const auto& info) {
                           return std::string(info.param.method) + (info.param.stretched ? "_stretched" : "_water");
                         });

// Aromatic molecules on which the simple model's cycle may or may not settle
// within its passes (round-off decides): the mesh is served exactly when the
// model's own record says converged.
TEST(OrbitalMesh, Gfn0ServedOnlyFromAConvergedCycle) {
  for (const auto& e : testing_support::semiempirical_reference()["xtb_fixed_point"]) {
    const auto m = testing_support::molecule(e);
    const std::vector<double> xyz = e["coords"].get<std::vector<double>>();
    const auto record = qm::xtb::compute_xtb(m.elements, m.positions);
    ASSERT_TRUE(record) << record.error();
    const auto r = properties::mesh::orbital_mesh(m.elements, xyz, "gfn0", 0, 0.5, 2.0, 0.02f);
    if (record->converged) {
      ASSERT_TRUE(r) << r.error().message;
      EXPECT_EQ(r->orbital_energies, record->orbital_energies);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, properties::mesh::OrbitalMeshError::Kind::Failed);
      EXPECT_EQ(r.error().message, "gfn0 single point did not converge");
    }
  }
}

TEST(OrbitalMesh, NameTableAndErrorKinds) {
  EXPECT_EQ(properties::mesh::parse_method("HUC\xE2\x84\xAA" "EL"), properties::mesh::OrbitalMeshMethod::Eht);
  EXPECT_EQ(properties::mesh::parse_method("Hf-3C"), properties::mesh::OrbitalMeshMethod::Hf3c);
  EXPECT_FALSE(properties::mesh::parse_method("huc\xE2\x84\xAB" "el"));
  EXPECT_FALSE(properties::mesh::parse_method("gfn0 "));
  const auto bad_len = properties::mesh::orbital_mesh(kWater, std::vector<double>(8, 0.0), "nope", 0, 0.2, 3.0, 0.02f);
  ASSERT_FALSE(bad_len);
  EXPECT_EQ(bad_len.error().kind, properties::mesh::OrbitalMeshError::Kind::InvalidArgument);
  const auto bad_name = properties::mesh::orbital_mesh(kWater, kWaterXyz, "nope", 0, 0.2, 3.0, 0.02f);
  ASSERT_FALSE(bad_name);
  EXPECT_EQ(bad_name.error().kind, properties::mesh::OrbitalMeshError::Kind::Failed);
  EXPECT_EQ(bad_name.error().message, "Unknown method 'nope'. Supported: eht, pm3, xtb, gfn0, hf3c");
}

}  // namespace
