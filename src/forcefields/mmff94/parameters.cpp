/*
 * Finds the numeric parameters of each MMFF94 interaction from atom types, bond kinds and ring
 * membership. A lookup first derives a type index for the bond, angle or torsion, puts the atom
 * types in the table's canonical order and binary-searches the sorted rows. Angles, out-of-plane
 * centres and torsions retry with more general outer types taken from the step-down table. Where a
 * table has no usable row, bonds and angles fall back on empirical formulas, the angle formula
 * taking its arm lengths from bond_params, while stretch-bends use a default by periodic row. The
 * functions keep no state and read the molecule through Topology.
 */
#include "forcefields/mmff94/parameters.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace tessanor::forcefields::mmff94::detail {

const PropParams* prop_of(uint8_t type) { return typing_params::properties(type); }

namespace {

// Linear scan; nullptr for a type without a row, which step_down relies on.
const DefParams* def_of(uint8_t type) {
  for (const DefParams& d : def_rows())
    if (d.type == type) return &d;
  return nullptr;
}

// The type's equivalent at step-down level `level` (0 = the type itself).
uint8_t step_down(uint8_t type, size_t level) {
  // A type without a row stands for itself at every level, so a caller may repeat the same key but
  // never loses the type. Callers here pass levels 0 to 3.
  const DefParams* d = def_of(type);
  return d == nullptr ? type : d->level[level];
}

// Row of the periodic table as MMFFDFSB counts it (H and He 0).
unsigned table_row(uint8_t z) {
  // Elements past Z = 54 also fall to 0 and so share the row of H and He.
  if (z >= 3 && z <= 10) return 1;
  if (z >= 11 && z <= 18) return 2;
  if (z >= 19 && z <= 36) return 3;
  if (z >= 37 && z <= 54) return 4;
  return 0;
}

// Row as Herschbach and Laurie's Table I counts it (H 0, He 1, Li-Ne 2 …),
// transition metals times ten.
unsigned badger_row(uint8_t z) {
  unsigned row = 0;
  if (z == 2) row = 1;
  else if (z >= 3 && z <= 10) row = 2;
  else if (z >= 11 && z <= 18) row = 3;
  else if (z >= 19 && z <= 36) row = 4;
  else if (z >= 37 && z <= 54) row = 5;
  // Keeps transition metals apart from main-group elements of the same period: Z = 26 gives 4 × 10
  // = 40, while Z = 35 stays 4.
  if ((z >= 21 && z <= 30) || (z >= 39 && z <= 48)) row *= 10;
  return row;
}

}  // namespace

// MMFF bond type: 1 for a single bond between two atoms that take multiple
// (sbmb) or aromatic bonds, else 0.
unsigned bond_type(const Topology& t, Index a, Index b) {
  const Index e = t.bond(a, b);
  // Unbonded atoms and double, triple or aromatic bonds all give 0. The two atoms must share the
  // same property, sbmb with sbmb or arom with arom; one of each does not count.
  if (e == MolGraph::kNone || t.kind[e] != Kind::Single) return 0;
  const PropParams& pa = *t.prop[a];
  const PropParams& pb = *t.prop[b];
  return ((pa.sbmb && pb.sbmb) || (pa.arom && pb.arom)) ? 1 : 0;
}

