#pragma once
// Conformer search: one embedding per sample with consecutive seeds, each
// improved by twisting its rotatable bonds (a short Monte Carlo walk, then two
// greedy sweeps over fixed candidate angles, both scored by the violation of
// the distance bounds), ranked by UFF energy and collapsed into clusters of
// conformers within an RMSD threshold of a lower-energy one.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/rng.hpp"
#include "geometry/torsion_scan/torsion_scan.hpp"

namespace tessanor::geometry::conformer {

struct ConformerEnsembleMember {
  uint64_t seed = 0;                      // the sample's embedding seed
  std::optional<uint64_t> cluster_id;     // set for every returned conformer
  std::vector<double> coords;             // flat, Å (single-precision values)
  double energy_kcal_mol = 0.0;           // UFF
};

struct ConformerClusterSummary {
  uint64_t cluster_id = 0;                // index of its representative
  uint64_t representative_seed = 0;       // lowest-energy member
  uint64_t size = 0;
  std::vector<uint64_t> member_seeds;     // representative first, then by energy
};

struct ConformerSearchResult {
  uint64_t generated = 0;                 // samples that produced a scored conformer
  uint64_t unique = 0;                    // clusters
  uint64_t rotatable_bonds = 0;
  std::vector<ConformerEnsembleMember> conformers;  // ascending energy
  std::vector<ConformerClusterSummary> clusters;    // same order
  std::vector<std::string> notes;
};

// How badly coordinates violate the molecule's distance bounds (lower is better).
using ViolationScore = std::function<float(const torsion_scan::Coords&)>;

// 64 Metropolis moves (kT 0.4 in score units), each setting one random torsion
// to a uniform random dihedral, then two greedy passes that put each torsion at
// its best candidate angle. A move or candidate whose dihedral or score is not
// finite never replaces a finite state.
void refine_torsions(torsion_scan::Coords& x, const std::vector<torsion_scan::RotatableTorsion>& torsions,
                     const ViolationScore& score, base::platform::ChaCha12Rng& rng);

// Steps after scoring: conformers sorted by energy (stable; NaN last), each
// absorbed by the first representative found so far whose Kabsch RMSD is
// strictly below `rmsd_threshold`, otherwise a new representative. Fills
// everything but `rotatable_bonds` and `notes`.
ConformerSearchResult cluster_conformers(std::vector<ConformerEnsembleMember> kept, double rmsd_threshold);

}  // namespace tessanor::geometry::conformer
