#pragma once
// The reactive force field's parameter set: per-element bond-order records,
// σ-bond dissociation energies and the scalar penalty constants. Only one
// set exists (H, C, N, O); every other element borrows the last record.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tessanor::forcefields::reaxff::params {

// Lengths in Å, everything else dimensionless.
struct ReaxffElementParams {
  double r_sigma;
  double r_pi;
  double r_pipi;
  double p_bo1;
  double p_bo2;
  double p_bo3;
  double p_bo4;
  double p_bo5;
  double p_bo6;
  double valence;
  uint8_t element;
};

struct ReaxffParams {
  std::vector<ReaxffElementParams> elements;
  // Square table indexed by positions in `elements`, kcal/mol.
  std::vector<std::vector<double>> bond_de;
  double p_be1;
  double p_be2;
  double p_over;  // kcal/mol
  double p_over_offset;
  double p_under;  // kcal/mol
  double cutoff;   // Å, bond orders and non-bonded pairs
};

// Most atoms a ReaxFF or EEM call accepts: the pair tables and the EEM
// matrix are dense (n² entries) and the angle loop is cubic.
inline constexpr size_t kMaxAtoms = 5000;
std::string too_many_atoms_message(size_t n_atoms);

// The σ-bond energy used where a table has no entry for a pair.
inline constexpr double kDefaultBondDe = 100.0;

// A fresh copy of the default H/C/N/O set.
ReaxffParams build_reaxff_params();

// Deep copy; the set is a plain value.
ReaxffParams clone_reaxff_params(const ReaxffParams& params);

// The record of atomic number `z`: the first record of that element, else
// the last record of the set (oxygen in the default set), copied whole.
// The set must hold at least one record.
ReaxffElementParams element_record(const ReaxffParams& params, uint8_t z);

// element_record for every atom, in atom order.
std::vector<ReaxffElementParams> per_atom_records(const ReaxffParams& params, std::span<const uint8_t> elements);

// The set seen by the bonded energy: one record per atom and the atoms' pair
// table of σ-bond energies (the default where a record's element has no row).
ReaxffParams per_atom_params(const ReaxffParams& params, std::span<const ReaxffElementParams> records);

// bond_de[i][j], or kDefaultBondDe when the table has no such entry.
double bond_de_at(const ReaxffParams& params, size_t i, size_t j);

}  // namespace tessanor::forcefields::reaxff::params