namespace {

// 3 or 4 when i–j–k closes a three- or four-membered ring, else 0.
unsigned angle_ring(const Topology& t, Index i, Index j, Index k) {
  // The three-membered ring is tested first and wins when the atoms also close a four-membered
  // one. For the latter, a neighbour of i other than j has to be bonded to k.
  if (t.bonded(i, k)) return 3;
  for (const Index x : t.nbrs[i])
    if (x != j && t.bonded(x, k)) return 4;
  return 0;
}

unsigned angle_type(const Topology& t, Index i, Index j, Index k) {
  const unsigned sum = bond_type(t, i, j) + bond_type(t, j, k);
  const unsigned ring = angle_ring(t, i, j, k);
  if (ring == 0) return sum;
  // Without a type-1 arm the index is the ring size itself, 3 or 4. With one or two such arms,
  // ring 3 gives 3 + 1 + 3 − 2 = 5 or 6, and ring 4 gives 4 + 1 + 4 − 2 = 7 or 8. Outside small
  // rings it is the sum, 0 to 2.
  return sum == 0 ? ring : ring + sum + ring - 2;
}

const RadiusParams* radius_of(uint8_t z) {
  for (const RadiusParams& r : radius_rows())
    if (r.z == z) return &r;
  return nullptr;
}

// Estimates a bond from its two elements alone: the length first, since both rules for the force
// constant depend on it. Nothing is returned when an element has no radius or no rule covers the
// pair.
std::optional<BondParamsOut> empirical_bond(const Topology& t, Index a, Index b) {
  const RadiusParams* ra = radius_of(t.z[a]);
  const RadiusParams* rb = radius_of(t.z[b]);
  if (ra == nullptr || rb == nullptr) return std::nullopt;
  // Schomaker-Stevenson (MMFF.V eq. 18) with MMFF's c and n = 1.4.
  const double c = (t.z[a] == 1 || t.z[b] == 1) ? 0.050 : 0.085;
  // Equal electronegativities leave the plain sum of the radii; any difference shortens the bond.
  const double r0 = ra->radius + rb->radius - c * std::pow(std::fabs(ra->electronegativity - rb->electronegativity), 1.4);
  const uint8_t zlo = std::min(t.z[a], t.z[b]);
  const uint8_t zhi = std::max(t.z[a], t.z[b]);
  for (const BndkParams& k : bndk_rows())
    if (k.zi == zlo && k.zj == zhi) {
      // Scales the reference constant by (reference length / r0)⁶, so a longer bond is softer: a
      // ratio of 0.95 leaves about 0.735 of it.
      const double q = k.r0 / r0;
      const double q2 = q * q;
      return BondParamsOut{k.kb * q2 * q2 * q2, r0};
    }
  // Second choice, by periodic rows instead of elements. The constant is 1 md/Å at r0 = a and
  // falls tenfold for each further d of length.
  unsigned ia = badger_row(t.z[a]), ib = badger_row(t.z[b]);
  if (ia > ib) std::swap(ia, ib);
  for (const BadgerParams& h : badger_rows())
    if (h.row_i == ia && h.row_j == ib) return BondParamsOut{std::pow(10.0, -(r0 - h.a) / h.d), r0};
  return std::nullopt;
}

}  // namespace

std::optional<BondParamsOut> bond_params(const Topology& t, Index a, Index b) {
  const unsigned bt = bond_type(t, a, b);
  uint8_t ta = t.type(a), tb = t.type(b);
  // Rows hold a bond once, lower type first, so the pair is ordered before the search. lower_bound
  // also needs the rows sorted by (i, j, bond_type), the same order as the key.
  if (ta > tb) std::swap(ta, tb);
  const auto rows = bond_rows();
  const auto it = std::lower_bound(rows.begin(), rows.end(), std::tuple(ta, tb, bt), [](const BondParams& r, const auto& key) {
    return std::tuple(r.i, r.j, unsigned{r.bond_type}) < key;
  });
  // lower_bound stops at the first row not below the key, which may belong to another bond, hence
  // the full comparison.
  if (it != rows.end() && it->i == ta && it->j == tb && it->bond_type == bt) return BondParamsOut{it->kb, it->r0};
  return empirical_bond(t, a, b);
}

namespace {

const AngleParams* angle_table(unsigned at, uint8_t ti, uint8_t tj, uint8_t tk) {
  const auto rows = angle_rows();
  // The centre type stays exact while both outer types step down together, so the most specific
  // row wins. They are ordered anew at each level because stepping down can reverse which is the
  // lower. The rows must be sorted by centre, outer pair, then angle type.
  for (size_t level = 0; level < 4; ++level) {
    uint8_t i = step_down(ti, level), k = step_down(tk, level);
    if (i > k) std::swap(i, k);
    const auto key = std::tuple(tj, i, k, at);
    const auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const AngleParams& r, const auto& x) {
      return std::tuple(r.j, r.i, r.k, unsigned{r.angle_type}) < x;
    });
    if (it != rows.end() && std::tuple(it->j, it->i, it->k, unsigned{it->angle_type}) == key) return &*it;
  }
  return nullptr;
}

