#include "base/platform/pool.hpp"

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <signal.h>

#include "base/platform/interrupt.hpp"

namespace tessanor::base::platform {
namespace {

// The pool parallel work started from this thread goes to (nullptr: the
// process-wide one), and whether the thread runs one of that pool's tasks.
// A thread outside the pool (the one that entered the core) never joins it:
// see run_from_outside.
thread_local tbb::task_arena* tls_arena = nullptr;
thread_local bool tls_in_task = false;

// A pool thread takes no asynchronous signal, so the kernel hands a Ctrl-C to
// a thread that can run the interpreter's handler in full. The handler may run
// on any thread, but only on the main thread does it tell the interpreter's
// loop that a signal waits (CPython sets its eval breaker only there); when a
// pool thread ran it, Python code went on as if nothing had come until some
// call happened to check, and a call holding the interpreter's lock that did
// not poll again handed back its result. Faults stay unblocked: they belong to
// the thread that caused them.
sigset_t async_signals() {
  sigset_t set;
  sigfillset(&set);
  for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT}) sigdelset(&set, fault);
  return set;
}

// TBB starts its threads from the thread that queues work for them, and a new
// thread inherits the signal mask of the one that made it: so the queueing
// thread blocks the signals while it queues (a signal meanwhile waits for it,
// microseconds).
class AsyncSignalsBlocked {
 public:
  AsyncSignalsBlocked() {
    const sigset_t set = async_signals();
    pthread_sigmask(SIG_BLOCK, &set, &saved_);
  }
  ~AsyncSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  AsyncSignalsBlocked(const AsyncSignalsBlocked&) = delete;
  AsyncSignalsBlocked& operator=(const AsyncSignalsBlocked&) = delete;

 private:
  sigset_t saved_{};
};

// And a pool thread made some other way blocks them before its first task.
thread_local bool tls_signals_blocked = false;

