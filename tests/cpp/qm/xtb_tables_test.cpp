// Element tables of the semi-empirical methods and the STO-nG multipole
// integrals (against PySCF, scripts/reference/sto_multipole_reference.py).
#include <cmath>
#include <fstream>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/pm3/params.hpp"
#include "qm/wavefunction/sto_ng.hpp"
#include "qm/xtb/params.hpp"

namespace tessanor {
namespace {

using qm::xtb::gfn2_params::gfn2_params;
namespace sto = qm::wavefunction::sto_ng;

// Pins the element tables of three semi-empirical methods and the Slater-type integrals expanded
// in Gaussians. The table tests go through lookup functions that answer with a pointer, or null
// for an atomic number without a row, and compare the fields with literal values. The integral
// tests build up in steps: first which expansion and Cartesian terms a shell gets, then parity and
// symmetry, then complete sets of ten integrals against a JSON reference. They share no mutable
// state, so they can run in any order.
TEST(SemiempiricalTables, LookupCoversExactlyTheTabulatedElements) {
  const std::vector<int> tb = {1, 5, 6, 7, 8, 9, 14, 15, 16, 17, 22, 24, 25, 26, 27, 28, 29, 30, 35, 44, 46, 47, 53, 78, 79};
  const std::vector<int> pm3 = {1, 6, 7, 8, 9, 13, 14, 15, 16, 17, 22, 24, 25, 26, 27, 28, 29, 30, 35, 53};
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  // The cast below loses nothing in this range.
  for (int z = 0; z < 256; ++z) {
    const bool in_tb = std::find(tb.begin(), tb.end(), z) != tb.end();
    const bool in_pm3 = std::find(pm3.begin(), pm3.end(), z) != pm3.end();
    const auto u = static_cast<uint8_t>(z);
    EXPECT_EQ(qm::xtb::xtb_params(u) != nullptr, in_tb) << z;
    // GFN2-xTB's published set covers H to Rn.
    EXPECT_EQ(gfn2_params(u) != nullptr, z >= 1 && z <= 86) << z;
    EXPECT_EQ(qm::pm3::get_pm3_params(u) != nullptr, in_pm3) << z;
    // A non-null pointer alone would not show a row filed under the wrong element, so the stored z
    // must also equal the number looked up.
    if (in_tb) {
      EXPECT_EQ(qm::xtb::xtb_params(u)->z, z);
    }
    if (z >= 1 && z <= 86) {
      EXPECT_EQ(gfn2_params(u)->z, z);
    }
    if (in_pm3) {
      EXPECT_EQ(qm::pm3::get_pm3_params(u)->z, z);
    }
  }
  // 2 and 80 have a GFN2 row but none in the other two tables; 0 and 255 have no row in any of the
  // three.
  for (const int z : {0, 2, 80, 255}) {
    EXPECT_EQ(qm::xtb::xtb_params(static_cast<uint8_t>(z)), nullptr);
    EXPECT_EQ(gfn2_params(static_cast<uint8_t>(z)) == nullptr, z == 0 || z > 86);
    EXPECT_EQ(qm::pm3::get_pm3_params(static_cast<uint8_t>(z)), nullptr);
  }
  // The sets do not nest: 13 is in PM3 but not in the simple tight-binding table, 44 the reverse,
  // so code that switches method must look the element up again.
  EXPECT_NE(qm::pm3::get_pm3_params(13), nullptr);
  EXPECT_EQ(qm::xtb::xtb_params(13), nullptr);
  EXPECT_EQ(qm::pm3::get_pm3_params(44), nullptr);
  EXPECT_NE(gfn2_params(44), nullptr);
}

TEST(SemiempiricalTables, Gfn2ShellLayout) {
  // The published basis: Zn has 4s and 4p only and counts two valence
  // electrons; the d metals list d, s, p.
  const auto* zn = gfn2_params(30);
  // A fatal check, because the lines below dereference the pointer.
  ASSERT_NE(zn, nullptr);
  EXPECT_EQ(zn->n_shells, 2u);
  // The arrays have three slots whatever the shell count. With n_shells = 2 the last 0 is padding,
  // not another s shell, so readers must stop at n_shells.
  EXPECT_EQ(zn->ang_momentum, (std::array<uint8_t, 3>{0, 1, 0}));
  EXPECT_EQ(zn->principal_qn, (std::array<uint8_t, 3>{4, 4, 0}));
  EXPECT_EQ(zn->n_valence, 2);
  const auto* ti = gfn2_params(22);
  EXPECT_EQ(ti->ang_momentum, (std::array<uint8_t, 3>{2, 0, 1}));
  EXPECT_EQ(ti->principal_qn, (std::array<uint8_t, 3>{3, 4, 4}));
  EXPECT_EQ(ti->n_primitives, (std::array<uint8_t, 3>{3, 4, 4}));
  EXPECT_EQ(ti->row_kind, 2);
  const auto* pd = gfn2_params(46);
  EXPECT_EQ(pd->n_primitives, (std::array<uint8_t, 3>{3, 4, 4}));
  // Occupations follow the shell order of the row, here d, s, p, and add up to 8 + 1 + 1 = 10
  // valence electrons.
  EXPECT_EQ(pd->ref_occupation, (std::array<double, 3>{8.0, 1.0, 1.0}));
  EXPECT_EQ(gfn2_params(1)->n_shells, 1u);
  EXPECT_EQ(gfn2_params(6)->n_shells, 2u);
  EXPECT_EQ(gfn2_params(16)->n_shells, 3u);
  // The radius is stored in bohr: 0.32 Å times 1.8897259886 is about 0.6047.
  EXPECT_NEAR(gfn2_params(1)->cov_radius, 0.32 * 1.8897259886, 1e-15);
  // The electrons of a neutral atom are its reference occupations, so the
  // Mulliken charges of any species sum to its total charge.
  for (int z = 1; z < 80; ++z) {
    const auto* p = gfn2_params(static_cast<uint8_t>(z));
    if (p == nullptr) continue;
    // Sums the first n_shells slots only, leaving out padding. The comparison below is exact, so
    // occupations that are fractional must still add up to a whole number.
    const double sum = std::accumulate(p->ref_occupation.begin(), p->ref_occupation.begin() + p->n_shells, 0.0);
    EXPECT_EQ(sum, p->n_valence) << z;
  }
}

// The counts leave out the closed core: carbon has 6 − 2 = 4. PM3 keeps the same number as a
// floating-point core charge.
TEST(SemiempiricalTables, ElectronCountsAndCoreGaussians) {
  EXPECT_EQ(qm::xtb::xtb_params(1)->n_valence, 1);
  EXPECT_EQ(gfn2_params(1)->n_valence, 1);
  EXPECT_EQ(qm::pm3::get_pm3_params(1)->core_charge, 1.0);
  EXPECT_EQ(qm::xtb::xtb_params(6)->n_valence, 4);
  EXPECT_EQ(gfn2_params(6)->n_valence, 4);
  EXPECT_EQ(qm::pm3::get_pm3_params(6)->core_charge, 4.0);
  EXPECT_EQ(qm::pm3::get_pm3_params(8)->core_gaussians().size(), 2u);
  // Pins the order of the Gaussians as well as their values: this is the second of oxygen's two.
  EXPECT_DOUBLE_EQ(qm::pm3::get_pm3_params(8)->core_gaussians()[1].k, 1.137891);
  // An element without core Gaussians gives an empty range, so callers can loop over it without a
  // special case.
  EXPECT_TRUE(qm::pm3::get_pm3_params(26)->core_gaussians().empty());
  EXPECT_STREQ(qm::xtb::xtb_params(14)->symbol, "Si");
  EXPECT_DOUBLE_EQ(qm::xtb::xtb_params(79)->zeta_d, 6.163);
}

// ---- STO-nG integrals ----

TEST(StoMultipole, ExpansionChoice) {
  EXPECT_EQ(sto::expansion(1, 0, 3).size(), 3u);
  EXPECT_DOUBLE_EQ(sto::expansion(1, 0, 3)[0].alpha, 2.227660584);
  // n = 1 with g = 4, and n = 6 with g = 4, take the STO-4G 1s set.
  EXPECT_DOUBLE_EQ(sto::expansion(1, 0, 4)[0].alpha, 5.216844534);
  EXPECT_DOUBLE_EQ(sto::expansion(6, 0, 4)[0].alpha, 5.216844534);
  // n = 2 with l = 2 is not a physical shell and also gets the 1s set. The 4d shell has a set of
  // its own, as its different first exponent shows.
  EXPECT_DOUBLE_EQ(sto::expansion(2, 2, 4)[0].alpha, 5.216844534);
  EXPECT_DOUBLE_EQ(sto::expansion(4, 2, 4)[0].alpha, 1.995825422);
  const auto six = sto::sto6g_expansion(6, 1);
  ASSERT_EQ(six.size(), 6u);
  EXPECT_DOUBLE_EQ(six[5].coefficient, 0.1091534212);
  // g = 6 on a shell without a 6G set falls back to the 4G choice.
  EXPECT_EQ(sto::sto6g_expansion(3, 1).size(), 4u);
  // The exponent differs from the 1s value 5.216844534, so this fallback reduces the primitive
  // count but keeps a set for the shell itself.
  EXPECT_DOUBLE_EQ(sto::sto6g_expansion(3, 1)[0].alpha, 1.853180239);
  // Other primitive counts use STO-3G with the 1s fallback.
  EXPECT_DOUBLE_EQ(sto::expansion(7, 0, 2)[0].alpha, 2.227660584);
}

TEST(StoMultipole, CartesianTermsAndFallbacks) {
  // A d function may be a sum of several Cartesian monomials, so callers must loop over the terms
  // and not take just the first.
  EXPECT_EQ(sto::cartesian_terms(2, 3).size(), 2u);
  EXPECT_EQ(sto::cartesian_terms(2, 4).size(), 3u);
  const auto s_like = sto::cartesian_terms(3, 1);
  ASSERT_EQ(s_like.size(), 1u);
  EXPECT_EQ(s_like[0].i + s_like[0].j + s_like[0].k, 0);
  EXPECT_EQ(sto::cartesian_terms(1, 7)[0].i, 0);
  EXPECT_EQ(sto::cartesian_terms(2, 9)[0].i, 0);
  // l = 3 or m out of range integrate as an s function.
  const Vec3 a{0.0, 0.0, 0.0}, b{0.4, -0.3, 1.2};
  // The radial part of l = 3 falls back to the 1s expansion.
  const auto f = sto::sto_ng_integrals(3, 3, 2, a, 4, 2, 1, 2, b, 4, 1.7, 1.5);
  // Same right-hand function, centres and exponents as above, with a plain 1s on the left. Both
  // calls reduce to the same primitives, hence exact equality rather than a tolerance.
  const auto s = sto::sto_ng_integrals(1, 0, 0, a, 4, 2, 1, 2, b, 4, 1.7, 1.5);
  EXPECT_EQ(f.overlap, s.overlap);
  EXPECT_EQ(f.quad_xz, s.quad_xz);
}

TEST(StoMultipole, HydrogenSelfOverlapAndSymmetries) {
  const Vec3 o{0.1, 0.2, 0.3};
  const auto hh = sto::sto_ng_integrals(1, 0, 0, o, 3, 1, 0, 0, o, 3, 1.23, 1.23);
  EXPECT_NEAR(hh.overlap, 1.0, 1e-3);
  // The centre is off the coordinate origin, yet the moments vanish, so they are taken about the
  // atom; about the origin the x and z dipoles would be near 0.1 and 0.3.
  EXPECT_NEAR(hh.dipole_x, 0.0, 1e-14);
  EXPECT_NEAR(hh.dipole_z, 0.0, 1e-14);
  // The plain second moment of an s function is positive. Zero here means the quadrupole has its
  // trace removed.
  EXPECT_NEAR(hh.quad_xx, 0.0, 1e-14);
  EXPECT_NEAR(hh.quad_zz, 0.0, 1e-14);
  const Vec3 up{0.0, 0.0, 1.4}, down{0.0, 0.0, -1.4}, zero{0.0, 0.0, 0.0};
  // For l = 1, m = 2 is the function along z. Moving it to the other side turns its opposite lobe
  // towards the s function and flips the sign of the overlap. The magnitude check keeps two zeros
  // from passing.
  const auto plus = sto::sto_ng_integrals(2, 0, 0, zero, 4, 2, 1, 2, up, 4, 1.7, 1.5);
  const auto minus = sto::sto_ng_integrals(2, 0, 0, zero, 4, 2, 1, 2, down, 4, 1.7, 1.5);
  EXPECT_GT(std::abs(plus.overlap), 0.05);
  EXPECT_NEAR(plus.overlap, -minus.overlap, 1e-14);
  // On one centre s times p along x is odd, so the overlap vanishes; multiplying by x makes it
  // even, so only the x dipole survives.
  const auto sp = sto::sto_ng_integrals(2, 0, 0, zero, 4, 2, 1, 0, zero, 4, 1.7, 1.5);
  EXPECT_NEAR(sp.overlap, 0.0, 1e-14);
  EXPECT_GT(std::abs(sp.dipole_x), 0.1);
  EXPECT_NEAR(sp.dipole_y, 0.0, 1e-14);
  EXPECT_NEAR(sp.dipole_z, 0.0, 1e-14);
}

TEST(StoMultipole, AllTenIntegralsMatchPyscf) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/sto_multipole_reference.json");
  const nlohmann::json data = nlohmann::json::parse(in);
  size_t checked = 0;
  for (const auto& c : data["cases"]) {
    const auto a = c["a"].get<std::vector<int>>();
    const auto b = c["b"].get<std::vector<int>>();
    const auto ca = c["centre_a"].get<std::vector<double>>();
    const auto cb = c["centre_b"].get<std::vector<double>>();
    // Each function is stored as n, l, m and primitive count, but the centre goes between m and
    // the count in the call, and both Slater exponents come last.
    const auto r = sto::sto_ng_integrals(static_cast<uint8_t>(a[0]), static_cast<uint8_t>(a[1]), static_cast<uint8_t>(a[2]),
                                         Vec3{ca[0], ca[1], ca[2]}, static_cast<uint8_t>(a[3]),
                                         static_cast<uint8_t>(b[0]), static_cast<uint8_t>(b[1]), static_cast<uint8_t>(b[2]),
                                         Vec3{cb[0], cb[1], cb[2]}, static_cast<uint8_t>(b[3]), c["zeta_a"].get<double>(),
                                         c["zeta_b"].get<double>());
    // The order must match the reference values: yy comes before xz, which is not the usual
    // row-by-row order.
    const std::array<double, 10> got = {r.overlap, r.dipole_x, r.dipole_y, r.dipole_z, r.quad_xx,
                                        r.quad_xy, r.quad_yy,  r.quad_xz,  r.quad_yz,  r.quad_zz};
    const auto want = c["values"].get<std::vector<double>>();
    for (size_t k = 0; k < 10; ++k) ASSERT_NEAR(got[k], want[k], 1e-10) << c.dump() << " component " << k;
    ++checked;
  }
  // Keeps a truncated or empty reference file from passing without testing much.
  EXPECT_GT(checked, 1000u);
}

}  // namespace
}  // namespace tessanor
