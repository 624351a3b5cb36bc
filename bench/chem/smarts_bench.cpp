// SMARTS matching throughput: 50 functional-group patterns (compiled once)
// against 1,000 drug-like molecules (built once), every embedding listed.
// Prints the time of one full pass, the time per pattern-molecule pair and the
// total number of matches (bench/smarts.py compares these with RDKit).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "chem/smarts/matcher.hpp"
#include "chem/smarts/pattern.hpp"

namespace {

std::vector<std::string> lines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream f(path);
  for (std::string line; std::getline(f, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

}  // namespace

int main() {
  using namespace tessanor;
  const std::string data = TESSANOR_BENCH_DATA;
  std::vector<Molecule> mols;
  for (const auto& s : lines(data + "/smarts_bench_molecules.smi")) {
    auto m = Molecule::from_smiles(s);
    if (!m) {
      std::fprintf(stderr, "unreadable SMILES %s: %s\n", s.c_str(), m.error().c_str());
      return 1;
    }
    mols.push_back(std::move(*m));
  }
  std::vector<chem::smarts::SmartsPattern> patterns;
  for (const auto& s : lines(data + "/smarts_bench_patterns.txt")) {
    auto p = chem::smarts::parse_smarts(s);
    if (!p) {
      std::fprintf(stderr, "bad SMARTS %s: %s\n", s.c_str(), p.error().c_str());
      return 1;
    }
    patterns.push_back(std::move(*p));
  }

  size_t total = 0;
  auto pass = [&] {
    total = 0;
    for (const auto& p : patterns)
      for (const auto& m : mols) total += chem::smarts::matcher::find_all_matches(m, p).size();
  };
  pass();
  int reps = 0;
  double seconds = 0.0;
  while (seconds < 1.0) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++reps;
  }
  const double pass_ms = 1e3 * seconds / reps;
  const double pairs = static_cast<double>(patterns.size() * mols.size());
  std::printf("smarts: %zu patterns x %zu molecules, %zu matches, %.2f ms per pass, %.3f us per pair\n",
              patterns.size(), mols.size(), total, pass_ms, 1e3 * pass_ms / pairs);
  return 0;
}
