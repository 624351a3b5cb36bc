// Kohn–Sham DFT: grid, functionals against libxc, V_xc, and the SCF driver
// against PySCF RKS on the same basis and grid (scripts/reference/dft_reference.py).
#include <algorithm>
#include <cmath>
#include <fstream>
#include <numeric>
#include <numbers>
#include <string>
#include <vector>

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/dft/grid.hpp"
#include "qm/dft/ks_fock.hpp"
#include "qm/dft/vxc_matrix.hpp"
#include "qm/dft/xc.hpp"
#include "qm/scf/basis.hpp"
#include "qm/scf/constants.hpp"
#include "qm/scf/shells.hpp"

namespace {

using namespace tessanor;
using tessanor::qm::dft::GridPoint;

// Checks Kohn–Sham DFT from the bottom up: angular sets and atom-centred weights, functionals
// against stored libxc values, the V_xc matrix against a plain quadrature, and finally whole SCF
// runs. Stored values come from reference(), which parses its JSON file once, on first use, and
// hands out a reference that stays valid for the rest of the program. Grid and matrix tests take
// positions in bohr and go through to_bohr when they start from water, while run_ks_dft takes flat
// ångström coordinates. The driver tests compare energies with PySCF, under mirror and shift, and
// between thread counts.
const nlohmann::json& reference() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/dft_reference.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

// Turns flat x, y, z triples in ångström into positions in bohr; an incomplete triple at the end
// is dropped.
std::vector<Vec3> to_bohr(const std::vector<double>& flat) {
  std::vector<Vec3> out;
  for (size_t i = 0; i + 2 < flat.size(); i += 3)
    out.push_back({flat[i] * base::platform::units::kAngstromToBohr, flat[i + 1] * base::platform::units::kAngstromToBohr, flat[i + 2] * base::platform::units::kAngstromToBohr});
  return out;
}

const std::vector<uint8_t> kWater{8, 1, 1};
// In ångström, with the molecule in the plane x = 0 and the two hydrogens mirror images in y.
const std::vector<double> kWaterXyz{0, 0, 0.1173, 0, 0.7572, -0.4692, 0, -0.7572, -0.4692};

TEST(DftGrid, LebedevIntegratesLowOrderMonomialsExactly) {
  const auto set = qm::dft::grid::lebedev_26();
  ASSERT_EQ(set.size(), 26u);
  const double four_pi = 4.0 * std::numbers::pi;
  double one = 0, x2 = 0, y2 = 0, z2 = 0, x4 = 0, x2y2 = 0, x3 = 0;
  for (const auto& p : set) {
    // Entry 3 of a point is its weight and entries 0 to 2 its direction. The weights sum to the
    // full sphere area 4π rather than to 1, so no extra factor is needed.
    one += p[3];
    x2 += p[3] * p[0] * p[0];
    y2 += p[3] * p[1] * p[1];
    z2 += p[3] * p[2] * p[2];
    x4 += p[3] * std::pow(p[0], 4);
    x2y2 += p[3] * p[0] * p[0] * p[1] * p[1];
    x3 += p[3] * p[0] * p[0] * p[0];
  }
  EXPECT_NEAR(one, four_pi, 1e-14);
  for (const double v : {x2, y2, z2}) EXPECT_NEAR(v, four_pi / 3.0, 1e-14);
  // The fourth-order values fit together: (x² + y² + z²)² is 1 on the unit sphere, and three terms
  // of 1/5 plus six of 1/15 give 3/5 + 2/5 = 1.
  EXPECT_NEAR(x4, four_pi / 5.0, 1e-14);
  EXPECT_NEAR(x2y2, four_pi / 15.0, 1e-14);
  EXPECT_NEAR(x3, 0.0, 1e-14);
}

TEST(DftGrid, LevelSizesAndWeights) {
  // Level 9 expects the same 302 points as level 3, so levels above the table are clamped rather
  // than rejected.
  const std::vector<std::pair<uint8_t, size_t>> cases{{0, 6}, {1, 26}, {2, 110}, {3, 302}, {9, 302}};
  for (const auto& [level, size] : cases) {
    const auto set = qm::dft::grid::angular_set(level);
    EXPECT_EQ(set.size(), size);
    double w = 0.0;
    for (const auto& p : set) {
      w += p[3];
      EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-14);
    }
    EXPECT_NEAR(w, 4.0 * std::numbers::pi, 1e-12);
  }
  const std::vector<uint8_t> he{2};
  const std::vector<Vec3> origin{{0, 0, 0}};
  // Level 1 uses 26 directions, so 1950 points mean 1950 / 26 = 75 radial shells with no point
  // left out.
  EXPECT_EQ(qm::dft::grid::build_molecular_grid(he, origin, 1).size(), 1950u);
}

