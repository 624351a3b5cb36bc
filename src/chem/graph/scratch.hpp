#pragma once

#include <cstddef>

namespace tessanor::chem::graph {

// Per-thread working arrays for graphs above this many atoms or bonds are
// freed after use: a very large molecule does not pin its memory to the
// thread.
inline constexpr size_t kKeptScratchSize = 4096;

// Empties a thread's working arrays when the work on a large graph ends,
// however it ends: a stop request unwinds through here too.
template <class Scratch>
class ScratchRelease {
 public:
  ScratchRelease(Scratch& scratch, size_t size) : scratch_(scratch), large_(size > kKeptScratchSize) {}
  ScratchRelease(const ScratchRelease&) = delete;
  ScratchRelease& operator=(const ScratchRelease&) = delete;
  ~ScratchRelease() {
    if (large_) scratch_ = Scratch{};
  }
  bool large() const { return large_; }

 private:
  Scratch& scratch_;
  bool large_;
};

}  // namespace tessanor::chem::graph
