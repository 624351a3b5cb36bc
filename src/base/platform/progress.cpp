#include "base/platform/progress.hpp"

#include <utility>

#include <fmt/format.h>

namespace tessanor::base::platform {
namespace {

thread_local Progress* tls_progress = nullptr;
constexpr auto kInterval = std::chrono::seconds(1);

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

Progress::Progress(ProgressOutput output, size_t total)
    : output_(std::move(output)), total_(total), start_(Clock::now()), last_(start_) {}

void Progress::write(const std::string& line) {
  if (output_.write) {
    output_.write(line);
    return;
  }
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void Progress::report_if_due() {
  const auto now = Clock::now();
  if (now - last_ < kInterval) return;
  last_ = now;
  const size_t done = done_.load(std::memory_order_relaxed);
  const double elapsed = seconds(now - start_);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  // No rate yet means no estimate: nothing is promised before the first item.
  const std::string left =
      rate > 0 ? fmt::format("about {:.0f} s left", static_cast<double>(total_ - std::min(done, total_)) / rate)
               : std::string("time left unknown");
  write(fmt::format("{}: {} of {} done, {:.1f} per s, {}\n", output_.label, done, total_, rate, left));
}

void Progress::finish() {
  const size_t done = done_.load(std::memory_order_relaxed);
  const double elapsed = seconds(Clock::now() - start_);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  write(fmt::format("{}: {} of {} done in {:.1f} s, {:.1f} per s\n", output_.label, done, total_, elapsed, rate));
}

ProgressScope::ProgressScope(Progress* progress) : saved_(tls_progress) { tls_progress = progress; }

ProgressScope::~ProgressScope() { tls_progress = saved_; }

void report_progress_if_due() {
  if (tls_progress != nullptr) tls_progress->report_if_due();
}

}  // namespace tessanor::base::platform
