/*
 * Adds up the bonded energy from a finished bond-order table, the coordinates and the per-atom
 * parameters. The entry point checks that their sizes agree before any helper indexes them, then
 * takes bond and angle energies and compares each atom's row sum with its valence. The table may
 * be asymmetric after correction, so which row a term reads affects its value.
 */
#include "forcefields/reaxff/energy.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"

namespace tessanor::forcefields::reaxff::energy {
namespace {

using bond_order::BondOrderTable;

// Fixed angle force constant (kcal/mol) and the tetrahedral reference angle.
constexpr double kAngleK = 50.0;
constexpr double kTheta0 = 1.9106119321581925;

// Visits each pair once through the lower-indexed atom's row, so that atom's damping sets the
// pair's energy.
double bond_energy(const BondOrderTable& bo, const params::ReaxffParams& p) {
  double e = 0.0;
  for (size_t i = 0; i < bo.n; ++i) {
    for (size_t j = i + 1; j < bo.n; ++j) {
      if (!(bo.at(i, j).total >= 1e-4)) continue;
      const double de = params::bond_de_at(p, i, j);
      const double s = bo.at(i, j).sigma;
      // At s = 1 the exponential is 1 and the pair gives the full -de. With the default
      // parameters, H–H at s = 0.5 gives about -104.2 · 0.5 · 0.821 = -42.8.
      e -= de * s * std::exp(p.p_be1 * (1.0 - std::pow(s, p.p_be2)));
    }
  }
  return e;
}

double angle_energy(std::span<const double> x, const BondOrderTable& bo) {
  const size_t n = bo.n;
  double e = 0.0;
  for (size_t b = 0; b < n; ++b) {
    // Cubic in the atom count (no neighbour lists).
    base::platform::check_interrupt();
    for (size_t a = 0; a < n; ++a) {
      if (a == b || !(bo.at(a, b).total >= 0.01)) continue;
      // Starting c after a counts each angle about centre b once.
      for (size_t c = a + 1; c < n; ++c) {
        if (c == b || !(bo.at(b, c).total >= 0.01)) continue;
        const double u[3] = {x[3 * a] - x[3 * b], x[3 * a + 1] - x[3 * b + 1], x[3 * a + 2] - x[3 * b + 2]};
        const double v[3] = {x[3 * c] - x[3 * b], x[3 * c + 1] - x[3 * b + 1], x[3 * c + 2] - x[3 * b + 2]};
        const double nu = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        const double nv = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        // The 1e-30 keeps coincident atoms finite.
        double cos_t = (u[0] * v[0] + u[1] * v[1] + u[2] * v[2]) / (nu * nv + 1e-30);
        // Rounding can push the cosine just past ±1, where acos would return NaN.
        cos_t = std::clamp(cos_t, -1.0, 1.0);
        const double theta = std::acos(cos_t);
        // Capping the orders at 1 stops multiple bonds from stiffening the angle. Two full bonds
        // at 90° cost about 50 · 0.057 = 2.9 kcal/mol.
        e += kAngleK * std::min(bo.at(a, b).total, 1.0) * std::min(bo.at(b, c).total, 1.0) *
             (1.0 - std::cos(theta - kTheta0));
      }
    }
  }
  return e;
}

double row_sum(const BondOrderTable& bo, size_t a) {
  double s = 0.0;
  for (size_t b = 0; b < bo.n; ++b)
    if (b != a) s += bo.at(a, b).total;
  return s;
}

}  // namespace

ReaxffBondedEnergy compute_bonded_energy(std::span<const double> coords_angstrom, const BondOrderTable& bond_orders,
                                         const params::ReaxffParams& per_atom) {
  const size_t n = per_atom.elements.size();
  const auto coords_needed = base::platform::checked_mul(n, 3);
  const auto cells = base::platform::checked_mul(n, n);
  if (bond_orders.n != n || !cells || bond_orders.entries.size() != *cells || !coords_needed ||
      coords_angstrom.size() < *coords_needed)
    throw std::invalid_argument("bonded energy: bond-order table, atoms and coordinates disagree");

  const double bond = bond_energy(bond_orders, per_atom);
  const double angle = angle_energy(coords_angstrom, bond_orders);
  double over = 0.0;
  double under = 0.0;
  for (size_t a = 0; a < n; ++a) {
    const double delta = row_sum(bond_orders, a) - per_atom.elements[a].valence;
    // Saturates below p_over: with the defaults, an excess of 1 costs 50 · 1 / (1 + 3) = 12.5.
    if (delta > 0.0) over += per_atom.p_over * delta / (delta + per_atom.p_over_offset);
  }
  for (size_t a = 0; a < n; ++a) {
    const double deficit = per_atom.elements[a].valence - row_sum(bond_orders, a);
    // Grows linearly without a cap; a deficit of 0.5 costs 5 with the default p_under.
    if (deficit > 0.0) under += per_atom.p_under * deficit;
  }
  return {bond, angle, over, under, over + (bond + angle) + under};
}

}  // namespace tessanor::forcefields::reaxff::energy
