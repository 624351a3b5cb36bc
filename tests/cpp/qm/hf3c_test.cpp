// HF-3c: basis, one- and two-electron integrals, SCF, corrections, CIS and the
// driver, against PySCF in the same basis and NumPy implementations of the
// correction and transition-charge formulas (tests/data/hf3c_reference.json,
// scripts/reference/hf3c_reference.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/hf/api.hpp"
#include "qm/hf/basis.hpp"
#include "qm/hf/cis.hpp"
#include "qm/hf/corrections.hpp"
#include "qm/scf/blocks.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/driver.hpp"
#include "qm/scf/fock.hpp"
#include "qm/scf/guess.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/two_electron.hpp"

namespace tessanor::qm::hf {
namespace {

using U8 = std::vector<uint8_t>;
// Bohr per ångström. The integral and correction functions are called with bohr, whereas
// `solve_hf3c` is given ångström, so a test that goes below the driver has to convert first.
constexpr double kBohr = 1.8897259886;

// The file is parsed on the first call and kept for the whole run. Callers get a const reference,
// so one test cannot alter the data that another one reads.
const nlohmann::json& reference() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/hf3c_reference.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

// Groups a flat x, y, z list into points and scales each coordinate; six numbers give two points.
// The length should be a multiple of three, because the integer division drops a remainder.
std::vector<Vec3> triples(const std::vector<double>& flat, double scale = 1.0) {
  std::vector<Vec3> out(flat.size() / 3);
  for (size_t k = 0; k < out.size(); ++k)
    out[k] = {flat[3 * k] * scale, flat[3 * k + 1] * scale, flat[3 * k + 2] * scale};
  return out;
}

// Holds the same geometry in both units, so a test can pass `angstrom` to the driver and `bohr` to
// the basis and integral builders without converting again.
struct Molecule {
  U8 elements;
  std::vector<Vec3> angstrom;
  std::vector<Vec3> bohr;
};

Molecule molecule(const nlohmann::json& entry) {
  const auto flat = entry["coords"].get<std::vector<double>>();
  return {entry["elements"].get<U8>(), triples(flat), triples(flat, kBohr)};
}

// Relative error for reference values above 1 in magnitude, absolute error below that. Integrals
// that vanish by symmetry would otherwise divide by almost zero: 100.01 against 100 gives 1e-4,
// and 1e-12 against 0 gives 1e-12.
double rel_err(double got, double want) { return std::abs(got - want) / std::max(1.0, std::abs(want)); }

namespace eri = qm::scf::two_electron;

// S and T of shells without nuclei.
std::pair<Eigen::MatrixXd, Eigen::MatrixXd> overlap_and_kinetic(const std::vector<qm::scf::Shell>& shells) {
  // Empty element and position lists leave no nuclei to attract the electrons. Overlap and kinetic
  // energy depend on the shells alone, so they are still complete.
  auto core = qm::scf::one_electron::build_core_matrices(shells, U8{}, std::vector<Vec3>{});
  return {core.overlap, core.kinetic};
}

// ---------------------------------------------------------------- basis

TEST(Hf3cBasis, ShellsOrderAndListsFollowTheTable) {
  const U8 water{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 1.4, 1.1}, {0, -1.4, 1.1}};
  // Oxygen contributes two s shells and one p shell, each hydrogen one s shell. Their sizes 1, 1,
  // 3, 1, 1 give the offsets 0, 1, 2, 5, 6 and seven functions in total.
  const auto shells = basis::build_hf3c_basis(water, pos);
  ASSERT_EQ(shells.size(), 5u);
  EXPECT_EQ(qm::scf::function_atoms(shells), (std::vector<size_t>{0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(qm::scf::shell_offsets(shells), (std::vector<size_t>{0, 1, 2, 5, 6}));
  // Seven functions form 7·8/2 = 28 unordered pairs, and 28 pairs form 28·29/2 = 406 unordered
  // pairs of pairs, which is the length of the packed list.
  EXPECT_EQ(eri::build_eri_list(shells).size(), 406u);
  EXPECT_EQ(*eri::eri_list_length(7), 406u);

  const auto cl = basis::build_hf3c_basis(U8{17}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_EQ(cl.size(), 5u);
  EXPECT_EQ(qm::scf::function_count(cl), 9u);
  // The shells run 1s, 2s, 2p, 3s, 3p, so there are 1 + 1 + 3 + 1 + 3 = 9 functions and index 3,
  // used below, is the 3s shell.
  const std::vector<uint32_t> ls{0, 0, 1, 0, 1};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(cl[k].l, ls[k]);
  // The 3sp exponents of STO-3G chlorine (Hehre, Ditchfield, Stewart, Pople 1970).
  EXPECT_DOUBLE_EQ(cl[3].exponents[0], 2.129386495);
}

// HF-3c runs on the one STO-3G table of the Gaussian-basis methods: same
// shells and exponents, each contraction normalised to unit self-overlap.
class Hf3cStoBasis : public testing::TestWithParam<int> {};

// Exponents must agree exactly with the shared table. Coefficients are not compared, since
// normalising each contraction may change them; the unit diagonal of the overlap matrix checks
// that step instead.
TEST_P(Hf3cStoBasis, IsTheStoTableWithNormalisedContractions) {
  const auto z = static_cast<uint8_t>(GetParam());
  const std::vector<Vec3> at{{0.3, 0, 0}};
  const auto shells = basis::build_hf3c_basis(U8{z}, at);
  const auto table = qm::scf::basis::build_sto3g_basis(U8{z}, at);
  ASSERT_EQ(shells.size(), table.shells.size());
  for (size_t k = 0; k < shells.size(); ++k) {
    EXPECT_EQ(shells[k].l, table.shells[k].l);
    ASSERT_EQ(shells[k].exponents.size(), table.shells[k].primitives.size());
    for (size_t p = 0; p < shells[k].exponents.size(); ++p)
      EXPECT_EQ(shells[k].exponents[p], table.shells[k].primitives[p].first);
  }
  const auto [s, t] = overlap_and_kinetic(shells);
  for (Eigen::Index i = 0; i < s.rows(); ++i) EXPECT_NEAR(s(i, i), 1.0, 1e-12);
  // Shells can be built for more elements than HF-3c accepts. Z = 2, 3, 14, 18 and 35 pass the
  // shell checks above, yet `has_basis_row` must be false for them, and the driver refuses lithium
  // and silicon for this reason.
  const bool listed = z == 1 || (z >= 6 && z <= 9) || (z >= 15 && z <= 17);
  EXPECT_EQ(basis::has_basis_row(z), listed);
}

INSTANTIATE_TEST_SUITE_P(Elements, Hf3cStoBasis, testing::Values(1, 2, 3, 6, 7, 8, 9, 14, 15, 16, 17, 18, 35));

// ---------------------------------------------------------------- integrals

class Hf3cIntegrals : public testing::TestWithParam<std::string> {};

// Compares the one-electron matrices and then the packed two-electron list with the reference. The
// matrices are stored row by row, so element (i, j) is at i·n + j.
TEST_P(Hf3cIntegrals, OverlapKineticNuclearAndEveryEriMatchPyscf) {
  const auto& entry = reference()["integrals"][GetParam()];
  const Molecule mol = molecule(entry);
  const auto shells = basis::build_hf3c_basis(mol.elements, mol.bohr);
  const size_t n = qm::scf::function_count(shells);
  const auto core = qm::scf::one_electron::build_core_matrices(shells, mol.elements, mol.bohr);
  const Eigen::MatrixXd &s = core.overlap, &t = core.kinetic, &v = core.nuclear;
  const auto S = entry["S"].get<std::vector<double>>();
  const auto T = entry["T"].get<std::vector<double>>();
  const auto V = entry["V"].get<std::vector<double>>();
  ASSERT_EQ(S.size(), n * n);
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(s(i, i), 1.0, 1e-10);
    for (size_t j = 0; j < n; ++j) {
      // The largest error is collected and asserted once after the loops, so a wrong integral
      // gives a single failure instead of one message per element.
      worst = std::max({worst, rel_err(s(i, j), S[i * n + j]), rel_err(t(i, j), T[i * n + j]),
                        rel_err(v(i, j), V[i * n + j])});
    }
  }
  EXPECT_LT(worst, 1e-10);
  // This local variable has the same name as the namespace alias. `eri::` still finds the
  // namespace, because lookup of a name before `::` ignores variables.
  const auto eri = eri::build_eri_list(shells);
  const auto ref = entry["eri"].get<std::vector<double>>();
  ASSERT_EQ(eri.size(), ref.size());
  double worst_eri = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < n; ++k)
        for (size_t l = 0; l < n; ++l) {
          // Both lists are read at the same slot, so the reference must be packed in the order
          // that `eri_index` defines. The loops visit all index quadruples and therefore meet most
          // slots several times.
          const size_t slot = eri::eri_index(i, j, k, l);
          worst_eri = std::max(worst_eri, rel_err(eri[slot], ref[slot]));
        }
  EXPECT_LT(worst_eri, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Molecules, Hf3cIntegrals, testing::Values("water", "ch4", "h2s", "ph3", "ch3cl"));

// Swapping the first two indices, the last two, or the two pairs generates all eight symmetries of
// a real integral. The loops cover each quadruple, so equality under these swaps carries over to
// their combinations.
TEST(Hf3cIntegrals, EightPermutationsShareOneSlot) {
  for (size_t i = 0; i < 5; ++i)
    for (size_t j = 0; j < 5; ++j)
      for (size_t k = 0; k < 5; ++k)
        for (size_t l = 0; l < 5; ++l) {
          const size_t slot = eri::eri_index(i, j, k, l);
          EXPECT_EQ(slot, eri::eri_index(j, i, k, l));
          EXPECT_EQ(slot, eri::eri_index(i, j, l, k));
          EXPECT_EQ(slot, eri::eri_index(k, l, i, j));
          EXPECT_EQ(slot, eri::eri_index(l, k, j, i));
        }
}

TEST(Hf3cIntegrals, OneCentreOddIntegralsVanishAndTranslationLeavesListUnchanged) {
  // On a single oxygen, indices 0 and 1 are s functions and 2 to 4 are p functions. The first two
  // integrals are odd in at least one coordinate and cancel; the third integrates a product of two
  // squares and must be positive.
  const auto one = basis::build_hf3c_basis(U8{8}, std::vector<Vec3>{{0.2, -0.4, 0.9}});
  const auto eri = eri::build_eri_list(one);
  EXPECT_NEAR(eri[eri::eri_index(0, 2, 0, 0)], 0.0, 1e-14);  // (s px|s s)
  EXPECT_NEAR(eri[eri::eri_index(2, 3, 0, 1)], 0.0, 1e-14);  // (px py|s s)
  EXPECT_GT(eri[eri::eri_index(2, 2, 3, 3)], 0.0);

  const Molecule mol = molecule(reference()["integrals"]["ch3cl"]);
  std::vector<Vec3> moved = mol.bohr;
  // Integrals depend only on differences between centres, so a rigid shift should change nothing.
  // A small tolerance is still needed because the shifted coordinates round differently.
  for (auto& p : moved) p = {p[0] + 3.7, p[1] - 1.2, p[2] + 0.4};
  const auto a = eri::build_eri_list(basis::build_hf3c_basis(mol.elements, mol.bohr));
  const auto b = eri::build_eri_list(basis::build_hf3c_basis(mol.elements, moved));
  double worst = 0.0;
  for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
  EXPECT_LT(worst, 1e-12);
}

// Benzene has 6·5 + 6 = 36 functions and thus 222111 integrals, enough work to divide among
// threads. `memcmp` is stricter than comparing doubles, since it also tells +0 from -0.
TEST(Hf3cIntegrals, EriListIsBitIdenticalForOneAndManyThreads) {
  const Molecule mol = molecule(reference()["energies"]["benzene"]);
  const auto shells = basis::build_hf3c_basis(mol.elements, mol.bohr);
  std::vector<double> one, many;
  base::platform::with_pool(1, [&] { one = eri::build_eri_list(shells); });
  base::platform::with_pool(4, [&] { many = eri::build_eri_list(shells); });
  ASSERT_EQ(one.size(), many.size());
  EXPECT_EQ(std::memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0);
}

TEST(Hf3cIntegrals, MemoryCapRefusesBeforeAllocating) {
  // With 4 GiB and 8 bytes per integral, 255 functions need 532701120 slots or 4261608960 bytes,
  // just below the limit of 4294967296. With 256 functions the list grows to 4328718848 bytes and
  // no longer fits.
  EXPECT_EQ(eri::max_functions_for_bytes(size_t{4} << 30), 255u);
  EXPECT_TRUE(eri::check_eri_memory(255).has_value());
  EXPECT_EQ(eri::check_eri_memory(256).error(),
            "too many basis functions for in-memory two-electron integrals: 256 (at most 255)");
  // For 2^40 functions the list length is near 2^157, far beyond `size_t`. The function has to
  // report this as an empty result, since a wrapped product could look small enough to allocate.
  EXPECT_FALSE(eri::eri_list_length(size_t{1} << 40).has_value());
}

TEST(Hf3cBoys, MatchesHighPrecisionReference) {
  for (const auto& row : reference()["boys"]) {
    const unsigned m = row["m"].get<unsigned>();
    const double t = row["t"].get<double>();
    const double want = row["value"].get<double>();
    // Below 1e-15 the constant 1/(2m+1) and just above the switch to the
    // asymptotic form (T = 30) the series tail is dropped by design.
    const double tol = (t > 30.0 && t < 36.0) ? 1.4e-9 : (t > 0.0 && t < 1e-15 ? 1e-15 : 1e-12);
    // The array has room for orders 0 to 4, so a reference row must not ask for more. Four p
    // functions already need order 4, the highest this basis can reach.
    std::array<double, 5> all{};
    qm::scf::boys::boys_values(m, t, all);
    EXPECT_LE(std::abs(all[m] - want), tol * want) << "m=" << m << " T=" << t;
  }
}

// ---------------------------------------------------------------- SCF

api::Hf3cConfig hf_only(uint64_t iterations = 300) { return {iterations, 6, 0, false}; }

class Hf3cEnergies : public testing::TestWithParam<std::string> {};

// Runs the whole driver with corrections and excitations off, so differences from the reference
// can come only from the basis, the integrals or the SCF.
TEST_P(Hf3cEnergies, HartreeFockMatchesPyscfInTheSameBasis) {
  const auto& entry = reference()["energies"][GetParam()];
  const Molecule mol = molecule(entry);
  const auto r = api::solve_hf3c(mol.elements, mol.angstrom, hf_only());
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_TRUE(r->converged);
  EXPECT_NEAR(r->hf_energy, entry["hf_energy"].get<double>(), 1e-6);
  // The tolerance grows with the repulsion energy, since the rounding error of a large sum of pair
  // terms does too; below 1 hartree it stays at 1e-10.
  EXPECT_NEAR(r->nuclear_repulsion, entry["nuclear_repulsion"].get<double>(),
              1e-10 * std::max(1.0, r->nuclear_repulsion));
  // Exact equality is intended: with the corrections off, nothing may be added to the Hartree-Fock
  // energy.
  EXPECT_EQ(r->energy, r->hf_energy);
  const auto eps = entry["orbital_energies"].get<std::vector<double>>();
  ASSERT_EQ(r->orbital_energies.size(), eps.size());
  for (size_t k = 0; k < eps.size(); ++k) EXPECT_NEAR(r->orbital_energies[k], eps[k], 1e-5) << k;
  const auto q = entry["mulliken_charges"].get<std::vector<double>>();
  ASSERT_EQ(r->mulliken_charges.size(), q.size());
  for (size_t k = 0; k < q.size(); ++k) EXPECT_NEAR(r->mulliken_charges[k], q[k], 1e-5) << k;
}

INSTANTIATE_TEST_SUITE_P(Molecules, Hf3cEnergies,
                         testing::Values("h2", "water", "nh3", "ch4", "hf", "h2s", "ph3", "hcl", "ch3cl", "formamide",
                                         "phosphoric_acid", "benzene", "n2", "diazene", "so2", "s2", "thiophene",
                                         "chlorobenzene"));

// Inputs of one SCF run, kept together so that tests can call the driver with their own guess and
// settings and examine the density, Fock matrix and coefficients.
struct ScfParts {
  U8 elements;
  std::vector<qm::scf::Shell> shells;
  Eigen::MatrixXd s, h, x;
  std::vector<double> eri;
  size_t n_electrons = 0;
};

ScfParts scf_parts(const Molecule& mol) {
  ScfParts p;
  p.elements = mol.elements;
  p.shells = basis::build_hf3c_basis(mol.elements, mol.bohr);
  const auto core = qm::scf::one_electron::build_core_matrices(p.shells, mol.elements, mol.bohr);
  p.s = core.overlap;
  p.h = core.core_hamiltonian;
  // X is derived from the overlap matrix and satisfies XᵀSX = 1. It must come from the same shells
  // as the other matrices here, because the guesses and the driver use it to change basis.
  p.x = *qm::scf::orthogonalization::orthogonalizer(p.s);
  p.eri = eri::build_eri_list(p.shells);
  // Summing the atomic numbers describes a neutral molecule. The count has to be even, since the
  // callers halve it to get the number of doubly occupied orbitals.
  for (auto z : mol.elements) p.n_electrons += z;
  return p;
}

qm::scf::driver::FockBuild hartree_fock(const ScfParts& p) { return qm::scf::fock::hartree_fock(p.h, p.eri); }

// The lowest n_occ orbitals of the core Hamiltonian, occupied.
Eigen::MatrixXd core_guess(const ScfParts& p) {
  // Diagonalises H in the orthogonal basis, then multiplies by X to return the orbitals to the
  // original functions before the density is built.
  const auto eig = base::platform::symmetric_eigen(qm::scf::orthogonalization::transform(p.h, p.x), "not finite");
  return qm::scf::density_matrix::build_density(p.x * eig->vectors, p.n_electrons / 2);
}

Eigen::MatrixXd atomic_guess(const ScfParts& p) {
  // Builds the basis of one isolated atom at the origin. It has to use the same shells as the
  // molecule, so that an atomic density fits the block of functions belonging to that atom.
  const auto atom = [](uint8_t z) { return basis::build_hf3c_basis(U8{z}, std::vector<Vec3>{{0, 0, 0}}); };
  return *qm::scf::guess::atomic_density_superposition(p.shells, p.elements, p.s, double(p.n_electrons), atom);
}

// The thresholds are tight because later tests compare converged energies to within 1e-8 or 1e-9
// hartree. Level shift and damping keep their defaults, and the tests that need them set them on a
// copy.
qm::scf::driver::Settings hf3c_settings() {
  qm::scf::driver::Settings s;
  s.max_iterations = 300;
  s.energy_threshold = 1e-8;
  s.commutator_threshold = 1e-7;
  s.diis_size = 6;
  return s;
}

// The energy in the outcome is electronic only; tests that compare it with a total energy add the
// nuclear repulsion themselves.
std::expected<qm::scf::driver::Outcome, std::string> run(const ScfParts& p, const Eigen::MatrixXd& guess,
                                                     const qm::scf::driver::Settings& settings = hf3c_settings()) {
  return qm::scf::driver::run(p.s, p.x, p.n_electrons / 2, guess, settings, hartree_fock(p), "not finite");
}

TEST(Hf3cScf, OrbitalsAreOrthonormalAndDensityHoldsTheElectrons) {
  const Molecule mol = molecule(reference()["energies"]["formamide"]);
  const ScfParts p = scf_parts(mol);
  const auto r = run(p, atomic_guess(p));
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->converged);
  // The trace of PS counts electrons, because the density already includes two per occupied
  // orbital. Formamide has 24 electrons in 12 orbitals.
  EXPECT_NEAR((r->density * p.s).trace(), double(p.n_electrons), 1e-10);
  // Orbitals in a non-orthogonal basis are orthonormal with respect to S, so CᵀSC, and not CᵀC,
  // must be the identity.
  const Eigen::MatrixXd ctsc = r->coefficients.transpose() * p.s * r->coefficients;
  EXPECT_LT((ctsc - Eigen::MatrixXd::Identity(ctsc.rows(), ctsc.cols())).cwiseAbs().maxCoeff(), 1e-10);
  EXPECT_TRUE(std::is_sorted(r->orbital_energies.begin(), r->orbital_energies.end()));
}

// A random symmetric matrix stands in for the density, so that agreement cannot depend on the
// symmetry or zeros of a real molecular density.
TEST(Hf3cScf, FockBuildMatchesTheDirectSum) {
  const Molecule mol = molecule(reference()["energies"]["water"]);
  const ScfParts p = scf_parts(mol);
  const size_t n = size_t(p.h.rows());
  Eigen::MatrixXd d = Eigen::MatrixXd::Random(n, n);
  // `eval` copies the transpose first. Without it Eigen would read elements of `d` that the same
  // assignment has already overwritten.
  d = d + d.transpose().eval();
  // `x` scales the exchange part: 1 is full Hartree-Fock exchange and 0 leaves the Coulomb term
  // alone, so each part can be checked.
  for (const double x : {1.0, 0.0}) {
    const Eigen::MatrixXd g = qm::scf::fock::two_electron_part(d, p.eri, x);
    double worst = 0.0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        double want = 0.0;
        // Sums the definition directly: P(k,l) times the Coulomb integral (ij|kl) minus x/2 times
        // the exchange integral (ik|jl). The factor one half is there because only electrons of
        // equal spin exchange, while P counts both spins.
        for (size_t k = 0; k < n; ++k)
          for (size_t l = 0; l < n; ++l)
            want += d(k, l) * (p.eri[eri::eri_index(i, j, k, l)] - 0.5 * x * p.eri[eri::eri_index(i, k, j, l)]);
        worst = std::max(worst, std::abs(g(i, j) - want));
      }
    EXPECT_LT(worst, 1e-12) << x;
    // Compared without a tolerance: the two triangles must hold identical bits.
    EXPECT_TRUE(g == g.transpose());
  }
}

TEST(Hf3cScf, FockBuildIsBitIdenticalForOneAndManyThreads) {
  const ScfParts p = scf_parts(molecule(reference()["energies"]["benzene"]));
  const Eigen::MatrixXd d = atomic_guess(p);
  Eigen::MatrixXd one, many;
  base::platform::with_pool(1, [&] { one = qm::scf::fock::two_electron_part(d, p.eri, 1.0); });
  base::platform::with_pool(4, [&] { many = qm::scf::fock::two_electron_part(d, p.eri, 1.0); });
  EXPECT_TRUE(one == many);
}

// Starts the same molecule from two densities. Equal energies show that the result does not depend
// on the start here, and the atomic guess may not need more iterations than the core guess.
TEST(Hf3cScf, CoreGuessAndAtomicGuessReachTheSameStateWhereBothConverge) {
  const Molecule mol = molecule(reference()["energies"]["water"]);
  const ScfParts p = scf_parts(mol);
  const Eigen::MatrixXd guess = atomic_guess(p);
  // The atomic superposition must already hold the molecule's ten electrons before the first
  // cycle.
  EXPECT_NEAR((guess * p.s).trace(), double(p.n_electrons), 1e-10);
  const auto core = run(p, core_guess(p));
  const auto sad = run(p, guess);
  ASSERT_TRUE(core && sad);
  EXPECT_NEAR(core->energy, sad->energy, 1e-8);
  EXPECT_LE(sad->iterations, core->iterations);
}

// For these molecules the core guess does converge, but to a state more than 0.05 hartree above
// the reference. A converged flag alone therefore does not prove that the ground state was found,
// which is why the starting density matters.
TEST(Hf3cScf, AtomicGuessReachesTheGroundStateWhereTheCoreGuessStopsHigher) {
  for (const char* name : {"n2", "s2"}) {
    const auto& entry = reference()["energies"][name];
    const Molecule mol = molecule(entry);
    const ScfParts p = scf_parts(mol);
    const double e_nuc = qm::scf::one_electron::nuclear_repulsion(mol.elements, mol.bohr);
    const auto core = run(p, core_guess(p));
    ASSERT_TRUE(core && core->converged);
    EXPECT_GT(core->energy + e_nuc, entry["hf_energy"].get<double>() + 0.05) << name;
    const auto sad = run(p, atomic_guess(p));
    ASSERT_TRUE(sad && sad->converged);
    EXPECT_NEAR(sad->energy + e_nuc, entry["hf_energy"].get<double>(), 1e-6) << name;
  }
}

// Seven functions need 406 integrals and the list passed here has 405. The length has to be
// checked up front, because the build would otherwise read past the end at the last slot.
TEST(Hf3cScf, RefusesAnIntegralListShorterThanTheBasisNeeds) {
  const Molecule mol = molecule(reference()["energies"]["water"]);
  const ScfParts p = scf_parts(mol);
  const std::vector<double> short_list(p.eri.begin(), p.eri.end() - 1);
  EXPECT_THROW(qm::scf::fock::two_electron_part(p.s, short_list, 1.0), std::invalid_argument);
}

// From atomic densities the first Fock matrix can commute with its guess
// (H2: FPS − SPF = 0 although P is not self-consistent); kept in the DIIS
// history it would pull the extrapolation back to the guess orbitals.
TEST(Hf3cScf, ConvergedOrbitalEnergiesBelongToTheReturnedDensity) {
  for (const char* name : {"h2", "water", "formamide"}) {
    const Molecule mol = molecule(reference()["energies"][name]);
    const ScfParts p = scf_parts(mol);
    const auto r = run(p, atomic_guess(p));
    ASSERT_TRUE(r && r->converged) << name;
    // Diagonalises the returned Fock matrix again. Orbital energies left over from an extrapolated
    // matrix or an earlier cycle would differ from these eigenvalues.
    const auto own = base::platform::symmetric_eigen(qm::scf::orthogonalization::transform(r->fock, p.x), "not finite");
    ASSERT_TRUE(own.has_value());
    for (Eigen::Index k = 0; k < own->values.size(); ++k)
      EXPECT_NEAR(r->orbital_energies[size_t(k)], own->values(k), 1e-6) << name << " " << k;
  }
}

TEST(Hf3cScf, IterationLimitsAndDiisDepths) {
  const Molecule mol = molecule(reference()["energies"]["water"]);
  const ScfParts p = scf_parts(mol);
  const Eigen::MatrixXd guess = atomic_guess(p);
  auto none = hf3c_settings();
  // With no cycles allowed the driver still returns a full set of seven orbital energies, so
  // callers can read them without a special case, but it must not claim convergence.
  none.max_iterations = 0;
  const auto r0 = run(p, guess, none);
  ASSERT_TRUE(r0.has_value());
  EXPECT_EQ(r0->iterations, 0u);
  EXPECT_FALSE(r0->converged);
  EXPECT_EQ(r0->orbital_energies.size(), 7u);
  // Without extrapolation (depth 0 or 1) the plain Roothaan iteration reaches
  // the same energy.
  const auto full = run(p, guess);
  for (size_t depth : {0u, 1u}) {
    auto plain = hf3c_settings();
    plain.diis_size = depth;
    const auto r = run(p, guess, plain);
    ASSERT_TRUE(r && r->converged);
    EXPECT_NEAR(r->energy, full->energy, 1e-9);
    // Plain iteration has to take more cycles than the run with extrapolation; equal counts would
    // mean that the depth setting has no effect.
    EXPECT_GT(r->iterations, full->iterations);
  }
  // Zero electrons: F = H and P = 0 in every cycle; the second one converges.
  const auto empty =
      qm::scf::driver::run(p.s, p.x, 0, Eigen::MatrixXd::Zero(7, 7), hf3c_settings(), hartree_fock(p), "not finite");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->converged);
  EXPECT_EQ(empty->iterations, 2u);
  EXPECT_EQ(empty->energy, 0.0);
  // A positive level shift changes the path, not the converged state; so does damping.
  auto shifted = hf3c_settings();
  shifted.level_shift = 0.5;
  const auto rs = run(p, guess, shifted);
  ASSERT_TRUE(rs && rs->converged);
  EXPECT_NEAR(rs->energy, full->energy, 1e-9);
  auto damped = hf3c_settings();
  damped.damping = 0.3;
  const auto rd = run(p, guess, damped);
  ASSERT_TRUE(rd && rd->converged);
  EXPECT_NEAR(rd->energy, full->energy, 1e-8);
}

TEST(Hf3cScf, CanonicalOrthogonaliserDropsDependentDirections) {
  // Two copies of one function: rank one.
  Eigen::MatrixXd s(2, 2);
  // This matrix has eigenvalues 2 and 0. The zero one has no inverse square root, so its direction
  // is dropped and X keeps one column, (0.5, 0.5) up to sign, for which xᵀSx = 4·0.25 = 1.
  s << 1.0, 1.0, 1.0, 1.0;
  const auto x = qm::scf::orthogonalization::orthogonalizer(s);
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->cols(), 1);
  const Eigen::MatrixXd xtsx = x->transpose() * s * *x;
  EXPECT_NEAR(xtsx(0, 0), 1.0, 1e-12);
}

