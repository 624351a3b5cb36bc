#include "chem/stereo/cip.hpp"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <optional>

namespace tessanor::chem::stereo {
namespace {

// Duplicates per bond; aromatic bonds get theirs per atom (aromatic_duplicate).
size_t duplicates_for(BondOrder order) {
  switch (order) {
    case BondOrder::Double: return 1;
    case BondOrder::Triple: return 2;
    case BondOrder::Single:
    case BondOrder::Aromatic:
    case BondOrder::Unknown: return 0;
  }
  return 0;
}

// The bond between `atom` and `other`: the most recent one with `atom` as
// first endpoint, else the most recent one with `other` first, which is the
// first one met in neighbour order.
BondOrder bond_order_between(const MolGraph& graph, MolGraph::Index atom, MolGraph::Index other) {
  const MolGraph::Index e = graph.find_bond(atom, other);
  return e == MolGraph::kNone ? BondOrder::Single : graph.bond(e).order;
}

void add_duplicates(std::vector<CipNode>& children, uint8_t atomic_number, BondOrder order) {
  for (size_t k = 0; k < duplicates_for(order); ++k) children.push_back(CipNode{atomic_number, {}, 0, 1});
}

// Bonds an uncharged atom of the element forms (0: not one of the main-group
// elements met in aromatic rings); a charge moves it as for the isoelectronic
// neighbour (N+ like C, O+ like N, B− like C, C± three).
int ring_valence(uint8_t element, int charge) {
  switch (element) {
    case 5: return 3 - charge;
    case 6: case 14: case 32: return 4 - std::abs(charge);
    case 7: case 15: case 33: return 3 + charge;
    case 8: case 16: case 34: case 52: return 2 + charge;
    default: return 0;
  }
}

// True when an atom with aromatic bonds has a bond left over for a ring
// double bond once its σ bonds (hydrogens included) and any exocyclic
// multiple bond are counted: pyridine N and ring CH yes; pyrrole N–H, furan O,
// thiophene S and the carbon of a ring C=O no.
bool takes_ring_double_bond(const MolGraph& graph, MolGraph::Index atom) {
  bool aromatic = false;
  int used = 0;
  graph.for_each_incident(atom, [&](MolGraph::Index e, MolGraph::Index) {
    const BondOrder order = graph.bond(e).order;
    aromatic = aromatic || order == BondOrder::Aromatic;
    used += 1 + static_cast<int>(duplicates_for(order));
  });
  const Atom& a = graph.atom(atom);
  return aromatic && ring_valence(a.element, a.formal_charge) - used >= 1;
}

// The one duplicate of an aromatic atom: its atomic number is the mean over
// the aromatic neighbours that can share a ring double bond with it, which
// averages the partner over the Kekulé structures. None when the atom cannot
// take a ring double bond or has no such neighbour.
std::optional<CipNode> aromatic_duplicate(const MolGraph& graph, MolGraph::Index atom) {
  if (!takes_ring_double_bond(graph, atom)) return std::nullopt;
  uint64_t sum = 0;
  uint64_t count = 0;
  graph.for_each_incident(atom, [&](MolGraph::Index e, MolGraph::Index x) {
    if (graph.bond(e).order != BondOrder::Aromatic || !takes_ring_double_bond(graph, x)) return;
    sum += graph.atom(x).element;
    ++count;
  });
  if (count == 0) return std::nullopt;
  const uint64_t rest = sum % count;
  const uint64_t g = std::gcd(rest, count);
  CipNode node{static_cast<uint8_t>(sum / count), {}, 0, 1};
  node.fraction_numerator = static_cast<uint32_t>(rest / g);
  node.fraction_denominator = static_cast<uint32_t>(count / g);
  return node;
}

// Atomic numbers of two nodes, fractions of averaged duplicates exactly: the
// numerators are below their denominators, both below 2^32, so the cross
// products fit in 64 bits.
std::strong_ordering number_cmp(const CipNode& a, const CipNode& b) {
  if (auto c = a.atomic_number <=> b.atomic_number; c != 0) return c;
  return uint64_t{a.fraction_numerator} * b.fraction_denominator <=>
         uint64_t{b.fraction_numerator} * a.fraction_denominator;
}

}  // namespace

CipNode build_cip_node(const MolGraph& graph, MolGraph::Index atom, MolGraph::Index parent, unsigned depth) {
  CipNode node{graph.atom(atom).element, {}, 0, 1};
  if (depth == 0) return node;
  graph.for_each_incident(atom, [&](MolGraph::Index, MolGraph::Index x) {
    if (x == parent) return;
    node.children.push_back(build_cip_node(graph, x, atom, depth - 1));
    add_duplicates(node.children, graph.atom(x).element, bond_order_between(graph, atom, x));
  });
  if (parent != MolGraph::kNone && parent < graph.atom_count())
    add_duplicates(node.children, graph.atom(parent).element, bond_order_between(graph, atom, parent));
  if (auto duplicate = aromatic_duplicate(graph, atom)) node.children.push_back(std::move(*duplicate));
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const CipNode& a, const CipNode& b) { return cip_node_cmp(a, b) > 0; });
  return node;
}

std::strong_ordering cip_node_cmp(const CipNode& a, const CipNode& b) {
  if (auto c = number_cmp(a, b); c != 0) return c;
  // Breadth first: as long as everything so far is equal, the two spheres
  // hold nodes with equal atomic numbers in the same positions.
  std::vector<const CipNode*> sphere_a{&a}, sphere_b{&b}, next_a, next_b;
  while (!sphere_a.empty()) {
    next_a.clear();
    next_b.clear();
    for (size_t i = 0; i < sphere_a.size(); ++i) {
      const auto& ca = sphere_a[i]->children;
      const auto& cb = sphere_b[i]->children;
      const size_t common = std::min(ca.size(), cb.size());
      for (size_t k = 0; k < common; ++k)
        if (auto c = number_cmp(ca[k], cb[k]); c != 0) return c;
      // A missing substituent ranks below every atom.
      if (ca.size() != cb.size()) return ca.size() <=> cb.size();
      for (size_t k = 0; k < common; ++k) {
        next_a.push_back(&ca[k]);
        next_b.push_back(&cb[k]);
      }
    }
    std::swap(sphere_a, next_a);
    std::swap(sphere_b, next_b);
  }
  return std::strong_ordering::equal;
}

bool cip_is_less(const MolGraph& graph, MolGraph::Index centre, MolGraph::Index a, MolGraph::Index b) {
  const CipNode ta = build_cip_node(graph, a, centre, kCipDepth);
  const CipNode tb = build_cip_node(graph, b, centre, kCipDepth);
  return cip_node_cmp(tb, ta) < 0;
}

}  // namespace tessanor::chem::stereo
