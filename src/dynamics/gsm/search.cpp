/*
 * Finds an approximate saddle point between two geometries by growing a string of nodes from
 * reactant, midpoint and product. Each growth pass inserts nodes beside the ends, relaxes the
 * inner ones against the gradient component perpendicular to the path, and then tests for
 * divergence and convergence. The finished string is evaluated once, and a copy of its highest
 * inner node is refined along a fixed tangent. Energies pass through one wrapper that turns a
 * failure or non-finite value into an error, which every caller hands straight up. The backend
 * entry point validates its input and then runs the same search on that backend's kcal/mol
 * energies.
 */
#include "dynamics/gsm/search.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "base/platform/interrupt.hpp"
#include "dynamics/step_cap.hpp"

namespace tessanor::dynamics::gsm {
namespace {

// Beyond these the path has left chemistry; stop instead of reporting it.
constexpr double kMaxCoordinate = 1e4;
constexpr double kMaxPathEnergy = 1e6;
constexpr size_t kRefinementSteps = 20;
// Compared with the norm of the perpendicular gradient over all coordinates together, not per
// atom.
constexpr double kRefinementTol = 0.01;

using Nodes = std::vector<std::vector<double>>;

double dot(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  const size_t n = std::min(a.size(), b.size());
  for (size_t k = 0; k < n; ++k) s += a[k] * b[k];
  return s;
}

double norm(std::span<const double> a) { return std::sqrt(dot(a, a)); }

std::vector<double> direction(std::span<const double> from, std::span<const double> to) {
  const size_t n = std::min(from.size(), to.size());
  std::vector<double> d(n);
  for (size_t k = 0; k < n; ++k) d[k] = to[k] - from[k];
  const double len = norm(d);
  // Coinciding geometries give a near-zero vector; dividing by its length would fill the tangent
  // with NaN or noise.
  if (len > 1e-15)
    for (double& v : d) v /= len;
  return d;
}

// Every energy of one search goes through here: the first failure or
// non-finite value ends the search with its message.
class Surface {
 public:
  // Keeps a reference and a view, so the energy function and the name must outlive this object.
  Surface(const EnergyFn& energy, std::string_view name) : energy_(energy), name_(name) {}

  std::expected<double, std::string> operator()(std::span<const double> x) const {
    auto e = energy_(x);
    if (!e) return e;
    if (!std::isfinite(*e))
      return std::unexpected(fmt::format("GSM backend '{}' produced a non-finite reaction path", name_));
    return e;
  }

  // Central differences, one coordinate at a time, E⁺ before E⁻.
  std::expected<std::vector<double>, std::string> gradient(std::vector<double> x, double h) const {
    // `x` is a by-value copy, so the displacements never reach the caller's node. The cost is two
    // energies per coordinate, 6n for n atoms.
    std::vector<double> g(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
      const double keep = x[k];
      x[k] = keep + h;
      const auto plus = (*this)(x);
      if (!plus) return std::unexpected(plus.error());
      x[k] = keep - h;
      const auto minus = (*this)(x);
      if (!minus) return std::unexpected(minus.error());
      // Restores the saved value; subtracting and adding `h` again could leave a rounding error in
      // the later differences.
      x[k] = keep;
      g[k] = (*plus - *minus) / (2.0 * h);
    }
    return g;
  }

  // g − (g·τ)τ.
  std::expected<std::vector<double>, std::string> perpendicular_gradient(const std::vector<double>& x,
                                                                         std::span<const double> tangent,
                                                                         double h) const {
    auto g = gradient(x, h);
    if (!g) return g;
    // The projection is exact only for a unit tangent: g = (3, 4) with τ = (1, 0) gives along = 3
    // and leaves (0, 4). With a near-zero tangent practically the whole gradient remains.
    const double along = dot(*g, tangent);
    const size_t n = std::min(g->size(), tangent.size());
    for (size_t k = 0; k < n; ++k) (*g)[k] -= along * tangent[k];
    return g;
  }

