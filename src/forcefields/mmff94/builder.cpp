/*
 * Turns a typed molecular graph into the seven term objects of an MMFF94 field. `build_field`
 * first checks the sizes of the typing, the dielectric and the type of every atom, because the
 * helpers below index and dereference those without testing them again. The shared `Topology` is
 * built once and read by each `add_` function, which collects plain rows in a vector and moves
 * them into one term, or two for the bends. The order of these calls is therefore the order of the
 * list. Only the bond and bend steps can report missing parameters; the later ones fall back on a
 * rule or leave the row out.
 */
#include "forcefields/mmff94/builder.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "base/platform/memory.hpp"
#include "forcefields/mmff94/parameters.hpp"
#include "forcefields/mmff94/terms.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

using namespace detail;

// The index is the atomic number: 0 gives "*", 53 gives "I", and anything above 54 gives "?". Only
// message text depends on it.
const char* symbol(uint8_t z) {
  static constexpr const char* kSymbols[] = {
      "*",  "H",  "He", "Li", "Be", "B",  "C",  "N",  "O",  "F",  "Ne", "Na", "Mg", "Al", "Si", "P",  "S",  "Cl", "Ar",
      "K",  "Ca", "Sc", "Ti", "V",  "Cr", "Mn", "Fe", "Co", "Ni", "Cu", "Zn", "Ga", "Ge", "As", "Se", "Br", "Kr", "Rb",
      "Sr", "Y",  "Zr", "Nb", "Mo", "Tc", "Ru", "Rh", "Pd", "Ag", "Cd", "In", "Sn", "Sb", "Te", "I",  "Xe"};
  return z < std::size(kSymbols) ? kSymbols[z] : "?";
}


// Any order other than double, triple or aromatic stays `Single`. The result is indexed by edge,
// so `orders` must follow the graph's bond order.
std::vector<Kind> typed_kinds(std::span<const BondOrder> orders) {
  std::vector<Kind> kind(orders.size(), Kind::Single);
  for (size_t e = 0; e < orders.size(); ++e) {
    switch (orders[e]) {
      case BondOrder::Double: kind[e] = Kind::Double; break;
      case BondOrder::Triple: kind[e] = Kind::Triple; break;
      case BondOrder::Aromatic: kind[e] = Kind::Aromatic; break;
      default: break;
    }
  }
  return kind;
}

// Reads `typing.type` for every atom, so the size checks must come first. An undefined type leaves
// a null `prop` entry here, which the caller has to reject before any term is built.
Topology make_topology(const Molecule& molecule, const Mmff94Typing& typing) {
  const MolGraph& g = molecule.graph;
  Topology t{g, typing, {}, {}, typed_kinds(typing.bond_order), {}};
  const size_t n = g.atom_count();
  t.z.resize(n);
  t.nbrs.resize(n);
  t.prop.resize(n);
  for (size_t a = 0; a < n; ++a) {
    t.z[a] = g.atom(a).element;
    t.nbrs[a] = g.neighbors(static_cast<Index>(a));
    t.prop[a] = prop_of(typing.type[a]);
  }
  return t;
}

std::string atom_name(const Topology& t, Index a) { return fmt::format("{} ({})", a, symbol(t.z[a])); }

using Rows = std::expected<void, std::string>;

// The first bond without parameters ends the build before a term is appended. Success means every
// edge has a row, which `add_bends` relies on.
Rows add_bonds(TermList& terms, const Topology& t) {
  std::vector<BondStretchRow> bonds;
  for (size_t e = 0; e < t.g.bond_count(); ++e) {
    const auto [a, b] = t.g.endpoints(e);
    const auto p = bond_params(t, a, b);
    if (!p)
      return std::unexpected(
          fmt::format("mmff94: no bond parameters for atoms {} and {}", atom_name(t, a), atom_name(t, b)));
    bonds.push_back({a, b, p->kb, p->r0});
  }
  terms.push_back(std::make_unique<BondStretchTerm>(std::move(bonds)));
  return {};
}

