// Extended Hückel: parameters, basis, overlap, Hamiltonian and solver.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/params.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::qm::eht {
namespace {

using U8 = std::vector<uint8_t>;

const std::vector<Vec3> kMethane = {
    {0, 0, 0}, {0.629, 0.629, 0.629}, {-0.629, -0.629, 0.629}, {-0.629, 0.629, -0.629}, {0.629, -0.629, -0.629}};

// ---------------------------------------------------------------- support

struct SupportCase {
  // Input as a caller may give it, unsorted and with repeats. The three expected lists below hold
  // each element once, in ascending order.
  U8 elements;
  U8 supported, provisional, unsupported;
  std::vector<std::string> warnings;
  EhtSupportLevel level;
};

class SupportTest : public testing::TestWithParam<SupportCase> {};

TEST_P(SupportTest, ClassifiesDistinctSortedElementsWithExactWarnings) {
  const auto& c = GetParam();
  const EhtSupport s = eht_support(c.elements);
  EXPECT_EQ(s.supported_elements, c.supported);
  EXPECT_EQ(s.provisional_elements, c.provisional);
  EXPECT_EQ(s.unsupported_elements, c.unsupported);
  EXPECT_EQ(s.warnings, c.warnings);
  EXPECT_EQ(s.level, c.level);
  // The case has no field for this flag: it is expected to be true exactly when some element is
  // provisional.
  EXPECT_EQ(s.has_transition_metals, !c.provisional.empty());
}

// The warnings are compared as whole strings, so the wording and the "[26, 29]" list format are
// part of what callers get.
const std::string kTm2629 =
    "Transition-metal EHT parameters are provisional for elements [26, 29]; results should be treated as "
    "experimental until benchmark calibration is completed.";
// Also used by ErrorsInTheirOrder, where the solver's error text starts with this warning.
const std::string kTm26 =
    "Transition-metal EHT parameters are provisional for elements [26]; results should be treated as "
    "experimental until benchmark calibration is completed.";

// An empty list counts as Supported. In {29, 26, 6, 26} the second 26 is dropped. In {26, 2, 54}
// the provisional iron still gives its own warning, placed first, but the unsupported elements
// decide the level. Atomic number 0 is reported as unsupported, not skipped.
INSTANTIATE_TEST_SUITE_P(
    Eht, SupportTest,
    testing::Values(SupportCase{{}, {}, {}, {}, {}, EhtSupportLevel::Supported},
                    SupportCase{{6, 1, 1, 8, 6}, {1, 6, 8}, {}, {}, {}, EhtSupportLevel::Supported},
                    SupportCase{{29, 26, 6, 26}, {6}, {26, 29}, {}, {kTm2629}, EhtSupportLevel::Experimental},
                    SupportCase{{26, 2, 54},
                                {},
                                {26},
                                {2, 54},
                                {kTm26, "No EHT parameters are available for elements [2, 54]."},
                                EhtSupportLevel::Unsupported},
                    SupportCase{{81, 0, 57, 6},
                                {6},
                                {},
                                {0, 57, 81},
                                {"No EHT parameters are available for elements [0, 57, 81]."},
                                EhtSupportLevel::Unsupported}));

TEST(EhtParams, ExactlyFortyOneElementsHaveParametersAndElectrons) {
  int filled = 0;
  // The counter is wider than uint8_t on purpose: an 8-bit one would wrap from 255 to 0 and the
  // loop would never end.
  for (unsigned z = 0; z <= 255; ++z) {
    const auto zz = static_cast<uint8_t>(z);
    const bool has = has_eht_params(zz) != nullptr;
    filled += has;
    // Parameters and electron count have to come together. An element with only one of them would
    // either bring electrons without orbitals or orbitals without electrons.
    EXPECT_EQ(has, eht_valence_electrons(zz) > 0) << z;
    if (has) {
      // The entry must carry the number it was looked up by, which catches a table whose rows have
      // shifted.
      EXPECT_EQ(has_eht_params(zz)->z, z);
    }
  }
  EXPECT_EQ(filled, 41);
  EXPECT_EQ(eht_valence_electrons(80), 12u);
  EXPECT_EQ(eht_valence_electrons(57), 0u);
  EXPECT_EQ(to_string(EhtSupportLevel::Experimental), "Experimental");
}

// ---------------------------------------------------------------- basis

std::vector<std::string> labels(const std::vector<EhtBasisFunction>& b) {
  std::vector<std::string> out;
  for (const auto& f : b) out.push_back(f.label);
  return out;
}

TEST(EhtBasis, MethaneLabelsCentresAndCarbonPrimitives) {
  const auto b = build_basis(U8{6, 1, 1, 1, 1}, kMethane);
  // Functions follow the atom order, and within carbon the order 2s, 2px, 2py, 2pz. Other tests
  // index into the basis by these places, for example 1 for C_2px and 4 for the first hydrogen.
  EXPECT_EQ(labels(b), (std::vector<std::string>{"C_2s", "C_2px", "C_2py", "C_2pz", "H_1s", "H_1s", "H_1s", "H_1s"}));
  // Index 5 is the second hydrogen, atom 2, with y = −0.629 Å. Centres are stored in bohr, and the
  // exact comparison holds only if the conversion is one multiplication by this factor.
  EXPECT_EQ(b[5].center[1], -0.629 * 1.8897259885789233);
  EXPECT_EQ(b[5].atom_index, 2u);
  // Stewart's 2s STO-3G fit (J. Chem. Phys. 52, 431 (1970)), exponents × ζ².
  const double z2 = 1.625 * 1.625;
  // Each pair is (coefficient, exponent). The comparison below is exact, so the library has to
  // round the scaled exponents just as the product with z2 does here.
  const std::vector<std::pair<double, double>> c2s = {
      {-0.05994474934, 2.581578398 * z2}, {0.5960385398, 0.1567622104 * z2}, {0.4581786291, 0.06018332272 * z2}};
  EXPECT_EQ(b[0].primitives, c2s);
  // For p functions m numbers the real components x, y, z as −1, 0, 1. So 2py has m = 0 and 2pz
  // has m = 1, unlike the usual convention where m = 0 lies along z.
  EXPECT_EQ(b[2].m, 0);
  EXPECT_EQ(b[3].m, 1);
}

TEST(EhtBasis, DBlockFunctionsAndExponentFactors) {
  const auto fe = build_basis(U8{26}, std::vector<Vec3>{{0, 0, 0}});
  EXPECT_EQ(labels(fe), (std::vector<std::string>{"Fe_4s", "Fe_4px", "Fe_4py", "Fe_4pz", "Fe_3dxy", "Fe_3dxz",
                                                  "Fe_3dyz", "Fe_3dx2-y2", "Fe_3dz2"}));
  // The d components are numbered −2 to 2 in the label order above, which makes the last one, dz2,
  // m = 2.
  EXPECT_EQ(fe[8].m, 2);
  const auto pt = build_basis(U8{78}, std::vector<Vec3>{{0, 0, 0}});
  // 6s and 6p take the six-term expansion instead of staying empty.
  ASSERT_EQ(pt[0].primitives.size(), 6u);
  // The exponent for ζ = 1 is scaled by ζ² = 2.554² ≈ 6.523, giving about 3.783. Index 0 is the 6s
  // function and index 3, checked below, is the last of the three 6p functions.
  EXPECT_DOUBLE_EQ(pt[0].primitives[0].second, 2.554 * 2.554 * 0.5800292686);
  EXPECT_EQ(pt[0].primitives[4].first, 1.332494651);
  ASSERT_EQ(pt[3].primitives.size(), 6u);
  EXPECT_DOUBLE_EQ(pt[3].primitives[5].second, 2.554 * 2.554 * 0.01882221321);
}

struct DShellCase {
  uint8_t z;
  double zeta;
  std::array<std::pair<double, double>, 3> published;  // (coefficient, exponent) for ζ = 1
};

class DShellTest : public testing::TestWithParam<DShellCase> {};

// 3d, 4d and 5d each take their own STO-3G row (Stewart 1970), scaled by ζ²
// alone: no shared d row stretched by a per-shell factor.
TEST_P(DShellTest, TakesItsOwnPublishedRowScaledByZetaSquared) {
  const auto& c = GetParam();
  const auto b = build_basis(U8{c.z}, std::vector<Vec3>{{0, 0, 0}});
  // One s, three p and five d functions. The d functions then sit at indices 4 to 8, which the
  // loop reads without a further check.
  ASSERT_EQ(b.size(), 9u);
  const double z2 = c.zeta * c.zeta;
  // All five components must carry the same row, since they differ only in their angular part.
  for (size_t f = 4; f < 9; ++f) {
    ASSERT_EQ(b[f].primitives.size(), 3u) << b[f].label;
    for (size_t p = 0; p < 3; ++p) {
      EXPECT_EQ(b[f].primitives[p].first, c.published[p].first) << b[f].label;
      // For iron, ζ² = 5.35² = 28.6225, so the first exponent 0.5229112225 becomes about 14.967.
      // Coefficients stay as published because scaling the radius does not change them.
      EXPECT_EQ(b[f].primitives[p].second, c.published[p].second * z2) << b[f].label;
    }
  }
}

constexpr std::array<std::pair<double, double>, 3> k3d = {
    {{0.168659606, 0.5229112225}, {0.5847984817, 0.1639595876}, {0.4056779523, 0.06386630021}}};
constexpr std::array<std::pair<double, double>, 3> k4d = {
    {{0.2308552718, 0.1777717219}, {0.6042409177, 0.0804064735}, {0.2595768926, 0.03949855551}}};
constexpr std::array<std::pair<double, double>, 3> k5d = {
    {{-0.02010175008, 0.491335295}, {0.5899370608, 0.07329090601}, {0.465844596, 0.0359420929}}};

// Elements 41 and 46 share the 4d row, and 73 and 78 the 5d row, each with a different ζ. A scale
// factor other than ζ² could not satisfy both members of a pair.
INSTANTIATE_TEST_SUITE_P(Eht, DShellTest,
                         testing::Values(DShellCase{26, 5.35, k3d}, DShellCase{41, 4.08, k4d},
                                         DShellCase{46, 5.983, k4d}, DShellCase{73, 4.762, k5d},
                                         DShellCase{78, 6.013, k5d}));

// Each function is the Slater orbital r^(n−1) e^(−ζr) it stands for, up to
// the fit: the angular parts agree, so the overlap is the radial integral
// ∫ R_nζ(r) Σ_k c_k N_k r^l e^(−α_k r²) r² dr. Both integrands and their first
// derivatives vanish at r = 0 and are negligible (below 1e-15) at the far end, so the
// trapezoidal rule on 40000 steps is accurate far beyond the 1e-4 asked.
struct RadialOverlaps {
  // Overlap of the contraction with its Slater orbital, which approaches 1 for a good fit.
  double with_slater = 0.0;
  // Overlap of the contraction with itself, which is 1 when its coefficients are normalised.
  double self = 0.0;
};

RadialOverlaps radial_overlaps(const EhtBasisFunction& f) {
  const int n = f.n, l = f.l;
  // The radial norm is (2ζ)^(n+1/2) / √((2n)!), with tgamma(2n + 1) standing for (2n)!. For n = 1
  // and ζ = 1 this gives 2^1.5 / √2 = 2, the factor of the 1s orbital 2e^(−r).
  const double slater_norm = std::pow(2.0 * f.zeta, n + 0.5) / std::sqrt(std::tgamma(2.0 * n + 1.0));
  std::vector<double> norms;
  // The coefficients refer to normalised primitives, so each Gaussian needs its own radial norm,
  // from N² = 2(2α)^(l+3/2) / Γ(l+3/2).
  for (const auto& [c, alpha] : f.primitives)
    norms.push_back(std::sqrt(2.0 * std::pow(2.0 * alpha, l + 1.5) / std::tgamma(l + 1.5)));
  // The range scales with 1/ζ, so every orbital is cut at the same relative tail, e^(−60) ≈ 9e-27,
  // and sampled with the same relative step of 0.0015/ζ.
  const double r_max = 60.0 / f.zeta;
  constexpr int kSteps = 40000;
  const double h = r_max / kSteps;
  RadialOverlaps o;
  // Both end points are left out. The trapezoidal rule gives them half weight, but their terms are
  // zero at r = 0 and negligible at r_max.
  for (int i = 1; i < kSteps; ++i) {
    const double r = i * h;
    double g = 0.0;
    // The Gaussians carry r^l where the Slater orbital has r^(n−1). A 2s function is therefore
    // fitted with plain e^(−αr²) terms, and the dip at the nucleus has to come from a coefficient
    // of opposite sign.
    for (size_t k = 0; k < f.primitives.size(); ++k)
      g += f.primitives[k].first * norms[k] * std::pow(r, l) * std::exp(-f.primitives[k].second * r * r);
    const double slater = slater_norm * std::pow(r, n - 1) * std::exp(-f.zeta * r);
    o.with_slater += h * r * r * slater * g;
    o.self += h * r * r * g * g;
  }
  return o;
}

std::vector<uint8_t> parameterised_elements() {
  std::vector<uint8_t> out;
  // The bound decides which elements get a fit test. If parameters are ever added above 80, it has
  // to be raised with them.
  for (unsigned z = 1; z <= 80; ++z)
    if (has_eht_params(static_cast<uint8_t>(z)) != nullptr) out.push_back(static_cast<uint8_t>(z));
  return out;
}

class SlaterFitTest : public testing::TestWithParam<uint8_t> {};

// A fit that overlaps its Slater orbital by 0.9 shrinks every bonding splitting;
// published three-term fits reach 0.9998 and better.
TEST_P(SlaterFitTest, EveryFunctionOverlapsItsSlaterOrbitalAtLeast0999) {
  const auto b = build_basis(U8{GetParam()}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_FALSE(b.empty());
  for (const EhtBasisFunction& f : b) {
    // With m counted from −l, the functions kept are s, py and dyz. Iron is thus tested on Fe_4s,
    // Fe_4py and Fe_3dyz instead of on all nine.
    if (f.l > 0 && f.m != 0) continue;  // one component per shell: the radial part is shared
    const RadialOverlaps o = radial_overlaps(f);
    EXPECT_GE(o.with_slater, 0.999) << f.label;
    // This check gives the one above its meaning: a contraction that is too large overall would
    // raise with_slater without fitting any better.
    EXPECT_NEAR(o.self, 1.0, 1e-4) << f.label;
  }
}

INSTANTIATE_TEST_SUITE_P(Eht, SlaterFitTest, testing::ValuesIn(parameterised_elements()));

TEST(EhtBasis, SkipsAtomsWithoutParametersAndUnpairedTrailingEntries) {
  // Helium has no parameters and adds nothing, which leaves carbon's four functions.
  EXPECT_EQ(build_basis(U8{6, 2}, std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}).size(), 4u);
  // The second element has no position, so the shorter list sets the length. The solver is
  // stricter and refuses such input itself.
  EXPECT_EQ(build_basis(U8{6, 1}, std::vector<Vec3>{{0, 0, 0}}).size(), 4u);
  EXPECT_TRUE(build_basis(U8{2, 54}, std::vector<Vec3>{{0, 0, 0}, {1, 0, 0}}).empty());
}

TEST(EhtBasis, ContractionTakesEachMagneticComponentsMonomials) {
  // Carbon's p functions are x, y, z for m = −1, 0, 1; iron's d functions xy,
  // xz, yz, √3/2 (x² − y²) and z² − (x² + y²)/2 for m = −2 … 2.
  const auto c = build_basis(U8{6}, std::vector<Vec3>{{0, 0, 0}});
  ASSERT_EQ(c.size(), 4u);
  for (int k = 0; k < 3; ++k) {
    // Index 0 is the 2s function, so k = 0, 1, 2 reaches 2px, 2py and 2pz.
    const auto terms = contraction(c[1 + static_cast<size_t>(k)]).terms;
    ASSERT_EQ(terms.size(), 1u) << c[1 + static_cast<size_t>(k)].label;
    const std::array<int, 3> powers{terms[0].i, terms[0].j, terms[0].k};
    // The comparisons become 0 or 1, so k = 1 expects the powers {0, 1, 0}, the monomial y.
    const std::array<int, 3> expected{k == 0, k == 1, k == 2};
    EXPECT_EQ(powers, expected);
  }
  const auto fe = build_basis(U8{26}, std::vector<Vec3>{{0, 0, 0}});
  const auto d = std::ranges::find(fe, std::string("Fe_3dxy"), &EhtBasisFunction::label) - fe.begin();
  // If the label were missing, find would return the end and d would equal the size, so this also
  // stops the reads at d + 3 and d + 4. For iron d is 4, and 4 + 5 = 9 just fits.
  ASSERT_LE(d + 5, std::ssize(fe));
  const auto xy = contraction(fe[d]).terms;
  ASSERT_EQ(xy.size(), 1u);
  const std::array<int, 3> xy_powers{xy[0].i, xy[0].j, xy[0].k};
  EXPECT_EQ(xy_powers, (std::array<int, 3>{1, 1, 0}));
  const auto x2y2 = contraction(fe[d + 3]).terms;
  ASSERT_EQ(x2y2.size(), 2u);
  EXPECT_DOUBLE_EQ(x2y2[0].coefficient, std::sqrt(3.0) / 2.0);
  EXPECT_EQ(x2y2[1].coefficient, -x2y2[0].coefficient);
  const auto z2 = contraction(fe[d + 4]).terms;
  ASSERT_EQ(z2.size(), 3u);
  // The checks depend on the order of the terms: one with factor −1/2 comes first and the z² term
  // comes last.
  EXPECT_EQ(z2[0].coefficient, -0.5);
  EXPECT_EQ(z2[2].k, 2);
  // The exponents are the basis function's own, already scaled by ζ².
  const auto s = contraction(c[0]);
  // The contraction splits the (coefficient, exponent) pairs into two parallel arrays, and index p
  // must still name the same primitive in both.
  ASSERT_EQ(s.alpha.size(), c[0].primitives.size());
  for (size_t p = 0; p < s.alpha.size(); ++p) {
    EXPECT_EQ(s.alpha[p], c[0].primitives[p].second);
    EXPECT_EQ(s.coefficient[p], c[0].primitives[p].first);
  }
}

// ---------------------------------------------------------------- overlap

TEST(EhtOverlap, SmallCasesAndSameCentreOrthogonality) {
  const auto one = overlap::build_overlap_matrix(build_basis(U8{1}, std::vector<Vec3>{{0, 0, 0}}));
  ASSERT_EQ(one.rows(), 1);
  // The comparison is exact because the diagonal is expected to be 1.0 itself. The contraction's
  // own norm is only tested to 1e-4 further up.
  EXPECT_EQ(one(0, 0), 1.0);
  // An empty basis gives an empty matrix, not an error.
  EXPECT_EQ(overlap::build_overlap_matrix({}).rows(), 0);

  // Two iron atoms on one point: different angular parts do not overlap.
  const auto fe2 = build_basis(U8{26, 26}, std::vector<Vec3>{{0.1, 0.2, 0.3}, {0.1, 0.2, 0.3}});
  const auto s = overlap::build_overlap_matrix(fe2);
  // Rows 0 to 8 belong to the first iron and columns 9 to 17 to the second, so i and i + 9 are the
  // same function on both atoms. Those pairs are left out because they do overlap.
  for (int i = 0; i < 9; ++i)
    for (int j = 9; j < 18; ++j)
      if (i + 9 != j) {
        EXPECT_NEAR(s(i, j), 0.0, 1e-14) << fe2[i].label << " " << fe2[j].label;
      }
  // Each of the five d functions has the norm of its contraction: x²−y² and
  // z² are normalised like xy, xz and yz.
  for (int k = 5; k < 9; ++k) EXPECT_NEAR(s(k, k + 9), s(4, 13), 1e-14) << fe2[k].label;
}

TEST(EhtOverlap, PSOverlapChangesSignWhenAtomsSwapSides) {
  // Only x changes sign. The fixed y offset of 0.2 keeps the two geometries mirror images, so the
  // overlap must keep its size and only flip.
  auto s_of = [](double x) {
    const auto b = build_basis(U8{6, 1}, std::vector<Vec3>{{0, 0, 0}, {x, 0.2, 0}});
    return overlap::build_overlap_matrix(b)(1, 4);  // C_2px with H_1s
  };
  // With hydrogen on the +x side, its 1s function meets the positive lobe of 2px.
  EXPECT_GT(s_of(1.1), 0.0);
  EXPECT_NEAR(s_of(-1.1), -s_of(1.1), 1e-15);
}

nlohmann::json load_reference() {
  // If the file cannot be opened, the stream is empty and the parse throws. That happens while the
  // test parameters are being built, before a test body runs.
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/eht_reference.json");
  return nlohmann::json::parse(in);
}

struct RefMolecule {
  // Becomes the suffix of the test name, so it must be unique and made only of letters, digits and
  // underscores.
  std::string name;
  U8 elements;
  std::vector<Vec3> positions;
  // Holds n × n values, where n is the size of the basis that build_basis makes for this molecule,
  // in the same function order.
  std::vector<double> overlap;  // row-major
  std::vector<double> energies;
  size_t n_electrons;
};

std::vector<RefMolecule> reference_molecules() {
  std::vector<RefMolecule> out;
  const nlohmann::json data = load_reference();
  for (const auto& m : data["molecules"]) {
    RefMolecule r;
    r.name = m["name"].get<std::string>();
    r.elements = m["elements"].get<U8>();
    for (const auto& p : m["positions"]) r.positions.push_back({p[0], p[1], p[2]});
    r.overlap = m["overlap"].get<std::vector<double>>();
    r.energies = m["energies"].get<std::vector<double>>();
    r.n_electrons = m["n_electrons"].get<size_t>();
    out.push_back(std::move(r));
  }
  return out;
}

class EhtReferenceTest : public testing::TestWithParam<RefMolecule> {};

// Overlaps from PySCF's integral code (tests/data, scripts/reference/eht_reference.py).
TEST_P(EhtReferenceTest, OverlapMatchesIndependentIntegrals) {
  const auto& m = GetParam();
  const auto s = overlap::build_overlap_matrix(build_basis(m.elements, m.positions));
  const auto n = static_cast<size_t>(s.rows());
  // Guards the index i * n + j below and also catches a basis of another size. Methane has n = 8
  // and needs 64 values, with element (1, 4) at 1 · 8 + 4 = 12.
  ASSERT_EQ(n * n, m.overlap.size());
  for (size_t i = 0; i < n; ++i)
    for (size_t j = 0; j < n; ++j)
      EXPECT_NEAR(s(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)), m.overlap[i * n + j], 1e-10)
          << i << "," << j;
}

