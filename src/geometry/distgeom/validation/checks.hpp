#pragma once
// Accept/reject tests of an embedding attempt, and the chiral volume windows
// and ring-fused tetrahedral centres they read. The tests never change
// coordinates; they return true when the coordinates pass.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "chem/stereo/marks.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"
#include "geometry/distgeom/bounds_ff/bounds_ff.hpp"
#include "geometry/distgeom/etkdg_3d/etkdg_3d.hpp"

namespace tessanor::geometry::distgeom::chirality {

using distgeom::bounds_ff::ChiralVolumeConstraint;

// One signed-volume window per atom marked '@' or '@@' with four neighbours,
// or with three and a lone pair (SP3, no hydrogen: the atom itself stands in
// for the lone pair as d). The neighbours are sorted by a fixed priority into (a, b, c, d);
// the sign of the window is chosen so that the embedded centre has the
// configuration the SMILES denotes: the mark is read against the neighbour
// order as written in the SMILES, and '@' (anticlockwise seen from the first
// written neighbour) means a positive volume for that written order.
std::vector<ChiralVolumeConstraint> chiral_constraints(const Molecule& molecule);

}  // namespace tessanor::geometry::distgeom::chirality

namespace tessanor::geometry::distgeom::validation {

// The outcome of a check: whether the coordinates passed and, when not,
// the atoms of the first centre or bond that failed (ascending), which the
// attempt loop compares from attempt to attempt.
struct Verdict {
  bool passed = true;
  std::vector<size_t> atoms;