// MMFF.V Table VI: the Z and C factors of the empirical bending constant.
double angle_z(uint8_t z) {
  // An element without a case yields 0, which carries through the product in angle_params and
  // makes ka 0.
  switch (z) {
    case 1: return 1.395;
    case 6: return 2.494;
    case 7: return 2.711;
    case 8: return 3.045;
    case 9: return 2.847;
    case 14: return 2.350;
    case 15: return 2.350;
    case 16: return 2.980;
    case 17: return 2.909;
    case 35: return 3.017;
    case 53: return 3.086;
    default: return 0.0;
  }
}

double angle_c(uint8_t z) {
  switch (z) {
    case 6: return 1.016;
    case 7: return 1.113;
    case 8: return 1.337;
    case 14: return 0.811;
    case 15: return 1.068;
    case 16: return 1.249;
    case 17: return 1.078;
    default: return 0.0;
  }
}

}  // namespace

// MMFF.V eq. 20: the bending constant from the arms' lengths; the reference
// angle from the table's row when it has one, else from the centre's
// coordination.
std::optional<AngleOut> angle_params(const Topology& t, Index i, Index j, Index k) {
  const unsigned at = angle_type(t, i, j, k);
  const AngleParams* row = angle_table(at, t.type(i), t.type(j), t.type(k));
  // A row with a zero constant is not a miss: it still supplies the reference angle below, and
  // only ka is computed.
  if (row != nullptr && !(std::fabs(row->ka) < 1e-10)) return AngleOut{row->ka, row->theta0};
  // The formula needs both arm lengths, so an arm without bond parameters leaves the angle without
  // any.
  const auto b1 = bond_params(t, i, j);
  const auto b2 = bond_params(t, j, k);
  if (!b1 || !b2) return std::nullopt;
  const unsigned ring = angle_ring(t, i, j, k);
  double theta0 = 0.0;
  if (row != nullptr) {
    theta0 = row->theta0;
  } else {
    const PropParams& c = *t.prop[j];
    theta0 = 120.0;
    // The first matching case decides, and 120° remains when none does. Ring size is applied
    // afterwards because it overrides coordination: a four-coordinate centre in a three-membered
    // ring gets 60°, not 109.45°.
    if (c.crd == 4) theta0 = 109.45;
    else if (c.crd == 2 && t.z[j] == 8) theta0 = 105.0;
    else if (c.crd == 2 && c.lin == 1) theta0 = 180.0;
    else if (c.crd == 3 && c.val == 3 && c.mltb == 0) theta0 = t.z[j] == 7 ? 107.0 : 92.0;
    if (ring == 3) theta0 = 60.0;
    else if (ring == 4) theta0 = 90.0;
  }
  // Small rings bend more easily: the factor becomes 1.4875 in a four-membered ring and 0.0875 in
  // a three-membered one.
  double beta = 1.75;
  if (ring == 4) beta *= 0.85;
  else if (ring == 3) beta *= 0.05;
  const double r1 = b1->r0, r2 = b2->r0;
  // Measures how unequal the arms are; it is 0 for equal lengths and otherwise lowers ka through
  // the exponential.
  const double d = (r1 - r2) * (r1 - r2) / ((r1 + r2) * (r1 + r2));
  const double th = theta0 * 3.14159265358979323846 / 180.0;
  // The angle enters in radians although it is returned in degrees. Three carbons with arms of 1.5
  // Å and 120° give 1.75 · 2.494 · 1.016 · 2.494 / (3.0 · 2.0944²), about 0.84.
  const double ka = beta * angle_z(t.z[i]) * angle_c(t.z[j]) * angle_z(t.z[k]) / ((r1 + r2) * th * th * std::exp(2.0 * d));
  return AngleOut{ka, theta0};
}

