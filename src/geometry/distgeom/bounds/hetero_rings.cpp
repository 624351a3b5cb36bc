#include "geometry/distgeom/bounds/hetero_rings.hpp"

#include <algorithm>
#include <array>
#include <numbers>

namespace tessanor::geometry::distgeom::bounds::hetero_rings {
namespace {

enum class RingAtom { Other, Aza, Thia, Oxa };

// Change of the interior angle (degrees) at the atom itself and at the atoms
// one, two and three ring bonds away, for each ring N or S; each row adds up
// to nothing over the ring, so the angles close the polygon's sum. Fitted to
// the MMFF94 and GFN2-xTB minima of pyridine (C–N–C 116.6 and 118.1°, N–C–C
// 123.8 and 123.4°), thiophene (C–S–C 91.8 and 91.0°, S–C–C 112.1 and
// 112.0°), pyrazole and 1-methylimidazole (C=N–X 103.7-105.6°, the atoms
// beside it 111.1-113.3°); checked on pyrimidine (N–C–N 126.1 and 126.5°,
// these increments 127.2°), 1,3,5-triazine, pyrazine, pyridazine,
// 1,2,4-triazole and thiazole (C–S–C 89.2 and 88.0°, here 89.5°), every
// ring angle within 3.4° of both (tests/data/hetero_ring_angles.json,
// scripts/reference/hetero_ring_angle_reference.py).
constexpr std::array<double, 4> kSixAza = {-3.0, 3.6, -1.7, -0.8};
constexpr std::array<double, 3> kFiveAza = {-4.0, 4.0, -2.0};
constexpr std::array<double, 3> kFiveThia = {-16.5, 4.0, 4.25};
// Furan: C–O–C 106.8 and 107.0°, O–C–C 110.4 and 110.7° (MMFF94, GFN2-xTB).
constexpr std::array<double, 3> kFiveOxa = {-1.5, 2.75, -2.0};
constexpr double kHydrogenTowardsOxygen = 116.5;

RingAtom kind(const MolGraph& g, Index a, size_t ring_size) {
  const Atom& atom = g.atom(a);
  if (atom.formal_charge != 0 || g.degree(a) != 2 || atom.hybridization != Hybridization::SP2) return RingAtom::Other;
  if (atom.element == 7) return RingAtom::Aza;
  if (atom.element == 16 && ring_size == 5) return RingAtom::Thia;
  if (atom.element == 8 && ring_size == 5) return RingAtom::Oxa;
  return RingAtom::Other;
}

}  // namespace

bool may_hold_one(const MolGraph& g) {
  for (Index a = 0; a < g.atom_count(); ++a) {
    const Atom& atom = g.atom(a);
    if ((atom.element == 7 || atom.element == 8 || atom.element == 16) && kind(g, a, 5) != RingAtom::Other) return true;
  }
  return false;
}

std::vector<RingAngles> hetero_ring_angles(const MolGraph& g, std::span<const std::vector<size_t>> rings) {
  std::vector<RingAngles> out;
  for (const auto& ring : rings) {
    const size_t n = ring.size();
    if (n != 5 && n != 6) continue;
    if (!std::all_of(ring.begin(), ring.end(), [&](size_t a) { return g.atom(a).hybridization == Hybridization::SP2; }))
      continue;
    std::vector<RingAtom> kinds(n);
    bool any = false, other_heavy = false;
    for (size_t k = 0; k < n; ++k) {
      kinds[k] = kind(g, static_cast<Index>(ring[k]), n);
      any = any || kinds[k] != RingAtom::Other;
      other_heavy = other_heavy || (kinds[k] != RingAtom::Thia && g.atom(ring[k]).element >= 11);
    }
    if (!any || other_heavy) continue;
    RingAngles r{{}, std::vector<double>(n, (1.0 - 2.0 / static_cast<double>(n)) * 180.0), {}};
    for (size_t j = 0; j < n; ++j) {
      if (kinds[j] == RingAtom::Other) continue;
      for (size_t k = 0; k < n; ++k) {
        const size_t apart = std::min((k + n - j) % n, (j + n - k) % n);
        r.angles[k] += n == 6                       ? kSixAza[apart]
                       : kinds[j] == RingAtom::Aza  ? kFiveAza[apart]
                       : kinds[j] == RingAtom::Thia ? kFiveThia[apart]
                                                    : kFiveOxa[apart];
      }
    }
    for (size_t j = 0; j < n; ++j) {
      if (kinds[j] != RingAtom::Oxa) continue;
      for (const size_t k : {(j + 1) % n, (j + n - 1) % n}) {
        const Index c = static_cast<Index>(ring[k]), o = static_cast<Index>(ring[j]);
        const Index other = static_cast<Index>(k == (j + 1) % n ? ring[(k + 1) % n] : ring[(k + n - 1) % n]);
        if (g.degree(c) != 3) continue;
        g.for_each_incident(c, [&](Index, Index h) {
          if (g.atom(h).element != 1) return;
          r.exocyclic.push_back({c, h, o, kHydrogenTowardsOxygen});
          r.exocyclic.push_back({c, h, other, 360.0 - kHydrogenTowardsOxygen - r.angles[k]});
        });
      }
    }
    for (size_t k = 0; k < n; ++k) {
      r.ring.push_back(static_cast<Index>(ring[k]));
      r.angles[k] *= std::numbers::pi / 180.0;
    }
    for (auto& e : r.exocyclic) e.angle *= std::numbers::pi / 180.0;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace tessanor::geometry::distgeom::bounds::hetero_rings
