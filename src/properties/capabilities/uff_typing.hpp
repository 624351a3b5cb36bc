#pragma once
// Which elements the UFF typer has a type of its own for.
#include <cstdint>

namespace tessanor::properties::capabilities {

// True for H, B, C, N, O, F, Si, P, S, Cl, Ti–Zn, Ge–Br, Mo, Pd, Ag, Sn–I, Pt
// and Au (the elements with a row in the UFF table); false for everything
// else, the wildcard 0 included.
constexpr bool has_uff_typing(uint8_t z) {
  // One bit per member with Z ≤ 53.
  constexpr uint64_t kMask = []() {
    uint64_t m = 0;
    for (int z : {1, 5, 6, 7, 8, 9, 14, 15, 16, 17, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 33, 34, 35, 42, 46, 47,
                  50, 51, 52, 53})
      m |= uint64_t{1} << z;
    return m;
  }();
  if (z <= 53) return ((kMask >> z) & 1U) != 0;
  return z == 78 || z == 79;
}

}  // namespace tessanor::properties::capabilities
