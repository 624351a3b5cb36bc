#pragma once
// Per-element constants of the distance bounds.
#include <cstdint>

namespace tessanor::geometry::distgeom::bounds::params {

// Bond radii (Å) by hybridization: the UFF atom-type radii of Rappé, Casewit,
// Colwell, Goddard & Skiff, J. Am. Chem. Soc. 114, 10024 (1992); elements not
// listed use the covalent radius of the element table.
struct BondRadiusRow {
  uint8_t element;
  double sp, sp2_conjugated, sp2, other;  // other: SP3, SP3D, SP3D2, Unknown
};
inline constexpr BondRadiusRow kBondRadii[] = {
    {1, 0.354, 0.354, 0.354, 0.354},   // H
    {6, 0.706, 0.729, 0.732, 0.757},   // C
    {7, 0.656, 0.699, 0.685, 0.700},   // N
    {8, 0.639, 0.680, 0.634, 0.658},   // O
    {9, 0.668, 0.668, 0.668, 0.668},   // F
    {15, 1.075, 1.075, 1.075, 1.075},  // P
    {16, 1.047, 1.077, 0.854, 1.047},  // S
    {17, 1.044, 1.044, 1.044, 1.044},  // Cl
    {35, 1.218, 1.218, 1.218, 1.218},  // Br
    {53, 1.39, 1.39, 1.39, 1.39},      // I
};

// GMP electronegativities of UFF (same source), for the bond-polarity
// shortening of the bond length; 5.0 for every other element.
struct ElectronegativityRow {
  uint8_t element;
  double chi;
};
inline constexpr ElectronegativityRow kElectronegativity[] = {
    {1, 4.528},  {5, 5.11},   {6, 5.343},  {7, 6.899},  {8, 8.741},  {9, 10.874},
    {14, 4.168}, {15, 5.463}, {16, 6.928}, {17, 8.564}, {35, 7.79},  {53, 6.822},
};
inline constexpr double kDefaultElectronegativity = 5.0;

// Bond lengths (Å) at a bent S with two double bonds and a lone pair (SO2,
// R-N=S=O, R-N=S=N-R), where the radius formula gives 0.14 Å too long an S=O
// (its two partners read as conjugation and take the conjugated S radius) and
// the unconjugated radius 0.12 Å too short an S=N. From the gas-phase
// structures: SO2 S=O 1.431 (Y. Morino, Y. Kikuchi, S. Saito, E. Hirota,
// J. Mol. Spectrosc. 13, 95 (1964)); HNSO S=O 1.451, N=S 1.512 (W. H.
// Kirchhoff, J. Am. Chem. Soc. 91, 2437 (1969)); GFN2-xTB minima of the
// sulfinylamines and sulfur diimides give S=O 1.45-1.47 and S=N 1.51-1.56
// (scripts/embed_sp_centre_measure.py). The ring N=S=N of a
// 2,1,3-benzothiadiazole (1.61-1.62 Å, nearer a single bond) keeps the
// formula, which gives it.
inline constexpr double kBentSulfurOxygenLength = 1.45;
inline constexpr double kBentSulfurNitrogenLength = 1.53;

// Van der Waals radii (Å), after A. Bondi, J. Phys. Chem. 68, 441 (1964), as
// commonly tabulated for cheminformatics; 2.0 for every other element.
struct VdwRadiusRow {
  uint8_t element;
  double radius;
};
inline constexpr VdwRadiusRow kVdwRadii[] = {
    {1, 1.2},   {2, 1.4},   {3, 1.82},  {4, 1.53},  {5, 1.92},  {6, 1.7},   {7, 1.6},
    {8, 1.55},  {9, 1.5},   {10, 1.54}, {11, 2.27}, {12, 1.73}, {14, 2.1},  {15, 1.8},
    {16, 1.8},  {17, 1.8},  {18, 1.88}, {35, 1.9},  {53, 2.1},
};
inline constexpr double kDefaultVdwRadius = 2.0;

}  // namespace tessanor::geometry::distgeom::bounds::params
