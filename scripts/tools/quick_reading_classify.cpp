// Tells, for each SMILES of a file (first field of each line), whether the
// reader takes it on its quick reading: prints the verdict of
// lowercase_settled and the SMILES. "No" is read by Kekulé structure and
// perception, "IfKekule" has its Kekulé structure's existence checked,
// "Perceive" has its rings perceived on the lowercase bonds ("PerceiveIfKekule"
// after that check), the other verdicts stay on the quick path.
// scripts/measure/reader_full_path_set.smi holds the hold-out molecules it
// printed "No" or "IfKekule" for at 8b77712. It compiles the
// reader's source into itself to reach that internal step:
//
//   g++ -O2 -std=c++23 -Isrc scripts/tools/quick_reading_classify.cpp build/libtessanor_core.a
//     -ltbb -lfmt -lopenblas -o quick_reading_classify   (one line)
//   ./quick_reading_classify FILE
#include "chem/smiles/from_smiles.cpp"

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
  using namespace tessanor;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  constexpr const char* kVerdicts[] = {"NoAromaticBond", "No", "Yes", "Whole", "IfKekule", "Perceive", "PerceiveIfKekule"};
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::string smiles = line.substr(0, line.find_first_of(" \t"));
    chem::smiles::ParserState state;
    state.text = smiles;
    if (!chem::smiles::parse(state)) {
      std::printf("Refused %s\n", smiles.c_str());
      continue;
    }
    const std::vector<uint8_t> in_ring = written_ring_bonds(state.graph);
    single_bonds_off_rings(state.graph, in_ring);
    const Settled settled = lowercase_settled(state.graph, tally_bonds(state.graph), in_ring);
    std::printf("%s %s\n", kVerdicts[static_cast<int>(settled)], smiles.c_str());
  }
  return 0;
}
