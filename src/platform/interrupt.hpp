#pragma once
// Cooperative stopping of long calls. The binding layer installs a poll on the
// thread that entered the core (the interpreter's thread); long loops call
// `check_interrupt()` between chunks or iterations. On any other thread, and
// when no poll is installed (C++ tests, benchmarks), the check does nothing,
// so worker threads never touch the interpreter and results do not change.
namespace tessanor::platform {

// Thrown by check_interrupt() when the poll reports a pending stop. The
// binding layer turns it into the exception the poll left pending
// (KeyboardInterrupt for Ctrl-C).
struct Interrupted {};

// Returns true when the call should stop.
using InterruptPoll = bool (*)();

// Installs `poll` on the calling thread for the lifetime of the scope.
class InterruptScope {
 public:
  explicit InterruptScope(InterruptPoll poll);
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  InterruptPoll saved_;
};

// Throws Interrupted when this thread has a poll and it reports a stop.
void check_interrupt();

}  // namespace tessanor::platform
