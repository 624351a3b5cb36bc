#pragma once
// Unit conversions and numerical constants of the Gaussian-basis methods
// (restricted SCF, Kohn–Sham); each method uses the constant named here.
namespace tessanor::scf {

// Ångström to bohr as the ab initio code has always converted input positions.
inline constexpr double kAngstromToBohr = 1.8897259886;
// Hartree to electronvolt (CODATA 2018), used for the reported HOMO–LUMO gap.
inline constexpr double kHartreeToEv = 27.211386245988;
inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 6.283185307179586;
inline constexpr double kSqrtPi = 1.7724538509055159;

}  // namespace tessanor::scf
