// Building the refinement terms of a molecule, in the order the energy visits
// them: torsions (ring planarity, then basic knowledge, or the experimental
// preferences), inversions, and the distance and angle constraints.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "base/platform/vec3.hpp"
#include "chem/graph/paths.hpp"
#include "chem/graph/ring_bonds.hpp"
#include "chem/graph/shape.hpp"
#include "chem/stereo/marks.hpp"
#include "geometry/distgeom/bounds/geometry.hpp"
#include "geometry/distgeom/etkdg_3d/etkdg_3d.hpp"

namespace tessanor::geometry::distgeom::etkdg_3d {
namespace {

using Index = MolGraph::Index;
constexpr double kSiteWindow = 2.0;  // degrees either side of a site angle
// Per degree squared, for the angles at the ends of a marked double bond.
// At the 1.0 of the other angle terms (about 3300 per rad², thirty times a
// bond's 100 per Å² over a 1.5 Å arm) these few stiff walls made the
// refinement crawl: a polyene of 30 marks needed 5–9 runs of 300 steps
// (0.5–2.6 s a seed). At 0.1 it needs one or two; at 0.01 the torsion terms
// open the angles again and all-Z chains fail every attempt.
constexpr double kMarkedEndAngleForce = 0.1;
// A link between two aromatic rings (biphenyl) is a single bond here as in the bounds.
using distgeom::bounds::geometry::effective_order;

bool is_sp2(const MolGraph& g, Index a) { return g.atom(a).hybridization == Hybridization::SP2; }
bool is_sp3_carbon(const MolGraph& g, Index a) {
  return g.atom(a).element == 6 && g.atom(a).hybridization == Hybridization::SP3;
}
bool is_tetrahedral_four(const MolGraph& g, Index a) {
  return g.atom(a).hybridization == Hybridization::SP3 && g.degree(a) == 4;
}
bool aromatic_bonded(const MolGraph& g, Index a) {
  bool found = false;
  g.for_each_incident(a, [&](Index e, Index) { found = found || effective_order(g, e) == BondOrder::Aromatic; });
  return found;
}
std::vector<Index> neighbours_except(const MolGraph& g, Index a, Index except) {
  std::vector<Index> out;
  g.for_each_incident(a, [&](Index, Index other) {
    if (other != except) out.push_back(other);
  });
  return out;
}
// The first neighbour of `atom` other than `except` that is oxygen joined by a double bond.
std::optional<Index> carbonyl_oxygen(const MolGraph& g, Index atom, Index except) {
  std::optional<Index> found;
  g.for_each_incident(atom, [&](Index e, Index other) {
    if (!found && other != except && g.atom(other).element == 8 && g.bond(e).order == BondOrder::Double)
      found = other;
  });
  return found;
}

// One flag per bond index: the bond lies on a ring (of any size).
std::vector<uint8_t> ring_bonds(const MolGraph& g) {
  std::vector<std::pair<uint32_t, uint32_t>> ends(g.bond_count());
  for (size_t e = 0; e < ends.size(); ++e) ends[e] = g.endpoints(e);
  return chem::graph::ring_bond_flags(g.atom_count(), ends);
}

// One flag per bond index: a ring-cis torsion row covers the bond.
std::vector<uint8_t> ring_cis_bonds(const MolGraph& g, const chem::group_rules::TorsionMatches& rows) {
  std::vector<uint8_t> out(g.bond_count(), 0);
  for (const auto& m : rows.dihedrals)
    if (const Index e = g.find_bond(m.b, m.c);
        e != MolGraph::kNone && m.row->hold == chem::group_rules::TorsionHold::RingCis)
      out[e] = 1;
  return out;
}

// A bond's refinement terms from a torsion row: its :1, :2 and :3, and the row.
struct BondTerm {
  Index first = 0, centre = 0, end = 0;
  const chem::group_rules::TorsionRow* row = nullptr;
};

// Per bond index, the last row of the refinement's torsion rows that covers
// one of the bond's dihedrals (rows lie in one array, in row order).
std::vector<std::optional<BondTerm>> bond_terms(const MolGraph& g, const chem::group_rules::TorsionMatches& rows) {
  std::vector<std::optional<BondTerm>> out(g.bond_count());
  for (const auto& m : rows.terms) {
    const Index e = g.find_bond(m.b, m.c);
    if (e == MolGraph::kNone || (out[e] && out[e]->row > m.row)) continue;
    out[e] = m.reversed ? BondTerm{m.d, m.c, m.b, m.row} : BondTerm{m.a, m.b, m.c, m.row};
  }
  return out;
}

std::vector<uint8_t> marked_bonds(const MolGraph& g) {
  std::vector<uint8_t> out(g.bond_count(), 0);
  for (const auto& m : chem::stereo::double_bond_marks(g)) out[m.bond] = 1;
  return out;
}

Etkdg3dTorsion torsion_term(Index a, Index b, Index c, Index d, size_t fold, double sign, double v) {
  Etkdg3dTorsion t;
  t.signs[fold - 1] = sign;
  t.force_constants[fold - 1] = v;
  t.a = a, t.b = b, t.c = c, t.d = d;
  return t;
}

using BondKey = std::pair<Index, Index>;
BondKey bond_key(Index u, Index v) { return u < v ? BondKey{u, v} : BondKey{v, u}; }

class TermBuilder {
 public:
  TermBuilder(const MolGraph& g, std::span<const double> coords, const distgeom::bounds::BoundsMatrix& bounds,
              const chem::group_rules::GroupMatches& group_rows, std::span<const uint8_t> held_by_window)
      : g_(g), coords_(coords), bounds_(bounds), group_rows_(group_rows), held_by_window_(held_by_window),
        n_(g.atom_count()),
        marks_(n_ * n_, 0), planar_(n_, 0) {}