// Five roots are requested, but with no iterations the SCF cannot converge and the list stays
// empty. The charges come from the guess density, which holds all ten electrons, so they still add
// up to the molecule's zero charge.
TEST(Hf3cDriver, NoIterationsGivesGuessChargesThatSumToZero) {
  const Molecule mol = molecule(reference()["energies"]["water"]);
  const auto r = api::solve_hf3c(mol.elements, mol.angstrom, {0, 6, 5, true});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->scf_iterations, 0u);
  EXPECT_FALSE(r->converged);
  EXPECT_TRUE(r->excitations.empty());
  double total = 0.0;
  for (double q : r->mulliken_charges) total += q;
  EXPECT_NEAR(total, 0.0, 1e-10);
  EXPECT_TRUE(std::isfinite(r->hf_energy));
}

// ---------------------------------------------------------------- corrections

TEST(Hf3cCorrections, HydrogenMoleculeAtOnePointFourBohr) {
  // The correction functions are called directly and take bohr. Each tolerance is relative, about
  // twelve digits of a very small energy, because a fixed one could hide a wrong constant.
  const U8 el{1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 1.4}};
  EXPECT_NEAR(d3::d3_energy(el, pos), -0.0021885513183884, 1e-12 * 0.0021885513183884);
  EXPECT_NEAR(gcp::gcp_energy(el, pos), 0.00023362070045578, 1e-12 * 0.00023362070045578);
  // −0.03 · exp(−0.7 · R0^(3/4) · 1.4) with the D3 cut-off radius R0(H, H) = 2.1823 Å.
  EXPECT_NEAR(srb::srb_energy(el, pos), -0.0017597397618939103, 1e-12 * 0.0017597397618939103);
}

