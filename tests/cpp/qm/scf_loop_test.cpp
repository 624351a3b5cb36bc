// Restricted SCF against PySCF RHF in the same basis
// (tests/data/rhf_sto3g_reference.json, scripts/reference/rhf_reference.py), its
// refusals, its shared building blocks and the DIIS extrapolation.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/diis.hpp"
#include "qm/scf/guess.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/scf_loop.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"
#include "qm/wavefunction/wavefunction.hpp"

using namespace tessanor;
using namespace tessanor::qm::scf;

namespace {

// Tests the restricted SCF as a whole and then the pieces it is built from. Whole runs take
// molecules from the shared JSON reference and compare energies, orbitals and charges with it, or
// check thread independence, convergence limits and the error texts for unusable input. The later
// tests feed small matrices to the orthogonaliser, the density and energy formulas, the
// atomic-density guess and the DIIS history, where results can be worked out by hand.
const nlohmann::json& reference() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/rhf_sto3g_reference.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

QmMolecule reference_molecule(const std::string& name) {
  const auto& m = reference()["molecules"][name];
  std::vector<Vec3> ang;
  for (const auto& p : m["positions_angstrom"]) ang.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>()});
  // The charge comes from the reference entry, so ions such as hydronium need no special handling
  // in the tests.
  return QmMolecule::create(m["elements"].get<std::vector<uint8_t>>(), ang, m["charge"].get<int>());
}

ScfConfig tight() {
  ScfConfig c;
  c.energy_threshold = 1e-10;
  c.commutator_threshold = 1e-8;
  return c;
}

// Turns a refusal into an exception carrying its message, so a test that expects a result fails
// with the reason. A run that merely stops unconverged is still returned and must be checked
// through its flag.
ScfResult run(const QmMolecule& m, const ScfConfig& c = tight()) {
  auto r = scf_loop::run_scf(m, c);
  if (!r) throw std::runtime_error(r.error());
  return *r;
}

}  // namespace

class RhfVsPyscf : public ::testing::TestWithParam<const char*> {};

TEST_P(RhfVsPyscf, EnergiesOrbitalsAndChargesMatch) {
  const std::string name = GetParam();
  const auto& ref = reference()["molecules"][name];
  const QmMolecule m = reference_molecule(name);
  const ScfResult r = run(m);
  EXPECT_TRUE(r.converged);
  EXPECT_GE(r.scf_iterations, 2u);
  // The basis is PySCF's "sto-3g" exactly and both SCFs are converged far
  // below this, so only integral round-off separates the energies.
  EXPECT_NEAR(r.total_energy, ref["total_energy"].get<double>(), 1e-8) << name;
  EXPECT_NEAR(r.nuclear_repulsion, ref["nuclear_repulsion"].get<double>(), 1e-9) << name;
  const auto eps = ref["orbital_energies"].get<std::vector<double>>();
  // Checked before the loop, which indexes both lists by the reference's length.
  ASSERT_EQ(r.orbital_energies.size(), eps.size());
  for (size_t k = 0; k < eps.size(); ++k) EXPECT_NEAR(r.orbital_energies[k], eps[k], 1e-5) << name << " orbital " << k;
  const auto q = ref["mulliken_charges"].get<std::vector<double>>();
  double total = 0.0;
  for (size_t a = 0; a < q.size(); ++a) {
    EXPECT_NEAR(r.mulliken_charges[a], q[a], 1e-5) << name << " atom " << a;
    total += r.mulliken_charges[a];
  }
  // Mulliken analysis divides all electrons among the atoms, so whatever the division, the charges
  // must add up to the molecular charge.
  EXPECT_NEAR(total, m.charge, 1e-10);
  // Two electrons fill each orbital and energies are in ascending order: water's 10 electrons
  // occupy orbitals 0 to 4, so 4 is the HOMO and 5 the LUMO.
  const size_t n_occ = r.n_electrons / 2;
  EXPECT_EQ(r.homo_energy, r.orbital_energies[n_occ - 1]);
  ASSERT_TRUE(r.lumo_energy.has_value());
  EXPECT_EQ(*r.lumo_energy, r.orbital_energies[n_occ]);
  EXPECT_NEAR(r.gap_ev, (*r.lumo_energy - r.homo_energy) * 27.211386245988, 1e-12);
  EXPECT_NEAR(r.total_energy, r.electronic_energy + r.nuclear_repulsion, 1e-12);
}

