#include "io/transport/worker.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tessanor::io::transport::worker {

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
  return std::min({std::max<uint64_t>(n_items / 100, 1), max_workers, uint64_t{8}});
}

namespace {

// ⌈n / w⌉ for w = min(n, max(⌈n / 10000⌉, n_workers, 1)); n > 0.
uint64_t chunk_length(uint64_t n, uint64_t n_workers) {
  const uint64_t workers = std::min(n, std::max({(n + 9999) / 10000, n_workers, uint64_t{1}}));
  return n / workers + (n % workers != 0 ? 1 : 0);
}

}  // namespace

std::vector<WorkerTask> split_worker_tasks(std::vector<std::string> smiles, uint64_t n_workers, uint64_t seed) {
  const uint64_t n = smiles.size();
  // The worker count would be 0 and the chunk size undefined.
  if (n == 0) return {};
  const uint64_t chunk = chunk_length(n, n_workers);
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

std::vector<WorkerTaskText> split_worker_task_texts(const PackedStrings& smiles, uint64_t n_workers) {
  const uint64_t n = smiles.ends.size();
  if (n == 0) return {};
  const uint64_t chunk = chunk_length(n, n_workers);
  std::vector<WorkerTaskText> tasks;
  tasks.reserve(n / chunk + 1);
  for (uint64_t begin = 0, id = 0; begin < n; begin += chunk, ++id) {
    const uint64_t end = std::min(n, begin + chunk);
    const size_t first = begin == 0 ? 0 : smiles.ends[begin - 1];
    // The strings' bytes, three per string (two quotes and a comma or the
    // closing bracket) and the opening bracket, each written once into one
    // allocation. The writer returns its own count: libstdc++ 12 may hand it
    // a grown capacity instead of the size asked for.
    const size_t size = smiles.ends[end - 1] - first + 3 * (end - begin) + 1;
    std::string text;
    text.resize_and_overwrite(size, [&](char* out, size_t) {
      *out++ = '[';
      for (uint64_t s = begin, from = first; s < end; from = smiles.ends[s++]) {
        *out++ = '"';
        out = std::copy(smiles.text.data() + from, smiles.text.data() + smiles.ends[s], out);
        *out++ = '"';
        *out++ = s + 1 < end ? ',' : ']';
      }
      return size;
    });
    tasks.push_back({id, std::move(text), WorkerTaskKind::EmbedBatch});
  }
  return tasks;
}

std::string quoted_list(std::span<const std::string> smiles) {
  size_t size = 2;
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

}  // namespace tessanor::io::transport::worker
