#pragma once
// The self-consistent-charge cycle the tight-binding solver (atomic charges)
// and GFN1 (shell charges) share: add the kernel's potential of the charges
// to H0, solve in the orthogonalised basis, occupy the orbitals with Fermi
// smearing at 300 K (the entropy term −TS joins the energy), take the
// Mulliken-type charges of the new density and mix them with the Broyden
// mixer (history 15, from the first pass on) until both the energy (1e-6 eV)
// and the RMS charge change (2e-5 e) settle.
#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "qm/wavefunction/electron_count.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::xtb::charge_cycle {

struct ChargeCycleResult {
  wavefunction::Orbitals orbitals;  // of the last pass
  Eigen::MatrixXd density;             // of the last pass
  std::vector<double> charges;         // output charges of the last pass
  double band_energy = 0.0;            // eV, the energy of the form (see PotentialForm), last pass
  size_t passes = 0;
  bool converged = false;
};

// How the potential V = −γ·q of the sites enters the Fock matrix, and the
// energy that goes with it. Diagonal (the simple tight-binding model): only
// F_μμ shifts, E = Σ P·½(H0 + F). OverlapWeighted (GFN1): F_μν += ½·S_μν·
// (V_μ + V_ν), the derivative of the Mulliken charges, so the energy
// E = Σ P·H0 + ½·qᵀγq is stationary at self-consistency.
enum class PotentialForm { Diagonal, OverlapWeighted };

// When the cycle stops: both the energy change between passes (eV) and the
// RMS change of the charges (e) below these.
struct Tolerances {
  double energy_ev = 1e-6;
  double charge = 2e-5;
};

// Charges of a density (one per site: atom or shell).
using ChargesOf = std::function<std::vector<double>(const Eigen::MatrixXd& density)>;

// gamma: site × site kernel in eV per e; site_of_function[μ]: the site whose
// potential acts on function μ; start: the first input charges (one per site);
// electrons: the count and its unpaired electrons (gfn2::spin_occupations).
std::expected<ChargeCycleResult, std::string> run_charge_cycle(
    const Eigen::MatrixXd& h0, const Eigen::MatrixXd& overlap, const Eigen::MatrixXd& orthogonaliser,
    const Eigen::MatrixXd& gamma, PotentialForm form, std::span<const size_t> site_of_function,
    const wavefunction::ElectronCount& electrons, std::vector<double> start, const ChargesOf& charges_of,
    size_t max_passes, const std::string& not_finite_message, const Tolerances& tolerances = {});

}  // namespace tessanor::qm::xtb::charge_cycle
