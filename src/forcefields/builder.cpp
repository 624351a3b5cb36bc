/*
 * Turns a molecular graph into a list of UFF energy terms, using connectivity and atom types but
 * no coordinates. describe first gathers parameters and neighbour lists, which the add functions
 * then share read-only. Bonds, angles, torsions and inversions follow from the neighbour lists,
 * while the van der Waals terms also need the table of bond counts between atoms. Each function
 * appends to the same list, so the terms stand grouped by kind in the order build_uff calls them.
 */
#include "forcefields/builder.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "forcefields/uff/params.hpp"
#include "forcefields/uff/terms.hpp"
#include "forcefields/uff/typing.hpp"

namespace tessanor::forcefields::builder {
namespace {

using uff::UffParams;

constexpr uint32_t kUnreachable = 999;
// The n × n distance table is held whole while terms are built.
constexpr size_t kMaxDistanceTableBytes = size_t{16} << 30;
constexpr double kDegToRad = 0.017453292519943295;

// Unknown counts as a single bond. The return after the switch covers a value outside the
// enumeration.
double bond_order_value(BondOrder order) {
  switch (order) {
    case BondOrder::Single: return 1.0;
    case BondOrder::Double: return 2.0;
    case BondOrder::Triple: return 3.0;
    case BondOrder::Aromatic: return 1.5;
    case BondOrder::Unknown: return 1.0;
  }
  return 1.0;
}

// Everything the steps read: the graph, each atom's parameters and the
// neighbour lists in bond-index order (not the graph's neighbour order).
struct Topology {
  // Held by reference, so the molecule must outlive this struct; build_uff keeps it as a local for
  // the length of one call.
  const MolGraph& graph;
  std::vector<UffParams> params;
  std::vector<std::vector<size_t>> neighbours;
};

Topology describe(const MolGraph& graph) {
  const size_t n = graph.atom_count();
  Topology topo{graph, {}, std::vector<std::vector<size_t>>(n)};
  for (size_t e = 0; e < graph.bond_count(); ++e) {
    const auto [a, b] = graph.endpoints(e);
    topo.neighbours[a].push_back(b);
    topo.neighbours[b].push_back(a);
  }
  topo.params.reserve(n);
  for (size_t a = 0; a < n; ++a) {
    // One aromatic bond is enough to have the atom typed as aromatic.
    bool aromatic = false;
    graph.for_each_incident(static_cast<MolGraph::Index>(a), [&](MolGraph::Index e, MolGraph::Index) {
      if (graph.bond(e).order == BondOrder::Aromatic) aromatic = true;
    });
    const Atom& atom = graph.atom(a);
    // Every label the typer produces has a record.
    topo.params.push_back(*uff::params_for_label(uff::type_label(atom.element, aromatic, atom.hybridization)));
  }
  return topo;
}

// Bond counts on shortest paths, row-major n × n; kUnreachable between
// fragments.
std::vector<uint32_t> topological_distances(const Topology& topo) {
  const size_t n = topo.neighbours.size();
  // The product is formed in double, so a huge n cannot wrap before the check, which has to
  // precede the allocation. 65536 atoms at 4 bytes an entry come to exactly 16 GiB.
  base::platform::require_bytes(fmt::format("topological distance table of {} atoms", n),
                          static_cast<double>(n) * static_cast<double>(n), sizeof(uint32_t), kMaxDistanceTableBytes);
  std::vector<uint32_t> dist(n * n, kUnreachable);
  std::vector<size_t> queue;
  queue.reserve(n);
  for (size_t s = 0; s < n; ++s) {
    uint32_t* row = dist.data() + s * n;
    row[s] = 0;
    queue.assign(1, s);
    // The body appends to queue, so its size is read again on each pass and atoms are reached by
    // index; iterators would not survive a reallocation.
    for (size_t head = 0; head < queue.size(); ++head) {
      const size_t a = queue[head];
      for (size_t b : topo.neighbours[a]) {
        if (row[b] != kUnreachable) continue;
        row[b] = row[a] + 1;
        queue.push_back(b);
      }
    }
  }
  return dist;
}

// r_ab of two bonded atoms, with the order of the first bond between them in
// the graph's neighbour order of `a`.
double rest_length(const Topology& topo, size_t a, size_t b) {
  const MolGraph::Index e = topo.graph.find_bond(static_cast<MolGraph::Index>(a), static_cast<MolGraph::Index>(b));
  const double bo = bond_order_value(topo.graph.bond(e).order);
  return uff::natural_bond_length(topo.params[a], topo.params[b], bo);
}

void add_bonds(const Topology& topo, TermList& terms) {
  for (size_t e = 0; e < topo.graph.bond_count(); ++e) {
    const auto [a, b] = topo.graph.endpoints(e);
    const double bo = bond_order_value(topo.graph.bond(e).order);
    const double r0 = uff::natural_bond_length(topo.params[a], topo.params[b], bo);
    const double k = uff::bond_force_constant(topo.params[a], topo.params[b], r0);
    terms.push_back(std::make_unique<uff::UffBondStretch>(a, b, k, r0));
  }
}

void add_angles(const Topology& topo, TermList& terms) {
  // Each atom j is the centre of one angle per unordered pair of its neighbours: four neighbours
  // give six terms, fewer than two give none.
  for (size_t j = 0; j < topo.neighbours.size(); ++j) {
    const std::vector<size_t>& nb = topo.neighbours[j];
    const double theta0 = topo.params[j].theta0_deg * kDegToRad;
    const bool linear = topo.graph.atom(j).hybridization == Hybridization::SP;
    for (size_t p = 0; p < nb.size(); ++p) {
      for (size_t q = p + 1; q < nb.size(); ++q) {
        const size_t i = nb[p], k = nb[q];
        const double r_ij = rest_length(topo, i, j);
        const double r_jk = rest_length(topo, j, k);
        // Law of cosines for the distance between the outer atoms at the natural geometry: two
        // bonds of 1.5 Å at 109.47° give 2.25 + 2.25 + 1.5 = 6.0 Å². A value near zero yields a
        // zero force constant below instead of a division by it.
        const double r_ik_sq = r_ij * r_ij + r_jk * r_jk - 2.0 * r_ij * r_jk * std::cos(theta0);
        const double force_constant =
            r_ik_sq < 1e-10 ? 0.0 : 332.06 * topo.params[i].z1 * topo.params[k].z1 / (r_ij * r_jk * r_ik_sq);
        terms.push_back(std::make_unique<uff::UffAngleBend>(i, j, k, force_constant, theta0, linear));
      }
    }
  }
}

struct TorsionParams {
  double v, n, d;
};

// Symmetric in the two centre atoms; none for a bond with an SP end or an
// SP3–SP3 bond without barrier.
std::optional<TorsionParams> torsion_params(const Topology& topo, size_t j, size_t k, BondOrder order) {
  const Hybridization hj = topo.graph.atom(j).hybridization;
  const Hybridization hk = topo.graph.atom(k).hybridization;
  using enum Hybridization;
  if (hj == SP || hk == SP) return std::nullopt;
  if (hj == SP2 && hk == SP2) {
    switch (order) {
      case BondOrder::Single: return TorsionParams{10.0, 2.0, 1.0};
      case BondOrder::Double: return TorsionParams{5.0, 2.0, 1.0};
      case BondOrder::Triple: return TorsionParams{1.0, 3.0, 1.0};
      case BondOrder::Aromatic: return TorsionParams{5.0, 2.0, 1.0};
      case BondOrder::Unknown: return TorsionParams{1.0, 3.0, 1.0};
    }
  }
  if ((hj == SP2 && hk == SP3) || (hj == SP3 && hk == SP2)) return TorsionParams{1.0, 6.0, 1.0};
  if (hj == SP3 && hk == SP3) {
    // Geometric mean of the two centres' barriers, halved: 4 and 1 give 0.5 · 2 = 1. If either
    // barrier is zero, so is the product, and the bond gets no torsion.
    const double v = 0.5 * std::sqrt(topo.params[j].v * topo.params[k].v);
    if (v < 1e-10) return std::nullopt;
    return TorsionParams{v, 3.0, 1.0};
  }
  // Reached by pairs with a hybridization other than SP, SP2 or SP3 on at least one end.
  return TorsionParams{1.0, 3.0, 1.0};
}

void add_torsions(const Topology& topo, TermList& terms) {
  for (size_t e = 0; e < topo.graph.bond_count(); ++e) {
    const auto [j, k] = topo.graph.endpoints(e);
    const auto tp = torsion_params(topo, j, k, topo.graph.bond(e).order);
    if (!tp) continue;
    // Every outer neighbour of j is paired with every one of k, so an ethane-like bond with three
    // on each side gives nine terms with the same parameters.
    for (size_t i : topo.neighbours[j]) {
      if (i == k) continue;
      for (size_t l : topo.neighbours[k]) {
        // In a three-membered ring the same atom neighbours both centres; a torsion with i equal
        // to l would have no defined shape.
        if (l == j || l == i) continue;
        terms.push_back(std::make_unique<uff::UffTorsion>(i, j, k, l, tp->v, tp->n, tp->d));
      }
    }
  }
}

void add_inversions(const Topology& topo, TermList& terms) {
  for (size_t j = 0; j < topo.neighbours.size(); ++j) {
    const std::vector<size_t>& nb = topo.neighbours[j];
    // Only an SP2 centre with exactly three neighbours gets a term, so a carbonyl oxygen has none.
    // Neighbours are passed in bond-index order, which decides the atom that takes the first
    // place.
    if (topo.graph.atom(j).hybridization != Hybridization::SP2 || nb.size() != 3) continue;
    terms.push_back(std::make_unique<uff::UffInversion>(nb[0], j, nb[1], nb[2], 6.0, 1.0, 0.0, -1.0));
  }
}

void add_vdw(const Topology& topo, const std::vector<uint32_t>& dist, TermList& terms) {
  const size_t n = topo.neighbours.size();
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j) {
      const uint32_t separation = dist[i * n + j];
      // Pairs one or two bonds apart are left to the bond and angle terms. Pairs exactly three
      // apart count at half depth, as torsions act on them too. Atoms in different fragments hold
      // kUnreachable, which passes the test, so they interact at full depth.
      if (separation < 3) continue;
      const UffParams& pi = topo.params[i];
      const UffParams& pj = topo.params[j];
      // The distance is the arithmetic mean of the two atoms' values and the depth the geometric
      // mean: depths of 0.1 and 0.4 give 0.2, or 0.1 at three bonds.
      const double x = (pi.x1 + pj.x1) / 2.0;
      double d = std::sqrt(pi.d1 * pj.d1);
      if (separation == 3) d *= 0.5;
      terms.push_back(std::make_unique<uff::UffVdw>(i, j, x, d));
    }
  }
}

}  // namespace

TermList build_uff(const Molecule& molecule) {
  const Topology topo = describe(molecule.graph);
  const std::vector<uint32_t> dist = topological_distances(topo);
  TermList terms;
  add_bonds(topo, terms);
  add_angles(topo, terms);
  add_torsions(topo, terms);
  add_inversions(topo, terms);
  add_vdw(topo, dist, terms);
  return terms;
}

}  // namespace tessanor::forcefields::builder