// Orbital energies from the generalised eigenproblem solved by scipy.
TEST_P(EhtReferenceTest, OrbitalEnergiesMatchGeneralisedEigenproblem) {
  const auto& m = GetParam();
  const auto r = solve_eht(m.elements, m.positions);
  // The streamed part is evaluated only when the assertion fails, so error() is not called on a
  // result that holds a value.
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->energies.size(), m.energies.size());
  // Levels are compared by position, so both lists must be sorted the same way. FrontierTest
  // checks that the solver's list is ascending.
  for (size_t k = 0; k < m.energies.size(); ++k) EXPECT_NEAR(r->energies[k], m.energies[k], 1e-9) << k;
  EXPECT_EQ(r->n_electrons, m.n_electrons);
}

INSTANTIATE_TEST_SUITE_P(Eht, EhtReferenceTest, testing::ValuesIn(reference_molecules()),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------- solver

TEST(EhtSolver, HydrogenMoleculeFollowsTheTwoLevelFormula) {
  const U8 el{1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0, 0, 0.74}};
  const double s = overlap::build_overlap_matrix(build_basis(el, pos))(0, 1);
  EXPECT_GT(s, 0.0);
  EXPECT_LT(s, 1.0);
  const auto r = solve_eht(el, pos);
  ASSERT_TRUE(r.has_value());
  const double alpha = -13.6;
  ASSERT_EQ(r->energies.size(), 2u);
  // With H₁₂ = 1.75·α·s the 2 × 2 problem has the solutions (α ± H₁₂) / (1 ± s). For s = 0.6 these
  // would be −13.6 · 2.05 / 1.6 = −17.425 and −13.6 · (−0.05) / 0.4 = 1.7, so the upper level
  // rises more than the lower one falls.
  EXPECT_NEAR(r->energies[0], alpha * (1 + 1.75 * s) / (1 + s), 1e-10);
  EXPECT_NEAR(r->energies[1], alpha * (1 - 1.75 * s) / (1 - s), 1e-10);
  EXPECT_LT(r->energies[0], -13.6);
  EXPECT_EQ(r->n_electrons, 2u);
  EXPECT_EQ(r->homo_index, 0u);
  EXPECT_EQ(r->lumo_index, 1u);
  EXPECT_GT(r->gap, 0.0);
  EXPECT_EQ(r->gap, r->lumo_energy - r->homo_energy);
  // Bonding orbital: equal coefficients of the normalised combination.
  EXPECT_NEAR(std::abs(r->coefficients[0][0]), 1.0 / std::sqrt(2.0 * (1.0 + s)), 1e-12);
  // Coefficients are indexed [basis function][orbital], so this compares the two atoms within
  // orbital 0. The overall sign of an eigenvector is arbitrary, hence the absolute value above,
  // but the relative sign must be positive for a bonding orbital.
  EXPECT_NEAR(r->coefficients[0][0], r->coefficients[1][0], 1e-12);
}

