// MMFF94 atom typing: the molecule is read as MMFF perceives it (a Kekulé
// structure, MMFF's own aromaticity), then every heavy atom takes the type of
// the first rule row that matches it, and every hydrogen the type its parent
// allows (typing_rules.cpp). Charges follow in charge_model.cpp.
#include "forcefields/mmff94/typing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "chem/graph/kekule.hpp"
#include "chem/rings/sssr.hpp"
#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"
#include "forcefields/mmff94/charge_model.hpp"
#include "forcefields/mmff94/typing_rules.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

using Index = MolGraph::Index;

constexpr std::array<const char*, 119> kSymbols{
    "*",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",
    "Cl", "Ar", "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As",
    "Se", "Br", "Kr", "Rb", "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn",
    "Sb", "Te", "I",  "Xe", "Cs", "Ba", "La", "Ce", "Pr", "Nd", "Pm", "Sm", "Eu", "Gd", "Tb", "Dy", "Ho",
    "Er", "Tm", "Yb", "Lu", "Hf", "Ta", "W",  "Re", "Os", "Ir", "Pt", "Au", "Hg", "Tl", "Pb", "Bi", "Po",
    "At", "Rn", "Fr", "Ra", "Ac", "Th", "Pa", "U",  "Np", "Pu", "Am", "Cm", "Bk", "Cf", "Es", "Fm", "Md",
    "No", "Lr", "Rf", "Db", "Sg", "Bh", "Hs", "Mt", "Ds", "Rg", "Cn", "Nh", "Fl", "Mc", "Lv", "Ts", "Og"};

const char* symbol(uint8_t element) { return element < kSymbols.size() ? kSymbols[element] : "?"; }

std::string untyped_message(const MolGraph& g, Index a) {
  std::string text = fmt::format("mmff94: no MMFF94 atom type for atom {} ({})", a, symbol(g.atom(a).element));
  const auto neighbours = g.neighbors(a);
  for (size_t k = 0; k < neighbours.size(); ++k)
    text += fmt::format("{}{}{}", k == 0 ? " bonded to " : ", ", symbol(g.atom(neighbours[k]).element), neighbours[k]);
  if (neighbours.empty()) text += " (no neighbours)";
  return text;
}

// The valence of the neutral atom with the same electron count (N+ as C,
// O+ as N, C- as N): the bonds an atom with aromatic bonds must reach.
int target_valence(const Atom& atom) {
  switch (atom.element - atom.formal_charge) {
    case 5: return 3;
    case 6: return 4;
    case 7: return 3;
    case 8: return 2;
    case 14: return 4;
    case 15: return 3;
    case 16: return 2;
    case 33: return 3;
    case 34: return 2;
    default: return 0;
  }
}

// The molecule's aromatic bonds made single or double: each atom short of
// its valence by one gets one double bond. MMFF reads rings from a Kekulé
// structure and decides their aromaticity itself.
std::expected<MolGraph, std::string> kekule_graph(const MolGraph& g) {
  const size_t n = g.atom_count();
  std::vector<chem::graph::PiRole> role(n, chem::graph::PiRole::None);
  std::vector<uint8_t> pairable(g.bond_count(), 0);
  bool any = false;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    pairable[e] = g.bond(e).order == BondOrder::Aromatic;
    any = any || pairable[e];
  }
  if (!any) return g;
  for (Index a = 0; a < n; ++a) {
    int bonds = 0;
    bool aromatic = false;
    bool multiple = false;
    g.for_each_incident(a, [&](Index e, Index) {
      const BondOrder order = g.bond(e).order;
      aromatic = aromatic || order == BondOrder::Aromatic;
      multiple = multiple || order == BondOrder::Double || order == BondOrder::Triple;
      bonds += order == BondOrder::Double ? 2 : order == BondOrder::Triple ? 3 : 1;
    });
    if (aromatic && !multiple && target_valence(g.atom(a)) - bonds >= 1) role[a] = chem::graph::PiRole::Needs;
  }
  const auto partners = chem::graph::kekule_partners(g, role, pairable);
  if (!partners) return std::unexpected(fmt::format("mmff94: aromatic ring of atom {} has no Kekulé structure", partners.error()));
  MolGraph out = g;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    if (!pairable[e]) continue;
    const auto [a, b] = g.endpoints(e);
    out.bond(e).order = (*partners)[a] == b ? BondOrder::Double : BondOrder::Single;
  }
  return out;
}

