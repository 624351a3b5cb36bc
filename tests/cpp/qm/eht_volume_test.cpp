// Orbital grids and marching-cubes isosurfaces.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "base/platform/pool.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/marching_cubes.hpp"
#include "qm/eht/solver.hpp"
#include "qm/eht/volume.hpp"

namespace tessanor::qm::eht {
namespace {

using U8 = std::vector<uint8_t>;
using volume::VolumetricGrid;

// As a coefficient matrix this makes orbital k equal to basis function k alone, so a test knows
// the shape it is looking at.
std::vector<std::vector<double>> identity_rows(size_t n) {
  std::vector<std::vector<double>> rows(n, std::vector<double>(n, 0.0));
  for (size_t i = 0; i < n; ++i) rows[i][i] = 1.0;
  return rows;
}

TEST(EhtGrid, HydrogenAtomBoxAndCentreValue) {
  const std::vector<Vec3> pos{{0, 0, 0}};
  const auto basis = build_basis(U8{1}, pos);
  // A factor other than 1 shows that the coefficient is really applied to the values.
  const std::vector<std::vector<double>> coeff{{0.8}};
  const auto g = volume::orbital_grid(basis, coeff, 0, pos, 0.5, 3.0);
  ASSERT_TRUE(g.has_value()) << g.error();
  // The box spans 2 · 3.0 = 6 Å around the single atom. At 0.5 Å that is 12 steps and so 13 points
  // per axis.
  EXPECT_EQ(g->dims, (std::array<size_t, 3>{13, 13, 13}));
  EXPECT_EQ(g->origin, (Vec3{-3, -3, -3}));
  EXPECT_EQ(g->spacing, 0.5);
  ASSERT_EQ(g->values.size(), 13u * 13u * 13u);
  // At the nucleus every primitive is its normalisation (2α/π)^(3/4).
  double at_centre = 0.0;
  for (const auto& [c, a] : basis[0].primitives) at_centre += c * std::pow(2.0 * a / std::numbers::pi, 0.75);
  // Values are stored with z running fastest, at (ix · ny + iy) · nz + iz. Point 6 on each axis is
  // −3 + 6 · 0.5 = 0, which gives index 1098.
  EXPECT_EQ(g->values[(6 * 13 + 6) * 13 + 6], static_cast<float>(0.8 * at_centre));
  // One ångström out along x: the contracted Gaussian by hand.
  double off = 0.0;
  // Exponents are in bohr⁻², so the distance of 1 Å has to be converted first: r² ≈ 3.571 bohr².
  const double r2 = 1.8897259885789233 * 1.8897259885789233;
  for (const auto& [c, a] : basis[0].primitives)
    off += c * std::pow(2.0 * a / std::numbers::pi, 0.75) * std::exp(-a * r2);
  // ix = 8 lies at −3 + 8 · 0.5 = 1 Å. Unlike at the nucleus, an exponential is involved here, so
  // a few units of float rounding are allowed.
  EXPECT_FLOAT_EQ(g->values[(8 * 13 + 6) * 13 + 6], static_cast<float>(0.8 * off));
}

struct DimsCase {
  std::vector<Vec3> positions;
  double spacing, padding;
  std::array<size_t, 3> dims;
};

class GridDimsTest : public testing::TestWithParam<DimsCase> {};

TEST_P(GridDimsTest, CountsPointsPerAxis) {
  const auto& c = GetParam();
  const auto d = volume::grid_dims(c.positions, c.spacing, c.padding);
  ASSERT_TRUE(d.has_value()) << d.error();
  EXPECT_EQ(*d, c.dims);
}

// Counts are the extent plus twice the padding, divided by the spacing, rounded up, plus 1: 0.3 Å
// at spacing 1.0 gives 2 points. A padding of −2 turns the extent negative, and each axis then
// keeps a single point. In the last case 2.2 / 0.2 must give 12 points, without an extra one from
// rounding.
INSTANTIATE_TEST_SUITE_P(Eht, GridDimsTest,
                         testing::Values(DimsCase{{{0, 0, 0}}, 0.5, 3.0, {13, 13, 13}},
                                         DimsCase{{{0, 0, 0}}, 0.5, 0.0, {1, 1, 1}},
                                         DimsCase{{{0, 0, 0}, {0.3, 0, 0}}, 1.0, 0.0, {2, 1, 1}},
                                         DimsCase{{{0, 0, 0}, {1, 2, 0}}, 0.5, -2.0, {1, 1, 1}},
                                         DimsCase{{{0, 0, 0}, {1.0, 2.0, 0.2}}, 0.2, 1.0, {16, 21, 12}}));

TEST(EhtGrid, InvalidRequestsFailBeforeAllocating) {
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 0.74}};
  const auto basis = build_basis(U8{1, 1}, pos);
  const auto coeff = identity_rows(2);
  for (const double bad : {0.0, -0.2, std::nan(""), std::numeric_limits<double>::infinity()}) {
    const auto g = volume::orbital_grid(basis, coeff, 0, pos, bad, 3.0);
    ASSERT_FALSE(g.has_value());
    // rfind with position 0 tests only the start of the message, so the rest of the text may vary.
    EXPECT_EQ(g.error().rfind("spacing must be positive and finite", 0), 0u) << g.error();
  }
  // Orbital indices start at 0, so 2 is the first one out of range here.
  EXPECT_EQ(volume::orbital_grid(basis, coeff, 2, pos, 0.2, 3.0).error(),
            "mo_index 2 is out of range for 2 molecular orbitals");
  // 1e-4 Å spacing would need ~2·10^14 points.
  const auto huge = volume::orbital_grid(basis, coeff, 0, pos, 1e-4, 3.0);
  ASSERT_FALSE(huge.has_value());
  // The limit is 2^27 points, or 512 MiB of floats.
  EXPECT_NE(huge.error().find("exceeds the limit of 134217728 points"), std::string::npos) << huge.error();
  // Both coordinates are finite, but their difference of 2e308 overflows a double to infinity.
  const auto far = volume::grid_dims(std::vector<Vec3>{{-1e308, 0, 0}, {1e308, 0, 0}}, 0.2, 3.0);
  EXPECT_FALSE(far.has_value());
  EXPECT_FALSE(volume::grid_dims(std::vector<Vec3>{{0, std::nan(""), 0}}, 0.2, 3.0).has_value());
  // Without atoms there is no box to measure.
  EXPECT_FALSE(volume::grid_dims(std::vector<Vec3>{}, 0.2, 3.0).has_value());
}

