#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "geometry/conformer/minima.hpp"

namespace tessanor::geometry::conformer {
namespace {

Molecule mol_of(const std::string& smiles) {
  auto m = Molecule::from_smiles(smiles);
  EXPECT_TRUE(m.has_value()) << smiles;
  return m ? std::move(*m) : Molecule{};
}

struct SymmetryCase {
  const char* smiles;
  size_t count;  // automorphisms of the heavy-atom graph, counted by hand
};

class HeavyAtomSymmetryCount : public ::testing::TestWithParam<SymmetryCase> {};

TEST_P(HeavyAtomSymmetryCount, CountsTheGraphsSymmetries) {
  const auto s = heavy_atom_symmetries(mol_of(GetParam().smiles).graph);
  EXPECT_EQ(s.permutations.size(), GetParam().count);
  for (size_t k = 0; k < s.heavy_atoms.size(); ++k) EXPECT_EQ(s.permutations[0][k], k) << "identity first";
}

INSTANTIATE_TEST_SUITE_P(Molecules, HeavyAtomSymmetryCount,
                         ::testing::Values(SymmetryCase{"CC", 2},            // the two carbons
                                           SymmetryCase{"c1ccccc1", 12},     // the hexagon's dihedral group
                                           SymmetryCase{"Cc1ccccc1", 2},     // the ring flip
                                           SymmetryCase{"CC(C)(C)O", 6},     // tert-butyl's methyls
                                           SymmetryCase{"CC(C)(C)C", 24},    // neopentane's four methyls
                                           SymmetryCase{"CC(=O)[O-]", 1},    // C=O and C-O- differ
                                           SymmetryCase{"CCO", 1}));

// Isobutane's heavy atoms with two methyls swapped in the second
// conformer: its mirror image atom by atom, which no rotation superimposes,
// and the same geometry under the symmetry.
TEST(SymmetricHeavyRmsd, SeesThroughEquivalentAtoms) {
  const Molecule isobutane = mol_of("CC(C)C");  // C0, centre C1, C2, C3, then ten H
  const auto s = heavy_atom_symmetries(isobutane.graph);
  std::vector<double> a(3 * isobutane.graph.atom_count(), 0.0);
  const double c[4][3] = {{1.45, 0.0, 0.0}, {0.0, 0.0, 0.5}, {-0.725, 1.2557, 0.0}, {-0.725, -1.2557, 0.0}};
  for (size_t k = 0; k < 4; ++k)
    for (size_t d = 0; d < 3; ++d) a[3 * k + d] = c[k][d];
  for (size_t h = 4; h < isobutane.graph.atom_count(); ++h) a[3 * h] = 5.0 + double(h);
  std::vector<double> b = a;
  for (size_t d = 0; d < 3; ++d) std::swap(b[d], b[6 + d]);
  b[3 * 5 + 1] = -7.0;  // hydrogens play no part
  EXPECT_NEAR(symmetric_heavy_rmsd(a, b, s), 0.0, 1e-12);
  HeavyAtomSymmetries identity_only = s;
  identity_only.permutations.resize(1);
  EXPECT_GT(symmetric_heavy_rmsd(a, b, identity_only), 0.1);
  b[5] += 0.3;  // the centre moves
  EXPECT_GT(symmetric_heavy_rmsd(a, b, s), 0.05);
}

struct MergeCase {
  const char* name;
  double shift;         // Å, of the first heavy atom of the second sample
  double energy_step;   // kcal/mol between the two samples
  uint64_t minima;
};

class MergeMinima : public ::testing::TestWithParam<MergeCase> {};

// Two relaxed samples of ethanol: one minimum when their heavy atoms
// superimpose within 0.5 Å and their energies lie within the window,
// two otherwise.
TEST_P(MergeMinima, MergesWithinBothRmsdAndEnergy) {
  const Molecule ethanol = mol_of("CCO");
  const size_t n = ethanol.graph.atom_count();
  std::vector<double> x(3 * n, 0.0);
  const double heavy[3][3] = {{0.0, 0.0, 0.0}, {1.52, 0.0, 0.0}, {2.0, 1.35, 0.0}};
  for (size_t k = 0; k < 3; ++k)
    for (size_t d = 0; d < 3; ++d) x[3 * k + d] = heavy[k][d];
  std::vector<double> y = x;
  y[0] -= GetParam().shift;
  std::vector<ConformerEnsembleMember> relaxed{{7, std::nullopt, x, -3.0},
                                               {8, std::nullopt, y, -3.0 + GetParam().energy_step}};
  const auto r = merge_minima(relaxed, ethanol.graph, 0.5, kSameMinimumEnergyWindow);
  EXPECT_EQ(r.generated, 2u);
  EXPECT_EQ(r.unique, GetParam().minima);
  ASSERT_EQ(r.conformers.size(), GetParam().minima);
  EXPECT_EQ(r.conformers[0].seed, GetParam().energy_step >= 0 ? 7u : 8u);  // the lower energy represents
  uint64_t members = 0;
  for (const auto& cluster : r.clusters) members += cluster.size;
  EXPECT_EQ(members, 2u);
}

INSTANTIATE_TEST_SUITE_P(Pairs, MergeMinima,
                         ::testing::Values(MergeCase{"Same", 0.0, 0.0, 1}, MergeCase{"WithinBoth", 0.2, 0.05, 1},
                                           MergeCase{"LowerSecond", 0.2, -0.05, 1},
                                           MergeCase{"EnergyApart", 0.0, 0.5, 2}, MergeCase{"GeometryApart", 2.0, 0.0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessanor::geometry::conformer
