#pragma once
// Distinct minima of a relaxed conformer search. Two relaxed samples are the
// same minimum when their heavy atoms superimpose within an RMSD threshold
// under some symmetry of the molecular graph (a phenyl flip, a carboxylate's
// two O, a tert-butyl's three methyls all give the same geometry) and their
// energies lie within a window. Hydrogens are left out: a methyl's rotation
// is no other minimum, an O–H rotamer differs in energy.
#include <cstddef>
#include <span>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "geometry/conformer/search.hpp"

namespace tessanor::geometry::conformer {

// Minima whose energies differ by less than this (kcal/mol) may be one:
// above the scatter of minima relaxed to the optimiser's default criteria
// (about 1e-3 kcal/mol), below the gaps between real rotamers.
inline constexpr double kSameMinimumEnergyWindow = 0.1;

// At most this many symmetries are used; a molecule with more (many
// equivalent groups at once) is compared under the first ones found.
inline constexpr size_t kMaxSymmetries = 1024;

// The heavy atoms (non-hydrogen) in atom order, and the permutations of them
// that keep elements, charges, hydrogen counts and bond orders: entry k of a
// permutation is the heavy-atom position that position k maps to. The
// identity comes first.
struct HeavyAtomSymmetries {
  std::vector<size_t> heavy_atoms;
  std::vector<std::vector<size_t>> permutations;
};
HeavyAtomSymmetries heavy_atom_symmetries(const MolGraph& graph);

// The smallest Kabsch RMSD (Å) between the heavy atoms of two conformers
// (flat, Å, all atoms) over the symmetries.
double symmetric_heavy_rmsd(std::span<const double> a, std::span<const double> b, const HeavyAtomSymmetries& symmetries);

// Relaxed samples sorted by energy (stable; NaN last), each merged into the
// first kept minimum within `rmsd_threshold` (strictly below, symmetric
// heavy-atom RMSD) and `energy_window` (strictly below), otherwise kept as a
// new minimum. Fills everything but `rotatable_bonds` and `notes`.
ConformerSearchResult merge_minima(std::vector<ConformerEnsembleMember> relaxed, const MolGraph& graph,
                                   double rmsd_threshold, double energy_window);

}  // namespace tessanor::geometry::conformer