TEST(Hf3cCorrections, MatchIndependentImplementationOnATableOfMolecules) {
  for (const auto& c : reference()["corrections"]) {
    const auto el = c["elements"].get<U8>();
    // These coordinates are already in bohr, so the default scale of 1 applies.
    const auto pos = triples(c["coords_bohr"].get<std::vector<double>>());
    const std::string name = c["name"].get<std::string>();
    const double d3 = c["d3"].get<double>(), gcp = c["gcp"].get<double>(), srb = c["srb"].get<double>();
    // The tolerance is a fraction of the reference value, so a reference of zero demands a result
    // of exactly zero.
    EXPECT_NEAR(d3::d3_energy(el, pos), d3, 1e-12 * std::abs(d3)) << name;
    EXPECT_NEAR(gcp::gcp_energy(el, pos), gcp, 1e-12 * std::abs(gcp)) << name;
    EXPECT_NEAR(srb::srb_energy(el, pos), srb, 1e-12 * std::abs(srb)) << name;
    // The short-range term is attractive (zero where no pair has a radius).
    EXPECT_LE(srb::srb_energy(el, pos), 0.0) << name;
    // Atom order does not matter.
    U8 rel(el.rbegin(), el.rend());
    // Reversing the atoms leaves the same pairs but adds them in another order. Rounding may then
    // differ, which is why the comparison allows 1e-13 and not exact equality.
    std::vector<Vec3> rpos(pos.rbegin(), pos.rend());
    EXPECT_NEAR(d3::d3_energy(rel, rpos), d3, 1e-13 * std::abs(d3)) << name;
    EXPECT_NEAR(gcp::gcp_energy(rel, rpos), gcp, 1e-13 * std::abs(gcp)) << name;
    EXPECT_NEAR(srb::srb_energy(rel, rpos), srb, 1e-13 * std::abs(srb)) << name;
  }
}

