// GFN2-xTB driver: single points against tblite (tests/data/gfn2_tblite.json,
// scripts/reference/gfn2_tblite_reference.py), refusals, symmetry and invariance cases,
// and the GFN2_DEBUG trace.
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform/linalg.hpp"
#include "base/platform/orthogonalizer.hpp"
#include "base/platform/pool.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/gfn2_dump.hpp"

namespace tessanor::qm::xtb::gfn2 {
namespace {

// Results come back in eV while the tblite energies are in hartree, so energies are divided by
// this factor before they are compared.
constexpr double kEv = 27.21138505;

// Groups a flat x, y, z list into points. The bound i + 2 < size keeps the last read inside the
// list, so an incomplete tail is dropped: seven numbers give two points, an empty list none.
std::vector<Vec3> triples(const std::vector<double>& flat) {
  std::vector<Vec3> out;
  for (size_t i = 0; i + 2 < flat.size(); i += 3) out.push_back({flat[i], flat[i + 1], flat[i + 2]});
  return out;
}

nlohmann::json tblite_points() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gfn2_tblite.json");
  return nlohmann::json::parse(in);
}

// Energies within 1e-3 Eh, charges within 2e-3 e, frontier orbitals and gaps
// within 0.01 eV of tblite; Br and I compounds 2e-3 Eh and 0.05 eV. The
// remaining difference is mostly the D4 coordination number, which here has
// no electronegativity factor. A radical's unpaired electron goes into one
// spin (the default uhf of an odd count), as in tblite.
TEST(Gfn2Driver, AgreesWithTblite) {
  const auto mols = tblite_points();
  // Without this floor a reference file with few or no molecules would let the loop below pass
  // with little or nothing compared.
  ASSERT_GE(mols.size(), 20u);
  for (const auto& m : mols) {
    const std::string name = m["name"].get<std::string>();
    SCOPED_TRACE(name);
    const auto z = m["elements"].get<std::vector<uint8_t>>();
    // One bromine (35) or iodine (53) anywhere in the molecule selects the wider energy and level
    // tolerances; the charge tolerance stays at 2e-3 e for all molecules.
    const bool heavy_halogen = std::count(z.begin(), z.end(), 35) + std::count(z.begin(), z.end(), 53) > 0;
    const auto r = solve_gfn2(z, triples(m["coords"].get<std::vector<double>>()));
    ASSERT_TRUE(r.has_value()) << r.error();
    EXPECT_TRUE(r->converged);
    EXPECT_GE(r->scc_iterations, 2u);
    // The halogen-bond term is taken out before the conversion to hartree, so only the electronic,
    // repulsive and dispersion parts are held against the reference. The sum checked further down
    // puts the term back in.
    const double e = (r->total_energy - r->halogen_bond_energy) / kEv;
    EXPECT_NEAR(e, m["energy"].get<double>(), heavy_halogen ? 2e-3 : 1e-3);
    const auto q = m["charges"].get<std::vector<double>>();
    for (size_t a = 0; a < q.size(); ++a) EXPECT_NEAR(r->mulliken_charges[a], q[a], 2e-3) << a;
    const double level_tolerance = heavy_halogen ? 0.05 : 0.01;
    EXPECT_NEAR(r->homo_energy, m["homo_ev"].get<double>(), level_tolerance);
    EXPECT_NEAR(r->lumo_energy, m["lumo_ev"].get<double>(), level_tolerance);
    EXPECT_NEAR(r->gap, m["gap_ev"].get<double>(), level_tolerance);
    // The four parts must add up to the reported total. The tolerance is relative: a total of
    // -1000 eV may differ from the sum by 1e-9 eV.
    const double sum = ((r->electronic_energy + r->repulsive_energy) + r->dispersion_energy) + r->halogen_bond_energy;
    EXPECT_NEAR(r->total_energy, sum, 1e-12 * std::fabs(sum));
    for (const double t : r->atomic_quadrupoles) EXPECT_NEAR(t, 0.0, 1e-10);
  }
}

// The eigenvalues of S (1e-8) and of H0 in the orthogonalised basis (1e-7 Eh)
// equal those of tblite's saved integrals: independent of basis order and
// phase, they test the integrals and H0 element for element in effect.
TEST(Gfn2Setup, IntegralSpectraMatchTblite) {
  size_t checked = 0;
  for (const auto& m : tblite_points()) {
    // Points without saved eigenvalues are passed over, which is why the molecules actually
    // compared are counted and the count is tested after the loop.
    if (m["integral_eigenvalues"].is_null()) continue;
    SCOPED_TRACE(m["name"].get<std::string>());
    const auto s = prepare(m["elements"].get<std::vector<uint8_t>>(), triples(m["coords"].get<std::vector<double>>()));
    ASSERT_TRUE(s.has_value());
    const auto ref_s = m["integral_eigenvalues"]["overlap"].get<std::vector<double>>();
    const auto ref_h = m["integral_eigenvalues"]["h0_orthogonal"].get<std::vector<double>>();
    // This has to stop the test on a mismatch, because the loop below indexes the computed overlap
    // eigenvalues by the length of the reference list.
    ASSERT_EQ(ref_s.size(), s->basis.size());
    const auto es = base::platform::symmetric_eigen(s->integrals.overlap, "S");
    ASSERT_TRUE(es.has_value());
    // Values are paired by index with no sorting here, so both lists must run in the same order.
    for (size_t k = 0; k < ref_s.size(); ++k) EXPECT_NEAR(es->values(static_cast<Eigen::Index>(k)), ref_s[k], 1e-8);
    // The Löwdin matrix X is the inverse square root of S and is symmetric, so X·H0·X needs no
    // transpose. Its ordinary eigenvalues are those of the generalised problem H0·c = ε·S·c, which
    // do not depend on how the basis functions are ordered or signed.
    const auto x = base::platform::lowdin_orthogonalizer(s->integrals.overlap, 1e-8, "S");
    ASSERT_TRUE(x.has_value());
    const auto eh = base::platform::symmetric_eigen((*x * s->h0) * *x, "H0");
    ASSERT_TRUE(eh.has_value());
    for (size_t k = 0; k < ref_h.size(); ++k) EXPECT_NEAR(eh->values(static_cast<Eigen::Index>(k)), ref_h[k], 1e-7);
    ++checked;
  }
  EXPECT_GE(checked, 20u);
}

// One input that the driver must turn down, with the complete text of the error it has to return.
struct Refusal {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
  std::string message;
};

class Gfn2Refusals : public ::testing::TestWithParam<Refusal> {};

TEST_P(Gfn2Refusals, Message) {
  const auto r = solve_gfn2(GetParam().elements, GetParam().positions);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), GetParam().message);
}

