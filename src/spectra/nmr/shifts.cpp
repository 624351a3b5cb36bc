// Shared terms, the 1H, 11B and 15N rule sets, the dispatch by nucleus and the
// whole-molecule entry points. The other class rules and the generic rule are
// in heteronuclear.cpp.
#include "spectra/nmr/shifts.hpp"

#include <array>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "spectra/nmr/shift_terms.hpp"

namespace tessanor::spectra::nmr::shifts {
namespace {

using detail::delta_en;
using detail::element_of;
using detail::has_aromatic_bond;
using detail::has_double_bond;
using detail::has_double_bond_to_oxygen;
using detail::neighbours;

// Pauling scale (L. Pauling, The Nature of the Chemical Bond, 3rd ed., 1960,
// with the later A. L. Allred revision, J. Inorg. Nucl. Chem. 17, 215 (1961)).
struct EnRow {
  uint8_t z;
  double en;
};
constexpr std::array<EnRow, 29> kPauling{{{1, 2.20},  {5, 2.04},  {6, 2.55},  {7, 3.04},  {8, 3.44},  {9, 3.98},
                                          {13, 1.61}, {14, 1.90}, {15, 2.19}, {16, 2.58}, {17, 3.16}, {22, 1.54},
                                          {24, 1.66}, {25, 1.55}, {26, 1.83}, {27, 1.88}, {28, 1.91}, {29, 1.90},
                                          {30, 1.65}, {32, 2.01}, {33, 2.18}, {34, 2.55}, {35, 2.96}, {44, 2.20},
                                          {46, 2.20}, {47, 1.93}, {53, 2.66}, {78, 2.28}, {79, 2.54}}};

struct OffsetRow {
  Nucleus::Value nucleus;
  double offset_ppm;
};
constexpr std::array<OffsetRow, 25> kIsotopeOffsets{{
    {Nucleus::H2, 0.05},    {Nucleus::H3, 0.1},     {Nucleus::Li6, -0.5},   {Nucleus::B10, -2.0},
    {Nucleus::N14, 12.0},   {Nucleus::Cl37, 1.0},   {Nucleus::K40, 1.5},    {Nucleus::K41, 0.6},
    {Nucleus::Ti47, -2.0},  {Nucleus::Ti49, 2.0},   {Nucleus::V50, -4.0},   {Nucleus::Br81, 1.5},
    {Nucleus::Mo97, 2.0},   {Nucleus::Ru99, -3.0},  {Nucleus::Ag109, 1.0},  {Nucleus::Cd113, 1.0},
    {Nucleus::In113, -2.0}, {Nucleus::Sn115, -3.0}, {Nucleus::Sn117, -1.0}, {Nucleus::Sb123, 3.0},
    {Nucleus::Te123, -5.0}, {Nucleus::Xe131, 8.0},  {Nucleus::Ba135, -4.0}, {Nucleus::Hg201, 2.0},
    {Nucleus::Tl203, -2.0},
}};

ShiftEstimate relative(ShiftEstimate base, Nucleus nucleus, double confidence_factor) {
  base.environment += "_relative";
  base.shift_ppm = isotope_shift_offset(nucleus, base.shift_ppm);
  base.confidence *= confidence_factor;
  return base;
}

ShiftEstimate sp3_ch(const Molecule& m, uint32_t p) {
  const size_t k = count_hydrogen_neighbours(m, p);
  double shift = k == 3 ? 0.9 : (k == 2 ? 1.3 : 1.5);
  for (const auto n : neighbours(m, p)) {
    const uint8_t z = element_of(m, n);
    if (z != 1 && delta_en(z) > 0.3) shift += 0.8 * delta_en(z);
    if (z == 6 && has_double_bond_to_oxygen(m, n)) shift += 0.5;
  }
  const char* kind = k > 2 ? "methyl" : (k == 2 ? "methylene" : "methine");
  return {fmt::format("sp3_{}", kind), shift, 0.75};
}

ShiftEstimate carbon_h(const Molecule& m, uint32_t h, uint32_t p) {
  if (has_aromatic_bond(m, p)) {
    double shift = 7.27;
    for (const auto n : neighbours(m, p))
      if (n != h) shift += 0.3 * delta_en(element_of(m, n));
    return {"aromatic_C-H", shift, 0.8};
  }
  switch (m.graph.atom(p).hybridization) {
    case Hybridization::SP:
      return {"alkyne_C-H", 2.5, 0.75};
    case Hybridization::SP2: {
      if (has_double_bond_to_oxygen(m, p)) return {"aldehyde_C-H", 9.5, 0.82};
      double shift = 5.25;
      for (const auto n : neighbours(m, p))
        if (n != h) shift += 0.5 * delta_en(element_of(m, n));
      return {"alkene_C-H", shift, 0.7};
    }
    case Hybridization::SP3:
      return sp3_ch(m, p);
    default:
      return {"unknown_C-H", 1.5, 0.4};
  }
}

ShiftEstimate oxygen_h(const Molecule& m, uint32_t p) {
  const auto around = neighbours(m, p);
  for (const auto n : around)
    if (element_of(m, n) == 6 && has_double_bond_to_oxygen(m, n)) return {"carboxylic_acid_O-H", 11.0, 0.7};
  for (const auto n : around)
    if (element_of(m, n) == 6 && has_aromatic_bond(m, n)) return {"phenol_O-H", 5.5, 0.6};
  return {"alcohol_O-H", 2.5, 0.55};
}

}  // namespace

double pauling_electronegativity(uint8_t element) {
  for (const auto& row : kPauling)
    if (row.z == element) return row.en;
  return 2.0;
}

double isotope_shift_offset(Nucleus nucleus, double shift) {
  for (const auto& row : kIsotopeOffsets)
    if (row.nucleus == nucleus.value()) return shift + row.offset_ppm;
  return shift;
}

size_t count_hydrogen_neighbours(const Molecule& molecule, uint32_t atom) {
  size_t n = 0;
  molecule.graph.for_each_incident(atom, [&](MolGraph::Index, MolGraph::Index other) {
    n += molecule.graph.atom(other).element == 1 ? 1 : 0;
  });
  return n;
}

std::vector<uint8_t> heavy_neighbour_elements(const Molecule& molecule, uint32_t atom) {
  std::vector<uint8_t> out;
  molecule.graph.for_each_incident(atom, [&](MolGraph::Index, MolGraph::Index other) {
    const uint8_t z = molecule.graph.atom(other).element;
    if (z != 1) out.push_back(z);
  });
  return out;
}

ShiftEstimate predict_h1_shift(const Molecule& m, uint32_t h) {
  const auto around = neighbours(m, h);
  if (around.empty()) return {"isolated_hydrogen", 0.0, 0.3};
  const uint32_t p = around.front();
  switch (element_of(m, p)) {
    case 8:
      return oxygen_h(m, p);
    case 16:
      return {"thiol_S-H", 1.8, 0.5};
    case 6:
      return carbon_h(m, h, p);
    case 7:
      if (has_aromatic_bond(m, p)) return {"aromatic_N-H", 8.5, 0.55};
      if (count_hydrogen_neighbours(m, p) == 1) return {"secondary_amine_N-H", 2.2, 0.5};
      return {"primary_amine_N-H", 1.5, 0.5};
    default:
      return {"other_X-H", 2.0, 0.3};
  }
}

ShiftEstimate predict_b11_shift(const Molecule& m, uint32_t b) {
  const auto heavy = heavy_neighbour_elements(m, b);
  const size_t n_f = detail::count_heavy(heavy, 9), n_o = detail::count_heavy(heavy, 8),
               n_c = detail::count_heavy(heavy, 6);
  const size_t n_h = count_hydrogen_neighbours(m, b);
  if (n_f >= 3) return {"BF3", 0.0, 0.65};
  if (n_o >= 2) return {"boronic_acid_B(OH)2", 20.0, 0.55};
  if (n_h == 0 && n_c >= 2) return {"triorganoborane_BR3", 70.0, 0.5};
  if (n_h <= 1) return {"other_B", 30.0, 0.4};
  return {"borohydride_BH", -20.0, 0.5};
}

ShiftEstimate predict_n15_shift(const Molecule& m, uint32_t a) {
  const size_t n_heavy = heavy_neighbour_elements(m, a).size();
  const size_t n_h = count_hydrogen_neighbours(m, a);
  if (has_aromatic_bond(m, a)) return {"aromatic_N", 310.0, 0.55};
  if (has_double_bond(m, a)) return {"imine_N=C", 320.0, 0.5};
  if (n_h == 1) return {"secondary_amine_N", 50.0, 0.5};
  if (n_h >= 2) return {"primary_amine_N", 20.0, 0.55};
  if (n_heavy < 3) return {"other_N", 30.0, 0.4};
  return {"tertiary_amine_N", 40.0, 0.55};
}

ShiftEstimate predict_atom_shift(const Molecule& m, uint32_t atom, Nucleus nucleus) {
  switch (nucleus.value()) {
    case Nucleus::H1:
      return predict_h1_shift(m, atom);
    case Nucleus::H2:
    case Nucleus::H3:
      return relative(predict_h1_shift(m, atom), nucleus, 0.92);
    case Nucleus::B11:
      return predict_b11_shift(m, atom);
    case Nucleus::B10:
      return relative(predict_b11_shift(m, atom), nucleus, 0.85);
    case Nucleus::N15:
      return predict_n15_shift(m, atom);
    case Nucleus::N14:
      return relative(predict_n15_shift(m, atom), nucleus, 0.85);
    case Nucleus::C13:
      return predict_c13_shift(m, atom);
    case Nucleus::O17:
      return predict_o17_shift(m, atom);
    case Nucleus::F19:
      return predict_f19_shift(m, atom);
    case Nucleus::Si29:
      return predict_si29_shift(m, atom);
    case Nucleus::P31:
      return predict_p31_shift(m, atom);
    case Nucleus::S33:
      return predict_s33_shift(m, atom);
    case Nucleus::Se77:
      return predict_se77_shift(m, atom);
    default:
      return predict_generic_shift(m, atom, nucleus);
  }
}

std::vector<ChemicalShift> predict_shifts_for_nucleus(const Molecule& m, Nucleus nucleus) {
  std::vector<ChemicalShift> out;
  const uint8_t z = nucleus.atomic_number();
  for (size_t i = 0; i < m.graph.atom_count(); ++i) {
    if (m.graph.atom(i).element != z) continue;
    auto estimate = predict_atom_shift(m, static_cast<uint32_t>(i), nucleus);
    out.push_back({i, z, estimate.shift_ppm, std::move(estimate.environment), estimate.confidence});
  }
  return out;
}

NmrShiftResult predict_all_shifts(const Molecule& m) {
  NmrShiftResult result;
  std::map<size_t, NucleusShiftSeries> others;  // by nucleus ordinal
  for (size_t i = 0; i < m.graph.atom_count(); ++i) {
    const uint8_t z = m.graph.atom(i).element;
    const auto nucleus = Nucleus::default_for_element(z);
    if (!nucleus) continue;
    auto estimate = predict_atom_shift(m, static_cast<uint32_t>(i), *nucleus);
    ChemicalShift shift{i, z, estimate.shift_ppm, std::move(estimate.environment), estimate.confidence};
    std::vector<ChemicalShift>* series = nullptr;
    switch (nucleus->value()) {
      case Nucleus::H1: series = &result.h_shifts; break;
      case Nucleus::C13: series = &result.c_shifts; break;
      case Nucleus::F19: series = &result.f_shifts; break;
      case Nucleus::P31: series = &result.p_shifts; break;
      case Nucleus::N15: series = &result.n_shifts; break;
      case Nucleus::B11: series = &result.b_shifts; break;
      case Nucleus::Si29: series = &result.si_shifts; break;
      case Nucleus::Se77: series = &result.se_shifts; break;
      case Nucleus::O17: series = &result.o_shifts; break;
      case Nucleus::S33: series = &result.s_shifts; break;
      default: {
        auto& entry = others[nucleus->ordinal()];
        if (entry.nucleus.empty()) entry.nucleus = nucleus->label();
        series = &entry.shifts;
      }
    }
    series->push_back(std::move(shift));
  }
  for (auto& [ordinal, series] : others) result.other_shifts.push_back(std::move(series));
  result.notes = {
      "Chemical shifts predicted using empirical additivity rules based on local atomic environment.",
      "¹H and ¹³C remain the main accuracy targets. Other nuclei use fast relative inference intended for screening "
      "and trend inspection.",
      fmt::format("Representative nuclei are exported through legacy fields plus other_shifts. Full per-nucleus access "
                  "is available for {} nuclei.",
                  Nucleus::kCount),
      "Quadrupolar nuclei are treated as quick relative estimates only; relative intensities and isotope abundances "
      "are not modeled in this path.",
  };
  return result;
}

}  // namespace tessanor::spectra::nmr::shifts