// A single atom has no pairs. Two atoms at the same point have distance zero, and each function
// must return exactly zero there, not an infinity or NaN; the driver itself refuses such a
// geometry earlier.
TEST(Hf3cCorrections, OneAtomAndCoincidentAtomsGiveZero) {
  const std::vector<Vec3> one{{1, 2, 3}};
  EXPECT_EQ(d3::d3_energy(U8{6}, one), 0.0);
  EXPECT_EQ(gcp::gcp_energy(U8{6}, one), 0.0);
  EXPECT_EQ(srb::srb_energy(U8{6}, one), 0.0);
  const std::vector<Vec3> same{{1, 2, 3}, {1, 2, 3}};
  EXPECT_EQ(d3::d3_energy(U8{6, 8}, same), 0.0);
  EXPECT_EQ(gcp::gcp_energy(U8{6, 8}, same), 0.0);
  EXPECT_EQ(srb::srb_energy(U8{6, 8}, same), 0.0);
}

TEST(Hf3cCorrections, ElementsWithoutACutoffRadiusAddNoShortRangeTerm) {
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 4.0}};
  EXPECT_EQ(d3::d3_energy(U8{14, 1}, pos), d3::d3_energy(U8{13, 1}, pos));
  // A pair without a radius contributes exactly zero instead of raising an error, while asking for
  // its radius directly gives an empty optional.
  EXPECT_EQ(srb::srb_energy(U8{14, 1}, pos), 0.0);
  EXPECT_EQ(srb::srb_energy(U8{35, 6}, pos), 0.0);
  EXPECT_FALSE(srb::cutoff_radius_bohr(2, 1).has_value());
}

