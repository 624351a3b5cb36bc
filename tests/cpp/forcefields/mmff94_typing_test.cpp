#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <numeric>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/typing.hpp"
#include "forcefields/mmff94/typing_params.hpp"
#include "forcefields/mmff94/typing_rules.hpp"

namespace tessanor::forcefields::mmff94 {
namespace {

nlohmann::json load(const std::string& name) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/" + name);
  EXPECT_TRUE(in.good()) << name;
  return nlohmann::json::parse(in);
}

std::expected<Mmff94Typing, std::string> typing_of(const std::string& smiles) {
  auto mol = Molecule::from_smiles(smiles);
  if (!mol) return std::unexpected(mol.error());
  return assign_mmff94_types(*mol);
}

// The reference writes RDKit's charges rounded to 10 decimals (5e-11 at
// most); ours sum the same few increments (4-decimal table values over at
// most four bonds, formal charges shared in halves or thirds) in another
// order, ~1e-15 apart. The 1e-4 e of the issue is far above both (measured:
// 3.3e-11).
constexpr double kChargeTolerance = 1e-4;

// RDKit's MMFFGetMoleculeProperties on every molecule of
// tests/data/mmff94_typing_rdkit.json (scripts/reference/mmff94_typing_reference.py).
TEST(Mmff94Typing, TypesAndChargesAgreeWithRdkit) {
  const auto data = load("mmff94_typing_rdkit.json");
  size_t compared = 0;
  std::vector<std::string> differences;
  for (const auto& m : data["molecules"]) {
    const auto smiles = m["smiles"].get<std::string>();
    const auto types = m["types"].get<std::vector<int>>();
    const auto charges = m["charges"].get<std::vector<double>>();
    ++compared;
    const auto r = typing_of(smiles);
    std::string why;
    if (!r) {
      why = r.error();
    } else if (r->type.size() != types.size()) {
      why = "atom count";
    } else {
      for (size_t i = 0; i < types.size() && why.empty(); ++i)
        if (r->type[i] != types[i]) why = "type of atom " + std::to_string(i) + ": " + std::to_string(r->type[i]) +
                                          " vs " + std::to_string(types[i]);
      for (size_t i = 0; i < charges.size() && why.empty(); ++i)
        if (!(std::fabs(r->charge[i] - charges[i]) <= kChargeTolerance))
          why = "charge of atom " + std::to_string(i) + ": " + std::to_string(r->charge[i]) + " vs " +
                std::to_string(charges[i]);
    }
    if (!why.empty()) differences.push_back(smiles + "  " + why);
  }
  for (size_t k = 0; k < differences.size() && k < 50; ++k) ADD_FAILURE() << differences[k];
  EXPECT_EQ(differences.size(), 0u) << "of " << compared << " molecules";
  EXPECT_GE(compared, 1000u);
}

TEST(Mmff94Typing, RefusesWhatRdkitRefuses) {
  const auto data = load("mmff94_typing_rdkit.json");
  for (const auto& s : data["refused"]) {
    const auto smiles = s.get<std::string>();
    const auto mol = Molecule::from_smiles(smiles);
    if (!mol) continue;  // the reader refuses it already
    const auto r = assign_mmff94_types(*mol);
    EXPECT_FALSE(r.has_value()) << smiles;
  }
}

struct RefusalCase {
  const char* smiles;
  const char* message;
};

class Mmff94Refusal : public ::testing::TestWithParam<RefusalCase> {};

// The message names the atom, its element and its neighbours, as RDKit's
// missing-parameter report does.
TEST_P(Mmff94Refusal, NamesTheAtomAndItsNeighbours) {
  const auto r = typing_of(GetParam().smiles);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Untypeable, Mmff94Refusal,
    ::testing::Values(RefusalCase{"C[Fe]C", "mmff94: no MMFF94 atom type for atom 1 (Fe) bonded to C2, C0"},
                      RefusalCase{"CB(C)C", "mmff94: no MMFF94 atom type for atom 1 (B) bonded to C3, C2, C0"},
                      RefusalCase{"C[Se]C", "mmff94: no MMFF94 atom type for atom 1 (Se) bonded to C2, C0"}));

struct TypedCase {
  const char* smiles;
  std::vector<int> types;  // heavy atoms first, then hydrogens, in atom order
};

class Mmff94KnownTypes : public ::testing::TestWithParam<TypedCase> {};

// Types read from MMFF.I, Table III, by hand.
TEST_P(Mmff94KnownTypes, MatchThePublishedTable) {
  const auto r = typing_of(GetParam().smiles);
  ASSERT_TRUE(r.has_value()) << r.error();
  std::vector<int> got(r->type.begin(), r->type.end());
  EXPECT_EQ(got, GetParam().types);
}

INSTANTIATE_TEST_SUITE_P(
    Table3, Mmff94KnownTypes,
    ::testing::Values(TypedCase{"CO", {1, 6, 5, 5, 5, 21}},                       // CR, OR, HC, HO
                      TypedCase{"CC(=O)[O-]", {1, 41, 32, 32, 5, 5, 5}},          // carboxylate: CO2M, O2CM
                      TypedCase{"c1ccoc1", {64, 64, 63, 59, 63, 5, 5, 5, 5}},      // furan: C5B, C5A, OFUR
                      TypedCase{"C[NH3+]", {1, 34, 5, 5, 5, 36, 36, 36}},         // NR+, HNR+
                      TypedCase{"O", {70, 31, 31}}));                             // OH2, HOH

TEST(Mmff94Typing, ChargesSumToTheFormalCharge) {
  for (const char* smiles : {"CC(=O)[O-]", "NC(N)=[NH2+]", "c1c[nH+]c[nH]1", "CS(=O)(=O)[O-]", "c1nnn[n-]1"}) {
    const auto r = typing_of(smiles);
    ASSERT_TRUE(r.has_value()) << smiles << ": " << r.error();
    const auto mol = Molecule::from_smiles(smiles);
    int formal = 0;
    for (const auto& atom : mol->graph.atoms()) formal += atom.formal_charge;
    EXPECT_NEAR(std::accumulate(r->charge.begin(), r->charge.end(), 0.0), formal, 1e-12) << smiles;
  }
}

// Every row's symbolic type is one MMFFDEF lists for its numeric type (a
// symbol may stand for two types there: OH2 under OR and as its own type).
TEST(Mmff94Typing, RuleSymbolsMatchTheirNumericTypes) {
  const auto check = [](std::string_view symbol, uint8_t type) {
    bool listed = false;
    bool found = false;
    for (const auto& row : typing_params::kTypeSymbols) {
      listed = listed || row.symbol == symbol;
      found = found || (row.symbol == symbol && row.type == type);
    }
    EXPECT_TRUE(found || !listed) << symbol << " " << int(type);
  };
  for (const auto& row : typing_rules::heavy_atom_rules()) check(row.symbol, row.type);
  for (const auto& row : typing_rules::hydrogen_rules()) check(row.symbol, row.type);
}

// Every type a rule assigns has its MMFFPROP and MMFFPBCI rows, so a typed
// molecule always gets charges.
TEST(Mmff94Typing, EveryRuleTypeHasChargeParameters) {
  const auto check = [](uint8_t type) {
    EXPECT_NE(typing_params::properties(type), nullptr) << int(type);
    EXPECT_NE(typing_params::charge_parameters(type), nullptr) << int(type);
  };
  for (const auto& row : typing_rules::heavy_atom_rules()) check(row.type);
  for (const auto& row : typing_rules::hydrogen_rules()) check(row.type);
}

}  // namespace
}  // namespace tessanor::forcefields::mmff94

