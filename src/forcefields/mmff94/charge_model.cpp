// MMFF94 formal and partial charges. How a charged group's formal charge is
// spread over its atoms follows MMFF.I (Table III's charged types) and, for
// the conjugated cations that paper leaves open, RDKit's MMFF (the charge of a
// conjugated amidinium, guanidinium or imidazolium system divided evenly over
// its N), so that totals stay integral.
#include "forcefields/mmff94/charge_model.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "forcefields/mmff94/typing_params.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

using Index = MolGraph::Index;

// Types whose formal charge is theirs alone.
struct FixedCharge {
  uint8_t type;
  int8_t charge;
};
constexpr FixedCharge kFixedCharges[] = {
    {34, 1},  {49, 1},  {51, 1},  {54, 1},  {58, 1},  {92, 1},  {93, 1},  {94, 1},  {97, 1},  // NR+ O+ O=+ N+=C NPD+ ions
    {87, 2},  {95, 2},  {96, 2},  {98, 2},  {99, 2},  {88, 3},                               // dications, Fe3+
    {35, -1}, {62, -1}, {89, -1}, {90, -1}, {91, -1},                                        // OM NM halides
};

// The charge of a terminal O or S (types 32 O2CM/O2N/O2S/OP/…, 72 SM) of a
// group whose charge its terminal atoms share: `central` is the atom they
// sit on.
double terminal_share(const MolGraph& g, const std::vector<uint8_t>& types, Index central) {
  int secondary_n = 0;
  int terminal = 0;
  g.for_each_incident(central, [&](Index, Index x) {
    const Atom& atom = g.atom(x);
    const size_t degree = g.degree(x);
    if (atom.element == 7 && degree == 2 && !g.has_aromatic_bond(x)) ++secondary_n;
    if ((atom.element == 8 || atom.element == 16) && degree == 1) ++terminal;
  });
  const uint8_t z = g.atom(central).element;
  // A deprotonated sulfonamide's N keeps its own charge: it does not stand
  // in for a sulfone O.
  if (z == 16 && terminal == 2 && secondary_n == 1) secondary_n = 0;
  if (terminal == 0) return 0.0;
  const double n = terminal;
  const uint8_t t = types[central];
  if (z == 6) return terminal == 1 ? -1.0 : -(n - 1.0) / n;  // carboxylate, carbonate, thiolate
  if (t == 45 && terminal == 3) return -1.0 / 3.0;          // nitrate anion
  if (t == 25 || t == 73) return terminal == 1 ? 0.0 : -(n - 1.0) / n;  // phosphate, sulfinate
  if (t == 18) return secondary_n + terminal == 2 ? 0.0 : -((secondary_n + terminal) - 2.0) / n;  // sulfonate, sulfate
  if (t == 77) return -1.0 / n;  // perchlorate
  return 0.0;
}

// N5M: a five-ring aromatic anion's charge over the ring's N of that type.
double ring_share(const std::vector<std::vector<size_t>>& rings, const std::vector<uint8_t>& types, size_t atom) {
  for (const auto& ring : rings) {
    if (std::find(ring.begin(), ring.end(), atom) == ring.end()) continue;
    const auto count = std::count_if(ring.begin(), ring.end(), [&](size_t a) { return types[a] == 76; });
    return count > 0 ? -1.0 / double(count) : 0.0;
  }
  return 0.0;
}

bool shares_cation(uint8_t type) { return type == 55 || type == 56 || type == 81; }

// NCN+, NGD+, NIM+: the formal charges of the N joined through amidinium or
// imidazolium carbons (CGD+/CNN+ 57, CIM+ 80), divided evenly over them.
double conjugated_share(const MolGraph& g, const std::vector<uint8_t>& types, Index start) {
  std::vector<uint8_t> in_system(g.atom_count(), 0);
  std::vector<Index> members{start};
  in_system[start] = 1;
  double total = g.atom(start).formal_charge;
  for (size_t k = 0; k < members.size(); ++k) {
    g.for_each_incident(members[k], [&](Index, Index c) {
      if (types[c] != 57 && types[c] != 80) return;
      g.for_each_incident(c, [&](Index, Index x) {
        if (!shares_cation(types[x]) || in_system[x]) return;
        in_system[x] = 1;
        total += g.atom(x).formal_charge;
        members.push_back(x);
      });
    });
  }
  return total / double(members.size());
}