  Etkdg3dForceField build(std::span<const Etkdg3dTorsion> preferences) {
    std::vector<Etkdg3dTorsion> torsions;
    ring_planarity_torsions(torsions);
    basic_knowledge_torsions(torsions);
    field_.torsions = merge_preferences(std::move(torsions), away_from_ring_cis_bonds(preferences));
    ring_cis_torsions(field_.torsions);
    periodic_row_torsions(field_.torsions);
    for (const auto& t : field_.torsions) mark(t.a, t.d);
    inversions();
    planar_double_bonds();
    bond_constraints();
    angle_constraints();
    own_limit_centres();
    long_range_constraints();
    return std::move(field_);
  }

 private:
  void mark(size_t a, size_t b) { marks_[a * n_ + b] = marks_[b * n_ + a] = 1; }
  double distance(size_t a, size_t b) const {
    double d2 = 0.0;
    for (size_t p = 0; p < 3; ++p) d2 += (coords_[3 * a + p] - coords_[3 * b + p]) * (coords_[3 * a + p] - coords_[3 * b + p]);
    return std::sqrt(d2);
  }
  bool path(Index start, Index target, Index avoid, size_t limit) const {
    return chem::graph::shortest_path_avoiding(g_, start, target, avoid, limit).has_value();
  }

  // Bonds between two sp2 atoms in rings of four to six atoms are kept flat by
  // one twofold torsion through ring neighbours on both sides, each in a ring
  // of at most six atoms with the bond. A neighbour reached only through a
  // ring of seven took a cyclopropene atom bridged over an anthracene as a
  // partner, and flattening the six-ring beside it opened the sp3 corner
  // to 150° (MMFF94 131°), stretching its C–H past the refined check on most
  // attempts (2.3-19 times RDKit's time a seed).
  void ring_planarity_torsions(std::vector<Etkdg3dTorsion>& out) {
    for (size_t e = 0; e < g_.bond_count(); ++e) {
      const auto [u, v] = g_.endpoints(e);
      std::optional<size_t> h;
      g_.for_each_incident(u, [&](Index, Index x) {
        if (x == v) return;
        const auto hx = chem::graph::shortest_path_avoiding(g_, x, v, u, 5);
        if (hx && (!h || *hx < *h)) h = hx;
      });
      if (!h || *h + 1 < 3 || *h + 1 > 5) continue;
      if (!is_sp2(g_, u) || !is_sp2(g_, v)) continue;
      const auto a_list = neighbours_except(g_, u, v), b_list = neighbours_except(g_, v, u);
      for (const Index a : a_list) {
        if (!is_sp2(g_, a) || !path(a, v, u, 4)) continue;
        std::optional<Index> partner;
        for (const Index b : b_list) {
          if (b != a && is_sp2(g_, b) && path(u, b, v, 4)) {
            partner = b;
            break;
          }
        }
        if (partner) {
          out.push_back(torsion_term(a, u, v, *partner, 2, -1.0, 100.0));
          break;
        }
      }
      handled_.insert(bond_key(u, v));
    }
  }

  // The experimental preferences of a bond of a ring of at most nine atoms
  // beside a bond a ring-cis row holds (an amide or ester in a ring of eight
  // or nine, see ring_cis_torsions) give way as that bond's own do, leaving
  // the bond to the bounds as in smaller rings. The
  // macrocycle rows that match a ring of nine describe larger rings with
  // trans amides: on cyclo(Sar)3 they held the N–CH2 and CH2–C(=O) torsions
  // up to 11 kcal/mol above their minima, which pressed bonds 0.1-0.17 Å
  // outside their bounds, and the refined check failed on 0-39 attempts a
  // seed (1.7-16 times RDKit's time; over seeds 1-20, 218 such failures in
  // 295 attempts, 3 in 32 without these rows).
  std::vector<Etkdg3dTorsion> away_from_ring_cis_bonds(std::span<const Etkdg3dTorsion> preferences) const {
    const auto beside_ring_cis = [&](Index u, Index v) {
      if (!chem::graph::shortest_path_avoiding_two(g_, u, v, u, v, 8)) return false;
      for (const Index end : {u, v})
        for (const Index x : g_.neighbors(end))
          if (ring_cis(end, x)) return true;
      return false;
    };
    std::vector<Etkdg3dTorsion> kept;
    for (const auto& p : preferences)
      if (!beside_ring_cis(p.b, p.c)) kept.push_back(p);
    return kept;
  }

