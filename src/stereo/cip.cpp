#include "stereo/cip.hpp"

#include <algorithm>

namespace tessanor::stereo {
namespace {

size_t duplicates_for(BondOrder order) {
  switch (order) {
    case BondOrder::Double:
    case BondOrder::Aromatic: return 1;
    case BondOrder::Triple: return 2;
    case BondOrder::Single:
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
  for (size_t k = 0; k < duplicates_for(order); ++k) children.push_back(CipNode{atomic_number, {}});
}

}  // namespace

CipNode build_cip_node(const MolGraph& graph, MolGraph::Index atom, MolGraph::Index parent, unsigned depth) {
  CipNode node{graph.atom(atom).element, {}};
  if (depth == 0) return node;
  graph.for_each_incident(atom, [&](MolGraph::Index, MolGraph::Index x) {
    if (x == parent) return;
    node.children.push_back(build_cip_node(graph, x, atom, depth - 1));
    add_duplicates(node.children, graph.atom(x).element, bond_order_between(graph, atom, x));
  });
  if (parent != MolGraph::kNone && parent < graph.atom_count())
    add_duplicates(node.children, graph.atom(parent).element, bond_order_between(graph, atom, parent));
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const CipNode& a, const CipNode& b) { return cip_node_cmp(a, b) > 0; });
  return node;
}

std::strong_ordering cip_node_cmp(const CipNode& a, const CipNode& b) {
  if (auto c = a.atomic_number <=> b.atomic_number; c != 0) return c;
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
        if (auto c = ca[k].atomic_number <=> cb[k].atomic_number; c != 0) return c;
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

}  // namespace tessanor::stereo
