/*
 * Divides a list of strings into embedding tasks for workers and writes such lists as bracketed
 * text. Splitting moves the strings into consecutive chunks whose ids follow input order, so
 * concatenating the tasks by id restores the list. The functions share no state, and the split
 * does not call the worker estimate itself.
 */
#include "transport/worker.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tessanor::transport::worker {

std::string_view name(WorkerTaskKind kind) {
  switch (kind) {
    case WorkerTaskKind::EmbedBatch: return "EmbedBatch";
    case WorkerTaskKind::ComputeEsp: return "ComputeEsp";
    case WorkerTaskKind::ComputeDos: return "ComputeDos";
    case WorkerTaskKind::ComputePopulation: return "ComputePopulation";
    case WorkerTaskKind::ComputeUff: return "ComputeUff";
  }
  return "EmbedBatch";
}

uint64_t estimate_workers(uint64_t n_items, uint64_t max_workers) {
  // 250 items with max_workers 16 give 2. Under 200 items give 1, except that max_workers 0 gives
  // 0.
  return std::min({std::max<uint64_t>(n_items / 100, 1), max_workers, uint64_t{8}});
}

std::vector<WorkerTask> split_worker_tasks(std::vector<std::string> smiles, uint64_t n_workers, uint64_t seed) {
  const uint64_t n = smiles.size();
  // The worker count would be 0 and the chunk size undefined.
  if (n == 0) return {};
  const uint64_t workers = std::min(n, std::max({(n + 9999) / 10000, n_workers, uint64_t{1}}));
  // Rounding up can leave fewer tasks than workers: 5 strings for 4 workers become chunks of 2, 2
  // and 1.
  const uint64_t chunk = n / workers + (n % workers != 0 ? 1 : 0);
  std::vector<WorkerTask> tasks;
  tasks.reserve(n / chunk + 1);
  for (uint64_t begin = 0, id = 0; begin < n; begin += chunk, ++id) {
    const uint64_t end = std::min(n, begin + chunk);
    tasks.push_back({std::vector<std::string>(std::make_move_iterator(smiles.begin() + static_cast<ptrdiff_t>(begin)),
                                              std::make_move_iterator(smiles.begin() + static_cast<ptrdiff_t>(end))),
                     {static_cast<double>(seed)},
                     id,
                     WorkerTaskKind::EmbedBatch});
  }
  return tasks;
}

std::string quoted_list(std::span<const std::string> smiles) {
  size_t size = 2;
  // Two quotes and a comma per string; the last string needs no comma.
  for (const std::string& s : smiles) size += s.size() + 3;
  std::string out;
  out.reserve(size);
  out += '[';
  for (size_t i = 0; i < smiles.size(); ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += smiles[i];
    out += '"';
  }
  out += ']';
  return out;
}

}  // namespace tessanor::transport::worker