namespace {

// Refines the angle type by which arm holds the type-1 bond. Angle types 1, 5 and 7 have exactly
// one such arm and split in two; the others map to one value. With angle type 5, a type-1 bond on
// the first arm gives 6 and on the second 7.
unsigned stretch_bend_type(unsigned at, unsigned b1, unsigned b2) {
  switch (at) {
    case 1: return (b1 || b1 == b2) ? 1 : 2;
    case 2: return 3;
    case 4: return 4;
    case 3: return 5;
    case 5: return (b1 || b1 == b2) ? 6 : 7;
    case 6: return 8;
    case 7: return (b1 || b1 == b2) ? 9 : 10;
    case 8: return 11;
    default: return 0;
  }
}

}  // namespace

// The stretch-bend constants (kba_ijk, kba_kji) of i–j–k, from MMFFSTBN or
// the MMFFDFSB default of the three atoms' table rows.
std::optional<std::pair<double, double>> stretch_bend_constants(const Topology& t, Index i, Index j, Index k) {
  const uint8_t ti = t.type(i), tj = t.type(j), tk = t.type(k);
  const unsigned b1 = bond_type(t, i, j), b2 = bond_type(t, j, k);
  const unsigned at = angle_type(t, i, j, k);
  // The arms go in with the lower outer type first, as the table orders them. For equal outer
  // types both arguments are b1, so the first variant is chosen whichever arm has the type-1 bond;
  // the swap flag below then settles which constant belongs to which arm.
  const unsigned sbt = stretch_bend_type(at, ti <= tk ? b1 : b2, ti < tk ? b2 : b1);
  bool swap = false;
  uint8_t ci = ti, ck = tk;
  if (ti > tk) {
    std::swap(ci, ck);
    swap = true;
  } else if (ti == tk) {
    // With bond types 0 and 1 on equal outer types, the row's first constant describes the type-1
    // arm, which here is the k side, so the pair must be exchanged.
    swap = b1 < b2;
  }
  std::optional<std::pair<double, double>> found;
  const auto rows = stbn_rows();
  const auto key = std::tuple(tj, ci, ck, sbt);
  const auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const StbnParams& r, const auto& x) {
    return std::tuple(r.j, r.i, r.k, unsigned{r.stbn_type}) < x;
  });
  if (it != rows.end() && std::tuple(it->j, it->i, it->k, unsigned{it->stbn_type}) == key) {
    found = std::pair(it->kba_ijk, it->kba_kji);
  } else {
    unsigned ri = table_row(t.z[i]), rj = table_row(t.z[j]), rk = table_row(t.z[k]);
    // The default rows are ordered by periodic row, not by atom type, so an exchange decided above
    // no longer applies and is worked out afresh.
    swap = false;
    if (ri > rk) {
      std::swap(ri, rk);
      swap = true;
    }
    for (const DfsbParams& d : dfsb_rows())
      if (d.row_i == ri && d.row_j == rj && d.row_k == rk) found = std::pair(d.kba_ijk, d.kba_kji);
  }
  // A pair of zeros counts as no parameters, so the caller gets a single signal for leaving the
  // term out.
  if (!found || (std::fabs(found->first) < 1e-10 && std::fabs(found->second) < 1e-10)) return std::nullopt;
  // Puts the constants back in the caller's order, first for arm i–j, second for arm k–j.
  if (swap) std::swap(found->first, found->second);
  return found;
}

// The three outer atoms are interchangeable, so their types are sorted before each search, and
// again after each step down. The centre type is matched exactly throughout.
const OopParams* oop_table(bool mmff94s, uint8_t tj, uint8_t ti, uint8_t tk, uint8_t tl) {
  const auto rows = oop_rows(mmff94s);
  for (size_t level = 0; level < 4; ++level) {
    std::array<uint8_t, 3> o = {step_down(ti, level), step_down(tk, level), step_down(tl, level)};
    std::sort(o.begin(), o.end());
    const auto key = std::tuple(tj, o[0], o[1], o[2]);
    const auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const OopParams& r, const auto& x) {
      return std::tuple(r.j, r.i, r.k, r.l) < x;
    });
    if (it != rows.end() && std::tuple(it->j, it->i, it->k, it->l) == key) return &*it;
  }
  return nullptr;
}

