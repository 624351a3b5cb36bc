// The term interface and the pooled system energy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

#include "base/platform/pool.hpp"
#include "forcefields/traits.hpp"
#include "forcefields/uff/terms.hpp"

namespace tessanor::forcefields {
namespace {

using uff::UffBondStretch;
using uff::UffVdw;

// A chain of n atoms along x with a little zig-zag so no pair is degenerate.
std::vector<double> chain(size_t n) {
  std::vector<double> x(3 * n);
  for (size_t a = 0; a < n; ++a) {
    x[3 * a] = 1.3 * static_cast<double>(a);
    x[3 * a + 1] = (a % 2 == 0) ? 0.0 : 0.7;
    x[3 * a + 2] = 0.1 * static_cast<double>(a % 3);
  }
  return x;
}

// Bonds along the chain and every 1–4 and longer pair as van der Waals: enough
// terms for many parallel runs.
TermList chain_terms(size_t n) {
  TermList terms;
  for (size_t a = 0; a + 1 < n; ++a) terms.push_back(std::make_unique<UffBondStretch>(a, a + 1, 700.0, 1.5));
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 3; b < n; ++b) terms.push_back(std::make_unique<UffVdw>(a, b, 3.851, 0.105));
  return terms;
}

TEST(SystemEnergy, EmptyListGivesZeroAndClearsBuffer) {
  const TermList terms;
  const std::vector<double> x = chain(3);
  std::vector<double> g(x.size(), 7.5);
  EXPECT_EQ(traits::compute_system_energy_and_gradients(terms, x, g), 0.0);
  for (double v : g) EXPECT_EQ(v, 0.0);
}

TEST(SystemEnergy, OneTermGivesItsOwnEnergyAndGradientOverDirtyBuffer) {
  TermList terms;
  terms.push_back(std::make_unique<UffBondStretch>(0, 2, 100.0, 1.0));
  // Atoms 0 and 2 two ångström apart along x: E = ½·100·1², g = ±100 along x.
  const std::vector<double> x = {0, 0, 0, 5, 5, 5, 2, 0, 0};
  std::vector<double> g(x.size(), std::numeric_limits<double>::quiet_NaN());
  EXPECT_DOUBLE_EQ(traits::compute_system_energy_and_gradients(terms, x, g), 50.0);
  const std::vector<double> expected = {-100, 0, 0, 0, 0, 0, 100, 0, 0};
  for (size_t k = 0; k < g.size(); ++k) EXPECT_DOUBLE_EQ(g[k], expected[k]) << k;
}

TEST(SystemEnergy, SumEqualsPlainLoopOverTerms) {
  const size_t n = 60;
  const TermList terms = chain_terms(n);
  ASSERT_GT(terms.size(), 1500u);  // several runs
  const std::vector<double> x = chain(n);
  std::vector<double> g(x.size(), 1.0);
  const double e = traits::compute_system_energy_and_gradients(terms, x, g);
  double e_ref = 0.0;
  std::vector<double> g_ref(x.size(), 0.0);
  for (const auto& t : terms) e_ref += t->evaluate(x, g_ref);
  EXPECT_NEAR(e, e_ref, 1e-9 * std::abs(e_ref));
  for (size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], g_ref[k], 1e-9 * (1.0 + std::abs(g_ref[k]))) << k;
}

TEST(SystemEnergy, BitIdenticalForOneAndManyThreads) {
  const size_t n = 120;
  const TermList terms = chain_terms(n);
  const std::vector<double> x = chain(n);
  std::vector<double> g1(x.size()), g8(x.size());
  double e1 = 0.0, e8 = 0.0;
  base::platform::with_pool(1, [&] { e1 = traits::compute_system_energy_and_gradients(terms, x, g1); });
  base::platform::with_pool(8, [&] { e8 = traits::compute_system_energy_and_gradients(terms, x, g8); });
  EXPECT_EQ(e1, e8);
  EXPECT_EQ(g1, g8);
}

TEST(SystemEnergy, AtomsOutsideEveryTermKeepZeroGradient) {
  TermList terms;
  terms.push_back(std::make_unique<UffVdw>(0, 1, 3.0, 0.1));
  const std::vector<double> x = {0, 0, 0, 2.5, 0, 0, 9, 9, 9};
  std::vector<double> g(x.size(), 3.0);
  traits::compute_system_energy_and_gradients(terms, x, g);
  EXPECT_EQ(g[6], 0.0);
  EXPECT_EQ(g[7], 0.0);
  EXPECT_EQ(g[8], 0.0);
}

TEST(SystemEnergy, TermOutsideCoordinatesIsAnInternalError) {
  TermList terms;
  terms.push_back(std::make_unique<UffBondStretch>(0, 3, 100.0, 1.0));
  const std::vector<double> x = chain(3);
  std::vector<double> g(x.size());
  EXPECT_THROW(traits::compute_system_energy_and_gradients(terms, x, g), std::out_of_range);
  // A gradient buffer shorter than the coordinates is refused the same way.
  std::vector<double> short_g(5);
  TermList inside;
  inside.push_back(std::make_unique<UffBondStretch>(0, 1, 100.0, 1.0));
  EXPECT_THROW(inside[0]->evaluate(x, short_g), std::out_of_range);
  // A failure inside one of many pooled runs reaches the caller the same way.
  TermList many = chain_terms(60);
  many.push_back(std::make_unique<UffVdw>(0, 60, 3.0, 0.1));
  const std::vector<double> x60 = chain(60);
  std::vector<double> g60(x60.size());
  base::platform::with_pool(4, [&] {
    EXPECT_THROW(traits::compute_system_energy_and_gradients(many, x60, g60), std::out_of_range);
  });
}

}  // namespace
}  // namespace tessanor::forcefields
