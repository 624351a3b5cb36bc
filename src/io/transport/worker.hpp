#pragma once
// Planning batch work for worker processes: a suggested worker count, and a
// list of SMILES cut into consecutive chunks described as tasks. Nothing here
// starts a worker.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessanor::io::transport::worker {

enum class WorkerTaskKind : uint8_t { EmbedBatch, ComputeEsp, ComputeDos, ComputePopulation, ComputeUff };

// "EmbedBatch", "ComputeEsp", "ComputeDos", "ComputePopulation", "ComputeUff".
std::string_view name(WorkerTaskKind kind);

struct WorkerTask {
  std::vector<std::string> smiles;  // the chunk, in input order
  std::vector<double> params;       // the seed, as a float
  uint64_t id = 0;                  // running index from 0
  WorkerTaskKind kind = WorkerTaskKind::EmbedBatch;
};

// min(max(⌊n_items / 100⌋, 1), max_workers, 8).
uint64_t estimate_workers(uint64_t n_items, uint64_t max_workers);

// Chunks of ⌈n / w⌉ strings with w = min(n, max(⌈n / 10000⌉, n_workers, 1));
// no tasks for no strings. The strings are moved into the tasks.
std::vector<WorkerTask> split_worker_tasks(std::vector<std::string> smiles, uint64_t n_workers, uint64_t seed);

// Strings end to end in one buffer: string i is text[ends[i - 1], ends[i])
// (from 0 for i = 0). One allocation for a whole list, where a vector of
// strings takes one per string.
struct PackedStrings {
  std::string text;
  std::vector<size_t> ends;
  bool ascii = true;  // every byte of `text` below 0x80
};

// A task of split_worker_tasks with its chunk already written as the
// quoted_list text.
struct WorkerTaskText {
  uint64_t id = 0;
  std::string smiles;
  WorkerTaskKind kind = WorkerTaskKind::EmbedBatch;
};

// The chunks of split_worker_tasks, each built straight into its text.
std::vector<WorkerTaskText> split_worker_task_texts(const PackedStrings& smiles, uint64_t n_workers);

// The chunk as one text: each string in double quotes (not escaped), joined
// by commas, in square brackets.
std::string quoted_list(std::span<const std::string> smiles);

}  // namespace tessanor::io::transport::worker
