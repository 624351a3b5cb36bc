/*
 * Builds an STO-3G Gaussian basis for a list of atoms, along with the molecule record that keeps
 * positions in bohr. For each atom in turn, the element's exponents are paired with contraction
 * coefficients shared by all elements to form shells, and the shells are then expanded into
 * Cartesian functions. An element without a table row gets one scaled 1s shell instead of an
 * error, so a caller who wants only tabulated elements must ask beforehand. The basis builder
 * copies positions unconverted: they must already be in bohr, as the molecule record holds them.
 */
#include "scf/basis.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "scf/constants.hpp"

namespace tessanor::scf {

// The multiplicity is set to 1 whatever the charge or electron count. Elements and positions are
// copied independently, so equal lengths are up to the caller.
QmMolecule QmMolecule::create(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom,
                              int32_t charge) {
  QmMolecule m;
  m.elements.assign(elements.begin(), elements.end());
  m.positions.reserve(positions_angstrom.size());
  for (const auto& p : positions_angstrom)
    m.positions.push_back({p[0] * kAngstromToBohr, p[1] * kAngstromToBohr, p[2] * kAngstromToBohr});
  m.charge = charge;
  m.multiplicity = 1;
  return m;
}

namespace basis {
namespace {

using Triple = std::array<double, 3>;

// STO-3G contraction coefficients (Hehre, Stewart, Pople, J. Chem. Phys. 51,
// 2657 (1969)); the 3s/3p shells reuse the 2s/2p sets.
constexpr Triple k1s{0.15432897, 0.53532814, 0.44463454};
// The negative coefficient on the tightest primitive gives the 2s function its radial node.
constexpr Triple k2s{-0.09996723, 0.39951283, 0.70011547};
// Goes with the same exponents as k2s; only the coefficients tell the s and p parts of an sp level
// apart.
constexpr Triple k2p{0.15591627, 0.60768372, 0.39195739};

// Exponents per element: 1s, 2sp, 3sp (absent shells zero-length).
struct ElementRow {
  uint8_t z;
  // Decides which triples shells_of reads; those beyond it are all zeros and must not become
  // shells.
  uint8_t n_levels;  // 1: 1s; 2: 1s 2sp; 3: 1s 2sp 3sp
  Triple e1s, e2sp, e3sp;
};

// STO-3G exponents (Hehre, Stewart, Pople 1969; Hehre, Ditchfield, Stewart,
// Pople, J. Chem. Phys. 52, 2769 (1970)). Hydrogen's middle exponent is this
// library's own value 0.62353014.
constexpr std::array<ElementRow, 9> kRows{{
    {1, 1, {3.42525091, 0.62353014, 0.1688554}, {}, {}},                                                      // H
    {2, 1, {6.36242139, 1.158923, 0.31364979}, {}, {}},                                                       // He
    {6, 2, {71.616837, 13.045096, 3.5305122}, {2.9412494, 0.6834831, 0.2222899}, {}},                        // C
    {7, 2, {99.106169, 18.052312, 4.8856602}, {3.7804559, 0.8784966, 0.2857144}, {}},                        // N
    {8, 2, {130.70932, 23.808861, 6.4436083}, {5.0331513, 1.1695961, 0.380389}, {}},                         // O
    {9, 2, {166.67913, 30.360812, 8.2168207}, {6.4648032, 1.5022812, 0.4885885}, {}},                        // F
    {15, 3, {508.29131, 92.589137, 25.057173}, {18.517249, 4.3042216, 1.3999967},
     {1.5636788, 0.3636865, 0.1182852}},                                                                      // P
    {16, 3, {598.64268, 109.04668, 29.512109}, {22.156468, 5.148559, 1.6744143}, {1.8057908, 0.419884, 0.1365533}},  // S
    {17, 3, {696.40852, 126.8888, 34.339908}, {25.967053, 6.0340609, 1.9623581}, {2.1440721, 0.4984141, 0.1620859}},  // Cl
}};

const ElementRow* find_row(uint8_t z) {
  for (const auto& r : kRows)
    if (r.z == z) return &r;
  return nullptr;
}

std::vector<Primitive> primitives(const Triple& exponents, const Triple& coefficients) {
  return {{exponents[0], coefficients[0]}, {exponents[1], coefficients[1]}, {exponents[2], coefficients[2]}};
}

// Emits shells in the order 1s, 2s, 2p, 3s, 3p, which fixes the numbering of the basis functions.
// Carbon gives three shells and chlorine five.
std::vector<BasisShell> shells_of(uint8_t z, size_t atom, const Vec3& center) {
  std::vector<BasisShell> out;
  const auto add = [&](const Triple& e, const Triple& c, uint32_t l) {
    out.push_back(BasisShell{primitives(e, c), atom, center, l});
  };
  if (const ElementRow* row = find_row(z)) {
    add(row->e1s, k1s, 0);
    if (row->n_levels >= 2) {
      add(row->e2sp, k2s, 0);
      add(row->e2sp, k2p, 1);
    }
    if (row->n_levels >= 3) {
      add(row->e3sp, k2s, 0);
      add(row->e3sp, k2p, 1);
    }
    return out;
  }
  // Hydrogen-like fallback: hydrogen's exponents scaled by Z/4, written as
  // s·(s·α) with s = √Z/2 so that Z = 4 reproduces hydrogen exactly.
  const double s = 0.5 * std::sqrt(static_cast<double>(z));
  // Relies on hydrogen staying the first row of the table.
  const Triple& h = kRows[0].e1s;
  add({s * (s * h[0]), s * (s * h[1]), s * (s * h[2])}, k1s, 0);
  return out;
}

}  // namespace

// False means build_sto3g_basis would use the hydrogen-like fallback for this element.
bool has_sto3g_entry(uint8_t z) { return find_row(z) != nullptr; }

std::vector<uint8_t> sto3g_table_elements() {
  std::vector<uint8_t> out;
  for (const auto& r : kRows) out.push_back(r.z);
  return out;
}

// Atoms beyond the shorter of the two spans are ignored. Entry i of function_atom names the atom
// of functions[i], so both lists must grow together.
BasisSet build_sto3g_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  BasisSet set;
  const size_t n_atoms = std::min(elements.size(), positions.size());
  for (size_t a = 0; a < n_atoms; ++a) {
    auto shells = shells_of(elements[a], a, positions[a]);
    for (const auto& sh : shells) {
      if (sh.l == 0) {
        set.functions.push_back(BasisFunction{sh.primitives, a, sh.center, 0, 0, 0, 0});
        set.function_atom.push_back(a);
      } else {
        // One function per Cartesian direction, in the order x, y, z. Carbon therefore adds 1s,
        // 2s, 2px, 2py, 2pz, and methane has 5 + 4 = 9 functions.
        for (const auto& [lx, ly, lz] : {std::array<uint32_t, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
          set.functions.push_back(BasisFunction{sh.primitives, a, sh.center, lx, ly, lz, 1});
          set.function_atom.push_back(a);
        }
      }
    }
    // Moved only after the loop above has copied each shell's primitives into its functions.
    for (auto& sh : shells) set.shells.push_back(std::move(sh));
  }
  set.n_basis = set.functions.size();
  return set;
}

}  // namespace basis
}  // namespace tessanor::scf