void block_async_signals() {
  if (tls_signals_blocked) return;
  tls_signals_blocked = true;
  const sigset_t set = async_signals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct PoolScope {
  tbb::task_arena* saved_arena;
  bool saved_in_task;
  PoolScope(tbb::task_arena* arena, bool in_task) : saved_arena(tls_arena), saved_in_task(tls_in_task) {
    if (in_task) block_async_signals();
    tls_arena = arena;
    tls_in_task = in_task;
  }
  ~PoolScope() {
    tls_arena = saved_arena;
    tls_in_task = saved_in_task;
  }
  PoolScope(const PoolScope&) = delete;
  PoolScope& operator=(const PoolScope&) = delete;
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

// One arena per size, created on first use (never at import) and kept for the
// process: a helper task may still be queued in it after its call returned
// (it then finds its gate closed), and an arena without work holds no threads.
// Sizes are clamped to the machine's threads, so there are few of them. Its
// one slot reserved for an external thread stays free: the thread that starts
// a loop works beside the arena's threads, never inside it.
tbb::task_arena& arena_of_size(size_t n_threads) {
  static std::mutex* mutex = new std::mutex;
  static auto* arenas = new std::map<size_t, tbb::task_arena*>;
  const std::lock_guard lock(*mutex);
  tbb::task_arena*& arena = (*arenas)[n_threads];
  if (arena == nullptr) {
    auto* created = new tbb::task_arena(static_cast<int>(n_threads));
    created->initialize();
    arena = created;
  }
  return *arena;
}

tbb::task_arena& process_arena() {
  static tbb::task_arena& arena = arena_of_size(runnable_threads(default_pool_size()));
  return arena;
}

// How often a thread waiting for the tasks of its call polls for a stop.
constexpr auto kWaitPoll = std::chrono::milliseconds(10);
constexpr auto kWaitSpin = std::chrono::microseconds(50);

// Loops under way, counted for pool_loops_alive().
std::atomic<size_t> loops_alive{0};

// The chunks of one run_chunks call, claimed in index order by whichever
// thread asks next. No exception ever leaves a chunk into the scheduler: a
// failure is kept, later chunks are skipped, and the caller waits to the
// last claimed chunk before the failure is rethrown. So a call never returns
// or raises while one of its tasks still reads the call's data, and a nested
// loop is never cut short without its caller knowing. Lives on the stack of
// the thread that started the loop: no task owns it (see HelperGate).
class Chunks {
 public:
  Chunks(size_t n_chunks, const std::function<void(size_t)>& body, StopFlag* stop)
      : n_chunks_(n_chunks), body_(&body), stop_(stop) {
    loops_alive.fetch_add(1, std::memory_order_relaxed);
  }
  ~Chunks() { loops_alive.fetch_sub(1, std::memory_order_relaxed); }
  Chunks(const Chunks&) = delete;
  Chunks& operator=(const Chunks&) = delete;

  // Runs chunks until none is left to claim.
  void drain() noexcept {
    for (size_t c = next_.fetch_add(1, std::memory_order_relaxed); c < n_chunks_;
         c = next_.fetch_add(1, std::memory_order_relaxed))
      run(c);
  }

  void run(size_t c) noexcept {
    if (!failed_.load(std::memory_order_relaxed)) {
      try {
        if (current_stop_flag() == stop_) {
          // The calling thread keeps its poll, so it notices a signal here.
          check_interrupt();
          (*body_)(c);
        } else {
          InterruptScope scope(stop_);
          check_interrupt();
          (*body_)(c);
        }
      } catch (...) {
        fail(c, std::current_exception());
      }
    }
    if (settled_.fetch_add(1, std::memory_order_acq_rel) + 1 == n_chunks_) {
      const std::lock_guard lock(mutex_);
      all_settled_.notify_all();
    }
  }

  // Waits until every chunk has run or been skipped, polling the call's stop
  // meanwhile: a stop raises the flag, which the chunks still running see at
  // their next check. Called on the thread that started the loop, with its
  // flag and poll installed.
  void wait_settled() {
    // The last chunks mostly end within microseconds: a short spin saves the
    // sleep and wake-up, which would cost more than they do.
    const auto spin_until = std::chrono::steady_clock::now() + kWaitSpin;
    while (!settled() && std::chrono::steady_clock::now() < spin_until) std::this_thread::yield();
    std::unique_lock lock(mutex_);
    while (!all_settled_.wait_for(lock, kWaitPoll, [&] { return settled(); })) {
      // The poll may take the interpreter's lock: never while holding ours.
      lock.unlock();
      poll_interrupt();
      lock.lock();
    }
  }

  // After the wait: the failure of the lowest chunk wins, whichever thread
  // saw its own first; a stop seen only while waiting still ends the call.
  void finish() {
    if (!settled()) throw std::logic_error("pool loop left with chunks outstanding");
    if (failure_) std::rethrow_exception(failure_);
    if (stop_ != nullptr && stop_->requested()) throw Interrupted{};
  }

 private:
  bool settled() const { return settled_.load(std::memory_order_acquire) == n_chunks_; }

  void fail(size_t c, std::exception_ptr e) noexcept {
    const std::lock_guard lock(mutex_);
    if (c < failed_chunk_) {
      failed_chunk_ = c;
      failure_ = std::move(e);
    }
    failed_.store(true, std::memory_order_relaxed);
  }

  const size_t n_chunks_;
  const std::function<void(size_t)>* const body_;  // read only for a claimed chunk
  StopFlag* const stop_;
  std::atomic<size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::atomic<size_t> settled_{0};
  std::mutex mutex_;
  std::condition_variable all_settled_;
  size_t failed_chunk_ = std::numeric_limits<size_t>::max();
  std::exception_ptr failure_;
};

// A loop started inside a pool task: the thread is one of the arena's, and
// while it waits for the loop's tasks it runs only those (isolated), never a
// task of another call, which could keep it, and so this call, far longer
// than one chunk.
void run_inside(tbb::task_arena* arena, Chunks& chunks, size_t n_chunks) {
  tbb::this_task_arena::isolate([&] {
    // Isolated context too: a stop of an enclosing loop must not cut this one
    // short behind its back; stops reach it through the call's flag instead.
    tbb::task_group_context context(tbb::task_group_context::isolated);
    tbb::parallel_for(
        tbb::blocked_range<size_t>(0, n_chunks, 1),
        [&](const tbb::blocked_range<size_t>& r) {
          PoolScope scope(arena, true);
          for (size_t c = r.begin(); c != r.end(); ++c) chunks.run(c);
        },
        tbb::simple_partitioner(), context);
  });
}

// The door through which the helpers a call queued reach its chunks. A
// helper queued in the arena may start long after its call returned (the
// arena's threads were all busy, and the caller ran every chunk itself), or
// still be queued when the process exits; so a helper carries only a gate,
// which lives for the process, and the ticket of its call. The call closes
// the gate before it returns, and waits for the helpers inside to leave: a
// helper that comes later finds another ticket and does nothing, and the
// call leaves nothing of its own in the pool.
class HelperGate {
 public:
  // Opens the gate to `chunks`; returns the ticket its helpers carry.
  uint64_t open(Chunks* chunks) {
    const std::lock_guard lock(mutex_);
    chunks_ = chunks;
    return ++ticket_;
  }

  // Runs chunks of the call that issued `ticket`, if it is still open.
  void help(uint64_t ticket) noexcept {
    Chunks* chunks = nullptr;
    {
      const std::lock_guard lock(mutex_);
      if (ticket != ticket_ || chunks_ == nullptr) return;
      chunks = chunks_;
      inside_.fetch_add(1, std::memory_order_relaxed);
    }
    chunks->drain();
    const std::lock_guard lock(mutex_);
    if (inside_.fetch_sub(1, std::memory_order_release) == 1) left_.notify_all();
  }

  // Closes the gate and waits for the helpers inside. Called once the
  // chunks have all settled: those helpers then only find every chunk
  // claimed and leave within microseconds, so a short spin saves the sleep
  // and wake-up.
  void close() noexcept {
    {
      const std::lock_guard lock(mutex_);
      chunks_ = nullptr;
    }
    const auto spin_until = std::chrono::steady_clock::now() + kWaitSpin;
    while (inside_.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < spin_until)
      std::this_thread::yield();
    std::unique_lock lock(mutex_);
    left_.wait(lock, [&] { return inside_.load(std::memory_order_acquire) == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable left_;
  uint64_t ticket_ = 0;  // of the last call that opened the gate
  Chunks* chunks_ = nullptr;  // null while closed
  std::atomic<size_t> inside_{0};  // helpers running chunks of the open call
};

// A gate for one call, taken from those no call holds (or made) and given
// back closed. Gates are never freed: a queued helper may reach one at any
// time. There are no more of them than calls ever ran at once from threads
// outside the pool.
class GateLease {
 public:
  explicit GateLease(Chunks* chunks) : gate_(take()), ticket_(gate_->open(chunks)) {}
  ~GateLease() {
    gate_->close();
    Store& store = gates();
    const std::lock_guard lock(store.mutex);
    store.free.push_back(gate_);  // never allocates: room was made with the gate
  }
  GateLease(const GateLease&) = delete;
  GateLease& operator=(const GateLease&) = delete;

  HelperGate* gate() const { return gate_; }
  uint64_t ticket() const { return ticket_; }

 private:
  struct Store {
    std::mutex mutex;
    std::vector<HelperGate*> free;
    size_t made = 0;
  };
  static Store& gates() {
    static Store& store = *new Store;
    return store;
  }
  static HelperGate* take() {
    Store& store = gates();
    const std::lock_guard lock(store.mutex);
    if (store.free.empty()) {
      store.free.reserve(store.made + 1);
      auto* gate = new HelperGate;
      ++store.made;
      return gate;
    }
    HelperGate* gate = store.free.back();
    store.free.pop_back();
    return gate;
  }

  HelperGate* const gate_;
  const uint64_t ticket_;
};

// A loop started by a thread outside the pool. Joining the arena would block
// that thread without a poll whenever the arena's slots are all taken (other
// Python threads' calls), and waiting inside it would run other calls' tasks.
// So the thread queues helpers that claim chunks on the arena's threads,
// claims chunks itself meanwhile, and then waits for the chunks still running
// while it polls for a stop.
void run_from_outside(tbb::task_arena* arena, Chunks& chunks, size_t n_chunks) {
  const GateLease lease(&chunks);
  const size_t helpers = std::min(n_chunks, static_cast<size_t>(std::max(arena->max_concurrency(), 1))) - 1;
  {
    const AsyncSignalsBlocked blocked;
    for (size_t k = 0; k < helpers; ++k) {
      try {
        arena->enqueue([gate = lease.gate(), ticket = lease.ticket(), arena] {
          PoolScope scope(arena, true);
          gate->help(ticket);
        });
      } catch (...) {
        // A helper that could not be queued leaves its chunks to the others
        // and to this thread.
        break;
      }
    }
  }
  chunks.drain();
  chunks.wait_settled();
}

// The shared state of one run_steps call, with P participants (the chunks
// of one run_chunks loop, each a thread for the whole call). Task t of a
// step falls to participant t mod P, which claims its own tasks first and
// then those of the others that are late: a caller that numbers its tasks
// by the data they touch keeps each piece of data on one core from step to
// step. Each participant's claim word holds the step and the participant's
// next own task, so a task is claimed only in the step it belongs to; the
// thread that ends a step's last task runs the next serial part and opens
// that step.
class Steps {
 public:
  Steps(size_t n_steps, size_t participants, const std::function<size_t(size_t)>& serial,
        const std::function<void(size_t, size_t)>& task)
      : n_steps_(n_steps), participants_(participants), serial_(&serial), task_(&task), claims_(participants) {}

  // Runs serial parts from step s on until one opens tasks, or the end.
  void open_from(size_t s) noexcept {
    for (; s < n_steps_ && !stopped_.load(std::memory_order_acquire); ++s) {
      size_t count = 0;
      try {
        check_interrupt();
        count = (*serial_)(s);
      } catch (...) {
        fail(s, 0, std::current_exception());
        break;
      }
      if (count == 0) continue;
      if (count / participants_ >= kFieldMask) {
        fail(s, 0, std::make_exception_ptr(std::length_error("run_steps: too many tasks in one step")));
        break;
      }
      count_.store(count, std::memory_order_relaxed);
      done_.store(0, std::memory_order_relaxed);
      for (size_t p = 0; p < participants_; ++p) {
        const size_t own = p < count ? (count - p + participants_ - 1) / participants_ : 0;
        claims_[p].word.store(static_cast<uint64_t>(s) << kStepShift | static_cast<uint64_t>(own) << kLimitShift,
                              std::memory_order_release);
      }
      step_.store(s, std::memory_order_release);
      return;
    }
    step_.store(n_steps_, std::memory_order_release);
  }

  // Participant p claims and runs tasks until the last step has ended or
  // the call failed.
  void work(size_t p) noexcept {
    size_t idle = 0;
    while (!stopped_.load(std::memory_order_acquire)) {
      if (step_.load(std::memory_order_acquire) >= n_steps_) return;
      Claimed c;
      for (size_t k = 0; k < participants_ && !c.claimed; ++k) c = claim((p + k) % participants_);
      if (!c.claimed) {
        wait(idle);
        continue;
      }
      idle = 0;
      try {
        check_interrupt();
        (*task_)(c.step, c.task);
      } catch (...) {
        fail(c.step, c.task + 1, std::current_exception());
      }
      // Read before this task is counted: until then the step cannot end,
      // so the count is this step's and not one a later step stored.
      const size_t count = count_.load(std::memory_order_relaxed);
      if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 == count) open_from(c.step + 1);
    }
  }

  void finish() {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // A participant's claim word: the step it was opened for, how many tasks
  // the participant owns in it and how many of those are claimed. It says
  // all by itself which task, of which step, a claim takes: a thread that
  // read an older step elsewhere can never claim past a step's end.
  static constexpr unsigned kLimitShift = 20, kStepShift = 40;
  static constexpr uint64_t kFieldMask = (uint64_t{1} << kLimitShift) - 1;

  struct alignas(64) Claim {
    std::atomic<uint64_t> word{0};
  };
  struct Claimed {
    bool claimed = false;
    size_t step = 0, task = 0;
  };

  // The next unclaimed task of `owner`, claimed, if any.
  Claimed claim(size_t owner) noexcept {
    std::atomic<uint64_t>& word = claims_[owner].word;
    uint64_t w = word.load(std::memory_order_acquire);
    for (;;) {
      const auto taken = static_cast<size_t>(w & kFieldMask);
      if (taken >= static_cast<size_t>((w >> kLimitShift) & kFieldMask)) return {};
      if (word.compare_exchange_weak(w, w + 1, std::memory_order_acq_rel))
        return {true, static_cast<size_t>(w >> kStepShift), owner + taken * participants_};
    }
  }

  // Between steps the wait is the length of a serial part, microseconds:
  // a pause spin, then yielding the core, and a stop poll now and then
  // (on the thread that started the call it also polls the interpreter).
  void wait(size_t& idle) noexcept {
    ++idle;
    if (idle < 2048) {
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
      return;
    }
    std::this_thread::yield();
    if (idle % 256 == 0 && poll_interrupt()) fail(n_steps_, 0, std::make_exception_ptr(Interrupted{}));
  }

  // `order` ranks the part within its step: 0 the serial part, t + 1 task t.
  void fail(size_t s, size_t order, std::exception_ptr e) noexcept {
    const std::lock_guard lock(mutex_);
    if (!failure_ || s < failed_step_ || (s == failed_step_ && order < failed_order_)) {
      failed_step_ = s;
      failed_order_ = order;
      failure_ = std::move(e);
    }
    stopped_.store(true, std::memory_order_release);
  }

  const size_t n_steps_, participants_;
  const std::function<size_t(size_t)>* const serial_;
  const std::function<void(size_t, size_t)>* const task_;
  std::vector<Claim> claims_;
  std::atomic<size_t> step_{0};
  std::atomic<size_t> count_{0};
  std::atomic<size_t> done_{0};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  size_t failed_step_ = 0, failed_order_ = 0;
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
  Chunks chunks(n_chunks, body, current_stop_flag());
  if (tls_in_task)
    run_inside(arena, chunks, n_chunks);
  else
    run_from_outside(arena, chunks, n_chunks);
  chunks.finish();
}

void run_steps(size_t n_steps, const std::function<size_t(size_t)>& serial,
               const std::function<void(size_t, size_t)>& task) {
  if (n_steps == 0) return;
  if (n_steps >= (size_t{1} << 24)) throw std::length_error("run_steps: too many steps");
  const size_t participants = std::max<size_t>(current_pool_size(), 1);
  Steps steps(n_steps, participants, serial, task);
  steps.open_from(0);
  // A participant whose thread joins late finds its tasks taken by the
  // others, or the steps done, and leaves.
  run_chunks(participants, [&](size_t p) { steps.work(p); });
  steps.finish();
}

size_t pool_loops_alive() { return loops_alive.load(std::memory_order_relaxed); }

void with_pool(size_t n_threads, const std::function<void()>& fn) {
  PoolScope scope(&arena_of_size(runnable_threads(n_threads)), false);
  fn();
}

}  // namespace tessanor::base::platform
