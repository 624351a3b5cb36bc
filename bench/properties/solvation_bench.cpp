// The stages of the solvation estimates on one thread: surface areas, Born
// radii and the generalized-Born pair sum, for reference molecules and a
// cluster of about 500 atoms built from 16 of them on a 4 × 2 × 2 grid.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/platform/pool.hpp"
#include "properties/sasa/sasa.hpp"
#include "properties/solvation/solvation.hpp"

namespace {

using tessanor::Vec3;

// The two vectors run in parallel: positions[i] belongs to elements[i]. The loops in main index
// both with one counter taken from elements.size(), so a System needs at least as many positions
// as elements.
struct System {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
};

// Runs f repeat times and keeps the shortest wall time in milliseconds, since scheduling and cold
// caches only ever add time. The start value 1e300 gives way to the first measurement; with repeat
// at zero it would be returned as it is.
template <class F>
double best_ms(F&& f, int repeat = 7) {
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main() {
  std::ifstream in(std::string(TESSANOR_BENCH_DATA) + "/sasa_reference.json");
  const auto data = nlohmann::json::parse(in);
  std::vector<System> systems;
  for (const auto& m : data["molecules"]) {
    System s;
    s.elements = m["elements"].get<std::vector<uint8_t>>();
    const auto flat = m["coords"].get<std::vector<double>>();
    // Only whole triples become positions: the test k + 2 < size drops one or two trailing
    // numbers, so 7 values give 2 positions.
    for (size_t k = 0; k + 2 < flat.size(); k += 3) s.positions.push_back({flat[k], flat[k + 1], flat[k + 2]});
    systems.push_back(std::move(s));
  }
  System cluster;
  for (int k = 0; k < 16; ++k) {
    // The cluster takes molecules 10 to 25, and index 40 is picked below, so the reference data
    // must hold at least 41 molecules.
    const auto& m = systems[static_cast<size_t>(10 + k)];
    for (size_t i = 0; i < m.elements.size(); ++i) {
      cluster.elements.push_back(m.elements[i]);
      // k is decoded into a grid cell with 8 Å spacing: x from k % 4, y from (k / 4) % 2, z from k
      // / 8. For k = 13 that is 1, 1 and 1, a shift of 8 along each axis.
      cluster.positions.push_back({m.positions[i][0] + 8.0 * (k % 4), m.positions[i][1] + 8.0 * ((k / 4) % 2),
                                   m.positions[i][2] + 8.0 * (k / 8)});
    }
  }
  // The pointers refer into systems, which must not grow or move from here on.
  std::vector<const System*> picked{&systems[0], &systems[20], &systems[40], &cluster};
  tessanor::base::platform::with_pool(1, [&] {
    for (const System* s : picked) {
      std::vector<double> charges(s->elements.size());
      // Synthetic charges cycle through −0.2, −0.1, 0, 0.1 and 0.2, so each full group of five
      // atoms sums to zero up to rounding.
      for (size_t i = 0; i < charges.size(); ++i) charges[i] = 0.1 * (static_cast<double>(i % 5) - 2.0);
      std::vector<double> radii;
      const double t_sasa = best_ms([&] { tessanor::properties::sasa::compute_sasa(s->elements, s->positions, 1.4); });
      // The timed call also stores its result, because the pair sum below takes these radii as
      // input.
      const double t_born = best_ms([&] { radii = tessanor::properties::solvation::born_radii(s->elements, s->positions); });
      const double t_pair =
          best_ms([&] { tessanor::properties::solvation::gb_electrostatic_energy(charges, s->positions, radii, -164.0); });
      std::printf("%4zu atoms  sasa %8.3f ms  born radii %8.3f ms  pair sum %8.3f ms  (gb/sasa %4.2fx)\n",
                  s->elements.size(), t_sasa, t_born, t_pair, (t_sasa + t_born + t_pair) / t_sasa);
    }
  });
}
