// Minimal-basis construction and the one- and two-electron integrals, against
// PySCF given the same basis table (tests/data/rhf_sto3g_reference.json,
// scripts/rhf_reference.py) and against analytic cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/pool.hpp"
#include "scf/basis.hpp"
#include "scf/boys.hpp"
#include "scf/gaussian_integrals.hpp"
#include "scf/one_electron.hpp"
#include "scf/two_electron.hpp"

using namespace tessanor;
using namespace tessanor::scf;

namespace {

// Checks the minimal basis, the Boys function and the one- and two-electron integrals built on
// them. Reference molecules are read from a JSON file, converted to bohr, turned into a basis and
// then into matrices or a four-index table, which are compared with PySCF after normalisation.
// Other tests use small systems whose answers follow from symmetry or a closed formula, or compare
// two ways of computing the same table. The parsed file is a function-local static: it is loaded
// on first use and only read afterwards.
const nlohmann::json& reference() {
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
  // The file holds ångström. Converting through QmMolecule uses the library's own factor; a second
  // constant here could differ in its last digits and show up in comparisons as tight as 1e-10.
  const QmMolecule q = QmMolecule::create(a.elements, ang, m["charge"].get<int>());
  a.bohr = q.positions;
  a.charge = q.charge;
  return a;
}

// Absolute error for references up to 1 in size, relative above: 0.0011 against 0.001 gives
// 0.0001, while 201 against 200 gives 0.005. Integrals that vanish by symmetry therefore cause no
// division by zero.
double rel_err(double ours, double ref) { return std::fabs(ours - ref) / std::max(1.0, std::fabs(ref)); }

}  // namespace

// ---- basis ----

TEST(ScfBasis, WaterOrderFunctionAtomsAndShells) {
  const std::vector<uint8_t> el{8, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 1.4, 1.1}, {0, -1.4, 1.1}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  ASSERT_EQ(b.n_basis, 7u);
  // Oxygen brings 1s, 2s and three 2p functions and each hydrogen one, so 5 + 1 + 1 = 7, grouped
  // by atom in input order.
  EXPECT_EQ(b.function_atom, (std::vector<size_t>{0, 0, 0, 0, 0, 1, 2}));
  const std::vector<std::array<uint32_t, 3>> powers{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ((std::array<uint32_t, 3>{b.functions[i].lx, b.functions[i].ly, b.functions[i].lz}), powers[i]);
    EXPECT_EQ(b.functions[i].l, b.functions[i].lx + b.functions[i].ly + b.functions[i].lz);
    EXPECT_EQ(b.functions[i].atom_index, b.function_atom[i]);
  }
  // A primitive is a pair of exponent and coefficient. Function 0 is the oxygen 1s, 1 the 2s with
  // its negative inner coefficient, 2 the 2px, and 5 the first hydrogen.
  EXPECT_DOUBLE_EQ(b.functions[0].primitives[0].first, 130.70932);
  EXPECT_DOUBLE_EQ(b.functions[1].primitives[0].second, -0.09996723);
  EXPECT_DOUBLE_EQ(b.functions[2].primitives[2].second, 0.39195739);
  EXPECT_DOUBLE_EQ(b.functions[5].primitives[1].first, 0.62391373);
  // The three 2p functions form one shell, giving 3 + 1 + 1 = 5 shells for 7 functions. Shell and
  // function indices must not be mixed: shell 3 is on atom 1, but function 3 is still on oxygen.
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
  // The order is 1s, 2s, 2p, 3s, 3p, so 1 + 1 + 3 + 1 + 3 = 9; function 5 is the 3s and function 8
  // the 3pz.
  const std::vector<uint32_t> l{0, 0, 1, 1, 1, 0, 1, 1, 1};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(b.functions[i].l, l[i]);
  EXPECT_DOUBLE_EQ(b.functions[0].primitives[0].first, 601.3456136);
  EXPECT_DOUBLE_EQ(b.functions[5].primitives[0].first, 2.129386495);
  EXPECT_DOUBLE_EQ(b.functions[5].primitives[0].second, -0.219620369);
  EXPECT_DOUBLE_EQ(b.functions[8].primitives[2].first, 0.232524141);
  EXPECT_DOUBLE_EQ(b.functions[8].primitives[2].second, 0.462001012);
  EXPECT_EQ(b.functions[8].lz, 1u);
}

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
  // The scale is half the square root of Z and multiplies the exponent twice, so lithium gets 3/4
  // of hydrogen's exponents. Beryllium has scale 1 and keeps them unchanged; Z = 0 has scale 0 and
  // all its exponents vanish.
  const double s = 0.5 * std::sqrt(3.0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(bb.functions[0].primitives[k].first, h[k]);
    // The grouping of the product matters: the comparison is exact, and multiplying by 0.75 at
    // once could round differently in the last bit.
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
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  // The third element has no position and is dropped without an error: 5 functions on oxygen and 1
  // on the hydrogen. Callers that need equal lengths must check them beforehand.
  EXPECT_EQ(b.n_basis, 6u);
  EXPECT_EQ(b.function_atom.back(), 1u);
  const BasisSet empty = basis::build_sto3g_basis({}, {});
  EXPECT_EQ(empty.n_basis, 0u);
  EXPECT_TRUE(empty.functions.empty() && empty.shells.empty() && empty.function_atom.empty());
}