// Atom numbers in the messages count from zero: the NAN sits in the second atom and is reported as
// atom 1. An unsupported element is named wherever it stands, as with 87 between two supported
// ones. Coincidence covers more than equal positions, since 0.01 Å apart is already refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, Gfn2Refusals,
    ::testing::Values(Refusal{{1, 1}, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, "elements (2) and positions (3) length mismatch"},
                      Refusal{{1, 118}, {{0, 0, 0}, {0, 0, 1}}, "Element Z=118 not supported by GFN2-xTB"},
                      Refusal{{1, 87, 2}, {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, "Element Z=87 not supported by GFN2-xTB"},
                      Refusal{{0, 1}, {{0, 0, 0}, {0, 0, 1}}, "Element Z=0 not supported by GFN2-xTB"},
                      Refusal{{}, {}, "No basis functions for GFN2-xTB"},
                      Refusal{{1, 1}, {{0, 0, 0}, {0, 0, 0.01}}, "atoms 0 and 1 coincide"},
                      Refusal{{1, 1}, {{0, 0, 0}, {0, NAN, 0.7}}, "non-finite coordinate for atom 1"}));

TEST(Gfn2Driver, SmallSystems) {
  const auto h2 = solve_gfn2(std::vector<uint8_t>{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 0.74}});
  ASSERT_TRUE(h2.has_value());
  EXPECT_EQ(h2->n_basis, 2u);
  EXPECT_EQ(h2->n_electrons, 2u);
  EXPECT_NEAR(h2->mulliken_charges[0], 0.0, 1e-10);
  EXPECT_NEAR(h2->mulliken_charges[1], 0.0, 1e-10);
  // With the bond along z, symmetry leaves no x component, and the z components of the two atoms
  // must cancel. The lower bound below makes sure they cancel as opposite values and not because
  // both are zero.
  EXPECT_NEAR(h2->atomic_dipoles[0][0], 0.0, 1e-12);
  EXPECT_NEAR(h2->atomic_dipoles[0][2] + h2->atomic_dipoles[1][2], 0.0, 1e-10);
  EXPECT_GT(std::fabs(h2->atomic_dipoles[0][2]), 1e-4);
  EXPECT_EQ(h2->dispersion_energy, 0.0);
  EXPECT_EQ(h2->halogen_bond_energy, 0.0);

  const auto h = solve_gfn2(std::vector<uint8_t>{1}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->n_electrons, 1u);
  // The single electron half fills the only orbital, so that level is both the highest occupied
  // and the lowest empty one and the gap is exactly zero.
  EXPECT_EQ(h->homo_energy, h->orbital_energies[0]);
  EXPECT_EQ(h->lumo_energy, h->homo_energy);
  EXPECT_EQ(h->gap, 0.0);
  EXPECT_NEAR(h->mulliken_charges[0], 0.0, 1e-10);  // one electron: the orbital half filled

  const auto c = solve_gfn2(std::vector<uint8_t>{6}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_TRUE(c.has_value());
  // One s and three p functions. A lone atom has no partner, so its dispersion energy is compared
  // with exactly zero.
  EXPECT_EQ(c->n_basis, 4u);
  EXPECT_EQ(c->dispersion_energy, 0.0);
  EXPECT_NEAR(c->mulliken_charges[0], 0.0, 1e-8);
}

