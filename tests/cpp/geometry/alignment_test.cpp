/*
 * Checks kabsch_align, which moves a first coordinate set onto a second by the best proper
 * rotation and a shift. Coordinates are flat arrays of x, y, z per atom. Most tests build a moved
 * copy whose answer is known, align it back, and look at the RMSD, the aligned coordinates and the
 * determinant of the rotation. Others cover mirror images, unusable or empty input, a single atom
 * and points on a line, and the last compares stored reference results.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "geometry/alignment/kabsch.hpp"

namespace tessanor::geometry::alignment {
namespace {

// Expands along the first row. A proper rotation gives +1 and a reflection −1, which an RMSD alone
// would not reveal.
double determinant(const std::array<Vec3, 3>& r) {
  return r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
         r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
}

// A chiral, non-planar set (a distorted tetrahedron with a tail).
const std::vector<double> kChiral = {0.0, 0.0, 0.0, 1.5, 0.1, -0.2, -0.4, 1.3, 0.3, -0.5, -0.6, 1.2, 2.6, 0.9, 0.7};

// Rotation by `angle` about the unit axis (Rodrigues), then a shift.
std::vector<double> rotate_shift(const std::vector<double>& flat, Vec3 axis, double angle, Vec3 shift) {
  // Normalised here so callers can pass any nonzero axis; the formula below holds only for unit
  // length.
  const double norm = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
  for (double& a : axis) a /= norm;
  const double c = std::cos(angle), s = std::sin(angle);
  std::vector<double> out(flat.size());
  for (size_t i = 0; i < flat.size() / 3; ++i) {
    const Vec3 p{flat[3 * i], flat[3 * i + 1], flat[3 * i + 2]};
    const double dot = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const Vec3 cross{axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2], axis[0] * p[1] - axis[1] * p[0]};
    // The shift is added after the rotation, so the turn is about the origin and not the centroid.
    for (int a = 0; a < 3; ++a) out[3 * i + a] = c * p[a] + s * cross[a] + (1.0 - c) * dot * axis[a] + shift[a];
  }
  return out;
}

TEST(KabschAlign, RotatedAndShiftedCopyAlignsExactly) {
  const auto moved = rotate_shift(kChiral, {0.3, -1.0, 0.7}, 2.1, {4.0, -3.0, 10.0});
  const auto r = kabsch_align(moved, kChiral);
  EXPECT_LT(r.rmsd, 1e-10);
  ASSERT_EQ(r.aligned_coords.size(), kChiral.size());
  for (size_t k = 0; k < kChiral.size(); ++k) EXPECT_NEAR(r.aligned_coords[k], kChiral[k], 1e-10);
  EXPECT_NEAR(determinant(r.rotation), 1.0, 1e-12);
}

TEST(KabschAlign, MirrorImageGetsProperRotationAndPositiveRmsd) {
  std::vector<double> mirror = kChiral;
  // Starting at 2 with a step of 3 negates only z, which reverses the handedness of the set.
  for (size_t i = 2; i < mirror.size(); i += 3) mirror[i] = -mirror[i];
  const auto r = kabsch_align(mirror, kChiral);
  EXPECT_NEAR(determinant(r.rotation), 1.0, 1e-12);
  EXPECT_GT(r.rmsd, 0.1);
  // The reflection alone would have reached the reference; a proper rotation cannot.
  double max_dev = 0.0;
  for (size_t k = 0; k < kChiral.size(); ++k) max_dev = std::max(max_dev, std::abs(r.aligned_coords[k] - kChiral[k]));
  EXPECT_GT(max_dev, 0.1);
}

TEST(KabschAlign, ArgumentOrderDoesNotChangeRmsd) {
  const auto other = rotate_shift({0.1, 0.2, 0.0, 1.4, 0.0, -0.1, -0.3, 1.5, 0.2, -0.4, -0.7, 1.0, 2.2, 1.1, 0.4},
                                  {1.0, 1.0, 0.0}, 0.7, {1.0, 2.0, 3.0});
  // Swapping the arguments inverts the best rotation, and that leaves all distances unchanged.
  EXPECT_NEAR(kabsch_align(other, kChiral).rmsd, kabsch_align(kChiral, other).rmsd, 1e-12);
}

TEST(KabschAlign, TranslationIsCentroidDifference) {
  // Rotation by 90° about z through (5, 0, 0), not through the centroid.
  const std::vector<double> ref = {0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 3.0};
  std::vector<double> mobile(ref.size());
  for (size_t i = 0; i < 4; ++i) {
    const double x = ref[3 * i] - 5.0, y = ref[3 * i + 1];
    // Atom 1 at (1, 0, 0) becomes (−4, 0) relative to the pivot and is stored as (5, −4, 0).
    mobile[3 * i] = -y + 5.0;
    mobile[3 * i + 1] = x;
    mobile[3 * i + 2] = ref[3 * i + 2];
  }
  // The rotation is applied about the centroid, so translation is not the t of x' = R x + t. For
  // this geometry that t would be (5, 5, 0), while the values expected below are (−4.25, 5.25, 0).
  const auto r = kabsch_align(mobile, ref);
  EXPECT_LT(r.rmsd, 1e-12);
  // Centroids: reference (0.25, 0.5, 0.75); mobile (4.5, -4.75, 0.75).
  EXPECT_NEAR(r.translation[0], 0.25 - 4.5, 1e-12);
  EXPECT_NEAR(r.translation[1], 0.5 + 4.75, 1e-12);
  EXPECT_NEAR(r.translation[2], 0.0, 1e-12);
}

struct Degenerate {
  const char* name;
  std::vector<double> coords;
  std::vector<double> reference;
  // Selects the branch: true for lengths that cannot be aligned, false for empty input, which
  // counts as a perfect fit.
  bool nan_rmsd;
};

class KabschDegenerate : public testing::TestWithParam<Degenerate> {};

TEST_P(KabschDegenerate, KeepsCoordsAndIdentity) {
  const auto& c = GetParam();
  const auto r = kabsch_align(c.coords, c.reference);
  if (c.nan_rmsd) {
    // NaN compares unequal even to itself, so EXPECT_EQ could not test for it.
    EXPECT_TRUE(std::isnan(r.rmsd));
    EXPECT_EQ(r.aligned_coords, c.coords);
    // Failed input must leave an identity transform, so applying the result changes nothing.
    for (int a = 0; a < 3; ++a) {
      EXPECT_EQ(r.translation[a], 0.0);
      for (int b = 0; b < 3; ++b) EXPECT_EQ(r.rotation[a][b], a == b ? 1.0 : 0.0);
    }
  } else {
    EXPECT_EQ(r.rmsd, 0.0);
    EXPECT_EQ(r.aligned_coords.size(), c.coords.size());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KabschDegenerate,
    testing::Values(Degenerate{"length7", {1, 2, 3, 4, 5, 6, 7}, {1, 2, 3, 4, 5, 6, 7}, true},
                    Degenerate{"lengths6and9", {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true},
                    Degenerate{"empty", {}, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KabschAlign, SingleAtomLandsOnReference) {
  const std::vector<double> p = {1.0, 2.0, 3.0}, q = {-4.0, 0.5, 8.0};
  const auto r = kabsch_align(p, q);
  EXPECT_EQ(r.rmsd, 0.0);
  // Exact equality is possible because a single atom is its own centroid: centred it is zero, no
  // rotation moves it, and only the reference position is added back.
  for (int a = 0; a < 3; ++a) EXPECT_EQ(r.aligned_coords[a], q[a]);
}

// A turn about the line itself changes nothing, so the best rotation is not unique. Only the fit
// and the determinant are checked, not the matrix.
TEST(KabschAlign, LinearSetGetsProperRotation) {
  const std::vector<double> ref = {0, 0, 0, 1, 0, 0, 3, 0, 0};
  const auto moved = rotate_shift(ref, {0.0, 1.0, 1.0}, 1.0, {1.0, 1.0, 1.0});
  const auto r = kabsch_align(moved, ref);
  EXPECT_LT(r.rmsd, 1e-10);
  EXPECT_NEAR(determinant(r.rotation), 1.0, 1e-12);
}

// Random sets against SciPy's optimal proper rotation (scripts/reference/kabsch_reference.py).
TEST(KabschAlign, AgreesWithScipyReference) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/kabsch_reference.json");
  // Stops with a clear message before parse would throw on an unreadable stream.
  ASSERT_TRUE(in) << "missing kabsch_reference.json";
  const auto data = nlohmann::json::parse(in);
  ASSERT_GE(data["cases"].size(), 5u);
  for (const auto& c : data["cases"]) {
    // Adds the case name to any failure inside the loop, which would otherwise show only numbers.
    SCOPED_TRACE(c["name"].get<std::string>());
    const auto coords = c["coords"].get<std::vector<double>>();
    const auto reference = c["reference"].get<std::vector<double>>();
    const auto aligned = c["aligned"].get<std::vector<double>>();
    const auto r = kabsch_align(coords, reference);
    EXPECT_NEAR(r.rmsd, c["rmsd"].get<double>(), 1e-10);
    // Must come before the loop, which indexes both arrays up to the same length.
    ASSERT_EQ(r.aligned_coords.size(), aligned.size());
    for (size_t k = 0; k < aligned.size(); ++k) EXPECT_NEAR(r.aligned_coords[k], aligned[k], 1e-10);
    EXPECT_NEAR(determinant(r.rotation), 1.0, 1e-12);
  }
}

}  // namespace
}  // namespace tessanor::geometry::alignment
