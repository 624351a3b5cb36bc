#pragma once
// Cooperative stopping of long calls. Each call carries a stop flag; long
// loops call `check_interrupt()` between chunks or iterations, on whichever
// thread they run. The binding layer installs the flag together with a poll
// on the thread that entered the core (the interpreter's thread): a poll that
// reports a stop raises the flag, and every pool task of the call sees it at
// its next check. Any thread may raise the flag directly (`StopFlag::request`),
// so a call that runs without the interpreter's lock can be stopped by the
// thread that waits for it. Without a flag (C++ tests, benchmarks) the check
// does nothing, and an unraised flag never changes a result.
#include <atomic>

namespace tessanor::base::platform {

// Thrown by check_interrupt() when the call's stop flag is raised. The
// binding layer turns it into the exception the poll left pending
// (KeyboardInterrupt for Ctrl-C).
struct Interrupted {};

// Returns true when the call should stop. Called only on the thread that
// installed it.
using InterruptPoll = bool (*)();

// A call's stop request. Raising it is final for the call.
class StopFlag {
 public:
  void request() noexcept { raised_.store(true, std::memory_order_relaxed); }
  bool requested() const noexcept { return raised_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> raised_{false};
};

// Installs `stop` (nullptr: none) and, when given, `poll` on the calling
// thread for the lifetime of the scope; the previous installation comes back
// at its end.
class InterruptScope {
 public:
  explicit InterruptScope(StopFlag* stop, InterruptPoll poll = nullptr);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  StopFlag* saved_stop_;
  InterruptPoll saved_poll_;
};

// The stop flag installed on this thread, or nullptr. The pool hands it to
// the tasks a call starts.
StopFlag* current_stop_flag();

// Throws Interrupted when this thread's stop flag is raised, or when its
// poll reports a stop (which raises the flag for every task of the call).
void check_interrupt();

// The same check for a thread that must not unwind yet (one waiting for the
// tasks of its call): true when the flag is raised, by the poll or before.
bool poll_interrupt();

}  // namespace tessanor::base::platform
