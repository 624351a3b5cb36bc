// The simple tight-binding solver and GFN1, against NumPy transcriptions of
// the models (scripts/reference/semiempirical_reference.py) and hand-checkable cases.
#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/solver.hpp"

#include "semiempirical_reference.hpp"

namespace tessanor {
namespace {

// The GFN1-style model these tests pin (GFN1-xTB is tested in gfn1_xtb_test.cpp
// and against tblite in tests/python/test_gfn1_xtb.py).
auto style_gfn1(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                const qm::wavefunction::ChargeSpin& state = {}) {
  return qm::xtb::gfn1::solve_gfn1(elements, positions, state,
                                   qm::xtb::gfn1::Gfn1Options{.model = qm::xtb::gfn1::Gfn1Model::style});
}

using testing_support::semiempirical_reference;
using testing_support::Molecule;
using testing_support::molecule;

Molecule named(const char* family, const std::string& name) {
  for (const auto& e : semiempirical_reference()[family])
    if (e["name"] == name) return molecule(e);
  throw std::runtime_error("no reference molecule " + name);
}

// ---- simple tight binding ----

TEST(XtbSolver, MatchesTranscriptionWhereItConverges) {
  size_t checked = 0;
  for (const auto& e : semiempirical_reference()["xtb"]) {
    if (!e["converged"].get<bool>()) continue;
    const Molecule m = molecule(e);
    const auto r = qm::xtb::compute_xtb(m.elements, m.positions);
    ASSERT_TRUE(r.has_value()) << r.error();
    const std::string name = e["name"];
    EXPECT_TRUE(r->converged) << name;
    EXPECT_EQ(r->scf_iterations, e["passes"].get<size_t>()) << name;
    EXPECT_NEAR(r->electronic_energy, e["electronic_energy"].get<double>(), 1e-6) << name;
    EXPECT_NEAR(r->repulsion_energy, e["repulsion_energy"].get<double>(), 1e-6) << name;
    EXPECT_NEAR(r->total_energy, e["total_energy"].get<double>(), 1e-6) << name;
    EXPECT_NEAR(r->homo_energy, e["homo"].get<double>(), 1e-6) << name;
    EXPECT_NEAR(r->lumo_energy, e["lumo"].get<double>(), 1e-6) << name;
    const auto q = e["charges"].get<std::vector<double>>();
    for (size_t a = 0; a < q.size(); ++a) EXPECT_NEAR(r->mulliken_charges[a], q[a], 1e-6) << name << " atom " << a;
    const auto eps = e["orbital_energies"].get<std::vector<double>>();
    for (size_t k = 0; k < eps.size(); ++k) EXPECT_NEAR(r->orbital_energies[k], eps[k], 1e-6) << name;
    ++checked;
  }
  EXPECT_GE(checked, 10u);
}

TEST(XtbSolver, WaterConvergesWithSmearedOccupations) {
  // The orientation-free overlap leaves water's HOMO and LUMO degenerate;
  // Fermi occupations share the pair instead of flipping it every pass.
  const Molecule m = named("xtb", "water");
  const auto r = qm::xtb::compute_xtb(m.elements, m.positions);
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->converged);
  EXPECT_LT(r->scf_iterations, 250u);
  EXPECT_NEAR(std::accumulate(r->mulliken_charges.begin(), r->mulliken_charges.end(), 0.0), 0.0, 1e-10);
}

// Aromatic molecules whose charge response is so large that the Broyden cycle
// may wander through all 250 passes, and whether it lands within them depends
// on round-off (a 1e-9 Å nudge or another BLAS kernel flips it). Whichever
// happens, the flag tells the truth: a converged result is the model's fixed
// point, which the transcription reaches by damped mixing; an unconverged one
// has used every pass. Tolerances: the cycle stops at an RMS charge residual
// below 2e-5 e, at most 2e-5·√24 ≈ 1e-4 e on one atom here, so charges within
// 2e-4 e and the energy within 1e-4 eV (γ ≤ 8 eV/e times 1e-5 e); the
// occupations settle the electron count to √ε per spin, so the charges sum to
// zero within 3e-8 e.
TEST(XtbSolver, ConvergedMeansTheFixedPointOtherwiseAllPassesUsed) {
  size_t cases = 0;
  for (const auto& e : semiempirical_reference()["xtb_fixed_point"]) {
    const Molecule m = molecule(e);
    const std::string name = e["name"];
    const auto r = qm::xtb::compute_xtb(m.elements, m.positions);
    ASSERT_TRUE(r.has_value()) << r.error();
    ++cases;
    EXPECT_NEAR(std::accumulate(r->mulliken_charges.begin(), r->mulliken_charges.end(), 0.0), 0.0, 3e-8) << name;
    if (!r->converged) {
      EXPECT_EQ(r->scf_iterations, 250u) << name;
      continue;
    }
    EXPECT_LT(r->scf_iterations, 250u) << name;
    EXPECT_NEAR(r->electronic_energy, e["electronic_energy"].get<double>(), 1e-4) << name;
    const auto q = e["charges"].get<std::vector<double>>();
    for (size_t a = 0; a < q.size(); ++a) EXPECT_NEAR(r->mulliken_charges[a], q[a], 2e-4) << name << " atom " << a;
  }
  EXPECT_EQ(cases, 4u);
}

// Twenty organic molecules (H–Cl, 3–33 atoms) of scripts/reference/gfn1_tblite_reference.py.
const nlohmann::json& organic_molecules() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gfn1_tblite.json");
    return nlohmann::json::parse(in)["molecules"];
  }();
  return data;
}

