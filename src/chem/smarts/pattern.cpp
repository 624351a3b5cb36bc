#include "chem/smarts/pattern.hpp"

namespace tessanor::chem::smarts {

bool operator==(const AtomQuery& a, const AtomQuery& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case AtomQueryKind::RingSizeRange: return a.value == b.value && a.upper == b.upper;
    case AtomQueryKind::Charge: return a.charge == b.charge;
    case AtomQueryKind::ChiralTag: return a.chirality == b.chirality;
    case AtomQueryKind::Recursive:
      return a.pattern == b.pattern || (a.pattern && b.pattern && *a.pattern == *b.pattern);
    case AtomQueryKind::And:
    case AtomQueryKind::Or:
    case AtomQueryKind::Not: return a.members == b.members;
    case AtomQueryKind::Any:
    case AtomQueryKind::Aromatic:
    case AtomQueryKind::Aliphatic:
    case AtomQueryKind::InRing: return true;
    default: return a.value == b.value;
  }
}

bool operator==(const BondQuery& a, const BondQuery& b) {
  return a.kind == b.kind && a.members == b.members && a.value == b.value && a.upper == b.upper;
}

bool operator==(const QueryAtom& a, const QueryAtom& b) { return a.query == b.query && a.map == b.map; }

bool operator==(const QueryBond& a, const QueryBond& b) {
  return a.query == b.query && a.first == b.first && a.second == b.second;
}

bool operator==(const SmartsPattern& a, const SmartsPattern& b) { return a.atoms == b.atoms && a.bonds == b.bonds; }

}  // namespace tessanor::chem::smarts
