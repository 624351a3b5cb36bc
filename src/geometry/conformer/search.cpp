#include "geometry/conformer/search.hpp"

#include <cmath>
#include <span>

#include "base/platform/interrupt.hpp"
#include "base/platform/sort.hpp"
#include "geometry/alignment/kabsch.hpp"

namespace tessanor::geometry::conformer {
namespace {

using torsion_scan::Coords;
using torsion_scan::RotatableTorsion;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr int kMonteCarloMoves = 64;
constexpr float kTemperature = 0.4f;
constexpr int kGreedySweeps = 2;

float dihedral_of(const Coords& x, const RotatableTorsion& t) {
  return torsion_scan::dihedral_angle(x, t.atoms[0], t.atoms[1], t.atoms[2], t.atoms[3]);
}

void turn(Coords& x, const RotatableTorsion& t, float angle) {
  torsion_scan::rotate_moving_atoms(x, t.moving_atoms, t.atoms[1], t.atoms[2], angle);
}

// The change that takes dihedral φ to τ, in [−π, π).
float wrapped_change(float target, float phi) {
  float d = std::fmod(target - phi + kPi, kTwoPi);
  if (d < 0.0f) d += kTwoPi;
  return d - kPi;
}

// True when `candidate` may replace `current`: strictly lower, and a non-finite
// value never displaces a finite one.
bool improves(float candidate, float current) {
  if (!std::isfinite(candidate)) return false;
  return candidate < current || !std::isfinite(current);
}

void monte_carlo_walk(Coords& x, const std::vector<RotatableTorsion>& torsions, const ViolationScore& score,
                      base::platform::ChaCha12Rng& rng) {
  float current = score(x);
  for (int move = 0; move < kMonteCarloMoves; ++move) {
    const RotatableTorsion& t = torsions[rng.uniform_index(torsions.size())];
    const float phi = dihedral_of(x, t);
    const float target = rng.uniform_f32(-kPi, kPi);
    // A collinear dihedral has no defined change; turning by NaN would wipe
    // the moving atoms.
    if (!std::isfinite(phi)) continue;
    const float delta = wrapped_change(target, phi);
    turn(x, t, -delta);
    const float next = score(x);
    const float rise = next - current;
    bool accept = true;
    if (std::isnan(next) && !std::isnan(current)) {
      accept = false;
    } else if (rise > 0.0f) {
      const float u = rng.next_f32_24();
      const float p = std::exp(rise / -kTemperature);
      accept = !(p <= u);
    }
    if (accept) {
      current = next;
    } else {
      turn(x, t, delta);
    }
  }
}

void greedy_sweeps(Coords& x, const std::vector<RotatableTorsion>& torsions, const ViolationScore& score) {
  for (int sweep = 0; sweep < kGreedySweeps; ++sweep) {
    for (const RotatableTorsion& t : torsions) {
      base::platform::check_interrupt();
      const float phi = dihedral_of(x, t);
      if (!std::isfinite(phi)) continue;
      float best = score(x);
      float best_turn = 0.0f;
      for (const float theta : t.candidate_angles) {
        // θ ≥ 0 and φ ≤ π keep the remainder non-negative.
        const float delta = std::fmod(theta - phi + kPi, kTwoPi) - kPi;
        turn(x, t, -delta);
        const float s = score(x);
        turn(x, t, delta);
        if (improves(s, best)) {
          best = s;
          best_turn = -delta;
        }
      }
      if (std::abs(best_turn) > 1e-6f) turn(x, t, best_turn);
    }
  }
}

}  // namespace

void refine_torsions(Coords& x, const std::vector<RotatableTorsion>& torsions, const ViolationScore& score,
                     base::platform::ChaCha12Rng& rng) {
  if (torsions.empty()) return;
  monte_carlo_walk(x, torsions, score, rng);
  greedy_sweeps(x, torsions, score);
}

ConformerSearchResult cluster_conformers(std::vector<ConformerEnsembleMember> kept, double rmsd_threshold) {
  ConformerSearchResult out;
  out.generated = kept.size();
  std::vector<double> energies(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) energies[i] = kept[i].energy_kcal_mol;
  for (const size_t i : base::platform::stable_ascending_order(energies)) {
    // Each member is aligned against every kept one: quadratic in the samples.
    base::platform::check_interrupt();
    ConformerEnsembleMember& c = kept[i];
    bool absorbed = false;
    for (size_t k = 0; k < out.conformers.size(); ++k) {
      if (alignment::kabsch_align(c.coords, out.conformers[k].coords).rmsd < rmsd_threshold) {
        out.clusters[k].member_seeds.push_back(c.seed);
        absorbed = true;
        break;
      }
    }
    if (absorbed) continue;
    const uint64_t id = out.conformers.size();
    c.cluster_id = id;
    out.clusters.push_back({id, c.seed, 0, {c.seed}});
    out.conformers.push_back(std::move(c));
  }
  for (auto& cluster : out.clusters) cluster.size = cluster.member_seeds.size();
  out.unique = out.conformers.size();
  return out;
}

}  // namespace tessanor::geometry::conformer