  explicit operator bool() const { return passed; }
  static Verdict fail(std::vector<size_t> at) {
    std::sort(at.begin(), at.end());
    return {false, std::move(at)};
  }
};

struct TetrahedralCenter {
  size_t center = 0;
  std::array<size_t, 4> neighbors{};  // in neighbour order
  bool in_small_ring = false;         // in more than one ring of 3 or 4 atoms
};

// Carbon and nitrogen atoms with four neighbours that lie in at least two
// listed rings and in no three-membered ring.
std::vector<TetrahedralCenter> tetrahedral_centers(const Molecule& molecule);

// Coordinates are n × dimension, atom-major; only x, y, z are read.
Verdict check_tetrahedral_centers(std::span<const double> coords, size_t dimension,
                                  std::span<const TetrahedralCenter> centers);
Verdict check_chiral_volumes(std::span<const double> coords, size_t dimension,
                          std::span<const distgeom::bounds_ff::ChiralVolumeConstraint> constraints);
// Every constrained centre still on the side its window asks for (a volume of
// zero counts as lost), whatever the size of the volume; and so is the volume
// of a, b, c about the centre itself, which is how a configuration is read
// from coordinates: a centre pushed through the face of its neighbours (a
// ring carbon opened to 148°) inverts that reading while the neighbours keep
// theirs. Coordinates n × 3.
Verdict check_chiral_sides(std::span<const double> coords,
                        std::span<const distgeom::bounds_ff::ChiralVolumeConstraint> constraints);

// Every marked double bond on the side its marks ask for: the dihedral of
// the two marked substituents about the bond below 90° for a cis pair, above
// for a trans one (a right angle, or a bond too short to define it, counts as
// lost). The distance bounds pin only the 1–4 distance of such a pair, and a
// cis-marked azo group whose C–N=N angles are pried open can sit in a trans
// window. Coordinates n × 3.
Verdict check_double_bond_marks(std::span<const double> coords, std::span<const chem::stereo::DoubleBondMarks> marks);

// Out-of-plane energy of the refinement's inversion terms plus 10·k·Δ² for
// every constrained angle outside its window (k its force constant); the
// threshold is (inversions / 3), and at least 1. Each centre's share (its
// inversions and the angles at it) is judged too, against kCentrePlanarityLimit,
// for the centres of field.own_limit_centres: the sum alone let one centre of
// a large molecule take every other centre's allowance. The check fails when
// either is exceeded.
// `worst` is the centre of the largest single term (the planar centre of an
// inversion, the vertex of an angle) when the sum fails, or the centre over
// its own limit, else empty. Coordinates n × 3.
//
// A carbon's three inversion terms (K = 20 each) give about 60 (1 − cos ω)
// with a neighbour ω out of the plane of the other two: 5, five centres'
// allowance, is ω ≈ 24°. A carbonyl carbon (K = 500/3) reaches it at
// ω ≈ 8°, a softened angle at a marked double bond's end 2.2° outside its
// window, a full one 0.7° outside.
constexpr double kCentrePlanarityLimit = 5.0;
struct Planarity {
  double energy = 0.0;
  double limit = 0.0;
  double worst_centre_energy = 0.0;  // the largest share of one centre
  std::vector<size_t> worst;
  bool passed() const { return energy <= limit && worst_centre_energy <= kCentrePlanarityLimit; }
};
Planarity planarity_energy(std::span<const double> coords, const distgeom::etkdg_3d::Etkdg3dForceField& field);

// Every double bond of `field.planar_double_bonds` planar: no substituent
// dihedral across it further than kTwistLimitDegrees from cis or trans
// (acos |cos φ|, so an end bent out of the bond's plane counts as a twist).
// Coordinates n × 3.
//
// 30° is where a relaxed MMFF94 scan of a conjugated C=C twisted rigidly
// (every substituent dihedral held) stands 10-12 kcal/mol above planar
// (octa-2,4,6-triene's C4=C5 11.5, its 4-methyl derivative 10.2,
// trans-2-butene 11.6), some 17 kT at room temperature.
constexpr double kTwistLimitDegrees = 30.0;
Verdict check_double_bond_twist(const MolGraph& graph, std::span<const double> coords,
                                const distgeom::etkdg_3d::Etkdg3dForceField& field);

// No substituent of a double bond may sit on the extension of the bond
// (angle x–a–b above about 177.44°). Coordinates n × 3.
Verdict check_double_bonds(const Molecule& molecule, std::span<const double> coords);
bool double_bond_not_linear(size_t x, size_t a, size_t b, std::span<const double> coords);

// The worst pair of a single-pair measure: its value as a multiple of what
// is allowed (above 1 fails), and, when it fails, its atoms (ascending: a
// bond's two, an angle's three).
struct Excess {
  double value = 0.0;
  std::vector<size_t> atoms;
};

// The per-atom mean of the energy check lets one grossly wrong bond or angle
// through on a mid-sized molecule, and the refinement keeps it. These two
// measures judge single pairs; each returns its worst pair as a multiple of
// what is allowed, so a value above 1 fails. Coordinates n × 3; `bounds` the
// smoothed matrix of the embedding.
//
// Before the refinement: every pair one or two bonds apart (a bond, or the
// ends of a bond angle) against its bounds, as the ratio d / (u·f) or
// (l/f) / d. f = sqrt(1 + sqrt(0.05)) ≈ 1.106 is the stretch at which the
// pair's own term of the error function, (d²/u² − 1)², alone reaches the
// energy check's per-atom limit of 0.05; the same factor is used below the
// lower bound, where the error function is flatter.
Excess bonded_pair_excess(const MolGraph& graph, std::span<const double> coords,
                          const distgeom::bounds::BoundsMatrix& bounds);

// After the refinement, whose torsion terms can straighten a bond angle (the
// dihedral is undefined at 180°) and stretch the bonds beside it:
// - every bond within its bounds ± 0.1 Å (excess / 0.1 Å): a bond's window
//   is ±0.01 Å about an ideal length that a relaxed structure may miss by
//   0.05 Å (a conjugated C=O), and 0.1 Å beyond it is what a comparison with
//   the relaxed geometry calls a broken bond;
// - no bond angle nearer to 180° than to the widest angle its bounds allow
//   ((θ − θ_max) / ((180° − θ_max) / 2)), θ_max from the 1–3 upper bound and
//   the midpoints of the two bonds' bounds. Angles the bounds let reach 180°
//   are not judged.
Excess refined_geometry_excess(const MolGraph& graph, std::span<const double> coords,
                               const distgeom::bounds::BoundsMatrix& bounds);
// The atoms of every bond and bond angle refined_geometry_excess finds
// beyond what it allows, ascending, each once.
std::vector<size_t> refined_geometry_outliers(const MolGraph& graph, std::span<const double> coords,
                                              const distgeom::bounds::BoundsMatrix& bounds);

// A proof that no geometry keeps every bond and bond angle within the
// bounds, as a sentence naming the atoms, or nothing when none is found. Two
// facts of geometry, applied to the narrowest angle each 1–3 window allows
// (its lower bound with the two bonds at the ends of their windows):
// - the three angles between three bonds of one atom add up to at most 360°
//   (the face angles of a trihedral corner; exactly 360° when flat), so
//   narrowest angles that add up to more cannot all be reached (the sp2
//   bridgehead of a bicyclo[2.1.1] cage is asked for 394°);
// - k bonds from one atom (4 ≤ k ≤ 12) cannot all stand further apart than
//   the best spread of k points on a sphere (109.47° for four, 90° for five
//   and six: the five carbonyls of Fe(CO)5 are asked for 106.6° apart);
// - the interior angles of a closed ring of k atoms, flat or puckered, add up
//   to at most (k − 2)·180°.
// Only the graph and the bounds are read, so the answer is the same for
// every seed and attempt.
std::optional<std::string> angles_that_cannot_close(const MolGraph& graph,
                                                    const distgeom::bounds::BoundsMatrix& bounds);

// Two marked bridgeheads of a small bicycle whose marks no conformer can keep,
// as a sentence naming them, or nothing. Joined by three bridges of at most 3
// atoms each and 7 in all (norbornane to bicyclo[3.3.1]nonane), both
// bridgeheads point their fourth substituent out of the cage: such a cage is
// its own mirror image through the plane between them, so out,out makes the
// volumes of (fourth, bridge 1, bridge 2, bridge 3) at the two ends opposite in
// sign, and marks that make them equal ask for one substituent inside the cage
// (camphanic acid written with its two bridgeheads mismatched). Only the graph
// and the marks are read, so the answer is the same for every seed and attempt.
std::optional<std::string> bridgeheads_that_cannot_hold(
    const MolGraph& graph, std::span<const distgeom::bounds_ff::ChiralVolumeConstraint> constraints);

// A second proof that the bounds cannot all hold: a double bond at a
// bridgehead that no conformer holds flat with its angles, as a sentence
// naming it, or nothing (Bredt's rule in the form of Wiseman, J. Am. Chem.
// Soc. 1967, 89, 5966): the bridgehead's other two bridges sit on opposite
// sides of the bond, so the bond is trans in one of the two rings it lies in.
// Judged when both rings have fewer than 7 atoms, too few to hold a trans
// double bond even twisted (trans-cycloheptene is the smallest trans
// cycloalkene observed): norbornene and bicyclo[2.2.2]octene with the double
// bond at a bridgehead. Not bicyclo[3.2.1]oct-1-ene, whose seven-ring holds it
// twisted within its bounds (RDKit's conformers too), nor fused rings
// (bonded bridgeheads). Only the graph is read.
std::optional<std::string> bridgehead_double_bond_that_cannot_hold(const MolGraph& graph);

}  // namespace tessanor::geometry::distgeom::validation
