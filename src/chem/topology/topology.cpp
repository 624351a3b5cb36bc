/*
 * Describes the surroundings of each transition-metal atom from elements and positions alone,
 * without any bond information. Nearby non-hydrogen atoms become ligands, and their unit
 * directions are fitted to the ideal shapes for that ligand count. The fit tries each pairing of
 * ligands with ideal directions under its best rotation, and the lowest cost left over selects the
 * geometry and sets its score. A ligand count with no ideal shape leaves the geometry Unknown with
 * score 0.
 */
#include "chem/topology/topology.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "base/elements/elements.hpp"

namespace tessanor::chem::topology {
namespace {

constexpr double kH = 0.8660254037844386;  // √3/2
constexpr double kT = 0.5773502691896258;  // 1/√3

// Every ideal vector must have unit length, because the cost in search_assignments counts 1 per
// matched pair. Here 0.5² + kH² = 1 and 3 · kT² = 1.
constexpr std::array<Vec3, 2> kLinear = {{{1, 0, 0}, {-1, 0, 0}}};
constexpr std::array<Vec3, 3> kTrigonal = {{{1, 0, 0}, {-0.5, kH, 0}, {-0.5, -kH, 0}}};
constexpr std::array<Vec3, 4> kTetrahedral = {{{kT, kT, kT}, {kT, -kT, -kT}, {-kT, kT, -kT}, {-kT, -kT, kT}}};
constexpr std::array<Vec3, 4> kSquarePlanar = {{{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}};
constexpr std::array<Vec3, 5> kTrigonalBipyramidal = {
    {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-0.5, kH, 0}, {-0.5, -kH, 0}}};
constexpr std::array<Vec3, 6> kOctahedral = {{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};

// The span only views one of the constant arrays above, which live for the whole program, so
// candidates can be copied and returned freely.
struct Candidate {
  CoordinationGeometry geometry;
  std::span<const Vec3> ideal;
};

// Candidates in the order they are tried; a later one replaces an earlier
// one only when strictly better.
std::vector<Candidate> candidates_for(size_t n) {
  switch (n) {
    case 2: return {{CoordinationGeometry::Linear, kLinear}};
    case 3: return {{CoordinationGeometry::Trigonal, kTrigonal}};
    case 4: return {{CoordinationGeometry::Tetrahedral, kTetrahedral}, {CoordinationGeometry::SquarePlanar, kSquarePlanar}};
    case 5: return {{CoordinationGeometry::TrigonalBipyramidal, kTrigonalBipyramidal}};
    case 6: return {{CoordinationGeometry::Octahedral, kOctahedral}};
    // Counts of 0, 1 and 7 or more have no candidates, which classify_centre turns into Unknown.
    default: return {};
  }
}

// Largest Σ u_k · R e_k over proper rotations R for fixed pairs (u_k, e_k):
// with H = Σ u_k e_kᵀ and its singular values σ1 ≥ σ2 ≥ σ3 it is
// σ1 + σ2 + sign(det H) σ3 (the Kabsch maximum restricted to det R = +1).
double best_rotated_overlap(std::span<const Vec3> directions, std::span<const Vec3> ideal,
                            std::span<const size_t> assignment) {
  Eigen::Matrix3d h = Eigen::Matrix3d::Zero();
  for (size_t k = 0; k < directions.size(); ++k) {
    const Vec3& u = directions[k];
    const Vec3& e = ideal[assignment[k]];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) h(r, c) += u[static_cast<size_t>(r)] * e[static_cast<size_t>(c)];
  }
  const Eigen::JacobiSVD<Eigen::Matrix3d> svd(h);
  const Eigen::Vector3d s = svd.singularValues();
  // A negative determinant means that the best orthogonal fit is a mirror image, so σ3 is
  // subtracted to stay with true rotations. For the flat and linear shapes σ3 is 0 and the sign
  // has no effect.
  const double sign = h.determinant() < 0.0 ? -1.0 : 1.0;
  return s(0) + s(1) + sign * s(2);
}

// Depth-first search over all pairings: level k gives direction k an unused ideal vector. Six
// ligands mean 6! = 720 leaves, each with its own SVD, so larger shapes would get expensive
// quickly.
void search_assignments(std::span<const Vec3> directions, std::span<const Vec3> ideal, std::vector<bool>& used,
                        std::vector<size_t>& assignment, size_t k, double& best) {
  if (k == directions.size()) {
    // This is the sum of 1 − cos(angle) over the pairs after the best rotation. A perfect
    // octahedron gives H with singular values 2, 2, 2, so the overlap is 6 and the cost 0.
    const double cost = static_cast<double>(directions.size()) - best_rotated_overlap(directions, ideal, assignment);
    best = std::min(best, cost);
    return;
  }
  for (size_t m = 0; m < ideal.size(); ++m) {
    if (used[m]) continue;
    used[m] = true;
    assignment[k] = m;
    search_assignments(directions, ideal, used, assignment, k + 1, best);
    // The buffer is shared by all levels, so the mark must be undone before the next choice. The
    // assignment entry needs no reset because it is simply overwritten.
    used[m] = false;
  }
}

Vec3 unit_direction(const Vec3& from, const Vec3& to) {
  const Vec3 v = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
  const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Coincident points have no direction; a fixed unit vector avoids dividing by zero and keeps the
  // unit-length rule.
  if (len <= 1e-12) return {0.0, 0.0, 1.0};
  return {v[0] / len, v[1] / len, v[2] / len};
}

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A mean cost this small is rounding noise of the superposition (a perfect
// shape in a general orientation); the square root in the score would
// otherwise turn 1e-16 into a visible 1e-8.
constexpr double kPerfectMatchCost = 1e-12;

double score_from_cost(double mean_cost) {
  if (!std::isfinite(mean_cost)) return 0.0;
  // This also catches a tiny negative cost from rounding, whose square root would be NaN.
  if (mean_cost < kPerfectMatchCost) return 1.0;
  // Half of 1 − cos θ is sin²(θ/2), so if every ligand is off by θ the score is 1 − sin(θ/2). A
  // mean cost of 0.02 gives 1 − √0.01 = 0.9.
  return std::clamp(1.0 - std::sqrt(0.5 * mean_cost), 0.0, 1.0);
}

MetalCoordinationCenter classify_centre(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                        size_t metal) {
  MetalCoordinationCenter centre;
  centre.atom_index = metal;
  centre.element = elements[metal];
  std::vector<Vec3> directions;
  const double r_metal = base::elements::covalent_radius(elements[metal]);
  for (size_t j = 0; j < elements.size(); ++j) {
    // Hydrogens are never ligands, but another metal within the cutoff is.
    if (j == metal || elements[j] == 1) continue;
    // The cutoff grows with the two radii: 1.3 and 0.7 give 1.3 · 2.0 + 0.25 = 2.85.
    const double cutoff = 1.3 * (r_metal + base::elements::covalent_radius(elements[j])) + 0.25;
    if (distance(positions[metal], positions[j]) <= cutoff) {
      // Both lists grow together, so directions[k] belongs to ligand_indices[k].
      centre.ligand_indices.push_back(j);
      directions.push_back(unit_direction(positions[metal], positions[j]));
    }
  }
  const size_t n = centre.ligand_indices.size();
  centre.coordination_number = n;

  double best_cost = std::numeric_limits<double>::infinity();
  CoordinationGeometry best = CoordinationGeometry::Unknown;
  for (const Candidate& candidate : candidates_for(n)) {
    // n is at least 2 whenever a candidate exists, so the division is never by zero. Taking the
    // mean keeps scores comparable between different ligand counts.
    const double mean_cost = match_ideal_directions(directions, candidate.ideal) / static_cast<double>(n);
    if (std::isfinite(mean_cost) && mean_cost < best_cost) {
      best_cost = mean_cost;
      best = candidate.geometry;
    }
  }
  centre.geometry = best;
  // With no candidate the cost is still infinite, which scores 0.
  centre.geometry_score = score_from_cost(best_cost);
  return centre;
}

}  // namespace

const char* name(CoordinationGeometry geometry) {
  switch (geometry) {
    case CoordinationGeometry::Linear: return "Linear";
    case CoordinationGeometry::Trigonal: return "Trigonal";
    case CoordinationGeometry::Tetrahedral: return "Tetrahedral";
    case CoordinationGeometry::SquarePlanar: return "SquarePlanar";
    case CoordinationGeometry::TrigonalBipyramidal: return "TrigonalBipyramidal";
    case CoordinationGeometry::Octahedral: return "Octahedral";
    case CoordinationGeometry::Unknown: return "Unknown";
  }
  // Reached only by a value outside the listed enumerators.
  return "Unknown";
}

// The ranges run from scandium to zinc, yttrium to cadmium and hafnium to mercury; the
// lanthanides, lanthanum included, are left out.
bool is_transition_metal(uint8_t z) { return (z >= 21 && z <= 30) || (z >= 39 && z <= 48) || (z >= 72 && z <= 80); }

// Both inputs must hold unit vectors. The result is a sum over the pairs, not a mean, and is
// infinity when the sizes differ or the ideal set is empty.
double match_ideal_directions(std::span<const Vec3> directions, std::span<const Vec3> ideal) {
  double best = std::numeric_limits<double>::infinity();
  if (directions.size() != ideal.size() || ideal.empty()) return best;
  std::vector<bool> used(ideal.size(), false);
  std::vector<size_t> assignment(directions.size(), 0);
  search_assignments(directions, ideal, used, assignment, 0, best);
  return best;
}

std::expected<TopologyAnalysisResult, std::string> topology_analysis(std::span<const uint8_t> elements,
                                                                     std::span<const Vec3> positions) {
  TopologyAnalysisResult result;
  // Positions are checked before any centre is classified, because classify_centre indexes them by
  // atom without a check of its own. Without a metal they are never read, so a short list is then
  // no error.
  const bool has_metal = std::ranges::any_of(elements, is_transition_metal);
  // A lone metal has nothing to compare with and needs no position.
  if (has_metal && elements.size() > 1 && positions.size() < elements.size())
    return std::unexpected(fmt::format("topology analysis needs a position for each of the {} atoms, got {}",
                                       elements.size(), positions.size()));
  for (size_t i = 0; i < elements.size(); ++i)
    if (is_transition_metal(elements[i])) result.metal_centers.push_back(classify_centre(elements, positions, i));
  // Finding no metal is still a success: the caller gets an empty list and this warning.
  if (result.metal_centers.empty()) result.warnings.emplace_back(kNoMetalWarning);
  return result;
}

}  // namespace tessanor::chem::topology