  // Whether the bond u-v is one a ring-cis row holds.
  bool ring_cis(Index u, Index v) const {
    const Index e = g_.find_bond(u, v);
    return e != MolGraph::kNone && ring_cis_bond_[e];
  }

  // The bounds hold the bond of a ring-cis row cis within its ring (the ring
  // atoms on one side), where the terms and experimental preferences of
  // open-chain amides and esters ask for trans: those give way to one cis
  // term on the two ring atoms (V1 = 100, as the open-chain terms). Without
  // it the amides of a cyclic tripeptide twisted up to 64° from cis.
  void ring_cis_torsions(std::vector<Etkdg3dTorsion>& torsions) const {
    std::erase_if(torsions, [&](const Etkdg3dTorsion& t) { return ring_cis(t.b, t.c); });
    for (size_t e = 0; e < g_.bond_count(); ++e) {
      const auto [u, v] = g_.endpoints(e);
      if (!ring_cis_bond_[e]) continue;
      const auto on_ring = [&](Index x, Index from, Index to) {
        return chem::graph::shortest_path_avoiding_two(g_, x, to, from, from, 8).has_value();
      };
      for (const Index a : neighbours_except(g_, u, v)) {
        if (!on_ring(a, u, v)) continue;
        for (const Index b : neighbours_except(g_, v, u))
          if (b != a && on_ring(b, v, u)) torsions.push_back(torsion_term(a, u, v, b, 1, -1.0, 100.0));
        break;
      }
    }
  }

  // The terms of a periodic torsion row (the aryl ammonium rows: a
  // four-coordinate N beside a ring fusion, which no basic-knowledge term
  // and no experimental row turns), bond by bond as the graph lists them:
  // over each dihedral the bond's row covers, its fold-fold term, its barrier
  // shared among the substituents of the bond's far atom. A ring bond, or
  // one a preference or another term covers, gets none.
  void periodic_row_torsions(std::vector<Etkdg3dTorsion>& torsions) const {
    for (Index x = 0; x < n_; ++x) {
      for (const Index ar : g_.neighbors(x)) {
        const Index e = g_.find_bond(x, ar);
        const auto& term = bond_terms_[e];
        if (!term || term->row->hold != chem::group_rules::TorsionHold::Periodic || term->end != x) continue;
        const bool covered = std::any_of(torsions.begin(), torsions.end(), [&](const Etkdg3dTorsion& t) {
          return bond_key(t.b, t.c) == bond_key(ar, x);
        });
        if (covered || ring_bond_[e]) continue;
        const auto substituents = neighbours_except(g_, x, ar);
        const double share = 1.0 / static_cast<double>(substituents.size());
        for (const Index o : neighbours_except(g_, ar, x))
          for (const Index s : substituents)
            if (chem::group_rules::covering_term_row(group_rows_.torsions, o, ar, x, s) == term->row)
              torsions.push_back(torsion_term(o, ar, x, s, term->row->fold, 1.0, term->row->kcal_mol * share));
      }
    }
  }

  bool tetrahedral_double_bond(Index u, Index v) const {
    return g_.atom(u).hybridization == Hybridization::SP3 || g_.atom(v).hybridization == Hybridization::SP3;
  }

  bool linear_end(Index u, Index v) const {
    return g_.atom(u).hybridization == Hybridization::SP || g_.atom(v).hybridization == Hybridization::SP;
  }

  void all_pairs(std::vector<Etkdg3dTorsion>& out, Index u, Index v, double v2) {
    const auto a_list = neighbours_except(g_, u, v), b_list = neighbours_except(g_, v, u);
    for (const Index a : a_list)
      for (const Index b : b_list)
        if (a != b) out.push_back(torsion_term(a, u, v, b, 2, -1.0, v2));
  }