// Odd electron counts fill the frontier orbital by half; the charges still
// sum to zero (tblite, spin-unrestricted, gives the methyl radical's carbon
// −0.14885 e).
TEST(Gfn2Driver, RadicalKeepsItsElectronCount) {
  // A planar methyl radical with C–H bonds of 1.08 Å at 120° to each other. Carbon brings four
  // valence electrons and each hydrogen one, hence the seven expected below.
  const auto r = solve_gfn2(std::vector<uint8_t>{6, 1, 1, 1},
                            std::vector<Vec3>{{0, 0, 0}, {1.08, 0, 0}, {-0.54, 0.935, 0}, {-0.54, -0.935, 0}});
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(r->converged);
  EXPECT_EQ(r->n_electrons, 7u);
  EXPECT_NEAR(std::accumulate(r->mulliken_charges.begin(), r->mulliken_charges.end(), 0.0), 0.0, 1e-7);
  EXPECT_NEAR(r->mulliken_charges[0], -0.14885, 2e-3);
}

// Running out of passes still yields a value: has_value() is true and only the converged flag
// tells the difference. A caller has to test that flag before relying on the energy, which is
// finite, or on the charges, which still number one per atom.
TEST(Gfn2Driver, NonConvergenceIsReportedNotRefused) {
  // Cr and S 3.7 Å apart: the charge cycle oscillates for all 250 passes.
  const auto r = solve_gfn2(std::vector<uint8_t>{24, 16},
                            std::vector<Vec3>{{0, 0, 0}, {1.7697124421134012, 2.449030074607906, -2.057409534451358}});
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(r->converged);
  EXPECT_EQ(r->scc_iterations, 250u);
  EXPECT_TRUE(std::isfinite(r->total_energy));
  EXPECT_EQ(r->mulliken_charges.size(), 2u);
}