struct FrontierCase {
  const char* name;
  U8 elements;
  std::vector<Vec3> positions;
  size_t n_electrons, homo, lumo;
};

class FrontierTest : public testing::TestWithParam<FrontierCase> {};

TEST_P(FrontierTest, ElectronCountAndFrontierIndices) {
  const auto& c = GetParam();
  const auto r = solve_eht(c.elements, c.positions);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->n_electrons, c.n_electrons);
  EXPECT_EQ(r->homo_index, c.homo);
  EXPECT_EQ(r->lumo_index, c.lumo);
  EXPECT_EQ(r->homo_energy, r->energies[c.homo]);
  EXPECT_EQ(r->lumo_energy, r->energies[c.lumo]);
  EXPECT_TRUE(std::is_sorted(r->energies.begin(), r->energies.end()));
}

// The highest occupied index is n/2 rounded up, minus 1: 8 electrons give 3, and 11 give 5, where
// the last orbital is singly occupied. The next index is the lowest empty one, except for the
// hydrogen atom, whose single orbital has to serve as both.
INSTANTIATE_TEST_SUITE_P(
    Eht, FrontierTest,
    testing::Values(FrontierCase{"methane", {6, 1, 1, 1, 1}, kMethane, 8, 3, 4},
                    FrontierCase{"nitric_oxide", {7, 8}, {{0, 0, 0}, {0, 0, 1.15}}, 11, 5, 6},
                    FrontierCase{"hydrogen_atom", {1}, {{0, 0, 0}}, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EhtSolver, SingleHydrogenAtom) {
  const auto r = solve_eht(U8{1}, std::vector<Vec3>{{1, 2, 3}});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->energies.size(), 1u);
  // A single function has nothing to mix with, so its energy is the diagonal parameter, wherever
  // the atom lies.
  EXPECT_DOUBLE_EQ(r->energies[0], -13.6);
  // Both frontier indices point at the same orbital, so the gap is zero.
  EXPECT_EQ(r->gap, 0.0);
}

TEST(EhtSolver, ErrorsInTheirOrder) {
  const std::vector<Vec3> three{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(solve_eht(U8{6, 1}, three).error(), "Element and position arrays must have equal length");
  EXPECT_EQ(solve_eht(U8{6, 54}, std::vector<Vec3>{{0, 0, 0}, {2, 0, 0}}).error(),
            "No EHT parameters are available for elements [54].");
  // When an element is unsupported, the error joins all warnings with a space, including the
  // provisional one for iron.
  EXPECT_EQ(solve_eht(U8{26, 54}, std::vector<Vec3>{{0, 0, 0}, {2, 0, 0}}).error(),
            kTm26 + " No EHT parameters are available for elements [54].");
  // Empty input passes the length check, and the support check as well, because an empty list
  // counts as Supported. It fails only once the basis turns out empty.
  EXPECT_EQ(solve_eht(U8{}, std::vector<Vec3>{}).error(), "No valence orbitals found for given elements");
  // Length before support: the length message wins.
  EXPECT_EQ(solve_eht(U8{54}, std::vector<Vec3>{}).error(), "Element and position arrays must have equal length");
}

TEST(EhtSolver, NonFinitePositionsAreRefused) {
  const double nan = std::nan("");
  // 1e308 is itself finite, but the conversion to bohr gives about 1.89e308, above the largest
  // double of about 1.80e308. The check therefore has to cover the converted value too.
  for (const Vec3 bad : {Vec3{nan, 0, 0}, Vec3{0, INFINITY, 0}, Vec3{0, 0, 1e308}}) {
    const auto r = solve_eht(U8{6, 1}, std::vector<Vec3>{{0, 0, 0}, bad});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "Atom positions must be finite numbers");
  }
  // The positions are fine here. The NaN enters through the Hamiltonian constant, so it is caught
  // only when the energies are examined.
  const auto r = solve_eht(U8{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 0.74}}, std::nan(""));
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "EHT orbital energies are not finite numbers");
}