TEST(EhtGrid, ValuesDoNotDependOnThreadCount) {
  const std::vector<Vec3> pos{{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}};
  // Solved once, outside both pools, so the two grids start from the same coefficients and a
  // difference can only come from the grid code.
  const auto r = solve_eht(U8{8, 1, 1}, pos);
  ASSERT_TRUE(r.has_value());
  const auto basis = build_basis(U8{8, 1, 1}, pos);
  std::vector<float> one, many;
  base::platform::with_pool(1, [&] { one = volume::orbital_grid(basis, r->coefficients, 3, pos, 0.25, 2.0)->values; });
  base::platform::with_pool(4, [&] { many = volume::orbital_grid(basis, r->coefficients, 3, pos, 0.25, 2.0)->values; });
  EXPECT_EQ(one, many);
}

// ---------------------------------------------------------------- marching cubes

VolumetricGrid cube_grid(std::vector<float> values, std::array<size_t, 3> dims = {2, 2, 2}) {
  // The origin keeps its default. The caller has to pass as many values as the product of dims, in
  // the order with z fastest.
  VolumetricGrid g;
  g.values = std::move(values);
  g.dims = dims;
  g.spacing = 1.0;
  return g;
}

TEST(EhtMarchingCubes, SingleCornerGivesOneTriangleOnEdges083) {
  auto g = cube_grid({1, 0, 0, 0, 0, 0, 0, 0});  // only point (0, 0, 0), corner 0
  const auto m = marching_cubes::extract_isosurface(g, 0.5f);
  ASSERT_EQ(m.num_triangles, 1u);
  // Vertices are not shared between triangles, so the indices simply count up.
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2}));
  // Midpoints of edge 0 (x), edge 8 (z) and edge 3 (y), in that order.
  EXPECT_EQ(m.vertices, (std::vector<float>{0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0}));
  // The triangle's own plane is tilted equally towards x, y and z, so these normals are not taken
  // from the triangle.
  EXPECT_EQ(m.normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(m.isovalue, 0.5f);

  // Shifted and scaled frame: vertices follow origin and spacing.
  g.origin = {1, 2, 3};
  g.spacing = 2.0;
  g.values[0] = 0.75f;  // t = (0.5 − 0.75)/(0 − 0.75) = 1/3
  const auto s = marching_cubes::extract_isosurface(g, 0.5f);
  ASSERT_EQ(s.num_triangles, 1u);
  // Vertex 0 lies on edge 0, which runs along x: 1 + 2 · 1/3. Its y is not interpolated and is
  // exactly the origin's. Element 5 is the z of vertex 1, on edge 8.
  EXPECT_FLOAT_EQ(s.vertices[0], 1.0f + 2.0f / 3.0f);
  EXPECT_EQ(s.vertices[1], 2.0f);
  EXPECT_FLOAT_EQ(s.vertices[5], 3.0f + 2.0f / 3.0f);
}