namespace tessanor::forcefields::mmff94 {
namespace {

struct PerceptionCase {
  const char* smiles;
  size_t aromatic_bonds;  // as MMFF reads them
  size_t aromatic_atoms;
};

class Mmff94Perception : public ::testing::TestWithParam<PerceptionCase> {};

// MMFF's aromaticity (MMFF.I): benzene, pyrrole and indole are aromatic;
// 2-pyridone's ring is not (its N lone pair does not count beside the
// exocyclic C=O), though the SMILES reader reads it aromatic; tropone's ring
// holds six π electrons in its three ring double bonds and is (as in RDKit's
// MMFF, whose types for it are still C=O and C=C: no five- or six-ring row
// covers a seven-ring).
TEST_P(Mmff94Perception, BondOrdersAsMmffReadsThem) {
  const auto mol = Molecule::from_smiles(GetParam().smiles);
  ASSERT_TRUE(mol.has_value());
  const auto r = assign_mmff94_types(*mol);
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_EQ(r->bond_order.size(), mol->graph.bond_count());
  const auto aromatic_bonds = std::count(r->bond_order.begin(), r->bond_order.end(), BondOrder::Aromatic);
  EXPECT_EQ(size_t(aromatic_bonds), GetParam().aromatic_bonds);
  EXPECT_EQ(size_t(std::count(r->aromatic.begin(), r->aromatic.end(), 1)), GetParam().aromatic_atoms);
  // Outside MMFF's aromatic rings each atom keeps its valence: a Kekulé structure.
  const auto doubles = std::count(r->bond_order.begin(), r->bond_order.end(), BondOrder::Double);
  if (aromatic_bonds == 0) {
    EXPECT_GT(doubles, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Rings, Mmff94Perception,
                         ::testing::Values(PerceptionCase{"c1ccccc1", 6, 6}, PerceptionCase{"c1cc[nH]c1", 5, 5},
                                           PerceptionCase{"c1ccc2[nH]ccc2c1", 10, 9},
                                           PerceptionCase{"O=c1cccc[nH]1", 0, 0},
                                           PerceptionCase{"O=c1cccccc1", 7, 7}));

}  // namespace
}  // namespace tessanor::forcefields::mmff94