TEST(DftGrid, BeckeCases) {
  // Same element: the mid-plane point is shared equally.
  const std::vector<uint8_t> hh{1, 1};
  const std::vector<Vec3> pair{{0, 0, 0}, {0, 0, 1.4}};
  EXPECT_DOUBLE_EQ(qm::dft::becke::becke_weight({0.3, -0.2, 0.7}, 0, hh, pair), 0.5);
  // Coincident atoms leave the cells untouched.
  const std::vector<Vec3> same{{0, 0, 0}, {0, 0, 0}};
  // The atoms are at distance zero, which the cell function would otherwise divide by; two equal
  // shares of 0.5 are expected.
  EXPECT_DOUBLE_EQ(qm::dft::becke::becke_weight({0.3, 0.1, 0.2}, 1, hh, same), 0.5);
  // One atom: weight 1.
  EXPECT_DOUBLE_EQ(qm::dft::becke::becke_weight({5, 5, 5}, 0, std::vector<uint8_t>{6}, std::vector<Vec3>{{0, 0, 0}}), 1.0);
  // Weights of all atoms sum to 1; the larger atom takes the mid-plane point.
  const std::vector<uint8_t> ch{6, 1};
  const Vec3 p{0.1, 0.2, 0.7};
  // The point has z = 0.7, half of 1.4, so it is equally far from both nuclei and just the element
  // sizes can move the weight away from 0.5.
  const double w0 = qm::dft::becke::becke_weight(p, 0, ch, pair), w1 = qm::dft::becke::becke_weight(p, 1, ch, pair);
  EXPECT_NEAR(w0 + w1, 1.0, 1e-15);
  EXPECT_GT(w0, 0.5);
  // Radius tables: Li has its own map radius but the default size radius.
  EXPECT_DOUBLE_EQ(qm::dft::grid::radial_scale(3), 1.45 * base::platform::units::kAngstromToBohr);
  EXPECT_DOUBLE_EQ(qm::dft::becke::size_radius(3), 1.5 * base::platform::units::kAngstromToBohr);
  EXPECT_DOUBLE_EQ(qm::dft::grid::radial_scale(0), 1.5 * base::platform::units::kAngstromToBohr);
  EXPECT_DOUBLE_EQ(qm::dft::grid::radial_scale(26), 1.5 * base::platform::units::kAngstromToBohr);
}

TEST(DftGrid, NormalisedGaussianIntegratesToOne) {
  for (const uint8_t z : {1, 6, 17})
    for (const double alpha : {0.1, 1.0, 10.0, 100.0, 1000.0}) {
      const std::vector<uint8_t> el{z};
      // The Gaussian sits on the nucleus and so is constant on each angular shell. With a single
      // atom the Becke weight is 1, which leaves the radial quadrature as the thing under test,
      // from a width of about 3.2 bohr (alpha 0.1) down to 0.03 bohr (alpha 1000).
      const auto grid = qm::dft::grid::build_molecular_grid(el, std::vector<Vec3>{{0.3, -0.2, 0.1}}, 1);
      const double norm = std::pow(alpha / std::numbers::pi, 1.5);
      double sum = 0.0;
      for (const GridPoint& g : grid) {
        const double dx = g.x - 0.3, dy = g.y + 0.2, dz = g.z - 0.1;
        sum += g.weight * norm * std::exp(-alpha * (dx * dx + dy * dy + dz * dz));
      }
      EXPECT_NEAR(sum, 1.0, 1e-6) << "Z=" << int(z) << " alpha=" << alpha;
    }
}