// Torsion type (MMFF.IV): 1 when the central bond has bond type 1; 2 when it
// is a single bond of type 0 beside a type-1 bond; 4 and 5 in four- and
// five-membered rings, the plain type then kept as the second choice.
std::pair<unsigned, unsigned> torsion_type(const Topology& t, Index i, Index j, Index k, Index l) {
  const unsigned bij = bond_type(t, i, j), bjk = bond_type(t, j, k), bkl = bond_type(t, k, l);
  // The bond j–k must exist, since its index is used directly to read the bond kind.
  unsigned first = bjk, second = 0;
  if (bjk == 0 && t.kind[t.bond(j, k)] == Kind::Single && (bij == 1 || bkl == 1)) first = 2;
  unsigned ring = 0;
  if (t.bonded(l, i)) {
    ring = 4;
  } else {
    // A five-membered ring needs one more atom x that links i to l without being j or k.
    for (const Index x : t.nbrs[i])
      if (x != j && t.bonded(x, l) && x != k) ring = 5;
  }
  // A diagonal bond i–k or j–l means the four atoms also hold a three-membered ring, and the plain
  // type is then kept.
  if (ring == 4 && !(t.bonded(i, k) || t.bonded(j, l))) {
    second = first;
    // The ring type replaces the plain one only when at least one of the four atoms has type 1. A
    // ring with j–k of bond type 1 then returns {5, 1}.
    first = 4;
  } else if (ring == 5 && (t.type(i) == 1 || t.type(j) == 1 || t.type(k) == 1 || t.type(l) == 1)) {
    second = first;
    first = 5;
  }
  return {first, second};
}

namespace {

// The first row for `type` over the step-down pairs of (i, l) levels: exact,
// i at level 3 with l at 5, i at 5 with l at 3, both wildcards. `level` is the
// pair's index.
std::optional<TorsionOut> torsion_row(bool mmff94s, unsigned type, uint8_t ti, uint8_t tj, uint8_t tk, uint8_t tl,
                                      size_t& level) {
  const auto rows = torsion_rows(mmff94s);
  constexpr std::array<std::pair<size_t, size_t>, 4> kLevels = {{{0, 0}, {1, 3}, {3, 1}, {3, 3}}};
  // `level` is an output as well as the counter: it tells torsion_table how general the match was,
  // and is 4 when nothing matched.
  for (level = 0; level < kLevels.size(); ++level) {
    const auto [li, ll] = kLevels[level];
    uint8_t i = step_down(ti, li), j = tj, k = tk, l = step_down(tl, ll);
    // A torsion reads the same from either end, so the table keeps one direction. Reversing the
    // centre must reverse the ends too: centre 6–1 becomes 1–6 and i trades places with l. With
    // equal centre types the ends decide, after stepping down, since that changes their order.
    if (j > k) {
      std::swap(j, k);
      std::swap(i, l);
    } else if (j == k && i > l) {
      std::swap(i, l);
    }
    const auto key = std::tuple(j, k, i, l, type);
    const auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const TorsionParams& r, const auto& x) {
      return std::tuple(r.j, r.k, r.i, r.l, unsigned{r.torsion_type}) < x;
    });
    if (it != rows.end() && std::tuple(it->j, it->k, it->i, it->l, unsigned{it->torsion_type}) == key)
      return TorsionOut{it->v1, it->v2, it->v3};
  }
  return std::nullopt;
}

}  // namespace

