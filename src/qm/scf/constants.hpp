#pragma once
// Numerical constants of the Gaussian-basis methods (restricted SCF,
// Kohn–Sham); positions and energies convert with the library's factors in
// base/platform/units.hpp.
namespace tessanor::qm::scf {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kSqrtPi = 1.7724538509055159;

}  // namespace tessanor::qm::scf
