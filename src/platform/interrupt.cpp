/*
 * Keeps one poll per thread, so a scope affects only its own thread.
 */
#include "platform/interrupt.hpp"

namespace tessanor::platform {
namespace {
thread_local InterruptPoll tls_poll = nullptr;
}  // namespace

InterruptScope::InterruptScope(InterruptPoll poll) : saved_(tls_poll) { tls_poll = poll; }
// Puts the previous poll back, which lets scopes nest.
InterruptScope::~InterruptScope() { tls_poll = saved_; }

void check_interrupt() {
  if (tls_poll != nullptr && tls_poll()) throw Interrupted{};
}

}  // namespace tessanor::platform