// The DFT-D3 cut-off radii committed with the tests (the published table).
std::vector<std::string> cutoff_radius_files() { return {std::string(TESSANOR_TEST_DATA) + "/d3_cutoff_radii_hf3c.json"}; }

// `at` throws for a symbol outside this table, so an unexpected element in the radius file stops
// the test instead of being read as atomic number zero.
uint8_t element_number(const std::string& symbol) {
  static const std::map<std::string, uint8_t> numbers{{"H", 1},  {"C", 6},  {"N", 7},  {"O", 8},
                                                      {"F", 9},  {"P", 15}, {"S", 16}, {"Cl", 17}};
  return numbers.at(symbol);
}

TEST(Hf3cCorrections, ShortRangeTermUsesEveryPublishedCutoffRadius) {
  const U8 covered{1, 6, 7, 8, 9, 15, 16, 17};
  for (const std::string& path : cutoff_radius_files()) {
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    const auto radii = nlohmann::json::parse(in).at("r0ab");
    std::set<std::pair<uint8_t, uint8_t>> seen;
    for (const auto& [pair, r0_angstrom] : radii.items()) {
      const size_t dash = pair.find('-');
      const uint8_t a = element_number(pair.substr(0, dash)), b = element_number(pair.substr(dash + 1));
      // Stores each pair with the smaller atomic number first, so that "C-H" and "H-C" count as
      // one entry when coverage is checked below.
      seen.insert({std::min(a, b), std::max(a, b)});
      const double r0 = r0_angstrom.get<double>() * kBohr;
      EXPECT_NEAR(*srb::cutoff_radius_bohr(a, b), r0, 1e-14 * r0) << pair;
      EXPECT_EQ(srb::cutoff_radius_bohr(a, b), srb::cutoff_radius_bohr(b, a)) << pair;
      // The pair term at 2.5 bohr, against the published closed form.
      const double zz = double(a) * double(b);
      // For H–H the charge product is 1 and the radius about 4.12 bohr, so the term at 2.5 bohr is
      // -0.03·exp(-5.06), about -0.00019 hartree.
      const double want = -0.03 * std::pow(zz, 1.5) * std::exp(-0.7 * std::pow(r0, 0.75) * 2.5);
      EXPECT_NEAR(srb::srb_energy(U8{a, b}, std::vector<Vec3>{{0, 0, 0}, {0, 2.5, 0}}), want, 1e-12 * std::abs(want))
          << pair;
    }
    // Every pair of the elements HF-3c covers has its radius in the file.
    for (size_t i = 0; i < covered.size(); ++i)
      for (size_t j = i; j < covered.size(); ++j) EXPECT_TRUE(seen.contains({covered[i], covered[j]})) << path;
  }
}