// Several instantiations share this one fixture, so each needs its own prefix, and each name must
// be a key of the reference molecules.
INSTANTIATE_TEST_SUITE_P(Molecules, RhfVsPyscf,
                         ::testing::Values("h2", "water", "ammonia", "methane", "hydrogen_fluoride", "hydrogen_sulfide",
                                           "phosphine", "hydrogen_chloride", "hydronium", "benzene"));

// From the core-Hamiltonian guess these land 0.05–0.6 Eh above the ground
// state; the atomic-density start reaches it.
INSTANTIATE_TEST_SUITE_P(MultipleBonds, RhfVsPyscf,
                         ::testing::Values("nitrogen", "diazene", "sulfur_dioxide", "disulfur"));

// Second-row atoms in an aromatic molecule: the published 3sp contraction.
INSTANTIATE_TEST_SUITE_P(SecondRow, RhfVsPyscf, ::testing::Values("chlorobenzene"));

// Helium's only basis function is doubly occupied, leaving no empty orbital. The LUMO is then
// absent, and the gap is reported as 0.0 and not as a missing value.
TEST(Rhf, HeliumHasNoLumo) {
  const QmMolecule he = reference_molecule("helium");
  const ScfResult r = run(he);
  EXPECT_TRUE(r.converged);
  EXPECT_FALSE(r.lumo_energy.has_value());
  EXPECT_EQ(r.gap_ev, 0.0);
  EXPECT_NEAR(r.total_energy, reference()["molecules"]["helium"]["total_energy"].get<double>(), 1e-6);
}

TEST(Rhf, ResultsDoNotDependOnTheThreadCount) {
  const QmMolecule m = reference_molecule("hydrogen_sulfide");
  const ScfConfig c = tight();
  ScfResult serial;
  base::platform::with_pool(1, [&] { serial = run(m, c); });
  for (const size_t threads : {2u, 3u}) {
    ScfResult par;
    base::platform::with_pool(threads, [&] { par = run(m, c); });
    // Exact comparison of floating-point values is intended: sums must be formed in the same order
    // for any number of threads, down to the iteration at which the run stops.
    EXPECT_EQ(par.total_energy, serial.total_energy);
    EXPECT_EQ(par.orbital_energies, serial.orbital_energies);
    EXPECT_EQ(par.mulliken_charges, serial.mulliken_charges);
    EXPECT_EQ(par.scf_iterations, serial.scf_iterations);
  }
}

TEST(Rhf, ConvergesWithoutDiisAndWithAOnePairWindow) {
  const QmMolecule m = reference_molecule("water");
  const double ref = reference()["molecules"]["water"]["total_energy"].get<double>();
  // A window of 0 stores no history and a window of 1 never has two pairs to combine, so neither
  // extrapolates. Plain iteration converges more slowly, hence the raised limit below.
  for (const uint64_t size : {0u, 1u}) {
    ScfConfig c = tight();
    c.diis_size = size;
    c.max_iterations = 300;
    const ScfResult r = run(m, c);
    EXPECT_TRUE(r.converged) << size;
    EXPECT_NEAR(r.total_energy, ref, 1e-6) << size;
  }
}

// Reaching the limit is not an error: the result comes back with its flag unset, unlike the
// refusals below.
TEST(Rhf, UnconvergedRunReportsItsIterationLimit) {
  ScfConfig c = tight();
  c.max_iterations = 1;
  const ScfResult r = run(reference_molecule("water"), c);
  EXPECT_FALSE(r.converged);
  EXPECT_EQ(r.scf_iterations, 1u);
}

struct RefusalCase {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
  int charge;
  std::string message;
};

class RhfRefuses : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RhfRefuses, WithItsMessage) {
  const auto& c = GetParam();
  // The fields are filled directly instead of through `create`, so positions are already in bohr
  // and mismatched or invalid input reaches `run_scf` as written.
  QmMolecule m;
  m.elements = c.elements;
  m.positions = c.positions;
  m.charge = c.charge;
  const auto r = scf_loop::run_scf(m, ScfConfig{});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), c.message);
}