TEST(EhtSolver, ExplicitDefaultConstantIsBitIdenticalAndCustomScalesOffDiagonal) {
  const U8 el{6, 1, 1, 1, 1};
  const auto a = solve_eht(el, kMethane);
  const auto b = solve_eht(el, kMethane, 1.75);
  ASSERT_TRUE(a && b);
  // Exact equality shows that leaving out the constant means 1.75 and follows the same arithmetic.
  EXPECT_EQ(a->energies, b->energies);
  EXPECT_EQ(a->coefficients, b->coefficients);

  const auto basis = build_basis(el, kMethane);
  const auto s = overlap::build_overlap_matrix(basis);
  const auto h0 = hamiltonian::build_hamiltonian(basis, s);
  const auto h2 = hamiltonian::build_hamiltonian(basis, s, 2.0);
  for (Eigen::Index i = 0; i < h0.rows(); ++i) {
    EXPECT_EQ(h0(i, i), basis[static_cast<size_t>(i)].vsip);
    EXPECT_EQ(h2(i, i), h0(i, i));
    for (Eigen::Index j = 0; j < h0.cols(); ++j)
      if (i != j) {
        // Off-diagonal elements are proportional to the constant, so going from 1.75 to 2.0
        // multiplies them by 2 / 1.75 = 8/7. The diagonal does not contain it.
        EXPECT_NEAR(h2(i, j), h0(i, j) * 8.0 / 7.0, 1e-13);
      }
  }
  EXPECT_NE(solve_eht(el, kMethane, 2.0)->gap, a->gap);
}

