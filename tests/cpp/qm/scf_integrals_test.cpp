// Minimal-basis construction and the one- and two-electron integrals, against
// PySCF given the same basis table (tests/data/rhf_sto3g_reference.json,
// scripts/reference/rhf_reference.py) and against analytic cases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "qm/scf/basis.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/one_electron.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"

using namespace tessanor;
using namespace tessanor::qm::scf;

namespace {

// Tests the integral code from the bottom up: the basis tables, the Boys function, the
// one-electron matrices and the packed two-electron list. Geometries and reference values come
// from one JSON document that is parsed once and shared. Most cases follow the same path, from
// elements and bohr positions through `build_sto3g_basis` and `integral_shells` to the matrix or
// list builders. Where no reference value applies, the checks rest on parity, symmetry, closed
// forms or a plain sum over primitives.
const nlohmann::json& reference() {
  // The function-local static is initialised on first use. If the file cannot be opened, the
  // parser meets empty input and throws, so the calling test fails. Lookups by key go through a
  // const object, for which `operator[]` requires the key to exist.
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/rhf_sto3g_reference.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

struct Atoms {
  std::vector<uint8_t> elements;
  std::vector<Vec3> bohr;
  int charge = 0;
};

Atoms reference_atoms(const std::string& name) {
  const auto& m = reference()["molecules"][name];
  Atoms a;
  a.elements = m["elements"].get<std::vector<uint8_t>>();
  std::vector<Vec3> ang;
  for (const auto& p : m["positions_angstrom"]) ang.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>()});
  // The Å positions pass through `QmMolecule::create`, so the tests use the same conversion to
  // bohr as the SCF input does.
  const QmMolecule q = QmMolecule::create(a.elements, ang, m["charge"].get<int>());
  a.bohr = q.positions;
  a.charge = q.charge;
  return a;
}

// Absolute below |ref| = 1 and relative above it, so that references near zero do not blow up the
// ratio: 0.0011 against 0.001 gives 1e-4, and 101 against 100 gives 0.01.
double rel_err(double ours, double ref) { return std::fabs(ours - ref) / std::max(1.0, std::fabs(ref)); }

}  // namespace

// ---- basis ----

TEST(ScfBasis, WaterOrderFunctionAtomsAndShells) {
  const std::vector<uint8_t> el{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 1.4, 1.1}, {0, -1.4, 1.1}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  ASSERT_EQ(b.n_basis, 7u);
  // Oxygen contributes 1s, 2s, 2px, 2py and 2pz, then each hydrogen its 1s. Matrix indices
  // throughout the tests rely on this order.
  EXPECT_EQ(b.function_atom, (std::vector<size_t>{0, 0, 0, 0, 0, 1, 2}));
  const std::vector<std::array<uint32_t, 3>> powers{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}};
  for (size_t i = 0; i < 7; ++i) {
    // The outer parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ((std::array<uint32_t, 3>{b.functions[i].lx, b.functions[i].ly, b.functions[i].lz}), powers[i]);
    EXPECT_EQ(b.functions[i].l, b.functions[i].lx + b.functions[i].ly + b.functions[i].lz);
    EXPECT_EQ(b.functions[i].atom_index, b.function_atom[i]);
  }
  // In a primitive, first is the exponent and second the contraction coefficient as tabulated.
  EXPECT_DOUBLE_EQ(b.functions[0].primitives[0].first, 130.70932);
  EXPECT_DOUBLE_EQ(b.functions[1].primitives[0].second, -0.09996723);
  EXPECT_DOUBLE_EQ(b.functions[2].primitives[2].second, 0.39195739);
  EXPECT_DOUBLE_EQ(b.functions[5].primitives[1].first, 0.62391373);
  // Seven functions come from five shells, because the 2p shell holds three of them: 1 + 1 + 3 for
  // oxygen and 1 for each hydrogen.
  ASSERT_EQ(b.shells.size(), 5u);
  EXPECT_EQ(b.shells[0].l, 0u);
  EXPECT_EQ(b.shells[1].l, 0u);
  EXPECT_EQ(b.shells[2].l, 1u);
  EXPECT_EQ(b.shells[3].atom_index, 1u);
  EXPECT_EQ(b.shells[4].atom_index, 2u);
}

