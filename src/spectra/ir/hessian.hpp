#pragma once
// Vibrational analyses: the finite-difference Hessian of a semi-empirical
// energy (EHT, PM3, GFN2-xTB) and the UFF route with gradient Hessian, both handed
// to the normal-mode analysis.
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"
#include "spectra/ir/vibrations.hpp"

namespace tessanor::spectra::ir::hessian {

// Single-point energy (eV) of a semi-empirical method at `positions`: EHT as
// twice the sum of the ⌊n_el/2⌋ lowest orbital energies, PM3/GFN2 total energy.
// An unconverged PM3/GFN2 SCF fails with "{label} single point did not converge".
std::expected<double, std::string> displaced_energy(VibrationalMethod method, std::span<const uint8_t> elements,
                                                    std::span<const Vec3> positions,
                                                    const qm::wavefunction::ChargeSpin& state = {});

// H[i][j] = H[j][i] = (H[i][j] + H[j][i]) / 2 for i < j.
void symmetrize(Eigen::MatrixXd& matrix);

std::vector<Vec3> flat_to_triples(std::span<const double> flat);
std::vector<double> triples_to_flat(std::span<const Vec3> positions);

// Central-difference Hessian of `energy` at flat coordinates `x` with step h:
// (E⁺ − 2E0 + E⁻)/h² on the diagonal, (E⁺⁺ − E⁺⁻ − E⁻⁺ + E⁻⁻)/(4h²) off it,
// then symmetrised. Entries are evaluated on the pool; each is a pure
// function of its displaced geometries, so the matrix does not depend on the
// thread count. The first failure in evaluation order ends the build; the
// failing evaluation's 1-based number among the 2·(3N)² displaced ones is
// handed to `decorate` with its message.
// The diagonal's single displacements give the central-difference gradient
// (E⁺ − E⁻)/(2h) at no extra cost; it comes back beside the Hessian.
using EnergyFn = std::function<std::expected<double, std::string>(std::span<const double>)>;
struct DifferenceDerivatives {
  Eigen::MatrixXd hessian;
  std::vector<double> gradient;
};
std::expected<DifferenceDerivatives, std::string> central_difference_hessian(
    const EnergyFn& energy, std::span<const double> x, double e0, double h,
    const std::function<std::string(std::string, size_t, size_t)>& decorate);

// Refuses, before any single point, a vibrational analysis of these atoms
// whose peak passes the library's memory limit: about six (3N)×(3N) matrices
// and the entry list of the energy Hessian, plus one single point of
// `method` per pool worker running at once (none for UFF, whose force field
// has its own limits).
void require_memory(VibrationalMethod method, std::span<const uint8_t> elements);

}  // namespace tessanor::spectra::ir::hessian

namespace tessanor::spectra::ir {

// The method of an analysis: "eht" (its Hessian from energy differences) or
// a name of the method registry (from gradient differences), after trimming
// ASCII space and lower-casing; anything else is "unknown method '{}': use
// one of eht, uff, mmff94, gfn2, gfn1, xtb, pm3, hf3c, dft".
std::expected<VibrationalMethod, std::string> hessian_method(std::string_view method_text);

// Vibrational analysis of the molecule with `state`'s charge and spin (EHT
// reads the charge only). "eht" builds its Hessian from 2·(3N)² energies;
// every method of the registry from 2·3N analytic gradients (central
// differences, step h). The force fields need `molecule` (from `smiles`,
// atoms = elements): "uff" takes the route of
// compute_vibrational_analysis_uff, "mmff94" the gradient Hessian at the
// given geometry with Gasteiger-charge intensities. `dft_method` is the
// functional of "dft".
std::expected<vibrations::VibrationalAnalysis, std::string> compute_vibrational_analysis(
    std::span<const uint8_t> elements, std::span<const Vec3> positions, std::string_view method,
    std::optional<double> step_size, const qm::wavefunction::ChargeSpin& state = {},
    std::optional<std::string_view> smiles = std::nullopt);

namespace detail {
// The UFF route's fallback test: a real mode below −100 cm⁻¹.
bool needs_energy_hessian(const vibrations::VibrationalAnalysis& analysis);
}  // namespace detail

}  // namespace tessanor::spectra::ir

namespace tessanor {

// UFF vibrational analysis: short steepest-descent pre-relaxation, gradient
// Hessian (energy Hessian when strongly imaginary real modes remain),
// Gasteiger point-charge intensities.
std::expected<spectra::ir::vibrations::VibrationalAnalysis, std::string> compute_vibrational_analysis_uff(
    std::string_view smiles, std::span<const uint8_t> elements, std::span<const Vec3> positions,
    std::optional<double> step_size);

// MMFF94 (MMFF94s with `mmff94s`) by the same route, its partial charges
// giving the intensities. Errors as the UFF route's, and MMFF94's typing
// message for an atom it cannot type.
std::expected<spectra::ir::vibrations::VibrationalAnalysis, std::string> compute_vibrational_analysis_mmff94(
    std::string_view smiles, std::span<const uint8_t> elements, std::span<const Vec3> positions,
    std::optional<double> step_size, bool mmff94s);

}  // namespace tessanor