// ---------------------------------------------------------------- CIS

class Hf3cCis : public testing::TestWithParam<std::string> {};

// Asks for six roots, but a molecule with fewer single excitations returns fewer; the count must
// match the reference list before the roots are compared by position.
TEST_P(Hf3cCis, SingletRootsMatchPyscfTdaAndTransitionChargeFormula) {
  const auto& entry = reference()["cis"][GetParam()];
  const Molecule mol = molecule(entry);
  const auto r = api::solve_hf3c(mol.elements, mol.angstrom, {300, 6, 6, true});
  ASSERT_TRUE(r.has_value()) << r.error();
  const auto& roots = entry["roots"];
  ASSERT_EQ(r->excitations.size(), roots.size());
  for (size_t k = 0; k < roots.size(); ++k) {
    const auto& got = r->excitations[k];
    EXPECT_NEAR(got.energy_hartree, roots[k]["energy_hartree"].get<double>(), 1e-5) << k;
    // Wavelength in nanometres times energy in electronvolts is the constant hc, so 5 eV
    // corresponds to about 248 nm. This ties the two reported fields together.
    EXPECT_NEAR(got.wavelength_nm * got.energy_ev, 1239.84193, 1e-9);
    EXPECT_NEAR(got.energy_ev, got.energy_hartree * 27.21138602, 1e-12);
    // Within a degenerate set any rotation of the roots is an equally valid solution, so
    // individual oscillator strengths are not defined and only the energies are compared.
    if (!roots[k]["degenerate"].get<bool>()) {
      EXPECT_NEAR(got.oscillator_strength, roots[k]["oscillator_strength"].get<double>(), 1e-6) << k;
    }
  }
  // A rigid shift of 100 Å leaves the oscillator strengths unchanged.
  std::vector<Vec3> moved = mol.angstrom;
  // A transition dipole is independent of the origin only if the transition charges sum to zero. A
  // large shift multiplies any leftover charge by a long distance and makes it visible.
  for (auto& p : moved) p = {p[0] + 100.0, p[1] - 100.0, p[2] + 100.0};
  const auto shifted = api::solve_hf3c(mol.elements, moved, {300, 6, 6, true});
  ASSERT_TRUE(shifted.has_value());
  ASSERT_EQ(shifted->excitations.size(), r->excitations.size());
  for (size_t k = 0; k < r->excitations.size(); ++k)
    if (!roots[k]["degenerate"].get<bool>()) {
      EXPECT_NEAR(shifted->excitations[k].oscillator_strength, r->excitations[k].oscillator_strength, 1e-10);
    }
}

