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

// Bicycles with a bridgehead aromatic N: one ring alone holds 4n + 2 π
// electrons and the two together do too (imidazo[1,2-a]pyridine's six-ring
// alone holds 7), so every ring bond is aromatic, as RDKit reads them; and
// three fused rings that each pass alone. The lowercase spelling reads as the
// Kekulé one (a Kekulé structure written in the same atom order).
struct Bicycle {
  std::string lowercase, kekule;
  size_t ring_bonds;  // of the molecule's aromatic rings
};

class BridgeheadBicycle : public ::testing::TestWithParam<Bicycle> {};

TEST_P(BridgeheadBicycle, LowercaseReadsAsKekule) {
  const Bicycle& b = GetParam();
  const auto low = Molecule::from_smiles(b.lowercase);
  const auto kek = Molecule::from_smiles(b.kekule);
  ASSERT_TRUE(low && kek) << b.lowercase;
  EXPECT_EQ(testing_support::describe_graph(low->graph), testing_support::describe_graph(kek->graph)) << b.lowercase;
  size_t aromatic = 0;
  for (size_t e = 0; e < low->graph.bond_count(); ++e) aromatic += low->graph.bond(e).order == BondOrder::Aromatic;
  EXPECT_EQ(aromatic, b.ring_bonds) << b.lowercase;
}

INSTANTIATE_TEST_SUITE_P(Rdkit, BridgeheadBicycle,
                         ::testing::Values(Bicycle{"c1ccn2ccnc2c1", "C1C=CN2C=CN=C2C=1", 10},
                                           Bicycle{"c1nn2cnnc2s1", "C1=NN2C=NN=C2S1", 9},
                                           Bicycle{"c1cnc2ccnn2c1", "C1C=NC2=CC=NN2C=1", 10},
                                           Bicycle{"c1cn2ccsc2n1", "C1=CN2C=CSC2=N1", 9},
                                           Bicycle{"O=C(CSc1nn2cnnc2s1)Nc1ccccc1F",
                                                   "O=C(CSC1=NN2C=NN=C2S1)NC1=CC=CC=C1F", 15},
                                           // three fused rings, each of 4n + 2 electrons alone
                                           Bicycle{"c1ccc2cc3ccccc3cc2c1", "C1=CC=C2C=C3C=CC=CC3=CC2=C1", 16},
                                           Bicycle{"c1ccc2c(c1)oc1ccccc12", "C1=CC=C2C(=C1)OC1=CC=CC=C12", 15}));

// Lowercase texts whose greedy pairing, mended one step, leaves an atom
// without a double bond: the N of a fused five-ring beside the shared atoms
// (benzofurazan, benzothiadiazole, a triazolopyridazine) and a tropolone. A
// longer shift of the pairs finds their Kekulé structure, and they read as the
// Kekulé spelling in the same atom order, with RDKit's aromatic ring bonds.
class LongerPairingPath : public ::testing::TestWithParam<Bicycle> {};

TEST_P(LongerPairingPath, LowercaseReadsAsKekule) {
  const Bicycle& b = GetParam();
  const auto low = Molecule::from_smiles(b.lowercase);
  const auto kek = Molecule::from_smiles(b.kekule);
  ASSERT_TRUE(low && kek) << b.lowercase;
  EXPECT_EQ(testing_support::describe_graph(low->graph), testing_support::describe_graph(kek->graph)) << b.lowercase;
  size_t aromatic = 0;
  for (size_t e = 0; e < low->graph.bond_count(); ++e) aromatic += low->graph.bond(e).order == BondOrder::Aromatic;
  EXPECT_EQ(aromatic, b.ring_bonds) << b.lowercase;
}

INSTANTIATE_TEST_SUITE_P(Rdkit, LongerPairingPath,
                         ::testing::Values(Bicycle{"c1ccc2nonc2c1", "C1C=CC2=NON=C2C=1", 10},
                                           Bicycle{"c1ccc2nsnc2c1", "C1C=CC2=NSN=C2C=1", 10},
                                           Bicycle{"COc1ccc2nnc(-c3ccccc3)n2n1",
                                                   "COC=1C=CC2=NN=C(C3=CC=CC=C3)N2N=1", 16},
                                           Bicycle{"C=C(C)c1ccccc(=O)c1O", "C=C(C)C1C=CC=CC(=O)C=1O", 7}));

}  // namespace
}  // namespace tessanor
