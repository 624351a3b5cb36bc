#pragma once
// The one table of methods with a gradient. Every driver (the optimiser,
// Hessians, dynamics, the band, the growing-string backends, the doors)
// looks a method up here and runs the Surface its row builds; no driver
// names a method.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::dynamics::methods {

// What a surface is built from.
struct MethodRequest {
  const Molecule* molecule = nullptr;  // force fields: parsed from the SMILES (atoms = elements)
  std::span<const uint8_t> elements;
  qm::wavefunction::ChargeSpin state;
  std::string_view dft_method = "pbe";
};

struct MethodEntry {
  std::string_view name;                      // canonical: "uff", "mmff94", "gfn2", …
  std::span<const std::string_view> aliases;  // only names that mean exactly this method
  base::surface::EnergyUnit unit;
  bool needs_smiles;
  bool takes_charge_spin;
  bool analytic_gradient;
  // The method's surface. Every surface of the table refuses, at each
  // evaluation, two atoms closer than kCoincidentAtoms ("atoms {} and {}
  // coincide") before the method runs; a length other than three per atom is
  // the method's own error, and non-finite coordinates are the method's to
  // refuse or propagate (the force fields propagate them, which dynamics
  // reads as divergence). A force field without a molecule is "{name} needs
  // smiles=...".
  std::expected<base::surface::Surface, std::string> (*surface)(const MethodRequest&);
};

// Closer than this (Å; 0.1 bohr, the bound the electronic-structure methods
// refuse below) two atoms are one point to every method.
inline constexpr double kCoincidentAtoms = 0.1 / base::platform::units::kAngstromToBohr;

std::span<const MethodEntry> all_methods();

// The row whose name or alias is `name` after trimming ASCII space and tab
// and lower-casing ASCII letters; anything else is "unknown method '{}': use
// one of uff, mmff94, …" (the canonical names of the table, in its order).
std::expected<const MethodEntry*, std::string> find_method(std::string_view name);

// What a row takes of a charge and spin. A force field takes the SMILES's net
// charge and no unpaired electrons: "charge {} differs from the SMILES's net
// charge {}: {name} takes the charge from the SMILES" (a charge of 0 is the
// default, never a difference) or "uhf must be 0 for {name}, got {}". The
// electronic-structure rows refuse what they cannot take at their first
// evaluation, in the same words ("charge …", "uhf …").
std::expected<void, std::string> check_state(const MethodEntry& method, const Molecule* molecule,
                                             const qm::wavefunction::ChargeSpin& state);

// The canonical names, comma-separated, in table order.
std::string method_names();

// The functional of "dft": "pbe", "svwn" or "lda" (any case); anything else is
// "dft_method: unknown functional '{}': use pbe, svwn or lda".
std::expected<void, std::string> check_dft_method(std::string_view dft_method);

// The first pair (i < j, in row order of i then j) of atoms closer than
// kCoincidentAtoms, as "atoms {i} and {j} coincide"; nothing when none are.
// Sorted along x, so O(n log n) for spread-out molecules.
std::expected<void, std::string> check_distinct_atoms(std::span<const double> coords);

}  // namespace tessanor::dynamics::methods
