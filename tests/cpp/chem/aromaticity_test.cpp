// Rings written in Kekulé form read as the lowercase spelling of the same
// molecule, with RDKit's aromatic atoms
// (scripts/reference/kekule_aromatic_reference.py → tests/data/kekule_aromatic_rdkit.json).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chem/graph/molecule.hpp"
#include "chem/graph_description.hpp"

namespace tessanor {
namespace {

struct Pair {
  std::string name, kekule, lowercase;
  std::vector<size_t> aromatic_atoms;
};

std::vector<Pair> pairs() {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/kekule_aromatic_rdkit.json");
  const auto data = nlohmann::json::parse(in);
  std::vector<Pair> out;
  for (const auto& m : data.at("molecules"))
    out.push_back({m.at("name"), m.at("kekule"), m.at("lowercase"), m.at("aromatic_atoms")});
  return out;
}

class KekuleSpelling : public ::testing::TestWithParam<Pair> {};

TEST_P(KekuleSpelling, ReadsAsTheLowercaseSpelling) {
  const Pair& p = GetParam();
  const auto kekule = Molecule::from_smiles(p.kekule);
  const auto lowercase = Molecule::from_smiles(p.lowercase);
  ASSERT_TRUE(kekule && lowercase) << p.name;
  EXPECT_EQ(testing_support::describe_graph(kekule->graph), testing_support::describe_graph(lowercase->graph))
      << p.name;
}

TEST_P(KekuleSpelling, AromaticAtomsAreRdkits) {
  const Pair& p = GetParam();
  const auto m = Molecule::from_smiles(p.kekule);
  ASSERT_TRUE(m) << p.name;
  // An aromatic atom is one with an aromatic bond, as every consumer reads it.
  std::vector<uint8_t> aromatic(m->graph.atom_count(), 0);
  for (size_t e = 0; e < m->graph.bond_count(); ++e)
    if (m->graph.bond(e).order == BondOrder::Aromatic) {
      const auto [a, b] = m->graph.endpoints(e);
      aromatic[a] = aromatic[b] = 1;
    }
  std::vector<size_t> got;
  for (size_t i = 0; i < aromatic.size(); ++i)
    if (aromatic[i]) got.push_back(i);
  EXPECT_EQ(got, p.aromatic_atoms) << p.name;
}

INSTANTIATE_TEST_SUITE_P(Rdkit, KekuleSpelling, ::testing::ValuesIn(pairs()),
                         [](const ::testing::TestParamInfo<Pair>& info) { return "m" + std::to_string(info.index); });

}  // namespace
}  // namespace tessanor