  // Planar double and aromatic bonds outside rings, planar esters and amides,
  // conjugation across single bonds and staggered sp3–sp3 and sp3–N/O bonds.
  void basic_knowledge_torsions(std::vector<Etkdg3dTorsion>& out) {
    for (size_t e = 0; e < g_.bond_count(); ++e) {
      const auto [u, v] = g_.endpoints(e);
      if (handled_.contains(bond_key(u, v))) continue;
      const bool ring = chem::graph::shortest_path_avoiding_two(g_, u, v, u, v, 7).has_value();
      const BondOrder order = effective_order(g_, e);
      if (order == BondOrder::Double || order == BondOrder::Aromatic) {
        // A double bond at a tetrahedral S or P (sulfoximine S=N, ylide P=C,
        // iminophosphorane P=N) is no π bond between two trigonal atoms: three
        // substituents 120° apart about it cannot all stand in one plane with
        // the partner's, and the planarity terms tore the centre apart.
        // An aromatic bond outside every ring of eight or fewer atoms lies
        // in an aromatic macrocycle (the meso bonds of a porphyrin). Twofold
        // terms over all its pairs, started from a ring that distance
        // geometry left twisted, drove some of its torsions to 180° where
        // the ring needs 0°, and tore the bonds between them by up to 1 Å on
        // nearly every attempt (bis-porphyrins were refused after 250-865 s);
        // its atoms' inversion terms and the bounds keep it flat, as they do
        // for RDKit, which has no such terms.
        // Nor is one to a linear atom (the middle N of a diazo group or an
        // azide, an allene's or a ketene's middle C): the dihedral over it
        // is undefined, and the terms' forces, growing as the angle
        // straightens, pressed the bonds of a diazo ester 0.08 Å outside
        // their bounds (N=N 1.05-1.23 Å against 1.12-1.14).
        if (!ring && order == BondOrder::Double && !tetrahedral_double_bond(u, v) && !linear_end(u, v))
          all_pairs(out, u, v, 100.0);
        continue;
      }
      if (order != BondOrder::Single || ring) continue;
      single_bond_torsions(out, u, v);
    }
  }

  void single_bond_torsions(std::vector<Etkdg3dTorsion>& out, Index u, Index v) {
    const auto z = [&](Index a) { return g_.atom(a).element; };
    // A torsion row's terms (an ester's or an amide's C(=O)-X) replace the
    // basic knowledge below.
    if (const auto& term = bond_terms_[g_.find_bond(u, v)]) {
      if (term->row->hold == chem::group_rules::TorsionHold::Planar)
        planar_torsions(out, term->first, term->centre, term->end);
      return;
    }
    const bool u_aromatic = aromatic_bonded(g_, u), v_aromatic = aromatic_bonded(g_, v);
    if (u_aromatic && v_aromatic) {
      all_pairs(out, u, v, 5.0);
      return;
    }
    if (u_aromatic || v_aromatic) {
      const Index ar = u_aromatic ? u : v, x = u_aromatic ? v : u;
      double v2 = 0.0;
      // An sp3 carbon's three other substituents stand 120° apart about the
      // bond, so two-fold terms over all of them sum to a constant at every
      // rotation: they prefer no torsion and only pull the substituents
      // together, which stretched one methyl C–H by 0.1 Å and shrank another.
      // An ammonium N (anilinium, aryl trimethylammonium) is the same
      // tetrahedron: the terms stretched its N–H bonds to 1.17 Å.
      if (is_sp3_carbon(g_, x) || is_tetrahedral_four(g_, x)) {
        return;
      } else if (z(x) == 6 && is_sp2(g_, x) && carbonyl_oxygen(g_, x, ar)) {
        v2 = 8.0;
      } else if (z(x) == 8) {
        v2 = 7.2;
      } else if (z(x) == 7) {
        v2 = 5.0;
      } else {
        return;
      }
      all_pairs(out, ar, x, v2);
      return;
    }
    const auto a_list = neighbours_except(g_, u, v), b_list = neighbours_except(g_, v, u);
    if (is_sp3_carbon(g_, u) && is_sp3_carbon(g_, v)) {
      const auto heavy = [&](const std::vector<Index>& list) -> std::optional<Index> {
        for (const Index a : list)
          if (z(a) != 1) return a;
        return std::nullopt;
      };
      const auto ha = heavy(a_list), hb = heavy(b_list);
      if (ha && hb) {
        out.push_back(torsion_term(*ha, u, v, *hb, 3, 1.0, 7.0));
      } else if (!a_list.empty() && !b_list.empty()) {
        out.push_back(torsion_term(a_list.front(), u, v, b_list.front(), 3, 1.0, 4.0));
      }
      return;
    }
    for (const auto& [c, x] : {std::pair{u, v}, std::pair{v, u}}) {
      if (!is_sp3_carbon(g_, c) || (z(x) != 7 && z(x) != 8)) continue;
      const auto c_list = neighbours_except(g_, c, x), x_list = neighbours_except(g_, x, c);
      if (!c_list.empty() && !x_list.empty())
        out.push_back(torsion_term(c_list.front(), c, x, x_list.front(), 3, 1.0, 2.5));
      return;
    }
  }

  // The bond c–x of a planar torsion row kept planar by one-fold terms
  // (V1 = 100): a substituent of x cis to w, and of two substituents the
  // other trans, as a planar x allows. Asking both N–H of a primary amide to
  // be cis stretched them to 1.3 Å. The cis one is a heavy atom rather than a
  // hydrogen (the trans amide, its N–H anti to C=O, as the bounds have it);
  // between two of a kind, the one nearer cis in the coordinates, so the
  // refinement keeps the rotamer distance geometry chose. Beyond two (a
  // tetrahedral x) only the cis term: no planar arrangement exists.
  void planar_torsions(std::vector<Etkdg3dTorsion>& out, Index w, Index c, Index x) const {
    const auto ys = neighbours_except(g_, x, c);
    if (ys.empty()) return;
    size_t cis = 0;
    for (size_t k = 1; k < ys.size(); ++k) {
      const bool heavy_k = g_.atom(ys[k]).element != 1, heavy_cis = g_.atom(ys[cis]).element != 1;
      if (heavy_k != heavy_cis ? heavy_k : dihedral_cos(w, c, x, ys[k]) > dihedral_cos(w, c, x, ys[cis])) cis = k;
    }
    out.push_back(torsion_term(w, c, x, ys[cis], 1, -1.0, 100.0));
    if (ys.size() == 2) out.push_back(torsion_term(w, c, x, ys[1 - cis], 1, 1.0, 100.0));
  }

