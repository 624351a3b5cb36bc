#pragma once
// Graph terms shared by the shift rule sets (neighbour order as the graph
// yields it; see graph/molecule.hpp).
#include <cstdint>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "spectra/nmr/shifts.hpp"

namespace tessanor::spectra::nmr::shifts::detail {

inline std::vector<MolGraph::Index> neighbours(const Molecule& m, uint32_t a) { return m.graph.neighbors(a); }

inline uint8_t element_of(const Molecule& m, uint32_t a) { return m.graph.atom(a).element; }

template <class Pred>
bool any_bond(const Molecule& m, uint32_t a, Pred&& pred) {
  bool found = false;
  m.graph.for_each_incident(a, [&](MolGraph::Index e, MolGraph::Index other) {
    if (!found && pred(m.graph.bond(e).order, other)) found = true;
  });
  return found;
}

inline bool has_aromatic_bond(const Molecule& m, uint32_t a) {
  return any_bond(m, a, [](BondOrder o, MolGraph::Index) { return o == BondOrder::Aromatic; });
}
inline bool has_double_bond(const Molecule& m, uint32_t a) {
  return any_bond(m, a, [](BondOrder o, MolGraph::Index) { return o == BondOrder::Double; });
}
inline bool has_double_bond_to_oxygen(const Molecule& m, uint32_t a) {
  return any_bond(m, a, [&](BondOrder o, MolGraph::Index other) {
    return o == BondOrder::Double && m.graph.atom(other).element == 8;
  });
}

// EN(z) − EN(C).
inline double delta_en(uint8_t z) { return pauling_electronegativity(z) - 2.55; }

inline size_t count_heavy(const std::vector<uint8_t>& elements, uint8_t z) {
  size_t n = 0;
  for (const uint8_t e : elements) n += (e == z) ? 1 : 0;
  return n;
}

}  // namespace tessanor::spectra::nmr::shifts::detail