TEST(Gfn2Driver, InvariantUnderRigidMotion) {
  const auto mols = tblite_points();
  // The index depends on the order of the points in the JSON file; a molecule inserted earlier
  // would change which one is tested here.
  const auto& m = mols[19];  // aspirin
  const auto z = m["elements"].get<std::vector<uint8_t>>();
  const auto pos = triples(m["coords"].get<std::vector<double>>());
  const double c = std::cos(0.7), s = std::sin(0.7);
  std::vector<Vec3> moved;
  // A rotation by 0.7 rad about z followed by a shift of (3.0, -1.0, 2.5) Å. The rotation mixes
  // the x and y components of the basis functions, so it tests more than a shift alone, which
  // leaves all difference vectors as they were.
  for (const auto& p : pos) moved.push_back({c * p[0] - s * p[1] + 3.0, s * p[0] + c * p[1] - 1.0, p[2] + 2.5});
  const auto a = solve_gfn2(z, pos);
  const auto b = solve_gfn2(z, moved);
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_NEAR(a->total_energy / kEv, b->total_energy / kEv, 1e-6);
  for (size_t i = 0; i < z.size(); ++i) EXPECT_NEAR(a->mulliken_charges[i], b->mulliken_charges[i], 1e-5);
}

// A zig-zag alkane chain CₙH₂ₙ₊₂ along x.
std::pair<std::vector<uint8_t>, std::vector<Vec3>> alkane_chain(size_t carbons) {
  std::vector<uint8_t> z;
  std::vector<Vec3> pos;
  for (size_t i = 0; i < carbons; ++i) {
    // Even carbons lie at y = 0 with their hydrogens at -0.51, odd ones at 0.89 with theirs at
    // 1.40, so the hydrogens point away from the chain. Neighbouring carbons are √(1.26² + 0.89²)
    // ≈ 1.54 Å apart.
    const double x = 1.26 * static_cast<double>(i), y = i % 2 == 0 ? 0.0 : 0.89, out = i % 2 == 0 ? -0.51 : 0.51;
    z.push_back(6);
    pos.push_back({x, y, 0.0});
    for (const double side : {0.89, -0.89}) {
      z.push_back(1);
      pos.push_back({x, y + out, side});
    }
  }
  // The closing hydrogen must point away from the chain too, so its side follows the parity of the
  // last carbon. For 40 carbons the last index is 39, giving y = 0.89 + 0.36 = 1.25; for 45 it is
  // 44, giving -0.36. At least one carbon is required, as carbons - 1 is unsigned and would wrap
  // at zero.
  const double end_y = (carbons - 1) % 2 == 0 ? 0.0 : 0.89;
  z.insert(z.end(), {1, 1});
  pos.push_back({-1.03, -0.36, 0.0});
  pos.push_back({1.26 * static_cast<double>(carbons - 1) + 1.03, end_y + (end_y == 0.0 ? -0.36 : 0.36), 0.0});
  return {z, pos};
}

// Every pooled step (integrals, Hamiltonian, kernels, Fock matrix, moments,
// density, dispersion) on one and on eight threads: identical bits. C₄₀H₈₂
// (242 functions) is long enough for every loop and product to be cut into
// blocks; C₄₅H₉₂ (272) also takes the pooled eigen-solve (the panels'
// products with the trailing matrix, the reduction's updates and the back-
// transformation in blocks, the tridiagonal divide and conquer torn twice).
class Gfn2Threads : public ::testing::TestWithParam<std::pair<size_t, size_t>> {};

