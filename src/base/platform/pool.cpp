#include "base/platform/pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/platform/interrupt.hpp"

namespace tessanor::base::platform {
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

// The chunks of one run_chunks call. No exception ever leaves a chunk into
// the scheduler: a failure is kept, later chunks are skipped, and the group
// is waited for to the last chunk before the failure is rethrown. So a call
// never returns or raises while one of its tasks still reads the call's data,
// and a nested loop is never cut short without its caller knowing.
class TaskGroup {
 public:
  TaskGroup(size_t n_chunks, StopFlag* stop) : n_chunks_(n_chunks), stop_(stop) {}

  void run(size_t c, const std::function<void(size_t)>& body) noexcept {
    if (!failed_.load(std::memory_order_relaxed)) {
      try {
        if (current_stop_flag() == stop_) {
          // The calling thread keeps its poll, so it notices a signal here.
          check_interrupt();
          body(c);
        } else {
          InterruptScope scope(stop_);
          check_interrupt();
          body(c);
        }
      } catch (...) {
        fail(c, std::current_exception());
      }
    }
    settled_.fetch_add(1, std::memory_order_acq_rel);
  }

  // After the scheduler's wait: every chunk has run or been skipped.
  void finish() {
    if (settled_.load(std::memory_order_acquire) != n_chunks_)
      throw std::logic_error("pool task group left with chunks outstanding");
    // The failure of the lowest chunk wins, whichever thread saw its own first.
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void fail(size_t c, std::exception_ptr e) noexcept {
    const std::lock_guard lock(mutex_);
    if (c < failed_chunk_) {
      failed_chunk_ = c;
      failure_ = std::move(e);
    }
    failed_.store(true, std::memory_order_relaxed);
  }

  const size_t n_chunks_;
  StopFlag* const stop_;
  std::atomic<bool> failed_{false};
  std::atomic<size_t> settled_{0};
  std::mutex mutex_;
  size_t failed_chunk_ = std::numeric_limits<size_t>::max();
  std::exception_ptr failure_;
};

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
  TaskGroup group(n_chunks, current_stop_flag());
  auto work = [&] {
    // Isolated: a stop of an enclosing loop must not cut this one short
    // behind its back; stops reach it through the call's flag instead.
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n_chunks, 1),
        [&](const tbb::blocked_range<size_t>& r) {
          ArenaScope scope(arena);
          for (size_t c = r.begin(); c != r.end(); ++c) group.run(c, body);
        },
        tbb::simple_partitioner(), context);
  };
  if (tls_arena == arena) {
    work();
  } else {
    arena->execute([&] {
      ArenaScope scope(arena);
      work();
    });
  }
  group.finish();
}

void with_pool(size_t n_threads, const std::function<void()>& fn) {
  tbb::task_arena arena(static_cast<int>(runnable_threads(n_threads)));
  arena.execute([&] {
    ArenaScope scope(&arena);
    fn();
  });
}

}  // namespace tessanor::base::platform
