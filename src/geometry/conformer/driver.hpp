#pragma once
// The conformer generator's front door: torsion preferences from the ETKDG
// torsion library, then the distance-geometry embedding attempts.
#include <array>
#include <bitset>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"
#include "geometry/conformer/embed.hpp"
#include "geometry/conformer/torsion_tables.hpp"

namespace tessanor::geometry::conformer::torsion_matcher {

// Atomic numbers, one bit each.
using ElementSet = std::bitset<256>;

// What one query atom asks of the molecule atom it maps to, read off its
// expression without a search: the elements that can satisfy it, and the
// smallest ring size one of the atom's rings must reach. Both are
// conservative (every element, size 0) where the expression does not pin
// them down, e.g. under a negation or in a recursive sub-pattern.
struct QueryAtomNeeds {
  ElementSet elements;
  size_t min_ring_size = 0;
};

struct TorsionPattern {
  chem::smarts::SmartsPattern pattern;
  std::array<size_t, 4> atom_positions{};  // query atoms carrying map numbers 1-4
  std::array<double, 6> signs{};
  std::array<double, 6> force_constants{};
  std::vector<QueryAtomNeeds> needs;  // one per query atom
  chem::smarts::matcher::SearchPlan plan;  // of `pattern`, made with the library
};

QueryAtomNeeds query_atom_needs(const chem::smarts::AtomQuery& query);

// False only when no search can match: some query atom asks for an element
// the molecule lacks, or for a ring larger than its largest (`largest_ring`
// over the matcher's ring context). A molecule without a ring of nine or more
// atoms fails every macrocycle row, and most molecules lack the elements of
// many acyclic rows; skipping those searches cut the torsion pass of drug-like
// molecules to about a third of its time.
bool may_match(const TorsionPattern& torsion, const ElementSet& elements, size_t largest_ring);

struct TorsionLibrary {
  std::vector<TorsionPattern> acyclic;
  std::vector<TorsionPattern> macrocycle;
};

// A torsion row's bracket atom holding only a hydrogen symbol, "[H]" or
// "[H:n]", names a hydrogen atom: the rows are written for molecules with
// explicit hydrogens, with a hydrogen at the end of the dihedral. SMARTS reads
// "[H]" as "an atom with one attached hydrogen", which put those ends on heavy
// atoms (a ring carbon eclipsing the carbon across a glycosidic oxygen, which
// the refinement answered by straightening C–O–C and squeezing its bonds), so
// the rows are loaded with such atoms written "[#1]" / "[#1:n]". Every other
// text is unchanged, and SMARTS given by callers keeps the usual reading.
std::string hydrogen_atoms_by_number(std::string_view pattern);

// The rows that compile, in table order (read through
// hydrogen_atoms_by_number); rows that do not parse or lack one of
// the map numbers 1-4 are skipped.
std::vector<TorsionPattern> build_torsion_library(const conformer::TorsionRow* rows, size_t count);

// The library, compiled once per process on first use. It is immutable, so all
// threads share it; the result is the same as compiling it per thread.
const TorsionLibrary& torsion_library();

}  // namespace tessanor::geometry::conformer::torsion_matcher

namespace tessanor::geometry::conformer {

// The torsion preferences that apply to the molecule's bonds, in the order
// found. A sulfonium ylide written R2S=CR2 is matched as its zwitterion
// R2S+-CR2-, so both spellings get the same terms.
std::vector<distgeom::etkdg_3d::Etkdg3dTorsion> torsion_preferences(const Molecule& molecule);

// The largest molecule embedded. Its refinement is a dense quasi-Newton
// minimisation over all coordinates: 600 atoms take about 15 s, and beyond
// about 1000 the embedding mostly fails after minutes of work.
inline constexpr size_t kMaxEmbedAtoms = 1000;

// "embedding is limited to 1000 atoms (hydrogens included), got {}: …", the
// refusal of every caller that embeds or builds the bounds matrix.
std::string embedding_too_large(size_t n_atoms);

// Seeds tried in turn, added to the caller's (wrapping), while embedding fails.
inline constexpr std::array<uint64_t, 3> kSeedOffsets = {0, 997, 1994};

// n × 3 single-precision coordinates, or the embedding's error message (also
// for more than kMaxEmbedAtoms atoms). A failed embedding is tried again with
// each further seed offset, unless two seeds in a row stopped early at the
// same check and atoms.
std::expected<Coordinates, std::string> generate_3d_conformer(const Molecule& molecule, uint64_t seed);

}  // namespace tessanor::geometry::conformer