TEST(ScfBasis, QmMoleculeConvertsAngstromToBohr) {
  const std::vector<uint8_t> el{6};
  const std::vector<Vec3> pos{{1.0, 0.0, -1.5}};
  const QmMolecule m = QmMolecule::create(el, pos, -2);
  EXPECT_EQ(m.positions[0][0], 1.8897259886);
  EXPECT_EQ(m.positions[0][1], 0.0);
  // The literal is the rounded double of −1.5 times the factor. Exact comparison pins both the
  // constant and the single multiplication.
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
    EXPECT_LE(std::fabs(boys::boys_function(n, t) - ref), tol * ref) << "n=" << n << " T=" << t;
    // Five slots for orders 0 to 4, so the reference rows read here may not go beyond n = 4.
    std::array<double, 5> all{};
    boys::boys_values(4, t, all);
    // One call fills orders 0 to 4, whose loose windows run from 30–31.5 up to 34–35.5. The
    // tolerance is widened over their whole span.
    const double tol_all = (t > 30.0 && t < 35.5) ? 4e-11 : 1e-12;
    EXPECT_LE(std::fabs(all[n] - ref), tol_all * ref) << "values n=" << n << " T=" << t;
  }
  // 5e-11 lies below the 1e-10 threshold, so the result is exactly the limit 1/(2·3 + 1) = 1/7.
  EXPECT_EQ(boys::boys_function(3, 5e-11), 1.0 / 7.0);
  EXPECT_EQ(boys::boys_function(0, 0.0), 1.0);
}

// ---- one-electron integrals ----

TEST(ScfOneElectron, HydrogenSelfOverlapIsNotRenormalised) {
  const std::vector<uint8_t> el{1};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  // Σ_ij c_i c_j N_i N_j (π/(α_i + α_j))^(3/2): the published contraction is
  // normalised to its eight digits, and nothing rescales it to exactly 1.
  EXPECT_NEAR(overlap_matrix::contracted_overlap(b.functions[0], b.functions[0]), 0.9999999908898001, 1e-14);
  // Atoms without basis functions give 0×0 matrices rather than an error.
  const CoreMatrices empty = core_matrices::build_core_matrices(BasisSet{}, el, pos);
  EXPECT_EQ(empty.overlap.rows(), 0);
  EXPECT_EQ(empty.n_basis, 0u);
}

TEST(ScfOneElectron, AttractionOfAnOffCentreChargeIsOddInItsPosition) {
  const std::vector<uint8_t> c{6};
  const std::vector<Vec3> origin{{0, 0, 0}};
  const BasisSet b = basis::build_sto3g_basis(c, origin);
  const auto v = [&](double x) {
    // Functions 1 and 2 are the carbon 2s and 2px. Their product is odd in x, so moving a unit
    // charge from x to −x changes only the sign of the integral.
    return nuclear_matrix::contracted_point_charge(b.functions[1], b.functions[2], 1.0, Vec3{x, 0, 0});
  };
  // Without this the antisymmetry check below would also pass if the integral were zero
  // everywhere.
  EXPECT_GT(std::fabs(v(1.0)), 1e-3);
  EXPECT_NEAR(v(1.0), -v(-1.0), 1e-14);
  // A charge at the product centre: T = 0 and F_n = 1/(2n+1).
  EXPECT_GT(nuclear_matrix::contracted_point_charge(b.functions[0], b.functions[0], 1.0, Vec3{0, 0, 0}), 0.0);
}

