#pragma once
// The library's unit conversions. Most code uses the CODATA value; where a
// method's documentation or fitted parameters fix a different factor for one
// of its outputs, that factor sits here too, named after that output, so two
// methods may convert the same unit with slightly different numbers and the
// names say which is which.
namespace tessanor::base::platform::units {

// CODATA 2018: the library's hartree; the Gaussian-basis SCF and Kohn–Sham
// energies and orbital energies are reported with it.
inline constexpr double kHartreeToEv = 27.211386245988;

// kcal/mol per hartree (the thermochemical calorie, CODATA 2018 hartree):
// the force fields' energies meet the atomic-unit convergence criteria of the
// geometry optimiser through it.
inline constexpr double kHartreeToKcalMol = 627.5094740631;

// HF-3c CIS excitation energies.
inline constexpr double kCisExcitationHartreeToEv = 27.21138602;

// UV-vis oscillator strengths (dipole-length formula).
inline constexpr double kOscillatorStrengthHartreeToEv = 27.2114;

// Ångström to bohr. No output converts with the CODATA 2018 bohr
// (0.529177210903 Å); each keeps the factor its method has always used.
// The library's: 1/0.529177249 (the CODATA 1986 bohr) to 11 digits, for the
// ab initio code (input positions, HF-3c geometry and SRB radii, Kohn–Sham
// grid radii) and the tight-binding family (xTB model, GFN1, GFN2).
inline constexpr double kAngstromToBohr = 1.8897259886;
// EHT basis centres and orbital grid points: the same bohr, unrounded.
inline constexpr double kEhtAngstromToBohr = 1.8897259885789233;
// Electrostatic-potential grid: the double nearest 1/0.529177.
inline constexpr double kEspAngstromToBohr = 1.8897268777743552;
// √(Eh / (a₀² u)) / (2πc) in cm⁻¹: the wavenumber of an eigenvalue of a
// mass-weighted Hessian in hartree/(bohr² amu) (CODATA 2018).
inline constexpr double kHessianToWavenumber = 5140.487143715828;

// e·Å to debye of the point-charge dipoles (EHT Mulliken charges). The UV-vis
// transition dipole applies the same factor to its moment in e·bohr, as that
// record defines it.
inline constexpr double kDebyePerElectronAngstrom = 4.80321;

// Tight-binding solver, GFN1 and GFN2: energies, orbital energies, charge
// kernels and their dipole moments (their geometry converts with the
// library's kAngstromToBohr).
namespace tight_binding {
inline constexpr double kHartreeToEv = 27.21138505;
inline constexpr double kEvToHartree = 0.03674932379085202;  // 1 / 27.21138505
// e·Å and e·bohr to debye.
inline constexpr double kDebyePerElectronAngstrom = 4.80320471;
inline constexpr double kDebyePerElectronBohr = 2.541746473;
}  // namespace tight_binding
// GFN1 reports its dispersion with this rounded factor.
inline constexpr double kGfn1DispersionHartreeToEv = 27.2114;

// PM3: the rounded factors its published parameters were fitted with
// (bohr = 0.529177 Å, hartree = 27.21 eV, eV = 23.061 kcal/mol); the derived
// multipole terms and the heats of formation depend on them.
inline constexpr double kPm3AngstromToBohr = 1.8897268777743552;
inline constexpr double kPm3HartreeToEv = 27.21;
inline constexpr double kPm3EvToKcalMol = 23.061;

}  // namespace tessanor::base::platform::units