TEST(EhtHamiltonian, RefusesAnOverlapMatrixOfAnotherBasis) {
  const auto basis = build_basis(U8{6, 1, 1, 1, 1}, kMethane);
  const auto s = overlap::build_overlap_matrix(build_basis(U8{1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 0.74}}));
  // The basis has 8 functions but the matrix is 2 × 2, so going on would read outside it.
  EXPECT_THROW(hamiltonian::build_hamiltonian(basis, s), std::logic_error);
}

std::vector<Vec3> rotated(const std::vector<Vec3>& p) {
  // Rotation about (1, 2, 3)/√14 by 0.9 rad, then a shift.
  const double ax = 1 / std::sqrt(14.0), ay = 2 / std::sqrt(14.0), az = 3 / std::sqrt(14.0), t = 0.9;
  const double c = std::cos(t), s = std::sin(t), C = 1 - c;
  // Rodrigues' formula, R = c·I + s·[a]× + (1 − c)·a·aᵀ, with the unit axis a. An oblique axis
  // mixes all p and d components, which a turn about x, y or z would not do.
  const double r[3][3] = {{c + ax * ax * C, ax * ay * C - az * s, ax * az * C + ay * s},
                          {ay * ax * C + az * s, c + ay * ay * C, ay * az * C - ax * s},
                          {az * ax * C - ay * s, az * ay * C + ax * s, c + az * az * C}};
  std::vector<Vec3> out;
  for (const auto& v : p) {
    Vec3 w{};
    // The shift is (0.37, 0.74, 1.11), so dependence on the absolute position would show up as
    // well.
    for (int i = 0; i < 3; ++i) w[i] = r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2] + 0.37 * (i + 1);
    out.push_back(w);
  }
  return out;
}

