#include "chem/graph/kekule.hpp"

#include <algorithm>
#include <cstdint>

#include "base/platform/interrupt.hpp"
#include "chem/graph/scratch.hpp"

namespace tessanor::chem::graph {
namespace {

using Index = MolGraph::Index;
// Local vertices: the atoms of a group and one extra per May atom, so up to
// twice the 32-bit atom range.
using Vertex = int64_t;
constexpr Vertex kUnpaired = -1;

// One connected group of atoms that take part, numbered locally in ascending
// atom order; each atom of role May gets a private extra vertex after them,
// paired with it when the atom stays without a double bond. A pairing that
// reaches a May atom already paired can then free it: the path ends at its
// private vertex.
struct Group {
  std::vector<Index> atoms;
  std::vector<size_t> start;  // adjacency of local vertex v: adj[start[v] .. start[v + 1])
  std::vector<Vertex> adj;
  std::vector<Vertex> match;
  std::vector<Vertex> private_of;  // the atom of each extra vertex
};

// Working arrays of the groups' searches, kept per thread between groups and
// molecules: a molecule whose greedy start misses one atom would otherwise
// spend more on allocating them than on the search.
struct Workspace {
  Group group;
  std::vector<Vertex> local;  // per atom: its local vertex, kUnpaired outside the groups seen
  std::vector<Vertex> parent, base, queue, labelled, marked, joining;
  std::vector<uint8_t> outer, in_blossom;
  std::vector<uint64_t> seen;
};

// Reached through a call the compiler cannot see into, as the perception's
// working arrays are.
[[gnu::noinline]] Workspace& thread_workspace() {
  thread_local Workspace w;
  return w;
}

// Edmonds' search for an augmenting path from one root, with blossoms
// contracted to their base. A search costs what it reaches, not the group's
// size: it keeps the vertices it labels and restores only those, so the many
// short searches of a large group (a long acene whose greedy start missed an
// atom every few rings) stay linear in the group.
class Augmenter {
 public:
  Augmenter(Group& g, Workspace& w)
      : g_(g), n_(g.match.size()), parent_(w.parent), base_(w.base), queue_(w.queue), labelled_(w.labelled),
        marked_(w.marked), joining_(w.joining), outer_(w.outer), in_blossom_(w.in_blossom), seen_(w.seen) {
    parent_.assign(n_, kUnpaired);
    base_.resize(n_);
    for (size_t i = 0; i < n_; ++i) base_[i] = static_cast<Vertex>(i);
    outer_.assign(n_, 0);
    in_blossom_.assign(n_, 0);
    seen_.assign(n_, 0);
    labelled_.clear();
    marked_.clear();
  }

  bool augment(Vertex root) {
    const Vertex end = search(root);
    if (end != kUnpaired)
      for (Vertex v = end; v != kUnpaired;) {
        const Vertex pv = parent_[v], next = g_.match[pv];
        g_.match[v] = pv;
        g_.match[pv] = v;
        v = next;
      }
    for (const Vertex v : labelled_) {
      parent_[v] = kUnpaired;
      outer_[v] = 0;
      base_[v] = v;
    }
    labelled_.clear();
    return end != kUnpaired;
  }

 private:
  Vertex lowest_common_base(Vertex a, Vertex b) {
    ++stamp_;
    for (;;) {
      a = base_[a];
      seen_[a] = stamp_;
      if (g_.match[a] == kUnpaired) break;
      a = parent_[g_.match[a]];
    }
    for (;;) {
      b = base_[b];
      if (seen_[b] == stamp_) return b;
      b = parent_[g_.match[b]];
    }
  }

  void mark_path(Vertex v, Vertex b, Vertex child) {
    while (base_[v] != b) {
      for (const Vertex x : {base_[v], base_[g_.match[v]]})
        if (!in_blossom_[x]) {
          in_blossom_[x] = 1;
          marked_.push_back(x);
        }
      parent_[v] = child;
      child = g_.match[v];
      v = parent_[g_.match[v]];
    }
  }