Index bond_between(const MolGraph& g, Index a, Index b) { return g.find_bond(a, b); }

// MMFF's aromaticity model (Halgren, J. Comput. Chem. 17, 490 (1996)): a
// five- or six-membered ring (any size in practice) whose C and N are all sp2
// is aromatic when its π electrons number 4n + 2: two per ring double bond,
// one per exocyclic double bond to an atom of a ring already found aromatic,
// two for an N, O or divalent S lone pair in an odd ring without exocyclic
// double bonds. Rings whose exocyclic partners are not yet decided wait for a
// later pass, so fused systems are settled from the rings that need nothing.
// Returns the aromatic rings' bond flags.
std::vector<uint8_t> mmff_aromatic_bonds(const MolGraph& g, const std::vector<Hybridization>& hybridization,
                                         const std::vector<std::vector<size_t>>& rings) {
  const size_t n = g.atom_count();
  std::vector<uint8_t> in_any_ring(n, 0);
  for (const auto& ring : rings)
    for (size_t a : ring) in_any_ring[a] = 1;
  std::vector<uint8_t> settled(n, 0);  // atoms of rings already looked at
  std::vector<uint8_t> aromatic_atom(n, 0);
  std::vector<uint8_t> aromatic_ring(rings.size(), 0);
  int set_before = -1;
  int set_now = 0;
  bool all_set = false;
  const auto order_of = [&](size_t a, size_t b) { return g.bond(bond_between(g, Index(a), Index(b))).order; };
  while (!all_set && !rings.empty() && set_now > set_before) {
    for (size_t r = 0; r < rings.size(); ++r) {
      const auto& ring = rings[r];
      int pi = 0;
      bool wait = false;
      bool nos = false;
      bool exocyclic_double = false;
      for (size_t j = 0; j < ring.size() && !wait; ++j) {
        const size_t a = ring[j];
        const Atom& atom = g.atom(a);
        const size_t degree = g.degree(Index(a));
        if (atom.element == 7 || atom.element == 8 || (atom.element == 16 && degree == 2)) nos = true;
        const size_t next = ring[(j + 1) % ring.size()];
        if (order_of(a, next) == BondOrder::Double) {
          pi += 2;
          continue;
        }
        int valence = 0;
        g.for_each_incident(Index(a), [&](Index e, Index) {
          const BondOrder o = g.bond(e).order;
          valence += o == BondOrder::Double ? 2 : o == BondOrder::Triple ? 3 : 1;
        });
        if (atom.element != 6 && !(atom.element == 7 && valence == 4)) continue;
        g.for_each_incident(Index(a), [&](Index e, Index other) {
          if (wait || std::find(ring.begin(), ring.end(), size_t(other)) != ring.end()) return;
          if (g.bond(e).order == BondOrder::Single) return;
          if (in_any_ring[other] && !settled[other]) {
            wait = true;
            return;
          }
          if (g.bond(e).order == BondOrder::Double) {
            if (aromatic_atom[other])
              ++pi;
            else
              exocyclic_double = true;
          }
        });
      }
      if (wait) continue;
      bool can_be_aromatic = true;
      for (size_t a : ring) {
        settled[a] = 1;
        const uint8_t z = g.atom(a).element;
        if ((z == 6 || z == 7) && hybridization[a] != Hybridization::SP2) can_be_aromatic = false;
      }
      if (!can_be_aromatic) continue;
      if (nos && !exocyclic_double && ring.size() % 2 == 1) pi += 2;
      if (pi > 2 && (pi - 2) % 4 == 0) {
        aromatic_ring[r] = 1;
        for (size_t a : ring) aromatic_atom[a] = 1;
      }
    }
    set_before = set_now;
    set_now = 0;
    all_set = true;
    for (const auto& ring : rings)
      for (size_t a : ring) {
        if (settled[a])
          ++set_now;
        else
          all_set = false;
      }
  }
  std::vector<uint8_t> bonds(g.bond_count(), 0);
  for (size_t r = 0; r < rings.size(); ++r) {
    if (!aromatic_ring[r]) continue;
    const auto& ring = rings[r];
    for (size_t j = 0; j < ring.size(); ++j) bonds[bond_between(g, Index(ring[j]), Index(ring[(j + 1) % ring.size()]))] = 1;
  }
  return bonds;
}

struct CompiledRules {
  std::vector<chem::smarts::SmartsPattern> heavy;
  std::vector<chem::smarts::SmartsPattern> hydrogen;
};

