#pragma once
// The parameter rules of MMFF94's terms, read by builder.cpp: MMFF's bond,
// angle, stretch-bend and torsion type indices, the table lookups with their
// step-down of atom types (MMFFDEF), and the published rules where a table
// has no row (Halgren, J. Comput. Chem. 17, 490-641 (1996), parts I-V).
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/params.hpp"
#include "forcefields/mmff94/typing.hpp"
#include "forcefields/mmff94/typing_params.hpp"

namespace tessanor::forcefields::mmff94::detail {

using Index = MolGraph::Index;
using PropParams = typing_params::TypeProperties;
// A bond as MMFF reads it: its Kekulé order, or aromatic in a ring MMFF's
// aromaticity calls aromatic.
enum class Kind : uint8_t { Single, Double, Triple, Aromatic };

// What the parameter rules read of the molecule: elements, neighbours, bond
// kinds (Kekulé orders, aromatic where MMFF's aromaticity says so), types.
struct Topology {
  const MolGraph& g;
  const Mmff94Typing& typing;
  std::vector<uint8_t> z;
  std::vector<std::vector<Index>> nbrs;
  std::vector<Kind> kind;  // per bond
  std::vector<const PropParams*> prop;

  Index bond(Index a, Index b) const { return g.find_bond(a, b); }
  bool bonded(Index a, Index b) const { return bond(a, b) != MolGraph::kNone; }
  uint8_t type(Index a) const { return typing.type[a]; }
};

struct BondParamsOut {
  double kb, r0;  // md/Å, Å
};
struct AngleOut {
  double ka, theta0;  // md·Å/rad², degrees
};
struct TorsionOut {
  double v1, v2, v3;  // kcal/mol
};
struct VdwPair {
  double r_star, epsilon;  // Å, kcal/mol
};

// MMFFPROP's row of a type, or nullptr.
const PropParams* prop_of(uint8_t type);
// MMFF bond type: 1 for a single bond between two atoms that take multiple
// (sbmb) or aromatic bonds, else 0.
unsigned bond_type(const Topology& t, Index a, Index b);
// MMFFBOND's row, else the empirical bond rule; nothing when neither applies.
std::optional<BondParamsOut> bond_params(const Topology& t, Index a, Index b);
// MMFFANG's row (with a non-zero constant), else the empirical angle rule.
std::optional<AngleOut> angle_params(const Topology& t, Index i, Index j, Index k);
// (kba_ijk, kba_kji) from MMFFSTBN or MMFFDFSB; nothing for a zero pair.
std::optional<std::pair<double, double>> stretch_bend_constants(const Topology& t, Index i, Index j, Index k);
// MMFFOOP's row for centre tj and outer ti, tk, tl, or nullptr.
const OopParams* oop_table(bool mmff94s, uint8_t tj, uint8_t ti, uint8_t tk, uint8_t tl);
// The torsion type of i-j-k-l and the type to try when the first has no row.
std::pair<unsigned, unsigned> torsion_type(const Topology& t, Index i, Index j, Index k, Index l);
// MMFFTOR's row for the torsion types, or nothing.
std::optional<TorsionOut> torsion_table(bool mmff94s, std::pair<unsigned, unsigned> tt, uint8_t ti, uint8_t tj,
                                        uint8_t tk, uint8_t tl);
// MMFF.V's empirical torsion rules about the bond j-k.
TorsionOut empirical_torsion(const Topology& t, Index j, Index k);
// Whether a torsion may run about a bond of atom `a`.
bool torsion_centre(const Topology& t, Index a);
// MMFFVDW's row of a type, or nullptr.
const VdwParams* vdw_of(uint8_t type);
// R* and ε of a pair by MMFF's combination rules.
VdwPair vdw_pair(const VdwParams& a, const VdwParams& b);

}  // namespace tessanor::forcefields::mmff94::detail