// Published STO-3G for chlorine (Hehre, Ditchfield, Stewart, Pople 1970): the
// 3s and 3p shells have contractions of their own.
TEST(ScfBasis, ChlorineHasNineFunctionsWithThirdRowContractions) {
  const std::vector<uint8_t> el{17};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  ASSERT_EQ(b.n_basis, 9u);
  // The order is 1s, 2s, 2p, 3s, 3p, so function 5 is the 3s and function 8 the 3pz.
  const std::vector<uint32_t> l{0, 0, 1, 1, 1, 0, 1, 1, 1};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(b.functions[i].l, l[i]);
  EXPECT_DOUBLE_EQ(b.functions[0].primitives[0].first, 601.3456136);
  EXPECT_DOUBLE_EQ(b.functions[5].primitives[0].first, 2.129386495);
  EXPECT_DOUBLE_EQ(b.functions[5].primitives[0].second, -0.219620369);
  EXPECT_DOUBLE_EQ(b.functions[8].primitives[2].first, 0.232524141);
  EXPECT_DOUBLE_EQ(b.functions[8].primitives[2].second, 0.462001012);
  EXPECT_EQ(b.functions[8].lz, 1u);
}

// An element outside the table gets a single s function with hydrogen's coefficients and exponents
// multiplied by Z/4. Beryllium therefore keeps hydrogen's exponents exactly, and Z = 0 gives
// exponents of zero.
TEST(ScfBasis, FallbackElementsScaleHydrogenExponents) {
  const std::vector<Vec3> pos{{0, 0, 0}};
  const double h[3] = {3.42525091, 0.62391373, 0.1688554};
  const std::vector<uint8_t> be{4}, li{3}, zero{0};
  const BasisSet bb = basis::build_sto3g_basis(be, pos);
  const BasisSet bl = basis::build_sto3g_basis(li, pos);
  const BasisSet b0 = basis::build_sto3g_basis(zero, pos);
  ASSERT_EQ(bb.n_basis, 1u);
  ASSERT_EQ(bl.n_basis, 1u);
  ASSERT_EQ(b0.n_basis, 1u);
  // This is √Z/2 for Z = 3, whose square is 3/4, so lithium's first exponent is about 2.569. The
  // comparison below is exact, which is why the factor is applied twice in this grouping and not
  // as 0.75 once.
  const double s = 0.5 * std::sqrt(3.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bb.functions[0].primitives[k].first, h[k]);
    EXPECT_EQ(bl.functions[0].primitives[k].first, s * (s * h[k]));
    EXPECT_EQ(b0.functions[0].primitives[k].first, 0.0);
    EXPECT_EQ(bl.functions[0].primitives[k].second, (std::array{0.15432897, 0.53532814, 0.44463454})[k]);
  }
  EXPECT_FALSE(basis::has_sto3g_entry(4));
  EXPECT_TRUE(basis::has_sto3g_entry(15));
}

TEST(ScfBasis, PairsElementsWithPositionsUpToTheShorterList) {
  const std::vector<uint8_t> el{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 1.8}};
  // Three elements but two positions: the second hydrogen is ignored, leaving 5 + 1 functions.
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  EXPECT_EQ(b.n_basis, 6u);
  EXPECT_EQ(b.function_atom.back(), 1u);
  const BasisSet empty = basis::build_sto3g_basis({}, {});
  EXPECT_EQ(empty.n_basis, 0u);
  EXPECT_TRUE(empty.functions.empty() && empty.shells.empty() && empty.function_atom.empty());
}

// The comparisons are exact, so the conversion must be one multiplication by this factor. The
// charge passes through unchanged and the multiplicity defaults to 1.
TEST(ScfBasis, QmMoleculeConvertsAngstromToBohr) {
  const std::vector<uint8_t> el{6};
  const std::vector<Vec3> pos{{1.0, 0.0, -1.5}};
  const QmMolecule m = QmMolecule::create(el, pos, -2);
  EXPECT_EQ(m.positions[0][0], 1.8897259886);
  EXPECT_EQ(m.positions[0][1], 0.0);
  EXPECT_EQ(m.positions[0][2], -2.8345889828999997);
  EXPECT_EQ(m.charge, -2);
  EXPECT_EQ(m.multiplicity, 1u);
}

