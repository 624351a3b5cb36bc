#include "chem/charges/gasteiger/gasteiger.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "chem/charges/gasteiger/params.hpp"

namespace tessanor::chem::charges::gasteiger {
namespace {

constexpr int kMaxIterations = 6;
constexpr double kConvergence = 1e-10;

double electronegativity(const GasteigerParams& p, double q) { return p.a + p.b * q + p.c * q * q; }

// χ at q = +1, the normaliser of a transfer.
double cation_electronegativity(const GasteigerParams& p) { return p.a + p.b + p.c; }

}  // namespace

std::expected<ChargeResult, std::string> gasteiger_charges(std::span<const uint8_t> elements,
                                                           std::span<const std::pair<size_t, size_t>> bonds,
                                                           std::span<const int8_t> formal_charges) {
  const size_t n = elements.size();
  if (formal_charges.size() != n)
    return std::unexpected(
        fmt::format("formal_charges length {} != elements length {}", formal_charges.size(), n));
  std::vector<GasteigerParams> params;
  params.reserve(n);
  for (const uint8_t z : elements) {
    auto p = gasteiger_params(z);
    if (!p) return std::unexpected(std::move(p.error()));
    params.push_back(*p);
  }

  ChargeResult result;
  result.charges.assign(formal_charges.begin(), formal_charges.end());
  std::vector<double>& q = result.charges;
  std::vector<double> chi(n), delta(n);
  double damping = 0.5;
  for (;;) {
    for (size_t i = 0; i < n; ++i) chi[i] = electronegativity(params[i], q[i]);
    std::fill(delta.begin(), delta.end(), 0.0);
    for (const auto& [i, j] : bonds) {
      if (i >= n || j >= n) return std::unexpected(fmt::format("Bond ({}, {}) references atom outside range 0..{}", i, j, n));
      const double diff = chi[j] - chi[i];
      const size_t donor = diff > 0.0 ? i : j;
      const double scale = std::abs(cation_electronegativity(params[donor]));
      const double t = scale < 1e-6 ? 0.0 : damping * diff / scale;
      delta[i] += t;
      delta[j] -= t;
    }
    ++result.iterations;
    double largest = 0.0;
    for (size_t i = 0; i < n; ++i) {
      q[i] += delta[i];
      largest = std::max(largest, std::abs(delta[i]));
    }
    if (largest < kConvergence) {
      result.converged = true;
      break;
    }
    damping *= 0.5;
    if (result.iterations == kMaxIterations) break;
  }
  result.total_charge = 0.0;
  for (const double v : q) result.total_charge += v;
  return result;
}

}  // namespace tessanor::chem::charges::gasteiger
