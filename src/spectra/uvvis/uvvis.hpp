#pragma once
// UV-Vis spectra from the orbitals of one EHT calculation. Both place every
// transition at a bare orbital-energy difference (no configuration mixing, no
// Coulomb or exchange coupling):
//  - uvvis_spectrum: every occupied → virtual pair with a coefficient-overlap
//    intensity proxy, Gaussian-broadened (a qualitative picture);
//  - stda_uvvis: pairs inside an energy window with oscillator strengths from
//    Mulliken transition-charge dipoles, broadened into a molar absorptivity.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::spectra::uvvis {

// Largest energy grid accepted from a caller.
inline constexpr uint64_t kMaxSpectrumPoints = 1'000'000;

struct UvVisPeak {
  double energy_ev = 0.0;      // ε_a − ε_i
  double wavelength_nm = 0.0;  // 1239.841984 / energy
  double intensity = 0.0;      // coefficient-overlap proxy
  size_t from_mo = 0;          // occupied orbital, ascending energy order
  size_t to_mo = 0;            // virtual orbital
};

struct UvVisSpectrum {
  std::vector<double> energies_ev;
  std::vector<double> intensities;  // arbitrary units
  std::vector<UvVisPeak> peaks;     // the first 24 qualifying pairs, strongest first
  double sigma = 0.0;               // as passed
  std::vector<std::string> notes;
};

enum class SpectrumBroadening { Gaussian, Lorentzian };

std::string_view to_string(SpectrumBroadening b);

// "lorentzian" and "Lorentzian" select Lorentzian; every other text Gaussian.
SpectrumBroadening parse_broadening(std::string_view text);

struct StdaExcitation {
  double energy_ev = 0.0;
  double wavelength_nm = 0.0;
  double oscillator_strength = 0.0;
  size_t from_mo = 0;
  size_t to_mo = 0;
  double transition_dipole = 0.0;  // 4.80321 · |μ|, μ in e·bohr
};

struct StdaUvVisSpectrum {
  std::vector<double> energies_ev;
  std::vector<double> wavelengths_nm;  // 0 where the grid energy is not above 0.01 eV
  std::vector<double> absorptivity;    // Σ 28700 · f · line shape (per eV)
  std::vector<StdaExcitation> excitations;  // the 50 strongest, strongest first
  double sigma = 0.0;                       // as passed
  SpectrumBroadening broadening = SpectrumBroadening::Gaussian;
  std::vector<std::string> notes;
};

// Refuses a grid above kMaxSpectrumPoints points and a non-finite range.
std::expected<void, std::string> check_spectrum_arguments(uint64_t n_points, double e_min, double e_max);

// Errors: check_spectrum_arguments' texts, then the EHT solver's.
std::expected<UvVisSpectrum, std::string> uvvis_spectrum(std::span<const uint8_t> elements,
                                                         std::span<const Vec3> positions, uint64_t n_points,
                                                         double sigma, double e_min, double e_max);

// Errors: check_spectrum_arguments' texts, the EHT solver's, and "No occupied
// or virtual orbitals for sTDA". The charge sets the EHT electron count.
std::expected<StdaUvVisSpectrum, std::string> stda_uvvis(std::span<const uint8_t> elements,
                                                         std::span<const Vec3> positions, uint64_t n_points,
                                                         SpectrumBroadening broadening, double sigma, double e_min,
                                                         double e_max, int64_t charge = 0);

}  // namespace tessanor::spectra::uvvis