// Defined ahead of the case list because namespace-scope objects in one source file are
// initialised in order, and the list copies this value.
const double kNan = std::nan("");

// Some inputs break several rules at once and so fix the order of the checks: in the third row
// from the top with Z=0, {1, 1, 0}, two atoms coincide and a coordinate is NaN, yet the missing
// basis is reported. Electron counts are the sum of Z minus the charge, so H2 with charge 4 gives
// 2 − 4 = −2. Thirty chlorines of nine functions give 270. Two lithiums have six electrons, three
// pairs, but only one fallback function each.
INSTANTIATE_TEST_SUITE_P(
    Inputs, RhfRefuses,
    ::testing::Values(
        RefusalCase{{8, 1, 1}, {{0, 0, 0}, {0, 0, 1.8}}, 0, "elements/positions length mismatch"},
        RefusalCase{{}, {}, 0, "RHF needs at least one atom"},
        RefusalCase{{1, 0}, {{0, 0, 0}, {0, 0, 1.4}}, 0, "RHF basis not available for Z=0"},
        RefusalCase{{1, 1, 0}, {{0, 0, 0}, {0, 0, 0}, {0, 0, kNan}}, 0, "RHF basis not available for Z=0"},
        RefusalCase{{1, 1}, {{0, 0, 0}, {0, kNan, 1.4}}, 0, "non-finite coordinate for atom 1"},
        RefusalCase{{1, 1, 1, 1}, {{0, 0, 0}, {0, 0, 3}, {0, 0, 3.05}, {0, 0, 0.01}}, 0, "atoms 0 and 3 coincide"},
        RefusalCase{{1, 1}, {{0, 0, 0}, {0, 0, 1.4}}, 4, "RHF needs a non-negative electron count; got -2"},
        RefusalCase{{8, 1}, {{0, 0, 0}, {0, 0, 1.8}}, 0, "RHF needs an even number of electrons; got 9"},
        RefusalCase{{1, 1}, {{0, 0, 0}, {0, 0, 1.4}}, 1, "RHF needs an even number of electrons; got 1"},
        RefusalCase{std::vector<uint8_t>(30, 17),
                    [] {
                      std::vector<Vec3> p;
                      // A spacing of 4 bohr keeps the atoms apart, so the input is refused for its
                      // basis size and not for coinciding atoms.
                      for (int i = 0; i < 30; ++i) p.push_back({4.0 * i, 0, 0});
                      return p;
                    }(),
                    0, "too many basis functions for in-memory two-electron integrals: 270 (at most 255)"},
        // Two hydrogen-like lithium functions hold at most two electron pairs.
        RefusalCase{{3, 3}, {{0, 0, 0}, {0, 0, 5.0}}, 0, "RHF basis has 2 independent functions for 3 electron pairs"}));

// The molecule itself is valid here; the refusal comes from the configuration alone.
TEST(Rhf, ZeroIterationLimitIsRefused) {
  ScfConfig c;
  c.max_iterations = 0;
  const auto r = scf_loop::run_scf(reference_molecule("water"), c);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "RHF needs at least one SCF iteration");
}

// ---- building blocks ----

