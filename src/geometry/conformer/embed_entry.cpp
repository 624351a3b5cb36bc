#include "geometry/conformer/embed_entry.hpp"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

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

std::vector<ConformerResult> embed_batch(const std::vector<std::string>& smiles_list, uint64_t seed,
                                         uint64_t num_threads, bool progress) {
  std::optional<base::platform::Progress> counter;
  if (progress) counter.emplace("embed_batch", smiles_list.size());
  const base::platform::ProgressScope scope(counter ? &*counter : nullptr);
  auto run = [&] {
    return base::platform::parallel_map<ConformerResult>(smiles_list.size(), 1, [&](size_t i) {
      ConformerResult r = embed(smiles_list[i], seed);
      if (counter) counter->advance();
      return r;
    });
  };
  std::vector<ConformerResult> out;
  if (num_threads == 0) {
    out = run();
  } else {
    // A dedicated pool far beyond the machine's cores only costs memory and
    // start-up time; results are the same for every size.
    const uint64_t cores = std::max(1u, std::thread::hardware_concurrency());
    const uint64_t threads = std::min<uint64_t>({num_threads, 65535, 4 * cores});
    base::platform::with_pool(threads, [&] { out = run(); });
  }
  if (counter) counter->finish();
  return out;
}

}  // namespace tessanor::geometry::conformer