TEST_P(Gfn2Threads, OneAndEightThreadsGiveTheSameBits) {
  const auto [carbons, functions] = GetParam();
  const auto [z, pos] = alkane_chain(carbons);
  std::optional<Gfn2Result> r[2];
  for (const size_t t : {0, 1}) {
    // A failed ASSERT inside the lambda returns from the lambda only, not from the test. The slot
    // in r then stays empty, and the check after the loop stops the test before either result is
    // dereferenced.
    base::platform::with_pool(t == 0 ? 1 : 8, [&] {
      auto solved = solve_gfn2(z, pos);
      ASSERT_TRUE(solved.has_value()) << solved.error();
      r[t] = std::move(*solved);
    });
  }
  ASSERT_TRUE(r[0] && r[1]);
  ASSERT_EQ(r[0]->n_basis, functions);
  EXPECT_TRUE(r[0]->converged);
  // These comparisons are exact on purpose: a sum whose order of additions depended on the number
  // of threads would differ in its last digits and fail here, though a tolerance would hide it.
  EXPECT_EQ(r[0]->total_energy, r[1]->total_energy);
  EXPECT_EQ(r[0]->dispersion_energy, r[1]->dispersion_energy);
  EXPECT_EQ(r[0]->orbital_energies, r[1]->orbital_energies);
  EXPECT_EQ(r[0]->mulliken_charges, r[1]->mulliken_charges);
  EXPECT_EQ(r[0]->atomic_dipoles, r[1]->atomic_dipoles);
  EXPECT_EQ(r[0]->atomic_quadrupoles, r[1]->atomic_quadrupoles);
  EXPECT_EQ(r[0]->scc_iterations, r[1]->scc_iterations);
}

// Carbon has four functions and hydrogen one, so CₙH₂ₙ₊₂ has 4n + 2n + 2 = 6n + 2: 242 for n = 40
// and 272 for n = 45.
INSTANTIATE_TEST_SUITE_P(Chains, Gfn2Threads,
                         ::testing::Values(std::pair<size_t, size_t>{40, 242}, std::pair<size_t, size_t>{45, 272}));

TEST(Gfn2Setup, IntegralShiftCoordinationAndFarPair) {
  const std::vector<uint8_t> z{6, 8, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0.3, 0.2, 1.2}, {-0.9, 0.1, -0.4}};
  const auto s = prepare(z, pos);
  ASSERT_TRUE(s.has_value());
  const auto& m = s->integrals;
  for (size_t mu = 0; mu < s->basis.size(); ++mu)
    for (size_t nu = 0; nu < s->basis.size(); ++nu) {
      const size_t a = s->basis[mu].atom, b = s->basis[nu].atom;
      if (a == b) continue;
      const auto i = static_cast<Eigen::Index>(mu), j = static_cast<Eigen::Index>(nu);
      // Element (i, j) measures z from the atom of its row function. Swapping the indices moves
      // that origin from atom a to atom b, which changes the integral by the overlap times (z_a -
      // z_b).
      EXPECT_NEAR(m.dipole[2](j, i) - m.dipole[2](i, j),
                  m.overlap(i, j) * (s->positions_bohr[a][2] - s->positions_bohr[b][2]), 1e-12);
    }
  // Positions go in as Å, so the division places the atoms 30 bohr apart. At that distance the
  // coordination numbers and the H0 coupling must be exactly zero, not merely small, while the
  // repulsion is still counted.
  const auto far = prepare(std::vector<uint8_t>{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 30.0 / 1.8897259886}});
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(far->cn, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(far->h0(0, 1), 0.0);
  EXPECT_GT(far->repulsion, 0.0);
}

