// Analytic gradients of the Gaussian-basis methods against central
// differences of their own energies, translational and rotational
// invariance, and identical bits on any thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "qm/dft/grid.hpp"
#include "qm/dft/ks_fock.hpp"
#include "qm/dft/xc_gradient.hpp"
#include "qm/hf/api.hpp"
#include "qm/hf/basis.hpp"
#include "qm/hf/corrections.hpp"
#include "qm/scf/gradient.hpp"
#include "qm/scf/scf_loop.hpp"

using namespace tessanor;

namespace {

// Checks analytic derivatives by displacing one coordinate at a time and solving for the energy
// again. One list of distorted molecules feeds the parameterised suites, which compare
// Hartree–Fock, the three HF-3c correction terms, the whole HF-3c energy and Kohn–Sham with
// differences taken in the units of each interface. The remaining tests pick molecules from the
// same list by index and compare gradients with one another, over thread counts and under a
// rotation, or expect an exception while a raised stop flag is in scope.
struct Molecule {
  const char* name;
  std::vector<uint8_t> elements;
  std::vector<Vec3> angstrom;  // off their minima, so that no component is tiny by symmetry alone
};

// Later tests address this list by position: 0, 2 and 3 in the Kohn–Sham suite, 5 in the rotation
// test and 6 in the thread and interrupt tests. Append new molecules at the end, because inserting
// one earlier silently changes what those tests cover.
const std::vector<Molecule>& molecules() {
  static const std::vector<Molecule> m{
      {"water", {8, 1, 1}, {{0.0, 0.0, 0.12}, {0.05, 0.80, -0.47}, {-0.02, -0.74, -0.50}}},
      {"hydrogen_fluoride", {9, 1}, {{0.0, 0.0, 0.0}, {0.05, 0.0, 0.98}}},
      {"hydrogen_chloride", {17, 1}, {{0.0, 0.0, 0.0}, {0.0, 0.1, 1.35}}},
      {"phosphine", {15, 1, 1, 1}, {{0.0, 0.0, 0.1}, {1.3, 0.0, -0.6}, {-0.6, 1.2, -0.5}, {-0.7, -1.1, -0.7}}},
      {"hydrogen_sulfide", {16, 1, 1}, {{0.05, 0.0, 0.103}, {0.0, 0.9616, -0.8239}, {0.0, -0.99, -0.80}}},
      {"hydroxylamine", {7, 8, 1, 1, 1},
       {{0.0, 0.0, 0.0}, {1.42, 0.05, 0.0}, {1.7, -0.85, 0.2}, {-0.3, 0.95, 0.15}, {-0.35, -0.5, 0.8}}},
      {"chloromethane", {6, 17, 1, 1, 1},
       {{0.0, 0.0, 0.0}, {0.0, 0.05, 1.78}, {1.03, 0.0, -0.36}, {-0.51, 0.89, -0.36}, {-0.55, -0.9, -0.3}}},
  };
  return m;
}

std::vector<Vec3> to_bohr(const std::vector<Vec3>& a) {
  std::vector<Vec3> b;
  for (const auto& p : a) b.push_back({p[0] * 1.8897259886, p[1] * 1.8897259886, p[2] * 1.8897259886});
  return b;
}

// Central difference of f over every coordinate, step h in the positions' unit.
template <class Energy>
std::vector<double> central_differences(std::vector<Vec3> x, double h, Energy&& f) {
  std::vector<double> g;
  for (size_t a = 0; a < x.size(); ++a)
    for (int d = 0; d < 3; ++d) {
      // The saved value is written back instead of subtracting h again, since (x + h) − h need not
      // round to x and the geometry would drift from one coordinate to the next.
      const double keep = x[a][d];
      x[a][d] = keep + h;
      const double ep = f(x);
      x[a][d] = keep - h;
      const double em = f(x);
      x[a][d] = keep;
      // Components are appended as x, y, z of atom 0, then atom 1 and so on, so entry 3a + d lines
      // up with the analytic gradients.
      g.push_back((ep - em) / (2.0 * h));
    }
  return g;
}

// The loop runs over the length of a, so b must hold at least as many entries.
double largest_difference(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0.0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

// Largest |Σ_atoms g| over x, y, z relative to the largest component.
double net_force_ratio(const std::vector<double>& g) {
  double sum[3] = {0, 0, 0}, big = 0.0;
  for (size_t i = 0; i < g.size(); ++i) {
    sum[i % 3] += g[i];
    big = std::max(big, std::fabs(g[i]));
  }
  // Shifting the whole molecule leaves its energy unchanged, so the atomic gradients must cancel
  // along each axis. Dividing by the largest component removes the unit, which lets one bound of
  // 1e-8 serve hartree/bohr, hartree/Å and eV/Å alike. At least one component has to be nonzero.
  return std::max({std::fabs(sum[0]), std::fabs(sum[1]), std::fabs(sum[2])}) / big;
}

// The gradient flag is off for the many displaced energies and on only where the analytic result
// is wanted; the thresholds are the same in both cases, so both describe equally converged
// solutions.
qm::scf::ScfConfig tight_rhf(bool gradient) {
  qm::scf::ScfConfig c;
  c.energy_threshold = 1e-11;
  c.commutator_threshold = 1e-9;
  c.gradient = gradient;
  return c;
}

double rhf_energy(const Molecule& m, const std::vector<Vec3>& bohr) {
  qm::scf::QmMolecule q{m.elements, bohr, 0, 1};
  return qm::scf::scf_loop::run_scf(q, tight_rhf(false)).value().total_energy;
}

}  // namespace

class GaussianGradient : public ::testing::TestWithParam<Molecule> {};

// 1e-3 bohr: the truncation error of the difference (h²/6 · E''') stays
// near 1e-7 Eh/bohr, and the SCF's 1e-9 commutator keeps the energies' noise
// below 1e-10 Eh.
TEST_P(GaussianGradient, RhfMatchesCentralDifferencesAndHasNoNetForce) {
  const Molecule& m = GetParam();
  const auto bohr = to_bohr(m.angstrom);
  const auto r = qm::scf::scf_loop::run_scf({m.elements, bohr, 0, 1}, tight_rhf(true)).value();
  ASSERT_TRUE(r.converged);
  // Checked before the comparison, which indexes both vectors by the length of this one.
  ASSERT_EQ(r.gradient.size(), 3 * m.elements.size());
  const auto fd = central_differences(bohr, 1e-3, [&](const auto& x) { return rhf_energy(m, x); });
  // An error of 1e-10 Eh in both energies enters the quotient as at most 2e-10 / 2e-3 = 1e-7
  // Eh/bohr, so the bound leaves room for noise and truncation together.
  EXPECT_LT(largest_difference(r.gradient, fd), 1e-6) << m.name;
  EXPECT_LT(net_force_ratio(r.gradient), 1e-8) << m.name;
}

TEST_P(GaussianGradient, HfThreeCorrectionsMatchCentralDifferences) {
  const Molecule& m = GetParam();
  const auto bohr = to_bohr(m.angstrom);
  using Energy = double (*)(std::span<const uint8_t>, std::span<const Vec3>);
  using Gradient = std::vector<double> (*)(std::span<const uint8_t>, std::span<const Vec3>);
  // Plain function pointers let one loop treat the three terms alike; each energy has to stay next
  // to its own gradient.
  const std::vector<std::pair<Energy, Gradient>> terms{{qm::hf::d3::d3_energy, qm::hf::d3::d3_gradient},
                                                       {qm::hf::gcp::gcp_energy, qm::hf::gcp::gcp_gradient},
                                                       {qm::hf::srb::srb_energy, qm::hf::srb::srb_gradient}};
  for (const auto& [energy, gradient] : terms) {
    // These energies depend on elements and positions alone and carry no SCF convergence noise.
    // The step can therefore be ten times shorter than for the SCF energies, which cuts the h²
    // truncation error a hundredfold and permits the 1e-9 bound.
    const auto fd = central_differences(bohr, 1e-4, [&](const auto& x) { return energy(m.elements, x); });
    EXPECT_LT(largest_difference(gradient(m.elements, bohr), fd), 1e-9) << m.name;
  }
}

// The whole HF-3c gradient in hartree/Å against its own total energy.
TEST_P(GaussianGradient, HfThreeCEnergyGradientMatchesCentralDifferences) {
  const Molecule& m = GetParam();
  const auto eg = qm::hf::api::hf3c_energy_gradient(m.elements, m.angstrom).value();
  ASSERT_TRUE(eg.converged);
  // The positions stay in Å here, so the step of 1e-3 bohr becomes about 5.29e-4 Å and the
  // quotient comes out in hartree/Å without further conversion.
  const double h = 1e-3 / 1.8897259886;
  const auto fd = central_differences(m.angstrom, h, [&](const auto& x) {
    return qm::hf::api::solve_hf3c(m.elements, x, {300, 6, 0, true, {}, false}).value().energy;
  });
  // 1e-6 Eh/bohr in hartree/Å.
  EXPECT_LT(largest_difference(eg.gradient, fd), 1e-6 * 1.8897259886) << m.name;
  EXPECT_LT(net_force_ratio(eg.gradient), 1e-8) << m.name;
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name and requires the
// names to be unique, which the name field of a new molecule has to respect.
INSTANTIATE_TEST_SUITE_P(Molecules, GaussianGradient, testing::ValuesIn(molecules()),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter pairs a functional's name with an index into `molecules()`.
class KohnShamGradient : public ::testing::TestWithParam<std::pair<const char*, size_t>> {};

// The grid moves with the atoms, so the energy differentiated here is the
// one the analytic gradient (grid response included) belongs to.
TEST_P(KohnShamGradient, MatchesCentralDifferencesOfTheEnergy) {
  const auto [method, index] = GetParam();
  const Molecule& m = molecules()[index];
  // The Kohn–Sham interface takes one flat array of 3n coordinates, x, y, z per atom, whereas the
  // difference helper works on `Vec3`.
  const auto flat = [](const std::vector<Vec3>& x) {
    std::vector<double> f;
    for (const auto& p : x) f.insert(f.end(), {p[0], p[1], p[2]});
    return f;
  };
  const auto r = qm::dft::ks_energy_gradient(m.elements, flat(m.angstrom), method).value();
  ASSERT_TRUE(r.converged);
  const double h = 1e-3 / 1.8897259886;
  // Energies in eV over steps in Å give eV/Å. The bound below is then 1e-6 · 27.2114 · 1.88973,
  // about 5.14e-5 eV/Å.
  const auto fd = central_differences(m.angstrom, h, [&](const auto& x) {
    return qm::dft::run_ks_dft(m.elements, flat(x), method).value().energy_ev;
  });
  // 1e-6 Eh/bohr in eV/Å, beside the SCF's own 1e-6 commutator threshold.
  EXPECT_LT(largest_difference(r.gradient, fd), 1e-6 * 27.211386245988 * 1.8897259886) << m.name << " " << method;
  EXPECT_LT(net_force_ratio(r.gradient), 1e-8) << m.name;
}

INSTANTIATE_TEST_SUITE_P(Molecules, KohnShamGradient,
                         testing::Values(std::pair<const char*, size_t>{"svwn", 0}, std::pair<const char*, size_t>{"pbe", 0},
                                         std::pair<const char*, size_t>{"svwn", 2}, std::pair<const char*, size_t>{"pbe", 3}));

TEST(GaussianGradientParallel, SameBitsOnOneAndSeveralThreads) {
  const Molecule& m = molecules()[6];
  const auto bohr = to_bohr(m.angstrom);
  const auto shells = qm::hf::basis::build_hf3c_basis(m.elements, bohr);
  const auto r = qm::scf::scf_loop::run_scf({m.elements, bohr, 0, 1}, tight_rhf(false)).value();
  const auto basis = qm::scf::basis::build_sto3g_basis(m.elements, bohr);
  const auto grid = qm::dft::grid::build_molecular_grid(m.elements, bohr, 1);
  // Both gradients go into one vector, so a single byte comparison covers the Hartree–Fock part
  // and the exchange–correlation part.
  const auto all = [&] {
    std::vector<double> g = qm::scf::gradient::hartree_fock_gradient(shells, m.elements, bohr, r.density, r.fock);
    const auto xc = qm::dft::xc_gradient::xc_gradient(basis.functions, grid, m.elements, bohr, r.density,
                                                      qm::dft::XcFunctional::Pbe);
    g.insert(g.end(), xc.begin(), xc.end());
    return g;
  };
  std::vector<double> one;
  base::platform::with_pool(1, [&] { one = all(); });
  for (const size_t threads : {2u, 5u}) {
    std::vector<double> many;
    base::platform::with_pool(threads, [&] { many = all(); });
    ASSERT_EQ(many.size(), one.size());
    // Floating-point addition is not associative, so the bits agree only if the order of summation
    // is independent of how work is divided. A comparison with a tolerance would hide a change of
    // order.
    EXPECT_EQ(std::memcmp(many.data(), one.data(), one.size() * sizeof(double)), 0) << threads;
  }
}

// A rotation of the molecule rotates its gradient. Kohn–Sham's grid has the
// cube's symmetry, so its rotation is a quarter turn about z.
TEST(GaussianGradientRotation, GradientRotatesWithTheMolecule) {
  const Molecule& m = molecules()[5];
  const double c = std::cos(0.7), s = std::sin(0.7);
  // Turns each vector about z by the angle with cosine cz and sine sz, then about x by the one
  // with cx and sx. It serves positions and gradients alike, since both transform as vectors.
  const auto turn = [](const std::vector<Vec3>& x, double cz, double sz, double cx, double sx) {
    std::vector<Vec3> out;
    for (const auto& p : x) {
      const Vec3 q{cz * p[0] - sz * p[1], sz * p[0] + cz * p[1], p[2]};
      out.push_back({q[0], cx * q[1] - sx * q[2], sx * q[1] + cx * q[2]});
    }
    return out;
  };
  // Turns the gradient of the unrotated molecule and expects the gradient computed at the rotated
  // geometry to agree component by component.
  const auto check = [&](const std::vector<double>& g, const std::vector<double>& g_turned, double cz, double sz,
                         double cx, double sx, double tol) {
    std::vector<Vec3> gv, expected;
    for (size_t a = 0; a < g.size() / 3; ++a) gv.push_back({g[3 * a], g[3 * a + 1], g[3 * a + 2]});
    expected = turn(gv, cz, sz, cx, sx);
    for (size_t a = 0; a < expected.size(); ++a)
      for (int d = 0; d < 3; ++d) EXPECT_NEAR(g_turned[3 * a + d], expected[a][d], tol);
  };
  const auto hf = [&](const std::vector<Vec3>& x) { return qm::hf::api::hf3c_energy_gradient(m.elements, x).value().gradient; };
  // The arguments c, −s make the second turn −0.7 rad about x, so the two turns together mix all
  // three axes.
  check(hf(m.angstrom), hf(turn(m.angstrom, c, s, c, -s)), c, s, c, -s, 1e-6);
  const auto ks = [&](const std::vector<Vec3>& x) {
    std::vector<double> f;
    for (const auto& p : x) f.insert(f.end(), {p[0], p[1], p[2]});
    return qm::dft::run_ks_dft(m.elements, f, "pbe", {}, true).value().gradient;
  };
  // Cosine 0 and sine 1 map (x, y, z) to (−y, x, z), for example (1.42, 0.05, 0) to (−0.05, 1.42,
  // 0); cosine 1 and sine 0 switch the turn about x off.
  check(ks(m.angstrom), ks(turn(m.angstrom, 0.0, 1.0, 1.0, 0.0)), 0.0, 1.0, 1.0, 0.0, 1e-6);
}

// Each gradient polls the call's stop flag (Ctrl-C) in its loops.
TEST(GaussianGradientInterrupt, EveryPartStopsAtARaisedFlag) {
  const Molecule& m = molecules()[6];
  const auto bohr = to_bohr(m.angstrom);
  const auto shells = qm::hf::basis::build_hf3c_basis(m.elements, bohr);
  const auto r = qm::scf::scf_loop::run_scf({m.elements, bohr, 0, 1}, tight_rhf(false)).value();
  const auto basis = qm::scf::basis::build_sto3g_basis(m.elements, bohr);
  const auto grid = qm::dft::grid::build_molecular_grid(m.elements, bohr, 1);
  base::platform::StopFlag stop;
  stop.request();
  // The scope opens only after the basis, SCF and grid are built, so the raised flag cannot
  // interrupt the preparation. The flag is declared before the scope and so outlives it on
  // destruction.
  const base::platform::InterruptScope scope(&stop);
  EXPECT_THROW(qm::scf::gradient::two_electron_gradient(shells, m.elements.size(), r.density, 1.0),
               base::platform::Interrupted);
  // The density fills both matrix arguments; their values do not matter, because the call is
  // expected to throw instead of returning a result.
  EXPECT_THROW(qm::scf::gradient::one_electron_gradient(shells, m.elements, bohr, r.density, r.density),
               base::platform::Interrupted);
  EXPECT_THROW(qm::dft::xc_gradient::xc_gradient(basis.functions, grid, m.elements, bohr, r.density,
                                                 qm::dft::XcFunctional::Svwn),
               base::platform::Interrupted);
}