// Angle bends at every centre, and the stretch-bends of its non-linear ones.
Rows add_bends(TermList& terms, const Topology& t) {
  std::vector<AngleBendRow> angles;
  std::vector<StretchBendRow> stretch_bends;
  for (Index j = 0; j < t.nbrs.size(); ++j) {
    const auto& nb = t.nbrs[j];
    // Starting q after p visits each angle once: a centre with four neighbours gives six angles,
    // one with a single neighbour none.
    for (size_t p = 0; p < nb.size(); ++p)
      for (size_t q = p + 1; q < nb.size(); ++q) {
        const Index i = nb[p], k = nb[q];
        const auto ang = angle_params(t, i, j, k);
        if (!ang)
          return std::unexpected(fmt::format("mmff94: no angle parameters for atoms {}, {} and {}", atom_name(t, i),
                                             atom_name(t, j), atom_name(t, k)));
        angles.push_back({i, j, k, ang->ka, ang->theta0, t.prop[j]->lin > 0});
        // A linear centre keeps its angle row, flagged by the last field, but gets no
        // stretch-bend.
        if (t.prop[j]->lin) continue;
        const auto kba = stretch_bend_constants(t, i, j, k);
        // Unlike a missing angle, missing stretch-bend constants are no error; the angle simply
        // has no coupling row.
        if (!kba) continue;
        // Both `bond_params` results are dereferenced untested: i-j and j-k are graph bonds, and
        // `add_bonds` has already failed if one lacked parameters.
        stretch_bends.push_back(
            {i, j, k, kba->first, kba->second, bond_params(t, i, j)->r0, bond_params(t, j, k)->r0, ang->theta0});
      }
  }
  terms.push_back(std::make_unique<AngleBendTerm>(std::move(angles)));
  terms.push_back(std::make_unique<StretchBendTerm>(std::move(stretch_bends)));
  return {};
}

// Each three-coordinate centre with a row: its three neighbours in turn out
// of the plane of the other two.
void add_out_of_plane(TermList& terms, const Topology& t, bool mmff94s) {
  std::vector<OutOfPlaneRow> oops;
  for (Index j = 0; j < t.nbrs.size(); ++j) {
    const auto& nb = t.nbrs[j];
    if (nb.size() != 3) continue;
    const OopParams* p = oop_table(mmff94s, t.type(j), t.type(nb[0]), t.type(nb[1]), t.type(nb[2]));
    if (p == nullptr) continue;
    // The last index runs through nb[2], nb[1] and nb[0], and the three rows share one constant.
    oops.push_back({nb[0], j, nb[1], nb[2], p->koop});
    oops.push_back({nb[0], j, nb[2], nb[1], p->koop});
    oops.push_back({nb[1], j, nb[2], nb[0], p->koop});
  }
  terms.push_back(std::make_unique<OutOfPlaneTerm>(std::move(oops)));
}

// Every path i-j-k-l about a bond whose atoms may carry torsions; a torsion
// whose three constants are zero is left out.
void add_torsions(TermList& terms, const Topology& t, bool mmff94s) {
  std::vector<TorsionRow> torsions;
  for (size_t e = 0; e < t.g.bond_count(); ++e) {
    const auto [j, k] = t.g.endpoints(e);
    if (!torsion_centre(t, j) || !torsion_centre(t, k)) continue;
    for (const Index i : t.nbrs[j]) {
      if (i == k) continue;
      for (const Index l : t.nbrs[k]) {
        // In a three-membered ring the neighbour l of k can be i itself, which would make a
        // torsion with a repeated atom.
        if (l == j || l == i) continue;
        auto v = torsion_table(mmff94s, torsion_type(t, i, j, k, l), t.type(i), t.type(j), t.type(k), t.type(l));
        // The empirical rule depends only on the central bond j-k and fills in when the table has
        // no row, so `v` is set from here on.
        if (!v) v = empirical_torsion(t, j, k);
        if (std::fabs(v->v1) < 1e-10 && std::fabs(v->v2) < 1e-10 && std::fabs(v->v3) < 1e-10) continue;
        torsions.push_back({i, j, k, l, v->v1, v->v2, v->v3});
      }
    }
  }
  terms.push_back(std::make_unique<TorsionTerm>(std::move(torsions)));
}