TEST(DftFunctionals, AgreeWithLibxc) {
  const auto& f = reference()["functionals"];
  const auto rho = f["rho"].get<std::vector<double>>();
  const auto sigma = f["sigma"].get<std::vector<double>>();
  // The floor of 1e-300 in the denominator avoids 0/0 when a reference value is zero.
  const auto rel = [](double a, double b) { return std::fabs(a - b) / std::max(std::fabs(b), 1e-300); };
  for (size_t i = 0; i < rho.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "rho=" << rho[i] << " sigma=" << sigma[i]);
    const auto lda = qm::dft::xc::svwn(rho[i]);
    EXPECT_LT(rel(lda.e, f["svwn_e"][i].get<double>()), 1e-12);
    EXPECT_LT(rel(lda.v_rho, f["svwn_vrho"][i].get<double>()), 1e-9);
    // With zero gradient the PBE correlation must reduce to the uniform-gas PW92 value.
    EXPECT_LT(rel(qm::dft::xc::pbe_correlation(rho[i], 0.0), f["pw92_e"][i].get<double>()), 1e-12);
    const auto x = qm::dft::xc::pbe_exchange(rho[i], sigma[i]);
    EXPECT_LT(rel(x.e, f["pbe_x_e"][i].get<double>()), 1e-12);
    EXPECT_LT(rel(x.v_rho, f["pbe_x_vrho"][i].get<double>()), 1e-12);
    EXPECT_LT(rel(x.v_sigma, f["pbe_x_vsigma"][i].get<double>()), 1e-12);
    // Correlation energy: PW92's published constants here, libxc's modified ones there.
    EXPECT_LT(rel(qm::dft::xc::pbe_correlation(rho[i], sigma[i]), f["pbe_c_e"][i].get<double>()), 1e-4);
    const auto full = qm::dft::xc::pbe(rho[i], sigma[i]);
    // Exact equality works because both sides add the same two doubles once; a total built from
    // differently rounded parts would fail.
    EXPECT_EQ(full.e, x.e + qm::dft::xc::pbe_correlation(rho[i], sigma[i]));
  }
}

TEST(DftFunctionals, VacuumAndLimits) {
  // Zero, tiny and negative densities must all give exact zeros, so that logarithms, roots and
  // divisions of the density formulas are not reached in empty regions.
  for (const double r : {0.0, 1e-21, -1.0}) {
    EXPECT_EQ(qm::dft::xc::svwn(r).e, 0.0);
    EXPECT_EQ(qm::dft::xc::svwn(r).v_rho, 0.0);
    const auto g = qm::dft::xc::pbe(r, 1.0);
    EXPECT_EQ(g.e, 0.0);
    EXPECT_EQ(g.v_rho, 0.0);
    EXPECT_EQ(g.v_sigma, 0.0);
  }
  // σ = 0: Slater exchange plus PW92.
  EXPECT_NEAR(qm::dft::xc::pbe(1.0, 0.0).e - qm::dft::xc::pbe_correlation(1.0, 0.0), -0.7385587663820223, 1e-15);
  // r_s = 1: VWN5 ≈ −0.0600 below PW92 ≈ −0.0598.
  const double rho1 = 3.0 / (4.0 * std::numbers::pi);
  // Slater exchange scales as the cube root of ρ, so adding it back with the opposite sign leaves
  // the VWN correlation. The density 3/(4π) puts one electron in a sphere of radius 1 bohr, which
  // is r_s = 1.
  const double vwn = qm::dft::xc::svwn(rho1).e + 0.7385587663820223 * std::cbrt(rho1);
  EXPECT_NEAR(vwn, -0.0600, 5e-4);
  EXPECT_LT(vwn, qm::dft::xc::pbe_correlation(rho1, 0.0));
}

