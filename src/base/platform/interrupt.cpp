#include "base/platform/interrupt.hpp"

#include "base/platform/progress.hpp"

namespace tessanor::base::platform {
namespace {
thread_local StopFlag* tls_stop = nullptr;
thread_local InterruptPoll tls_poll = nullptr;
}  // namespace

InterruptScope::InterruptScope(StopFlag* stop, InterruptPoll poll) : saved_stop_(tls_stop), saved_poll_(tls_poll) {
  tls_stop = stop;
  tls_poll = stop != nullptr ? poll : nullptr;
}

InterruptScope::~InterruptScope() {
  tls_stop = saved_stop_;
  tls_poll = saved_poll_;
}

StopFlag* current_stop_flag() { return tls_stop; }

bool poll_interrupt() {
  // The thread that polls is the one that started the call: its progress
  // line, if it asked for one, is written here.
  report_progress_if_due();
  if (tls_stop == nullptr) return false;
  if (tls_stop->requested()) return true;
  if (tls_poll != nullptr && tls_poll()) {
    tls_stop->request();
    return true;
  }
  return false;
}

void check_interrupt() {
  if (poll_interrupt()) throw Interrupted{};
}

}  // namespace tessanor::base::platform
