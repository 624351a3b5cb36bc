// Distance-geometry stages on a few molecules from small to large: bounds
// matrix and smoothing, one metric-matrix embedding, BFGS on the bounds force
// field until converged, and the refinement terms with one energy and gradient.
// Prints one line per molecule with the atom count and microseconds per stage.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry/distgeom/bounds/matrix.hpp"
#include "geometry/distgeom/bounds_ff/bfgs.hpp"
#include "geometry/distgeom/embedding/coordinates.hpp"
#include "geometry/distgeom/etkdg_3d/etkdg_3d.hpp"

namespace {

// Reads the clock when called, so each stage must take its figure before any further work is done.
double microseconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
  using namespace tessanor;
  // Each stage works on the output of the one before: smoothed bounds feed the embedding, its
  // coordinates feed the minimiser, and the minimised coordinates feed the refinement terms.
  const std::vector<std::string> inputs = {
      "CCO", "CC(C)Cc1ccc(cc1)C(C)C(=O)O", "CC(=O)Nc1ccc(O)cc1",
      "CN1C=NC2=C1C(=O)N(C(=O)N2C)C", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"};
  std::printf("%-34s %5s %10s %10s %10s %10s\n", "smiles", "atoms", "bounds_us", "embed_us", "bfgs_us",
              "etkdg_us");
  for (const auto& smiles : inputs) {
    const auto molecule = Molecule::from_smiles(smiles);
    if (!molecule) continue;
    auto start = std::chrono::steady_clock::now();
    geometry::distgeom::bounds::BoundsMatrix bounds;
    constexpr int kRepeats = 10;
    for (int r = 0; r < kRepeats; ++r) {
      // Every repeat rebuilds the matrix, so smoothing starts from raw bounds each time and not
      // from ones already smoothed. The result of the last repeat is what the later stages use.
      bounds = geometry::distgeom::bounds::matrix::build_bounds_matrix(*molecule, true);
      geometry::distgeom::bounds::triangle_smooth(bounds, 0.0);
    }
    const double bounds_us = microseconds_since(start) / kRepeats;

    // A fixed seed, set anew for each molecule, makes the embedding draw the same numbers in every
    // run and independent of the molecules before it.
    base::platform::MinstdRng rng(42);
    start = std::chrono::steady_clock::now();
    std::optional<std::vector<double>> coords;
    // An embedding can fail, so up to 20 are tried, with the generator running on so that each
    // attempt sees new numbers. Failed attempts are included in embed_us.
    for (int attempt = 0; attempt < 20 && !coords; ++attempt)
      coords = geometry::distgeom::embedding::coordinates::embed_from_bounds(bounds, 3, rng);
    const double embed_us = microseconds_since(start);
    // Without coordinates the later stages have no input, so the molecule gets no output line.
    if (!coords) continue;

    start = std::chrono::steady_clock::now();
    // Each pass continues from the coordinates the last one left, until minimize returns zero or
    // 50 passes are done. The figure covers all passes together.
    for (int pass = 0; pass < 50; ++pass)
      if (!geometry::distgeom::bounds_ff::bfgs::minimize(*coords, 3, bounds, {}, 400, 5.0f, 0.1f, 1.0f)) break;
    const double bfgs_us = microseconds_since(start);

    start = std::chrono::steady_clock::now();
    // Timed once, with no repeats: building the terms, one energy and one gradient share a single
    // figure, so it is noisier than the averaged bounds time.
    const auto field = geometry::distgeom::etkdg_3d::build_terms(molecule->graph, *coords, bounds, {});
    const double energy = geometry::distgeom::etkdg_3d::energy(*coords, field);
    const auto gradient = geometry::distgeom::etkdg_3d::gradient(*coords, field, bounds.size);
    const double etkdg_us = microseconds_since(start);

    std::printf("%-34s %5zu %10.0f %10.0f %10.0f %10.0f  (E=%.3g, |g| terms %zu)\n", smiles.substr(0, 34).c_str(),
                bounds.size, bounds_us, embed_us, bfgs_us, etkdg_us, energy, gradient.size());
  }
}
