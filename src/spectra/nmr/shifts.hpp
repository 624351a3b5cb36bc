#pragma once
// Empirical chemical shifts from the molecular graph alone: every atom of the
// observed element is put into an environment class by looking at its
// neighbours; a class carries a base shift, optional additive increments and
// a confidence. These are coarse additive rules meant for screening, not
// measured-quality predictions.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "spectra/nmr/nucleus.hpp"

namespace tessanor::spectra::nmr::shifts {

struct ChemicalShift {
  uint64_t atom_index = 0;
  uint8_t element = 0;
  double shift_ppm = 0.0;
  std::string environment;
  double confidence = 0.0;
};

// What one rule set returns for one atom.
struct ShiftEstimate {
  std::string environment;
  double shift_ppm = 0.0;
  double confidence = 0.0;
};

// Pauling electronegativity of 29 listed elements; 2.0 for every other value.
double pauling_electronegativity(uint8_t element);
// `shift` plus the isotope offset of `nucleus` (0 for unlisted nuclei).
double isotope_shift_offset(Nucleus nucleus, double shift);
size_t count_hydrogen_neighbours(const Molecule& molecule, uint32_t atom);
// Elements of the heavy (non-hydrogen) neighbours, in neighbour order.
std::vector<uint8_t> heavy_neighbour_elements(const Molecule& molecule, uint32_t atom);

// The rule sets; each expects an atom of its element and never fails.
ShiftEstimate predict_h1_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_b11_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_n15_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_c13_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_o17_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_f19_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_si29_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_p31_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_s33_shift(const Molecule& molecule, uint32_t atom);
ShiftEstimate predict_se77_shift(const Molecule& molecule, uint32_t atom);
// The parametrised rule of every nucleus without a class rule set.
ShiftEstimate predict_generic_shift(const Molecule& molecule, uint32_t atom, Nucleus nucleus);

// Chooses the rule set by nucleus (isotope variants of 1H, 11B and 15N reuse
// theirs with a "_relative" label). The atom's element is not checked.
ShiftEstimate predict_atom_shift(const Molecule& molecule, uint32_t atom, Nucleus nucleus);

// One shift per atom of the nucleus's element, in ascending atom order.
std::vector<ChemicalShift> predict_shifts_for_nucleus(const Molecule& molecule, Nucleus nucleus);

struct NucleusShiftSeries {
  std::string nucleus;  // isotope label, "35Cl"
  std::vector<ChemicalShift> shifts;
};

// Every atom observed through its element's default nucleus, sorted into
// series; each series is in ascending atom order.
struct NmrShiftResult {
  std::vector<ChemicalShift> h_shifts;
  std::vector<ChemicalShift> c_shifts;
  std::vector<ChemicalShift> f_shifts;
  std::vector<ChemicalShift> p_shifts;
  std::vector<ChemicalShift> n_shifts;
  std::vector<ChemicalShift> b_shifts;
  std::vector<ChemicalShift> si_shifts;
  std::vector<ChemicalShift> se_shifts;
  std::vector<ChemicalShift> o_shifts;
  std::vector<ChemicalShift> s_shifts;
  std::vector<NucleusShiftSeries> other_shifts;  // ascending nucleus ordinal
  std::vector<std::string> notes;
};

NmrShiftResult predict_all_shifts(const Molecule& molecule);

}  // namespace tessanor::spectra::nmr::shifts