TEST(DftVxc, SymmetricAndDensityGradientMatchesDifferences) {
  const auto pos = to_bohr(kWaterXyz);
  const auto basis = qm::scf::basis::build_sto3g_basis(kWater, pos);
  const auto n = static_cast<Eigen::Index>(basis.n_basis);
  Eigen::MatrixXd p = Eigen::MatrixXd::Random(n, n);
  // The density gradient formula relies on a symmetric P. Adding 2 to the diagonal then
  // contributes 2·Σφ² to the density, which pushes it towards positive values.
  p = (p + p.transpose()).eval() * 0.5;
  p += Eigen::MatrixXd::Identity(n, n) * 2.0;
  const auto grid = qm::dft::grid::build_molecular_grid(kWater, pos, 1);
  for (const auto f : {qm::dft::XcFunctional::Svwn, qm::dft::XcFunctional::Pbe}) {
    const auto [v, e] = qm::dft::vxc_matrix::build_vxc_matrix(basis.functions, p, grid, f);
    // Compared without tolerance, so the matrix has to be symmetric to the last bit and not merely
    // up to round-off.
    EXPECT_TRUE(v == v.transpose());
    EXPECT_TRUE(std::isfinite(e));
  }
  // ∇ρ against central differences at a few off-grid points.
  const std::vector<GridPoint> probe{{0.3, 0.4, 0.5, 1, 0}, {-0.2, 1.1, -0.7, 1, 0}, {0.05, -0.9, -1.0, 1, 0}};
  // The last argument asks for basis gradients. The shifted points below pass false, since the
  // differences need just the density.
  const auto on = qm::dft::vxc_matrix::evaluate_basis(basis.functions, probe, true);
  const auto d = qm::dft::vxc_matrix::density_on_grid(on, p);
  // The central difference has an error of order h² ≈ 1e-10 and round-off of roughly 1e-16 / 1e-5
  // = 1e-11, both far below the tolerance of 1e-6.
  const double h = 1e-5;
  for (size_t k = 0; k < probe.size(); ++k)
    for (int ax = 0; ax < 3; ++ax) {
      // Fresh copies for each axis, so that exactly one coordinate is displaced at a time; the
      // conditional expressions below select that coordinate as an assignable reference.
      std::vector<GridPoint> plus{probe[k]}, minus{probe[k]};
      (ax == 0 ? plus[0].x : ax == 1 ? plus[0].y : plus[0].z) += h;
      (ax == 0 ? minus[0].x : ax == 1 ? minus[0].y : minus[0].z) -= h;
      const double rp = qm::dft::vxc_matrix::density_on_grid(qm::dft::vxc_matrix::evaluate_basis(basis.functions, plus, false), p).rho(0);
      const double rm = qm::dft::vxc_matrix::density_on_grid(qm::dft::vxc_matrix::evaluate_basis(basis.functions, minus, false), p).rho(0);
      EXPECT_NEAR(d.gradient(static_cast<Eigen::Index>(k), ax), (rp - rm) / (2 * h), 1e-6 * (1 + std::fabs(rp)));
    }
}

// V_xc and E_xc by the plain quadrature: every function at every point in
// grid order, no blocks, no screening.
struct PlainVxc {
  Eigen::MatrixXd v;
  double exc = 0.0;
};