// van der Waals on every pair beyond 1-3; electrostatics on those of them with
// two charges, 1-4 pairs scaled by 0.75.
void add_non_bonded(TermList& terms, const Topology& t, const Mmff94Options& options) {
  const size_t n = t.nbrs.size();
  // Every pair beyond 1-3 holds a van der Waals row and most an electrostatic
  // one, n(n-1)/2 of each at most, and a growing vector may hold twice its
  // rows: refused by size before they are made.
  base::platform::ByteCount pairs;
  // The half in n(n-1)/2 and the doubling of a growing vector cancel, leaving n(n-1) times the two
  // row sizes. The test on n keeps n - 1 from wrapping round for an empty molecule.
  pairs.add({n, n > 0 ? n - 1 : 0, sizeof(VdwRow) + sizeof(ElectrostaticRow)});
  base::platform::require_memory(fmt::format("MMFF94 non-bonded pairs of {} atoms", n), pairs);
  // Each atom's neighbours within three bonds (3 = 1-4); every other pair is
  // farther. One scratch row, reset after each atom, keeps memory linear.
  std::vector<uint8_t> separation(n, 4);
  std::vector<VdwRow> vdws;
  std::vector<ElectrostaticRow> charges;
  for (Index i = 0; i < n; ++i) {
    if ((i + 1) % 256 == 0) base::platform::check_interrupt();
    std::vector<Index> touched = {i}, frontier = {i};
    separation[i] = 0;
    // Breadth-first search, one bond further per round. Unreached atoms hold 4, so the first and
    // shortest distance stays: in a four-membered ring an adjacent atom is also three bonds away
    // the other way round, but keeps 1 and remains excluded.
    for (uint8_t depth = 1; depth <= 3; ++depth) {
      std::vector<Index> next;
      for (const Index x : frontier)
        for (const Index y : t.nbrs[x])
          if (separation[y] > depth) {
            separation[y] = depth;
            next.push_back(y);
            touched.push_back(y);
          }
      frontier = std::move(next);
    }
    // Starting j after i gives each pair one row.
    for (Index j = i + 1; j < n; ++j) {
      const uint8_t s = separation[j];
      if (s < 3) continue;
      const VdwPair v = vdw_pair(*vdw_of(t.type(i)), *vdw_of(t.type(j)));
      vdws.push_back({i, j, v.r_star, v.epsilon});
      const double qi = t.typing.charge[i], qj = t.typing.charge[j];
      // Tested after the van der Waals row is stored, so an uncharged pair loses only its
      // electrostatic row.
      if (std::fabs(qi) < 1e-10 || std::fabs(qj) < 1e-10) continue;
      // Charges of 0.4 and -0.5 with dielectric 1 give -0.2, or -0.15 for a 1-4 pair. The
      // dielectric is already divided in here; only the choice of distance dependence goes to the
      // term.
      charges.push_back({i, j, qi * qj / options.dielectric * (s == 3 ? 0.75 : 1.0)});
    }
    // Resetting just the atoms reached avoids an n-long sweep per atom; a leftover distance would
    // wrongly exclude or scale pairs of the next atom.
    for (const Index x : touched) separation[x] = 4;
  }
  terms.push_back(std::make_unique<VdwTerm>(std::move(vdws)));
  terms.push_back(std::make_unique<ElectrostaticTerm>(std::move(charges), options.distance_dielectric));
}

}  // namespace

std::expected<TermList, std::string> build_field(const Molecule& molecule, const Mmff94Typing& typing,
                                                 const Mmff94Options& options) {
  const size_t n = molecule.graph.atom_count();
  if (typing.type.size() != n || typing.charge.size() != n || typing.aromatic.size() != n)
    return std::unexpected(fmt::format("mmff94: typing has {} types, {} charges and {} aromatic flags for {} atoms",
                                       typing.type.size(), typing.charge.size(), typing.aromatic.size(), n));
  if (typing.bond_order.size() != molecule.graph.bond_count())
    return std::unexpected(fmt::format("mmff94: typing has {} bond orders for {} bonds", typing.bond_order.size(),
                                       molecule.graph.bond_count()));
  // Written as a negated comparison so that NaN is refused as well as zero and negative values.
  if (!(options.dielectric > 0.0) || !std::isfinite(options.dielectric))
    return std::unexpected(fmt::format("mmff94: dielectric {} is not a positive finite number", options.dielectric));
  const Topology t = make_topology(molecule, typing);
  // The helpers dereference both pointers freely, so this loop must stay ahead of them.
  for (Index a = 0; a < n; ++a)
    if (t.prop[a] == nullptr || vdw_of(t.type(a)) == nullptr)
      return std::unexpected(fmt::format("mmff94: atom {} has type {}, which MMFF94 does not define", atom_name(t, a),
                                         unsigned{t.type(a)}));
  TermList terms;
  // On failure the partly filled list is dropped and only the message is returned.
  if (auto ok = add_bonds(terms, t); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = add_bends(terms, t); !ok) return std::unexpected(std::move(ok.error()));
  add_out_of_plane(terms, t, options.mmff94s);
  add_torsions(terms, t, options.mmff94s);
  add_non_bonded(terms, t, options);
  return terms;
}

}  // namespace tessanor::forcefields::mmff94
