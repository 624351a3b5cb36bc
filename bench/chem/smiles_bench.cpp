// Throughput of Molecule::from_smiles and of ECFP4 on the drug-like SMILES set,
// one thread. Prints nanoseconds per molecule; bench/smiles.py compares them
// with RDKit when it is importable.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chem/fingerprints/ecfp.hpp"
#include "chem/graph/molecule.hpp"

namespace {

std::vector<std::string> read_smiles() {
  std::ifstream in(TESSANOR_BENCH_DATA "/drug_like_smiles.txt");
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

template <class F>
double best_ns_per_item(size_t items, int repeats, F&& run) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::nano>(t1 - t0).count() / static_cast<double>(items));
  }
  return best;
}

}  // namespace

int main() {
  const std::vector<std::string> smiles = read_smiles();
  if (smiles.size() < 1000) {
    std::fprintf(stderr, "drug_like_smiles.txt missing or short (%zu lines)\n", smiles.size());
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
  std::printf("molecules %zu (checksum %zu %zu)\n", smiles.size(), atoms, bits);
  std::printf("from_smiles_ns_per_mol %.0f\n", parse_ns);
  std::printf("ecfp4_ns_per_mol %.0f\n", ecfp_ns);
  return 0;
}
