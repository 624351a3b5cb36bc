#pragma once
// Ideal-gas thermochemistry from harmonic frequencies: translational,
// rigid-rotor and harmonic-oscillator terms (the textbook RRHO partition
// functions, e.g. McQuarrie, Statistical Mechanics, ch. 8), and Grimme's
// quasi-RRHO entropy of low modes (S. Grimme, Chem. Eur. J. 18, 9955 (2012)):
// each mode's entropy is w·S_vib + (1 − w)·S_rot, with S_rot that of a free
// rotor of moment μ' = μ·B_av/(μ + B_av), μ = h/(8π²ν), B_av = 1e-44 kg m²,
// and w = 1/(1 + (ω0/ω)⁴) (the Head-Gordon damping, α = 4). The quasi-RRHO
// treatment changes the entropy only, as published; the enthalpy and Cp are
// RRHO's.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessanor::spectra::thermo {

enum class RotorShape : uint8_t { Atom, Linear, Nonlinear };

struct ThermoOptions {
  double temperature_k = 298.15;
  double pressure_pa = 101325.0;
  std::optional<uint64_t> symmetry_number;  // absent: found from the geometry
  uint64_t spin_multiplicity = 1;
  double qrrho_cutoff_cm1 = 100.0;  // ω0
};

// Energies in eV, entropies and heat capacities in eV/K, per molecule. The
// enthalpy and Gibbs energy are corrections to the electronic energy: ZPE
// plus the thermal terms, and that minus T·S.
struct Thermochemistry {
  double temperature_k = 0.0;
  double pressure_pa = 0.0;
  std::string geometry;  // "atom", "linear" or "nonlinear"
  uint64_t symmetry_number = 1;
  bool symmetry_number_found = false;  // false: the caller's
  size_t n_modes = 0;                  // the frequencies used (real, > 0)
  double zpe_ev = 0.0;
  double enthalpy_ev = 0.0;
  double heat_capacity_ev_k = 0.0;  // Cp
  double translational_entropy_ev_k = 0.0;
  double rotational_entropy_ev_k = 0.0;
  double vibrational_entropy_ev_k = 0.0;
  double electronic_entropy_ev_k = 0.0;
  double entropy_ev_k = 0.0;
  double gibbs_ev = 0.0;
  double qrrho_cutoff_cm1 = 0.0;
  double vibrational_entropy_qrrho_ev_k = 0.0;
  double entropy_qrrho_ev_k = 0.0;
  double gibbs_qrrho_ev = 0.0;
  std::vector<std::string> notes;
};

// The rotational symmetry number of the geometry (flat Å, masses in amu):
// the order of the group of proper rotations that map it onto itself with
// every atom within `tolerance` Å of an atom of its element. 2 for a
// centrosymmetric linear molecule, 1 for another linear one or an atom.
uint64_t rotational_symmetry_number(std::span<const uint8_t> elements, std::span<const double> coords,
                                    std::span<const double> masses, double tolerance = 0.01);

// Linear when every atom lies within 1e-3 Å of the line through the two atoms
// farthest apart; one atom is an atom.
RotorShape rotor_shape(std::span<const double> coords);

// Thermochemistry of the molecule at `coords` (flat Å) with `masses` (amu,
// one per atom) and vibrational frequencies (cm⁻¹). Frequencies at or below
// zero (imaginary modes are given negative) are left out with a note; a
// geometry with more positive frequencies than its 3N − 6 (3N − 5) modes is
// refused. Errors name the argument: "coords length {} != 3 * atoms {}",
// "masses length {} != atoms {}", "temperature_k must be finite and > 0",
// "pressure_pa must be finite and > 0", "frequencies_cm1 must be finite",
// "symmetry_number must be >= 1", "spin_multiplicity must be >= 1",
// "qrrho_cutoff_cm1 must be finite and > 0", "{} frequencies for {} vibrational
// modes", "masses must be finite and > 0".
std::expected<Thermochemistry, std::string> compute_thermochemistry(std::span<const uint8_t> elements,
                                                                    std::span<const double> coords,
                                                                    std::span<const double> masses,
                                                                    std::span<const double> frequencies_cm1,
                                                                    const ThermoOptions& options);

}  // namespace tessanor::spectra::thermo