// ---- Boys function of the integral code ----

TEST(ScfBoys, MatchesExtendedPrecisionSeries) {
  for (const auto& row : reference()["boys"]["integral"]) {
    const auto n = row[0].get<uint32_t>();
    const double t = row[1].get<double>(), ref = row[2].get<double>();
    // Just above the asymptotic switch the large-T formula is exact only to
    // about exp(−T) relative to its terms; below 1e-10 the limit 1/(2n+1).
    const bool loose = (t > n + 30.0 && t < n + 31.5);
    const double tol = loose ? 4e-11 : 1e-12;
    // Entry n is read back, so five slots cover orders 0 to 4, the largest order requested below.
    std::array<double, 5> one{};
    boys::boys_values(n, t, one);
    EXPECT_LE(std::fabs(one[n] - ref), tol * ref) << "n=" << n << " T=" << t;
    std::array<double, 5> all{};
    boys::boys_values(4, t, all);
    // With order 4 requested for every row, the switch no longer follows the row's own n. This
    // window spans the loose ranges of all orders, from 30 for n = 0 up to 35.5 for n = 4.
    const double tol_all = (t > 30.0 && t < 35.5) ? 4e-11 : 1e-12;
    EXPECT_LE(std::fabs(all[n] - ref), tol_all * ref) << "values n=" << n << " T=" << t;
  }
  std::array<double, 4> small{};
  // An argument of 5e-11 lies below the 1e-10 cut, so the result must be the limit itself, 1/7 for
  // n = 3 and 1 for n = 0, without any rounding difference.
  boys::boys_values(3, 5e-11, small);
  EXPECT_EQ(small[3], 1.0 / 7.0);
  EXPECT_EQ(small[0], 1.0);
  // A NaN argument (non-finite centres of the primitive integrals) must not
  // index the table.
  std::array<double, 4> nan{};
  boys::boys_values(3, std::numeric_limits<double>::quiet_NaN(), nan);
  for (const double v : nan) EXPECT_TRUE(std::isnan(v));
  const Vec3 o{0, 0, 0}, bad{std::numeric_limits<double>::quiet_NaN(), 0, 0};
  // The NaN has to travel from a centre through the distance and the Boys function to the result,
  // and not be turned into a plausible number.
  EXPECT_TRUE(std::isnan(two_electron::eri_ssss(1, o, 1, o, 1, bad, 1, o)));
}

// ---- one-electron integrals ----

TEST(ScfOneElectron, HydrogenSelfOverlapIsNotRenormalised) {
  const std::vector<uint8_t> el{1};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const auto shells = basis::integral_shells(basis::build_sto3g_basis(el, pos));
  // Σ_ij c_i c_j N_i N_j (π/(α_i + α_j))^(3/2): the published contraction is
  // normalised to its eight digits, and nothing rescales it to exactly 1.
  EXPECT_NEAR(one_electron::build_core_matrices(shells, el, pos).overlap(0, 0), 0.9999999908898001, 1e-14);
  // Without shells the matrices have size 0 × 0, even though a nucleus is still present.
  const CoreMatrices empty = one_electron::build_core_matrices(std::vector<Shell>{}, el, pos);
  EXPECT_EQ(empty.overlap.rows(), 0);
  EXPECT_EQ(empty.n_basis, 0u);
}

TEST(ScfOneElectron, AttractionOfAnOffCentreChargeIsOddInItsPosition) {
  const std::vector<uint8_t> c{6};
  const std::vector<Vec3> origin{{0, 0, 0}};
  const auto shells = basis::integral_shells(basis::build_sto3g_basis(c, origin));
  // ⟨2s|−1/|r − C||2p⟩ of a unit charge at C = (x, 0, 0): element (0, 0) of the block.
  const auto v = [&](double x) {
    // Shell 1 is the 2s and shell 2 the 2p, whose first component is 2px.
    return one_electron::nuclear_block(shells[1], shells[2], std::vector<uint8_t>{1}, std::vector<Vec3>{{x, 0, 0}})[0];
  };
  // Rules out a vanishing integral, for which the oddness check below would hold trivially.
  // Oddness follows from reflecting x: 2s is unchanged while 2px changes sign.
  EXPECT_GT(std::fabs(v(1.0)), 1e-3);
  EXPECT_NEAR(v(1.0), -v(-1.0), 1e-14);
  // A charge at the product centre: T = 0 and F_n = 1/(2n+1).
  EXPECT_LT(one_electron::nuclear_block(shells[0], shells[0], std::vector<uint8_t>{1}, origin)[0], 0.0);
}