  // cos of the dihedral a–b–c–d in the given coordinates; 1 (cis) when it is undefined.
  double dihedral_cos(Index a, Index b, Index c, Index d) const {
    using vec3::cross, vec3::sub;
    const Vec3 pb = vec3::at(coords_, b), pc = vec3::at(coords_, c);
    const Vec3 n1 = cross(sub(pb, vec3::at(coords_, a)), sub(pc, pb));
    const Vec3 n2 = cross(sub(pc, pb), sub(vec3::at(coords_, d), pc));
    const double l1 = vec3::norm(n1), l2 = vec3::norm(n2);
    return l1 < 1e-10 || l2 < 1e-10 ? 1.0 : vec3::dot(n1, n2) / (l1 * l2);
  }

  // With experimental preferences, only the planarity torsions (V2 = 100) of
  // bonds no preference covers are kept beside them.
  static std::vector<Etkdg3dTorsion> merge_preferences(std::vector<Etkdg3dTorsion> torsions,
                                                       std::span<const Etkdg3dTorsion> preferences) {
    if (preferences.empty()) return torsions;
    std::set<std::pair<size_t, size_t>> covered;
    for (const auto& p : preferences) covered.insert(p.b < p.c ? std::pair{p.b, p.c} : std::pair{p.c, p.b});
    std::vector<Etkdg3dTorsion> merged(preferences.begin(), preferences.end());
    for (const auto& t : torsions) {
      const auto key = t.b < t.c ? std::pair{t.b, t.c} : std::pair{t.c, t.b};
      if (t.force_constants[1] >= 99.0 && t.signs[1] < 0.0 && !covered.contains(key)) merged.push_back(t);
    }
    return merged;
  }

  void inversions() {
    std::vector<uint8_t> pyramidal(n_, 0);
    for (const auto& match : group_rows_.angles.angles) pyramidal[match.centre] |= match.pyramidal;
    for (Index c = 0; c < n_; ++c) {
      const uint8_t z = g_.atom(c).element;
      if ((z != 5 && z != 6 && z != 7 && z != 8) || !is_sp2(g_, c)) continue;
      const auto nb = g_.neighbors(c);
      if (nb.size() != 3) continue;
      // An ylide's C is pyramidal in either spelling (chem::graph::centre_shape).
      if (z == 6 && chem::graph::centre_shape(g_, c) == chem::graph::CentreShape::Pyramidal) continue;
      // So is a centre a row of the group angles keeps pyramidal (a
      // sulfonamide's or a phosphoramide's NH2, a sulfonamide's NH off an
      // acyl C, an N-alkyl-N-aryl sulfonamide's N).
      if (z == 7 && pyramidal[c]) continue;
      planar_[c] = 1;
      bool carbonyl = false;
      for (const Index a : nb) carbonyl = carbonyl || (g_.atom(a).element == 8 && is_sp2(g_, a));
      const double k = (z == 6 && carbonyl ? 500.0 : 60.0) / 3.0;
      field_.inversions.push_back({nb[0], c, nb[1], nb[2], k, 1.0, -1.0, 0.0});
      field_.inversions.push_back({nb[0], c, nb[2], nb[1], k, 1.0, -1.0, 0.0});
      field_.inversions.push_back({nb[1], c, nb[2], nb[0], k, 1.0, -1.0, 0.0});
    }
  }

  // The double bonds held_double_bond_end holds by angle outside rings, for
  // the twist check, but for a tetrasubstituted one: crowded, it may be
  // twisted at its minimum (MMFF94: 9,9'-bifluorenylidene 36 deg, bianthrone
  // 64 deg), and held to the check it failed every attempt.
  void planar_double_bonds() {
    const auto two_substituents = [&](Index end, Index partner) {
      size_t heavy = 0;
      for (const Index x : g_.neighbors(end)) heavy += x != partner && g_.atom(x).element != 1;
      return heavy == 2;
    };
    for (size_t e = 0; e < g_.bond_count(); ++e) {
      if (g_.bond(e).order != BondOrder::Double) continue;
      const auto [u, v] = g_.endpoints(e);
      if (!trigonal_end(u) || !trigonal_end(v) || ring_bond_[e]) continue;
      if (two_substituents(u, v) && two_substituents(v, u))
        crowded_end_[u] = crowded_end_[v] = 1;
      else
        field_.planar_double_bonds.push_back({u, v});
    }
  }

