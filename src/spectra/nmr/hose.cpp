#include "spectra/nmr/hose.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "base/platform/interrupt.hpp"
#include "spectra/nmr/nucleus.hpp"

namespace tessanor::spectra::nmr::hose {
namespace {

using Index = MolGraph::Index;

const char* bond_symbol(BondOrder order) {
  switch (order) {
    case BondOrder::Double: return "=";
    case BondOrder::Triple: return "#";
    case BondOrder::Aromatic: return "*";
    default: return "";
  }
}

struct Entry {
  Index atom;
  BondOrder order;
};

HoseCode code_for(const Molecule& m, Index root, uint64_t max_radius, std::vector<uint8_t>& visited) {
  const auto& g = m.graph;
  std::fill(visited.begin(), visited.end(), uint8_t{0});
  HoseCode out{root, g.atom(root).element, {hose_symbol(g.atom(root).element)}, {}};
  visited[root] = 1;
  std::vector<Entry> frontier;
  g.for_each_incident(root, [&](Index e, Index other) { frontier.push_back({other, g.bond(e).order}); });
  for (uint64_t r = 1; r <= max_radius; ++r) {
    // byte-wise order of std::string is the order the codes are written in
    std::set<std::string> tokens;
    std::vector<Entry> next;
    for (const auto& [j, order] : frontier) {
      if (visited[j]) continue;
      visited[j] = 1;
      tokens.insert(std::string(bond_symbol(order)) + hose_symbol(g.atom(j).element));
      g.for_each_incident(j, [&](Index e, Index k) {
        if (!visited[k]) next.push_back({k, g.bond(e).order});
      });
    }
    std::string sphere;
    for (const auto& t : tokens) {
      if (!sphere.empty()) sphere += ',';
      sphere += t;
    }
    out.spheres.push_back(std::move(sphere));
    frontier = std::move(next);
  }
  out.code = out.spheres[0] + "/";
  for (size_t r = 1; r < out.spheres.size(); ++r) {
    if (r > 1) out.code += '/';
    out.code += out.spheres[r];
  }
  return out;
}

}  // namespace

const char* hose_symbol(uint8_t element) {
  const auto nucleus = Nucleus::default_for_element(element);
  return nucleus ? nucleus->element_symbol() : "X";
}

std::vector<HoseCode> hose_codes(const Molecule& molecule, uint64_t max_radius) {
  std::vector<HoseCode> out;
  std::vector<uint8_t> visited(molecule.graph.atom_count(), 0);
  out.reserve(molecule.graph.atom_count());
  for (size_t i = 0; i < molecule.graph.atom_count(); ++i) {
    if (i % 64 == 0) base::platform::check_interrupt();
    out.push_back(code_for(molecule, static_cast<Index>(i), max_radius, visited));
  }
  return out;
}

}  // namespace tessanor::spectra::nmr::hose
