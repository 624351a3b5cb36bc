// The reduced PM3 model against a NumPy transcription
// (scripts/semiempirical_reference.py) and hand-checkable cases.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/pool.hpp"
#include "pm3/params.hpp"
#include "pm3/solver.hpp"

#include "semiempirical_reference.hpp"

namespace tessanor {
namespace {

using testing_support::semiempirical_reference;
using testing_support::Molecule;
using testing_support::molecule;

TEST(Pm3, SlaterOverlapMatchesQuadrature) {
  const auto& ref = semiempirical_reference()["slater_overlap"];
  EXPECT_NEAR(pm3::solver::slater_1s_overlap(1.2, 2.1, 1.7), ref["direct"].get<double>(), 1e-10);
  // The literal pins the same value independently of the JSON, so regenerating the reference data
  // cannot silently move it.
  EXPECT_NEAR(pm3::solver::slater_1s_overlap(1.2, 2.1, 1.7), 0.3753794236, 1e-10);
  for (const auto& c : semiempirical_reference()["slater_overlaps"])
    EXPECT_NEAR(pm3::solver::slater_1s_overlap(c["zeta_a"], c["zeta_b"], c["r_bohr"]), c["value"].get<double>(), 1e-10)
        << c.dump();
  // Equal exponents: e^{−p}(1 + p + p²/3); continuous through ζ_a = ζ_b.
  const double r = 2.0, z = 1.5, p = r * z;
  // Here p = 2.0 * 1.5 = 3, so the expected value is 7e^-3, about 0.3485.
  EXPECT_NEAR(pm3::solver::slater_1s_overlap(z, z, r), std::exp(-p) * (1 + p + p * p / 3), 1e-14);
  // The general formula divides by the difference of the exponents, which cancels badly as they
  // meet. The exponents here differ by 2 * dz, and the allowed error shrinks with dz, so a jump at
  // the switch to the series would show.
  for (const double dz : {1e-9, 1e-6, 1e-3})
    EXPECT_NEAR(pm3::solver::slater_1s_overlap(z + dz, z - dz, r), pm3::solver::slater_1s_overlap(z, z, r), 10 * dz);
  // Symmetric in the two exponents, both sides of the series switch.
  for (const double dz : {0.2, 0.9})
    EXPECT_NEAR(pm3::solver::slater_1s_overlap(z + dz, z - dz, r), pm3::solver::slater_1s_overlap(z - dz, z + dz, r), 1e-14);
  // Two identical functions on one centre overlap fully, and the result must be exactly 1, without
  // rounding.
  EXPECT_EQ(pm3::solver::slater_1s_overlap(1.0, 1.0, 0.0), 1.0);
  EXPECT_EQ(pm3::solver::slater_1s_overlap(1.0, 2.0, 0.0), 0.0);
}

TEST(Pm3, AtomReferenceEnergies) {
  const auto* c = pm3::get_pm3_params(6);
  // The s-p term scales with the number of p electrons. The p-p term averages one gpp and two gp2,
  // then counts a third of that for each p pair; carbon's two p electrons make one pair.
  EXPECT_NEAR(pm3::solver::atom_reference_energy(6),
              2 * c->uss + 2 * c->upp + c->gss + 2 * (c->gsp - 0.5 * c->hsp) + ((c->gpp + 2 * c->gp2) / 3) / 3, 1e-12);
  const auto* n = pm3::get_pm3_params(7);
  // Three p electrons make 3 * 2 / 2 = 3 pairs, hence the extra factor of 3 on the p-p term.
  EXPECT_NEAR(pm3::solver::atom_reference_energy(7),
              2 * n->uss + 3 * n->upp + n->gss + 3 * (n->gsp - 0.5 * n->hsp) + 3 * ((n->gpp + 2 * n->gp2) / 3) / 3, 1e-12);
  // A lone electron has no partner to repel, so only the one-electron term remains and the match
  // is exact.
  EXPECT_EQ(pm3::solver::atom_reference_energy(1), pm3::get_pm3_params(1)->uss);
}

TEST(Pm3, MatchesTranscription) {
  for (const auto& e : semiempirical_reference()["pm3"]) {
    const Molecule m = molecule(e);
    const auto r = pm3::compute_pm3(m.elements, m.positions);
    ASSERT_TRUE(r.has_value()) << r.error();
    const std::string name = e["name"];
    EXPECT_EQ(r->converged, e["converged"].get<bool>()) << name;
    // An equal pass count ties the solver to the same iteration path as the reference, so a change
    // to mixing or to the stopping test fails here even if the energies still agree.
    EXPECT_EQ(r->scf_iterations, e["passes"].get<size_t>()) << name;
    EXPECT_NEAR(r->electronic_energy, e["electronic_energy"].get<double>(), 1e-3) << name;
    // The repulsion does not depend on the iterated density, so it gets a tighter tolerance than
    // the energies around it.
    EXPECT_NEAR(r->nuclear_repulsion, e["nuclear_repulsion"].get<double>(), 1e-6) << name;
    EXPECT_NEAR(r->total_energy, e["total_energy"].get<double>(), 1e-3) << name;
    EXPECT_NEAR(r->heat_of_formation, e["heat_of_formation"].get<double>(), 0.05) << name;
    EXPECT_NEAR(r->homo_energy, e["homo"].get<double>(), 1e-3) << name;
    EXPECT_NEAR(r->lumo_energy, e["lumo"].get<double>(), 1e-3) << name;
    const auto q = e["charges"].get<std::vector<double>>();
    // The loop runs over the reference charges, so the result must hold at least that many, in the
    // same atom order.
    for (size_t a = 0; a < q.size(); ++a) EXPECT_NEAR(r->mulliken_charges[a], q[a], 1e-5) << name;
  }
}

TEST(Pm3, ThreadCountDoesNotChangeBits) {
  // The molecule is picked by position, the fifth entry, so reordering the reference list changes
  // what this test runs.
  const Molecule m = molecule(semiempirical_reference()["pm3"][4]);
  pm3::Pm3Result one, many;
  platform::with_pool(1, [&] { one = *pm3::compute_pm3(m.elements, m.positions); });
  platform::with_pool(8, [&] { many = *pm3::compute_pm3(m.elements, m.positions); });
  // Floating-point addition is not associative, so a sum whose order depended on the number of
  // threads would differ in the last bits. Exact comparison catches that where a tolerance would
  // not.
  EXPECT_EQ(one.total_energy, many.total_energy);
  EXPECT_EQ(one.orbital_energies, many.orbital_energies);
  EXPECT_EQ(one.mulliken_charges, many.mulliken_charges);
  EXPECT_EQ(one.scf_iterations, many.scf_iterations);
}

TEST(Pm3, Errors) {
  struct Case {
    std::vector<uint8_t> elements;
    std::vector<Vec3> positions;
    std::string message;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // The first case also has an unsupported element, so it fixes the length check as the earlier
  // one. Atom numbers in messages are zero-based. Empty input passes the length check, 0 against
  // 0, and fails later for lack of orbitals. CH3 has 4 + 3 = 7 valence electrons, an odd count.
  // Zinc brings 12 electrons, or 6 pairs, for one s and three p orbitals.
  const std::vector<Case> cases = {
      {{92}, {}, "elements (1) and positions (0) length mismatch"},
      {{6, 92}, {{0, 0, 0}, {1, 0, 0}}, "PM3 parameters not available for Z=92"},
      {{6, 8}, {{0, 0, 0}, {1, 0, inf}}, "non-finite coordinate for atom 1"},
      {{}, {}, "No basis functions"},
      {{6, 1, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "PM3 needs an even number of electrons; got 7"},
      {{1}, {{0, 0, 0}}, "PM3 needs an even number of electrons; got 1"},
      {{30}, {{0, 0, 0}}, "PM3 basis has 4 orbitals for 6 electron pairs"},
  };
  for (const Case& c : cases) {
    const auto r = pm3::compute_pm3(c.elements, c.positions);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(Pm3, CloseAtomsAndFockRowShape) {
  // Pairs closer than 0.1 Å add no core repulsion; the run stays finite.
  const std::vector<uint8_t> el = {1, 1};
  const std::vector<Vec3> pos = {{0, 0, 0}, {0.05, 0, 0}};
  const auto r = pm3::compute_pm3(el, pos);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->nuclear_repulsion, 0.0);
  EXPECT_GE(r->scf_iterations, 2u);
  // A Fock row touches only its own atom's functions plus the potential.
  const std::vector<pm3::solver::BasisFunction> basis = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {1, 0, 0}};
  const std::vector<uint8_t> co = {6, 1};
  Eigen::MatrixXd p = Eigen::MatrixXd::Constant(5, 5, 0.1);
  // The diagonal populations all differ, so a term that picked up the wrong orbital would change
  // the sums below.
  p.diagonal() << 1.0, 0.8, 0.7, 0.6, 0.9;
  const std::vector<double> v = {0.5, 0.5, 0.5, 0.5, 0.25};
  const auto row = pm3::solver::fock_row(1, basis, co, p, v);
  const auto* c = pm3::get_pm3_params(6);
  // Diagonal element of the first p function: each population on its own atom times its repulsion
  // integral, plus the potential 0.5. Hydrogen's 0.9 and 0.25 must not enter.
  EXPECT_NEAR(row[1], c->gsp * 1.0 + c->gpp * 0.8 + c->gp2 * 0.7 + c->gp2 * 0.6 + 0.5, 1e-12);
  EXPECT_NEAR(row[0], -0.5 * c->hsp * 0.1, 1e-15);
  // Between two p functions the exchange integral is (gpp - gp2) / 2, weighted by -0.5 and the
  // density 0.1.
  EXPECT_NEAR(row[2], -0.5 * (c->gpp - c->gp2) / 2 * 0.1, 1e-15);
  // The density between carbon and hydrogen is 0.1, not zero, so this shows that the row leaves
  // out exchange between atoms.
  EXPECT_EQ(row[4], 0.0);
}

}  // namespace
}  // namespace tessanor
