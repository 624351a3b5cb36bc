#include "geometry/clustering/butina.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <numeric>
#include <utility>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "geometry/alignment/kabsch.hpp"

namespace tessanor::geometry::clustering {
namespace {

constexpr size_t kUnassigned = std::numeric_limits<size_t>::max();
// The distance matrix and the pair list are held whole; beyond this they are
// refused before any allocation.
constexpr size_t kMaxMatrixBytes = size_t{16} << 30;

// n × n doubles, refusing sizes whose byte count overflows.
std::vector<std::vector<double>> square_zeros(size_t n) {
  base::platform::require_bytes(fmt::format("RMSD matrix of {} conformers", n), static_cast<double>(n) * static_cast<double>(n),
                          sizeof(double), kMaxMatrixBytes);
  return std::vector<std::vector<double>>(n, std::vector<double>(n, 0.0));
}

double pair_rmsd(const std::vector<std::vector<double>>& conformers, size_t i, size_t j) {
  return alignment::kabsch_align(conformers[i], conformers[j]).rmsd;
}

// Pair k of the lexicographic order (i < j) as (i, j).
std::vector<std::pair<size_t, size_t>> upper_pairs(size_t n) {
  base::platform::require_bytes(fmt::format("pair list of {} conformers", n),
                          static_cast<double>(n) * static_cast<double>(n - 1) / 2.0,
                          sizeof(std::pair<size_t, size_t>), kMaxMatrixBytes);
  std::vector<std::pair<size_t, size_t>> pairs;
  pairs.reserve(n * (n - 1) / 2);
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j) pairs.emplace_back(i, j);
  return pairs;
}

// NaN fails the comparison, so an unalignable pair is never a neighbour.
bool within(double d, double cutoff) { return d <= cutoff; }

}  // namespace

ClusterResult butina_cluster(const std::vector<std::vector<double>>& conformers, double rmsd_cutoff) {
  const size_t n = conformers.size();
  ClusterResult out;
  out.rmsd_cutoff = rmsd_cutoff;
  if (n == 0) return out;
  if (n == 1) {
    out.n_clusters = 1;
    out.assignments = {0};
    out.centroid_indices = {0};
    out.cluster_sizes = {1};
    return out;
  }

  const auto pairs = upper_pairs(n);
  const auto values = base::platform::parallel_map<double>(
      pairs.size(), 16, [&](size_t k) { return pair_rmsd(conformers, pairs[k].first, pairs[k].second); });
  auto d = square_zeros(n);
  for (size_t k = 0; k < pairs.size(); ++k) {
    const auto [i, j] = pairs[k];
    d[i][j] = d[j][i] = values[k];
  }

  std::vector<bool> assigned(n, false);
  // Neighbours of i among the unassigned conformers (0 once i is assigned).
  auto open_neighbours = [&](size_t i) {
    if (assigned[i]) return size_t{0};
    size_t count = 0;
    for (size_t j = 0; j < n; ++j)
      if (j != i && !assigned[j] && within(d[i][j], rmsd_cutoff)) ++count;
    return count;
  };

  std::vector<std::pair<size_t, size_t>> entries(n);  // (conformer, count)
  for (size_t i = 0; i < n; ++i) entries[i] = {i, open_neighbours(i)};
  auto by_count_descending = [](const auto& a, const auto& b) { return a.second > b.second; };
  std::stable_sort(entries.begin(), entries.end(), by_count_descending);

  out.assignments.assign(n, kUnassigned);
  size_t remaining = n;
  while (remaining > 0) {
    // Every new cluster recounts all neighbourhoods: cubic in the worst case.
    base::platform::check_interrupt();
    const auto next = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return !assigned[e.first]; });
    if (next == entries.end()) break;
    const size_t z = next->first;
    const size_t k = out.centroid_indices.size();
    out.centroid_indices.push_back(z);
    assigned[z] = true;
    out.assignments[z] = k;
    --remaining;
    size_t size = 1;
    for (size_t j = 0; j < n; ++j) {
      if (!assigned[j] && within(d[z][j], rmsd_cutoff)) {
        assigned[j] = true;
        out.assignments[j] = k;
        ++size;
        --remaining;
      }
    }
    out.cluster_sizes.push_back(size);
    for (auto& e : entries) e.second = open_neighbours(e.first);
    if (remaining == 0) break;
    // Ties keep the order of the previous sort, not the index order.
    std::stable_sort(entries.begin(), entries.end(), by_count_descending);
  }
  out.n_clusters = out.centroid_indices.size();
  return out;
}

std::vector<std::vector<double>> rmsd_matrix(const std::vector<std::vector<double>>& conformers) {
  const size_t n = conformers.size();
  auto m = square_zeros(n);
  for (size_t i = 0; i < n; ++i) {
    base::platform::check_interrupt();
    for (size_t j = i + 1; j < n; ++j) m[i][j] = m[j][i] = pair_rmsd(conformers, i, j);
  }
  return m;
}

}  // namespace tessanor::geometry::clustering