INSTANTIATE_TEST_SUITE_P(Molecules, Hf3cCis, testing::Values("h2", "water", "formaldehyde", "ethylene"));

// H2 in this basis has one occupied and one empty orbital, hence a single excitation. The matrix
// is 1×1 and its energy is the orbital gap plus 2(01|01) minus (00|11), computed here from a
// separate SCF run.
TEST(Hf3cCis, HydrogenRootIsTheClosedForm) {
  const Molecule mol = molecule(reference()["cis"]["h2"]);
  const auto r = api::solve_hf3c(mol.elements, mol.angstrom, {300, 6, 5, true});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->excitations.size(), 1u);
  const ScfParts p = scf_parts(mol);
  const auto rhf = run(p, atomic_guess(p));
  ASSERT_TRUE(rhf.has_value());
  const auto& c = rhf->coefficients;
  const double w = rhf->orbital_energies[1] - rhf->orbital_energies[0] + 2.0 * cis::mo_eri(c, p.eri, 2, 0, 1, 0, 1) -
                   cis::mo_eri(c, p.eri, 2, 0, 0, 1, 1);
  EXPECT_NEAR(r->excitations[0].energy_hartree, w, 1e-10);
  EXPECT_EQ(r->excitations[0].from_mo, 0u);
  EXPECT_EQ(r->excitations[0].to_mo, 1u);
}

