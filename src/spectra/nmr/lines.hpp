#pragma once
// A one-dimensional NMR line spectrum from predicted shifts of one nucleus:
// equivalent nuclei grouped into signals, 1H signals split into first-order
// multiplets by their vicinal couplings, every line broadened by a Lorentzian.
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include "spectra/nmr/coupling.hpp"
#include "spectra/nmr/nucleus.hpp"
#include "spectra/nmr/shifts.hpp"

namespace tessanor::spectra::nmr::spectrum {

struct NmrPeak {
  double shift_ppm = 0.0;  // mean shift of the signal's nuclei
  double intensity = 0.0;  // number of nuclei
  uint64_t atom_index = 0;  // first atom of the signal
  std::string multiplicity;
  std::string environment;
};

struct NmrSpectrum {
  std::vector<double> ppm_axis;  // from ppm_max down to ppm_min
  std::vector<double> intensities;
  std::vector<NmrPeak> peaks;  // ascending shift
  Nucleus nucleus = Nucleus::H1;
  double gamma = 0.0;  // Lorentzian half-width actually used, ppm
  std::vector<std::string> notes;
};

// A stick: position (ppm) and intensity.
struct Line {
  double position_ppm;
  double intensity;
};

// The first-order lines of one signal centred at `centre` with `nuclei`
// nuclei, split by each partner (k equivalent couplings of `j_hz`) in turn.
struct Partner {
  size_t k;
  double j_hz;
};
std::vector<Line> multiplet_lines(double centre, double nuclei, std::span<const Partner> partners,
                                  double frequency_mhz);

// Adds w·γ/(π(γ² + (x − p)²)) of every line at every axis point.
void broaden(std::span<const Line> lines, double gamma, std::span<const double> axis, std::span<double> out);

// Never fails; couplings are read only for H1. n_points below 2 gives 2.
NmrSpectrum build_nmr_spectrum(std::span<const shifts::ChemicalShift> shifts,
                               std::span<const coupling::JCoupling> couplings, Nucleus nucleus, uint64_t n_points,
                               double gamma, double ppm_min, double ppm_max);

}  // namespace tessanor::spectra::nmr::spectrum

namespace tessanor::spectra::nmr {

// The route of a spectrum from a parsed molecule: couplings from the
// positions (used only when there is one per atom), nucleus text, shifts,
// spectrum. Errors: the nucleus parser's.
std::expected<spectrum::NmrSpectrum, std::string> spectrum_from_molecule(const Molecule& molecule,
                                                                         std::span<const Vec3> positions,
                                                                         std::string_view nucleus, double gamma,
                                                                         double ppm_min, double ppm_max,
                                                                         uint64_t n_points);

}  // namespace tessanor::spectra::nmr