// Serves as the slow reference for build_vxc_matrix. At each point it evaluates the basis
// functions and their gradients, forms ρ and ∇ρ from P, and adds the weighted energy and matrix
// terms. P must be symmetric.
PlainVxc plain_vxc(const qm::scf::BasisSet& basis, const Eigen::MatrixXd& p, const std::vector<GridPoint>& grid,
                   qm::dft::XcFunctional f) {
  const auto n = static_cast<Eigen::Index>(basis.n_basis);
  const bool gga = f == qm::dft::XcFunctional::Pbe;
  PlainVxc out{Eigen::MatrixXd::Zero(n, n), 0.0};
  Eigen::VectorXd phi(n);
  Eigen::MatrixXd dphi(n, 3);
  for (const GridPoint& g : grid) {
    for (Eigen::Index mu = 0; mu < n; ++mu) {
      const auto& bf = basis.functions[static_cast<size_t>(mu)];
      const double d[3] = {g.x - bf.center[0], g.y - bf.center[1], g.z - bf.center[2]};
      const uint32_t l[3] = {bf.lx, bf.ly, bf.lz};
      double radial = 0.0, radial_d = 0.0;  // Σ N c e^{−αr²} and Σ N c (−2α) e^{−αr²}
      for (const auto& [alpha, c] : bf.primitives) {
        const double e = qm::scf::primitive_norm(alpha, bf.lx, bf.ly, bf.lz) * c *
                         std::exp(-alpha * (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
        radial += e;
        radial_d += -2.0 * alpha * e;
      }
      double poly = 1.0;
      for (int k = 0; k < 3; ++k) poly *= std::pow(d[k], l[k]);
      phi(mu) = poly * radial;
      for (int k = 0; k < 3; ++k) {
        // Derivative of d^l along axis k, later multiplied by the other two axes. The case l = 0
        // is split off because l is unsigned and l − 1 would wrap to a huge exponent; for l = 1
        // the result is 1 × d⁰ = 1.
        double lower = l[k] == 0 ? 0.0 : l[k] * std::pow(d[k], l[k] - 1);
        for (int j = 0; j < 3; ++j)
          if (j != k) lower *= std::pow(d[j], l[j]);
        // Product rule: the first term differentiates the polynomial, the second the exponentials,
        // whose factor −2α is already inside radial_d. For an s function lower is 0 and poly is 1,
        // leaving d·radial_d.
        dphi(mu, k) = lower * radial + poly * d[k] * radial_d;
      }
    }
    // P may have negative eigenvalues, so the quadratic form can dip below zero; such points are
    // clamped and then skipped by the floor.
    const double rho = std::max(0.0, phi.dot(p * phi));
    if (rho < qm::dft::xc::kDensityFloor) continue;
    // The factor 2 combines the derivatives of φ_μ and φ_ν, which are equal in sum because P is
    // symmetric.
    const Eigen::Vector3d grad = 2.0 * dphi.transpose() * (p * phi);
    if (!gga) {
      const auto x = qm::dft::xc::svwn(rho);
      out.exc += g.weight * rho * x.e;
      out.v += g.weight * x.v_rho * phi * phi.transpose();
      continue;
    }
    const auto x = qm::dft::xc::pbe(rho, grad.squaredNorm());
    out.exc += g.weight * rho * x.e;
    const Eigen::VectorXd gphi = dphi * grad;  // ∇ρ·∇φ_μ
    // With σ = |∇ρ|², the gradient part is 2·v_σ·∇ρ·∇(φ_μφ_ν). The product rule splits it into two
    // outer products that are transposes of each other, so the matrix stays symmetric.
    out.v += g.weight * (x.v_rho * phi * phi.transpose() +
                         2.0 * x.v_sigma * (gphi * phi.transpose() + phi * gphi.transpose()));
  }
  return out;
}

// Water, and two waters 16 bohr apart, where far functions drop out of blocks.
class DftVxcAgainstPlainQuadrature : public testing::TestWithParam<double> {};

TEST_P(DftVxcAgainstPlainQuadrature, BlocksAndScreeningChangeNothingButRoundOff) {
  std::vector<uint8_t> el = kWater;
  std::vector<double> xyz = kWaterXyz;
  // The parameter is the distance in ångström between the two waters; 0.0 stands for a single
  // molecule, not for two on one spot.
  if (GetParam() > 0.0) {
    el.insert(el.end(), kWater.begin(), kWater.end());
    // Indices 0, 3 and 6 are the x coordinates, so the second water moves along x alone.
    for (size_t i = 0; i < kWaterXyz.size(); ++i) xyz.push_back(kWaterXyz[i] + (i % 3 == 0 ? GetParam() : 0.0));
  }
  const auto pos = to_bohr(xyz);
  const auto basis = qm::scf::basis::build_sto3g_basis(el, pos);
  const auto n = static_cast<Eigen::Index>(basis.n_basis);
  // Random off-diagonal entries also couple functions on different waters, so wrongly dropped
  // functions would show up. The added identity keeps a positive contribution in the density.
  Eigen::MatrixXd p = Eigen::MatrixXd::Random(n, n) * 0.1;
  p = (p + p.transpose()).eval() * 0.5;
  p += Eigen::MatrixXd::Identity(n, n);
  const auto grid = qm::dft::grid::build_molecular_grid(el, pos, 1);
  for (const auto f : {qm::dft::XcFunctional::Svwn, qm::dft::XcFunctional::Pbe}) {
    SCOPED_TRACE(qm::dft::to_string(f));
    const auto [v, e] = qm::dft::vxc_matrix::build_vxc_matrix(basis.functions, p, grid, f);
    const PlainVxc plain = plain_vxc(basis, p, grid, f);
    // Sums of about 1e4 terms of size ≤ 10 in another order.
    EXPECT_NEAR(e, plain.exc, 1e-11 * (1.0 + std::fabs(plain.exc)));
    EXPECT_LT((v - plain.v).cwiseAbs().maxCoeff(), 1e-11 * (1.0 + plain.v.cwiseAbs().maxCoeff()));
  }
}

// 8.5 Å is about 16 bohr.
INSTANTIATE_TEST_SUITE_P(Waters, DftVxcAgainstPlainQuadrature, testing::Values(0.0, 8.5));

class DftAgainstPyscf : public testing::TestWithParam<std::string> {};

TEST_P(DftAgainstPyscf, EnergyHomoChargesNuclearRepulsion) {
  const auto& m = reference()["molecules"][GetParam()];
  const auto elements = m["elements"].get<std::vector<uint8_t>>();
  std::vector<double> coords;
  for (const auto& p : m["positions_angstrom"])
    for (const auto& c : p) coords.push_back(c.get<double>());
  // The tolerance is in hartree. It is wider for pbe, whose correlation uses constants that differ
  // from those of libxc, as in the functional test above.
  for (const auto& [key, tol] : {std::pair<std::string, double>{"svwn", 1e-6}, {"pbe", 1e-4}}) {
    SCOPED_TRACE(key);
    const auto& ref = m[key];
    const auto r = qm::dft::run_ks_dft(elements, coords, key);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->converged);
    // The nearest state PySCF converged to. Closed-shell O₂ has several on
    // this grid, 1.5e-4 Eh apart: its doubly occupied π* orbital may point
    // along an axis of the cubic 26-point angular set or between two, and
    // round-off in the first diagonalisation picks the orientation, so there
    // only the spread of those states is asked for.
    const double ours = r->energy_ev / base::platform::units::kHartreeToEv;
    double want = ref["energy_hartree"].get<double>();
    const auto states = ref["stationary_energies"].get<std::vector<double>>();
    // Moves want to whichever stored state lies closest to our energy; with no closer state the
    // main reference value stays.
    for (const double e : states)
      if (std::fabs(ours - e) < std::fabs(ours - want)) want = e;
    EXPECT_NEAR(ours, want, states.size() > 1 ? 1e-4 : tol);
    EXPECT_NEAR(r->nuclear_repulsion, ref["nuclear_repulsion"].get<double>(), 1e-8);
    // Neutral closed shells hold two electrons per orbital: water has 8 + 1 + 1 = 10 electrons, so
    // n_occ is 5 and the HOMO is index 4.
    const size_t n_occ = static_cast<size_t>((std::accumulate(elements.begin(), elements.end(), 0)) / 2);
    for (size_t k = 0; k < n_occ; ++k) EXPECT_LT(r->orbital_energies[k], 0.0) << "orbital " << k;
    // The HOMO reference is optional in the data, so its presence is checked before reading.
    if (key == "svwn" && ref.contains("homo_ev")) {
      EXPECT_NEAR(r->homo_energy, ref["homo_ev"].get<double>(), 1e-4);
    }
    if (key == "svwn") {
      const auto q = ref["mulliken_charges"].get<std::vector<double>>();
      ASSERT_EQ(r->mulliken_charges.size(), q.size());
      for (size_t a = 0; a < q.size(); ++a) EXPECT_NEAR(r->mulliken_charges[a], q[a], 1e-5);
    }
    EXPECT_EQ(r->orbital_energies[n_occ - 1], r->homo_energy);
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, DftAgainstPyscf,
                         testing::Values("h2", "water", "methane", "ammonia", "hydrogen_fluoride", "hydrogen_sulfide",
                                         "chloromethane", "nitrogen", "diazene", "sulfur_dioxide"));

// From the core-Hamiltonian guess closed-shell O₂ lands 1.6 Eh above these.
INSTANTIATE_TEST_SUITE_P(FromAtomicDensities, DftAgainstPyscf,
                         testing::Values("oxygen", "carbon_dioxide", "benzene"));

TEST(DftDriver, MirrorAndTranslationLeaveTheEnergy) {
  const auto base = qm::dft::run_ks_dft(kWater, kWaterXyz, "pbe");
  ASSERT_TRUE(base);
  std::vector<double> mirrored = kWaterXyz, shifted = kWaterXyz;
  // The bound 9 is three atoms times three coordinates, and i points at each atom's x.
  for (size_t i = 0; i < 9; i += 3) {
    // Flipping z keeps the distances. The mirror also maps a cubic angular set onto itself, and a
    // shift moves the grid along with the atoms, so 1e-8 hartree is attainable; a free rotation
    // would turn the molecule against the fixed directions.
    mirrored[i + 2] = -mirrored[i + 2];
    shifted[i] += 0.7;
    shifted[i + 1] -= 1.3;
    shifted[i + 2] += 2.1;
  }
  for (const auto& c : {mirrored, shifted}) {
    const auto r = qm::dft::run_ks_dft(kWater, c, "pbe");
    ASSERT_TRUE(r);
    EXPECT_NEAR(r->energy_ev / base::platform::units::kHartreeToEv, base->energy_ev / base::platform::units::kHartreeToEv, 1e-8);
  }
}

}  // namespace

namespace {

// Drug-sized molecules that ran the iteration limit out from the
// core-Hamiltonian guess (geometries of tests/data/rhf_sto3g_reference.json).
class DftDrugs : public testing::TestWithParam<std::string> {};

TEST_P(DftDrugs, ConvergeWithBothFunctionals) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/rhf_sto3g_reference.json");
  // Copied by value because the parsed document is a temporary that ends with this statement.
  const auto m = nlohmann::json::parse(in)["molecules"][GetParam()];
  const auto elements = m["elements"].get<std::vector<uint8_t>>();
  std::vector<double> coords;
  for (const auto& p : m["positions_angstrom"])
    for (const auto& c : p) coords.push_back(c.get<double>());
  const size_t n_occ = static_cast<size_t>(std::accumulate(elements.begin(), elements.end(), 0) / 2);
  for (const std::string method : {"svwn", "pbe"}) {
    const auto r = qm::dft::run_ks_dft(elements, coords, method);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->converged) << method;
    // Convergence alone could still hide a slow creep towards the limit, so the iteration count is
    // bounded as well.
    EXPECT_LT(r->scf_iterations, 40u) << method;
    for (size_t k = 0; k < n_occ; ++k) EXPECT_LT(r->orbital_energies[k], 0.0) << method << " orbital " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, DftDrugs, testing::Values("paracetamol", "caffeine"));

}  // namespace