TEST(Hf3cCis, NoRootsWithoutRequestOrConvergence) {
  const Molecule mol = molecule(reference()["cis"]["water"]);
  const auto off = api::solve_hf3c(mol.elements, mol.angstrom, {300, 6, 0, true});
  const auto on = api::solve_hf3c(mol.elements, mol.angstrom, {300, 6, 5, true});
  // Two iterations are too few for water to converge. Excitations rest on converged orbitals, so
  // none may be reported even though five were requested.
  const auto stuck = api::solve_hf3c(mol.elements, mol.angstrom, {2, 6, 5, true});
  ASSERT_TRUE(off && on && stuck);
  EXPECT_TRUE(off->excitations.empty());
  EXPECT_EQ(on->excitations.size(), 5u);
  EXPECT_FALSE(stuck->converged);
  EXPECT_TRUE(stuck->excitations.empty());
  // Compared exactly, because the excitation step only reads the SCF result and must not change
  // the energy or the orbitals.
  EXPECT_EQ(off->energy, on->energy);
  EXPECT_EQ(off->orbital_energies, on->orbital_energies);
  const U8 h2{1, 1};
  const std::vector<Vec3> far{{0, 0, 0}, {0, 0, 0.74}};
  // Fifty roots are requested where only one excitation exists, so the driver has to cut the
  // request down to what the basis offers.
  const auto many = api::solve_hf3c(h2, far, {300, 6, 50, true});
  ASSERT_TRUE(many.has_value());
  EXPECT_LE(many->excitations.size(), 1u);
}

// ---------------------------------------------------------------- driver

TEST(Hf3cDriver, FrontierValuesAndCorrectionsOfHydrogenAndWater) {
  const U8 h2{1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 0.74}};
  // The default configuration has the corrections switched on, as the nonzero D3, gCP and
  // short-range energies below require.
  const auto r = api::solve_hf3c(h2, pos, {});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->n_basis, 2u);
  EXPECT_EQ(r->n_electrons, 2u);
  EXPECT_LT(r->homo_energy, 0.0);
  ASSERT_TRUE(r->lumo_energy.has_value());
  EXPECT_DOUBLE_EQ(*r->lumo_energy, r->orbital_energies[1]);
  EXPECT_DOUBLE_EQ(r->gap, *r->lumo_energy - r->homo_energy);
  EXPECT_NEAR(r->mulliken_charges[0], 0.0, 1e-10);
  // The brackets repeat the order of addition. Floating-point sums depend on grouping, so another
  // order could break this exact comparison.
  EXPECT_EQ(r->energy, ((r->hf_energy + r->d3_energy) + r->gcp_energy) + r->srb_energy);
  EXPECT_LT(r->d3_energy, 0.0);
  EXPECT_GT(r->gcp_energy, 0.0);
  EXPECT_LT(r->srb_energy, 0.0);
  const auto off = api::solve_hf3c(h2, pos, {300, 6, 5, false});
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(off->d3_energy, 0.0);
  EXPECT_EQ(off->gcp_energy, 0.0);
  EXPECT_EQ(off->srb_energy, 0.0);
  EXPECT_EQ(off->energy, off->hf_energy);
}

// One rejected input with the full message expected for it. Messages are compared whole, so
// rewording one in the driver means changing the row as well.
struct RefusalCase {
  std::string name;
  U8 elements;
  std::vector<Vec3> positions;
  std::string message;
};

class Hf3cRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(Hf3cRefusals, NameTheProblem) {
  const auto& c = GetParam();
  const auto r = api::solve_hf3c(c.elements, c.positions, {});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), c.message);
}

// Rows with two problems also fix the order of checks: mismatch_empty must report the length
// mismatch, not the empty molecule. In "huge", 1e308 Å is finite but overflows when converted to
// bohr, so it must be caught as non-finite. Atoms 0.02 Å apart already count as coincident.
std::vector<RefusalCase> refusal_cases() {
  const double nan = std::nan("");
  // Thirty chlorines have 30·17 = 510 electrons, an even count, so the pairing rule does not
  // reject them. Their 30·9 = 270 functions exceed the memory limit, and the 2 Å spacing keeps the
  // atoms from coinciding.
  std::vector<Vec3> chlorines;
  for (int k = 0; k < 30; ++k) chlorines.push_back({2.0 * k, 0, 0});
  return {
      {"mismatch", U8{1, 1}, {{0, 0, 0}}, "elements/positions length mismatch"},
      {"mismatch_empty", U8{}, {{0, 0, 0}}, "elements/positions length mismatch"},
      {"empty", U8{}, {}, "empty molecule"},
      {"lithium", U8{3, 1}, {{0, 0, 0}, {0, 0, 1.6}}, "HF-3c basis not available for Z=3"},
      {"silane", U8{1, 14}, {{0, 0, 0}, {0, 0, 1.5}}, "HF-3c basis not available for Z=14"},
      {"element0", U8{0}, {{0, 0, 0}}, "HF-3c basis not available for Z=0"},
      {"nan", U8{1, 1}, {{0, 0, 0}, {0, nan, 0.7}}, "non-finite coordinate for atom 1"},
      {"huge", U8{1, 1}, {{1e308, 0, 0}, {0, 0, 0.7}}, "non-finite coordinate for atom 0"},
      {"coincide", U8{1, 8, 1}, {{0, 0, 0}, {1, 0, 0}, {1.02, 0, 0}}, "atoms 1 and 2 coincide"},
      {"methyl", U8{6, 1, 1, 1}, {{0, 0, 0}, {1.09, 0, 0}, {-0.5, 0.94, 0}, {-0.5, -0.94, 0}},
       "charge 0 leaves 9 electrons, and HF-3c needs an even number of electrons: pass charge=1 or charge=-1 for an ion "
       "with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate"},
      {"hydrogen_atom", U8{1}, {{0, 0, 0}},
       "charge 0 leaves 1 electrons, and HF-3c needs an even number of electrons: pass charge=1 or charge=-1 for an ion "
       "with paired electrons; a radical (uhf=1) needs gfn2_calculate or gfn1_calculate"},
      {"thirty_chlorines", U8(30, 17), chlorines,
       "too many basis functions for in-memory two-electron integrals: 270 (at most 255)"},
  };
}

// The row name becomes part of the test name, so it must be unique and use only letters, digits
// and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Inputs, Hf3cRefusals, testing::ValuesIn(refusal_cases()),
                         [](const testing::TestParamInfo<RefusalCase>& i) { return i.param.name; });

}  // namespace
}  // namespace tessanor::qm::hf