TEST(ScfBlocks, OrthogonalizerDropsLinearDependencies) {
  Eigen::MatrixXd s(2, 2);
  // The two functions are identical, so S has eigenvalues 2 and 0. The zero one cannot be scaled
  // by 1/√s and must be dropped, which leaves a single column.
  s << 1.0, 1.0, 1.0, 1.0;
  const auto x = orthogonalization::orthogonalizer(s);
  ASSERT_TRUE(x.has_value());
  ASSERT_EQ(x->cols(), 1);
  EXPECT_NEAR((x->transpose() * s * *x)(0, 0), 1.0, 1e-14);
  Eigen::MatrixXd s3(3, 3);
  s3 << 1.0, 0.4, 0.1, 0.4, 1.0, 0.3, 0.1, 0.3, 1.0;
  const auto x3 = orthogonalization::orthogonalizer(s3);
  ASSERT_TRUE(x3.has_value());
  EXPECT_TRUE((x3->transpose() * s3 * *x3).isApprox(Eigen::MatrixXd::Identity(3, 3), 1e-14));
  // With nothing dropped, the spectrum equals that of the symmetric S^(−1/2).
  Eigen::MatrixXd f(3, 3);
  f << -1.0, 0.2, 0.0, 0.2, -0.5, 0.1, 0.0, 0.1, 0.3;
  const auto es = base::platform::symmetric_eigen(s3, "nan");
  ASSERT_TRUE(es.has_value());
  // The two orthogonalisers may differ by a rotation of their columns. That changes the
  // transformed Fock matrix but not its eigenvalues, so only the spectra are compared.
  const Eigen::MatrixXd sym =
      es->vectors * es->values.cwiseSqrt().cwiseInverse().asDiagonal() * es->vectors.transpose();
  const auto a = base::platform::symmetric_eigen(orthogonalization::transform(f, *x3), "nan");
  const auto b = base::platform::symmetric_eigen(sym * f * sym, "nan");
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_TRUE(a->values.isApprox(b->values, 1e-13));
  Eigen::MatrixXd bad = s3;
  // One bad element must lead to an error and not to an orthogonaliser full of NaN.
  bad(1, 0) = kNan;
  EXPECT_FALSE(orthogonalization::orthogonalizer(bad).has_value());
}

TEST(ScfBlocks, DensityEnergyAndRmsChange) {
  Eigen::MatrixXd c(3, 2);
  c << 0.6, 0.1, 0.5, -0.7, 0.2, 0.4;
  // One occupied orbital, the first column (0.6, 0.5, 0.2), holds two electrons, which is where
  // the factor 2 comes from.
  const Eigen::MatrixXd p = density_matrix::build_density(c, 1);
  EXPECT_TRUE(p.isApprox(2.0 * c.col(0) * c.col(0).transpose(), 1e-15));
  EXPECT_TRUE(density_matrix::build_density(c, 0).isZero());
  // Three occupied orbitals are requested from a matrix with two columns, which must throw before
  // any column out of range is read.
  EXPECT_THROW(density_matrix::build_density(c, 3), std::logic_error);
  Eigen::MatrixXd q = p;
  q(0, 1) += 0.3;
  // One of nine elements changed by 0.3, so the root mean square is √(0.09 / 9) = 0.1.
  EXPECT_NEAR(density_matrix::density_rms_change(q, p), 0.1, 1e-15);
  const Eigen::MatrixXd h = Eigen::MatrixXd::Identity(3, 3);
  // The energy is ½ Σ P (H + F). With H and F both the identity it reduces to the trace of P.
  EXPECT_NEAR(energy::electronic_energy(p, h, h), p.trace(), 1e-15);
}

TEST(ScfBlocks, MullikenChargesOfAnIsolatedAtomSumToItsCharge) {
  const std::vector<uint8_t> el{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 1.43, 1.1}, {0, -1.43, 1.1}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  const auto shells = basis::integral_shells(b);
  const CoreMatrices core = one_electron::build_core_matrices(shells, el, pos);
  // The guess receives this callback to obtain the shells of a single atom of element z, so the
  // atomic densities are expressed in the same basis as the molecule.
  const auto atom = [](uint8_t z) {
    return basis::integral_shells(basis::build_sto3g_basis(std::vector<uint8_t>{z}, std::vector<Vec3>{{0, 0, 0}}));
  };
  const auto p = guess::atomic_density_superposition(shells, el, core.overlap, 10.0, atom);
  ASSERT_TRUE(p.has_value());
  const auto q = qm::wavefunction::mulliken_charges(*p, core.overlap, b.function_atom, nuclear_charges(el));
  // Ten electrons are placed on a water molecule whose nuclear charges add up to ten.
  EXPECT_NEAR(q[0] + q[1] + q[2], 0.0, 1e-12);
  // The hydrogens are mirror images in y, so a density built from spherical atoms must give them
  // equal charges.
  EXPECT_NEAR(q[1], q[2], 1e-12);
}