class ScfIntegralsVsPyscf : public ::testing::TestWithParam<const char*> {};

TEST_P(ScfIntegralsVsPyscf, OneAndTwoElectronMatricesMatch) {
  const std::string name = GetParam();
  const Atoms a = reference_atoms(name);
  const auto& ref = reference()["integrals"][name];
  const BasisSet b = basis::build_sto3g_basis(a.elements, a.bohr);
  const auto shells = basis::integral_shells(b);
  const size_t n = b.n_basis;
  ASSERT_EQ(n, ref["n"].get<size_t>());
  const CoreMatrices core = one_electron::build_core_matrices(shells, a.elements, a.bohr);
  // PySCF normalises each contraction; ours are not, so compare S_ij/√(S_ii S_jj).
  std::vector<double> scale(n);
  // S_ii is the squared norm of function i. Each index of an integral therefore needs one such
  // factor, two for the matrices and four for the two-electron values.
  for (size_t i = 0; i < n; ++i) scale[i] = 1.0 / std::sqrt(core.overlap(i, i));
  const auto s_ref = ref["overlap"].get<std::vector<double>>();
  const auto t_ref = ref["kinetic"].get<std::vector<double>>();
  const auto v_ref = ref["nuclear"].get<std::vector<double>>();
  double worst = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j) {
      const double f = scale[i] * scale[j];
      worst = std::max({worst, rel_err(core.overlap(i, j) * f, s_ref[i * n + j]),
                        rel_err(core.kinetic(i, j) * f, t_ref[i * n + j]),
                        rel_err(core.nuclear(i, j) * f, v_ref[i * n + j])});
      // Exact equality, because the core Hamiltonian should be the plain sum of the two stored
      // matrices.
      EXPECT_EQ(core.core_hamiltonian(i, j), core.kinetic(i, j) + core.nuclear(i, j));
    }
  EXPECT_LT(worst, 1e-10) << name;
  const auto eri = two_electron::build_eri_list(shells);
  const auto eri_ref = ref["eri_canonical"].get<std::vector<double>>();
  size_t idx = 0;
  worst = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j)
      for (size_t k = 0; k < n; ++k)
        for (size_t l = 0; l <= k; ++l) {
          // Keeps one of (ij|kl) and (kl|ij) by ranking a pair as i·n + j. For n = 2 the pairs 00,
          // 10 and 11 rank 0, 2 and 3, and six quartets survive out of nine. The running index
          // advances only for survivors, so this loop order has to match the order of the
          // reference list.
          if (i * n + j < k * n + l) continue;
          const double v = eri[two_electron::eri_index(i, j, k, l)] * scale[i] * scale[j] * scale[k] * scale[l];
          worst = std::max(worst, rel_err(v, eri_ref[idx++]));
        }
  // Shows that the reference list was used up exactly; a shorter or longer walk would mean the two
  // orders differ.
  EXPECT_EQ(idx, eri_ref.size());
  EXPECT_LT(worst, 1e-10) << name;
}

// Each name must be present under both "molecules" and "integrals" in the reference data.
INSTANTIATE_TEST_SUITE_P(Molecules, ScfIntegralsVsPyscf,
                         ::testing::Values("water", "methane", "hydrogen_sulfide", "phosphine", "hydrogen_chloride"));

// ---- two-electron table ----