// The torsion type's row, else its second type's. A five-membered-ring row
// found only with both ends wildcarded gives way to a row of the second type,
// as MMFF94's validation suite requires.
std::optional<TorsionOut> torsion_table(bool mmff94s, std::pair<unsigned, unsigned> tt, uint8_t ti, uint8_t tj, uint8_t tk,
                                        uint8_t tl) {
  size_t level = 0;
  const auto first = torsion_row(mmff94s, tt.first, ti, tj, tk, tl, level);
  // Level 3 is the match with both ends generalised. For {5, 1} such a match gives way to a type-1
  // row if one exists and is returned otherwise.
  if (first && (level < 3 || tt.first != 5 || tt.second == 0)) return first;
  const auto second = torsion_row(mmff94s, tt.second, ti, tj, tk, tl, level);
  return second ? second : first;
}

namespace {

bool aromatic_type(uint8_t type) {
  const auto list = aromatic_types_rows();
  return std::find(list.begin(), list.end(), type) != list.end();
}

}  // namespace

// MMFF.V's empirical torsion rules (a)-(h) about the bond j–k.
TorsionOut empirical_torsion(const Topology& t, Index j, Index k) {
  // The atoms j and k must be bonded. Cases are tried in order and the first that fits returns, so
  // later ones may assume that the earlier ones failed.
  const PropParams& pj = *t.prop[j];
  const PropParams& pk = *t.prop[k];
  const Kind bond = t.kind[t.bond(j, k)];
  double u[2] = {0, 0}, v[2] = {0, 0}, w[2] = {0, 0};
  const uint8_t z[2] = {t.z[j], t.z[k]};
  // Elements without a case keep zeros, so the barriers built from them vanish.
  for (size_t s = 0; s < 2; ++s) {
    switch (z[s]) {
      case 6: u[s] = 2.0; v[s] = 2.12; break;
      case 7: u[s] = 2.0; v[s] = 1.5; break;
      case 8: u[s] = 2.0; v[s] = 0.2; w[s] = 2.0; break;
      case 14: u[s] = 1.25; v[s] = 1.22; break;
      case 15: u[s] = 1.25; v[s] = 2.40; break;
      case 16: u[s] = 1.25; v[s] = 0.49; w[s] = 8.0; break;
      default: break;
    }
  }
  // Spreads the threefold barrier over the torsions about the bond: two four-coordinate carbons
  // have 3 · 3 = 9 of them and V3 = 2.12 / 9, about 0.236. Both atoms need a coordination of at
  // least 2 for the division.
  const double n_jk = static_cast<double>((pj.crd - 1) * (pk.crd - 1));
  const double uu = std::sqrt(u[0] * u[1]);
  const double vv = std::sqrt(v[0] * v[1]) / n_jk;
  if (pj.lin || pk.lin) return {0, 0, 0};
  if (aromatic_type(t.type(j)) && aromatic_type(t.type(k)) && bond == Kind::Aromatic) {
    // For two carbons of valence 4 without pi lone pairs, V2 = 6 · 0.5 · 2 = 6 kcal/mol.
    const double beta = ((pj.val == 3 && pk.val == 4) || (pj.val == 4 && pk.val == 3)) ? 3.0 : 6.0;
    const double pi = (pj.pilp == 0 && pk.pilp == 0) ? 0.5 : 0.3;
    return {0, beta * pi * uu, 0};
  }
  // Two carbons with mltb 2 give 6 · 1 · 2 = 12 kcal/mol; any other mltb lowers the factor to 0.4
  // and the result to 4.8.
  if (bond == Kind::Double) return {0, 6.0 * ((pj.mltb == 2 && pk.mltb == 2) ? 1.0 : 0.4) * uu, 0};
  // Tells whether the partner of a four-coordinate atom is of the unsaturated kind, for which no
  // threefold barrier is applied.
  const auto blocks = [](const PropParams& p) {
    return (p.crd == 3 && (p.val == 4 || p.val == 34 || p.mltb)) || (p.crd == 2 && (p.val == 3 || p.mltb));
  };
  if (pj.crd == 4 && pk.crd == 4) return {0, 0, vv};
  if (pj.crd == 4) return blocks(pk) ? TorsionOut{0, 0, 0} : TorsionOut{0, 0, vv};
  if (pk.crd == 4) return blocks(pj) ? TorsionOut{0, 0, 0} : TorsionOut{0, 0, vv};
  if ((bond == Kind::Single && pj.mltb && pk.mltb) || (pj.mltb && pk.pilp) || (pj.pilp && pk.mltb)) {
    // Has to precede the lone-pair cases below, which would otherwise give a pair of lone-pair
    // atoms a twofold barrier.
    if (pj.pilp && pk.pilp) return {0, 0, 0};
    const bool second_row = table_row(z[0]) == 2 && table_row(z[1]) == 2;
    if (pj.pilp && pk.mltb) return {0, 6.0 * (pj.mltb == 1 ? 0.5 : second_row ? 0.3 : 0.15) * uu, 0};
    if (pk.pilp && pj.mltb) return {0, 6.0 * (pk.mltb == 1 ? 0.5 : second_row ? 0.3 : 0.15) * uu, 0};
    if ((pj.mltb == 1 || pk.mltb == 1) && (z[0] != 6 || z[1] != 6)) return {0, 6.0 * 0.4 * uu, 0};
    // Two carbons without lone pairs end here with V2 = 6 · 0.15 · 2 = 1.8 kcal/mol.
    return {0, 6.0 * 0.15 * uu, 0};
  }
  // The negative V2 puts the minimum at 90° instead of in the plane: −2 for O–O and −8 for S–S.
  if ((z[0] == 8 || z[0] == 16) && (z[1] == 8 || z[1] == 16)) return {0, -std::sqrt(w[0] * w[1]), 0};
  return {0, 0, vv};
}

