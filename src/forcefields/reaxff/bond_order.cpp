#include "forcefields/reaxff/bond_order.hpp"

#include <cmath>
#include <stdexcept>

#include "base/platform/checked.hpp"
#include "forcefields/reaxff/taper.hpp"

namespace tessanor::forcefields::reaxff::bond_order {
namespace {

double distance(std::span<const double> x, size_t i, size_t j) {
  const double dx = x[3 * i] - x[3 * j];
  const double dy = x[3 * i + 1] - x[3 * j + 1];
  const double dz = x[3 * i + 2] - x[3 * j + 2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// exp(p_a · (r / r0)^p_b) with r0 the mean of the two radii; a bond type
// whose mean radius vanishes (hydrogen has no π radii) contributes nothing.
double uncorrected(double r, double radius_i, double radius_j, double p_a, double p_b) {
  const double r0 = (radius_i + radius_j) / 2.0;
  if (!(r0 > 0.01)) return 0.0;
  return std::exp(p_a * std::pow(r / r0, p_b));
}

void raw_orders(BondOrderTable& table, std::span<const double> x, std::span<const params::ReaxffElementParams> rec,
                double cutoff) {
  const size_t n = table.n;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const double r = distance(x, i, j);
      if (r > cutoff || r < kMinDistance) continue;
      const double t = taper(r, cutoff);
      // The exponents are atom i's alone (the lower index), so the orders
      // depend on the atom order for unlike pairs.
      const auto& a = rec[i];
      const auto& b = rec[j];
      const double s = uncorrected(r, a.r_sigma, b.r_sigma, a.p_bo1, a.p_bo2);
      const double p = uncorrected(r, a.r_pi, b.r_pi, a.p_bo3, a.p_bo4);
      const double pp = uncorrected(r, a.r_pipi, b.r_pipi, a.p_bo5, a.p_bo6);
      const ReaxffBondOrder bo{t * (s + p + pp), t * s, t * p, t * pp, r};
      table.at(i, j) = bo;
      table.at(j, i) = bo;
    }
  }
}

// Every over-coordinated atom damps its own row by f_i·f_j, with f = 1/(1+e^Δ)
// for over-coordinated partners and 1 otherwise; Δ is taken from the raw table.
void correct_over_coordination(BondOrderTable& table, std::span<const params::ReaxffElementParams> rec) {
  const size_t n = table.n;
  std::vector<double> delta(n);
  for (size_t i = 0; i < n; ++i) {
    double s = 0.0;
    for (size_t j = 0; j < n; ++j)
      if (j != i) s += table.at(i, j).total;
    delta[i] = s - rec[i].valence;
  }
  for (size_t i = 0; i < n; ++i) {
    if (!(delta[i] > 0.0)) continue;
    const double fi = 1.0 / (1.0 + std::exp(delta[i]));
    for (size_t j = 0; j < n; ++j) {
      if (j == i) continue;
      auto& e = table.at(i, j);
      if (!(e.total > 1e-6)) continue;
      const double fj = delta[j] > 0.0 ? 1.0 / (1.0 + std::exp(delta[j])) : 1.0;
      const double f = fi * fj;
      e.total *= f;
      e.sigma *= f;
      e.pi *= f;
      e.pipi *= f;
    }
  }
}

}  // namespace

BondOrderTable compute_bond_orders(std::span<const double> coords_angstrom,
                                   std::span<const params::ReaxffElementParams> records, double cutoff) {
  const size_t n = records.size();
  const auto coords_needed = base::platform::checked_mul(n, 3);
  if (!coords_needed || coords_angstrom.size() < *coords_needed)
    throw std::invalid_argument("bond orders need three coordinates per atom");
  const auto cells = base::platform::checked_mul(n, n);
  if (!cells) throw std::length_error("bond-order table too large");
  BondOrderTable table{n, std::vector<ReaxffBondOrder>(*cells, ReaxffBondOrder{0.0, 0.0, 0.0, 0.0, 0.0})};
  raw_orders(table, coords_angstrom, records, cutoff);
  correct_over_coordination(table, records);
  return table;
}

}  // namespace tessanor::forcefields::reaxff::bond_order