// Whole numbers keep a trailing .0, negative zero keeps its sign, and small values change to
// exponent form between 1e-4 and 1e-5, without padding or a plus sign in the exponent.
TEST(Gfn2Trace, NumberFormats) {
  const std::vector<std::pair<double, std::string>> cases{
      {1.0, "1.0"},        {0.0001, "0.0001"}, {1e-5, "1e-5"}, {1.5e16, "1.5e16"}, {0.1, "0.1"},
      {-0.0, "-0.0"},      {NAN, "NaN"},       {INFINITY, "inf"}, {-INFINITY, "-inf"}, {-2.5e-7, "-2.5e-7"},
      {123456.0, "123456.0"}};
  for (const auto& [x, text] : cases) EXPECT_EQ(dump::debug_number(x), text);
  EXPECT_EQ(dump::debug_list(std::vector<double>{1.0, 0.5}), "[1.0, 0.5]");
}

// Runs the driver once with GFN2_DEBUG set to env and returns what it wrote to stderr. A null env
// removes the variable, whereas an empty string sets it, and that is enough to turn the trace on.
// The variable belongs to the whole process, so it is removed again before returning. On a refusal
// out is left untouched.
std::string traced_run(const std::vector<uint8_t>& z, const std::vector<Vec3>& pos, const char* env,
                       Gfn2Result* out) {
  if (env != nullptr)
    setenv("GFN2_DEBUG", env, 1);
  else
    unsetenv("GFN2_DEBUG");
  testing::internal::CaptureStderr();
  auto r = solve_gfn2(z, pos);
  std::string text = testing::internal::GetCapturedStderr();
  unsetenv("GFN2_DEBUG");
  if (r) *out = *r;
  return text;
}

// Counts the lines that begin with prefix; a match further along a line does not count. A last
// line without a newline is included, and a final newline adds no empty line: "S[0\nS[1\n" gives 2
// for "S[".
size_t count_prefix(const std::string& text, const std::string& prefix) {
  size_t n = 0, pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    if (text.compare(pos, prefix.size(), prefix) == 0) ++n;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return n;
}

TEST(Gfn2Trace, H2LinesAndResultUnchanged) {
  const std::vector<uint8_t> z{1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0.74, 0, 0}};  // along x: the z-dipole rows are zero
  Gfn2Result on, off;
  const std::string text = traced_run(z, pos, "", &on);
  EXPECT_EQ(traced_run(z, pos, nullptr, &off), "");
  EXPECT_EQ(count_prefix(text, "dpint_z["), 2u);
  EXPECT_EQ(count_prefix(text, "qpint_zz["), 2u);
  EXPECT_EQ(count_prefix(text, "S["), 2u);
  EXPECT_EQ(count_prefix(text, "H0[0,0]") + count_prefix(text, "H0[1,1]"), 2u);
  EXPECT_EQ(count_prefix(text, "H0[0,1]"), 1u);
  EXPECT_EQ(count_prefix(text, "  ε_H0["), 2u);
  // The trace writes one such line per pass, so the counts follow the iteration number the result
  // reports; the atom lines come twice per pass, once for each hydrogen.
  EXPECT_EQ(count_prefix(text, "SCC iter"), on.scc_iterations);
  EXPECT_EQ(count_prefix(text, "  AES breakdown"), on.scc_iterations);
  EXPECT_EQ(count_prefix(text, "  atom "), 2 * on.scc_iterations);
  EXPECT_NE(text.find("dpint_z[0] = [0.000000   0.000000]"), std::string::npos);
  EXPECT_NE(text.find("n_atoms=2, n_basis=2, n_electrons=2, n_occ=1\n"), std::string::npos);
  // Tracing may only observe: both runs have to agree exactly, down to the number of passes.
  EXPECT_EQ(on.total_energy, off.total_energy);
  EXPECT_EQ(on.orbital_energies, off.orbital_energies);
  EXPECT_EQ(on.mulliken_charges, off.mulliken_charges);
  EXPECT_EQ(on.scc_iterations, off.scc_iterations);
  // Invalid UTF-8 leaves the trace off.
  EXPECT_EQ(traced_run(z, pos, "\xff", &off), "");
}

}  // namespace
}  // namespace tessanor::qm::xtb::gfn2
