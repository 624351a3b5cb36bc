#pragma once
// Unit constants of the semi-empirical methods. Each method uses the constant
// its documentation names, so two methods may convert the same unit with
// slightly different factors; the names say which is which.
namespace tessanor::xtb::units {

// Tight-binding solver, GFN1 and GFN2.
inline constexpr double kAngstromToBohr = 1.8897259886;
inline constexpr double kHartreeToEv = 27.21138505;
inline constexpr double kEvToHartree = 0.03674932379085202;
// Dipole moments: e·Å and e·bohr to debye.
inline constexpr double kDebyePerElectronAngstrom = 4.80320471;
inline constexpr double kDebyePerElectronBohr = 2.541746473;
// GFN1 reports its dispersion with this rounded factor.
inline constexpr double kGfn1HartreeToEv = 27.2114;

// PM3: the rounded factors its published parameters were fitted with
// (bohr = 0.529167 Å, hartree = 27.21 eV, eV = 23.061 kcal/mol); the derived
// multipole terms and the heats of formation depend on them.
inline constexpr double kPm3AngstromToBohr = 1.8897268777743552;
inline constexpr double kPm3HartreeToEv = 27.21;
inline constexpr double kPm3EvToKcalMol = 23.061;

}  // namespace tessanor::xtb::units
