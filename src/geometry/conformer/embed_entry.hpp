#pragma once
// SMILES in, one validated 3D conformer out; singly or as a parallel batch.
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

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

// `embed` of every element with the same seed, in input order; num_threads = 0
// uses the process-wide pool, otherwise a dedicated pool of that many threads
// (capped). Results do not depend on the thread count. With `progress`, the
// calling thread writes a progress line to standard error once a second and
// a closing line at the end.
std::vector<ConformerResult> embed_batch(const std::vector<std::string>& smiles_list, uint64_t seed,
                                         uint64_t num_threads, bool progress = false);

}  // namespace tessanor::geometry::conformer
