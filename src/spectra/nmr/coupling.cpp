/*
 * Lists proton–proton couplings by how far apart the heavy atoms carrying the hydrogens are. For
 * each hydrogen a short walk over the heavy-atom graph collects partner hydrogens, and each pair
 * is then classed as geminal, vicinal or long-range. Only vicinal values use the geometry, through
 * a dihedral angle and a Karplus curve; the rest are constants chosen by path length and
 * hybridisation.
 */
#include "spectra/nmr/coupling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/vec3.hpp"

namespace tessanor::spectra::nmr::coupling {
namespace {

using Index = MolGraph::Index;

// Used only in the coupling labels; elements without a case appear as X there.
const char* symbol(uint8_t z) {
  switch (z) {
    case 6: return "C";
    case 7: return "N";
    case 8: return "O";
    case 16: return "S";
    default: return "X";
  }
}

// Karplus parameters J = P cos²φ + Q cos φ + R by the elements of the central bond.
struct Karplus {
  double p, q, r;
};
// The order of the two elements does not matter. The last set serves C–C and every pair not
// listed: φ = 180° gives 7.76 + 1.1 + 1.4 = 10.26, and 60° gives 1.94 − 0.55 + 1.4 = 2.79.
Karplus karplus_for(uint8_t za, uint8_t zb) {
  const auto pair = [&](uint8_t x, uint8_t y) { return (za == x && zb == y) || (za == y && zb == x); };
  if (pair(6, 7)) return {6.4, -1.4, 1.9};
  if (pair(6, 8)) return {5.8, -1.2, 1.5};
  if (pair(6, 16)) return {6.0, -1.0, 1.3};
  return {7.76, -1.1, 1.4};
}

// Keeps a reference, so the molecule must outlive this object.
class Graph {
 public:
  explicit Graph(const Molecule& m) : m_(m) {}
  uint8_t element(Index a) const { return m_.graph.atom(a).element; }
  bool sp2(Index a) const { return m_.graph.atom(a).hybridization == Hybridization::SP2; }
  bool bonded(Index a, Index b) const { return m_.graph.find_bond(a, b) != MolGraph::kNone; }
  std::vector<Index> heavy_neighbours(Index a) const {
    std::vector<Index> out;
    m_.graph.for_each_incident(a, [&](Index, Index other) {
      if (element(other) != 1) out.push_back(other);
    });
    return out;
  }
  // Takes the first heavy neighbour in incidence order, so a bridging hydrogen counts for one
  // anchor only. A hydrogen without a heavy neighbour, as in H2, has none and gets no couplings.
  std::optional<Index> anchor(Index h) const {
    std::optional<Index> found;
    m_.graph.for_each_incident(h, [&](Index, Index other) {
      if (!found && element(other) != 1) found = other;
    });
    return found;
  }

 private:
  const Molecule& m_;
};

// Expects anchors that are different and not bonded, which the caller has settled beforehand. The
// first path found decides the value; parallel paths in a ring are not summed.
std::optional<JCoupling> long_range(const Graph& g, Index a, Index b, Index anchor_a, Index anchor_b) {
  const auto around_a = g.heavy_neighbours(anchor_a);
  for (const Index m : around_a) {
    if (!g.bonded(m, anchor_b)) continue;
    // The middle atom and one anchor suffice: in propene the CH3 and =CH2 hydrogens couple through
    // an sp2 centre and get 2.0.
    const bool conj = g.sp2(m) && (g.sp2(anchor_a) || g.sp2(anchor_b));
    return JCoupling{a, b, conj ? 2.0 : 1.0, 4,
                     fmt::format("long_range_4J_H-{}-{}-{}-H", symbol(g.element(anchor_a)), symbol(g.element(m)),
                                 symbol(g.element(anchor_b)))};
  }
  // Reached only when no single atom links the anchors. Here all four path atoms must be sp2 for
  // the larger value, as between the end hydrogens of butadiene.
  for (const Index m : around_a) {
    for (const Index n : g.heavy_neighbours(m)) {
      if (n == anchor_a || !g.bonded(n, anchor_b)) continue;
      const bool conj = g.sp2(anchor_a) && g.sp2(m) && g.sp2(n) && g.sp2(anchor_b);
      return JCoupling{a, b, conj ? 0.7 : 0.3, 5,
                       fmt::format("long_range_5J_H-{}-{}-{}-{}-H", symbol(g.element(anchor_a)), symbol(g.element(m)),
                                   symbol(g.element(n)), symbol(g.element(anchor_b)))};
    }
  }
  return std::nullopt;
}

}  // namespace

// Only the central bond needs normalising: both atan2 arguments then carry the same factor
// |c1||c2|, which cancels. The length guard avoids a division by zero when b and c coincide.
double dihedral_rad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  using namespace vec3;
  const Vec3 b0 = sub(b, a), b1 = sub(c, b), b2 = sub(d, c);
  const Vec3 c1 = cross(b0, b1), c2 = cross(b1, b2);
  const double len = norm(b1);
  const Vec3 u = len < 1e-10 ? Vec3{0.0, 0.0, 0.0} : scale(b1, 1.0 / len);
  const Vec3 w = cross(c1, u);
  return std::atan2(dot(w, c2), dot(c1, c2));
}

