/*
 * Checks the ReaxFF model from its parameter tables up to the numerical gradient. Element numbers
 * become per-atom parameter records; records and coordinates give a bond-order table, which feeds
 * the bonded energy. Separately, the element numbers select EEM parameters, and the charges solved
 * from them enter the Coulomb part. Small systems are held to formulas written out in the tests,
 * stored systems to a JSON reference. Coordinates are one flat array, x, y, z per atom.
 * Comparisons are exact where a value is copied or the same arithmetic is expected, and carry a
 * tolerance where it is derived another way.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "forcefields/reaxff/bond_order.hpp"
#include "forcefields/reaxff/eem.hpp"
#include "forcefields/reaxff/energy.hpp"
#include "forcefields/reaxff/gradients.hpp"
#include "forcefields/reaxff/nonbonded.hpp"
#include "forcefields/reaxff/params.hpp"
#include "forcefields/reaxff/reaxff.hpp"

namespace tessanor::forcefields::reaxff {
namespace {

using bond_order::BondOrderTable;
using bond_order::compute_bond_orders;

// With 2η on the diagonal no pair of the default table can be singular (the
// shielded coupling stays below 14.4·γ < 2η), so the singular case takes
// parameters of its own: two coincident atoms with 2η = 14.4 and γ = 1 make
// two rows of the EEM matrix equal bit for bit.
constexpr eem::EemParams kSingularAtom{5.0, 7.2, 1.0};

// Goes from elements to bond orders by way of per-atom records, the same two steps the energy
// tests spell out, so an element outside the set gets its substitute record here too. The cutoff
// is the one of the default set, which the taper formulas below rely on (t = r / 10).
BondOrderTable orders_of(const std::vector<uint8_t>& el, const std::vector<double>& x) {
  const auto p = params::build_reaxff_params();
  return compute_bond_orders(x, params::per_atom_records(p, el), p.cutoff);
}

// ---- parameters ----

TEST(ReaxffParams, DefaultSetHoldsHCNOInOrderWithSymmetricPairTable) {
  const auto p = params::build_reaxff_params();
  ASSERT_EQ(p.elements.size(), 4u);
  EXPECT_EQ(p.elements[0].element, 1);
  EXPECT_EQ(p.elements[1].element, 6);
  EXPECT_EQ(p.elements[2].element, 7);
  EXPECT_EQ(p.elements[3].element, 8);
  EXPECT_EQ(p.elements[1].r_pipi, 1.2104);
  EXPECT_EQ(p.elements[2].valence, 3.0);
  // H–H, C–C, H–C, H–O, C–O, C–N have their own values; N–O, O–O, H–N default.
  const double expected[4][4] = {{104.2, 99.0, 100.0, 111.0},
                                 {99.0, 145.0, 73.0, 85.0},
                                 {100.0, 73.0, 100.0, 100.0},
                                 {111.0, 85.0, 100.0, 100.0}};
  // Rows and columns follow the order of the element records, H, C, N, O, so bond_de[0][3] is H–O
  // = 111.0. Reordering the records without the table would pair energies with the wrong elements.
  for (size_t i = 0; i < 4; ++i)
    for (size_t j = 0; j < 4; ++j) EXPECT_EQ(p.bond_de[i][j], expected[i][j]) << i << "," << j;
  EXPECT_EQ(p.p_be1, -0.2);
  EXPECT_EQ(p.p_be2, 6.25);
  EXPECT_EQ(p.p_over, 50.0);
  EXPECT_EQ(p.p_over_offset, 3.0);
  EXPECT_EQ(p.p_under, 10.0);
  EXPECT_EQ(p.cutoff, 10.0);
}

// The substitute is the complete record, including its element field, which reads 8 rather than
// the number asked for. Pair energies are looked up through that field, so a partial copy would
// mix one element's radii with another's pair row. Both ends of the uint8_t range, 0 and 255, are
// covered.
TEST(ReaxffParams, ElementsOutsideTheSetTakeTheWholeOxygenRecord) {
  const auto p = params::build_reaxff_params();
  for (const uint8_t z : {0, 9, 16, 26, 255}) {
    const auto r = params::element_record(p, z);
    EXPECT_EQ(r.element, 8) << int(z);
    EXPECT_EQ(r.valence, 2.0);
    EXPECT_EQ(r.r_sigma, 1.2477);
  }
  EXPECT_EQ(params::element_record(p, 7).element, 7);
}

// The default set indexes bond_de by element record, the per-atom set by atom number. With atoms
// C, H, S, N, entry [1][2] is the pair of atoms 1 and 2: S carries the oxygen record, so the value
// is H–O, 111.0. The scalar parameters and the cutoff pass through unchanged.
TEST(ReaxffParams, PerAtomSetMapsPairEnergiesByRecordElement) {
  const auto p = params::build_reaxff_params();
  const std::vector<uint8_t> el{6, 1, 16, 7};
  const auto records = params::per_atom_records(p, el);
  const auto set = params::per_atom_params(p, records);
  ASSERT_EQ(set.elements.size(), 4u);
  EXPECT_EQ(set.bond_de[0][1], 99.0);   // C–H
  EXPECT_EQ(set.bond_de[1][2], 111.0);  // H–S read as H–O
  EXPECT_EQ(set.bond_de[0][2], 85.0);   // C–S read as C–O
  EXPECT_EQ(set.bond_de[2][3], 100.0);  // S–N read as O–N
  EXPECT_EQ(set.bond_de[0][0], 145.0);
  EXPECT_EQ(set.p_over, p.p_over);
  EXPECT_EQ(set.cutoff, p.cutoff);
}

// ---- EEM ----

TEST(ReaxffEem, DefaultParamsByAtomicNumber) {
  const std::vector<uint8_t> el{1, 2, 5, 6, 7, 8, 0, 9, 26};
  const auto p = eem::default_eem_params(el);
  ASSERT_EQ(p.size(), el.size());
  EXPECT_EQ(p[0].chi, 3.7248);
  EXPECT_EQ(p[0].gamma, 0.8203);
  EXPECT_EQ(p[3].chi, 5.9666);
  EXPECT_EQ(p[4].eta, 8.0555);
  EXPECT_EQ(p[5].gamma, 1.0898);
  // These positions hold elements 2, 5, 0, 9 and 26. Unlike the bonded records, which fall back to
  // oxygen, EEM falls back to a generic triple of its own, and boron and helium take it although
  // they lie between elements that have entries.
  for (const size_t i : {1, 2, 6, 7, 8}) {
    EXPECT_EQ(p[i].chi, 5.0) << i;
    EXPECT_EQ(p[i].eta, 7.0) << i;
    EXPECT_EQ(p[i].gamma, 0.9) << i;
  }
}

// Analytic cases: one atom is neutral; a homonuclear pair stays neutral; a
// heteronuclear pair gets q and −q with q = (χ_b − χ_a) / (2η_a + 2η_b − 2J),
// J = 14.4 / (r³ + γ_ab⁻³)^(1/3), γ_ab = √(γ_a γ_b).
struct EemCase {
  const char* name;
  std::vector<uint8_t> elements;
  std::vector<double> coords;
};

class EemAnalytic : public testing::TestWithParam<EemCase> {};

// The formula comes from equating the two atoms' potentials with charges q and −q: χ_a + 2η_a q −
// J q = χ_b − 2η_b q + J q. Solving for q gives the quotient below. For H2 the numerator is zero,
// so both charges must vanish whatever J is.
TEST_P(EemAnalytic, MatchesClosedForm) {
  const auto& c = GetParam();
  const auto p = eem::default_eem_params(c.elements);
  const auto q = eem::solve_eem(c.coords, p);
  ASSERT_TRUE(q.has_value()) << q.error();
  ASSERT_EQ(q->size(), c.elements.size());
  // A lone atom has to be handled before the distance is formed: its coordinate list has three
  // entries, so coords[3] does not exist. Neutrality alone fixes its charge at zero.
  if (c.elements.size() == 1) {
    EXPECT_NEAR((*q)[0], 0.0, 1e-15);
    return;
  }
  // Both atoms of every pair case lie on the x axis, so the x difference is the full distance. A
  // new case with y or z offsets would need the real norm here.
  const double r = std::abs(c.coords[3] - c.coords[0]);
  const double g = std::sqrt(p[0].gamma * p[1].gamma);
  const double j = 14.4 / std::cbrt(r * r * r + 1.0 / (g * g * g));
  const double expected = (p[1].chi - p[0].chi) / (2.0 * p[0].eta + 2.0 * p[1].eta - 2.0 * j);
  EXPECT_NEAR((*q)[0], expected, 1e-13);
  EXPECT_NEAR((*q)[1], -expected, 1e-13);
}

// The last two cases probe the ends of the shielded coupling. At r = 0 the term 1/γ³ keeps J
// finite at 14.4·γ_ab. At 50 Å J is still about 14.4 / 50 = 0.288, and the closed form keeps it,
// so the charge solver must not drop pairs beyond the 10 Å bond-order cutoff.
INSTANTIATE_TEST_SUITE_P(Cases, EemAnalytic,
                         testing::Values(EemCase{"single_h", {1}, {0.3, -1.0, 2.0}},
                                         EemCase{"single_o", {8}, {0.0, 0.0, 0.0}},
                                         EemCase{"single_fe", {26}, {0.0, 0.0, 0.0}},
                                         EemCase{"h2", {1, 1}, {0, 0, 0, 0.74, 0, 0}},
                                         EemCase{"oh", {8, 1}, {0, 0, 0, 0.97, 0, 0}},
                                         EemCase{"cn", {6, 7}, {0, 0, 0, 1.16, 0, 0}},
                                         EemCase{"coincident_hc", {1, 6}, {0, 0, 0, 0, 0, 0}},
                                         EemCase{"far_co", {6, 8}, {0, 0, 0, 50.0, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReaxffEem, EmptyInputGivesNoCharges) {
  const auto q = eem::solve_eem({}, {});
  ASSERT_TRUE(q.has_value());
  EXPECT_TRUE(q->empty());
}

TEST(ReaxffEem, ChargesSumToZero) {
  const std::vector<uint8_t> el{8, 1, 1, 6, 7, 16, 26};
  const std::vector<double> x{0, 0, 0, 0.96, 0, 0, -0.24, 0.93, 0, 2.5, 0.3, -0.4, 3.6, 0.1, 0.2,
                              -1.8, -1.2, 0.5, 0.4, 2.8, 1.9};
  const auto q = eem::solve_eem(x, eem::default_eem_params(el));
  ASSERT_TRUE(q.has_value());
  double sum = 0.0, largest = 0.0;
  for (const double v : *q) {
    sum += v;
    largest = std::max(largest, std::abs(v));
  }
  // Without this bound a solver that returned only zeros would pass the neutrality check. S and Fe
  // are in the system so that the fallback EEM values take part in the sum as well.
  EXPECT_GT(largest, 0.05);
  EXPECT_NEAR(sum, 0.0, 1e-14);
}

// At r = 0 with γ = 1 the coupling is 14.4 / 1, equal to the diagonal 2 · 7.2, so elimination
// cancels one row against the other exactly. The result has to be an error value, not charges that
// come from a division by zero.
TEST(ReaxffEem, ExactlyZeroPivotIsReportedAsSingular) {
  const std::vector<eem::EemParams> p{kSingularAtom, kSingularAtom};
  const auto q = eem::solve_eem(std::vector<double>{0.5, 0, 0, 0.5, 0, 0}, p);
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error(), "EEM linear system is singular");
}

// The charges point the way chemistry says: O pulls electrons from H.
TEST(ReaxffEem, WaterAndMethanolChargesHaveChemicalSigns) {
  const std::vector<uint8_t> water{8, 1, 1};
  const auto qw = eem::solve_eem(std::vector<double>{0, 0, 0, 0.7572, 0.5865, 0, -0.7572, 0.5865, 0},
                                 eem::default_eem_params(water));
  ASSERT_TRUE(qw.has_value());
  EXPECT_LT((*qw)[0], 0.0);
  EXPECT_GT((*qw)[1], 0.0);
  // The two hydrogens are mirror images across the y axis, so their charges must match. The
  // tolerance allows for elimination treating the two rows in a different order.
  EXPECT_NEAR((*qw)[1], (*qw)[2], 1e-12);
  // C, O, three methyl H, hydroxyl H.
  const std::vector<uint8_t> methanol{6, 8, 1, 1, 1, 1};
  const std::vector<double> x{-0.0469, 0.6646, 0, -0.0469, -0.7580, 0, -1.0904, 0.9705, 0,
                              0.4376,  1.0633, 0.8920, 0.4376, 1.0633, -0.8920, 0.8723, -1.0561, 0};
  const auto qm = eem::solve_eem(x, eem::default_eem_params(methanol));
  ASSERT_TRUE(qm.has_value());
  // The position of the extreme value is tested, not its size: index 1 is the oxygen and must be
  // the most negative, index 5 the hydroxyl hydrogen and must be the most positive, ahead of the
  // three methyl hydrogens.
  EXPECT_EQ(std::min_element(qm->begin(), qm->end()) - qm->begin(), 1);
  EXPECT_EQ(std::max_element(qm->begin(), qm->end()) - qm->begin(), 5);
}

// Three atoms need nine values and six are given. The length has to be tested before the matrix is
// filled, since the third atom's coordinates would be read past the end. The message text is part
// of what is compared.
TEST(ReaxffEem, ShortCoordinatesAreRejectedNotRead) {
  const std::vector<uint8_t> el{8, 1, 1};
  const auto q = eem::solve_eem(std::vector<double>{0, 0, 0, 1, 0, 0}, eem::default_eem_params(el));
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(q.error(), "coords length 6 != elements.len() * 3 = 9");
}

// ---- bond orders ----

TEST(ReaxffBondOrder, HydrogenMoleculeIsSigmaOnly) {
  const auto bo = orders_of({1, 1}, {0, 0, 0, 0.74, 0, 0});
  const auto& e = bo.at(0, 1);
  // σ' = exp(p_bo1 (r/r0)^p_bo2) with r0 = 0.656, tapered at 10 Å; no correction
  // since the σ order stays below the valence 1.
  const double t = 0.074;
  // The taper falls from 1 at t = 0 to 0 at the cutoff, where 20 − 70 + 84 − 35 + 1 = 0. At t =
  // 0.074 it is about 0.9991, and the σ order about 0.8906, which is below 1, so no
  // over-coordination correction applies.
  const double taper = 20 * std::pow(t, 7) - 70 * std::pow(t, 6) + 84 * std::pow(t, 5) - 35 * std::pow(t, 4) + 1;
  const double sigma = taper * std::exp(-0.05 * std::pow(0.74 / 0.656, 6.9136));
  EXPECT_NEAR(e.sigma, sigma, 1e-14);
  EXPECT_EQ(e.pi, 0.0);
  EXPECT_EQ(e.pipi, 0.0);
  EXPECT_EQ(e.total, e.sigma);
  EXPECT_EQ(e.distance, 0.74);
  EXPECT_EQ(bo.at(1, 0).total, e.total);
  EXPECT_EQ(bo.at(0, 0).total, 0.0);
}

struct SkipCase {
  const char* name;
  double r;
  bool stored;  // distance recorded (with zero orders)
};

class BondOrderSkip : public testing::TestWithParam<SkipCase> {};

// At exactly 10 Å the pair is still visited: its distance is stored while the taper makes the
// orders zero. At 10.5 Å or 0.009 Å it is skipped before anything is stored, so the entry keeps
// distance 0. The nonbonded sum, given the same cutoff, must also yield nothing for these pairs.
TEST_P(BondOrderSkip, PairOutsideTheRangeHasNoBondOrder) {
  const auto& c = GetParam();
  const auto bo = orders_of({6, 8}, {0, 0, 0, c.r, 0, 0});
  EXPECT_EQ(bo.at(0, 1).total, 0.0);
  EXPECT_EQ(bo.at(0, 1).sigma, 0.0);
  EXPECT_EQ(bo.at(1, 0).total, 0.0);
  EXPECT_EQ(bo.at(0, 1).distance, c.stored ? c.r : 0.0);
  // Nonzero charges are needed here: with neutral atoms the Coulomb term would be zero at any
  // distance and the range check would go untested.
  const std::vector<double> q{0.3, -0.3};
  const std::vector<uint8_t> el{6, 8};
  const auto nb = nonbonded::compute_nonbonded_energy(std::vector<double>{0, 0, 0, c.r, 0, 0}, q, el, 10.0);
  EXPECT_EQ(nb.van_der_waals, 0.0);
  EXPECT_EQ(nb.coulomb, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BondOrderSkip,
                         testing::Values(SkipCase{"at_cutoff", 10.0, true}, SkipCase{"beyond", 10.5, false},
                                         SkipCase{"coincident", 0.0, false}, SkipCase{"too_close", 0.009, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same pair is computed in both atom orders. With H as atom 0 its zero exponents turn the π
// and ππ exponentials into exp(0) = 1; with C as atom 0 the π order comes out below 0.5. Bond
// orders therefore depend on atom numbering, and swapping the loop order in the kernel would
// change results.
TEST(ReaxffBondOrder, LowerIndexAtomSetsTheExponents) {
  // H first: H's π exponents (p_bo3 = p_bo5 = 0) make π' = ππ' = 1 before the taper.
  const auto hc = orders_of({1, 6}, {0, 0, 0, 1.1, 0, 0});
  const auto ch = orders_of({6, 1}, {0, 0, 0, 1.1, 0, 0});
  const double taper = 20 * std::pow(0.11, 7) - 70 * std::pow(0.11, 6) + 84 * std::pow(0.11, 5) -
                       35 * std::pow(0.11, 4) + 1;
  // H–C over-coordinates both atoms, so the raw order is damped; the π/ππ
  // ratio to σ is unaffected by the damping.
  EXPECT_NEAR(hc.at(0, 1).pi / hc.at(0, 1).sigma,
              taper / (taper * std::exp(-0.05 * std::pow(1.1 / ((0.656 + 1.3825) / 2), 6.9136))), 1e-12);
  EXPECT_EQ(hc.at(0, 1).pi, hc.at(0, 1).pipi);
  EXPECT_NE(hc.at(0, 1).total, ch.at(0, 1).total);
  EXPECT_LT(ch.at(0, 1).pi, 0.5);
}

// Each row is divided by 1 + exp(Δ), with Δ the row's sum minus its own atom's valence, so at(0,
// 1) and at(1, 0) may differ. If the raw total were 2.5, H would have Δ = 1.5 and its row would
// shrink by 1 + e^1.5 ≈ 5.48 to about 0.456, while C's row stayed at 2.5.
TEST(ReaxffBondOrder, OverCoordinatedAtomCorrectsOnlyItsOwnRow) {
  // An H–C pair at 1.1 Å: the H row sums to ≈2.7 (valence 1, over-coordinated),
  // the C row too (valence 4, not over-coordinated).
  const auto bo = orders_of({1, 6}, {0, 0, 0, 1.1, 0, 0});
  const auto raw = bo.at(1, 0);  // C's row: untouched
  // With one neighbour the pair's order is the whole row sum, so C's unchanged row also supplies
  // H's uncorrected sum. The two assertions that follow secure this premise: above H's valence 1
  // and below C's valence 4.
  const double delta_h = raw.total - 1.0;
  ASSERT_GT(delta_h, 0.0);
  ASSERT_LT(raw.total, 4.0);
  EXPECT_NEAR(bo.at(0, 1).total, raw.total / (1.0 + std::exp(delta_h)), 1e-13);
  EXPECT_NEAR(bo.at(0, 1).sigma, raw.sigma / (1.0 + std::exp(delta_h)), 1e-13);
  EXPECT_NEAR(bo.at(0, 1).total, bo.at(0, 1).sigma + bo.at(0, 1).pi + bo.at(0, 1).pipi, 1e-13);
}

// ---- energies against the independent transcription ----

nlohmann::json reference() {
  // The stream is not tested on its own; if the file cannot be read, nlohmann's parse throws and
  // the test fails there.
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/reaxff_reference.json");
  return nlohmann::json::parse(in);
}

// The tolerance is relative for values above 1 in size and absolute below that. With rel = 1e-11 a
// reference of −200 allows 2e-9, while 0.01 allows 1e-11, so terms near zero are not held to an
// impossible relative match.
void expect_rel(double got, double want, double rel, const std::string& what) {
  EXPECT_NEAR(got, want, rel * std::max(1.0, std::abs(want))) << what;
}

TEST(ReaxffEnergy, MatchesIndependentReference) {
  const auto ref = reference();
  ASSERT_GE(ref.size(), 8u);
  const auto p = params::build_reaxff_params();
  for (const auto& [name, sys] : ref.items()) {
    const auto el = sys["elements"].get<std::vector<uint8_t>>();
    const auto x = sys["coords"].get<std::vector<double>>();
    const auto records = params::per_atom_records(p, el);
    const auto bo = compute_bond_orders(x, records, p.cutoff);
    const auto& bo_ref = sys["bond_orders"];
    // The full n × n table is compared, not just one triangle, because the per-row correction can
    // make the two entries of a pair differ. The reference stores each entry as total, σ, π, ππ.
    for (size_t k = 0; k < el.size() * el.size(); ++k) {
      const auto& e = bo.entries[k];
      expect_rel(e.total, bo_ref[k][0].get<double>(), 1e-12, name + " bo total " + std::to_string(k));
      expect_rel(e.sigma, bo_ref[k][1].get<double>(), 1e-12, name + " bo sigma");
      expect_rel(e.pi, bo_ref[k][2].get<double>(), 1e-12, name + " bo pi");
      expect_rel(e.pipi, bo_ref[k][3].get<double>(), 1e-12, name + " bo pipi");
    }
    const auto bonded = energy::compute_bonded_energy(x, bo, params::per_atom_params(p, records));
    for (const auto& [key, got] : {std::pair{"bond", bonded.bond}, std::pair{"angle", bonded.angle},
                                   std::pair{"over", bonded.over}, std::pair{"under", bonded.under},
                                   std::pair{"total", bonded.total}})
      expect_rel(got, sys["bonded"][key].get<double>(), 1e-11, name + " bonded " + key);
    const auto q = eem::solve_eem(x, eem::default_eem_params(el));
    ASSERT_TRUE(q.has_value());
    const auto q_ref = sys["charges"].get<std::vector<double>>();
    for (size_t i = 0; i < el.size(); ++i) EXPECT_NEAR((*q)[i], q_ref[i], 1e-12) << name;
    const auto parts = energy_breakdown(el, x);
    ASSERT_TRUE(parts.has_value());
    expect_rel(parts->van_der_waals, sys["van_der_waals"].get<double>(), 1e-11, name + " vdw");
    expect_rel(parts->coulomb, sys["coulomb"].get<double>(), 1e-11, name + " coulomb");
    expect_rel(parts->total, sys["total"].get<double>(), 1e-11, name + " total");
    // The breakdown builds its own records and bond orders from elements and coordinates, yet must
    // reach the identical bonded total. The next check fixes the grouping of the sum as well:
    // floating-point addition is not associative, so adding the parts in another order can change
    // the last bits.
    EXPECT_EQ(parts->bonded, bonded.total);
    EXPECT_EQ(parts->total, parts->van_der_waals + (parts->coulomb + parts->bonded));
    const auto total = total_energy(x, el, records, p);
    ASSERT_TRUE(total.has_value());
    expect_rel(*total, parts->total, 1e-14, name + " total_energy");
  }
}

// With s ≈ 0.8906 the bond term is about −83.7. Each atom lacks 1 − s of its valence, and the two
// together cost about 2.19. The order sum stays under the valence, so the over-coordination term
// must be exactly zero.
TEST(ReaxffEnergy, HydrogenMoleculeBondedTerms) {
  // σ-only H–H: bond −104.2·s·exp(−0.2(1 − s^6.25)), no angle, under-coordination 10(1 − s).
  const std::vector<double> x{0, 0, 0, 0.74, 0, 0};
  const auto p = params::build_reaxff_params();
  const std::vector<uint8_t> el{1, 1};
  const auto records = params::per_atom_records(p, el);
  const auto bo = compute_bond_orders(x, records, p.cutoff);
  const double s = bo.at(0, 1).sigma;
  const auto e = energy::compute_bonded_energy(x, bo, params::per_atom_params(p, records));
  EXPECT_NEAR(e.bond, -104.2 * s * std::exp(-0.2 * (1.0 - std::pow(s, 6.25))), 1e-12);
  EXPECT_EQ(e.angle, 0.0);
  EXPECT_EQ(e.over, 0.0);
  EXPECT_NEAR(e.under, 2.0 * 10.0 * (1.0 - s), 1e-12);
  EXPECT_EQ(e.total, e.over + (e.bond + e.angle) + e.under);
}

TEST(ReaxffEnergy, SulfurUsesOxygenBondsButItsOwnVdwAndEemValues) {
  // S–H versus O–H at the same geometry: identical bonded part, different
  // van der Waals (4.035, 0.25) and EEM (5.0, 7.0, 0.9) values.
  const std::vector<double> x{0, 0, 0, 0.97, 0, 0};
  const auto sh = energy_breakdown(std::vector<uint8_t>{16, 1}, x);
  const auto oh = energy_breakdown(std::vector<uint8_t>{8, 1}, x);
  ASSERT_TRUE(sh && oh);
  // Equality is exact because S and O share one bonded record, so the same numbers go through the
  // same operations. The Coulomb terms differ because the EEM charges do.
  EXPECT_EQ(sh->bonded, oh->bonded);
  EXPECT_NE(sh->van_der_waals, oh->van_der_waals);
  EXPECT_NE(sh->coulomb, oh->coulomb);
}

TEST(ReaxffEnergy, ShortCoordinatesAreErrors) {
  const auto short_coords = energy_breakdown(std::vector<uint8_t>{7, 7}, std::vector<double>{0, 0, 0, 1});
  ASSERT_FALSE(short_coords.has_value());
  EXPECT_EQ(short_coords.error(), "coords length 4 != elements.len() * 3 = 6");
  const auto grad = gradients::numerical_gradient(std::vector<uint8_t>{7, 7}, std::vector<double>{0, 0, 0, 1});
  ASSERT_FALSE(grad.has_value());
  EXPECT_EQ(grad.error(), "coords length 4 != elements.len() * 3 = 6");
}

TEST(ReaxffEnergy, EmptySystemIsZero) {
  const auto e = energy_breakdown({}, {});
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(e->total, 0.0);
  const auto g = gradients::numerical_gradient({}, {});
  ASSERT_TRUE(g.has_value());
  EXPECT_EQ(g->energy_kcal_mol, 0.0);
  EXPECT_TRUE(g->gradient.empty());
}

// ---- gradient ----

const std::vector<uint8_t> kWaterEl{8, 1, 1, 6};
// Water followed by a carbon about 3 Å from the oxygen, placed off any symmetry plane. Four atoms
// use entries 0 to 11, which the trailing-coordinate test depends on.
const std::vector<double> kWaterX{0, 0, 0, 0.9572, 0.05, 0, -0.24, 0.9266, 0.1, 2.9, -0.4, 0.6};

TEST(ReaxffGradient, EnergyEqualsTotalAndComponentsAreCentralDifferences) {
  const auto g = gradients::numerical_gradient(kWaterEl, kWaterX);
  ASSERT_TRUE(g.has_value());
  const auto e = energy_breakdown(kWaterEl, kWaterX);
  ASSERT_TRUE(e.has_value());
  EXPECT_NEAR(g->energy_kcal_mol, e->total, 1e-12 * std::abs(e->total));
  ASSERT_EQ(g->gradient.size(), kWaterX.size());
  // A coarser, independent central difference of the breakdown's total.
  const double h = 1e-4;
  for (size_t k = 0; k < kWaterX.size(); ++k) {
    // Fresh copies for each component keep exactly one coordinate displaced. Shifting one shared
    // array back and forth could leave rounding residue for later components.
    auto xp = kWaterX, xm = kWaterX;
    xp[k] += h;
    xm[k] -= h;
    const double fd = (energy_breakdown(kWaterEl, xp)->total - energy_breakdown(kWaterEl, xm)->total) / (2 * h);
    EXPECT_NEAR(g->gradient[k], fd, 1e-3 * std::max(1.0, std::abs(fd))) << k;
  }
}

// Each pool size must give the same bits, so neither the energy nor a component may depend on how
// work is split among threads. memcmp is stricter than ==, since it also tells 0.0 from −0.0.
TEST(ReaxffGradient, BitIdenticalAcrossPoolSizes) {
  std::vector<gradients::ReaxffGradient> runs;
  for (const size_t threads : {1, 3, 8}) {
    base::platform::with_pool(threads, [&] {
      auto g = gradients::numerical_gradient(kWaterEl, kWaterX);
      ASSERT_TRUE(g.has_value());
      runs.push_back(std::move(*g));
    });
  }
  // An assertion that fails inside the lambda leaves only the lambda, so a missing run is caught
  // here, before runs[0] is read.
  ASSERT_EQ(runs.size(), 3u);
  for (const auto& r : runs) {
    EXPECT_EQ(std::memcmp(&r.energy_kcal_mol, &runs[0].energy_kcal_mol, sizeof(double)), 0);
    ASSERT_EQ(r.gradient.size(), runs[0].gradient.size());
    EXPECT_EQ(std::memcmp(r.gradient.data(), runs[0].gradient.data(), r.gradient.size() * sizeof(double)), 0);
  }
}

// Only too few coordinates are an error; extra ones are accepted. The gradient keeps the input's
// length, and entries 12 and 13, which belong to no atom, stay exactly zero.
TEST(ReaxffGradient, TrailingCoordinatesGetZeroEntries) {
  auto x = kWaterX;
  x.push_back(7.0);
  x.push_back(-3.0);
  const auto g = gradients::numerical_gradient(kWaterEl, x);
  ASSERT_TRUE(g.has_value());
  ASSERT_EQ(g->gradient.size(), x.size());
  EXPECT_EQ(g->gradient[12], 0.0);
  EXPECT_EQ(g->gradient[13], 0.0);
}

}  // namespace
}  // namespace tessanor::forcefields::reaxff
