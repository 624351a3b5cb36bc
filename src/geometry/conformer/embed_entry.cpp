#include "geometry/conformer/embed_entry.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "base/platform/pool.hpp"
#include "base/platform/progress.hpp"
#include "chem/graph/molecule.hpp"
#include "geometry/conformer/driver.hpp"

namespace tessanor::geometry::conformer {

ConformerResult embed(const std::string& smiles, uint64_t seed) {
  const auto start = std::chrono::steady_clock::now();
  ConformerResult r;
  r.smiles = smiles;
  auto finish = [&] {
    const auto elapsed = std::chrono::steady_clock::now() - start;
    r.time_ms = std::max(0.0, std::chrono::duration<double, std::milli>(elapsed).count());
  };
  auto parsed = Molecule::from_smiles(smiles);
  if (!parsed) {
    r.error = std::move(parsed.error());
    finish();
    return r;
  }
  const Molecule& m = *parsed;
  const MolGraph& g = m.graph;
  r.num_atoms = g.atom_count();
  r.elements.reserve(g.atom_count());
  for (const Atom& a : g.atoms()) r.elements.push_back(a.element);
  r.bonds.reserve(g.bond_count());
  for (size_t e = 0; e < g.bond_count(); ++e) {
    const auto [a, b] = g.endpoints(e);
    r.bonds.emplace_back(a, b, name(g.bond(e).order));
  }
  auto coords = conformer::generate_3d_conformer(m, seed);
  if (coords) {
    r.coords.assign(coords->begin(), coords->end());
  } else {
    r.error = std::move(coords.error());
  }
  finish();
  return r;
}

namespace {

// What one embedding is expected to cost, read from the SMILES text alone (a
// parse per molecule would cost a visible share of a batch of small ones):
// the work grows with the square of the heavy atoms, and every ring closure
// adds constraints the refinement has to meet. Only the order of the
// estimates matters.
uint64_t expected_cost(const std::string& smiles) {
  uint64_t atoms = 0, closures = 0;
  bool bracket = false;
  for (size_t i = 0; i < smiles.size(); ++i) {
    const char c = smiles[i];
    if (bracket) {
      bracket = c != ']';
    } else if (c == '[') {
      bracket = true;
      ++atoms;
    } else if (c == '%') {
      ++closures;
      i += 2;
    } else if (c >= '0' && c <= '9') {
      ++closures;
    } else if ((c >= 'A' && c <= 'Z') || c == 'b' || c == 'c' || c == 'n' || c == 'o' || c == 'p' || c == 's') {
      // The second letter of Cl and Br is lower case and not an aromatic atom.
      ++atoms;
    }
  }
  // Capped so that the product cannot wrap: embed refuses such a molecule long before.
  const uint64_t capped = std::min<uint64_t>(atoms, uint64_t{1} << 20);
  const uint64_t rings = std::min<uint64_t>(closures / 2, uint64_t{1} << 20);
  return capped * capped * (2 + rings);
}

// The order a batch starts its molecules in: the costliest first (the
// longest-processing-time rule), ties in input order. The pool hands out
// indices in order to whichever thread is free, so the last to start, and to
// finish, are the cheapest.
std::vector<size_t> start_order(const std::vector<std::string>& smiles) {
  std::vector<uint64_t> cost(smiles.size());
  for (size_t i = 0; i < smiles.size(); ++i) cost[i] = expected_cost(smiles[i]);
  std::vector<size_t> order(smiles.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cost[a] > cost[b]; });
  return order;
}

}  // namespace

std::expected<std::vector<ConformerResult>, std::string> embed_batch(const std::vector<std::string>& smiles_list,
                                                                     std::span<const uint64_t> seeds,
                                                                     const BatchOptions& options) {
  if (seeds.size() != smiles_list.size())
    return std::unexpected(fmt::format("seed: {} seeds for {} SMILES", seeds.size(), smiles_list.size()));
  std::optional<base::platform::Progress> counter;
  if (options.progress) counter.emplace(*options.progress, smiles_list.size());
  const base::platform::ProgressScope scope(counter ? &*counter : nullptr);
  const std::vector<size_t> order = start_order(smiles_list);
  auto run = [&] {
    auto started = base::platform::parallel_map<ConformerResult>(order.size(), 1, [&](size_t k) {
      ConformerResult r = embed(smiles_list[order[k]], seeds[order[k]]);
      if (counter) counter->advance();
      return r;
    });
    std::vector<ConformerResult> out(order.size());
    for (size_t k = 0; k < order.size(); ++k) out[order[k]] = std::move(started[k]);
    return out;
  };
  std::vector<ConformerResult> out;
  if (options.num_threads == 0) {
    out = run();
  } else {
    // A dedicated pool far beyond the machine's cores only costs memory and
    // start-up time; results are the same for every size.
    const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t threads = std::min<uint64_t>({options.num_threads, 65535, 4 * cores});
    base::platform::with_pool(threads, [&] { out = run(); });
  }
  if (counter) counter->finish();
  return out;
}

std::vector<ConformerResult> embed_batch(const std::vector<std::string>& smiles_list, uint64_t seed,
                                         uint64_t num_threads, bool progress) {
  const std::vector<uint64_t> seeds(smiles_list.size(), seed);
  BatchOptions options{num_threads, std::nullopt};
  if (progress) options.progress = base::platform::ProgressOutput{"embed_batch", {}};
  return *embed_batch(smiles_list, seeds, options);
}

}  // namespace tessanor::geometry::conformer
