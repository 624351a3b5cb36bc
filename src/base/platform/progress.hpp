#pragma once
// A progress line for long batch calls: items done, rate and time left,
// written to standard error at most once a second by the thread that started
// the call, never by a pool thread, so lines never interleave and the pool's
// work is never held up by a write. Counting it changes no result.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace tessanor::base::platform {

// Where the lines of a Progress go: `label` starts each line ("embed_batch");
// `write` takes each whole line, its newline included, on the thread that made
// the Progress (the Python layer hands it to sys.stderr); when empty, lines go
// to the C library's standard error.
struct ProgressOutput {
  std::string label;
  std::function<void(std::string_view)> write;
};

class Progress {
 public:
  // `total` items are expected.
  Progress(ProgressOutput output, size_t total);

  // Counts finished items; any thread.
  void advance(size_t n = 1) noexcept { done_.fetch_add(n, std::memory_order_relaxed); }

  // Writes a line when a second has passed since the last one; only on the
  // thread that made the Progress.
  void report_if_due();

  // Writes the closing line (items done, time taken, rate).
  void finish();

 private:
  using Clock = std::chrono::steady_clock;
  void write(const std::string& line);

  ProgressOutput output_;
  size_t total_;
  std::atomic<size_t> done_{0};
  Clock::time_point start_;
  Clock::time_point last_;
};

// Installs `progress` (nullptr: none) on the calling thread for the scope:
// every interrupt poll on that thread, which the pool makes between chunks
// and while the thread waits for its call's tasks, then reports it when due.
class ProgressScope {
 public:
  explicit ProgressScope(Progress* progress);
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  Progress* saved_;
};

// Reports the calling thread's installed Progress when a line is due.
void report_progress_if_due();

}  // namespace tessanor::base::platform
