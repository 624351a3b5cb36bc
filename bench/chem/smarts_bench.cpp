// SMARTS matching throughput: 50 functional-group patterns (compiled once)
// against 1,000 drug-like molecules (built once), every embedding listed.
// Prints the time of one full pass, the time per pattern-molecule pair and the
// total number of matches (bench/smarts.py compares these with RDKit).
// `smarts_bench --matches MOLECULES PATTERNS` instead lists every match of every
// pattern on every molecule of the two files, one line per pair: "p m" and then
// the matches, each its atom indices joined by commas, separated by spaces.
// bench/smarts.py compares these sets with RDKit's on two spellings.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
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

bool read_inputs(const std::string& molecule_file, const std::string& pattern_file, std::vector<tessanor::Molecule>& mols,
                 std::vector<tessanor::chem::smarts::SmartsPattern>& patterns) {
  using namespace tessanor;
  for (const auto& s : lines(molecule_file)) {
    auto m = Molecule::from_smiles(s);
    if (!m) {
      std::fprintf(stderr, "unreadable SMILES %s: %s\n", s.c_str(), m.error().c_str());
      return false;
    }
    mols.push_back(std::move(*m));
  }
  for (const auto& s : lines(pattern_file)) {
    auto p = chem::smarts::parse_smarts(s);
    if (!p) {
      std::fprintf(stderr, "bad SMARTS %s: %s\n", s.c_str(), p.error().c_str());
      return false;
    }
    patterns.push_back(std::move(*p));
  }
  return true;
}

void list_matches(const std::vector<tessanor::Molecule>& mols,
                  const std::vector<tessanor::chem::smarts::SmartsPattern>& patterns) {
  namespace matcher = tessanor::chem::smarts::matcher;
  for (size_t p = 0; p < patterns.size(); ++p) {
    const bool ring = tessanor::chem::smarts::pattern_uses_ring_context(patterns[p]);
    for (size_t m = 0; m < mols.size(); ++m) {
      const auto ctx = ring ? std::optional(matcher::build_ring_context(mols[m])) : std::nullopt;
      std::string line = std::to_string(p) + " " + std::to_string(m);
      for (const auto& match : matcher::find_all_matches(mols[m], patterns[p], ctx ? &*ctx : nullptr)) {
        line += ' ';
        for (size_t k = 0; k < match.size(); ++k) line += (k ? "," : "") + std::to_string(match[k]);
      }
      std::puts(line.c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tessanor;
  const std::string data = TESSANOR_BENCH_DATA;
  std::vector<Molecule> mols;
  std::vector<chem::smarts::SmartsPattern> patterns;
  if (argc == 4 && std::string(argv[1]) == "--matches") {
    if (!read_inputs(argv[2], argv[3], mols, patterns)) return 1;
    list_matches(mols, patterns);
    return 0;
  }
  if (!read_inputs(data + "/smarts_bench_molecules.smi", data + "/smarts_bench_patterns.txt", mols, patterns)) return 1;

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
