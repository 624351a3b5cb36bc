#pragma once
// D4 London dispersion as GFN2-xTB uses it (E. Caldeweyher, C. Bannwarth,
// S. Grimme, J. Chem. Phys. 147, 034112 (2017); E. Caldeweyher et al.,
// J. Chem. Phys. 150, 154122 (2019)): charge-scaled Gaussian weights over the
// reference systems of each element, a Becke–Johnson damped two-body energy
// (s6 = 1, s8 = 2.7, a1 = 0.52, a2 = 5 bohr) written as a quadratic form in the
// weights, its charge potential, and the Axilrod–Teller–Muto three-body term
// (s9 = 5) at zero charge. Bohr and hartree throughout.
//
// Differences from the published model, kept on purpose: the coordination
// number has no electronegativity factor, and the secondary-system charges
// are the GFN2 ones (`refh`).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/memory.hpp"
#include "base/platform/types.hpp"

namespace tessanor::qm::xtb::d4 {

inline constexpr size_t kMaxReferences = 7;
inline constexpr size_t kFrequencies = 23;

struct D4Model {
  std::vector<uint8_t> elements;
  std::vector<double> cn;
  // Row and column (A, r) of the pair matrix, for each reference r of atom
  // A: references slot by slot, within a slot the atoms that have it in
  // order. Only existing references take a place, so the matrix holds a
  // few megabytes where a 7n-square one held tens.
  std::vector<std::array<size_t, kMaxReferences>> pair_slot;
  std::vector<size_t> slot_start;  // kMaxReferences + 1 offsets
  // Σ over atoms of their reference counts, squared, row-major: the damped
  // C6 of each reference pair.
  std::vector<double, base::platform::UninitializedAllocator<double>> pair_matrix;
  // Per species, seven reference polarisability lists.
  std::vector<std::array<std::array<double, kFrequencies>, kMaxReferences>> reference_alphas;
  // Species a, reference ra with species b, reference rb: (a·p + b)·49 + ra·7 + rb.
  std::vector<double> c6_reference;
  std::vector<uint8_t> species;  // distinct elements in order of first appearance
  std::vector<size_t> species_index;
  size_t n_atoms = 0;
  size_t max_references = kMaxReferences;
};

struct D4Weights {
  std::vector<std::array<double, kMaxReferences>> weights;
  std::vector<std::array<double, kMaxReferences>> weight_derivatives;  // d/dq of the atom's own charge
};

// Number of reference systems of element z (0 outside 1 … 86).
size_t reference_count(uint8_t z);

// D4 coordination numbers as dftd4 counts them (E. Caldeweyher et al., J. Chem.
// Phys. 150, 154122 (2019)): Σ_B f_EN(A, B)·½(1 + erf(−7.5·(R/(r_A + r_B) − 1)))
// over partners within 30 bohr, f_EN = k4·exp(−(|EN_A − EN_B| + k5)²/k6) with
// Pauling electronegativities.
std::vector<double> coordination_numbers(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

// The charge-independent model of one molecule.
D4Model build_model(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

// Weights and their charge derivatives; one charge per atom.
D4Weights reference_weights(const D4Model& model, std::span<const double> charges);

// ½·wᵀ·M·w.
double pairwise_energy(const D4Model& model, std::span<const std::array<double, kMaxReferences>> weights);

// dE/dq_A = Σ_r dw_(A,r)/dq_A · (M·w)_(A,r).
std::vector<double> charge_potential(const D4Model& model, const D4Weights& weights);

// Three-body energy at zero charge; 0 below three atoms.
double dispersion_energy(const D4Model& model, std::span<const Vec3> positions_bohr);

// Adds to `gradient` (3n values, hartree/bohr) the derivative of
// pairwise_energy at fixed charges plus that of dispersion_energy: the
// damping and the coordination numbers of the weights. The charges' own
// response is the caller's (their potential is charge_potential). Returns
// dispersion_energy's value, bit for bit, formed on the way.
double add_gradient(const D4Model& model, std::span<const Vec3> positions_bohr, std::span<const double> charges,
                  std::span<double> gradient);

}  // namespace tessanor::qm::xtb::d4
