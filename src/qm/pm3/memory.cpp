/*
 * Estimates the peak memory of a PM3 run from its element list and checks that figure against the
 * limit.
 */
#include "qm/pm3/memory.hpp"

#include <fmt/format.h>

namespace tessanor::qm::pm3 {
namespace {

// s for hydrogen, s and p for every other element.
size_t basis_size(std::span<const uint8_t> elements) {
  size_t n = 0;
  for (const uint8_t z : elements) n += z == 1 ? 1 : 4;
  return n;
}

}  // namespace

base::platform::ByteCount peak_bytes(std::span<const uint8_t> elements) {
  base::platform::ByteCount count = base::platform::dense_matrices(kPeakMatrices, basis_size(elements));
  const size_t n = elements.size();
  // n·(n − 1) counts each pair twice, hence half the block size: 3 atoms give 3 · 2 · 400 = 2400
  // bytes. The guard stops n − 1 wrapping at zero atoms.
  return count.add({n, n < 2 ? 0 : n - 1, kAtomPairBlockBytes / 2});
}

void require_memory(std::span<const uint8_t> elements) {
  base::platform::require_memory(
      fmt::format("PM3 on {} atoms ({} basis functions)", elements.size(), basis_size(elements)), peak_bytes(elements));
}

}  // namespace tessanor::qm::pm3
