// Throughput of Molecule::from_smiles and of ECFP4 on the drug-like SMILES set,
// one thread, on two spellings of the same molecules: aromatic rings in lower
// case and in Kekulé form. Prints the calling thread's CPU nanoseconds per
// molecule (best of several passes; a loaded machine disturbs them less than
// the wall clock); bench/smiles.py compares them with RDKit when it is
// importable.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chem/fingerprints/ecfp.hpp"
#include "chem/graph/molecule.hpp"

namespace {

std::vector<std::string> read_smiles(const char* name) {
  std::ifstream in(std::string(TESSANOR_BENCH_DATA "/") + name);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

double thread_cpu_ns() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e9 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec);
}

template <class F>
double best_ns_per_item(size_t items, int repeats, F&& run) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const double t0 = thread_cpu_ns();
    run();
    best = std::min(best, (thread_cpu_ns() - t0) / static_cast<double>(items));
  }
  return best;
}

}  // namespace

int main() {
  struct Spelling {
    const char* name;
    const char* file;
  };
  for (const Spelling sp : {Spelling{"lowercase", "drug_like_smiles.txt"}, Spelling{"kekule", "drug_like_smiles_kekule.txt"}}) {
    const std::vector<std::string> smiles = read_smiles(sp.file);
    if (smiles.size() < 1000) {
      std::fprintf(stderr, "%s missing or short (%zu lines)\n", sp.file, smiles.size());
      return 1;
    }
    size_t atoms = 0;
    const double parse_ns = best_ns_per_item(smiles.size(), 20, [&] {
      for (const auto& s : smiles) atoms += tessanor::Molecule::from_smiles(s)->graph.atom_count();
    });
    size_t bits = 0;
    const double ecfp_ns = best_ns_per_item(smiles.size(), 10, [&] {
      for (const auto& s : smiles) bits += tessanor::chem::fingerprints::ecfp::compute_ecfp(s, 2, 2048)->on_bits.size();
    });
    std::printf("%s: molecules %zu (checksum %zu %zu)\n", sp.name, smiles.size(), atoms, bits);
    std::printf("%s_from_smiles_ns_per_mol %.0f\n", sp.name, parse_ns);
    std::printf("%s_ecfp4_ns_per_mol %.0f\n", sp.name, ecfp_ns);
  }
  return 0;
}
