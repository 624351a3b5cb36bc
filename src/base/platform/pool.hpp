#pragma once
// The one way to run work in parallel. Work is cut into chunks whose
// boundaries depend only on the problem size, never on the thread count, and
// partial results are combined in chunk order: every result is bit-identical
// for any number of threads. Every loop waits for all of its tasks before it
// returns or rethrows a task's exception (that of the lowest chunk that ran),
// and the tasks share the stop flag of the call that started them (see
// interrupt.hpp).
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace tessanor::base::platform {

// Threads of the process-wide pool: TESSANOR_NUM_THREADS when it holds a
// positive integer, otherwise one per core. The pool is created on first use,
// with no more threads than the machine can run (see with_pool).
size_t default_pool_size();

// Threads available to parallel work started from the calling thread.
size_t current_pool_size();

// Runs `body(chunk)` for chunk = 0 … n_chunks−1 on the current pool (the
// dedicated pool of an enclosing `with_pool`, else the process-wide pool).
// Each chunk starts with an interrupt check; after a failure or a stop the
// chunks not yet started are skipped. A thread outside the pool works on the
// chunks beside the pool's threads and, while it waits for the last ones,
// keeps polling its call's stop, however busy other threads keep the pool.
void run_chunks(size_t n_chunks, const std::function<void(size_t)>& body);

// A sequence of steps, each a serial part and then parallel tasks: step s
// runs `serial(s)` on one thread, which returns the number of tasks of the
// step, then `task(s, t)` for every t below it on the pool; step s + 1 starts
// once every task of step s has ended. For algorithms whose steps are too
// short for a run_chunks loop each (a Householder reduction has one per
// column, tens of microseconds): the threads stay with the call from step to
// step, waiting for the next in a short spin, instead of going back to the
// scheduler and being woken again. The work of each step is fixed by the
// caller, so results do not depend on the thread count or on which thread
// runs what. Task t falls first to the (t mod current_pool_size())-th of the
// threads, so a caller that numbers tasks by the data they touch keeps that
// data in one core's cache from step to step; a thread that runs out of its
// own takes others'. Every task starts with an interrupt check. After a failure or a
// stop no further part starts, and the exception of the earliest failing
// step (its serial part first, then its lowest task) is rethrown once every
// thread has left.
void run_steps(size_t n_steps, const std::function<size_t(size_t)>& serial,
               const std::function<void(size_t, size_t)>& task);

// Loops of run_chunks under way on any thread. A loop leaves nothing behind
// when it returns: no task of the pool still holds any of its state, even
// one queued while every pool thread was busy and not yet started.
size_t pool_loops_alive();

// Runs `fn` on the calling thread with a pool of `n_threads` threads (the
// caller counted), clamped silently to between 1 and the threads the machine
// can run, for all parallel work started inside. Pools of one size are one
// pool, kept for the process.
void with_pool(size_t n_threads, const std::function<void()>& fn);

// Chunk count for n items of at least `grain` items each.
inline size_t chunk_count(size_t n, size_t grain) {
  if (grain == 0) grain = 1;
  return n == 0 ? 0 : (n + grain - 1) / grain;
}

// body(i) for i in [0, n), in chunks of `grain` consecutive indices.
template <class F>
void parallel_for(size_t n, size_t grain, F&& body) {
  if (grain == 0) grain = 1;
  const size_t chunks = chunk_count(n, grain);
  if (chunks <= 1) {
    for (size_t i = 0; i < n; ++i) body(i);
    return;
  }
  run_chunks(chunks, [&](size_t c) {
    const size_t end = std::min(n, (c + 1) * grain);
    for (size_t i = c * grain; i < end; ++i) body(i);
  });
}

// Ordered map: out[i] = fn(i).
template <class T, class F>
std::vector<T> parallel_map(size_t n, size_t grain, F&& fn) {
  std::vector<std::optional<T>> slots(n);
  parallel_for(n, grain, [&](size_t i) { slots[i].emplace(fn(i)); });
  std::vector<T> out;
  out.reserve(n);
  for (auto& s : slots) out.push_back(std::move(s.value()));
  return out;
}

// Deterministic reduction: partial(begin, end) over fixed chunks of `grain`
// items, folded left to right with combine(acc, partial) starting from `init`.
template <class T, class Partial, class Combine>
T parallel_reduce(size_t n, size_t grain, T init, Partial&& partial, Combine&& combine) {
  if (grain == 0) grain = 1;
  const size_t chunks = chunk_count(n, grain);
  if (chunks == 0) return init;
  std::vector<std::optional<T>> parts(chunks);
  auto one = [&](size_t c) { parts[c].emplace(partial(c * grain, std::min(n, (c + 1) * grain))); };
  if (chunks == 1) {
    one(0);
  } else {
    run_chunks(chunks, one);
  }
  T acc = std::move(init);
  for (auto& p : parts) acc = combine(std::move(acc), std::move(p.value()));
  return acc;
}

}  // namespace tessanor::base::platform
