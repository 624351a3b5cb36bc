// UFF energy + gradient evaluation on a prebuilt term list. Reads lines
// "SMILES x0 y0 z0 x1 …" from the file named by the first argument (written by
// bench/uff_energy.py), or uses alkane chains on a zig-zag geometry. Prints
// one line per molecule: atom count, term count, microseconds per evaluation.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"

namespace {

struct Input {
  std::string smiles;
  std::vector<double> coords;
};

std::vector<Input> builtin() {
  std::vector<Input> out;
  for (int carbons : {6, 16, 33, 166}) {
    Input in{std::string(static_cast<size_t>(carbons), 'C'), {}};
    const size_t n = static_cast<size_t>(3 * carbons + 2);
    for (size_t k = 0; k < 3 * n; ++k)
      in.coords.push_back(1.1 * std::sin(0.37 * static_cast<double>(k + 1)) + 0.4 * static_cast<double>(k / 3));
    out.push_back(std::move(in));
  }
  return out;
}

std::vector<Input> from_file(const char* path) {
  std::vector<Input> out;
  std::ifstream f(path);
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    Input in;
    s >> in.smiles;
    for (double v; s >> v;) in.coords.push_back(v);
    if (!in.smiles.empty()) out.push_back(std::move(in));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessanor;
  const std::vector<Input> inputs = argc > 1 ? from_file(argv[1]) : builtin();
  for (const Input& in : inputs) {
    auto molecule = Molecule::from_smiles(in.smiles);
    if (!molecule || molecule->graph.atom_count() * 3 != in.coords.size()) {
      std::fprintf(stderr, "skipping %s\n", in.smiles.c_str());
      continue;
    }
    const forcefields::TermList terms = forcefields::builder::build_uff(*molecule);
    std::vector<double> gradient(in.coords.size());
    double sink = 0.0;
    // Warm up the pool, then time enough evaluations for about 0.3 s.
    sink += forcefields::traits::compute_system_energy_and_gradients(terms, in.coords, gradient);
    size_t reps = 1;
    double seconds = 0.0;
    for (;;) {
      const auto start = std::chrono::steady_clock::now();
      for (size_t r = 0; r < reps; ++r)
        sink += forcefields::traits::compute_system_energy_and_gradients(terms, in.coords, gradient);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      if (seconds > 0.3 || reps > (1u << 24)) break;
      reps *= 4;
    }
    std::printf("%zu %zu %.3f %s\n", molecule->graph.atom_count(), terms.size(), 1e6 * seconds / static_cast<double>(reps),
                std::isfinite(sink) ? "" : "(non-finite)");
  }
  return 0;
}
