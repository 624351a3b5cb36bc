#pragma once
// SMILES in, one validated 3D conformer out; singly or as a parallel batch.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/platform/progress.hpp"

namespace tessanor::geometry::conformer {

struct ConformerResult {
  std::string smiles;
  std::vector<uint8_t> elements;
  std::vector<double> coords;  // ångström, 3 per atom; empty on failure
  std::vector<std::tuple<uint64_t, uint64_t, std::string>> bonds;
  std::optional<std::string> error;
  uint64_t num_atoms = 0;
  double time_ms = 0.0;
};

// Never fails as a function: chemistry failures go into `error`. A failed
// embedding is retried with seed + 997 and seed + 1994 (wrapping), unless two
// seeds in a row stop early at the same check and atoms.
ConformerResult embed(const std::string& smiles, uint64_t seed);

struct BatchOptions {
  // 0: the process-wide pool; otherwise a dedicated pool of that many threads (capped).
  uint64_t num_threads = 0;
  // Absent: no progress lines. Present: a line once a second and a closing
  // line, written by the calling thread.
  std::optional<base::platform::ProgressOutput> progress;
};

// `embed` of element k with seeds[k], in input order (seeds holds one seed per
// element). The molecules expected to take longest start first, so that a
// batch ends on short ones; results do not depend on the order or the thread
// count.
std::expected<std::vector<ConformerResult>, std::string> embed_batch(const std::vector<std::string>& smiles_list,
                                                                     std::span<const uint64_t> seeds,
                                                                     const BatchOptions& options);

// `embed` of every element with the same seed, in input order; progress lines
// go to standard error, labelled "embed_batch".
std::vector<ConformerResult> embed_batch(const std::vector<std::string>& smiles_list, uint64_t seed,
                                         uint64_t num_threads, bool progress = false);

}  // namespace tessanor::geometry::conformer