  void label(Vertex v) {
    if (parent_[v] == kUnpaired && !outer_[v]) labelled_.push_back(v);
  }

  // Every vertex of a blossom is labelled, so only labelled ones can join
  // it; they join the queue in index order, as a scan of all would add them.
  void contract(Vertex b) {
    joining_.clear();
    for (const Vertex i : labelled_) {
      if (!in_blossom_[base_[i]]) continue;
      base_[i] = b;
      if (!outer_[i]) joining_.push_back(i);
    }
    std::sort(joining_.begin(), joining_.end());
    for (const Vertex i : joining_) {
      outer_[i] = 1;
      queue_.push_back(i);
    }
    for (const Vertex x : marked_) in_blossom_[x] = 0;
    marked_.clear();
  }

  Vertex search(Vertex root) {
    queue_.assign(1, root);
    label(root);
    outer_[root] = 1;
    for (size_t head = 0; head < queue_.size(); ++head) {
      const Vertex v = queue_[head];
      for (size_t k = g_.start[v]; k < g_.start[v + 1]; ++k) {
        const Vertex to = g_.adj[k];
        if (base_[v] == base_[to] || g_.match[v] == to) continue;
        if (to == root || (g_.match[to] != kUnpaired && parent_[g_.match[to]] != kUnpaired)) {
          const Vertex b = lowest_common_base(v, to);
          mark_path(v, b, to);
          mark_path(to, b, v);
          contract(b);
        } else if (parent_[to] == kUnpaired) {
          label(to);
          parent_[to] = v;
          if (g_.match[to] == kUnpaired) return to;
          label(g_.match[to]);
          outer_[g_.match[to]] = 1;
          queue_.push_back(g_.match[to]);
        }
      }
    }
    return kUnpaired;
  }

