#pragma once
// The error function of distance geometry (Crippen & Havel 1988; Havel's
// "DISGEO" form of the distance terms): how far coordinates in three or four
// dimensions violate the distance bounds and the chiral volume windows.
//
// Distance term of a pair with squared distance d², bounds l and u:
//   d² > u²: t = d²/u² − 1;   d² < l²: t = 2l²/(l² + d²) − 1;   E = t² when t > 0.
// Chiral term: (V − bound)² when the signed volume V leaves its window.
// Fourth dimension: w₄·w² per atom, pulling the embedding back into 3D.
//
// The gradient carries half the derivative of the chiral and fourth-dimension
// terms on purpose: the minimiser's step lengths and stopping tests were settled
// with this gradient, and the embeddings depend on it. The distance terms are
// exact.
#include <cstddef>
#include <span>
#include <vector>

#include "geometry/distgeom/bounds/bounds.hpp"
#include "geometry/distgeom/bounds/pair_screen.hpp"

namespace tessanor::geometry::distgeom::bounds_ff {

using distgeom::bounds::BoundsMatrix;

// A signed-volume window V = (p_a − p_d)·((p_b − p_d) × (p_c − p_d)) in Å³.
struct ChiralVolumeConstraint {
  size_t a = 0, b = 0, c = 0, d = 0;
  size_t centre = 0;
  float lower = 0.0f;
  float upper = 0.0f;
};

// One bounded pair, i > j, with the bounds copied from the matrix.
struct DistancePairTerm {
  size_t i = 0, j = 0;
  double lower = 0.0;
  double upper = 0.0;
};

struct BoundsForceField {
  std::vector<DistancePairTerm> pairs;
  size_t dimension = 3;  // 3 or 4
  size_t atom_count = 0;
  std::span<const ChiralVolumeConstraint> chiral;  // borrowed from the caller
  double weight_chiral = 1.0;
  double weight_4d = 0.1;
};

// The field over every pair (i > j, i ascending, then j) whose spread u − l is
// at most the basin threshold; wider pairs are left out. The weights and the
// threshold come in single precision and are widened.
BoundsForceField build_field(const BoundsMatrix& bounds, size_t dimension,
                             std::span<const ChiralVolumeConstraint> chiral,
                             float basin_threshold, float weight_4d, float weight_chiral);

// Single-precision distance error of n × D coordinates over every pair whose
// spread is at most 1000 Å (no chiral, no fourth-dimension term).
float distance_bounds_error(std::span<const float> coords, size_t dimension,
                            const BoundsMatrix& bounds);

// Unweighted sum of squared chiral volume violations; x has stride `dimension`
// and only its first three components per atom are read.
double chiral_violation_energy(std::span<const double> x, size_t dimension,
                               std::span<const ChiralVolumeConstraint> chiral);

// Distance terms, plus w_c times the chiral sum, plus (D = 4) w₄·Σ w².
double bounds_energy(const BoundsForceField& field, std::span<const double> x);

namespace energy {
// The (unscaled) gradient of bounds_energy, with the halved chiral and
// fourth-dimension parts described above.
std::vector<double> gradient(const BoundsForceField& field, std::span<const double> x);
}  // namespace energy

// Over every pair of a molecule of some size most lie far inside
// their windows (a van der Waals lower bound and an upper bound of many
// bonds); the screen leaves those out, with the same bits.
using bounds::PairScreen;

// bounds_energy at x, with energy::gradient written to grad (x.size()
// long, zeroed first), in one sweep over the pairs `screen` leaves in; it
// lists afresh (in the same sweep over every pair) when x has left the
// reference's reach. The same bits as the plain ones.
double bounds_energy_and_gradient(const BoundsForceField& field, std::span<const double> x, std::span<double> grad,
                                  PairScreen& screen);

}  // namespace tessanor::geometry::distgeom::bounds_ff
