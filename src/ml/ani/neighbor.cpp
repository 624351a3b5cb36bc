/*
 * Finds close atom pairs by sorting atoms into cubic cells whose edge is the cutoff, so that
 * partners need to be sought only in the same or an adjoining cell. find_pairs builds the grid,
 * groups the sorted atoms into occupied cells and tests distances cell by cell. neighbor_lists
 * then enters each pair under both of its atoms. The order of the pairs follows from positions and
 * cutoff alone, and it fixes the order in which later code adds up its terms.
 */
#include "ml/ani/neighbor.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"

namespace tessanor::ml::ani::neighbor {

namespace {

using CellKey = std::array<uint64_t, 3>;

// Half of the 26 surrounding cells: each pair of cells is examined once.
constexpr std::array<std::array<int, 3>, 13> kForwardOffsets{{{1, 0, 0},
                                                              {0, 1, 0},
                                                              {0, 0, 1},
                                                              {1, 1, 0},
                                                              {1, -1, 0},
                                                              {1, 0, 1},
                                                              {1, 0, -1},
                                                              {0, 1, 1},
                                                              {0, 1, -1},
                                                              {1, 1, 1},
                                                              {1, 1, -1},
                                                              {1, -1, 1},
                                                              {1, -1, -1}}};

double squared_distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0];
  const double dy = a[1] - b[1];
  const double dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

// An occupied cell: its grid coordinates and its atoms [begin, end) in the
// sorted atom list.
struct Cell {
  CellKey key;
  size_t begin;
  size_t end;
};

// The neighbour coordinate along one axis, or nothing when it leaves the grid.
bool shifted(uint64_t coord, int delta, uint64_t count, uint64_t& out) {
  if (delta < 0) {
    // Stepping below 0 would wrap the unsigned coordinate to a huge value.
    if (coord == 0) return false;
    out = coord - 1;
    return true;
  }
  if (delta > 0) {
    if (coord + 1 >= count) return false;  // coord < count, so no wrap-around
    out = coord + 1;
    return true;
  }
  out = coord;
  return true;
}

}  // namespace

std::vector<AtomPair> find_pairs(std::span<const Vec3> positions, double cutoff) {
  std::vector<AtomPair> pairs;
  const size_t n = positions.size();
  if (n == 0) return pairs;

  std::array<double, 3> origin{};
  std::array<uint64_t, 3> counts{};
  for (size_t axis = 0; axis < 3; ++axis) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -std::numeric_limits<double>::infinity();
    for (const Vec3& p : positions) {
      lo = std::min(lo, p[axis]);
      hi = std::max(hi, p[axis]);
    }
    // The margin of 0.01 on both sides keeps the outermost atoms off the grid faces. For
    // coordinates 0 to 10.4 and cutoff 5.2, 10.42/5.2 rounds up to 3 cells and the top atom falls
    // in cell 2; without the margin there would be 2 cells, numbered 0 and 1.
    origin[axis] = lo - 0.01;
    const double cells = std::ceil((hi - origin[axis] + 0.01) / cutoff);
    // A count of 0, as an infinite cutoff would give, would make counts − 1 wrap around below.
    counts[axis] = std::max<uint64_t>(base::platform::saturating_cast<uint64_t>(cells), 1);
  }

  // Atoms sorted by cell in linear-index order (x slowest, z fastest), by
  // index inside a cell. Comparing the coordinate triples gives the order of
  // the linear index without forming it, so huge grids cannot overflow it.
  std::vector<std::pair<CellKey, size_t>> placed(n);
  for (size_t i = 0; i < n; ++i) {
    CellKey key{};
    // The min keeps each coordinate below its count, which shifted relies on.
    for (size_t axis = 0; axis < 3; ++axis)
      key[axis] = std::min(base::platform::saturating_cast<uint64_t>((positions[i][axis] - origin[axis]) / cutoff),
                           counts[axis] - 1);
    placed[i] = {key, i};
  }
  std::sort(placed.begin(), placed.end());

  std::vector<Cell> cells;
  // Each run of equal keys becomes one cell. The cells come out in ascending key order, which the
  // binary search in find_cell needs.
  for (size_t a = 0; a < n;) {
    size_t b = a + 1;
    while (b < n && placed[b].first == placed[a].first) ++b;
    cells.push_back({placed[a].first, a, b});
    a = b;
  }
  auto find_cell = [&](const CellKey& key) -> const Cell* {
    const auto it = std::lower_bound(cells.begin(), cells.end(), key,
                                     [](const Cell& c, const CellKey& k) { return c.key < k; });
    return (it != cells.end() && it->key == key) ? &*it : nullptr;
  };

  // Comparing squares spares a root per candidate. The test is strict, so a pair exactly at the
  // cutoff is left out.
  const double c2 = cutoff * cutoff;
  for (size_t ci = 0; ci < cells.size(); ++ci) {
    // Polled on cells 0, 4096, 8192 and so on, outside the atom loops.
    if (ci % 4096 == 0) base::platform::check_interrupt();
    const Cell& cell = cells[ci];
    for (size_t a = cell.begin; a < cell.end; ++a) {
      for (size_t b = a + 1; b < cell.end; ++b) {
        const size_t i = placed[a].second;
        const size_t j = placed[b].second;
        const double d2 = squared_distance(positions[i], positions[j]);
        // Atoms inside a cell are sorted by index, so i < j holds here without a swap.
        if (d2 < c2) pairs.push_back({i, j, d2});
      }
    }
    // In every offset the first non-zero component is +1, so the other cell comes later in key
    // order. The opposite direction is covered when that earlier cell takes its own turn; adding a
    // mirrored offset would report pairs twice.
    for (const auto& offset : kForwardOffsets) {
      CellKey key{};
      bool inside = true;
      for (size_t axis = 0; axis < 3 && inside; ++axis)
        inside = shifted(cell.key[axis], offset[axis], counts[axis], key[axis]);
      if (!inside) continue;
      const Cell* other = find_cell(key);
      if (other == nullptr) continue;
      for (size_t a = cell.begin; a < cell.end; ++a) {
        for (size_t b = other->begin; b < other->end; ++b) {
          const size_t i = placed[a].second;
          const size_t j = placed[b].second;
          const double d2 = squared_distance(positions[i], positions[j]);
          // Across cells the index order is not given: atom 7 in this cell and atom 2 in the next
          // must be stored as (2, 7).
          if (d2 < c2) pairs.push_back({std::min(i, j), std::max(i, j), d2});
        }
      }
    }
  }
  return pairs;
}

// Indices in the pairs must be below n. Pairs (0, 1) and (0, 2) with n = 3 give the lists {1, 2},
// {0} and {0}; an atom without pairs keeps an empty list. The root is taken once, so both atoms
// see the same bits for their distance.
std::vector<std::vector<Neighbor>> neighbor_lists(std::span<const AtomPair> pairs, size_t n) {
  std::vector<std::vector<Neighbor>> lists(n);
  for (const AtomPair& p : pairs) {
    const double r = std::sqrt(p.d2);
    lists[p.i].push_back({p.j, r});
    lists[p.j].push_back({p.i, r});
  }
  return lists;
}

}  // namespace tessanor::ml::ani::neighbor