// Torsions run about bonds whose two atoms have other neighbours, take part in
// no triple bond and are sp2 or sp3.
bool torsion_centre(const Topology& t, Index a) {
  // An atom with a single neighbour has no outer atom to define a dihedral.
  if (t.nbrs[a].size() < 2) return false;
  for (const Index x : t.nbrs[a])
    if (t.kind[t.bond(a, x)] == Kind::Triple) return false;
  const Hybridization h = t.g.atom(a).hybridization;
  return h == Hybridization::SP2 || h == Hybridization::SP3;
}

const VdwParams* vdw_of(uint8_t type) {
  for (const VdwParams& v : vdw_rows())
    if (v.type == type) return &v;
  return nullptr;
}

// MMFF's combination rules (MMFF.II eqs. 4-6) with the donor-acceptor scaling.
VdwPair vdw_pair(const VdwParams& a, const VdwParams& b) {
  const VdwRules& rules = vdw_rules();
  // The radius of a like pair comes from polarisability. For equal radii gamma is 0 and the result
  // is that radius; unequal ones are pushed above the mean, unless either atom is a donor, when
  // the plain mean is kept.
  const double ra = a.a * std::pow(a.alpha, rules.power);
  const double rb = b.a * std::pow(b.alpha, rules.power);
  const double gamma = (ra - rb) / (ra + rb);
  const bool donor = a.donor_acceptor == 'D' || b.donor_acceptor == 'D';
  double r = 0.5 * (ra + rb) * (1.0 + (donor ? 0.0 : rules.b * (1.0 - std::exp(-rules.beta * gamma * gamma))));
  const double r2 = r * r;
  // The depth must be computed from the unscaled separation. Scaling r first would change it
  // through r⁶.
  double eps = 181.16 * a.g * b.g * a.alpha * b.alpha /
               ((std::sqrt(a.alpha / a.n_eff) + std::sqrt(b.alpha / b.n_eff)) * r2 * r2 * r2);
  // Applies just to a donor facing an acceptor, in either order; two donors or two acceptors stay
  // unscaled.
  if ((a.donor_acceptor == 'D' && b.donor_acceptor == 'A') || (a.donor_acceptor == 'A' && b.donor_acceptor == 'D')) {
    r *= rules.darad;
    eps *= rules.daeps;
  }
  return {r, eps};
}

}  // namespace tessanor::forcefields::mmff94::detail