class RotationTest : public testing::TestWithParam<RefMolecule> {};

TEST_P(RotationTest, OrbitalEnergiesDoNotDependOnOrientation) {
  const auto& m = GetParam();
  const auto a = solve_eht(m.elements, m.positions);
  const auto b = solve_eht(m.elements, rotated(m.positions));
  ASSERT_TRUE(a && b);
  // Only energies are compared. The coefficients do change, because turning the molecule mixes the
  // p and d components among themselves.
  for (size_t k = 0; k < a->energies.size(); ++k) EXPECT_NEAR(a->energies[k], b->energies[k], 1e-9) << k;
}

INSTANTIATE_TEST_SUITE_P(Eht, RotationTest, testing::ValuesIn(reference_molecules()),
                         [](const auto& info) { return info.param.name; });

TEST(EhtSolver, CoincidentAtomsDropTheDependentDirection) {
  // The first two atoms share one point, so two rows of the overlap matrix are equal and it has
  // rank 2. A plain inverse square root would divide by zero.
  const auto r = solve_eht(U8{1, 1, 1}, std::vector<Vec3>{{0, 0, 0}, {0, 0, 0}, {0, 0, 0.9}});
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->energies.size(), 3u);
  size_t zeros = 0;
  for (size_t k = 0; k < 3; ++k) {
    // The lost direction keeps its place in the result, with energy 0 and a column of zero
    // coefficients. The list thus stays as long as the basis, and the other two levels are real
    // orbitals.
    if (std::abs(r->energies[k]) > 1e-9) continue;
    ++zeros;
    for (size_t mu = 0; mu < 3; ++mu) EXPECT_NEAR(r->coefficients[mu][k], 0.0, 1e-12);
  }
  EXPECT_EQ(zeros, 1u);
}

