#pragma once
// Normal modes of a Cartesian Hessian, IR intensities from dipole derivatives
// along the modes, and the broadened IR spectrum with band assignment.
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::spectra::ir {

// Energy source of a Hessian; selects dipoles and the frequency scale.
// `Xtb` ("xtb") is GFN2-xTB.
enum class VibrationalMethod { Eht, Pm3, Xtb, Uff, Gfn1 };
std::string_view label(VibrationalMethod method);

}  // namespace tessanor::spectra::ir

namespace tessanor::spectra::ir::vibrations {

struct VibrationalMode {
  double frequency_cm1 = 0.0;         // negative for an imaginary mode
  double ir_intensity = 0.0;          // km/mol
  std::vector<double> displacement;   // unit mass-weighted eigenvector, atom-major x, y, z
  bool is_real = false;               // false when mostly rigid-body motion
};

struct VibrationalAnalysis {
  size_t n_atoms = 0;
  std::vector<uint8_t> elements;
  std::vector<VibrationalMode> modes;  // ascending eigenvalue
  size_t n_real_modes = 0;
  double zpve_ev = 0.0;
  std::string method;
  std::vector<std::string> notes;
  // Largest |dE/dx| component at the geometry the caller gave (before the UFF
  // route's pre-relaxation), hartree/bohr.
  double max_gradient_hartree_bohr = 0.0;
};

// Above this largest gradient component (hartree/bohr; the geometry
// optimiser's default bound on an atom's gradient) a geometry is reported as
// not stationary.
inline constexpr double kStationaryGradient = 4.5e-4;

// The note an analysis or spectrum carries when `max_gradient_hartree_bohr`
// exceeds kStationaryGradient, else nothing.
std::optional<std::string> stationarity_note(double max_gradient_hartree_bohr);

// Atomic mass (amu) for Z = 1 … 86; 1.5·Z for every other Z (0 included).
double atomic_mass(uint8_t z);

// One modified Gram–Schmidt step: `candidate` is orthogonalised against the
// (orthonormal) `basis` and appended normalised unless its norm is ≤ 1e-8.
void orthonormalize_append(std::vector<Eigen::VectorXd>& basis, Eigen::VectorXd candidate);

// Dipole (debye) at one geometry with the method's own charge model, of the
// molecule with `state`'s charge and spin; for UFF the fixed `charges` (zeros
// when absent). An ion's dipole depends on the origin, its derivative along
// a vibration (no net translation) does not.
std::expected<std::array<double, 3>, std::string> dipole_at_geometry(std::span<const uint8_t> elements,
                                                                     std::span<const Vec3> positions,
                                                                     VibrationalMethod method,
                                                                     const std::optional<std::vector<double>>& charges,
                                                                     const qm::wavefunction::ChargeSpin& state = {});

// IR intensity (km/mol) of mode `mode` (column of `eigenvectors`) from the
// central dipole difference at ±amplitude along the mass-weighted mode.
std::expected<double, std::string> mode_dipole_derivative(size_t mode, std::span<const Vec3> positions,
                                                          std::span<const double> masses,
                                                          const Eigen::MatrixXd& eigenvectors, double amplitude,
                                                          std::span<const uint8_t> elements, VibrationalMethod method,
                                                          const std::optional<std::vector<double>>& charges,
                                                          const qm::wavefunction::ChargeSpin& state = {});

// Mass-weights, projects out rigid motions, diagonalises, converts to cm⁻¹,
// runs the intensity jobs on the pool and writes the notes. The Hessian is in
// eV·Å⁻² (kcal·mol⁻¹·Å⁻² for UFF); `step` is the finite-difference step (Å).
std::expected<VibrationalAnalysis, std::string> analyze_hessian(std::span<const uint8_t> elements,
                                                                std::span<const Vec3> positions, Eigen::MatrixXd hessian,
                                                                VibrationalMethod method,
                                                                const std::optional<std::vector<double>>& charges,
                                                                double step, const qm::wavefunction::ChargeSpin& state = {});

struct IrPeak {
  std::string label;
  double frequency_cm1 = 0.0;
  double ir_intensity = 0.0;  // km/mol
  size_t mode_index = 0;
};

struct IrSpectrum {
  std::vector<double> wavenumbers;  // cm⁻¹
  std::vector<double> intensities;
  std::vector<IrPeak> peaks;  // descending intensity, stable
  double gamma = 0.0;         // as given
  std::vector<std::string> notes;
  double max_gradient_hartree_bohr = 0.0;  // the analysis's
};

// Lorentzian-broadened spectrum of the real positive modes on a grid of
// max(n_points, 2) wavenumbers from wn_min to wn_max. Never fails.
IrSpectrum compute_ir_spectrum(const VibrationalAnalysis& analysis, size_t n_points, double gamma, double wn_min,
                               double wn_max);

}  // namespace tessanor::spectra::ir::vibrations

namespace tessanor::spectra::ir {

// Whether the atoms moving in a mode fit the bond named by a band label.
bool band_fits_mode_atoms(std::string_view label, const std::set<uint8_t>& involved);
// Whether the molecule holds the element(s) a band label needs.
bool band_rule_applies(std::string_view label, std::span<const uint8_t> elements);
bool elements_contain(uint8_t z, std::span<const uint8_t> elements);

}  // namespace tessanor::spectra::ir