std::vector<JCoupling> predict_j_couplings(const Molecule& molecule, std::span<const Vec3> positions) {
  const Graph g(molecule);
  const size_t n_atoms = molecule.graph.atom_count();
  // Without one position per atom, vicinal couplings fall back to a flat 7.0.
  const bool use_3d = positions.size() == n_atoms;
  std::vector<Index> hydrogens;
  std::vector<std::optional<Index>> anchors;
  // The hydrogens on each heavy atom, as positions in `hydrogens` (ascending).
  std::vector<std::vector<size_t>> hydrogens_on(n_atoms);
  for (size_t i = 0; i < n_atoms; ++i) {
    if (g.element(static_cast<Index>(i)) != 1) continue;
    const auto anchor = g.anchor(static_cast<Index>(i));
    if (anchor) hydrogens_on[*anchor].push_back(hydrogens.size());
    hydrogens.push_back(static_cast<Index>(i));
    anchors.push_back(anchor);
  }
  std::vector<JCoupling> out;
  // Every coupling joins anchors at most three heavy bonds apart, so each
  // hydrogen meets only the hydrogens on that ball, not every other hydrogen.
  std::vector<size_t> seen(n_atoms, SIZE_MAX), partners;
  std::vector<Index> ball;
  for (size_t x = 0; x < hydrogens.size(); ++x) {
    if (!anchors[x]) continue;
    base::platform::check_interrupt();
    ball.assign(1, *anchors[x]);
    seen[*anchors[x]] = x;
    // Breadth-first, one bond per pass. `end` is fixed before the ball grows, so atoms added in
    // this pass are expanded only in the next.
    for (size_t depth = 0, begin = 0; depth < 3; ++depth) {
      const size_t end = ball.size();
      for (size_t k = begin; k < end; ++k)
        for (const Index m : g.heavy_neighbours(ball[k]))
          if (seen[m] != x) {
            seen[m] = x;
            ball.push_back(m);
          }
      begin = end;
    }
    partners.clear();
    for (const Index anchor : ball)
      for (const size_t y : hydrogens_on[anchor])
        if (y > x) partners.push_back(y);
    // The walk yields partners in graph order; sorting makes the output run by ascending hydrogen
    // pairs. With y > x each pair appears once, so ethane gives 6 geminal and 9 vicinal entries.
    std::sort(partners.begin(), partners.end());
    for (const size_t y : partners) {
      const Index a = hydrogens[x], b = hydrogens[y], A = *anchors[x], B = *anchors[y];
      if (A == B) {
        out.push_back({a, b, 12.0, 2, "geminal_2J"});
        continue;
      }
      if (g.bonded(A, B)) {
        double j = 7.0;
        if (use_3d) {
          const Karplus k = karplus_for(g.element(A), g.element(B));
          const double c = std::cos(dihedral_rad(positions[a], positions[A], positions[B], positions[b]));
          j = k.p * c * c + k.q * c + k.r;
        }
        out.push_back({a, b, j, 3, fmt::format("vicinal_3J_H-{}-{}-H", symbol(g.element(A)), symbol(g.element(B)))});
        continue;
      }
      if (auto lr = long_range(g, a, b, A, B)) out.push_back(std::move(*lr));
    }
  }
  return out;
}

}  // namespace tessanor::spectra::nmr::coupling
