// GFN2-xTB gradient pieces: the STO-nG multipole integral derivatives against
// central differences of the integrals, and the energy-and-gradient entry
// point against central differences of its own energy. The whole gradient
// is checked on the reference molecules in tests/python/test_xtb_gradient.py.
#include <array>
#include <cmath>
#include <span>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "qm/wavefunction/sto_ng.hpp"
#include "qm/xtb/gfn2.hpp"

namespace tessanor::qm::xtb::gfn2 {
namespace {

namespace sto_ng = wavefunction::sto_ng;

std::array<double, 10> as_array(const sto_ng::MultipoleIntegrals& m) {
  return {m.overlap, m.dipole_x, m.dipole_y, m.dipole_z, m.quad_xx, m.quad_xy, m.quad_yy, m.quad_xz, m.quad_yz, m.quad_zz};
}

struct IntegralCase {
  uint8_t la, ma, lb, mb;
  Vec3 b;  // A sits at (0.1, −0.2, 0.3) bohr
};

class MultipoleDerivativeTest : public testing::TestWithParam<IntegralCase> {};

TEST_P(MultipoleDerivativeTest, MatchCentralDifferencesOfTheIntegrals) {
  // A step of 1e-5 bohr leaves a truncation error near 1e-10 on integrals of
  // order one; 1e-8 is far above it and far below any mistake in a term.
  const auto& c = GetParam();
  const Vec3 a{0.1, -0.2, 0.3};
  auto ket = [&](const Vec3& at) {
    return sto_ng::contract(sto_ng::expansion(3, c.lb, 4), 1.1, sto_ng::cartesian_terms(c.lb, c.mb), at);
  };
  const auto bra = sto_ng::contract(sto_ng::expansion(2, c.la, 4), 1.3, sto_ng::cartesian_terms(c.la, c.ma), a);
  const auto d = sto_ng::multipole_derivatives(bra, ket(c.b));
  constexpr double h = 1e-5;
  for (size_t e = 0; e < 3; ++e) {
    Vec3 plus = c.b, minus = c.b;
    plus[e] += h;
    minus[e] -= h;
    const auto ip = as_array(sto_ng::multipoles(bra, ket(plus)));
    const auto im = as_array(sto_ng::multipoles(bra, ket(minus)));
    for (size_t k = 0; k < 10; ++k) EXPECT_NEAR(d[k][e], (ip[k] - im[k]) / (2.0 * h), 1e-8) << k << " " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shells, MultipoleDerivativeTest,
    testing::Values(IntegralCase{0, 0, 0, 0, {1.2, 0.4, -0.9}}, IntegralCase{0, 0, 1, 1, {1.2, -0.2, 0.3}},
                    IntegralCase{1, 2, 1, 0, {1.2, 0.4, -0.9}}, IntegralCase{1, 0, 2, 4, {-0.8, 1.1, 0.3}},
                    IntegralCase{2, 3, 2, 1, {1.2, 0.4, -0.9}}, IntegralCase{2, 0, 0, 0, {0.1, -0.2, 2.3}}));

struct ShellCase {
  uint8_t la, lb;
  Vec3 b;  // A sits at (0.1, −0.2, 0.3) bohr
};

class ShellDerivativeTest : public testing::TestWithParam<ShellCase> {};

TEST_P(ShellDerivativeTest, EqualsThePairByPairDerivativesToRounding) {
  // The recurrence and the expanded polynomials sum the same few terms of
  // order one in another order: a few units in the last place.
  const auto& c = GetParam();
  auto shell = [](uint8_t n, uint8_t l, double zeta, const Vec3& at) {
    std::vector<sto_ng::Contraction> s;
    for (uint8_t m = 0; m <= 2 * l; ++m)
      s.push_back(sto_ng::contract(sto_ng::expansion(n, l, 4), zeta, sto_ng::cartesian_terms(l, m), at));
    return s;
  };
  const auto a = shell(3, c.la, 1.3, {0.1, -0.2, 0.3});
  const auto b = shell(3, c.lb, 1.1, c.b);
  // The GFN2 gradient leaves out primitive pairs below e⁻⁶⁰: not a digit of
  // order one moves.
  std::vector<sto_ng::MultipoleDerivatives> block(a.size() * b.size()), screened(a.size() * b.size());
  sto_ng::shell_multipole_derivatives(a, b, block);
  sto_ng::shell_multipole_derivatives(a, b, screened, 60.0);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t j = 0; j < b.size(); ++j) {
      const auto one = sto_ng::multipole_derivatives(a[i], b[j]);
      for (size_t k = 0; k < 10; ++k)
        for (size_t e = 0; e < 3; ++e) {
          EXPECT_NEAR(block[i * b.size() + j][k][e], one[k][e], 1e-14 * (1.0 + std::fabs(one[k][e]))) << i << " " << j;
          EXPECT_NEAR(screened[i * b.size() + j][k][e], one[k][e], 1e-14 * (1.0 + std::fabs(one[k][e]))) << i << " " << j;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shells, ShellDerivativeTest,
                         testing::Values(ShellCase{0, 0, {1.2, 0.4, -0.9}}, ShellCase{0, 1, {1.2, -0.2, 0.3}},
                                         ShellCase{1, 1, {1.2, 0.4, -0.9}}, ShellCase{1, 2, {-0.8, 1.1, 0.3}},
                                         ShellCase{2, 2, {1.2, 0.4, -0.9}}, ShellCase{2, 0, {0.1, -0.2, 2.3}},
                                         ShellCase{1, 1, {6.0, 2.0, -1.0}}, ShellCase{2, 1, {9.0, 0.0, 3.0}},
                                         ShellCase{1, 1, {30.0, 0.0, 0.0}}));

TEST(ShellDerivatives, RefuseAShellWhoseFunctionsDifferInTheirPrimitives) {
  const Vec3 at{0.0, 0.0, 0.0};
  const std::vector<sto_ng::Contraction> mixed{
      sto_ng::contract(sto_ng::expansion(2, 1, 4), 1.3, sto_ng::cartesian_terms(1, 0), at),
      sto_ng::contract(sto_ng::expansion(2, 1, 4), 1.2, sto_ng::cartesian_terms(1, 1), at)};
  std::vector<sto_ng::MultipoleDerivatives> block(mixed.size() * mixed.size());
  EXPECT_THROW(sto_ng::shell_multipole_derivatives(mixed, mixed, block), std::invalid_argument);
  std::vector<sto_ng::MultipoleDerivatives> short_block(1);
  EXPECT_THROW(sto_ng::shell_multipole_derivatives(std::span(mixed).first(1), mixed, short_block), std::invalid_argument);
}

TEST(Gfn2EnergyAndGradient, GradientIsTheDerivativeOfItsEnergy) {
  // Formaldehyde, bent out of plane: every term of the gradient moves. 1e-6
  // Eh/bohr in eV/Å; the step of 2e-4 Å leaves a truncation error near 1e-8.
  const std::vector<uint8_t> z{6, 8, 1, 1};
  std::vector<Vec3> x{{0.0, 0.0, 0.0}, {1.21, 0.05, 0.0}, {-0.55, 0.93, 0.1}, {-0.6, -0.9, -0.12}};
  const auto r = energy_and_gradient(z, x);
  ASSERT_TRUE(r.has_value());
  ASSERT_TRUE(r->converged);
  ASSERT_EQ(r->gradient.size(), 3 * z.size());
  constexpr double h = 2e-4, tolerance = 1e-6 * 27.21138505 * 1.8897259886;
  for (size_t k = 0; k < 3 * z.size(); ++k) {
    auto at = [&](double step) {
      auto y = x;
      y[k / 3][k % 3] += step;
      return energy_and_gradient(z, y)->energy;
    };
    EXPECT_NEAR(r->gradient[k], (at(h) - at(-h)) / (2.0 * h), tolerance) << k;
  }
}

}  // namespace
}  // namespace tessanor::qm::xtb::gfn2
