#pragma once
// MMFF94's term list of a typed molecule: parameters looked up in the
// published tables with MMFF's step-down of atom types (MMFFDEF), the bond,
// angle and torsion type indices of MMFF.III-IV (sp2-sp2 single bonds, three-
// and four-membered rings), and the published rules where a table has no row:
// the empirical bond rule (Schomaker-Stevenson lengths, MMFFBNDK force
// constants scaled as Blom-Haaland's (r_ref/r0)^6, Badger's rule otherwise),
// the empirical angle and torsion rules of MMFF.V and the default stretch-bend
// rows of MMFFDFSB (Halgren, J. Comput. Chem. 17, 490-641 (1996)).
#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "chem/graph/molecule.hpp"
#include "forcefields/contribution.hpp"
#include "forcefields/mmff94/typing.hpp"

namespace tessanor::forcefields::mmff94 {

struct Mmff94Options {
  bool mmff94s = false;              // MMFF94s's out-of-plane and torsion tables
  double dielectric = 1.0;           // D of the electrostatic term
  bool distance_dielectric = false;  // 1/(D (r + 0.05)²) instead of 1/(D (r + 0.05))
};

// The seven terms in list order, one TermList entry each (an entry with no
// rows contributes zero).
inline constexpr std::array<std::string_view, 7> kTermNames = {
    "bond", "angle", "stretch_bend", "out_of_plane", "torsion", "vdw", "electrostatic"};

// The typing's bond orders are MMFF's reading of the bonds (Kekulé orders,
// aromatic in MMFF's aromatic rings), one per bond of the graph.
// Errors: "mmff94: typing has {} types, {} charges and {} aromatic flags for
// {} atoms", "mmff94: typing has {} bond orders for {} bonds", "mmff94: atom
// {} ({}) has type {}, which MMFF94 does not define", "mmff94: no bond (angle)
// parameters for atoms …", "mmff94: dielectric {} is not a positive finite
// number".
std::expected<TermList, std::string> build_field(const Molecule& molecule, const Mmff94Typing& typing,
                                                 const Mmff94Options& options);

}  // namespace tessanor::forcefields::mmff94
