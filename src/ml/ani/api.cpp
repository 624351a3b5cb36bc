#include "ml/ani/api.hpp"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/pool.hpp"
#include "base/platform/vec3.hpp"
#include "ml/ani/aev.hpp"
#include "ml/ani/detail/angular.hpp"
#include "ml/ani/gradients.hpp"
#include "ml/ani/neighbor.hpp"

namespace tessanor::ml::ani {

namespace {

struct AtomOutcome {
  double energy = 0.0;
  gradients::AtomGradient gradient;
  std::vector<double> aev;
};

std::optional<std::string> check_species(std::span<const uint8_t> elements, const AniModel& model) {
  for (const uint8_t z : elements) {
    if (!species_index(z)) return fmt::format("Unsupported element Z={} for ANI potential", z);
    if (!model.contains(z)) return fmt::format("No model weights for element Z={}", z);
  }
  return std::nullopt;
}

// The blocks of atom i's vector that its neighbours can fill (and whose
// derivatives the gradient reads); every other entry stays exactly 0.
nn::InputRanges used_blocks(size_t i, std::span<const uint8_t> elements,
                            const std::vector<std::vector<Neighbor>>& lists, const AevParams& params) {
  const size_t R = radial_block_size(params);
  const size_t A = angular_block_size(params);
  std::array<bool, kNumSpecies> radial{};
  std::array<size_t, kNumSpecies> angular_count{};
  for (const Neighbor& nb : lists[i]) {
    const auto s = species_index(elements[nb.index]);
    if (!s) continue;
    if (nb.r < params.rc_r) radial[*s] = true;
    if (nb.r < params.rc_a) ++angular_count[*s];
  }
  std::vector<bool> used(kNumSpecies + kNumSpeciesPairs, false);
  for (size_t s = 0; s < kNumSpecies; ++s) used[s] = radial[s];
  for (size_t s = 0; s < kNumSpecies; ++s)
    for (size_t t = s; t < kNumSpecies; ++t)
      if (s == t ? angular_count[s] >= 2 : (angular_count[s] > 0 && angular_count[t] > 0))
        used[kNumSpecies + species_pair_index(s, t)] = true;
  nn::InputRanges ranges;
  for (size_t b = 0; b < used.size(); ++b) {
    if (!used[b]) continue;
    const size_t begin = b < kNumSpecies ? b * R : kNumSpecies * R + (b - kNumSpecies) * A;
    const size_t end = begin + (b < kNumSpecies ? R : A);
    if (!ranges.empty() && ranges.back().second == begin)
      ranges.back().second = end;
    else
      ranges.emplace_back(begin, end);
  }
  return ranges;
}

}  // namespace

std::expected<AniResult, std::string> compute_ani(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const AniOptions& options, const AniModel& model) {
  const size_t n = elements.size();
  if (positions.size() != n)
    return std::unexpected(fmt::format("elements ({}) and positions ({}) length mismatch", n, positions.size()));
  if (auto message = check_species(elements, model)) return std::unexpected(std::move(*message));

  const AevParams params = default_aev_params();
  const size_t length = aev_length(params);
  std::vector<const AniNetwork*> nets(n);
  for (size_t i = 0; i < n; ++i) {
    nets[i] = &model.at(elements[i]);
    if (input_width(*nets[i]) != length)
      return std::unexpected(fmt::format("AEV dimension {} for atom {} (Z={}) does not match model input dimension {}",
                                         length, i, elements[i], input_width(*nets[i])));
  }

  // A non-finite first-layer weight times a zero input is NaN, so such a
  // network must read every input (checked once per network, not per atom).
  std::map<const AniNetwork*, bool> finite;
  for (const AniNetwork* net : nets) finite.try_emplace(net, nn::first_layer_finite(*net));

  const auto pairs = neighbor::find_pairs(positions, options.neighbor_cutoff);
  // The radial and angular terms divide by the pair distance: coincident atoms
  // would give NaN energies and forces. The bound is GFN2's (0.1 bohr).
  constexpr double kMinPairDistance = 0.0529177210903;
  for (const AtomPair& p : pairs)
    if (!(p.d2 >= kMinPairDistance * kMinPairDistance))
      return std::unexpected(fmt::format("atoms {} and {} coincide", p.i, p.j));
  const auto lists = neighbor::neighbor_lists(pairs, n);

  // One task per atom: its vector, its energy and its share of the gradient.
  // Every task writes only its own outcome; the sums below run in atom order,
  // so the result does not depend on the thread count.
  auto outcomes = base::platform::parallel_map<AtomOutcome>(n, 1, [&](size_t i) {
    AtomOutcome o;
    detail::AevCache cache;
    std::vector<double> v =
        aev::compute_aev(i, elements, positions, lists, params, length, options.compute_forces ? &cache : nullptr);
    // The first layer reads only the blocks the neighbours fill: the same
    // bits as the full product, a fraction of its cost.
    const auto ranges = finite.at(nets[i]) ? used_blocks(i, elements, lists, params) : nn::InputRanges{{0, length}};
    const auto net = nn::evaluate(*nets[i], v, ranges, options.compute_forces);
    o.energy = net.value;
    if (options.compute_forces)
      o.gradient = gradients::atom_gradient(i, elements, positions, lists, params, net.gradient, cache);
    if (options.return_aevs) o.aev = std::move(v);
    return o;
  });

  AniResult result;
  result.species.assign(elements.begin(), elements.end());
  result.atomic_energies.reserve(n);
  double energy = -0.0;
  for (const AtomOutcome& o : outcomes) {
    result.atomic_energies.push_back(o.energy);
    energy += o.energy;
  }
  result.energy = energy;

  if (options.compute_forces) {
    std::vector<Vec3> grad(n, Vec3{});
    for (size_t i = 0; i < n; ++i) {
      const auto& g = outcomes[i].gradient;
      grad[i] = vec3::add(grad[i], g.self);
      for (size_t t = 0; t < lists[i].size(); ++t) {
        const size_t j = lists[i][t].index;
        grad[j] = vec3::add(grad[j], g.neighbors[t]);
      }
    }
    result.forces.reserve(n);
    for (const Vec3& g : grad) result.forces.push_back({-g[0], -g[1], -g[2]});
  }
  if (options.return_aevs) {
    std::vector<std::vector<double>> aevs;
    aevs.reserve(n);
    for (AtomOutcome& o : outcomes) aevs.push_back(std::move(o.aev));
    result.aevs = std::move(aevs);
  }
  return result;
}

AniModel build_default_model(std::span<const uint8_t> elements, size_t length) {
  AniModel model;
  if (elements.empty()) return model;
  AniNetwork net;
  AniLayer hidden;
  hidden.rows = 16;
  hidden.cols = length;
  hidden.weights.resize(16 * length);
  for (size_t j = 0; j < 16; ++j)
    for (size_t i = 0; i < length; ++i)
      hidden.weights[j * length + i] = 0.1 * std::sin(0.01 * static_cast<double>(j * length + i));
  hidden.bias.assign(16, 0.01);
  hidden.activation = AniActivation::Gelu;
  AniLayer output;
  output.rows = 1;
  output.cols = 16;
  for (size_t k = 0; k < 16; ++k) output.weights.push_back(0.05 * std::cos(0.1 * static_cast<double>(k)));
  output.bias = {0.0};
  output.activation = AniActivation::Identity;
  net.layers = {std::move(hidden), std::move(output)};
  // Every element gets the same network, supported or not; compute_ani
  // refuses the unsupported ones.
  for (const uint8_t z : elements)
    if (!model.contains(z)) model.emplace(z, net);
  return model;
}

}  // namespace tessanor::ml::ani