TEST(ScfOneElectron, HermiteCoefficientsOfAnSpPair) {
  // E^{1,1} = (pa·pb + 1/(2p), (pa + pb)/(2p), 1/(2p)²).
  const auto e = nuclear_matrix::hermite_coefficients(1, 1, 0.3, -0.2, 1.7);
  // One coefficient for each order from 0 to 1 + 1. With p = 1.7 they are −0.06 + 0.2941 = 0.2341,
  // then 0.1/3.4 = 0.0294, then 0.0865.
  ASSERT_EQ(e.size(), 3u);
  EXPECT_NEAR(e[0], 0.3 * -0.2 + 1.0 / 3.4, 1e-15);
  EXPECT_NEAR(e[1], 0.1 / 3.4, 1e-15);
  EXPECT_NEAR(e[2], 1.0 / (3.4 * 3.4), 1e-15);
}

// Holds no state; it only carries the molecule name, so that each molecule runs and fails as a
// test of its own.
class ScfIntegralsVsPyscf : public ::testing::TestWithParam<const char*> {};

TEST_P(ScfIntegralsVsPyscf, OneAndTwoElectronMatricesMatch) {
  const std::string name = GetParam();
  const Atoms a = reference_atoms(name);
  const auto& ref = reference()["integrals"][name];
  const BasisSet b = basis::build_sto3g_basis(a.elements, a.bohr);
  const size_t n = b.n_basis;
  // Fatal, because the flat reference arrays below are indexed with n; a different size would pair
  // up the wrong entries.
  ASSERT_EQ(n, ref["n"].get<size_t>());
  const CoreMatrices core = core_matrices::build_core_matrices(b, a.elements, a.bohr);
  // PySCF normalises each contraction; ours are not, so compare S_ij/√(S_ii S_jj).
  std::vector<double> scale(n);
  // The scaling is needed at this tolerance: the hydrogen self-overlap falls short of 1 by about
  // 9e-9, well above the 1e-10 allowed below.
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
      // The sum is taken from the unscaled matrices and must hold to the last bit.
      EXPECT_EQ(core.core_hamiltonian(i, j), core.kinetic(i, j) + core.nuclear(i, j));
    }
  EXPECT_LT(worst, 1e-10) << name;
  const auto eri = two_electron::build_eri_tensor(b);
  ASSERT_TRUE(eri.has_value());
  const auto eri_ref = ref["eri_canonical"].get<std::vector<double>>();
  // Runs through the reference list in the order it was written, so it may advance only for
  // quartets that pass the filter below. Changing the nesting of the loops would misalign the two.
  size_t idx = 0;
  worst = 0.0;
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j <= i; ++j)
      for (size_t k = 0; k < n; ++k)
        for (size_t l = 0; l <= k; ++l) {
          // Keeps one of each set of symmetric quartets: i ≥ j, k ≥ l, and pair ij not before pair
          // kl. As j < n, i·n + j orders pairs by i, then j. Water's 7 functions give 28 pairs and
          // 28·29/2 = 406 values.
          if (i * n + j < k * n + l) continue;
          // The integral is linear in each of its four functions, so it takes four normalisation
          // factors where a matrix element takes two.
          const double v = (*eri)(i, j, k, l) * scale[i] * scale[j] * scale[k] * scale[l];
          worst = std::max(worst, rel_err(v, eri_ref[idx++]));
        }
  // Catches a reference list longer than the loop used, which the comparison alone would miss.
  EXPECT_EQ(idx, eri_ref.size());
  EXPECT_LT(worst, 1e-10) << name;
}

// Each name must be a key under both "molecules" and "integrals" in the reference file.
INSTANTIATE_TEST_SUITE_P(Molecules, ScfIntegralsVsPyscf,
                         ::testing::Values("water", "methane", "hydrogen_sulfide", "phosphine", "hydrogen_chloride"));

