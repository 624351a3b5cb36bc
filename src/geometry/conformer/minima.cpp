/*
 * Reduces relaxed conformers to distinct minima, counting two as one when some graph symmetry
 * superimposes their heavy atoms. The graph is first cut down to its non-hydrogen atoms, and a
 * backtracking search then lists the mappings of it onto itself that keep labels and bonds. The
 * merge computes that list once, walks the samples by rising energy and takes the smallest RMSD
 * over the list for pairs close enough in energy. Search positions and permutation entries index
 * the heavy-atom list, not the molecule's atoms.
 */
#include "geometry/conformer/minima.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/platform/interrupt.hpp"
#include "base/platform/sort.hpp"
#include "geometry/alignment/kabsch.hpp"

namespace tessanor::geometry::conformer {
namespace {

using Index = MolGraph::Index;

// Search steps of the symmetry enumeration: a graph whose symmetries need
// more (none of a real molecule's do) is compared under those found by then.
constexpr size_t kMaxSearchSteps = 1'000'000;

struct HeavyGraph {
  std::vector<uint64_t> label;                   // element, charge, hydrogens, heavy degree
  std::vector<std::vector<int>> order;           // bond order code between heavy positions, -1 none
  std::vector<std::vector<size_t>> neighbours;   // heavy positions
};

HeavyGraph heavy_graph(const MolGraph& g, const std::vector<size_t>& heavy) {
  const size_t m = heavy.size();
  // The value m, one past the last heavy position, marks an atom as hydrogen.
  std::vector<size_t> position(g.atom_count(), m);
  for (size_t k = 0; k < m; ++k) position[heavy[k]] = k;
  HeavyGraph h;
  h.label.resize(m);
  h.order.assign(m, std::vector<int>(m, -1));
  h.neighbours.resize(m);
  for (size_t k = 0; k < m; ++k) {
    const Atom& atom = g.atom(heavy[k]);
    uint64_t hydrogens = 0;
    g.for_each_incident(Index(heavy[k]), [&](Index e, Index other) {
      const size_t p = position[other];
      if (p == m) {
        ++hydrogens;
        return;
      }
      h.order[k][p] = static_cast<int>(g.bond(e).order);
      h.neighbours[k].push_back(p);
    });
    // The cast to uint8_t keeps a negative charge within its eight bits: -1 becomes 0xFF, where
    // sign extension would overwrite the element bits above.
    h.label[k] = (uint64_t(atom.element) << 32) | (uint64_t(uint8_t(atom.formal_charge)) << 24) | (hydrogens << 16) |
                 uint64_t(h.neighbours[k].size());
  }
  return h;
}

// Heavy positions in breadth-first order from each component's first atom,
// so that every position after a component's first has a mapped neighbour.
std::vector<size_t> search_order(const HeavyGraph& h) {
  const size_t m = h.label.size();
  std::vector<uint8_t> seen(m, 0);
  std::vector<size_t> order;
  for (size_t s = 0; s < m; ++s) {
    if (seen[s]) continue;
    seen[s] = 1;
    order.push_back(s);
    // The order doubles as the breadth-first queue: size() is read again on each pass, so the loop
    // ends once the component adds no more atoms.
    for (size_t k = order.size() - 1; k < order.size(); ++k)
      for (size_t x : h.neighbours[order[k]])
        if (!seen[x]) {
          seen[x] = 1;
          order.push_back(x);
        }
  }
  return order;
}

// Backtracking state: image is meaningful only for positions already placed, and used keeps the
// mapping one-to-one.
struct Enumeration {
  const HeavyGraph& h;
  const std::vector<size_t>& order;
  std::vector<size_t> image;
  std::vector<uint8_t> used;
  std::vector<std::vector<size_t>>& found;
  size_t steps = 0;

  bool consistent(size_t depth, size_t candidate) const {
    const size_t atom = order[depth];
    if (h.label[atom] != h.label[candidate] || used[candidate]) return false;
    // The -1 of an unbonded pair is compared too, so bonds map to bonds of equal order and gaps to
    // gaps.
    for (size_t d = 0; d < depth; ++d)
      if (h.order[atom][order[d]] != h.order[candidate][image[order[d]]]) return false;
    return true;
  }

