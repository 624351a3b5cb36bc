#pragma once
// Bonded ReaxFF energy: σ-bond energy, a harmonic-cosine angle term and the
// over/under-coordination penalties (no torsion term).
#include <span>

#include "forcefields/reaxff/bond_order.hpp"
#include "forcefields/reaxff/params.hpp"

namespace tessanor::forcefields::reaxff::energy {

// kcal/mol; total = over + (bond + angle) + under.
struct ReaxffBondedEnergy {
  double bond;
  double angle;
  double over;
  double under;
  double total;
};

// `per_atom` must be the per-atom set (params::per_atom_params): its
// `elements` are the atoms visited, its `bond_de` their pair table. The
// bond-order table must be per_atom.elements.size() square.
ReaxffBondedEnergy compute_bonded_energy(std::span<const double> coords_angstrom,
                                         const bond_order::BondOrderTable& bond_orders,
                                         const params::ReaxffParams& per_atom);

}  // namespace tessanor::forcefields::reaxff::energy