// (ab|cd) of four contracted s functions: Σ c_i c_j c_k c_l (ij|kl) over
// their primitives, one plain sum per quartet.
namespace {

// An independent route to one list entry, without screening, pair tables or packed indices. It
// applies to s shells only. The shell coefficients must already contain the primitives' norms,
// since `eri_ssss` works with bare Gaussians.
double contracted_ssss(std::array<const Shell*, 4> sh, std::array<Vec3, 4> at) {
  double sum = 0.0;
  for (size_t i = 0; i < sh[0]->exponents.size(); ++i)
    for (size_t j = 0; j < sh[1]->exponents.size(); ++j)
      for (size_t k = 0; k < sh[2]->exponents.size(); ++k)
        for (size_t l = 0; l < sh[3]->exponents.size(); ++l)
          sum += sh[0]->coefficients[i] * sh[1]->coefficients[j] * sh[2]->coefficients[k] * sh[3]->coefficients[l] *
                 two_electron::eri_ssss(sh[0]->exponents[i], at[0], sh[1]->exponents[j], at[1], sh[2]->exponents[k],
                                        at[2], sh[3]->exponents[l], at[3]);
  return sum;
}

}  // namespace

TEST(ScfTwoElectron, EmptyAndSingleFunctionLists) {
  EXPECT_EQ(two_electron::build_eri_list(std::vector<Shell>{}).size(), 0u);
  const std::vector<uint8_t> el{1};
  const std::vector<Vec3> pos{{0.3, 0, 0}};
  const auto shells = basis::integral_shells(basis::build_sto3g_basis(el, pos));
  const auto one = two_electron::build_eri_list(shells);
  ASSERT_EQ(one.size(), 1u);
  const double plain = contracted_ssss({&shells[0], &shells[0], &shells[0], &shells[0]}, {pos[0], pos[0], pos[0], pos[0]});
  // With one function there is one quartet, and the tolerance scales with its value.
  EXPECT_NEAR(one[0], plain, 1e-14 * plain);
}

// A diffuse hydrogen 1s 11.5 bohr from a carbon: their overlap density is
// about 1e-9, so (ab|ab) is near 1e-18, yet (ab|cc) with the compact carbon
// 1s is about 1e-9 and must not be screened out.
TEST(ScfTwoElectron, SmallOverlapPairAgainstCompactPairIsKept) {
  const std::vector<uint8_t> el{6, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 11.5}};
  const auto shells = basis::integral_shells(basis::build_sto3g_basis(el, pos));
  const auto eri = two_electron::build_eri_list(shells);
  // Functions are numbered by atom, so the last one belongs to the hydrogen: carbon takes 0 to 4
  // and this is 5.
  const size_t h = function_count(shells) - 1;  // the hydrogen 1s
  const Shell* c = &shells[0];
  const double plain = contracted_ssss({&shells.back(), c, c, c}, {pos[1], pos[0], pos[0], pos[0]});
  // Keeps the next check meaningful: the value must exceed its tolerance of 1e-14 a thousandfold,
  // otherwise a screened zero would pass as well.
  ASSERT_GT(std::fabs(plain), 1e-11);
  EXPECT_NEAR(eri[two_electron::eri_index(h, 0, 0, 0)], plain, 1e-14);
}

TEST(ScfTwoElectron, ListIsByteIdenticalForAnyThreadCount) {
  const Atoms a = reference_atoms("phosphine");
  const auto shells = basis::integral_shells(basis::build_sto3g_basis(a.elements, a.bohr));
  std::vector<double> serial;
  base::platform::with_pool(1, [&] { serial = two_electron::build_eri_list(shells); });
  for (const size_t threads : {2u, 8u}) {
    std::vector<double> values;
    base::platform::with_pool(threads, [&] { values = two_electron::build_eri_list(shells); });
    // Sizes are compared first, so that the byte comparison cannot read past the shorter list.
    ASSERT_EQ(values.size(), serial.size());
    EXPECT_EQ(std::memcmp(values.data(), serial.data(), values.size() * sizeof(double)), 0) << threads;
  }
}