  // Candidates: the atom itself first (so the identity is found first), then
  // the other positions in order.
  void extend(size_t depth) {
    // Tested on every entry, so once a limit is reached the pending calls unwind without searching
    // further.
    if (found.size() >= kMaxSymmetries || steps >= kMaxSearchSteps) return;
    if ((++steps & 0xFFFF) == 0) base::platform::check_interrupt();
    if (depth == order.size()) {
      found.push_back(image);
      return;
    }
    const size_t atom = order[depth];
    const auto try_candidate = [&](size_t c) {
      if (!consistent(depth, c)) return;
      image[atom] = c;
      used[c] = 1;
      extend(depth + 1);
      // Only used needs undoing; image[atom] is overwritten before a deeper level reads it again.
      used[c] = 0;
    };
    try_candidate(atom);
    for (size_t c = 0; c < h.label.size(); ++c)
      if (c != atom) try_candidate(c);
  }
};

}  // namespace

HeavyAtomSymmetries heavy_atom_symmetries(const MolGraph& g) {
  HeavyAtomSymmetries out;
  for (size_t a = 0; a < g.atom_count(); ++a)
    if (g.atom(a).element != 1) out.heavy_atoms.push_back(a);
  const HeavyGraph h = heavy_graph(g, out.heavy_atoms);
  const auto order = search_order(h);
  const size_t m = out.heavy_atoms.size();
  Enumeration e{h, order, std::vector<size_t>(m, 0), std::vector<uint8_t>(m, 0), out.permutations};
  e.extend(0);
  // The identity takes m + 1 steps, so this is reached only when the step limit stops the search
  // before one full mapping. Without heavy atoms the search itself records an empty permutation.
  if (out.permutations.empty()) {
    std::vector<size_t> identity(m);
    for (size_t k = 0; k < m; ++k) identity[k] = k;
    out.permutations.push_back(std::move(identity));
  }
  return out;
}

double symmetric_heavy_rmsd(std::span<const double> a, std::span<const double> b, const HeavyAtomSymmetries& s) {
  const size_t m = s.heavy_atoms.size();
  std::vector<double> ha(3 * m);
  std::vector<double> hb(3 * m);
  for (size_t k = 0; k < m; ++k)
    for (size_t c = 0; c < 3; ++c) ha[3 * k + c] = a[3 * s.heavy_atoms[k] + c];
  double best = std::numeric_limits<double>::infinity();
  for (const auto& p : s.permutations) {
    for (size_t k = 0; k < m; ++k)
      for (size_t c = 0; c < 3; ++c) hb[3 * k + c] = b[3 * s.heavy_atoms[p[k]] + c];
    const double r = alignment::kabsch_align(hb, ha).rmsd;
    // A NaN RMSD fails this test, so if every one is NaN the result stays infinite and the pair
    // cannot merge.
    if (r < best) best = r;
  }
  return best;
}

ConformerSearchResult merge_minima(std::vector<ConformerEnsembleMember> relaxed, const MolGraph& graph,
                                   double rmsd_threshold, double energy_window) {
  const HeavyAtomSymmetries symmetries = heavy_atom_symmetries(graph);
  ConformerSearchResult out;
  out.generated = relaxed.size();
  std::vector<double> energies(relaxed.size());
  for (size_t i = 0; i < relaxed.size(); ++i) energies[i] = relaxed[i].energy_kcal_mol;
  for (const size_t i : base::platform::stable_ascending_order(energies)) {
    base::platform::check_interrupt();
    ConformerEnsembleMember& c = relaxed[i];
    bool merged = false;
    for (size_t k = 0; k < out.conformers.size() && !merged; ++k) {
      const auto& kept = out.conformers[k];
      // The cheap energy test spares up to kMaxSymmetries alignments. Negating the comparison
      // makes a NaN energy fail it, so such a sample stays separate. Only the kept member is
      // compared: with a window of 0.1, energies 0, 0.08 and 0.15 of one geometry give two minima,
      // as 0.15 is measured from 0.
      if (!(std::fabs(c.energy_kcal_mol - kept.energy_kcal_mol) < energy_window)) continue;
      if (!(symmetric_heavy_rmsd(c.coords, kept.coords, symmetries) < rmsd_threshold)) continue;
      out.clusters[k].member_seeds.push_back(c.seed);
      merged = true;
    }
    if (merged) continue;
    const uint64_t id = out.conformers.size();
    c.cluster_id = id;
    // Clusters and conformers grow together, so index k means the same minimum in both. The seed
    // is read before c is moved from, and the size 0 is filled in after the loop.
    out.clusters.push_back({id, c.seed, 0, {c.seed}});
    out.conformers.push_back(std::move(c));
  }
  for (auto& cluster : out.clusters) cluster.size = cluster.member_seeds.size();
  out.unique = out.conformers.size();
  return out;
}

}  // namespace tessanor::geometry::conformer