struct EmptyCase {
  const char* name;
  std::vector<float> values;
  std::array<size_t, 3> dims;
};

class EmptyMeshTest : public testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyMeshTest, GivesNoTriangles) {
  const auto& c = GetParam();
  const auto m = marching_cubes::extract_isosurface(cube_grid(c.values, c.dims), 0.5f);
  EXPECT_EQ(m.num_triangles, 0u);
  EXPECT_TRUE(m.vertices.empty() && m.normals.empty() && m.indices.empty());
  // The level is reported back even when the mesh is empty.
  EXPECT_EQ(m.isovalue, 0.5f);
}

// In the first four cases all corners of a cell fall on the same side, so nothing is crossed. In
// flat_axis the values 1 and 0 do straddle 0.5, but an axis with one point has 1 − 1 = 0 cells, so
// there is nothing to march through.
INSTANTIATE_TEST_SUITE_P(
    Eht, EmptyMeshTest,
    testing::Values(EmptyCase{"all_below", std::vector<float>(27, 0.1f), {3, 3, 3}},
                    EmptyCase{"all_at_level", std::vector<float>(27, 0.5f), {3, 3, 3}},
                    EmptyCase{"all_above", std::vector<float>(8, 2.0f), {2, 2, 2}},
                    EmptyCase{"nan_counts_below", std::vector<float>(8, std::nanf("")), {2, 2, 2}},
                    EmptyCase{"flat_axis", std::vector<float>{1, 0, 0, 0}, {2, 2, 1}},
                    EmptyCase{"single_point", std::vector<float>{1}, {1, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EhtMarchingCubes, NearlyEqualCornersPutTheVertexAtTheMidpoint) {
  // |v1 − v0| = 5e-11 < 1e-10: the interpolation would give t = 0.6.
  const auto m = marching_cubes::extract_isosurface(cube_grid({5e-11f, 0, 0, 0, 0, 0, 0, 0}), 2e-11f);
  ASSERT_EQ(m.num_triangles, 1u);
  EXPECT_EQ(m.vertices[0], 0.5f);
}

struct Mesh {
  // Kept beside the mesh because the bounds check needs the grid's origin, spacing and dims.
  VolumetricGrid grid;
  marching_cubes::IsosurfaceMesh mesh;
};

Mesh orbital_mesh(const U8& el, const std::vector<Vec3>& pos, const std::vector<std::vector<double>>& coeff,
                  size_t mo, float iso) {
  const auto basis = build_basis(el, pos);
  auto g = volume::orbital_grid(basis, coeff, mo, pos, 0.2, 3.0);
  // This has to be an EXPECT: the ASSERT macros return without a value, which a function returning
  // a Mesh does not allow.
  EXPECT_TRUE(g.has_value());
  auto m = marching_cubes::extract_isosurface(*g, iso);
  // The mesh has to be extracted before this line, which moves the grid away.
  return {std::move(*g), std::move(m)};
}

void expect_well_formed(const Mesh& x) {
  const auto& m = x.mesh;
  ASSERT_GT(m.num_triangles, 0u);
  // Three vertices of three coordinates each per triangle.
  EXPECT_EQ(m.vertices.size(), 9 * m.num_triangles);
  EXPECT_EQ(m.normals.size(), m.vertices.size());
  ASSERT_EQ(m.indices.size(), 3 * m.num_triangles);
  for (size_t k = 0; k < m.indices.size(); ++k) ASSERT_EQ(m.indices[k], k);
  for (size_t v = 0; v < m.normals.size(); v += 3) {
    const double n = std::hypot(m.normals[v], m.normals[v + 1], m.normals[v + 2]);
    ASSERT_NEAR(n, 1.0, 1e-6);
  }
  for (size_t v = 0; v < m.vertices.size(); ++v) {
    // Coordinates are stored as x, y, z in turn, so the remainder picks the axis whose bounds
    // apply.
    const size_t d = v % 3;
    const double lo = x.grid.origin[d], hi = lo + x.grid.spacing * static_cast<double>(x.grid.dims[d] - 1);
    // Vertices are floats while the bounds are doubles, so a point on the box face may miss it by
    // rounding.
    ASSERT_GE(m.vertices[v], lo - 1e-5);
    ASSERT_LE(m.vertices[v], hi + 1e-5);
  }
}

TEST(EhtMarchingCubes, RealOrbitalMeshIsWellFormed) {
  const U8 el{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0.1173}, {0, 0.7572, -0.4692}, {0, -0.7572, -0.4692}};
  const auto r = solve_eht(el, pos);
  ASSERT_TRUE(r.has_value());
  // Levels of both signs are tried because an orbital's overall sign is arbitrary.
  expect_well_formed(orbital_mesh(el, pos, r->coefficients, r->homo_index, 0.02f));
  expect_well_formed(orbital_mesh(el, pos, r->coefficients, r->homo_index, -0.02f));
}

TEST(EhtMarchingCubes, POrbitalLevelCoversOneLobeWithOutwardNormals) {
  const U8 el{6};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const auto coeff = identity_rows(4);  // orbital 3 is the bare 2pz function
  const auto plus = orbital_mesh(el, pos, coeff, 3, 0.05f);
  const auto minus = orbital_mesh(el, pos, coeff, 3, -0.05f);
  expect_well_formed(plus);
  expect_well_formed(minus);
  // Starting at 2 in steps of 3 visits only z. The 2pz function is zero on the plane z = 0 and
  // positive above it, so a surface at +0.05 has to stay strictly on the upper side.
  for (size_t v = 2; v < plus.mesh.vertices.size(); v += 3) ASSERT_GT(plus.mesh.vertices[v], 0.0f);
  for (size_t v = 2; v < minus.mesh.vertices.size(); v += 3) ASSERT_LT(minus.mesh.vertices[v], 0.0f);
  // Normals point from higher to lower values: away from the positive lobe's
  // axis, towards the negative lobe's.
  double outward = 0.0;
  // Sums the dot product of each normal with the vector from the lobe's middle to its vertex. Only
  // the sign of the total is tested, so single vertices may deviate, but normals flipped as a
  // whole would make it negative.
  for (size_t v = 0; v < plus.mesh.vertices.size(); v += 3) {
    const double dz = plus.mesh.vertices[v + 2] - 0.6;  // the lobe's middle lies near z ≈ 0.6 Å
    outward += plus.mesh.normals[v] * plus.mesh.vertices[v] + plus.mesh.normals[v + 1] * plus.mesh.vertices[v + 1] +
               plus.mesh.normals[v + 2] * dz;
  }
  EXPECT_GT(outward, 0.0);
}

}  // namespace
}  // namespace tessanor::qm::eht