// The rule patterns, compiled once; a pattern that does not compile is a
// broken table, not a user error.
const CompiledRules& compiled_rules() {
  static const CompiledRules* rules = [] {
    auto* r = new CompiledRules;
    const auto compile = [](std::string_view text) {
      auto p = chem::smarts::parse_smarts(text);
      if (!p) throw std::logic_error(fmt::format("mmff94 typing rule {} does not compile: {}", text, p.error()));
      return std::move(*p);
    };
    for (const auto& row : typing_rules::heavy_atom_rules()) r->heavy.push_back(compile(row.smarts));
    for (const auto& row : typing_rules::hydrogen_rules()) r->hydrogen.push_back(compile(row.smarts));
    return r;
  }();
  return *rules;
}

}  // namespace

std::expected<Mmff94Typing, std::string> assign_mmff94_types(const Molecule& molecule) {
  const MolGraph& g = molecule.graph;
  const size_t n = g.atom_count();
  if (n == 0) return std::unexpected(std::string("mmff94: the molecule has no atoms"));
  for (Index a = 0; a < n; ++a)
    if (g.atom(a).element == 0) return std::unexpected(untyped_message(g, a));
  auto kekule = kekule_graph(g);
  if (!kekule) return std::unexpected(std::move(kekule.error()));
  const auto sssr = chem::rings::sssr::find_sssr(*kekule);
  std::vector<std::vector<size_t>> rings;
  rings.reserve(sssr.rings.size());
  for (const auto& ring : sssr.rings) rings.push_back(ring.atoms);
  std::vector<Hybridization> hybridization(n);
  for (Index a = 0; a < n; ++a) hybridization[a] = g.atom(a).hybridization;
  const auto aromatic_bonds = mmff_aromatic_bonds(*kekule, hybridization, rings);

  Molecule perceived;
  perceived.graph = std::move(*kekule);
  for (size_t e = 0; e < perceived.graph.bond_count(); ++e)
    if (aromatic_bonds[e]) perceived.graph.bond(e).order = BondOrder::Aromatic;
  const MolGraph& p = perceived.graph;

  Mmff94Typing out;
  out.type.assign(n, 0);
  out.aromatic.assign(n, 0);
  for (Index a = 0; a < n; ++a) out.aromatic[a] = p.has_aromatic_bond(a) ? 1 : 0;
  out.bond_order.reserve(p.bond_count());
  for (size_t e = 0; e < p.bond_count(); ++e) out.bond_order.push_back(p.bond(e).order);

  const auto& compiled = compiled_rules();
  const auto ring_context = chem::smarts::matcher::build_ring_context(perceived);
  const chem::smarts::matcher::PreparedMolecule prepared(perceived, &ring_context);
  const auto rules = typing_rules::heavy_atom_rules();
  size_t untyped_heavy = 0;
  for (Index a = 0; a < n; ++a) untyped_heavy += p.atom(a).element != 1;
  for (size_t r = 0; r < rules.size() && untyped_heavy > 0; ++r) {
    for (const auto& match : prepared.find_all_matches(compiled.heavy[r])) {
      const size_t a = match[0];
      if (out.type[a] != 0 || p.atom(a).element == 1) continue;
      out.type[a] = rules[r].type;
      --untyped_heavy;
    }
  }
  const auto h_rules = typing_rules::hydrogen_rules();
  for (size_t r = 0; r < h_rules.size(); ++r) {
    for (const auto& match : prepared.find_all_matches(compiled.hydrogen[r])) {
      const size_t a = match[0];
      if (out.type[a] != 0 || p.atom(a).element != 1) continue;
      const auto parents = p.neighbors(Index(a));
      if (parents.size() != 1) continue;
      const uint8_t parent_type = out.type[parents[0]];
      const auto& allowed = h_rules[r].parent_types;
      const bool any = std::all_of(allowed.begin(), allowed.end(), [](uint8_t t) { return t == 0; });
      if (!any && std::find(allowed.begin(), allowed.end(), parent_type) == allowed.end()) continue;
      out.type[a] = h_rules[r].type;
    }
  }
  for (Index a = 0; a < n; ++a)
    if (out.type[a] == 0) return std::unexpected(untyped_message(g, a));

  auto charges = mmff94_partial_charges(p, rings, out.type);
  if (!charges) return std::unexpected(std::move(charges.error()));
  out.charge = std::move(*charges);
  return out;
}

}  // namespace tessanor::forcefields::mmff94
