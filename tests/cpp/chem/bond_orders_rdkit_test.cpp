// Bond orders of the drug-like test molecules against RDKit's reading
// (scripts/reference/rdkit_bond_orders.py → tests/data/rdkit_bond_orders.json).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "chem/graph/molecule.hpp"

namespace tessanor {
namespace {

const nlohmann::json& reference() {
  static const nlohmann::json data = [] {
    std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/rdkit_bond_orders.json");
    return nlohmann::json::parse(in);
  }();
  return data;
}

char code(BondOrder order) {
  switch (order) {
    case BondOrder::Single: return '1';
    case BondOrder::Double: return '2';
    case BondOrder::Triple: return '3';
    case BondOrder::Aromatic: return 'a';
    case BondOrder::Unknown: break;
  }
  return '?';
}

// "i j o" per bond between written atoms, sorted, as the reference writes them.
std::vector<std::string> heavy_bonds(const MolGraph& g) {
  std::vector<std::string> out;
  for (size_t e = 0; e < g.bond_count(); ++e) {
    auto [a, b] = g.endpoints(e);
    if (g.atom(a).element == 1 || g.atom(b).element == 1) continue;
    if (a > b) std::swap(a, b);
    out.push_back(std::to_string(a) + " " + std::to_string(b) + " " + code(g.bond(e).order));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BondOrdersAgainstRdkit, EveryBondOfTheDrugLikeSetAgrees) {
  const auto& molecules = reference().at("molecules");
  ASSERT_GT(molecules.size(), 1000u);
  size_t compared = 0;
  for (const auto& entry : molecules) {
    const std::string smiles = entry.at("smiles").get<std::string>();
    const auto m = Molecule::from_smiles(smiles);
    ASSERT_TRUE(m) << smiles;
    auto expected = entry.at("bonds").get<std::vector<std::string>>();
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(heavy_bonds(m->graph), expected) << smiles;
    ++compared;
  }
  EXPECT_GE(compared, molecules.size() - 2);
}

}  // namespace
}  // namespace tessanor