uint8_t bond_type_index(const MolGraph& g, size_t e, uint8_t ti, uint8_t tj) {
  if (g.bond(e).order != BondOrder::Single) return 0;
  const auto* pi = typing_params::properties(ti);
  const auto* pj = typing_params::properties(tj);
  if (pi == nullptr || pj == nullptr) return 0;
  return ((pi->sbmb && pj->sbmb) || (pi->arom && pj->arom)) ? 1 : 0;
}

}  // namespace

std::vector<double> mmff94_formal_charges(const MolGraph& g, const std::vector<std::vector<size_t>>& rings,
                                          const std::vector<uint8_t>& types) {
  const size_t n = g.atom_count();
  std::vector<double> q0(n, 0.0);
  for (Index a = 0; a < n; ++a) {
    const uint8_t t = types[a];
    if (t == 32 || t == 72) {
      g.for_each_incident(a, [&](Index, Index central) { q0[a] = terminal_share(g, types, central); });
    } else if (t == 76) {
      q0[a] = ring_share(rings, types, a);
    } else if (shares_cation(t)) {
      q0[a] = conjugated_share(g, types, a);
    } else if (t == 61) {
      // A diazonium's inner N (NR%) bears the charge when its partner is NSP.
      g.for_each_incident(a, [&](Index, Index x) {
        if (types[x] == 42) q0[a] = 1.0;
      });
    } else {
      for (const auto& row : kFixedCharges)
        if (row.type == t) q0[a] = row.charge;
    }
  }
  return q0;
}

std::expected<std::vector<double>, std::string> mmff94_partial_charges(const MolGraph& g,
                                                                      const std::vector<std::vector<size_t>>& rings,
                                                                      const std::vector<uint8_t>& types) {
  const size_t n = g.atom_count();
  const auto q0 = mmff94_formal_charges(g, rings, types);
  std::vector<double> charge(n, 0.0);
  for (Index a = 0; a < n; ++a) {
    const uint8_t t = types[a];
    const auto* props = typing_params::properties(t);
    const auto* own = typing_params::charge_parameters(t);
    if (props == nullptr || own == nullptr)
      return std::unexpected(fmt::format("mmff94: no MMFF94 charge parameters for type {} (atom {})", t, a));
    const double m = props->crd;
    const double u = own->fcadj;
    double q = q0[a];
    // Without an adjustment factor a neighbour's negative charge still
    // reaches halfway onto the atom, shared among the neighbour's bonds.
    if (u == 0.0) {
      g.for_each_incident(a, [&](Index, Index x) {
        if (q0[x] < 0.0) q += q0[x] / (2.0 * double(g.degree(x)));
      });
    }
    if (t == 62) {
      g.for_each_incident(a, [&](Index, Index x) {
        if (q0[x] > 0.0) q -= q0[x] / 2.0;
      });
    }
    double neighbour_formal = 0.0;
    double increments = 0.0;
    bool missing = false;
    g.for_each_incident(a, [&](Index e, Index x) {
      const uint8_t tx = types[x];
      neighbour_formal += q0[x];
      const uint8_t bt = bond_type_index(g, e, t, tx);
      const auto bci = typing_params::bond_charge_increment(bt, std::min(t, tx), std::max(t, tx));
      if (bci) {
        increments += t < tx || t == tx ? -*bci : *bci;
        return;
      }
      const auto* other = typing_params::charge_parameters(tx);
      if (other == nullptr) {
        missing = true;
        return;
      }
      increments += own->pbci - other->pbci;
    });
    if (missing) return std::unexpected(fmt::format("mmff94: no MMFF94 charge parameters for a neighbour of atom {}", a));
    charge[a] = (1.0 - m * u) * q + u * neighbour_formal + increments;
  }
  return charge;
}

}  // namespace tessanor::forcefields::mmff94