  // See Etkdg3dForceField::own_limit_centres.
  void own_limit_centres() {
    std::vector<uint8_t> held(n_, 0);
    for (const auto& t : field_.inversions) held[t.j] = 1;
    for (const auto& a : field_.angles) held[a.j] = 1;
    const auto in_ring = [&](Index c) {
      bool ring = false;
      g_.for_each_incident(c, [&](Index e, Index) { ring = ring || ring_bond_[e]; });
      return ring;
    };
    for (Index c = 0; c < n_; ++c)
      if (held[c] && !crowded_end_[c] && !in_ring(c)) field_.own_limit_centres.push_back(c);
  }

  void bond_constraints() {
    for (size_t e = 0; e < g_.bond_count(); ++e) {
      const auto [u, v] = g_.endpoints(e);
      mark(u, v);
      const double d = held_distance(u, v);
      field_.distance_12.push_back({u, v, d - 0.01, d + 0.01, 100.0});
    }
  }

  // Where distance geometry left the pair, pulled back into its bounds: at a
  // crowded centre (a sulfonium, HMPA's P, an ammonium) it leaves bonds
  // 0.04–0.09 Å outside them, and holding that distance kept the fault. A
  // pair left inside is held exactly where it was.
  double held_distance(Index u, Index v) const {
    const double lower = bounds_.lower(u, v), upper = bounds_.upper(u, v);
    return std::max(lower, std::min(distance(u, v), upper));
  }

  BondOrder order(Index a, Index b) const {
    const Index e = g_.find_bond(a, b);
    return e == MolGraph::kNone ? BondOrder::Unknown : g_.bond(e).order;
  }