// ---- two-electron table ----

TEST(ScfTwoElectron, EmptyAndSingleFunctionTables) {
  const auto none = two_electron::build_eri_tensor(BasisSet{});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->n, 0u);
  EXPECT_TRUE(none->values.empty());
  const std::vector<uint8_t> el{1};
  const std::vector<Vec3> pos{{0.3, 0, 0}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  // The smallest table that is not empty, built by the parallel routine: one function leaves a
  // single entry to compute.
  const auto one = two_electron::build_eri_tensor_parallel(b);
  ASSERT_TRUE(one.has_value());
  ASSERT_EQ(one->values.size(), 1u);
  const auto& f = b.functions[0];
  EXPECT_NEAR(one->values[0], two_electron::contracted_eri(f, f, f, f), 1e-14);
}

TEST(ScfTwoElectron, TableMatchesThePlainIntegralAndHoldsEightIdenticalCopies) {
  const Atoms a = reference_atoms("hydrogen_sulfide");
  const BasisSet b = basis::build_sto3g_basis(a.elements, a.bohr);
  const auto eri = two_electron::build_eri_tensor(b);
  ASSERT_TRUE(eri.has_value());
  const size_t n = b.n_basis;
  // Compares bit patterns, which also tell 0.0 from −0.0. The copies must come from one computed
  // value; evaluating a permuted quartet again could round differently.
  const auto bits = [&](size_t i, size_t j, size_t k, size_t l) {
    uint64_t u;
    const double v = (*eri)(i, j, k, l);
    std::memcpy(&u, &v, 8);
    return u;
  };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      for (size_t k = 0; k < n; ++k)
        for (size_t l = 0; l < n; ++l) {
          const uint64_t x = bits(i, j, k, l);
          // The seven comparisons cover swapping within the first pair, within the second,
          // exchanging the pairs, and their combinations; with the entry itself that makes eight.
          ASSERT_EQ(x, bits(j, i, k, l));
          ASSERT_EQ(x, bits(i, j, l, k));
          ASSERT_EQ(x, bits(j, i, l, k));
          ASSERT_EQ(x, bits(k, l, i, j));
          ASSERT_EQ(x, bits(l, k, i, j));
          ASSERT_EQ(x, bits(k, l, j, i));
          ASSERT_EQ(x, bits(l, k, j, i));
        }
  // Every entry of a smaller table against the plain evaluation: the table is
  // not zero-filled, so an entry the builder missed would hold garbage.
  const Atoms w = reference_atoms("water");
  const BasisSet bw = basis::build_sto3g_basis(w.elements, w.bohr);
  const auto table = two_electron::build_eri_tensor_parallel(bw);
  ASSERT_TRUE(table.has_value());
  const auto& g = bw.functions;
  for (size_t i = 0; i < bw.n_basis; ++i)
    for (size_t j = 0; j < bw.n_basis; ++j)
      for (size_t k = 0; k < bw.n_basis; ++k)
        for (size_t l = 0; l < bw.n_basis; ++l) {
          const double plain = two_electron::contracted_eri(g[i], g[j], g[k], g[l]);
          // A tolerance, not bit equality, since the table and the plain routine need not round
          // alike. It is relative for values above 1 and absolute below.
          ASSERT_NEAR((*table)(i, j, k, l), plain, 1e-13 * std::max(1.0, std::fabs(plain)));
        }
}

TEST(ScfTwoElectron, SerialAndParallelTablesAreByteIdentical) {
  const Atoms a = reference_atoms("phosphine");
  const BasisSet b = basis::build_sto3g_basis(a.elements, a.bohr);
  const auto serial = two_electron::build_eri_tensor(b);
  ASSERT_TRUE(serial.has_value());
  for (const size_t threads : {1u, 2u, 8u}) {
    // Declared outside the pool so that the table outlives it. On an unparenthesised member,
    // decltype gives the declared type without the const of serial, so the lambda can assign to
    // it.
    decltype(serial->values) values;
    platform::with_pool(threads, [&] { values = two_electron::build_eri_tensor_parallel(b)->values; });
    // Must be fatal and come first, or memcmp could read past the end of a shorter table.
    ASSERT_EQ(values.size(), serial->values.size());
    // Byte identity means the result may not depend on how the work is split, so a parallel sum
    // gathered in varying order would break it.
    EXPECT_EQ(std::memcmp(values.data(), serial->values.data(), values.size() * sizeof(double)), 0) << threads;
  }
}

