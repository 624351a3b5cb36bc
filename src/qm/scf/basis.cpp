#include "qm/scf/basis.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/platform/units.hpp"
#include "qm/scf/constants.hpp"

namespace tessanor::qm::scf {

QmMolecule QmMolecule::create(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom,
                              int32_t charge) {
  QmMolecule m;
  m.elements.assign(elements.begin(), elements.end());
  m.positions.reserve(positions_angstrom.size());
  for (const auto& p : positions_angstrom)
    m.positions.push_back({p[0] * base::platform::units::kAngstromToBohr, p[1] * base::platform::units::kAngstromToBohr,
                           p[2] * base::platform::units::kAngstromToBohr});
  m.charge = charge;
  m.multiplicity = 1;
  return m;
}

namespace basis {
namespace {

using Triple = std::array<double, 3>;

// STO-3G contraction coefficients of the first-row shells (Hehre, Stewart,
// Pople, J. Chem. Phys. 51, 2657 (1969)).
constexpr Triple k1s{0.15432897, 0.53532814, 0.44463454};
constexpr Triple k2s{-0.09996723, 0.39951283, 0.70011547};
constexpr Triple k2p{0.15591627, 0.60768372, 0.39195739};
// The second-row elements carry the 1s, 2sp and 3sp sets of Hehre,
// Ditchfield, Stewart, Pople, J. Chem. Phys. 52, 2769 (1970), to the digits
// published there; the 3sp set is a contraction of its own.
constexpr Triple k1s_row2{0.1543289673, 0.5353281423, 0.4446345422};
constexpr Triple k2s_row2{-0.09996722919, 0.3995128261, 0.7001154689};
constexpr Triple k2p_row2{0.155916275, 0.6076837186, 0.3919573931};
constexpr Triple k3s_row2{-0.219620369, 0.2255954336, 0.900398426};
constexpr Triple k3p_row2{0.01058760429, 0.5951670053, 0.462001012};

// Exponents per element: 1s, 2sp, 3sp (absent shells zero-length), with the
// coefficient sets of the row.
struct ElementRow {
  uint8_t z;
  uint8_t n_levels;  // 1: 1s; 2: 1s 2sp; 3: 1s 2sp 3sp
  Triple e1s, e2sp, e3sp;
  const Triple *c1s, *c2s, *c2p, *c3s, *c3p;
};

// STO-3G exponents (Hehre, Stewart, Pople 1969; Hehre, Ditchfield, Stewart,
// Pople 1970).
constexpr std::array<ElementRow, 9> kRows{{
    {1, 1, {3.42525091, 0.62391373, 0.1688554}, {}, {}, &k1s, nullptr, nullptr, nullptr, nullptr},  // H
    {2, 1, {6.36242139, 1.158923, 0.31364979}, {}, {}, &k1s, nullptr, nullptr, nullptr, nullptr},   // He
    {6, 2, {71.616837, 13.045096, 3.5305122}, {2.9412494, 0.6834831, 0.2222899}, {}, &k1s, &k2s, &k2p, nullptr,
     nullptr},  // C
    {7, 2, {99.106169, 18.052312, 4.8856602}, {3.7804559, 0.8784966, 0.2857144}, {}, &k1s, &k2s, &k2p, nullptr,
     nullptr},  // N
    {8, 2, {130.70932, 23.808861, 6.4436083}, {5.0331513, 1.1695961, 0.380389}, {}, &k1s, &k2s, &k2p, nullptr,
     nullptr},  // O
    {9, 2, {166.67913, 30.360812, 8.2168207}, {6.4648032, 1.5022812, 0.4885885}, {}, &k1s, &k2s, &k2p, nullptr,
     nullptr},  // F
    {15, 3, {468.3656378, 85.31338559, 23.08913156}, {28.03263958, 6.514182577, 2.118614352},
     {1.743103231, 0.4863213771, 0.1903428909}, &k1s_row2, &k2s_row2, &k2p_row2, &k3s_row2, &k3p_row2},  // P
    {16, 3, {533.1257359, 97.1095183, 26.28162542}, {33.32975173, 7.745117521, 2.518952599},
     {2.029194274, 0.5661400518, 0.2215833792}, &k1s_row2, &k2s_row2, &k2p_row2, &k3s_row2, &k3p_row2},  // S
    {17, 3, {601.3456136, 109.5358542, 29.64467686}, {38.96041889, 9.053563477, 2.944499834},
     {2.129386495, 0.5940934274, 0.232524141}, &k1s_row2, &k2s_row2, &k2p_row2, &k3s_row2, &k3p_row2},  // Cl
}};

const ElementRow* find_row(uint8_t z) {
  for (const auto& r : kRows)
    if (r.z == z) return &r;
  return nullptr;
}

std::vector<Primitive> primitives(const Triple& exponents, const Triple& coefficients) {
  return {{exponents[0], coefficients[0]}, {exponents[1], coefficients[1]}, {exponents[2], coefficients[2]}};
}

std::vector<BasisShell> shells_of(uint8_t z, size_t atom, const Vec3& center) {
  std::vector<BasisShell> out;
  const auto add = [&](const Triple& e, const Triple& c, uint32_t l) {
    out.push_back(BasisShell{primitives(e, c), atom, center, l});
  };
  if (const ElementRow* row = find_row(z)) {
    add(row->e1s, *row->c1s, 0);
    if (row->n_levels >= 2) {
      add(row->e2sp, *row->c2s, 0);
      add(row->e2sp, *row->c2p, 1);
    }
    if (row->n_levels >= 3) {
      add(row->e3sp, *row->c3s, 0);
      add(row->e3sp, *row->c3p, 1);
    }
    return out;
  }
  // Hydrogen-like fallback: hydrogen's exponents scaled by Z/4, written as
  // s·(s·α) with s = √Z/2 so that Z = 4 reproduces hydrogen exactly.
  const double s = 0.5 * std::sqrt(static_cast<double>(z));
  const Triple& h = kRows[0].e1s;
  add({s * (s * h[0]), s * (s * h[1]), s * (s * h[2])}, k1s, 0);
  return out;
}

}  // namespace

bool has_sto3g_entry(uint8_t z) { return find_row(z) != nullptr; }

std::vector<uint8_t> sto3g_table_elements() {
  std::vector<uint8_t> out;
  for (const auto& r : kRows) out.push_back(r.z);
  return out;
}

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
        for (const auto& [lx, ly, lz] : {std::array<uint32_t, 3>{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}) {
          set.functions.push_back(BasisFunction{sh.primitives, a, sh.center, lx, ly, lz, 1});
          set.function_atom.push_back(a);
        }
      }
    }
    for (auto& sh : shells) set.shells.push_back(std::move(sh));
  }
  set.n_basis = set.functions.size();
  return set;
}

}  // namespace basis
}  // namespace tessanor::qm::scf