TEST(ScfBlocks, AtomicDensityIsSphericalWithNeutralOccupations) {
  const std::vector<uint8_t> el{8};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const auto shells = basis::integral_shells(basis::build_sto3g_basis(el, pos));
  const auto p = guess::atomic_density(8, shells);  // 1s² 2s² 2p⁴
  ASSERT_TRUE(p.has_value());
  const Eigen::MatrixXd s = one_electron::build_core_matrices(shells, el, pos).overlap;
  // The trace of P·S counts electrons in a non-orthogonal basis.
  EXPECT_NEAR((*p * s).trace(), 8.0, 1e-12);
  // The four 2p electrons are spread evenly, 4/3 in each component, so the density has no
  // preferred axis. Elements between different p components, or between s and p, must vanish for
  // the same reason.
  EXPECT_NEAR((*p)(2, 2), (*p)(3, 3), 1e-12);
  EXPECT_NEAR((*p)(3, 3), (*p)(4, 4), 1e-12);
  EXPECT_NEAR((*p)(2, 3), 0.0, 1e-12);
  EXPECT_NEAR((*p)(1, 2), 0.0, 1e-12);
}

// ---- DIIS ----

namespace {
Eigen::MatrixXd diag2(double a, double b) {
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(2, 2);
  m(0, 0) = a;
  m(1, 1) = b;
  return m;
}
Eigen::MatrixXd offdiag2(double x) {
  Eigen::MatrixXd m = Eigen::MatrixXd::Zero(2, 2);
  m(0, 1) = m(1, 0) = x;
  return m;
}
}  // namespace

TEST(ScfDiis, TwoPairCoefficientsFollowTheClosedForm) {
  diis::Diis d = diis::Diis::with_capacity(4);
  const Eigen::MatrixXd s = Eigen::MatrixXd::Identity(2, 2);
  // With S = 1, the error of F and P is the commutator F P − P F.
  const Eigen::MatrixXd f1 = diag2(1.0, 2.0) + offdiag2(0.3), p1 = diag2(1.0, 0.0);
  const Eigen::MatrixXd f2 = diag2(1.5, 2.5) + offdiag2(-0.1), p2 = diag2(1.0, 0.2);
  diis::push(d, f1, p1, s);
  // A single pair leaves nothing to combine, so the caller has to go on with its own Fock matrix.
  EXPECT_FALSE(diis::extrapolate(d).has_value());
  diis::push(d, f2, p2, s);
  const Eigen::VectorXd e1 = d.error_history[0], e2 = d.error_history[1];
  const Eigen::MatrixXd err1 = f1 * p1 - p1 * f1;
  // The error is stored as a flat vector in column-major order, Eigen's default, and is mapped
  // back to a matrix here.
  EXPECT_TRUE(Eigen::Map<const Eigen::MatrixXd>(e1.data(), 2, 2).isApprox(err1, 1e-15));
  // Minimises |c1·e1 + c2·e2|² subject to c1 + c2 = 1. Here e1·e1 = 0.18, e2·e2 = 0.0128 and e1·e2
  // = −0.048, so c1 = 0.0608 / 0.2888, about 0.2105, and the second matrix gets the remaining
  // 0.7895.
  const double c1 = (e2.dot(e2) - e1.dot(e2)) / (e1.dot(e1) - 2 * e1.dot(e2) + e2.dot(e2));
  const auto x = diis::extrapolate(d);
  ASSERT_TRUE(x.has_value());
  EXPECT_TRUE(x->isApprox(c1 * f1 + (1 - c1) * f2, 1e-14));
}

TEST(ScfDiis, WindowOfOneNeverExtrapolatesAndZeroStoresNothing) {
  const Eigen::MatrixXd s = Eigen::MatrixXd::Identity(2, 2);
  diis::Diis one = diis::Diis::with_capacity(1);
  diis::Diis none = diis::Diis::with_capacity(0);
  for (int k = 0; k < 4; ++k) {
    diis::push(one, diag2(k, 1) + offdiag2(0.1 * k), diag2(1, 0), s);
    diis::push(none, diag2(k, 1), diag2(1, 0), s);
    EXPECT_EQ(one.fock_history.size(), 1u);
    EXPECT_FALSE(diis::extrapolate(one).has_value());
  }
  // The stored matrix is the one from the last push, k = 3, so a full window replaces its old
  // entry.
  EXPECT_EQ(one.fock_history[0](0, 0), 3.0);
  EXPECT_TRUE(none.fock_history.empty() && none.error_history.empty());
}