 private:
  const EnergyFn& energy_;
  std::string_view name_;
};

// x ← x − scale·g, the whole step shrunk so that no atom moves more than
// dynamics::kMaxAtomStep.
void capped_step(std::vector<double>& x, const std::vector<double>& g, double scale) {
  std::vector<double> step(g.size());
  for (size_t k = 0; k < g.size(); ++k) step[k] = -(scale * g[k]);
  dynamics::add_capped_step(x, step);
}

bool out_of_bounds(std::span<const double> x) {
  // The negated comparison also catches NaN, which `v > kMaxCoordinate` would let through.
  for (const double v : x)
    if (!(std::abs(v) <= kMaxCoordinate)) return true;
  return false;
}

std::string diverged(size_t it) { return fmt::format("GSM diverged at iteration {}", it); }

// Inserts the midpoints next to each end (the product side only while the
// count is short) and relaxes the inner nodes in place, in order.
std::expected<void, std::string> grow_and_relax(const Surface& surface, Nodes& nodes, const GsmConfig& config) {
  nodes.insert(nodes.begin() + 1, interpolate_coords(nodes[0], nodes[1], 0.5));
  // Called with fewer than n_nodes nodes, so the first insertion always fits; this test keeps the
  // second from overshooting. With n_nodes = 4, three nodes become four and the product side gets
  // none.
  if (nodes.size() < config.n_nodes)
    nodes.insert(nodes.end() - 1, interpolate_coords(nodes[nodes.size() - 2], nodes.back(), 0.5));
  // The end nodes are never moved. Node i takes its tangent from node i − 1 as already relaxed in
  // this pass and from node i + 1 as not yet relaxed, so the loop order affects the result.
  for (size_t i = 1; i + 1 < nodes.size(); ++i) {
    base::platform::check_interrupt();
    const auto tangent = string::node_tangent(nodes, i);
    const auto g = surface.perpendicular_gradient(nodes[i], tangent, config.fd_step);
    if (!g) return std::unexpected(g.error());
    capped_step(nodes[i], *g, config.step_size);
  }
  return {};
}

bool spacing_converged(const Nodes& nodes, const GsmConfig& config) {
  for (size_t i = 0; i + 1 < nodes.size(); ++i) {
    const size_t n = std::min(nodes[i].size(), nodes[i + 1].size());
    double sq = 0.0;
    for (size_t k = 0; k < n; ++k) sq += (nodes[i + 1][k] - nodes[i][k]) * (nodes[i + 1][k] - nodes[i][k]);
    // The distance covers all coordinates of the geometry at once: with step_size 0.1, neighbours
    // must lie within 0.2 Å in total.
    if (std::sqrt(sq) > 2.0 * config.step_size) return false;
  }
  // At least five nodes are required, so close end geometries still get one growth pass on both
  // sides before the string can count as converged.
  return nodes.size() > 4;
}

std::expected<double, std::string> largest_perpendicular_gradient(const Surface& surface, const Nodes& nodes,
                                                                   const GsmConfig& config) {
  double largest = 0.0;
  for (size_t i = 1; i + 1 < nodes.size(); ++i) {
    base::platform::check_interrupt();
    // Gradients are computed afresh because relaxation moved both the nodes and the neighbours
    // that define their tangents.
    const auto g = surface.perpendicular_gradient(nodes[i], string::node_tangent(nodes, i), config.fd_step);
    if (!g) return std::unexpected(g.error());
    const double m = norm(*g);
    if (m > largest) largest = m;  // NaN never wins
  }
  return largest;
}

// First strictly greatest inner energy; node 1 when none exceeds −∞.
size_t highest_inner_node(const std::vector<double>& energies) {
  // The ends are excluded even when higher, so the result always has a neighbour on each side:
  // energies 0, 5, 9, 9, 20 give node 2, the earlier of the tied pair.
  size_t best = 1;
  double best_e = -std::numeric_limits<double>::infinity();
  for (size_t i = 1; i + 1 < energies.size(); ++i)
    if (energies[i] > best_e) {
      best_e = energies[i];
      best = i;
    }
  return best;
}

}  // namespace

std::vector<double> interpolate_coords(std::span<const double> a, std::span<const double> b, double t) {
  const size_t n = std::min(a.size(), b.size());
  std::vector<double> out(n);
  for (size_t k = 0; k < n; ++k) out[k] = a[k] + (b[k] - a[k]) * t;
  return out;
}

namespace string {
std::vector<double> node_tangent(const Nodes& nodes, size_t i) {
  // Needs at least two nodes; an empty string would wrap `last` around.
  const size_t last = nodes.size() - 1;
  if (i == 0) return direction(nodes[0], nodes[1]);
  if (i == last) return direction(nodes[last - 1], nodes[last]);
  return direction(nodes[i - 1], nodes[i + 1]);
}
}  // namespace string

std::expected<GsmResult, std::string> find_transition_state_on(const EnergyFn& energy, std::string_view name,
                                                                std::span<const double> reactant,
                                                                std::span<const double> product,
                                                                const GsmConfig& config) {
  const Surface surface(energy, name);
  Nodes nodes = {std::vector<double>(reactant.begin(), reactant.end()), interpolate_coords(reactant, product, 0.5),
                 std::vector<double>(product.begin(), product.end())};

  size_t it = 0;
  while (it != config.max_iter) {
    ++it;
    // Tested before growing, so the pass that reaches n_nodes still relaxes and the next one only
    // leaves. With n_nodes = 9 and no earlier convergence, the count goes 3, 5, 7, 9 and the loop
    // ends with it = 4. With max_iter = 0 the three starting nodes go on unrelaxed.
    if (nodes.size() >= config.n_nodes) break;
    if (auto ok = grow_and_relax(surface, nodes, config); !ok) return std::unexpected(ok.error());
    for (const auto& node : nodes)
      if (out_of_bounds(node)) return std::unexpected(diverged(it));
    if (spacing_converged(nodes, config)) break;
    const auto m = largest_perpendicular_gradient(surface, nodes, config);
    if (!m) return std::unexpected(m.error());
    if (*m < config.grad_tol) break;
  }

  std::vector<double> energies;
  energies.reserve(nodes.size());
  for (const auto& node : nodes) {
    const auto e = surface(node);
    if (!e) return std::unexpected(e.error());
    // Only the upper side needs a test here, since `surface` has already rejected infinities and
    // NaN.
    if (*e > kMaxPathEnergy) return std::unexpected(diverged(it));
    energies.push_back(*e);
  }

  const size_t ts = highest_inner_node(energies);
  // Works on a copy, so the returned path keeps the node as it was before refinement and still
  // matches `energies`.
  std::vector<double> x = nodes[ts];
  // Stays fixed during refinement, which confines the steps to one hyperplane; the neighbours do
  // not move either.
  const std::vector<double> tangent = direction(nodes[ts - 1], nodes[ts + 1]);
  // Using up all the steps is not an error: the last geometry is returned whether or not it met
  // the tolerance.
  for (size_t step = 0; step < kRefinementSteps; ++step) {
    base::platform::check_interrupt();
    const auto g = surface.perpendicular_gradient(x, tangent, config.fd_step);
    if (!g) return std::unexpected(g.error());
    if (norm(*g) < kRefinementTol) break;
    capped_step(x, *g, 0.1 * config.step_size);
    if (out_of_bounds(x)) return std::unexpected(diverged(it));
  }

  // The refined geometry needs its own energy, because `energies[ts]` belongs to the unrefined
  // node.
  const auto ts_energy = surface(x);
  if (!ts_energy) return std::unexpected(ts_energy.error());
  if (*ts_energy > kMaxPathEnergy) return std::unexpected(diverged(it));
  const auto product_energy = surface(product);
  if (!product_energy) return std::unexpected(product_energy.error());

  // it ≤ max_iter and the string gains at most two nodes per iteration, so
  // this cannot overflow.
  const size_t count = nodes.size();
  // Computed from a formula, not tallied from calls. For 2 atoms, it = 4 and 9 nodes: (2·4·9 +
  // 40)·6 = 672.
  const uint64_t evaluations = (2 * uint64_t{it} * count + 40) * uint64_t{reactant.size()};
  // `nodes` is moved from here, so its size had to be read beforehand.
  GsmResult result{std::move(x), std::move(energies), std::move(nodes), *ts_energy, *ts_energy - *product_energy, ts,
                   count, evaluations};
  return result;
}

std::expected<GsmResult, std::string> find_transition_state(std::string_view smiles, std::span<const double> reactant,
                                                            std::span<const double> product, GsmBackend backend,
                                                            const GsmConfig& config) {
  auto system = system_from_smiles(smiles);
  if (!system) return std::unexpected(std::move(system.error()));
  const std::vector<uint8_t>& elements = system->elements;
  const size_t n = elements.size();
  // Both tests are needed: 10 values for 3 atoms pass the division (10 / 3 = 3) and fail on the
  // remainder. Dividing also avoids overflow in 3·n.
  if (reactant.size() / 3 != n || reactant.size() % 3 != 0)
    return std::unexpected(coords_length_message(reactant.size(), n));
  if (product.size() / 3 != n || product.size() % 3 != 0)
    return std::unexpected(coords_length_message(product.size(), n));
  const GsmBackendCapability capability = backend_capability(backend, *system);
  if (!capability.available || !capability.suitable_for_reaction_path)
    return std::unexpected(backend_unavailable_error(capability));
  auto single_point = prepare_single_point(backend, smiles, elements, config.mmff94_variant);
  if (!single_point) return std::unexpected(std::move(single_point.error()));
  // Captures `single_point` by reference, which holds because the search finishes before this
  // function returns. Passing on the kcal/mol value keeps the energy limit and gradient tolerances
  // meaningful for every backend.
  const EnergyFn energy = [&](std::span<const double> x) -> std::expected<double, std::string> {
    auto sp = (*single_point)(x);
    if (!sp) return std::unexpected(std::move(sp.error()));
    return sp->energy_kcal_mol;
  };
  return find_transition_state_on(energy, backend_name(backend), reactant, product, config);
}

}  // namespace tessanor::dynamics::gsm
