#pragma once
// Small value types shared by every module.
#include <array>
#include <cstddef>

namespace tessanor {

// One point in space; units are given by the name of the variable holding it.
using Vec3 = std::array<double, 3>;

}  // namespace tessanor