TEST(TightBinding, EveryMethodConvergesOnOrganicMolecules) {
  for (const auto& e : organic_molecules()) {
    const Molecule m = molecule(e);
    const std::string name = e["name"];
    // The simple model's cycle can wander on larger aromatic molecules (see
    // ConvergedMeansTheFixedPointOtherwiseAllPassesUsed); these settle up to
    // twenty atoms, beyond that only an honest flag is promised.
    if (m.elements.size() <= 20) {
      const auto simple = qm::xtb::compute_xtb(m.elements, m.positions);
      ASSERT_TRUE(simple.has_value()) << simple.error();
      EXPECT_TRUE(simple->converged) << "simple model, " << name;
    }
    const auto gfn1 = style_gfn1(m.elements, m.positions);
    ASSERT_TRUE(gfn1.has_value()) << gfn1.error();
    EXPECT_TRUE(gfn1->converged) << "GFN1, " << name;
    const auto gfn2 = qm::xtb::gfn2::solve_gfn2(m.elements, m.positions);
    ASSERT_TRUE(gfn2.has_value()) << gfn2.error();
    EXPECT_TRUE(gfn2->converged) << "GFN2, " << name;
  }
}

TEST(XtbSolver, BasisSizes) {
  struct Case {
    std::vector<uint8_t> elements;
    size_t n_basis;
  };
  for (const Case& c : {Case{{1, 1}, 2}, Case{{6, 1, 1, 1, 1}, 8}, Case{{26, 26}, 18}, Case{{30}, 9}, Case{{79, 79}, 18}}) {
    std::vector<Vec3> pos;
    for (size_t a = 0; a < c.elements.size(); ++a) pos.push_back({1.3 * static_cast<double>(a), 0.2 * static_cast<double>(a), 0.0});
    const auto st = qm::xtb::solver::solve_xtb(c.elements, pos);
    ASSERT_TRUE(st.has_value()) << st.error();
    EXPECT_EQ(st->result.n_basis, c.n_basis);
    EXPECT_EQ(st->basis.size(), c.n_basis);
    EXPECT_EQ(st->orthogonaliser.rows(), static_cast<Eigen::Index>(c.n_basis));
  }
}

