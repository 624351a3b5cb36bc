// Tight-binding element tables.
#include "qm/xtb/params.hpp"

#include "base/platform/units.hpp"

namespace tessanor::qm::xtb {

namespace units = base::platform::units::tight_binding;
namespace {

using base::platform::units::kAngstromToBohr;

// The library's own tight-binding parameters: valence level energies and
// Slater exponents in the extended-Hückel tradition (Hoffmann, J. Chem. Phys.
// 39, 1397 (1963); Alvarez's tabulation), hardnesses after Parr and Pearson
// (J. Am. Chem. Soc. 105, 7512 (1983)), Pauling electronegativities and
// covalent radii. Columns: z, symbol, e_s, e_p, e_d, zeta_s, zeta_p, zeta_d,
// eta, electronegativity, r_cov, ref_coordination, n_valence.
constexpr XtbParams kXtbTable[] = {
    {1, "H", -10.707, 0.0, 0.0, 1.23, 0.0, 0.0, 7.461, 2.2, 0.32, 1.0, 1},
    {5, "B", -13.17, -6.48, 0.0, 1.596, 1.307, 0.0, 4.01, 2.04, 0.85, 3.0, 3},
    {6, "C", -13.97, -5.195, 0.0, 1.739, 1.419, 0.0, 5.343, 2.55, 0.77, 3.0, 4},
    {7, "N", -14.12, -5.32, 0.0, 1.95, 1.59, 0.0, 6.899, 3.04, 0.71, 3.0, 5},
    {8, "O", -17.28, -8.59, 0.0, 2.227, 1.856, 0.0, 8.21, 3.44, 0.66, 2.0, 6},
    {9, "F", -20.01, -11.47, 0.0, 2.49, 2.1, 0.0, 10.874, 3.98, 0.64, 1.0, 7},
    {14, "Si", -10.32, -4.105, 0.0, 1.634, 1.288, 0.0, 3.38, 1.9, 1.17, 4.0, 4},
    {15, "P", -12.55, -5.06, 0.0, 1.88, 1.49, 0.0, 4.88, 2.19, 1.1, 3.0, 5},
    {16, "S", -13.3, -6.89, 0.0, 2.02, 1.67, 0.0, 4.563, 2.58, 1.04, 2.0, 6},
    {17, "Cl", -15.03, -8.11, 0.0, 2.18, 1.85, 0.0, 5.852, 3.16, 0.99, 1.0, 7},
    {35, "Br", -13.1, -7.38, 0.0, 2.44, 2.01, 0.0, 5.012, 2.96, 1.14, 1.0, 7},
    {53, "I", -11.48, -6.25, 0.0, 2.68, 2.19, 0.0, 4.18, 2.66, 1.33, 1.0, 7},
    {22, "Ti", -8.97, -5.44, -10.81, 1.075, 1.075, 4.55, 3.4, 1.54, 1.36, 6.0, 4},
    {24, "Cr", -8.66, -5.24, -11.22, 1.7, 1.7, 4.95, 3.72, 1.66, 1.27, 6.0, 6},
    {25, "Mn", -9.75, -5.89, -11.67, 1.8, 1.8, 5.15, 3.72, 1.55, 1.39, 6.0, 7},
    {26, "Fe", -9.1, -5.32, -12.6, 1.9, 1.9, 5.35, 3.96, 1.83, 1.25, 6.0, 8},
    {27, "Co", -9.21, -5.29, -13.18, 2.0, 2.0, 5.55, 4.105, 1.88, 1.26, 6.0, 9},
    {28, "Ni", -10.95, -6.27, -13.49, 2.1, 2.1, 5.75, 4.295, 1.91, 1.21, 4.0, 10},
    {29, "Cu", -11.4, -6.06, -14.0, 2.2, 2.2, 5.95, 4.2, 1.9, 1.38, 4.0, 11},
    {30, "Zn", -12.41, -6.53, -17.99, 2.01, 2.01, 6.15, 4.87, 1.65, 1.31, 4.0, 12},
    {44, "Ru", -10.4, -6.87, -14.9, 1.9, 1.9, 5.38, 3.5, 2.2, 1.26, 6.0, 8},
    {46, "Pd", -7.32, -3.75, -12.02, 2.19, 2.19, 5.983, 3.89, 2.2, 1.31, 4.0, 10},
    {47, "Ag", -6.27, -3.97, -14.58, 2.242, 2.242, 6.07, 3.14, 1.93, 1.53, 4.0, 11},
    {78, "Pt", -9.077, -5.475, -12.59, 2.55, 2.55, 6.013, 4.36, 2.28, 1.28, 4.0, 10},
    {79, "Au", -10.92, -5.55, -15.07, 2.6, 2.6, 6.163, 5.01, 2.54, 1.44, 4.0, 11},};

// Inverts a parameter table at compile time, so that slot z holds the row position of element z,
// or -1 where the table has no row. Rows may stand in any order, as titanium after iodine shows:
// iron, the sixteenth row, gives index[26] = 15. If two rows shared a z, the later one would win.
template <class Record, size_t N>
constexpr std::array<int8_t, 256> index_by_z(const Record (&table)[N]) {
  std::array<int8_t, 256> index{};
  // Zero is a valid position (hydrogen's row), so a zero-filled index would turn every absent
  // element into hydrogen.
  index.fill(-1);
  // The narrow type holds positions up to 127, which bounds the number of rows a table may have;
  // this one has 25.
  for (size_t i = 0; i < N; ++i) index[table[i].z] = static_cast<int8_t>(i);
  return index;
}

// Being constexpr, the index is ready before any dynamic initialisation runs, so lookups from
// other static initialisers work.
constexpr auto kXtbIndex = index_by_z(kXtbTable);

}  // namespace

// A uint8_t cannot exceed 255 and the index has 256 slots, so no range check is needed. The
// pointer refers to the static table: it stays valid for the whole run and the caller must not
// free it. Helium (z = 2) has no row and yields nullptr.
const XtbParams* xtb_params(uint8_t z) {
  const int8_t i = kXtbIndex[z];
  return i < 0 ? nullptr : &kXtbTable[i];
}

}  // namespace tessanor::qm::xtb
