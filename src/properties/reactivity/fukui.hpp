#pragma once
// Condensed frontier-orbital descriptors of one EHT calculation: the Mulliken
// share of each atom in the HOMO and the LUMO, and the Fukui indices read
// from them (f⁺ = LUMO share, f⁻ = HOMO share, an orbital proxy for the
// finite-difference definitions), with notes on their validity.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "properties/population/population.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::reactivity {

struct FrontierDescriptors {
  std::vector<double> homo_atom_contributions;
  std::vector<double> lumo_atom_contributions;
  std::vector<double> dual_descriptor;  // LUMO share − HOMO share
  double homo_energy = 0.0;             // eV
  double lumo_energy = 0.0;             // eV
  double gap = 0.0;                     // eV, copied from the EHT result
  size_t num_atoms = 0;
};

struct CondensedFukuiAtom {
  size_t atom_index = 0;
  double f_plus = 0.0;
  double f_minus = 0.0;
  double f_radical = 0.0;
  double dual_descriptor = 0.0;
};

struct FukuiDescriptors {
  std::vector<double> f_plus;     // LUMO share per atom
  std::vector<double> f_minus;    // HOMO share per atom
  std::vector<double> f_radical;  // ½ (f⁺ + f⁻)
  std::vector<double> dual_descriptor;
  std::vector<CondensedFukuiAtom> condensed;  // the same numbers, one record per atom
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  size_t num_atoms = 0;
  std::vector<std::string> validity_notes;
};

// Mulliken share of orbital `mo_index` on each atom (normalised unless the
// raw sum is at most 1e-12 in magnitude; nothing clipped).
std::vector<double> mo_atom_contributions(std::span<const qm::eht::EhtBasisFunction> basis,
                                          const Eigen::MatrixXd& overlap,
                                          const std::vector<std::vector<double>>& coefficients, size_t mo_index,
                                          size_t n_atoms);

// `eht` must be the EHT result of these elements and positions.
FrontierDescriptors frontier_descriptors(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                         const qm::eht::EhtResult& eht);
FrontierDescriptors frontier_descriptors(std::span<const uint8_t> elements, const population::EhtFrame& frame,
                                         const qm::eht::EhtResult& eht);

FukuiDescriptors fukui_descriptors(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                   const qm::eht::EhtResult& eht);
FukuiDescriptors fukui_descriptors(std::span<const uint8_t> elements, const population::EhtFrame& frame,
                                   const qm::eht::EhtResult& eht);

}  // namespace tessanor::properties::reactivity
