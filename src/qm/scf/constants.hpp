#pragma once
// Numerical constants and the input-position conversion of the Gaussian-basis
// methods (restricted SCF, Kohn–Sham); energies convert with the library's
// hartree in platform/units.hpp.
namespace tessanor::qm::scf {

// Ångström to bohr as the ab initio code has always converted input positions.
inline constexpr double kAngstromToBohr = 1.8897259886;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kSqrtPi = 1.7724538509055159;

}  // namespace tessanor::qm::scf