  // Angles held in their 1–3 window rather than where distance geometry left
  // them: a four-coordinate N+ (the ammonium-hold row of the group angles:
  // the methyls of an aryl trimethylammonium on naphthalene, pushed from the
  // peri hydrogen, left C–N–C at 99–118°), and the class angles of a
  // pyramidal S or P, which the methyls of a trimethyl phosphite pried open
  // to 107° where MMFF94 has 98°, and of a pyramidal N bonded to an O or a
  // nitrile C (the group angle rows held in their bounds), and the
  // angles of a sulfoxonium ylide's S (its group angle rows, held in their
  // bounds): distance geometry left one seed's S=C 0.008 Å
  // short of its bounds with the C…O pair at its upper bound, so CH2=S=O lay
  // at 120.2°, past its 113.3-118.9° window, and distances held where it left
  // them kept it there (GFN2-xTB 113.2°, B3LYP/def2-SVP 116.3°).
  // So are the angles of a sulfonamide's pyramidal N on an aromatic C
  // (the sulfonamide-aryl-nh and aryl-alkyl-sulfonamide rows of the group
  // angles, held in their bounds):
  // the torsion terms that hold the S of an aryl sulfonamide NH near the
  // ring's plane opened C–N–S up to 132° (sulfapyridine, MMFF94 and GFN2-xTB
  // 116.8 and 120.7°).
  void angle_constraints() {
    // A centre a row holds (an sp3 atom at a five-ring fusion) is held by
    // its angle windows: distance geometry leaves the flat rings round it
    // flat, with the pair across the fusion at 137-139 deg and the C-H
    // stretched by 0.1 A against its 1-3 bounds, and distances held where it
    // left them kept that; held by its windows, a fused pyrazoline's CH
    // puckers to 128 deg (GFN2-xTB 128.6).
    std::vector<uint8_t> held_centre(n_, 0);
    for (const auto& match : group_rows_.angles.angles) held_centre[match.centre] |= match.centre_held;
    const auto row_held_in_bounds = [&](Index c, Index a, Index b) {
      const auto* match = chem::group_rules::covering_match(group_rows_.angles, c, a, b);
      return match != nullptr && match->held_in_bounds;
    };
    for (Index c = 0; c < n_; ++c) {
      const auto nb = g_.neighbors(c);
      for (size_t p = 0; p < nb.size(); ++p) {
        for (size_t q = p + 1; q < nb.size(); ++q) {
          const Index a = nb[p], b = nb[q];
          mark(a, b);
          const BondOrder ca = order(c, a), cb = order(c, b);
          // Two double bonds make a linear centre only without a lone pair
          // (CO2, an allene); the S of SO2 or R-N=S=O is bent, and so is a
          // triple or cumulated centre on a small ring.
          const bool multiple = ca == BondOrder::Triple || cb == BondOrder::Triple ||
                                (ca == BondOrder::Double && cb == BondOrder::Double);
          const bool linear = multiple && nb.size() == 2 && chem::graph::centre_shape(g_, c) == chem::graph::CentreShape::Linear;
          const auto ring_window = multiple && nb.size() == 2 ? chem::graph::ring_sp_bend_window(g_, c) : std::nullopt;
          if (linear || ring_window) {
            if (const auto* row = chem::group_rules::covering_row(group_rows_.angles, c, a, b);
                linear && row != nullptr && row->held_window > 0.0) {
              // A row that bends a linear centre (an azide's middle N beside
              // its bent N) holds it by angle.
              const double degrees = row->radians * 180.0 / std::numbers::pi;
              field_.angles.push_back({a, c, b, degrees - row->held_window, degrees + row->held_window, 1.0});
            } else if (ring_window) {
              // A medium ring bends its alkynes and allenes by as much as it
              // needs: held at 179°, the strain went into the ring's other
              // angles and failed their checks on every attempt; a seven- or
              // eight-ring, left to its 1–3 distance, kept its alkyne at
              // 122–147° on some seeds (cyclooctyne 158.5° measured).
              constexpr double kToDegrees = 180.0 / std::numbers::pi;
              field_.angles.push_back(
                  {a, c, b, ring_window->narrowest * kToDegrees, ring_window->widest * kToDegrees, 1.0});
            } else {
              field_.angles.push_back({a, c, b, 179.0, 180.0, 1.0});
            }
          } else if (held_centre[c] || row_held_in_bounds(c, a, b)) {
            field_.angles.push_back(bounded_angle(a, c, b));
            // An oxime's N is a held double-bond end like any imine's.
            if (!planar_[c] && imine_nitrogen(c)) ++field_.held_imine_nitrogens;
          } else if (const auto* row = chem::group_rules::covering_row(group_rows_.angles, c, a, b);
                     row != nullptr && row->held_window > 0.0) {
            // A row with a window holds its angle by angle. An acyl
            // chloride's or a chloroformate's C is held so,
            // close about its rule. Held by its 1-3 distances, whose pull is
            // soft beside the torsion terms, a crowded C had its Cl and O
            // pushed from the substituent alike and its bonds pressed short:
            // C-C=O opened to 130-135 deg and Cl-C=O closed to 115-117 deg
            // (2,4,4-trimethylpentanoyl, 1-naphthoyl, 2,2-diphenylacetyl
            // chloride, an unmarked fumaryl chloride embedded Z). Held in its
            // 1-3 window (about 3.3 deg either side), Cl-C=O sat on the
            // window's lower edge on every crowded C, 118.8 deg; the minima
            // of crowded chlorides keep it within 3 deg of an uncrowded
            // one's and twist the group instead.
            const double degrees = row->radians * 180.0 / std::numbers::pi;
            field_.angles.push_back({a, c, b, degrees - row->held_window, degrees + row->held_window, 1.0});
          } else if (const auto theta = chem::graph::site_angle(g_, c, a, b)) {
            // The sites of a square, an octahedron or a bipyramid: held by
            // angle, since distances held where distance geometry left them
            // keep a square folded towards a tetrahedron (its trans pairs
            // at 150° while every cis pair is within 4° of 90°).
            const double degrees = *theta * 180.0 / std::numbers::pi;
            field_.angles.push_back({a, c, b, std::max(degrees - kSiteWindow, 0.0),
                                     std::min(degrees + kSiteWindow, 180.0), 1.0});
          } else if (const auto end = held_double_bond_end(c, a, b)) {
            // Held by angle: with only its 1–3 distance held, a long
            // polyene's torsion terms straightened a C=C–C angle to 180°
            // (squeezing both bonds 0.1 Å), where the dihedral they act on
            // is undefined, and the attempt failed the double-bond check.
            // A ring bond keeps the full constant: at a tenth, the strain of
            // trans-cyclooctene opened its angles past the planarity check.
            field_.angles.push_back(bounded_angle(a, c, b, end->in_ring ? 1.0 : kMarkedEndAngleForce));
            if (!planar_[c]) ++field_.held_imine_nitrogens;
          } else if (planar_[c]) {
            field_.distance_13.push_back({a, b, bounds_.lower(a, b), bounds_.upper(a, b), 100.0});
          } else if (!held_by_window_.empty() && held_by_window_[c]) {
            field_.angles.push_back(bounded_angle(a, c, b));
          } else {
            const double d = distance(a, b);
            field_.distance_13.push_back({a, b, d - 0.01, d + 0.01, 100.0});
          }
        }
      }
    }
  }

  // A trigonal end of a double bond: a planar centre, or a two-coordinate
  // sp2 N (an imine's, an azo's), whose one angle the bounds give as they
  // give a planar centre's.
  bool trigonal_end(Index c) const { return planar_[c] || imine_nitrogen(c); }
  bool imine_nitrogen(Index c) const {
    if (g_.atom(c).element != 7 || !is_sp2(g_, c) || g_.degree(c) != 2) return false;
    bool double_bonded = false;
    g_.for_each_incident(c, [&](Index e, Index) { double_bonded = double_bonded || g_.bond(e).order == BondOrder::Double; });
    return double_bonded;
  }

