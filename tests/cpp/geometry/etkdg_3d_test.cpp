// The ETKDG 3D refinement field: energies of its terms and their gradients.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <functional>
#include <numbers>
#include <utility>
#include <vector>

#include "geometry/distgeom/bounds/geometry.hpp"
#include "geometry/distgeom/bounds/matrix.hpp"
#include "geometry/distgeom/etkdg_3d/etkdg_3d.hpp"
#include "test_support.hpp"

namespace tessanor::geometry::distgeom::etkdg_3d {
namespace {

constexpr double kPi = std::numbers::pi;

// Four atoms a–b–c–d, bonds of 1.5 Å, both bond angles `angle`, dihedral `phi`
// (0 puts a and d on the same side).
std::vector<double> dihedral_geometry(double phi, double angle = 1.9) {
  const double l = 1.5;
  return {l * std::cos(angle), l * std::sin(angle), 0.0,
          0.0, 0.0, 0.0,
          l, 0.0, 0.0,
          l - l * std::cos(angle), l * std::sin(angle) * std::cos(phi), l * std::sin(angle) * std::sin(phi)};
}

// A general, non-degenerate geometry of six atoms.
const std::vector<double> kGeneral = {0.12, -0.31, 0.05, 1.43, 0.22, -0.18, 2.05, 1.51, 0.37,
                                      3.31, 1.69, -0.58, 0.61, -1.12, 1.29, 1.71, 0.95, 1.44};

std::vector<double> central_difference(const Etkdg3dForceField& field, std::vector<double> x) {
  return tessanor::testing_support::central_difference([&](std::span<const double> p) { return energy(p, field); }, std::move(x));
}

Etkdg3dTorsion torsion(size_t a, size_t b, size_t c, size_t d, std::array<double, 6> signs,
                       std::array<double, 6> v) {
  return Etkdg3dTorsion{signs, v, a, b, c, d};
}

struct GradientCase {
  const char* name;
  std::function<Etkdg3dForceField()> field;
};

class EtkdgGradient : public ::testing::TestWithParam<GradientCase> {};

TEST_P(EtkdgGradient, MatchesCentralDifferencesOfTheEnergy) {
  const auto field = GetParam().field();
  const auto& x = kGeneral;
  ASSERT_NE(energy(x, field), 0.0);
  const auto grad = gradient(x, field, 6);
  const auto fd = central_difference(field, x);
  double largest = 0.0;
  for (size_t k = 0; k < x.size(); ++k) {
    EXPECT_NEAR(grad[k], fd[k], 1e-5 * (1.0 + std::abs(fd[k]))) << k;
    largest = std::max(largest, std::abs(grad[k]));
  }
  EXPECT_GT(largest, 1e-3);
}

TEST_P(EtkdgGradient, OnePassGivesTheBitsOfEnergyAndGradient) {
  const auto field = GetParam().field();
  const auto& x = kGeneral;
  std::vector<double> grad(x.size(), 0.0);
  const double e = detail::energy_and_gradient_of_checked(x, field, grad);
  const double want_e = energy(x, field);
  EXPECT_EQ(std::memcmp(&e, &want_e, sizeof e), 0);
  const auto want = gradient(x, field, 6);
  EXPECT_EQ(std::memcmp(grad.data(), want.data(), grad.size() * sizeof(double)), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terms, EtkdgGradient,
    ::testing::Values(
        GradientCase{"SixTermTorsion",
                     [] {
                       Etkdg3dForceField f;
                       f.torsions.push_back(torsion(0, 1, 2, 3, {1, -1, 1, -1, 1, -1},
                                                    {2.0, 1.5, 7.0, 0.8, 0.4, 0.3}));
                       return f;
                     }},
        GradientCase{"PlanarityTorsion",
                     [] {
                       Etkdg3dForceField f;
                       f.torsions.push_back(torsion(4, 1, 2, 5, {1, -1, 1, 1, 1, 1}, {0, 100, 0, 0, 0, 0}));
                       return f;
                     }},
        GradientCase{"Inversion",
                     [] {
                       Etkdg3dForceField f;
                       f.inversions.push_back({0, 1, 2, 5, 20.0, 1.0, -1.0, 0.0});
                       f.inversions.push_back({0, 1, 5, 2, 20.0, 1.0, -1.0, 0.0});
                       return f;
                     }},
        GradientCase{"InversionWithCosineTerm",
                     [] {
                       Etkdg3dForceField f;
                       f.inversions.push_back({3, 2, 1, 4, 6.0, 0.5, -0.7, 0.9});
                       return f;
                     }},
        GradientCase{"DistanceBelowAndAbove",
                     [] {
                       Etkdg3dForceField f;
                       f.distance_12.push_back({0, 1, 1.9, 2.0, 100.0});  // too short
                       f.distance_13.push_back({0, 3, 1.0, 2.5, 100.0});  // too long
                       f.distance_long.push_back({2, 4, 3.5, 9.0, 10.0});
                       return f;
                     }},
        GradientCase{"AngleBelowAndAbove",
                     [] {
                       Etkdg3dForceField f;
                       f.angles.push_back({0, 1, 2, 179.0, 180.0, 1.0});
                       f.angles.push_back({1, 2, 3, 10.0, 30.0, 2.0});
                       return f;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EtkdgEnergy, EmptyFieldHasZeroEnergyAndGradient) {
  const Etkdg3dForceField empty;
  EXPECT_EQ(energy(kGeneral, empty), 0.0);
  EXPECT_EQ(gradient(kGeneral, empty, 6), std::vector<double>(18, 0.0));
}

TEST(EtkdgEnergy, RefusesTermsBeyondTheCoordinates) {
  Etkdg3dForceField f;
  f.distance_long.push_back({0, 6, 1.0, 2.0, 10.0});
  EXPECT_THROW(energy(kGeneral, f), std::logic_error);
  EXPECT_THROW(gradient(kGeneral, f, 6), std::logic_error);
  EXPECT_THROW(gradient(kGeneral, Etkdg3dForceField{}, 5), std::logic_error);
}

TEST(EtkdgEnergy, TorsionMatchesTheCosineSeries) {
  // The Chebyshev forms against cos kφ evaluated directly.
  const std::array<double, 6> s = {1, -1, 1, -1, 1, 1}, v = {2.0, 1.5, 7.0, 0.8, 0.4, 0.3};
  Etkdg3dForceField f;
  f.torsions.push_back(torsion(0, 1, 2, 3, s, v));
  for (const double phi : {0.3, 1.0, 2.0, 2.9}) {
    double expected = 0.0;
    for (int k = 0; k < 6; ++k) expected += v[k] * (1.0 + s[k] * std::cos((k + 1) * phi));
    EXPECT_NEAR(energy(dihedral_geometry(phi), f), expected, 1e-9) << phi;
  }
}

TEST(EtkdgEnergy, TorsionWithCollinearAtomsContributesNothing) {
  Etkdg3dForceField f;
  f.torsions.push_back(torsion(0, 1, 2, 3, {1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}));
  const std::vector<double> x = {0, 0, 0, 1, 0, 0, 2, 0, 0, 2, 1, 0};  // a, b, c on a line
  EXPECT_EQ(energy(x, f), 0.0);
  EXPECT_EQ(gradient(x, f, 4), std::vector<double>(12, 0.0));
}

TEST(EtkdgEnergy, TorsionAtZeroAndPiHasAFiniteZeroGradient) {
  Etkdg3dForceField f;
  f.torsions.push_back(torsion(0, 1, 2, 3, {-1, -1, 1, 1, 1, 1}, {1.0, 100.0, 3.0, 0, 0, 0}));
  for (const double phi : {0.0, kPi}) {
    const auto g = gradient(dihedral_geometry(phi), f, 4);
    for (const double v : g) EXPECT_NEAR(v, 0.0, 1e-9) << phi;
  }
}

TEST(EtkdgEnergy, InversionIsZeroInPlaneAndKOnTheNormal) {
  Etkdg3dForceField f;
  f.inversions.push_back({0, 1, 2, 3, 20.0, 1.0, -1.0, 0.0});
  // Centre 1 at the origin, i and k in the xy plane.
  const std::vector<double> planar = {1, 0, 0, 0, 0, 0, -0.5, 0.9, 0, -0.5, -0.9, 0};
  const std::vector<double> normal = {1, 0, 0, 0, 0, 0, -0.5, 0.9, 0, 0, 0, 1.2};
  EXPECT_NEAR(energy(planar, f), 0.0, 1e-12);
  EXPECT_DOUBLE_EQ(energy(normal, f), 20.0);
  for (const double v : gradient(normal, f, 4)) EXPECT_TRUE(std::isfinite(v));
}

struct AngleCase {
  double theta_degrees;
  double min_degrees, max_degrees;
  double expected_energy;
};

class EtkdgAngle : public ::testing::TestWithParam<AngleCase> {};

TEST_P(EtkdgAngle, EnergyIsTheSquaredExcessInDegrees) {
  const auto& c = GetParam();
  Etkdg3dForceField f;
  f.angles.push_back({0, 1, 2, c.min_degrees, c.max_degrees, 1.0});
  const double t = c.theta_degrees * kPi / 180.0;
  const std::vector<double> x = {1.3, 0, 0, 0, 0, 0, 1.1 * std::cos(t), 1.1 * std::sin(t), 0};
  EXPECT_NEAR(energy(x, f), c.expected_energy, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, EtkdgAngle,
                         ::testing::Values(AngleCase{178.0, 179.0, 180.0, 1.0},
                                           AngleCase{180.0, 179.0, 180.0, 0.0},
                                           AngleCase{120.0, 100.0, 110.0, 100.0},
                                           AngleCase{105.0, 100.0, 110.0, 0.0}));

TEST(EtkdgEnergy, CollinearAngleSkipsItsGradientOnly) {
  Etkdg3dForceField f;
  f.angles.push_back({0, 1, 2, 0.0, 170.0, 1.0});
  const std::vector<double> x = {1, 0, 0, 0, 0, 0, -2, 0, 0};
  EXPECT_NEAR(energy(x, f), 100.0, 1e-9);
  EXPECT_EQ(gradient(x, f, 3), std::vector<double>(9, 0.0));
}

TEST(EtkdgEnergy, DistanceConstraintByHand) {
  Etkdg3dForceField f;
  f.distance_12.push_back({0, 1, 1.5, 1.6, 100.0});
  EXPECT_NEAR(energy(std::vector<double>{0, 0, 0, 1.4, 0, 0}, f), 0.5, 1e-12);
  EXPECT_EQ(energy(std::vector<double>{0, 0, 0, 1.55, 0, 0}, f), 0.0);
  EXPECT_EQ(energy(std::vector<double>{0, 0, 0, 1.6, 0, 0}, f), 0.0);
}

// ---- the long-range screen -------------------------------------------------

// The terms a screen lists, ascending.
std::vector<size_t> listed_terms(const LongRangeScreen& screen) {
  std::vector<size_t> out;
  for (size_t k = 0; k < 64 * screen.listed.size(); ++k)
    if (screen.listed[k / 64] >> (k % 64) & 1) out.push_back(k);
  return out;
}

// A long-range term of the pair (i, j) whose window lies about its distance
// at x: from 0.4 Å wide (just holding the distance, or missing it) to 10 Å.
Etkdg3dDistance window_about(const std::vector<double>& x, size_t i, size_t j) {
  double d2 = 0.0;
  for (size_t p = 0; p < 3; ++p) d2 += std::pow(x[3 * i + p] - x[3 * j + p], 2);
  const double d = std::sqrt(d2);
  const double below = 0.5 * static_cast<double>((i * 7 + j * 3) % 11) - 0.3;
  const double above = 0.5 * static_cast<double>((i * 5 + j * 11) % 13) - 0.2;
  return {i, j, std::max(d - below, 0.0), d + above, 10.0};
}

// 80 atoms on a jittered grid, every pair held by a long-range term whose
// window lies about its distance there: some pairs start outside, some a
// hair inside, a third more than the 2 Å skin inside. Then the atoms move along fixed directions
// by growing amounts (up to 3.3 Å, past the skin) and back; at each point the
// screened pass must give the energy and gradient of the plain one, bit for
// bit, and must have left pairs out while staying within reach.
TEST(LongRangeScreen, GivesTheBitsOfEveryPairAlongAPath) {
  constexpr size_t n = 80;
  std::vector<double> x0, direction;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    x0.insert(x0.end(), {1.7 * static_cast<double>(i % 5) + 0.1 * std::sin(t), 1.6 * static_cast<double>((i / 5) % 4),
                         1.8 * static_cast<double>(i / 20) + 0.1 * std::cos(3.0 * t)});
    direction.insert(direction.end(), {std::sin(1.3 * t), std::cos(0.7 * t), std::sin(2.9 * t + 1.0)});
  }
  Etkdg3dForceField field;
  field.distance_12.push_back({0, 1, 1.2, 1.3, 100.0});
  field.torsions.push_back(torsion(0, 1, 2, 3, {1, -1, 1, -1, 1, -1}, {2.0, 1.5, 7.0, 0.8, 0.4, 0.3}));
  for (size_t i = 1; i < n; ++i)
    for (size_t j = 0; j < i; ++j) field.distance_long.push_back(window_about(x0, i, j));
  LongRangeScreen screen;
  screen.skin_angstrom = 2.0;
  size_t relisted = 0, screened = 0;
  for (const double amount : {0.0, 0.01, 0.2, 0.5, 0.9, 0.95, 1.4, 3.3, 0.6, 0.61, 0.0}) {
    std::vector<double> x = x0;
    for (size_t k = 0; k < x.size(); ++k) x[k] += amount * direction[k];
    std::vector<double> plain(x.size(), 0.0), fast(x.size(), 0.0);
    const auto before = screen.reference;
    const double e_plain = detail::energy_and_gradient_of_checked(x, field, plain);
    const double e_fast = detail::energy_and_gradient_of_checked(x, field, fast, screen);
    EXPECT_EQ(std::memcmp(&e_plain, &e_fast, sizeof e_plain), 0) << amount;
    EXPECT_EQ(std::memcmp(plain.data(), fast.data(), plain.size() * sizeof(double)), 0) << amount;
    if (screen.reference == before) {
      ++screened;
      EXPECT_LT(5 * listed_terms(screen).size(), 4 * field.distance_long.size()) << amount;
    } else {
      ++relisted;
    }
    ASSERT_GT(e_plain, 0.0);
  }
  // The first point lists; the moves past the skin list again; the small ones are screened.
  EXPECT_GE(relisted, 3u);
  EXPECT_GE(screened, 4u);

  // Far out, where the slack for rounding is no longer proven, and back, the
  // screen lists afresh rather than trusting its reference; and a screen
  // listed for this field, handed a field of fewer terms, lists afresh
  // instead of naming terms that field lacks.
  const auto same_bits = [](const Etkdg3dForceField& f, const std::vector<double>& x, LongRangeScreen& s) {
    std::vector<double> plain(x.size(), 0.0), fast(x.size(), 0.0);
    const double e_plain = detail::energy_and_gradient_of_checked(x, f, plain);
    const double e_fast = detail::energy_and_gradient_of_checked(x, f, fast, s);
    return std::memcmp(&e_plain, &e_fast, sizeof e_plain) == 0 &&
           std::memcmp(plain.data(), fast.data(), plain.size() * sizeof(double)) == 0;
  };
  for (const double shift : {2e5, 2e5 + 0.25, 0.0}) {
    std::vector<double> x = x0;
    for (double& v : x) v += shift;
    const auto before = screen.reference;
    EXPECT_TRUE(same_bits(field, x, screen)) << shift;
    EXPECT_NE(screen.reference, before) << shift;
  }
  Etkdg3dForceField fewer = field;
  fewer.distance_long.resize(field.distance_long.size() / 3);
  ASSERT_FALSE(listed_terms(screen).empty());
  ASSERT_GE(listed_terms(screen).back(), fewer.distance_long.size());
  EXPECT_TRUE(same_bits(fewer, x0, screen));
  EXPECT_LT(listed_terms(screen).empty() ? 0 : listed_terms(screen).back(), fewer.distance_long.size());
}

// A zigzag chain of 120 atoms, every pair more than two bonds apart held by a
// long-range term with a window about its distance, as above. First single
// atoms at the start, middle and end of the chain walk 2.8 Å (past the skin)
// in steps, then every atom moves along its own direction. At each point the
// screened pass must give the bits of every pair, and the screen must keep its
// rule, checked by a plain loop: every atom within (skin − 1e-6 Å)/2 of its
// reference, and listed exactly the terms not more than the skin inside their
// windows between the references (skins of 2 Å and the default 1 Å). An atom
// that leaves its reach alone moves only its own reference, and a term of its
// pairs comes on the list; the list leaves out more than a fifth of the terms
// until every atom has moved.
class LongRangeScreenSkin : public ::testing::TestWithParam<double> {};

TEST_P(LongRangeScreenSkin, RelistsTheAtomsThatMovedWithTheBitsOfEveryPair) {
  constexpr size_t n = 120;
  std::vector<double> x, direction;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    x.insert(x.end(), {1.25 * t, 0.85 * static_cast<double>(i % 2), 0.4 * std::sin(0.3 * t)});
    direction.insert(direction.end(), {std::sin(1.3 * t), std::cos(0.7 * t), std::sin(2.9 * t + 1.0)});
  }
  Etkdg3dForceField field;
  for (size_t i = 1; i < n; ++i) field.distance_12.push_back({i, i - 1, 1.4, 1.6, 100.0});
  for (size_t i = 3; i < n; ++i)
    for (size_t j = 0; j + 2 < i; ++j) field.distance_long.push_back(window_about(x, i, j));
  const double skin = GetParam(), reach = 0.5 * (skin - 1e-6);
  const auto at = [](const std::vector<double>& v, size_t a) {
    return std::array{v[3 * a], v[3 * a + 1], v[3 * a + 2]};
  };
  const auto distance = [](const std::array<double, 3>& p, const std::array<double, 3>& q) {
    const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
  };
  LongRangeScreen screen;
  screen.skin_angstrom = skin;
  std::vector<bool> was_listed(field.distance_long.size(), false);
  size_t newly_listed_and_stretched = 0;
  const auto check_point = [&](const std::string& where) {
    std::vector<double> plain(x.size(), 0.0), fast(x.size(), 0.0);
    const double e_plain = detail::energy_and_gradient_of_checked(x, field, plain);
    const double e_fast = detail::energy_and_gradient_of_checked(x, field, fast, screen);
    EXPECT_EQ(std::memcmp(&e_plain, &e_fast, sizeof e_plain), 0) << where;
    EXPECT_EQ(std::memcmp(plain.data(), fast.data(), plain.size() * sizeof(double)), 0) << where;
    ASSERT_GT(e_plain, 0.0) << where;
    ASSERT_EQ(screen.reference.size(), x.size()) << where;
    for (size_t a = 0; a < n; ++a)
      EXPECT_LE(distance(at(x, a), at(screen.reference, a)), reach) << where << " atom " << a;
    std::vector<bool> listed(field.distance_long.size(), false);
    for (const size_t k : listed_terms(screen)) {
      ASSERT_LT(k, listed.size()) << where;
      listed[k] = true;
    }
    for (size_t k = 0; k < field.distance_long.size(); ++k) {
      const auto& t = field.distance_long[k];
      const double d_reference = distance(at(screen.reference, t.i), at(screen.reference, t.j));
      EXPECT_EQ(listed[k], !(d_reference >= t.lower + skin && d_reference <= t.upper - skin)) << where << " term " << k;
      if (listed[k] && !was_listed[k]) {
        const double d = distance(at(x, t.i), at(x, t.j));
        if (d < t.lower || d > t.upper) ++newly_listed_and_stretched;
      }
    }
    was_listed = listed;
  };
  check_point("start");

  for (const size_t atom : {size_t{0}, size_t{61}, n - 1}) {
    const auto before = screen.reference;
    const double length = distance(at(direction, atom), {0.0, 0.0, 0.0});
    for (const double step : {0.7, 0.7, 0.7, 0.7}) {
      for (size_t p = 0; p < 3; ++p) x[3 * atom + p] += step * direction[3 * atom + p] / length;
      check_point("atom " + std::to_string(atom));
      EXPECT_LT(5 * listed_terms(screen).size(), 4 * field.distance_long.size()) << atom;
    }
    // 2.8 Å in steps of 0.7 Å: the atom left its reach at least at the last step, no other moved.
    for (size_t a = 0; a < n; ++a) {
      EXPECT_EQ(at(before, a) == at(screen.reference, a), a != atom) << "atom " << atom << " reference of " << a;
    }
    EXPECT_EQ(distance(at(x, atom), at(screen.reference, atom)), 0.0) << atom;
  }
  EXPECT_GT(newly_listed_and_stretched, 0u);

  const std::vector<double> x1 = x;
  for (const double amount : {0.3, 0.8, 1.5, 2.5, 3.3, 3.35, 1.0, 0.0}) {
    for (size_t k = 0; k < x.size(); ++k) x[k] = x1[k] + amount * direction[k];
    check_point("all by " + std::to_string(amount));
  }
}

INSTANTIATE_TEST_SUITE_P(Skins, LongRangeScreenSkin, ::testing::Values(2.0, LongRangeScreen{}.skin_angstrom));

// ---- term tables ----------------------------------------------------------

namespace tables {

using Quad = std::array<size_t, 4>;
using Triple = std::array<size_t, 3>;
using Pair = std::array<size_t, 2>;
using Values = std::array<double, 3>;

Molecule molecule(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  if (!m) throw std::runtime_error(m.error());
  return std::move(*m);
}

// Coordinates that place no two atoms alike: distances are all distinct.
std::vector<double> spread_coordinates(size_t n) {
  std::vector<double> x;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i);
    x.insert(x.end(), {1.1 * t, 0.3 * t * t, std::sin(t)});
  }
  return x;
}

Etkdg3dForceField terms(const std::string& smiles, std::span<const Etkdg3dTorsion> preferences = {}) {
  const auto mol = molecule(smiles);
  const auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  return build_terms(mol.graph, spread_coordinates(mol.graph.atom_count()), bounds, preferences);
}

// One kind of torsion: its central bond (smaller atom first), the fold k with
// its sign and amplitude, and how many torsions of the kind there are.
struct TorsionKind {
  size_t b, c;
  size_t fold;
  double sign, amplitude;
  size_t count;
  bool operator==(const TorsionKind&) const = default;
};

std::vector<TorsionKind> kinds(const Etkdg3dForceField& f) {
  std::vector<TorsionKind> out;
  for (const auto& t : f.torsions) {
    size_t fold = 0;
    for (size_t k = 0; k < 6; ++k)
      if (t.force_constants[k] != 0.0) fold = k + 1;
    EXPECT_NE(fold, 0u);
    const TorsionKind kind{std::min(t.b, t.c), std::max(t.b, t.c), fold, t.signs[fold - 1],
                           t.force_constants[fold - 1], 1};
    auto it = std::find_if(out.begin(), out.end(), [&](const TorsionKind& k) {
      return k.b == kind.b && k.c == kind.c && k.fold == kind.fold && k.amplitude == kind.amplitude &&
             k.sign == kind.sign;
    });
    if (it == out.end()) {
      out.push_back(kind);
    } else {
      ++it->count;
    }
  }
  return out;
}

struct TableCase {
  const char* name;
  const char* smiles;
  std::vector<TorsionKind> torsions;  // in list order of first appearance
};

class EtkdgTorsionTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(EtkdgTorsionTable, GivesTheTorsionsOfEachBond) {
  const auto f = terms(GetParam().smiles);
  EXPECT_EQ(kinds(f), GetParam().torsions);
}

// Atom numbers: heavy atoms in SMILES order, then hydrogens atom by atom.
INSTANTIATE_TEST_SUITE_P(
    Molecules, EtkdgTorsionTable,
    ::testing::Values(
        // Staggered sp3–sp3: hydrogens only (V3 = 4), heavy neighbours (V3 = 7).
        // No planarity terms about a double bond at a tetrahedral S or P: its
        // three other substituents cannot all lie in one plane with the
        // partner's (they tore the centre apart, and every attempt failed).
        TableCase{"PhosphorusYlide", "C=P(C)(C)C", {}},
        TableCase{"NMethylSulfoximine", "CS(C)(=O)=NC", {{4, 5, 3, 1.0, 2.5, 1}}},
        TableCase{"Ethane", "CC", {{0, 1, 3, 1.0, 4.0, 1}}},
        TableCase{"Butane", "CCCC", {{0, 1, 3, 1.0, 4.0, 1}, {1, 2, 3, 1.0, 7.0, 1}, {2, 3, 3, 1.0, 4.0, 1}}},
        // Six ring planarity torsions and nothing on the ring–methyl bond: two-fold
        // terms over three substituents 120° apart sum to a constant.
        TableCase{"Toluene",
                  "Cc1ccccc1",
                  {{1, 2, 2, -1.0, 100.0, 1}, {2, 3, 2, -1.0, 100.0, 1}, {3, 4, 2, -1.0, 100.0, 1},
                   {4, 5, 2, -1.0, 100.0, 1}, {5, 6, 2, -1.0, 100.0, 1}, {1, 6, 2, -1.0, 100.0, 1}}},
        TableCase{"Phenol",
                  "Oc1ccccc1",
                  {{1, 2, 2, -1.0, 100.0, 1}, {2, 3, 2, -1.0, 100.0, 1}, {3, 4, 2, -1.0, 100.0, 1},
                   {4, 5, 2, -1.0, 100.0, 1}, {5, 6, 2, -1.0, 100.0, 1}, {1, 6, 2, -1.0, 100.0, 1},
                   {0, 1, 2, -1.0, 7.2, 2}}},
        TableCase{"Aniline",
                  "Nc1ccccc1",
                  {{1, 2, 2, -1.0, 100.0, 1}, {2, 3, 2, -1.0, 100.0, 1}, {3, 4, 2, -1.0, 100.0, 1},
                   {4, 5, 2, -1.0, 100.0, 1}, {5, 6, 2, -1.0, 100.0, 1}, {1, 6, 2, -1.0, 100.0, 1},
                   {0, 1, 2, -1.0, 5.0, 4}}},
        // An anilinium N is tetrahedral like toluene's methyl C: nothing on the ring–N
        // bond (its V2 = 5 pairs stretched the N–H bonds to 1.17 Å).
        TableCase{"Anilinium",
                  "[NH3+]c1ccccc1",
                  {{1, 2, 2, -1.0, 100.0, 1}, {2, 3, 2, -1.0, 100.0, 1}, {3, 4, 2, -1.0, 100.0, 1},
                   {4, 5, 2, -1.0, 100.0, 1}, {5, 6, 2, -1.0, 100.0, 1}, {1, 6, 2, -1.0, 100.0, 1}}},
        // Ring bonds 0–5 and 6–11 planar; the inter-ring bond 3–6 with four V2 = 5
        // pairs (the reader marks it AROMATIC, but it lies in no ring).
        TableCase{"Biphenyl",
                  "c1ccc(cc1)-c1ccccc1",
                  {{0, 1, 2, -1.0, 100.0, 1}, {1, 2, 2, -1.0, 100.0, 1}, {2, 3, 2, -1.0, 100.0, 1},
                   {3, 4, 2, -1.0, 100.0, 1}, {4, 5, 2, -1.0, 100.0, 1}, {0, 5, 2, -1.0, 100.0, 1},
                   {6, 7, 2, -1.0, 100.0, 1}, {7, 8, 2, -1.0, 100.0, 1}, {8, 9, 2, -1.0, 100.0, 1},
                   {9, 10, 2, -1.0, 100.0, 1}, {10, 11, 2, -1.0, 100.0, 1}, {6, 11, 2, -1.0, 100.0, 1},
                   {3, 6, 2, -1.0, 5.0, 4}}},
        // The ester bond C1–O3 planar (V1 = 100), the O3–CH3 bond V3 = 2.5.
        TableCase{"MethylAcetate", "CC(=O)OC", {{1, 3, 1, -1.0, 100.0, 1}, {3, 4, 3, 1.0, 2.5, 1}}},
        TableCase{"Acetylene", "C#C", {}},
        // Ring–C(=O) bond: X an sp2 carbon with a C=O, V2 = 8 for the 2 × 2 pairs.
        TableCase{"Acetophenone",
                  "CC(=O)c1ccccc1",
                  {{3, 4, 2, -1.0, 100.0, 1}, {4, 5, 2, -1.0, 100.0, 1}, {5, 6, 2, -1.0, 100.0, 1},
                   {6, 7, 2, -1.0, 100.0, 1}, {7, 8, 2, -1.0, 100.0, 1}, {3, 8, 2, -1.0, 100.0, 1},
                   {1, 3, 2, -1.0, 8.0, 4}}},
        // Ring–vinyl bond: an sp2 X without C=O gets nothing; the C=C all pairs.
        TableCase{"Styrene",
                  "C=Cc1ccccc1",
                  {{2, 3, 2, -1.0, 100.0, 1}, {3, 4, 2, -1.0, 100.0, 1}, {4, 5, 2, -1.0, 100.0, 1},
                   {5, 6, 2, -1.0, 100.0, 1}, {6, 7, 2, -1.0, 100.0, 1}, {2, 7, 2, -1.0, 100.0, 1},
                   {0, 1, 2, -1.0, 100.0, 4}}},
        // The conjugated single bond between two double bonds matches no row.
        TableCase{"Butadiene", "C=CC=C", {{0, 1, 2, -1.0, 100.0, 4}, {2, 3, 2, -1.0, 100.0, 4}}},
        // Amide C1–N3: one V1 torsion from the carbonyl O holding one substituent of
        // N cis (s1 = −1) and one holding the other trans (s1 = +1); N3–CH3 is an
        // sp3 C–N bond (V3 = 2.5).
        TableCase{"NMethylacetamide",
                  "CC(=O)NC",
                  {{1, 3, 1, -1.0, 100.0, 1}, {1, 3, 1, 1.0, 100.0, 1}, {3, 4, 3, 1.0, 2.5, 1}}},
        // A primary amide: one N–H cis, one trans (both cis cannot be met).
        TableCase{"Formamide", "NC=O", {{0, 1, 1, -1.0, 100.0, 1}, {0, 1, 1, 1.0, 100.0, 1}}},
        TableCase{"Urea",
                  "NC(N)=O",
                  {{0, 1, 1, -1.0, 100.0, 1}, {0, 1, 1, 1.0, 100.0, 1}, {1, 2, 1, -1.0, 100.0, 1},
                   {1, 2, 1, 1.0, 100.0, 1}}},
        // A tertiary amide likewise; the N-methyl bonds are sp3 C–N bonds.
        TableCase{"Dimethylformamide",
                  "CN(C)C=O",
                  {{0, 1, 3, 1.0, 2.5, 1}, {1, 2, 3, 1.0, 2.5, 1}, {1, 3, 1, -1.0, 100.0, 1},
                   {1, 3, 1, 1.0, 100.0, 1}}},
        // An acid's O–H has one substituent: cis to the carbonyl O.
        TableCase{"AceticAcid", "CC(=O)O", {{1, 3, 1, -1.0, 100.0, 1}}},
        // A ring of seven: the C=C is too large a ring for step one and lies in a
        // ring for step two, so nothing at all.
        TableCase{"Cycloheptene", "C1=CCCCCC1", {}},
        // Ring double bonds get planarity torsions, an exocyclic C=C all pairs.
        TableCase{"Ethylene", "C=C", {{0, 1, 2, -1.0, 100.0, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EtkdgTerms, TorsionAtomsFollowTheNeighbourOrder) {
  // Ethane: neighbours of C0 are 4, 3, 2, 1 and of C1 are 7, 6, 5, 0.
  const auto ethane = terms("CC");
  ASSERT_EQ(ethane.torsions.size(), 1u);
  const auto& t = ethane.torsions[0];
  EXPECT_EQ((Quad{t.a, t.b, t.c, t.d}), Quad({4, 0, 1, 7}));
  const auto butane = terms("CCCC");
  EXPECT_EQ((Quad{butane.torsions[1].a, butane.torsions[1].b, butane.torsions[1].c, butane.torsions[1].d}),
            Quad({0, 1, 2, 3}));
  // Methyl acetate: carbonyl O2, carbonyl C1, ester O3, methyl C4.
  const auto ester = terms("CC(=O)OC");
  EXPECT_EQ((Quad{ester.torsions[0].a, ester.torsions[0].b, ester.torsions[0].c, ester.torsions[0].d}),
            Quad({2, 1, 3, 4}));
}

// The amide substituent held cis to the carbonyl O (s1 = −1) and the one held
// trans, for planar coordinates with `cis_side` on the oxygen's side of C–N.
struct AmideCase {
  const char* name;
  const char* smiles;
  size_t n, c, o;         // amide N, carbonyl C and O
  size_t cis_side, other;  // the two substituents of N in the coordinates
  size_t expect_cis;
};

class AmideSubstituents : public ::testing::TestWithParam<AmideCase> {};

TEST_P(AmideSubstituents, OneCisOneTrans) {
  const auto& p = GetParam();
  const auto mol = molecule(p.smiles);
  const size_t n = mol.graph.atom_count();
  // N at the origin, C along x, O above the C–N axis (y > 0); N's
  // substituents at ±120° in the plane, a little out of it so no dihedral is
  // exactly 0 or 180°; the rest spread far from the amide.
  auto x = spread_coordinates(n);
  for (auto& v : x) v += 10.0;
  const auto place = [&](size_t atom, double px, double py, double pz) {
    x[3 * atom] = px, x[3 * atom + 1] = py, x[3 * atom + 2] = pz;
  };
  place(p.n, 0.0, 0.0, 0.0);
  place(p.c, 1.35, 0.0, 0.0);
  place(p.o, 1.95, 1.04, 0.0);
  place(p.cis_side, -0.5, 0.87, 0.05);
  place(p.other, -0.5, -0.87, -0.05);
  const auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  const auto f = build_terms(mol.graph, x, bounds, {});
  std::vector<std::pair<size_t, double>> amide;  // (substituent, s1)
  for (const auto& t : f.torsions)
    if (t.a == p.o && t.b == p.c && t.c == p.n) amide.emplace_back(t.d, t.signs[0]);
  const size_t expect_trans = p.expect_cis == p.cis_side ? p.other : p.cis_side;
  EXPECT_EQ(amide, (std::vector<std::pair<size_t, double>>{{p.expect_cis, -1.0}, {expect_trans, 1.0}}));
}

// Atoms: heavy atoms as written, then each atom's hydrogens.
INSTANTIATE_TEST_SUITE_P(
    Molecules, AmideSubstituents,
    ::testing::Values(
        // Two hydrogens (or two carbons): the one on the oxygen's side stays cis.
        AmideCase{"FormamideH3Cis", "NC=O", 0, 1, 2, 3, 4, 3},
        AmideCase{"FormamideH4Cis", "NC=O", 0, 1, 2, 4, 3, 4},
        AmideCase{"DimethylformamideC0Cis", "CN(C)C=O", 1, 3, 4, 0, 2, 0},
        AmideCase{"DimethylformamideC2Cis", "CN(C)C=O", 1, 3, 4, 2, 0, 2},
        // A carbon and a hydrogen: the carbon cis (the N–H anti to C=O) wherever
        // the coordinates put it.
        AmideCase{"NMethylformamideMethylCis", "CNC=O", 1, 2, 3, 0, 7, 0},
        AmideCase{"NMethylformamideHydrogenCis", "CNC=O", 1, 2, 3, 7, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The terms on the bond from a four-coordinate N to an aromatic C: its
// central bond, the fold, the amplitudes summed over the terms, and how many.
struct AmmoniumRotorCase {
  const char* name;
  const char* smiles;
  size_t b, c;
  size_t fold;
  double amplitude;
  size_t count;
};

class AmmoniumBesideRingFusion : public ::testing::TestWithParam<AmmoniumRotorCase> {};

TEST_P(AmmoniumBesideRingFusion, GetsItsRotorTerms) {
  const auto& p = GetParam();
  size_t count = 0;
  double amplitude = 0.0;
  for (const auto& t : terms(p.smiles).torsions) {
    if (std::min(t.b, t.c) != p.b || std::max(t.b, t.c) != p.c) continue;
    ++count;
    for (size_t k = 0; k < 6; ++k) {
      if (t.force_constants[k] == 0.0) continue;
      EXPECT_EQ(k + 1, p.fold);
      EXPECT_EQ(t.signs[k], 1.0);  // highest with a substituent eclipsing the fused side
      amplitude += t.force_constants[k];
    }
  }
  EXPECT_EQ(count, p.count);
  EXPECT_NEAR(amplitude, p.amplitude, 1e-12);
}

// Atom numbers: heavy atoms in SMILES order. One fused ortho atom: a threefold
// term from it over each of the three substituents (V3 2.4 in all); two: a
// sixfold one from each (V6 2.12 in all, the threefold ones would cancel).
INSTANTIATE_TEST_SUITE_P(
    Molecules, AmmoniumBesideRingFusion,
    ::testing::Values(AmmoniumRotorCase{"Phenyltrimethylammonium", "C[N+](C)(C)c1ccccc1", 1, 4, 0, 0.0, 0},
                      AmmoniumRotorCase{"Naphthyl1Trimethylammonium", "C[N+](C)(C)c1cccc2ccccc12", 1, 4, 3, 2.4, 3},
                      AmmoniumRotorCase{"Naphthyl2Trimethylammonium", "C[N+](C)(C)c1ccc2ccccc2c1", 1, 4, 0, 0.0, 0},
                      AmmoniumRotorCase{"Naphthyl1Ammonium", "[NH3+]c1cccc2ccccc12", 0, 1, 3, 2.4, 3},
                      AmmoniumRotorCase{"Anthryl9Trimethylammonium", "C[N+](C)(C)c1c2ccccc2cc2ccccc12", 1, 4, 6,
                                        2.12, 6},
                      // The N in a ring with the aromatic C: no free rotor.
                      AmmoniumRotorCase{"DihydrobenzIndolium", "C[N+]1(C)Cc2cccc3cccc1c23", 1, 12, 0, 0.0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EtkdgTerms, PreferencesReplaceAllButUncoveredPlanarityTorsions) {
  // 1-phenylpropene-like chain: C=C outside a ring plus sp3 and ester bonds.
  Etkdg3dTorsion pref = torsion(2, 1, 3, 4, {-1, 1, 1, 1, 1, 1}, {78.2, 0, 0, 0, 0, 0});
  const std::vector<Etkdg3dTorsion> preferences = {pref};
  const auto ester = terms("CC(=O)OC", preferences);
  ASSERT_EQ(ester.torsions.size(), 1u);  // the V1 = 100 and V3 = 2.5 torsions are dropped
  EXPECT_EQ(ester.torsions[0].force_constants[0], 78.2);

  // CC=CC(=O)OC: the C1=C2 double bond keeps its V2 = 100 torsions under an
  // unrelated preference, and loses them to one on the same bond.
  const auto mol = molecule("CC=CC(=O)OC");
  const auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  const auto x = spread_coordinates(mol.graph.atom_count());
  const std::vector<Etkdg3dTorsion> other = {torsion(4, 3, 5, 6, {-1, 1, 1, 1, 1, 1}, {100, 0, 0, 0, 0, 0})};
  const auto kept = build_terms(mol.graph, x, bounds, other);
  const auto kept_kinds = kinds(kept);
  ASSERT_EQ(kept_kinds.size(), 2u);
  EXPECT_EQ(kept_kinds[1], (TorsionKind{1, 2, 2, -1.0, 100.0, 4}));
  const std::vector<Etkdg3dTorsion> same = {torsion(0, 1, 2, 3, {1, -1, 1, 1, 1, 1}, {0, 50, 0, 0, 0, 0})};
  const auto replaced = build_terms(mol.graph, x, bounds, same);
  ASSERT_EQ(replaced.torsions.size(), 1u);
  EXPECT_EQ(replaced.torsions[0].force_constants[1], 50.0);
}

// The double bonds the twist check holds planar: outside rings, between two
// trigonal ends, not tetrasubstituted. Rows by hand from the structure.
struct PlanarBondCase {
  const char* smiles;
  std::vector<Pair> bonds;  // (end, end) in SMILES atom order
};

class PlanarDoubleBonds : public ::testing::TestWithParam<PlanarBondCase> {};

TEST_P(PlanarDoubleBonds, ListsTheOpenChainTrigonalOnes) {
  const auto& c = GetParam();
  std::vector<Pair> got;
  for (const auto& b : terms(c.smiles).planar_double_bonds) got.push_back({std::min(b[0], b[1]), std::max(b[0], b[1])});
  EXPECT_EQ(got, c.bonds) << c.smiles;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanarDoubleBonds,
    ::testing::Values(PlanarBondCase{"CC=CC", {{1, 2}}},            // 2-butene
                      PlanarBondCase{"C=CC=C", {{0, 1}, {2, 3}}},   // butadiene
                      PlanarBondCase{"CC=NC", {{1, 2}}},            // an imine, its N two-coordinate
                      PlanarBondCase{"CC(C)=CC", {{1, 3}}},         // trisubstituted
                      PlanarBondCase{"CC(C)=C(C)C", {}},            // tetrasubstituted
                      PlanarBondCase{"C1CCC=CC1", {}},              // a ring's own
                      PlanarBondCase{"C=C1CCCCC1", {{0, 1}}},       // exocyclic
                      PlanarBondCase{"C=C=C", {}},                  // an allene's linear centre
                      PlanarBondCase{"CC(=O)C", {}}));              // a ketone: no substituent on its O

// The planar centres (and held-angle vertices) the planarity check holds
// each to its own limit: outside rings, not the ends of a tetrasubstituted
// double bond. Rows by hand from the structure.
struct OwnLimitCase {
  const char* smiles;
  std::vector<size_t> centres;
};

class OwnLimitCentres : public ::testing::TestWithParam<OwnLimitCase> {};

TEST_P(OwnLimitCentres, AreThePlanarCentresOutsideRingsAndCrowding) {
  EXPECT_EQ(terms(GetParam().smiles).own_limit_centres, GetParam().centres) << GetParam().smiles;
}

INSTANTIATE_TEST_SUITE_P(Cases, OwnLimitCentres,
                         ::testing::Values(OwnLimitCase{"CC(C)=CC", {1, 3}},       // trisubstituted
                                           OwnLimitCase{"CC(C)=C(C)C", {}},        // tetrasubstituted
                                           OwnLimitCase{"CC(=O)NC", {1, 3}},       // an amide's C and N
                                           OwnLimitCase{"CC1=CCCCC1", {}},         // a ring's
                                           OwnLimitCase{"C=CC1=CCCCC1", {0, 1}}));  // beside a ring

TEST(EtkdgTerms, BenzeneInversionsAndRingAnglesFromTheBounds) {
  const auto mol = molecule("c1ccccc1");
  const auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  const auto f = build_terms(mol.graph, spread_coordinates(12), bounds, {});
  EXPECT_EQ(f.torsions.size(), 6u);
  ASSERT_EQ(f.inversions.size(), 18u);
  for (const auto& inv : f.inversions) {
    EXPECT_EQ(inv.force_constant, 20.0);
    EXPECT_EQ((Values{inv.c0, inv.c1, inv.c2}), (Values{1.0, -1.0, 0.0}));
  }
  ASSERT_EQ(f.distance_13.size(), 18u);
  for (const auto& d : f.distance_13) {
    EXPECT_EQ(d.lower, bounds.lower(d.i, d.j));
    EXPECT_EQ(d.upper, bounds.upper(d.i, d.j));
    EXPECT_EQ(d.force_constant, 100.0);
  }
  EXPECT_TRUE(f.angles.empty());
}

TEST(EtkdgTerms, CarbonylCarbonGetsStifferInversions) {
  const auto acetone = terms("CC(C)=O");
  ASSERT_EQ(acetone.inversions.size(), 3u);
  EXPECT_DOUBLE_EQ(acetone.inversions[0].force_constant, 500.0 / 3.0);
  const auto ethylene = terms("C=C");
  ASSERT_EQ(ethylene.inversions.size(), 6u);
  EXPECT_EQ(ethylene.inversions[0].force_constant, 20.0);
  // The centre's neighbours a0, a1, a2 in neighbour order give (a0,c,a1,a2), (a0,c,a2,a1), (a1,c,a2,a0).
  const auto& inv = ethylene.inversions;
  EXPECT_EQ((Quad{inv[0].i, inv[0].j, inv[0].k, inv[0].l}), Quad({3, 0, 2, 1}));
  EXPECT_EQ((Quad{inv[1].i, inv[1].j, inv[1].k, inv[1].l}), Quad({3, 0, 1, 2}));
  EXPECT_EQ((Quad{inv[2].i, inv[2].j, inv[2].k, inv[2].l}), Quad({2, 0, 1, 3}));
}

TEST(EtkdgTerms, AcetyleneGetsLinearAngleConstraints) {
  const auto mol = molecule("C#C");
  const auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  const auto x = spread_coordinates(4);
  const auto f = build_terms(mol.graph, x, bounds, {});
  ASSERT_EQ(f.angles.size(), 2u);
  EXPECT_EQ((Triple{f.angles[0].i, f.angles[0].j, f.angles[0].k}), Triple({2, 0, 1}));
  EXPECT_EQ((Triple{f.angles[1].i, f.angles[1].j, f.angles[1].k}), Triple({3, 1, 0}));
  for (const auto& a : f.angles)
    EXPECT_EQ((Values{a.min_degrees, a.max_degrees, a.force_constant}), (Values{179.0, 180.0, 1.0}));
  EXPECT_TRUE(f.distance_13.empty());
  ASSERT_EQ(f.distance_12.size(), 3u);
  // The C≡C pair sits at 1.41 Å here, above its bounds (about 1.2 Å): it is
  // held at its upper bound, not where the coordinates left it.
  const double d01 = std::sqrt(1.1 * 1.1 + 0.3 * 0.3 + std::sin(1.0) * std::sin(1.0));
  ASSERT_GT(d01, bounds.upper(0, 1) + 0.1);
  EXPECT_NEAR(f.distance_12[0].lower, bounds.upper(0, 1) - 0.01, 1e-12);
  EXPECT_NEAR(f.distance_12[0].upper, bounds.upper(0, 1) + 0.01, 1e-12);
  EXPECT_EQ(f.distance_12[0].force_constant, 100.0);
  // Only the H–H pair is left for a long-range constraint, from the bounds.
  ASSERT_EQ(f.distance_long.size(), 1u);
  EXPECT_EQ((Pair{f.distance_long[0].i, f.distance_long[0].j}), Pair({3, 2}));
  EXPECT_EQ(f.distance_long[0].lower, bounds.lower(2, 3));
  EXPECT_EQ(f.distance_long[0].force_constant, 10.0);
}

TEST(EtkdgTerms, NonPlanarAnglePairsHoldTheirCurrentDistance) {
  const auto f = terms("C");
  ASSERT_EQ(f.distance_13.size(), 6u);
  const auto x = spread_coordinates(5);
  for (const auto& d : f.distance_13) {
    double d2 = 0.0;
    for (size_t p = 0; p < 3; ++p) d2 += std::pow(x[3 * d.i + p] - x[3 * d.j + p], 2);
    EXPECT_NEAR(d.lower, std::sqrt(d2) - 0.01, 1e-12);
    EXPECT_NEAR(d.upper, std::sqrt(d2) + 0.01, 1e-12);
  }
  EXPECT_TRUE(f.distance_long.empty());
}

TEST(EtkdgTerms, SingleAtomAndZeroUpperBoundsGiveNoTerms) {
  const auto one = terms("[Na+]");
  EXPECT_TRUE(one.torsions.empty() && one.inversions.empty() && one.distance_12.empty() &&
              one.distance_13.empty() && one.distance_long.empty() && one.angles.empty());
  const auto mol = molecule("CCCC");
  auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  const auto x = spread_coordinates(mol.graph.atom_count());
  const size_t before = build_terms(mol.graph, x, bounds, {}).distance_long.size();
  bounds.upper(0, 3) = 0.0;  // a pair no bond, angle or torsion marks (C0–C3 is an outer
  bounds.upper(4, 13) = 0.0;  // torsion pair; H4–H13 is not)
  const auto after = build_terms(mol.graph, x, bounds, {});
  EXPECT_EQ(after.distance_long.size(), before - 1);
}

// An aziridine N, whatever its substituent, is a pyramid: no inversion terms,
// no amide torsions, and each exocyclic angle held by an angle term in the
// window its 1–3 bounds give at ideal bond lengths, d(θ) ± 0.04 Å about the
// ideal angle θ (113° beside an alkyl or H, 119° beside a substituent with a
// multiple or aromatic bond), instead of a distance held where it is.
struct AziridineCase {
  const char* name;
  const char* smiles;
  size_t n, substituent, ring_a, ring_b;
  double ideal_degrees;
};

class AziridineNitrogen : public ::testing::TestWithParam<AziridineCase> {};

TEST_P(AziridineNitrogen, HeldPyramidalByItsExocyclicAngles) {
  const auto& p = GetParam();
  const auto mol = molecule(p.smiles);
  const auto bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(mol, true);
  const auto f = build_terms(mol.graph, spread_coordinates(mol.graph.atom_count()), bounds, {});
  for (const auto& inv : f.inversions) EXPECT_NE(inv.j, p.n);
  for (const auto& t : f.torsions)
    EXPECT_FALSE((t.b == p.n || t.c == p.n) && t.force_constants[0] == 100.0) << t.a << t.b << t.c << t.d;
  using geometry::distgeom::bounds::geometry::bond_length;
  for (const size_t r : {p.ring_a, p.ring_b}) {
    const double d1 = bond_length(mol.graph, p.n, p.substituent), d2 = bond_length(mol.graph, p.n, r);
    const double d = std::sqrt(d1 * d1 + d2 * d2 - 2.0 * d1 * d2 * std::cos(p.ideal_degrees * kPi / 180.0));
    const auto degrees = [&](double e) { return std::acos((d1 * d1 + d2 * d2 - e * e) / (2.0 * d1 * d2)) * 180.0 / kPi; };
    const auto term = std::find_if(f.angles.begin(), f.angles.end(), [&](const Etkdg3dAngle& a) {
      return a.j == p.n && ((a.i == p.substituent && a.k == r) || (a.i == r && a.k == p.substituent));
    });
    ASSERT_NE(term, f.angles.end()) << r;
    EXPECT_NEAR(term->min_degrees, degrees(d - 0.04), 1e-9);
    EXPECT_NEAR(term->max_degrees, degrees(d + 0.04), 1e-9);
    EXPECT_EQ(term->force_constant, 1.0);
    for (const auto& c : f.distance_13)
      EXPECT_FALSE((c.i == p.substituent && c.j == r) || (c.i == r && c.j == p.substituent)) << r;
  }
}

// Atoms: heavy atoms as written, then each atom's hydrogens.
INSTANTIATE_TEST_SUITE_P(
    Molecules, AziridineNitrogen,
    ::testing::Values(AziridineCase{"NH", "C1CN1", 2, 7, 0, 1, 113.0},
                      AziridineCase{"NMethyl", "CN1CC1", 1, 0, 2, 3, 113.0},
                      AziridineCase{"NAcetyl", "CC(=O)N1CC1", 3, 1, 4, 5, 120.0},
                      AziridineCase{"NMesyl", "CS(=O)(=O)N1CC1", 4, 1, 5, 6, 119.0},
                      AziridineCase{"NPhenyl", "c1ccc(N2CC2)cc1", 4, 3, 5, 6, 120.0},
                      AziridineCase{"FusedNAcetyl", "CC(=O)N1C2CCCCC21", 3, 1, 4, 9, 120.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EtkdgTerms, AcylAzetidineNitrogenStaysPlanar) {
  // A four-membered ring leaves the amide N conjugated: inversions, amide
  // torsions and no angle terms.
  const auto f = terms("CC(=O)N1CCC1");
  EXPECT_EQ(std::count_if(f.inversions.begin(), f.inversions.end(), [](const auto& inv) { return inv.j == 3; }), 3);
  EXPECT_TRUE(f.angles.empty());
  EXPECT_TRUE(std::any_of(f.torsions.begin(), f.torsions.end(),
                          [](const auto& t) { return t.a == 2 && t.b == 1 && t.c == 3 && t.force_constants[0] == 100.0; }));
}

}  // namespace tables

}  // namespace
}  // namespace tessanor::geometry::distgeom::etkdg_3d
