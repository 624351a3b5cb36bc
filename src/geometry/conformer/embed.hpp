#pragma once
// Distance-geometry embedding of one molecule: bounds, trial coordinates, the
// bounds force field, the geometry checks and the ETKDG refinement, in a
// bounded loop of attempts.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"
#include "geometry/distgeom/bounds_ff/bfgs.hpp"
#include "geometry/distgeom/bounds_ff/bounds_ff.hpp"
#include "geometry/distgeom/etkdg_3d/etkdg_3d.hpp"

namespace tessanor::geometry::conformer {

// n × 3 single-precision coordinates in ångström, atom-major.
using Coordinates = std::vector<float>;

// Why an embedding failed: the user's message and, when a run of rejections
// by one check at the same atoms stopped the attempts early, that check (its
// index in the attempt log) and those atoms.
struct EmbedFailure {
  std::string message;
  std::optional<std::pair<size_t, std::vector<size_t>>> stopped_at;
};

// What a caller may change about the attempts. No public entry point sets a
// field: the defaults are the embedding every caller gets.
struct EmbedOptions {
  // Every attempt starts from random coordinates, as attempts do only after
  // repeated eigen-embedding failures, which most molecules never reach.
  // For tests and diagnosis of what the attempts do from such a start.
  bool random_start = false;
};

// One conformer for the molecule (hydrogens explicit) with the torsion
// preferences found for it; "Empty molecule"; the refusal of an E/Z mark no
// conformer can keep (a trans mark across a ring of fewer than 8 atoms),
// before any attempt; or "Failed to generate valid conformer after {}
// iterations; most often {the check}: {k} of {m} attempts" when the attempt
// budget (10·n) runs out before any attempt passed the checks (the
// single-pair checks of bonds and angles aside: an attempt that failed only
// those is kept as a fallback), or a check rejected 20 attempts in a row at
// the same atoms.
std::expected<Coordinates, EmbedFailure> embed_coordinates(
    const Molecule& molecule, uint64_t seed, std::span<const distgeom::etkdg_3d::Etkdg3dTorsion> preferences,
    const EmbedOptions& options = {});

// The error function of an attempt: distance violations of the pairs within the
// basin threshold, plus w_c · chiral violations, plus (D = 4) w₄ · Σ w².
// Coordinates n × dimension.
double bounds_violation_energy(std::span<const double> coords, size_t dimension,
                               const distgeom::bounds::BoundsMatrix& bounds,
                               std::span<const distgeom::bounds_ff::ChiralVolumeConstraint> constraints,
                               float basin_threshold, float weight_4d, float weight_chiral);

}  // namespace tessanor::geometry::conformer

namespace tessanor::geometry::distgeom::etkdg_3d::optimizer {
// BFGS on the refinement field, at most max_iters iterations, in place on x
// (3n), from the curvature estimate `curvature` (empty: the identity), which
// holds the run's last estimate on return. Returns true when it stopped at the
// iteration limit, so that another run may go further.
bool minimize(std::span<double> x, const Etkdg3dForceField& field, bounds_ff::bfgs::Curvature& curvature,
              unsigned max_iters);
}  // namespace tessanor::geometry::distgeom::etkdg_3d::optimizer