  struct HeldEnd {
    bool in_ring = false;
  };
  // When a–c–b is an angle at the end c of a double bond whose other end is
  // a or b, and both ends are trigonal: held by angle whether the bond is
  // marked or not, since either side is a planar bond and only a substituent
  // in line (where the twofold torsion terms have no hold) is not. A ring
  // bond is held so only when marked; the ring's own terms shape the others.
  // Where the other end of a marked bond was a two-coordinate N held by its
  // 1–3 distance alone, the strain of a crowded cis pair went into that end,
  // straightening its angle and squeezing C–N and N=C by 0.1 Å, and a Z
  // bis-aldimine failed the refined check on nearly every attempt: both ends
  // are held alike.
  std::optional<HeldEnd> held_double_bond_end(Index c, Index a, Index b) const {
    if (!trigonal_end(c)) return std::nullopt;
    for (const Index other : {a, b}) {
      const Index e = g_.find_bond(c, other);
      if (e == MolGraph::kNone || g_.bond(e).order != BondOrder::Double || !trigonal_end(other)) continue;
      const bool ring = ring_bond_[e];
      if (ring && !marked_bond_[e]) continue;
      return HeldEnd{ring};
    }
    return std::nullopt;
  }

  // The exocyclic angles of an aziridine N, held in the window its 1–3
  // bounds give at ideal bond lengths (about ±3° around 113° or 119°).
  // Holding their distances where distance geometry left them kept angles
  // that ring bonds squeezed 0.03 Å below their bounds had opened to 127°
  // (MMFF 113° for N-methylaziridine).
  Etkdg3dAngle bounded_angle(Index a, Index c, Index b, double force_constant = 1.0) const {
    const double d1 = distgeom::bounds::geometry::bond_length(g_, group_rows_.lengths, c, a);
    const double d2 = distgeom::bounds::geometry::bond_length(g_, group_rows_.lengths, c, b);
    const auto degrees = [&](double d) {
      const double cos_theta = (d1 * d1 + d2 * d2 - d * d) / (2.0 * d1 * d2);
      return std::acos(std::clamp(cos_theta, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    };
    return {a, c, b, degrees(bounds_.lower(a, b)), degrees(bounds_.upper(a, b)), force_constant};
  }

  void long_range_constraints() {
    for (size_t i = 1; i < n_; ++i) {
      for (size_t j = 0; j < i; ++j) {
        if (marks_[i * n_ + j]) continue;
        const double upper = bounds_.upper(j, i), lower = bounds_.lower(j, i);
        if (upper < 1e-6) continue;
        field_.distance_long.push_back({i, j, lower, upper, 10.0});
      }
    }
  }

  const MolGraph& g_;
  std::span<const double> coords_;
  const distgeom::bounds::BoundsMatrix& bounds_;
  const chem::group_rules::GroupMatches& group_rows_;
  std::span<const uint8_t> held_by_window_;  // empty, or one flag per atom
  size_t n_;
  std::vector<uint8_t> marks_;   // n × n: bonds, angle pairs and outer torsion pairs
  std::vector<uint8_t> planar_;  // sp2 centres with inversion terms
  std::vector<uint8_t> marked_bond_ = marked_bonds(g_);  // by bond index
  std::vector<uint8_t> ring_bond_ = ring_bonds(g_);      // by bond index
  std::vector<uint8_t> ring_cis_bond_ = ring_cis_bonds(g_, group_rows_.torsions);  // by bond index
  std::vector<std::optional<BondTerm>> bond_terms_ = bond_terms(g_, group_rows_.torsions);  // by bond index
  std::vector<uint8_t> crowded_end_ = std::vector<uint8_t>(g_.atom_count(), 0);  // of a tetrasubstituted C=C
  std::set<BondKey> handled_;    // bonds examined by the ring planarity step
  Etkdg3dForceField field_;
};

}  // namespace

Etkdg3dForceField build_terms(const MolGraph& graph, std::span<const double> coords,
                              const distgeom::bounds::BoundsMatrix& bounds,
                              std::span<const Etkdg3dTorsion> preferences,
                              std::span<const uint8_t> held_by_window) {
  return build_terms(graph, coords, bounds, distgeom::bounds::geometry::group_rows(graph), preferences,
                     held_by_window);
}

Etkdg3dForceField build_terms(const MolGraph& graph, std::span<const double> coords,
                              const distgeom::bounds::BoundsMatrix& bounds,
                              const chem::group_rules::GroupMatches& group_rows,
                              std::span<const Etkdg3dTorsion> preferences,
                              std::span<const uint8_t> held_by_window) {
  const size_t n = graph.atom_count();
  if (coords.size() != 3 * n || bounds.size != n || bounds.values.size() != n * n)
    throw std::logic_error("etkdg_3d::build_terms: coordinates or bounds do not match the molecule");
  if (!held_by_window.empty() && held_by_window.size() != n)
    throw std::logic_error("etkdg_3d::build_terms: held_by_window has not one flag per atom");
  for (const auto& p : preferences)
    if (std::max({p.a, p.b, p.c, p.d}) >= n)
      throw std::logic_error("etkdg_3d::build_terms: torsion preference atom out of range");
  return TermBuilder(graph, coords, bounds, group_rows, held_by_window).build(preferences);
}

}  // namespace tessanor::geometry::distgeom::etkdg_3d
