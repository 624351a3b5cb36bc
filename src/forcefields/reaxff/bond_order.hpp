#pragma once
// Distance-dependent bond orders (σ, π, double-π) with the over-coordination
// correction.
#include <span>
#include <vector>

#include "forcefields/reaxff/params.hpp"

namespace tessanor::forcefields::reaxff::bond_order {

struct ReaxffBondOrder {
  double total;  // sigma + pi + pipi
  double sigma;
  double pi;
  double pipi;
  double distance;  // Å
};

// n × n table of ordered pairs, row-major. Skipped pairs and the diagonal are
// all zero. The raw table is symmetric; the correction scales row i by atom
// i's own over-coordination, so (i, j) and (j, i) may differ.
struct BondOrderTable {
  size_t n = 0;
  std::vector<ReaxffBondOrder> entries;

  ReaxffBondOrder& at(size_t i, size_t j) { return entries[i * n + j]; }
  const ReaxffBondOrder& at(size_t i, size_t j) const { return entries[i * n + j]; }
};

// Pairs closer than this are treated as the same point and skipped.
inline constexpr double kMinDistance = 0.01;

// Bond orders of n = records.size() atoms (flat coordinates in Å, at least
// 3·n values) within `cutoff` Å.
BondOrderTable compute_bond_orders(std::span<const double> coords_angstrom,
                                   std::span<const params::ReaxffElementParams> records, double cutoff);

}  // namespace tessanor::forcefields::reaxff::bond_order