TEST(ScfTwoElectron, OneCentreSymmetriesAndOrdering) {
  const std::vector<uint8_t> el{6};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const auto c = two_electron::build_eri_list(basis::integral_shells(basis::build_sto3g_basis(el, pos)));
  using two_electron::eri_index;  // 1s 2s 2px 2py 2pz
  // The integrand is odd in x, because 2px appears once, so the integral vanishes by symmetry.
  EXPECT_NEAR(c[eri_index(2, 1, 1, 1)], 0.0, 1e-15);
  // On a single atom the axes are interchangeable, so (xx|yy) must equal (yy|zz).
  EXPECT_NEAR(c[eri_index(2, 2, 3, 3)], c[eri_index(3, 3, 4, 4)], 1e-14);
  const std::vector<uint8_t> h2{1, 1};
  const std::vector<Vec3> ph2{{0, 0, 0}, {0, 0, 1.4}};
  const auto e = two_electron::build_eri_list(basis::integral_shells(basis::build_sto3g_basis(h2, ph2)));
  // Each step down either separates the two charge clouds or replaces a 1s² density with the
  // weaker overlap density of the two atoms.
  EXPECT_GT(e[eri_index(0, 0, 0, 0)], e[eri_index(0, 0, 1, 1)]);
  EXPECT_GT(e[eri_index(0, 0, 1, 1)], e[eri_index(0, 0, 0, 1)]);
  EXPECT_GT(e[eri_index(0, 0, 0, 1)], e[eri_index(0, 1, 0, 1)]);
  EXPECT_GT(e[eri_index(0, 1, 0, 1)], 0.0);
}

// Far-apart hydrogen pairs: quartets below the Schwarz threshold hold exact
// zeros, the others their full values.
TEST(ScfTwoElectron, SchwarzScreenedQuartetsAreZero) {
  const std::vector<uint8_t> el{1, 1, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 1.4}, {0, 0, 60}, {0, 0, 61.4}};
  const auto e = two_electron::build_eri_list(basis::integral_shells(basis::build_sto3g_basis(el, pos)));
  using two_electron::eri_index;
  // Exactly zero, not just tiny: the screened quartet is never added to the list's initial zeros.
  EXPECT_EQ(e[eri_index(0, 2, 0, 2)], 0.0);                // bra and ket pairs 60 bohr apart
  // Each 1s² density holds one electron, so at 60 bohr the pair interacts like two point charges,
  // about 0.0167. Large separation between bra and ket alone must not cause screening.
  EXPECT_NEAR(e[eri_index(0, 0, 2, 2)], 1.0 / 60.0, 2e-3);  // Coulomb between distant charges
}

TEST(ScfTwoElectron, SizeCapRefusesBeforeAllocating) {
  // One double per unique quartet takes about 4.26e9 bytes at 255 functions and 4.33e9 at 256, on
  // either side of 2^32.
  EXPECT_TRUE(two_electron::check_eri_memory(255).has_value());
  EXPECT_EQ(two_electron::check_eri_memory(256).error(),
            "too many basis functions for in-memory two-electron integrals: 256 (at most 255)");
  // About 2^79 pairs would arise here, far beyond 64 bits, so the length calculation has to report
  // failure instead of wrapping round to a small size.
  EXPECT_FALSE(two_electron::eri_list_length(size_t{1} << 40).has_value());
}

TEST(ScfTwoElectron, PrimitiveSsssMatchesPyscfAndTheSchwarzBound) {
  for (const auto& row : reference()["eri_ssss"]) {
    const auto e = row["exponents"].get<std::vector<double>>();
    std::vector<Vec3> c;
    for (const auto& p : row["centres"]) c.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>()});
    const double ref = row["value"].get<double>();
    const double v = two_electron::eri_ssss(e[0], c[0], e[1], c[1], e[2], c[2], e[3], c[3]);
    EXPECT_NEAR(v, ref, 1e-12 * std::fabs(ref));
    const double q = two_electron::schwarz_bound_ssss(e[0], c[0], e[1], c[1]);
    const double self = two_electron::eri_ssss(e[0], c[0], e[1], c[1], e[0], c[0], e[1], c[1]);
    // The bound is the square root of (ab|ab), so squaring it must return that integral to within
    // two machine epsilons.
    EXPECT_NEAR(q * q, self, 4e-16 * self);
  }
  const Vec3 o{0, 0, 0};
  // The closed form is 2π^(5/2) / (p·q·√(p + q)) with p = q = 1 + 1 = 2, so the denominator is 2 ·
  // 2 · 2 = 8; with coinciding centres the Boys factor is 1.
  EXPECT_EQ(two_electron::eri_ssss(1, o, 1, o, 1, o, 1, o), 34.98683665524972 / 8.0);
}
