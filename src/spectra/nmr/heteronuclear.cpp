// The class rules of 13C, 17O, 19F, 29Si, 31P, 33S and 77Se, and the
// parametrised generic rule of every other nucleus.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "spectra/nmr/shift_terms.hpp"
#include "spectra/nmr/shifts.hpp"

namespace tessanor::spectra::nmr::shifts {
namespace {

using detail::count_heavy;
using detail::delta_en;
using detail::element_of;
using detail::has_aromatic_bond;
using detail::has_double_bond;
using detail::has_double_bond_to_oxygen;
using detail::neighbours;

ShiftEstimate carbonyl_carbon(const Molecule& m, uint32_t c) {
  const auto around = neighbours(m, c);
  for (const auto n : around)
    if (element_of(m, n) == 8 && count_hydrogen_neighbours(m, n) > 0) return {"carboxylic_acid_C", 175.0, 0.75};
  for (const auto n : around)
    if (element_of(m, n) == 7) return {"amide_C=O", 170.0, 0.72};
  if (count_hydrogen_neighbours(m, c) > 0) return {"aldehyde_C=O", 200.0, 0.75};
  // Esters have no O-H and land here with the ketones.
  return {"ketone_C=O", 205.0, 0.73};
}

double aromatic_carbon_increment(uint8_t z) {
  switch (z) {
    case 7: return 5.0;
    case 8: return -10.0;
    case 9: return -5.0;
    case 17: return 2.0;
    case 35: return 3.0;
    default: return 0.0;
  }
}

ShiftEstimate sp3_carbon(const Molecule& m, uint32_t c) {
  const auto heavy = heavy_neighbour_elements(m, c);
  const size_t n = heavy.size();
  double shift = 20.0 + 8.0 * (static_cast<double>(n) - 1.0);
  for (const uint8_t z : heavy)
    if (delta_en(z) > 0.3) shift += 10.0 * delta_en(z);
  shift = std::clamp(shift, 0.0, 80.0);
  const char* label = n <= 1 ? "methyl_C" : (n == 2 ? "methylene_C" : (n == 3 ? "methine_C" : "quaternary_C"));
  return {label, shift, 0.7};
}

struct GenericRow {
  Nucleus::Value nucleus;
  double lo, hi, f, base, confidence;
};

// Range, scale factor, base shift and confidence of the relative estimate of
// each nucleus without a class rule set.
constexpr std::array<GenericRow, 71> kGeneric{{
    {Nucleus::He3, -50.0, 50.0, 0.05, 0.0, 0.38},
    {Nucleus::Li6, -80.0, 80.0, 0.03, 0.0, 0.28},
    {Nucleus::Li7, -80.0, 80.0, 0.03, 0.0, 0.28},
    {Nucleus::Na23, -80.0, 80.0, 0.03, 0.0, 0.28},
    {Nucleus::Be9, -100.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::Mg25, -100.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::Ca43, -100.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::Sr87, -100.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::Al27, -50.0, 120.0, 0.03, 35.0, 0.28},
    {Nucleus::Cl35, -1000.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::Cl37, -1000.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::K39, -200.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::K40, -200.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::K41, -200.0, 200.0, 0.03, 0.0, 0.28},
    {Nucleus::Sc45, -2500.0, 2500.0, 0.03, 0.0, 0.28},
    {Nucleus::Ti47, -2500.0, 2500.0, 0.03, 0.0, 0.28},
    {Nucleus::Ti49, -2500.0, 2500.0, 0.03, 0.0, 0.28},
    {Nucleus::V50, -2500.0, 2500.0, 0.03, 0.0, 0.28},
    {Nucleus::V51, -2500.0, 2500.0, 0.03, 0.0, 0.28},
    {Nucleus::Cr53, -5000.0, 10000.0, 0.03, 1500.0, 0.28},
    {Nucleus::Fe57, -5000.0, 10000.0, 0.03, 1500.0, 0.28},
    {Nucleus::Co59, -5000.0, 10000.0, 0.03, 1500.0, 0.28},
    {Nucleus::Ni61, -5000.0, 10000.0, 0.03, 1500.0, 0.28},
    {Nucleus::Mn55, -5000.0, 10000.0, 0.03, 1500.0, 0.28},
    {Nucleus::Cu63, -1500.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::Cu65, -1500.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::Zn67, -1500.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::Ga69, -1500.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::Ga71, -1500.0, 1500.0, 0.03, 0.0, 0.28},
    {Nucleus::Ge73, -1500.0, 1500.0, 0.05, 100.0, 0.38},
    {Nucleus::As75, -1500.0, 1500.0, 0.03, 100.0, 0.28},
    {Nucleus::Br79, -2500.0, 5000.0, 0.03, 0.0, 0.28},
    {Nucleus::Br81, -2500.0, 5000.0, 0.03, 0.0, 0.28},
    {Nucleus::Rb85, -150.0, 250.0, 0.03, 0.0, 0.28},
    {Nucleus::Rb87, -150.0, 250.0, 0.03, 0.0, 0.28},
    {Nucleus::Cs133, -150.0, 250.0, 0.03, 0.0, 0.28},
    {Nucleus::Ba135, -150.0, 250.0, 0.03, 0.0, 0.28},
    {Nucleus::Ba137, -150.0, 250.0, 0.03, 0.0, 0.28},
    {Nucleus::Zr91, -4000.0, 4000.0, 0.03, 0.0, 0.28},
    {Nucleus::Nb93, -4000.0, 4000.0, 0.03, 0.0, 0.28},
    {Nucleus::Mo95, -4000.0, 4000.0, 0.03, 0.0, 0.28},
    {Nucleus::Mo97, -4000.0, 4000.0, 0.03, 0.0, 0.28},
    {Nucleus::Ru99, -6000.0, 6000.0, 0.03, -250.0, 0.28},
    {Nucleus::Ru101, -6000.0, 6000.0, 0.03, -250.0, 0.28},
    {Nucleus::Pd105, -6000.0, 6000.0, 0.03, -250.0, 0.28},
    {Nucleus::Rh103, -6000.0, 6000.0, 0.05, -250.0, 0.38},
    {Nucleus::Ag107, -2000.0, 2000.0, 0.05, 0.0, 0.38},
    {Nucleus::Ag109, -2000.0, 2000.0, 0.05, 0.0, 0.38},
    {Nucleus::Cd111, -1200.0, 1200.0, 0.05, 0.0, 0.38},
    {Nucleus::Cd113, -1200.0, 1200.0, 0.05, 0.0, 0.38},
    {Nucleus::In113, -1000.0, 1500.0, 0.03, 250.0, 0.28},
    {Nucleus::In115, -1000.0, 1500.0, 0.03, 250.0, 0.28},
    {Nucleus::Sn115, -2500.0, 1500.0, 0.05, -300.0, 0.38},
    {Nucleus::Sn117, -2500.0, 1500.0, 0.05, -300.0, 0.38},
    {Nucleus::Sn119, -2500.0, 1500.0, 0.05, -300.0, 0.38},
    {Nucleus::Sb121, -3000.0, 3000.0, 0.03, -150.0, 0.28},
    {Nucleus::Sb123, -3000.0, 3000.0, 0.03, -150.0, 0.28},
    {Nucleus::Te123, -2000.0, 3000.0, 0.05, 100.0, 0.38},
    {Nucleus::Te125, -2000.0, 3000.0, 0.05, 100.0, 0.38},
    {Nucleus::I127, -4000.0, 9000.0, 0.03, 0.0, 0.28},
    {Nucleus::Xe129, -500.0, 500.0, 0.05, 0.0, 0.38},
    {Nucleus::Xe131, -500.0, 500.0, 0.03, 0.0, 0.28},
    {Nucleus::W183, -4000.0, 2000.0, 0.03, -800.0, 0.28},
    {Nucleus::Pt195, -7000.0, 2000.0, 0.05, -3200.0, 0.38},
    {Nucleus::Au197, -2000.0, 8000.0, 0.03, 1200.0, 0.28},
    {Nucleus::Hg199, -4000.0, 4000.0, 0.05, -200.0, 0.38},
    {Nucleus::Hg201, -4000.0, 4000.0, 0.03, -200.0, 0.28},
    {Nucleus::Tl203, -3000.0, 2000.0, 0.05, 150.0, 0.38},
    {Nucleus::Tl205, -3000.0, 2000.0, 0.05, 150.0, 0.38},
    {Nucleus::Pb207, -6000.0, 6000.0, 0.05, 500.0, 0.38},
    {Nucleus::Bi209, -8000.0, 8000.0, 0.03, 1200.0, 0.28}
}};

// Nuclei not listed cannot reach here (each has a class rule); the first row
// is a defined answer all the same.
const GenericRow& generic_row(Nucleus nucleus) {
  for (const auto& row : kGeneric)
    if (row.nucleus == nucleus.value()) return row;
  return kGeneric.front();
}

}  // namespace

ShiftEstimate predict_c13_shift(const Molecule& m, uint32_t c) {
  if (has_double_bond_to_oxygen(m, c)) return carbonyl_carbon(m, c);
  if (has_aromatic_bond(m, c)) {
    double shift = 128.0;
    for (const auto n : neighbours(m, c)) shift += aromatic_carbon_increment(element_of(m, n));
    return {"aromatic_C", shift, 0.78};
  }
  switch (m.graph.atom(c).hybridization) {
    case Hybridization::SP:
      return {"alkyne_C", count_hydrogen_neighbours(m, c) > 0 ? 70.0 : 80.0, 0.7};
    case Hybridization::SP2: {
      double shift = 125.0;
      for (const auto n : neighbours(m, c)) shift += 8.0 * delta_en(element_of(m, n));
      return {"alkene_C", std::clamp(shift, 80.0, 165.0), 0.65};
    }
    case Hybridization::SP3:
      return sp3_carbon(m, c);
    default:
      return {"unknown_C", 30.0, 0.4};
  }
}

ShiftEstimate predict_o17_shift(const Molecule& m, uint32_t o) {
  if (has_double_bond(m, o)) return {"carbonyl_O=C", 550.0, 0.5};
  const size_t n_heavy = heavy_neighbour_elements(m, o).size();
  if (count_hydrogen_neighbours(m, o) >= 1 && n_heavy == 1) return {"alcohol_O-H", 0.0, 0.55};
  if (n_heavy >= 2) return {"ether_R-O-R", 50.0, 0.5};
  return {"other_O", 0.0, 0.4};
}

ShiftEstimate predict_f19_shift(const Molecule& m, uint32_t f) {
  const auto around = neighbours(m, f);
  if (around.empty()) return {"isolated_F", -100.0, 0.3};
  const uint32_t p = around.front();
  const bool p_is_carbon = element_of(m, p) == 6;
  if (has_aromatic_bond(m, p)) {
    if (!p_is_carbon) return {"other_X-F", -100.0, 0.4};
    double shift = -113.0;
    for (const auto n : neighbours(m, p))
      if (n != f) shift += -3.0 * delta_en(element_of(m, n));
    return {"aryl_C-F", shift, 0.65};
  }
  if (p_is_carbon) {
    size_t k = 0;
    for (const auto n : neighbours(m, p)) k += element_of(m, n) == 9 ? 1 : 0;
    if (k == 3) return {"sp3_CF3", -63.0, 0.6};
    if (k == 2) return {"sp3_CF2", -105.0, 0.6};
    return {"sp3_CHF", -170.0, 0.6};
  }
  return {"other_X-F", -100.0, 0.4};
}

ShiftEstimate predict_si29_shift(const Molecule& m, uint32_t s) {
  const auto heavy = heavy_neighbour_elements(m, s);
  const size_t n_c = count_heavy(heavy, 6), n_o = count_heavy(heavy, 8), n_cl = count_heavy(heavy, 17);
  if (n_c == 4) return {"tetraalkylsilane_SiR4", 0.0, 0.65};
  if (n_o >= 4) return {"silicate_SiO4", -110.0, 0.55};
  if (n_o >= 2) return {"alkoxysilane_Si(OR)2", -50.0, 0.5};
  if (n_cl >= 1) return {"chlorosilane", 10.0 * static_cast<double>(n_cl), 0.5};
  if (n_o == 0 || n_c == 0) return {"other_Si", 0.0, 0.4};
  return {"organosiloxane", -20.0, 0.5};
}

ShiftEstimate predict_p31_shift(const Molecule& m, uint32_t a) {
  const auto heavy = heavy_neighbour_elements(m, a);
  const size_t n_o = count_heavy(heavy, 8), n_c = count_heavy(heavy, 6), n_n = count_heavy(heavy, 7);
  if (has_double_bond_to_oxygen(m, a)) {
    if (n_o >= 3) return {"phosphate_P=O", 0.0, 0.65};
    return {"phosphonate_P=O", 30.0, 0.6};
  }
  if (n_c >= 3) return {"trialkylphosphine", -20.0, 0.55};
  if (n_c >= 1 && n_o >= 1) return {"phosphite", 140.0, 0.55};
  if (n_n >= 1) return {"phosphoramide", 25.0, 0.5};
  return {"other_P", 0.0, 0.4};
}

ShiftEstimate predict_s33_shift(const Molecule& m, uint32_t a) {
  const auto heavy = heavy_neighbour_elements(m, a);
  const size_t n_o = count_heavy(heavy, 8), n_c = count_heavy(heavy, 6);
  const bool dbl = has_double_bond(m, a);
  if (n_o >= 3) return {"sulfonate_SO3", -10.0, 0.5};
  if (dbl && n_o == 2) return {"sulfone_SO2", 0.0, 0.5};
  if (dbl && n_o == 1) return {"sulfoxide_SO", 200.0, 0.45};
  if (dbl && n_o == 0) return {"thioketone_C=S", 300.0, 0.45};
  if (n_c >= 2) return {"dialkyl_sulfide", 20.0, 0.5};
  if (count_hydrogen_neighbours(m, a) >= 1) return {"thiol_SH", -10.0, 0.5};
  return {"other_S", 0.0, 0.4};
}

ShiftEstimate predict_se77_shift(const Molecule& m, uint32_t a) {
  const size_t n_c = count_heavy(heavy_neighbour_elements(m, a), 6);
  if (n_c >= 2) return {"dialkyl_selenide", 0.0, 0.5};
  if (count_hydrogen_neighbours(m, a) == 0) return {"other_Se", 200.0, 0.35};
  return {"selenol_SeH", -50.0, 0.45};
}

ShiftEstimate predict_generic_shift(const Molecule& m, uint32_t a, Nucleus nucleus) {
  const GenericRow& row = generic_row(nucleus);
  const double en_a = pauling_electronegativity(element_of(m, a));
  size_t n_heavy = 0, n_h = 0, n_hetero = 0, n_pi = 0, n_all = 0;
  double sum_z = 0.0, sum_delta = 0.0;
  bool aromatic = false;
  m.graph.for_each_incident(a, [&](MolGraph::Index e, MolGraph::Index other) {
    const uint8_t z = element_of(m, other);
    ++n_all;
    if (z == 1) {
      ++n_h;
    } else {
      ++n_heavy;
      if (z != 6) ++n_hetero;
    }
    sum_z += static_cast<double>(z);
    sum_delta += pauling_electronegativity(z) - en_a;
    const BondOrder order = m.graph.bond(e).order;
    if (order == BondOrder::Double || order == BondOrder::Triple) ++n_pi;
    if (order == BondOrder::Aromatic) aromatic = true;
  });
  const int q = m.graph.atom(a).formal_charge;
  const double mean_z = sum_z / static_cast<double>(n_all == 0 ? 1 : n_all);
  const double w = row.f * (row.hi - row.lo);
  auto d = [](size_t n) { return static_cast<double>(n); };
  double shift = row.base + 0.35 * w * sum_delta + 0.22 * w * d(n_hetero) + 0.2 * w * d(n_pi) +
                 0.08 * w * d(n_heavy) + 0.03 * w * d(n_h) + 0.45 * w * static_cast<double>(q);
  if (aromatic) shift += 0.25 * w;
  shift += 0.02 * w * (mean_z - static_cast<double>(nucleus.atomic_number()));
  shift = isotope_shift_offset(nucleus, shift);
  shift = std::clamp(shift, row.lo, row.hi);
  return {fmt::format("relative_{}_coord{}_hetero{}_pi{}_q{}", nucleus.element_symbol(), n_heavy, n_hetero, n_pi, q),
          shift, row.confidence};
}

}  // namespace tessanor::spectra::nmr::shifts