TEST(EhtSolver, PlatinumSixShellMixes) {
  // With expansions of their own, the 6s and 6p functions overlap their
  // neighbours and no orbital stays at the bare 6s ionisation energy.
  const auto b = build_basis(U8{78, 17}, std::vector<Vec3>{{0, 0, 0}, {2.3, 0, 0}});
  const auto s = overlap::build_overlap_matrix(b);
  // Platinum takes indices 0 to 8, so chlorine starts at 9.
  EXPECT_GT(std::abs(s(0, 9)), 0.05);  // Pt_6s with Cl_3s
  const auto r = solve_eht(U8{78, 17}, std::vector<Vec3>{{0, 0, 0}, {2.3, 0, 0}});
  ASSERT_TRUE(r.has_value());
  for (const double e : r->energies) EXPECT_GT(std::abs(e - -9.077), 1e-3);
}

TEST(EhtSolver, ResultDoesNotDependOnThreadCount) {
  std::vector<Vec3> pos;
  U8 el;
  // Atoms fill a lattice of 4 × 3 points per layer, so no two coincide: i = 17 lands at (1.1, 1.2,
  // 1.3). Every third atom is carbon, which makes 14 carbons and 26 hydrogens, or 14 · 4 + 26 = 82
  // functions.
  for (int i = 0; i < 40; ++i) {
    el.push_back(i % 3 == 0 ? 6 : 1);
    pos.push_back({1.1 * (i % 4), 1.2 * ((i / 4) % 3), 1.3 * (i / 12)});
  }
  std::optional<EhtResult> one, many;
  base::platform::with_pool(1, [&] { one = *solve_eht(el, pos); });
  base::platform::with_pool(4, [&] { many = *solve_eht(el, pos); });
  // Compared bit for bit, so no sum in the solver may be split in a way that depends on the number
  // of threads.
  EXPECT_EQ(one->energies, many->energies);
  EXPECT_EQ(one->coefficients, many->coefficients);
}

}  // namespace
}  // namespace tessanor::qm::eht
