#include "platform/pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/interrupt.hpp"

namespace tessanor::platform {
namespace {

// Set while the thread executes inside one of our arenas, so nested parallel
// work stays in the arena it was started from.
thread_local tbb::task_arena* tls_arena = nullptr;

struct ArenaScope {
  tbb::task_arena* saved;
  explicit ArenaScope(tbb::task_arena* a) : saved(tls_arena) { tls_arena = a; }
  ~ArenaScope() { tls_arena = saved; }
  ArenaScope(const ArenaScope&) = delete;
  ArenaScope& operator=(const ArenaScope&) = delete;
};

size_t hardware_threads() {
  const unsigned hw = std::thread::hardware_concurrency();
  return hw == 0 ? 1 : hw;
}

// The most threads an arena can run. TBB serves no more (it says so on
// standard error when asked for more), and results do not depend on the
// count, so larger requests are clamped here without a word.
size_t runnable_threads(size_t requested) {
  const size_t limit = tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism);
  return std::clamp<size_t>(requested, 1, std::max<size_t>(limit, 1));
}

tbb::task_arena& process_arena() {
  // Created on first use, never at import; lives for the process.
  static tbb::task_arena* arena = [] {
    auto* a = new tbb::task_arena(static_cast<int>(runnable_threads(default_pool_size())));
    a->initialize();
    return a;
  }();
  return *arena;
}

}  // namespace

size_t default_pool_size() {
  const char* env = std::getenv("TESSANOR_NUM_THREADS");
  if (env != nullptr) {
    size_t v = 0;
    const char* end = env + std::strlen(env);
    auto [ptr, ec] = std::from_chars(env, end, v);
    if (ec == std::errc{} && ptr == end && v > 0) return std::min<size_t>(v, 4096);
  }
  return hardware_threads();
}

size_t current_pool_size() {
  tbb::task_arena* a = tls_arena != nullptr ? tls_arena : &process_arena();
  return static_cast<size_t>(a->max_concurrency());
}

void run_chunks(size_t n_chunks, const std::function<void(size_t)>& body) {
  if (n_chunks == 0) return;
  tbb::task_arena* arena = tls_arena != nullptr ? tls_arena : &process_arena();
  // Chunks run in waves so that the calling thread can poll for a stop
  // between them; every chunk still runs exactly once, so results do not
  // depend on the wave size.
  constexpr size_t kWave = 256;
  auto work = [&] {
    for (size_t first = 0; first < n_chunks; first += kWave) {
      check_interrupt();
      tbb::parallel_for(
          tbb::blocked_range<size_t>(first, std::min(n_chunks, first + kWave), 1),
          [&](const tbb::blocked_range<size_t>& r) {
            ArenaScope scope(arena);
            for (size_t c = r.begin(); c != r.end(); ++c) body(c);
          },
          tbb::simple_partitioner());
    }
  };
  if (tls_arena == arena) {
    work();
  } else {
    arena->execute([&] {
      ArenaScope scope(arena);
      work();
    });
  }
}

void with_pool(size_t n_threads, const std::function<void()>& fn) {
  tbb::task_arena arena(static_cast<int>(runnable_threads(n_threads)));
  arena.execute([&] {
    ArenaScope scope(&arena);
    fn();
  });
}

}  // namespace tessanor::platform
