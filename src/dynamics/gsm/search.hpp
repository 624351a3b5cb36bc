#pragma once
// Growing-string transition-state search: a chain of geometries grown from
// both ends, inner nodes relaxed perpendicular to the path, the highest node
// refined in the hyperplane perpendicular to the local path direction.
// Gradients are central finite differences of the energy. Exploratory: a
// fixed-step steepest descent with at most 20 refinement steps.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dynamics/gsm/backends.hpp"

namespace tessanor::dynamics::gsm {

struct GsmConfig {
  size_t n_nodes = 9;       // node count at which growth stops
  double step_size = 0.1;   // Å per kcal·mol⁻¹·Å⁻¹; the saddle step is a tenth of it
  double grad_tol = 0.5;    // kcal·mol⁻¹·Å⁻¹, largest perpendicular gradient norm
  size_t max_iter = 100;    // growth iterations
  double fd_step = 0.005;   // Å
  // The "mmff94" backend's field: the published MMFF94 (or MMFF94s), or the
  // generic stand-in under Mmff94Variant::Generic.
  Mmff94Variant mmff94_variant = Mmff94Variant::Mmff94;
};

struct GsmResult {
  std::vector<double> ts_coords;
  std::vector<double> path_energies;             // kcal/mol, reactant first, before refinement
  std::vector<std::vector<double>> path_coords;  // before refinement
  double ts_energy;                              // kcal/mol
  double reverse_barrier;                        // ts_energy − E(product)
  size_t ts_node_index;
  size_t n_nodes;
  uint64_t energy_evaluations;  // nominal: (2·it·count + 40)·3n
};

// Energy (kcal/mol) of flat coordinates, or the text of its failure.
using EnergyFn = std::function<std::expected<double, std::string>(std::span<const double>)>;

// Element k = a[k] + (b[k] − a[k])·t over the shorter list; t is not clamped.
std::vector<double> interpolate_coords(std::span<const double> a, std::span<const double> b, double t);

namespace string {
// Unit tangent at node i (one-sided at the ends), left unnormalised when its norm is ≤ 1e-15.
std::vector<double> node_tangent(const std::vector<std::vector<double>>& nodes, size_t i);
}  // namespace string

// The search on any energy surface. The first failed or non-finite energy
// ends it (`name` goes into the non-finite message), as does a step beyond
// ±1e4 Å or a path energy above 1e6 kcal/mol ("GSM diverged at iteration {}").
std::expected<GsmResult, std::string> find_transition_state_on(const EnergyFn& energy, std::string_view name,
                                                                std::span<const double> reactant,
                                                                std::span<const double> product,
                                                                const GsmConfig& config);

// The search with one backend: SMILES and coordinate checks, the backend's
// refusal, then the search on its single points.
std::expected<GsmResult, std::string> find_transition_state(std::string_view smiles, std::span<const double> reactant,
                                                            std::span<const double> product, GsmBackend backend,
                                                            const GsmConfig& config);

}  // namespace tessanor::dynamics::gsm