TEST(ScfDiis, AllZeroErrorsGiveAZeroPivot) {
  diis::Diis d = diis::Diis::with_capacity(3);
  Eigen::MatrixXd one(1, 1);
  one << 0.7;
  Eigen::MatrixXd f1(1, 1), f2(1, 1);
  f1 << -0.5;
  f2 << -0.4;
  diis::push(d, f1, one, one);
  // Matrices of size 1 × 1 always commute, so both errors are exactly zero although the Fock
  // matrices differ.
  diis::push(d, f2, one, one);
  EXPECT_EQ(d.error_history[0](0), 0.0);
  EXPECT_FALSE(diis::extrapolate(d).has_value());
  // The bordered system of two zero errors: after the row swap the second
  // pivot of U is exactly zero.
  Eigen::MatrixXd b(3, 3);
  b << 0, 0, -1, 0, 0, -1, -1, -1, 0;
  EXPECT_FALSE(diis::lu_solve(b, Eigen::Vector3d(0, 0, -1)).has_value());
  Eigen::MatrixXd a(2, 2);
  // The leading element is zero, so the solver must swap rows first. The system then reads 3x + y
  // = 5 and 2y = 4, giving x = 1 and y = 2.
  a << 0, 2, 3, 1;
  const auto x = diis::lu_solve(a, Eigen::Vector2d(4, 5));
  ASSERT_TRUE(x.has_value());
  EXPECT_NEAR((*x)(0), 1.0, 1e-15);
  EXPECT_NEAR((*x)(1), 2.0, 1e-15);
}

TEST(ScfDiis, NegligibleNewestErrorKeepsTheNewestFock) {
  // Commuting F, P, S: errors at rounding level whatever F is. Solving the
  // noise-only B matrix would mix the two Fock matrices arbitrarily.
  diis::Diis d = diis::Diis::with_capacity(4);
  const Eigen::MatrixXd s = Eigen::MatrixXd::Identity(2, 2);
  const Eigen::MatrixXd p = diag2(1.0, 1.0);
  Eigen::MatrixXd f1 = diag2(-1.0, -1.0) + offdiag2(0.3);
  Eigen::MatrixXd f2 = diag2(-0.7, -0.7) + offdiag2(0.1);
  diis::push(d, f1, p, s);
  diis::push(d, f2, p, s);
  // The pushes leave errors of zero, since P and S are both the identity, so rounding noise is
  // written into the history by hand.
  d.error_history[0](1) = 3e-17;
  d.error_history[1](2) = -2e-17;
  EXPECT_FALSE(diis::extrapolate(d).has_value());
  // Only the newest error grows; the older one stays at noise level. That alone must bring
  // extrapolation back, so the decision rests on the newest entry.
  d.error_history[1](2) = -2e-3;
  EXPECT_TRUE(diis::extrapolate(d).has_value());
}

TEST(ScfDiis, OldestPairLeavesAfterAFullWindow) {
  const Eigen::MatrixXd s = Eigen::MatrixXd::Identity(2, 2);
  diis::Diis d = diis::Diis::with_capacity(2);
  diis::Diis last_two = diis::Diis::with_capacity(2);
  const Eigen::MatrixXd p = diag2(1.0, 0.0);
  const std::vector<Eigen::MatrixXd> fs{diag2(1, 2) + offdiag2(0.5), diag2(1.2, 2) + offdiag2(0.2),
                                        diag2(0.9, 2.1) + offdiag2(-0.3)};
  for (const auto& f : fs) diis::push(d, f, p, s);
  diis::push(last_two, fs[1], p, s);
  diis::push(last_two, fs[2], p, s);
  ASSERT_EQ(d.fock_history.size(), 2u);
  // The front of the history is the older survivor, so entries run from oldest to newest.
  EXPECT_EQ(d.fock_history[0], fs[1]);
  // Exact equality is justified because both windows hold the same two pairs in the same order;
  // any trace of the discarded pair would show up here.
  EXPECT_EQ(*diis::extrapolate(d), *diis::extrapolate(last_two));
}