TEST(XtbSolver, ErrorsInOrder) {
  struct Case {
    std::vector<uint8_t> elements;
    std::vector<Vec3> positions;
    std::string message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Case> cases = {
      {{92, 1}, {{0, 0, 0}}, "elements (2) and positions (1) length mismatch"},
      {{1, 92}, {{0, 0, 0}, {nan, 0, 0}}, "xTB parameters not available for Z=92"},
      {{1, 1}, {{0, 0, 0}, {0, nan, 0}}, "non-finite coordinate for atom 1"},
      {{}, {}, "No basis functions"},
      {{1}, {{0, 0, 0}}, "xTB needs an even number of electrons; got 1"},
      {{6, 1, 1, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, "xTB needs an even number of electrons; got 7"},
  };
  for (const Case& c : cases) {
    const auto r = qm::xtb::compute_xtb(c.elements, c.positions);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(XtbSolver, CoincidentAtomsStayFinite) {
  const std::vector<uint8_t> el = {1, 1};
  const std::vector<Vec3> pos = {{0, 0, 0}, {0, 0, 0}};
  const auto r = qm::xtb::compute_xtb(el, pos);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->repulsion_energy, 0.0);
  EXPECT_TRUE(std::isfinite(r->total_energy));
}

// ---- GFN1 ----

TEST(Gfn1, CoulombKernelInAtomicUnits) {
  // Equal shells at r = 0 give their hardness; far apart, 1/r.
  const double eta = 7.461 / 27.21138505;
  EXPECT_NEAR(qm::xtb::gfn1::coulomb_kernel(eta, eta, 0.0), eta, 1e-15);
  EXPECT_NEAR(qm::xtb::gfn1::coulomb_kernel(eta, eta, 1e4), 1e-4, 1e-10);
  // Harmonic mean of two hardnesses at r = 0: 2·a·b/(a + b).
  EXPECT_NEAR(qm::xtb::gfn1::coulomb_kernel(0.2, 0.3, 0.0), 0.24, 1e-15);
  const double r = 0.74 * 1.8897259886;
  EXPECT_NEAR(qm::xtb::gfn1::coulomb_kernel(eta, eta, r), 1.0 / std::sqrt(r * r + 1.0 / (eta * eta)), 1e-15);
}

TEST(Gfn1, PairTermsAndDistanceRules) {
  // Dispersion in bohr with C6 = 6.5 and C8 = 3·6.5·16 (Becke–Johnson radius in bohr).
  const std::vector<uint8_t> el = {1, 1};
  const double r = 0.74 * 1.8897259886;
  const std::vector<Vec3> pos = {{0, 0, 0}, {0, 0, 0.74}};
  const double c6 = 6.5, c8 = 312.0, r0 = 0.63 * std::sqrt(c8 / c6) + 5.0;
  const double want = -(c6 / (std::pow(r, 6) + std::pow(r0, 6)) + 2.4 * c8 / (std::pow(r, 8) + std::pow(r0, 8))) * 27.2114;
  EXPECT_NEAR(qm::xtb::gfn1::dispersion_energy(el, pos), want, 1e-12);
  // Repulsion Z²/R·exp(−α·R) of the published GFN2 hydrogen pair (Z 1.105388, α 2.213717).
  EXPECT_NEAR(qm::xtb::gfn1::repulsive_energy(el, pos), 1.105388 * 1.105388 / r * std::exp(-2.213717 * r) * 27.21138505,
              1e-9);
  const std::vector<uint8_t> co = {6, 8};
  const std::vector<Vec3> close = {{0, 0, 0}, {0.05, 0, 0}};
  EXPECT_EQ(qm::xtb::gfn1::dispersion_energy(co, close), 0.0);
  EXPECT_EQ(qm::xtb::gfn1::repulsive_energy(co, close), 0.0);
  const std::vector<Vec3> far = {{0, 0, 0}, {60.0, 0, 0}};
  EXPECT_EQ(qm::xtb::gfn1::dispersion_energy(co, far), 0.0);
  // Ru and I take the default C6 50 and radius factor 3.
  const std::vector<uint8_t> ru = {44, 53};
  const std::vector<uint8_t> def = {55, 56};
  const std::vector<Vec3> mid = {{0, 0, 0}, {2.5, 0, 0}};
  EXPECT_EQ(qm::xtb::gfn1::dispersion_energy(ru, mid), qm::xtb::gfn1::dispersion_energy(def, mid));
}

TEST(Gfn1, OverlapKnowsOrientation) {
  // H on the z axis of C: the C 2p function along the bond (m = 0 is z in the
  // real-harmonic order of the integrals) overlaps, the two across it do not.
  const std::vector<uint8_t> el = {6, 1};
  const std::vector<Vec3> pos = {{0, 0, 0}, {0, 0, 1.09}};
  const std::vector<qm::xtb::solver::BasisFunction> basis = {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 1, 2}, {1, 0, 0}};
  const Eigen::MatrixXd s = qm::xtb::gfn1::sto_overlap_matrix(basis, el, pos);
  ASSERT_EQ(s.rows(), 5);
  EXPECT_TRUE(s.isApprox(s.transpose(), 0.0));
  EXPECT_EQ(s(0, 0), 1.0);
  EXPECT_EQ(s(0, 1), 0.0);  // within one atom
  size_t coupled = 0;
  for (Eigen::Index p = 1; p <= 3; ++p)
    if (std::abs(s(p, 4)) > 1e-12) ++coupled;
  EXPECT_EQ(coupled, 1u);
  EXPECT_GT(std::abs(s(0, 4)), 0.3);
  // Positive definite: the orthogonaliser keeps every function.
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eig(s);
  EXPECT_GT(eig.eigenvalues().minCoeff(), 1e-3);
}

TEST(Gfn1, RigidMotionLeavesResultsUnchanged) {
  Molecule m{{1, 17}, {{0, 0, 0}, {0.3, 0.2, 1.275}}};
  const auto base = style_gfn1(m.elements, m.positions);
  ASSERT_TRUE(base.has_value());
  ASSERT_TRUE(base->converged);
  const double c = std::cos(0.7), s = std::sin(0.7);
  for (Vec3& p : m.positions) p = {c * p[0] - s * p[2] + 1.5, p[1] - 2.0, s * p[0] + c * p[2] + 0.25};
  const auto moved = style_gfn1(m.elements, m.positions);
  ASSERT_TRUE(moved.has_value());
  EXPECT_NEAR(moved->total_energy, base->total_energy, 1e-7);
  EXPECT_NEAR(moved->gap, base->gap, 1e-7);
  for (size_t a = 0; a < 2; ++a) EXPECT_NEAR(moved->mulliken_charges[a], base->mulliken_charges[a], 1e-7);
}

TEST(Gfn1, ResultsAddUp) {
  for (const auto& e : organic_molecules()) {
    const std::string name = e["name"];
    if (name != "water" && name != "ethanol" && name != "chloromethane") continue;
    const Molecule m = molecule(e);
    const auto r = style_gfn1(m.elements, m.positions);
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->converged) << name;
    EXPECT_LT(r->scc_iterations, 30u) << name;
    EXPECT_NEAR(r->total_energy, r->dispersion_energy + r->electronic_energy + r->repulsive_energy, 1e-9);
    EXPECT_GT(r->gap, 0.0) << name;
    double total = 0.0;
    for (size_t a = 0; a < m.elements.size(); ++a) {
      total += r->mulliken_charges[a];
      const auto& sh = r->shell_charges[a];
      EXPECT_NEAR(sh[0] + sh[1] + sh[2], r->mulliken_charges[a], 1e-10) << name;
    }
    EXPECT_NEAR(total, 0.0, 1e-10) << name;
  }
}

TEST(Gfn1, ZincAtomFillsItsDShellFirst) {
  // 3d¹⁰4s²: the d levels lie lowest, so a lone zinc atom's shells are
  // neutral when the reference occupations are d 10, s 2, p 0.
  const auto zn = style_gfn1(std::vector<uint8_t>{30}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_TRUE(zn.has_value()) << zn.error();
  for (size_t l = 0; l < 3; ++l) EXPECT_NEAR(zn->shell_charges[0][l], 0.0, 1e-9) << "l = " << l;
}

TEST(Gfn1, Errors) {
  const auto na = style_gfn1(std::vector<uint8_t>{6, 11}, std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}});
  ASSERT_FALSE(na.has_value());
  EXPECT_EQ(na.error(), "Element Z=11 not supported by GFN1-xTB");
  // An odd count is a radical (one unpaired electron); a uhf of the other
  // parity is refused.
  const auto odd = style_gfn1(std::vector<uint8_t>{1}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_TRUE(odd.has_value()) << odd.error();
  EXPECT_EQ(odd->n_electrons, 1u);
  const auto parity = style_gfn1(std::vector<uint8_t>{1}, std::vector<Vec3>{{0, 0, 0}}, {0, 0});
  ASSERT_FALSE(parity.has_value());
  EXPECT_EQ(parity.error(), "uhf 0 does not match the 1 electrons left by charge 0: an odd count takes an odd uhf");
  const auto empty = style_gfn1({}, {});
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error(), "No basis functions");
  const auto ru = style_gfn1(std::vector<uint8_t>{44}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_TRUE(ru.has_value()) << ru.error();
  EXPECT_EQ(ru->n_basis, 9u);
  EXPECT_EQ(ru->n_electrons, 8u);
  EXPECT_NEAR(ru->shell_charges[0][0] + ru->shell_charges[0][1] + ru->shell_charges[0][2], ru->mulliken_charges[0], 1e-10);
}

}  // namespace
}  // namespace tessanor
