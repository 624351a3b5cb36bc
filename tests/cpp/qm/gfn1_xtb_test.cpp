// GFN1-xTB: the analytic gradient against central differences of its own
// energy, the halogen-bond kernel alone, the atom-pair overlap blocks against
// the function-by-function integrals, identical bits for 1 and 4 threads,
// and the energy of a few rows of tblite's reference data (the full set is
// tests/python/test_gfn1_xtb.py). Molecules from tests/data/gfn1_xtb_tblite.json
// (scripts/reference/gfn1_xtb_tblite_reference.py).
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn1_xtb.hpp"
#include "qm/xtb/gfn1_xtb_detail.hpp"

namespace tessanor {
namespace {

namespace units = base::platform::units;

struct Row {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;  // Å
  qm::wavefunction::ChargeSpin state;
  double energy_hartree = 0.0;
};

Row row(const std::string& smiles, const std::string& kind) {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/gfn1_xtb_tblite.json");
    return nlohmann::json::parse(in)["molecules"];
  }();
  for (const auto& m : data) {
    if (m["smiles"] != smiles || m["kind"] != kind) continue;
    Row r;
    r.elements = m["elements"].get<std::vector<uint8_t>>();
    const auto x = m["coords"].get<std::vector<double>>();
    for (size_t a = 0; a < r.elements.size(); ++a) r.positions.push_back({x[3 * a], x[3 * a + 1], x[3 * a + 2]});
    r.state = {m["charge"].get<int64_t>(), m["uhf"].get<int64_t>()};
    r.energy_hartree = m["energy_hartree"].get<double>();
    return r;
  }
  ADD_FAILURE() << "no row " << smiles;
  return {};
}

struct Case {
  const char* name;
  const char* smiles;
  const char* kind;
};

// A halogen facing carbonyl oxygens (the halogen bond), an anion, a radical
// and a triplet with hydrogen's diffuse 2s, sulfur's d shell.
const Case kCases[] = {
    {"NBromosuccinimide", "O=C1CCC(=O)N1Br", "neutral"},
    {"Acetate", "CC(=O)[O-]", "ion"},
    {"BenzylRadical", "[CH2]c1ccccc1", "radical"},
    {"TripletOxygen", "O=O", "triplet"},
    {"Dimethylsulfoxide", "CS(C)=O", "neutral"},
};

class Gfn1XtbGradient : public testing::TestWithParam<Case> {};

double energy(const Row& r, std::span<const Vec3> positions) {
  const auto e = qm::xtb::gfn1::solve_gfn1(r.elements, positions, r.state, {.gradient = true});
  EXPECT_TRUE(e.has_value()) << e.error();
  return e->total_energy;
}

TEST_P(Gfn1XtbGradient, MatchesCentralDifferences) {
  const Row r = row(GetParam().smiles, GetParam().kind);
  const auto full = qm::xtb::gfn1::solve_gfn1(r.elements, r.positions, r.state, {.gradient = true});
  ASSERT_TRUE(full.has_value()) << full.error();
  ASSERT_TRUE(full->converged);
  // tblite's energy, which the Python tests check on 390 molecules.
  EXPECT_NEAR(full->total_energy / units::tight_binding::kHartreeToEv, r.energy_hartree, 1e-5);
  constexpr double kStep = 1e-4;  // Å
  double sum[3] = {0.0, 0.0, 0.0};
  for (size_t k = 0; k < 3 * r.elements.size(); ++k) {
    std::vector<Vec3> plus = r.positions, minus = r.positions;
    plus[k / 3][k % 3] += kStep;
    minus[k / 3][k % 3] -= kStep;
    const double fd = (energy(r, plus) - energy(r, minus)) / (2.0 * kStep);
    // eV/Å to hartree/bohr: the central difference's own error is O(h²) ≈ 1e-8.
    const double scale = units::tight_binding::kHartreeToEv * units::kAngstromToBohr;
    EXPECT_NEAR(full->gradient[k] / scale, fd / scale, 1e-6) << GetParam().smiles << " component " << k;
    sum[k % 3] += full->gradient[k];
  }
  for (const double s : sum) EXPECT_NEAR(s, 0.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Molecules, Gfn1XtbGradient, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Br on a C–Br axis facing an oxygen: the term is negative at 3 Å and its
// gradient is the derivative of its energy (positions in bohr).
TEST(Gfn1XtbHalogenBond, KernelGradientMatchesCentralDifferences) {
  const std::vector<uint8_t> el{6, 35, 8, 1};
  std::vector<Vec3> pos{{0.0, 0.0, 0.0}, {0.1, 0.2, 3.7}, {0.4, -0.3, 9.4}, {0.0, 1.9, -0.6}};
  std::vector<double> g(3 * el.size(), 0.0);
  const double e = qm::xtb::gfn1_xtb::halogen_bond(el, pos, g);
  EXPECT_LT(e, 0.0);
  constexpr double kStep = 1e-5;
  for (size_t k = 0; k < g.size(); ++k) {
    auto plus = pos, minus = pos;
    plus[k / 3][k % 3] += kStep;
    minus[k / 3][k % 3] -= kStep;
    const double fd =
        (qm::xtb::gfn1_xtb::halogen_bond(el, plus) - qm::xtb::gfn1_xtb::halogen_bond(el, minus)) / (2.0 * kStep);
    EXPECT_NEAR(g[k], fd, 1e-10) << "component " << k;
  }
  // No acceptor within 20 bohr: nothing.
  pos[2] = {0.0, 0.0, 30.0};
  EXPECT_EQ(qm::xtb::gfn1_xtb::halogen_bond(el, pos), 0.0);
}

// Shell pairs of every kind: H's orthogonalised 2s, the 2sp shells, d shells
// with the shared-exponent 4sp and 5sp sets, and 6sp; at a bonding distance
// off every axis (bohr).
struct PairCase {
  const char* name;
  uint8_t za, zb;
  double scale;
};

const PairCase kPairs[] = {
    {"HH", 1, 1, 0.55}, {"CH", 6, 1, 0.8}, {"HC", 1, 6, 0.8}, {"SO", 16, 8, 1.1},
    {"CuBr", 29, 35, 1.7}, {"AuI", 79, 53, 1.9}, {"PdCl", 46, 17, 1.6},
};

class Gfn1XtbOverlapBlock : public testing::TestWithParam<PairCase> {};

TEST_P(Gfn1XtbOverlapBlock, MatchesFunctionByFunctionIntegrals) {
  namespace detail = qm::xtb::gfn1_xtb::detail;
  namespace sto_ng = qm::wavefunction::sto_ng;
  const PairCase& c = GetParam();
  const auto& pa = *qm::xtb::gfn1_xtb::element_params(c.za);
  const auto& pb = *qm::xtb::gfn1_xtb::element_params(c.zb);
  const Vec3 ra{0.3, -0.2, 0.1};
  const Vec3 rb{ra[0] + 1.3 * c.scale, ra[1] - 0.8 * c.scale, ra[2] + 1.9 * c.scale};
  detail::OverlapBlock block;
  detail::overlap_block(detail::atom_basis(pa), ra, detail::atom_basis(pb), rb, block, true);
  size_t mu = 0;
  for (size_t sa = 0; sa < pa.n_shells; ++sa)
    for (uint8_t ma = 0; ma <= 2 * pa.l[sa]; ++ma, ++mu) {
      size_t nu = 0;
      for (size_t sb = 0; sb < pb.n_shells; ++sb)
        for (uint8_t mb = 0; mb <= 2 * pb.l[sb]; ++mb, ++nu) {
          const auto fa = detail::shell_function(pa, sa, ma, ra), fb = detail::shell_function(pb, sb, mb, rb);
          // Two sums of up to 49 primitive pairs in other orders: H's
          // orthogonalised 2s cancels terms of order 1 down to 0.1, so each
          // side carries rounding of a few 1e-15, more in the derivative's
          // 2β-weighted terms.
          const size_t at = mu * block.cols + nu;
          EXPECT_NEAR(block.s[at], sto_ng::overlap(fa, fb), 1e-13) << mu << " " << nu;
          const Vec3 d = sto_ng::overlap_derivative(fa, fb);
          for (size_t e = 0; e < 3; ++e) EXPECT_NEAR(block.ds[e][at], d[e], 1e-12) << mu << " " << nu << " " << e;
        }
      EXPECT_EQ(nu, block.cols);
    }
  EXPECT_EQ(mu, block.rows);
}

INSTANTIATE_TEST_SUITE_P(ElementPairs, Gfn1XtbOverlapBlock, testing::ValuesIn(kPairs),
                         [](const testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

TEST(Gfn1Xtb, SameBitsForOneAndFourThreads) {
  const Row r = row("O=C1CCC(=O)N1Br", "neutral");
  qm::xtb::gfn1::Gfn1Result one, four;
  base::platform::with_pool(1, [&] { one = *qm::xtb::gfn1::solve_gfn1(r.elements, r.positions, r.state, {.gradient = true}); });
  base::platform::with_pool(4, [&] { four = *qm::xtb::gfn1::solve_gfn1(r.elements, r.positions, r.state, {.gradient = true}); });
  EXPECT_EQ(one.total_energy, four.total_energy);
  EXPECT_EQ(one.gradient, four.gradient);
  EXPECT_EQ(one.mulliken_charges, four.mulliken_charges);
}

TEST(Gfn1Xtb, RefusesWhatItCannotRun) {
  const std::vector<uint8_t> fr{87, 9};
  const std::vector<Vec3> two{{0, 0, 0}, {0, 0, 2.2}};
  EXPECT_EQ(qm::xtb::gfn1::solve_gfn1(fr, two).error(), "Element Z=87 not supported by GFN1-xTB");
  const std::vector<uint8_t> hh{1, 1};
  const std::vector<Vec3> same{{0, 0, 0}, {0, 0, 0}};
  EXPECT_EQ(qm::xtb::gfn1::solve_gfn1(hh, same).error(), "atoms 0 and 1 coincide");
  const std::vector<Vec3> one{{0, 0, 0}};
  EXPECT_EQ(qm::xtb::gfn1::solve_gfn1(hh, one).error(), "elements (2) and positions (1) length mismatch");
}

}  // namespace
}  // namespace tessanor