namespace {

// Grid, basis values, V_xc blocks, two-electron list and Coulomb matrix all run
// on the pool in fixed chunks: the whole result is bit-identical for any
// thread count.
TEST(DftDriver, ResultDoesNotDependOnTheThreadCount) {
  // A reference is enough here, since reference() returns a static object that outlives the test.
  const auto& m = reference()["molecules"]["benzene"];
  const auto elements = m["elements"].get<std::vector<uint8_t>>();
  std::vector<double> coords;
  for (const auto& p : m["positions_angstrom"])
    for (const auto& c : p) coords.push_back(c.get<double>());
  for (const std::string method : {"svwn", "pbe"}) {
    // Declared outside the lambdas so that both results survive their pools and can be compared.
    std::expected<qm::dft::DftResult, std::string> one, many;
    base::platform::with_pool(1, [&] { one = qm::dft::run_ks_dft(elements, coords, method); });
    base::platform::with_pool(4, [&] { many = qm::dft::run_ks_dft(elements, coords, method); });
    ASSERT_TRUE(one && many);
    // These comparisons have no tolerance: one sum joined in a thread-dependent order could change
    // the last bits, and the SCF iterations would carry that difference onward.
    EXPECT_EQ(one->energy_ev, many->energy_ev) << method;
    EXPECT_EQ(one->orbital_energies, many->orbital_energies) << method;
    EXPECT_EQ(one->mulliken_charges, many->mulliken_charges) << method;
    EXPECT_EQ(one->scf_iterations, many->scf_iterations) << method;
  }
}

}  // namespace