  Group& g_;
  size_t n_;
  std::vector<Vertex>& parent_;
  std::vector<Vertex>& base_;
  std::vector<Vertex>& queue_;
  std::vector<Vertex>& labelled_;
  std::vector<Vertex>& marked_;
  std::vector<Vertex>& joining_;
  std::vector<uint8_t>& outer_;
  std::vector<uint8_t>& in_blossom_;
  std::vector<uint64_t>& seen_;
  uint64_t stamp_ = 0;
};

bool pair_bond(const MolGraph& g, std::span<const PiRole> role, std::span<const uint8_t> pairable, Index e) {
  const auto [a, b] = g.endpoints(e);
  if (a == b || !pairable[e] || role[a] == PiRole::None || role[b] == PiRole::None) return false;
  return role[a] == PiRole::Needs || role[b] == PiRole::Needs;
}

// The group around `seed`, its adjacency in each atom's neighbour order.
void collect_group(const MolGraph& g, std::span<const PiRole> role, std::span<const uint8_t> pairable, Index seed,
                   std::vector<Vertex>& local, Group& grp) {
  grp.atoms.assign(1, seed);
  local[seed] = 0;
  for (size_t head = 0; head < grp.atoms.size(); ++head)
    g.for_each_incident(grp.atoms[head], [&](Index e, Index other) {
      if (!pair_bond(g, role, pairable, e) || local[other] != kUnpaired) return;
      local[other] = 0;
      grp.atoms.push_back(other);
    });
  std::sort(grp.atoms.begin(), grp.atoms.end());
  const size_t n = grp.atoms.size();
  for (size_t i = 0; i < n; ++i) local[grp.atoms[i]] = static_cast<Vertex>(i);
  size_t extra = n;
  grp.start.assign(1, 0);
  grp.adj.clear();
  std::vector<Vertex>& private_of = grp.private_of;
  private_of.clear();
  for (size_t i = 0; i < n; ++i) {
    const Index a = grp.atoms[i];
    g.for_each_incident(a, [&](Index e, Index other) {
      if (pair_bond(g, role, pairable, e)) grp.adj.push_back(local[other]);
    });
    if (role[a] == PiRole::May) {
      grp.adj.push_back(static_cast<Vertex>(extra++));
      private_of.push_back(static_cast<Vertex>(i));
    }
    grp.start.push_back(grp.adj.size());
  }
  for (const Vertex owner : private_of) {
    grp.adj.push_back(owner);
    grp.start.push_back(grp.adj.size());
  }
  grp.match.assign(extra, kUnpaired);
}

// Greedy start: each atom that needs a partner, in ascending order, takes its
// first free neighbour (in graph order) that needs one too; May atoms are left
// for the augmenting paths. Run on the whole graph at once, which gives each
// group the pairs it would give it alone, without building the groups.
// Returns whether every atom that needs a partner got one.
bool pair_all_greedily(const MolGraph& g, std::span<const PiRole> role, std::span<const uint8_t> pairable,
                       std::vector<Index>& partner) {
  bool all = true;
  for (size_t i = 0; i < partner.size(); ++i) {
    if ((i + 1) % 4096 == 0) base::platform::check_interrupt();
    if (role[i] != PiRole::Needs || partner[i] != MolGraph::kNone) continue;
    const auto a = static_cast<Index>(i);
    g.for_each_incident(a, [&](Index e, Index other) {
      if (partner[a] != MolGraph::kNone || role[other] != PiRole::Needs || partner[other] != MolGraph::kNone ||
          !pair_bond(g, role, pairable, e))
        return;
      partner[a] = other;
      partner[other] = a;
    });
    all = all && partner[a] != MolGraph::kNone;
  }
  return all;
}

}  // namespace

std::expected<std::vector<Index>, Index> kekule_partners(const MolGraph& g, std::span<const PiRole> role,
                                                         std::span<const uint8_t> pairable) {
  const size_t n = g.atom_count();
  std::vector<Index> partner(n, MolGraph::kNone);
  // Almost every molecule read is paired by the greedy start alone.
  if (pair_all_greedily(g, role, pairable, partner)) return partner;
  // A group whose atoms all found a partner there keeps those pairs, as its
  // own greedy start would give them; only a group the start left short is
  // searched for augmenting paths, from that start.
  Workspace& w = thread_workspace();
  const ScratchRelease release(w, n);
  std::vector<Vertex>& local = w.local;
  local.assign(n, kUnpaired);
  Group& grp = w.group;
  Index unpaired = MolGraph::kNone;
  for (size_t seed = 0; seed < n; ++seed) {
    // Many small groups (a text of thousands of rings) add up to a long loop.
    if ((seed + 1) % 4096 == 0) base::platform::check_interrupt();
    if (role[seed] != PiRole::Needs || partner[seed] != MolGraph::kNone || local[seed] != kUnpaired) continue;
    collect_group(g, role, pairable, static_cast<Index>(seed), local, grp);
    for (size_t v = 0; v < grp.atoms.size(); ++v) {
      Index& p = partner[grp.atoms[v]];
      if (p != MolGraph::kNone) grp.match[v] = local[p];
      p = MolGraph::kNone;
    }
    Augmenter augmenter(grp, w);
    for (size_t v = 0; v < grp.atoms.size(); ++v) {
      if (role[grp.atoms[v]] != PiRole::Needs || grp.match[v] != kUnpaired) continue;
      // A root with no augmenting path now has none after later augmentations
      // either, so one search per atom decides it.
      base::platform::check_interrupt();
      if (!augmenter.augment(static_cast<Vertex>(v))) unpaired = std::min(unpaired, grp.atoms[v]);
    }
    for (size_t v = 0; v < grp.atoms.size(); ++v) {
      const Vertex m = grp.match[v];
      if (m != kUnpaired && static_cast<size_t>(m) < grp.atoms.size()) partner[grp.atoms[v]] = grp.atoms[m];
    }
  }
  if (unpaired != MolGraph::kNone) return std::unexpected(unpaired);
  return partner;
}

}  // namespace tessanor::chem::graph
