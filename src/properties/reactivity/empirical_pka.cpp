/*
 * Estimates pKa values for the acidic and basic atoms of a SMILES string by simple rules. The text
 * is parsed into a graph and separately passed to the charge calculation; each atom is then tested
 * against an acidic and a basic rule set that look at its element, neighbours and bonds. A match
 * takes a fixed base value, shifts it linearly with the atom's partial charge and clamps it to a
 * range. The two site lists are sorted at the end and returned with fixed notes.
 */
#include "properties/reactivity/empirical_pka.hpp"

#include <algorithm>
#include <optional>

#include "base/platform/sort.hpp"
#include "chem/charges/charges.hpp"
#include "chem/graph/molecule.hpp"

namespace tessanor::properties::reactivity {
namespace {

using Index = MolGraph::Index;

constexpr char kNoteScreening[] =
    "Empirical pKa estimates use simple graph environments plus Gasteiger-charge adjustments; values are coarse "
    "screening hints, not publication-grade predictions.";
constexpr char kNoteRanking[] = "Best use is relative ranking within related congeneric series under similar conditions.";

// With this argument order a NaN x comes through as NaN rather than as a bound, which is why the
// sort below must cope with it.
double clamp(double x, double lo, double hi) { return std::min(std::max(x, lo), hi); }

// Sees hydrogens only where they are atoms of the graph.
bool has_hydrogen_neighbour(const MolGraph& g, Index a) {
  bool found = false;
  g.for_each_incident(a, [&](Index, Index x) { found = found || g.atom(x).element == 1; });
  return found;
}

// The hydroxyl oxygen of an acid: its first carbon neighbour carries a
// doubly bonded oxygen.
bool is_carboxylic_oxygen(const MolGraph& g, Index o) {
  if (!has_hydrogen_neighbour(g, o)) return false;
  Index carbon = MolGraph::kNone;
  g.for_each_incident(o, [&](Index, Index x) {
    // Keeps the first carbon met; later ones are ignored.
    if (carbon == MolGraph::kNone && g.atom(x).element == 6) carbon = x;
  });
  if (carbon == MolGraph::kNone) return false;
  bool carbonyl = false;
  g.for_each_incident(carbon, [&](Index e, Index x) {
    carbonyl = carbonyl || (g.atom(x).element == 8 && g.bond(e).order == BondOrder::Double);
  });
  return carbonyl;
}

bool is_phenol_oxygen(const MolGraph& g, Index o) {
  if (!has_hydrogen_neighbour(g, o)) return false;
  bool aromatic_carbon = false;
  g.for_each_incident(o, [&](Index, Index x) {
    // The carbon itself must have an aromatic bond, so the oxygen of benzyl alcohol, attached to a
    // CH2 group, does not match.
    aromatic_carbon = aromatic_carbon || (g.atom(x).element == 6 && g.has_aromatic_bond(x));
  });
  return aromatic_carbon;
}

EmpiricalPkaSite site(const char* type, const char* environment, Index atom, double pka, double confidence) {
  return EmpiricalPkaSite{type, environment, atom, pka, confidence};
}

// The first matching rule wins, so an atom yields at most one acidic site, and the acid test
// precedes the phenol test. A negative charge raises the estimate: a carboxylic oxygen with q =
// -0.3 gets 4.5 + 0.6 = 5.1.
std::optional<EmpiricalPkaSite> acidic_site(const MolGraph& g, Index a, double q) {
  const Atom& atom = g.atom(a);
  if (atom.element == 8 && is_carboxylic_oxygen(g, a))
    return site("acidic", "carboxylic_acid_oxygen", a, clamp(4.5 - 2.0 * q, -1.0, 14.0), 0.82);
  if (atom.element == 8 && is_phenol_oxygen(g, a))
    return site("acidic", "phenol_oxygen", a, clamp(10.0 - 1.5 * q, 2.0, 16.0), 0.68);
  if (atom.element == 16 && has_hydrogen_neighbour(g, a))
    return site("acidic", "thiol_sulfur", a, clamp(10.5 - 1.2 * q, 2.0, 16.0), 0.64);
  if (atom.element == 7 && atom.formal_charge > 0)
    return site("acidic", "ammonium_like", a, clamp(9.7 - q, 4.0, 14.0), 0.62);
  return std::nullopt;
}

std::optional<EmpiricalPkaSite> basic_site(const MolGraph& g, Index a, double q) {
  const Atom& atom = g.atom(a);
  // Positively charged nitrogen is left to the acidic rules, so no nitrogen appears in both lists.
  if (atom.element != 7 || atom.formal_charge > 0) return std::nullopt;
  const bool aromatic = g.has_aromatic_bond(a);
  if (atom.formal_charge == 0 && atom.hybridization == Hybridization::SP3 && !aromatic) {
    const size_t h = g.hydrogen_neighbours(a);
    // Two or more hydrogens start at 10.8, one at 10.4, none at 9.8. With two hydrogens and q =
    // -0.32 the estimate is 10.8 + 0.8 = 11.6.
    const double base = h >= 2 ? 10.8 : (h == 1 ? 10.4 : 9.8);
    return site("basic", "aliphatic_amine", a, clamp(base - 2.5 * q, 2.0, 14.5), 0.75);
  }
  if (aromatic) return site("basic", "aromatic_nitrogen", a, clamp(5.2 - 1.8 * q, -1.0, 10.0), 0.6);
  return std::nullopt;
}

// Stable order of the sites by estimate (NaN-safe).
void sort_sites(std::vector<EmpiricalPkaSite>& sites, bool descending) {
  std::stable_sort(sites.begin(), sites.end(), [&](const EmpiricalPkaSite& a, const EmpiricalPkaSite& b) {
    // Negating both values reverses the order yet leaves NaN a NaN, so such sites stay last in
    // either direction. Ties keep atom order.
    return descending ? base::platform::nan_last_less(-a.estimated_pka, -b.estimated_pka)
                      : base::platform::nan_last_less(a.estimated_pka, b.estimated_pka);
  });
}

}  // namespace

std::expected<EmpiricalPkaResult, std::string> empirical_pka(std::string_view smiles) {
  auto mol = Molecule::from_smiles(smiles);
  if (!mol) return std::unexpected(std::move(mol.error()));
  auto charges = chem::charges::compute_charges(smiles);
  if (!charges) return std::unexpected(std::move(charges.error()));
  const MolGraph& g = mol->graph;
  // The smaller count keeps both lookups in range. Index i must mean the same atom in the graph
  // and in the charges.
  const size_t n = std::min(g.atom_count(), charges->charges.size());

  EmpiricalPkaResult result;
  for (size_t i = 0; i < n; ++i) {
    const auto a = static_cast<Index>(i);
    const double q = charges->charges[i];
    if (auto s = acidic_site(g, a, q)) result.acidic_sites.push_back(std::move(*s));
    if (auto s = basic_site(g, a, q)) result.basic_sites.push_back(std::move(*s));
  }
  // Lowest acidic estimate first, highest basic estimate first, so both lists open with the
  // strongest site.
  sort_sites(result.acidic_sites, false);
  sort_sites(result.basic_sites, true);
  result.notes = {kNoteScreening, kNoteRanking};
  return result;
}

}  // namespace tessanor::properties::reactivity