TEST(ScfTwoElectron, OneCentreSymmetries) {
  const std::vector<uint8_t> el{6};
  const std::vector<Vec3> pos{{0, 0, 0}};
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  const auto& f = b.functions;  // 1s 2s 2px 2py 2pz
  // A single px among s functions makes the integrand odd in x, so the integral vanishes.
  EXPECT_NEAR(two_electron::contracted_eri(f[2], f[1], f[1], f[1]), 0.0, 1e-15);
  // On one centre the axes are interchangeable, so the repulsion of px² with py² equals that of
  // py² with pz².
  EXPECT_NEAR(two_electron::contracted_eri(f[2], f[2], f[3], f[3]), two_electron::contracted_eri(f[3], f[3], f[4], f[4]),
              1e-14);
  const std::vector<uint8_t> h2{1, 1};
  const std::vector<Vec3> ph2{{0, 0, 0}, {0, 0, 1.4}};
  const BasisSet bh = basis::build_sto3g_basis(h2, ph2);
  const auto e = two_electron::build_eri_tensor(bh);
  ASSERT_TRUE(e.has_value());
  // The first two indices describe one charge cloud and the last two the other. Clouds on the same
  // atom repel most, those on different atoms less, and each overlap cloud 0·1 that replaces an
  // atomic one lowers the value further.
  EXPECT_GT((*e)(0, 0, 0, 0), (*e)(0, 0, 1, 1));
  EXPECT_GT((*e)(0, 0, 1, 1), (*e)(0, 0, 0, 1));
  EXPECT_GT((*e)(0, 0, 0, 1), (*e)(0, 1, 0, 1));
  EXPECT_GT((*e)(0, 1, 0, 1), 0.0);
}

TEST(ScfTwoElectron, SizeCapRefusesBeforeAllocating) {
  // 152⁴ doubles take 4,270,358,528 bytes, just under 4 GiB; 153⁴ would take 4,383,850,248, just
  // over.
  EXPECT_FALSE(two_electron::eri_size_error(152).has_value());
  EXPECT_EQ(two_electron::eri_size_error(153).value(),
            "too many basis functions for in-memory two-electron integrals: 153 (at most 152)");
  // (2⁴⁰)⁴ = 2¹⁶⁰ wraps to 0 in 64 bits, so a check on the plain product would let this size
  // through.
  EXPECT_TRUE(two_electron::eri_size_error(size_t{1} << 40).has_value());  // n⁴ overflows
  // Parentheses matter: this is 18 chlorine atoms, while braces would make a list of the two
  // numbers 18 and 17. At 9 functions each they give 162, above the cap.
  std::vector<uint8_t> el(18, 17);
  std::vector<Vec3> pos;
  for (int i = 0; i < 18; ++i) pos.push_back({4.0 * i, 0, 0});
  const BasisSet b = basis::build_sto3g_basis(el, pos);
  ASSERT_EQ(b.n_basis, 162u);
  const auto t = two_electron::build_eri_tensor(b);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), "too many basis functions for in-memory two-electron integrals: 162 (at most 152)");
  // The parallel builder must enforce the cap as well as the serial one.
  EXPECT_FALSE(two_electron::build_eri_tensor_parallel(b).has_value());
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
    // The bound is the square root of the integral of a pair with itself, so its square must give
    // that integral back within about two rounding steps. Products of two such bounds limit the
    // general integral, which is what makes them usable for screening.
    EXPECT_NEAR(q * q, self, 4e-16 * self);
  }
  const Vec3 o{0, 0, 0};
  // With unit exponents on one centre both pair exponents are 2 and the Boys factor is 1, so
  // 2π^(5/2)/(2·2·√4) leaves the constant 2π^(5/2) over 8.
  EXPECT_EQ(two_electron::eri_ssss(1, o, 1, o, 1, o, 1, o), 34.98683665524972 / 8.0);
}
