#pragma once
// Taylor–Butina clustering of a conformer ensemble on the pairwise Kabsch
// RMSD, and the full RMSD matrix. Conformers are flat coordinate lists (Å);
// nothing checks that they describe the same atoms: a pair that cannot be
// aligned has RMSD NaN and is never a neighbour.
#include <cstddef>
#include <vector>

namespace tessanor::geometry::clustering {

struct ClusterResult {
  size_t n_clusters = 0;
  std::vector<size_t> assignments;       // cluster id per conformer
  std::vector<size_t> centroid_indices;  // centroid of cluster k at position k
  std::vector<size_t> cluster_sizes;     // members of cluster k, centroid included
  double rmsd_cutoff = 0.0;              // Å, echoed
};

// Neighbours are pairs with RMSD ≤ cutoff (inclusive). Centroids are picked
// greedily by the number of still-unassigned neighbours; a centroid takes all
// of its unassigned neighbours. Never fails; any cutoff is accepted.
ClusterResult butina_cluster(const std::vector<std::vector<double>>& conformers, double rmsd_cutoff);

// Symmetric n × n Kabsch RMSD matrix with a zero diagonal (conformer i is the
// mobile set for the pair i < j), computed on the calling thread.
std::vector<std::vector<double>> rmsd_matrix(const std::vector<std::vector<double>>& conformers);

}  // namespace tessanor::geometry::clustering
