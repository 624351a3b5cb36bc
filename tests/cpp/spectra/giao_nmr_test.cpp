// The shielding model and the element bookkeeping of the RHF/STO-3G NMR
// route, on hand-made SCF records whose terms can be summed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qm/scf/basis.hpp"
#include "spectra/nmr/giao_nmr.hpp"

namespace tessanor::spectra::nmr::giao_nmr {
namespace {

TEST(GiaoNmr, ElementLabelsAndFallbackElements) {
  const std::vector<uint8_t> elements{11, 1, 6, 10, 1, 11, 26, 3};
  EXPECT_EQ(element_labels(elements), "H(1), Li(3), C(6), Z10, Na(11), Fe(26)");
  EXPECT_EQ(fallback_only_elements(elements), (std::vector<uint8_t>{11, 10, 11, 26, 3}));
  EXPECT_EQ(element_labels(std::vector<uint8_t>{}), "");
  EXPECT_EQ(element_labels(qm::scf::basis::sto3g_table_elements()),
            "H(1), He(2), C(6), N(7), O(8), F(9), P(15), S(16), Cl(17)");
}

// An element is a fallback element exactly when the basis builder gives it
// only the one hydrogen-like s function.
TEST(GiaoNmr, FallbackElementsAreTheBuildersFallbackAtoms) {
  for (int z = 1; z <= 86; ++z) {
    const std::vector<uint8_t> one{static_cast<uint8_t>(z)};
    const std::vector<Vec3> origin{{0.0, 0.0, 0.0}};
    const size_t functions = qm::scf::basis::build_sto3g_basis(one, origin).n_basis;
    const bool fallback = !fallback_only_elements(one).empty();
    EXPECT_EQ(fallback, !qm::scf::basis::has_sto3g_entry(one[0])) << z;
    if (fallback) {
      EXPECT_EQ(functions, 1u) << z;
    }
    if (z > 2) {
      EXPECT_EQ(fallback, functions == 1u) << z;
    }
  }
}

// Two s functions on two hydrogens 1.4 bohr apart, orthonormal, one doubly
// occupied orbital: M = C[0,0]·(SC)[0,1] = 1/2, P = −(1/2)²/(ε₁ − ε₀).
qm::scf::ScfResult two_centre_record(Eigen::Index n_rows, Eigen::Index n_orbitals) {
  qm::scf::ScfResult r;
  r.n_basis = static_cast<uint64_t>(n_rows);
  r.n_electrons = 2;
  r.orbital_energies = {-0.5, 0.5};
  r.overlap = Eigen::MatrixXd::Identity(n_rows, n_rows);
  r.coefficients = Eigen::MatrixXd::Zero(n_rows, n_orbitals);
  const double h = 1.0 / std::sqrt(2.0);
  r.coefficients(0, 0) = h;
  r.coefficients(1, 0) = h;
  r.coefficients(0, 1) = h;
  r.coefficients(1, 1) = -h;
  return r;
}

TEST(GiaoNmr, ShieldingTermsByHand) {
  const std::vector<uint8_t> elements{1, 1};
  const std::vector<Vec3> bohr{{0, 0, 0}, {0, 0, 1.4}};
  const std::vector<size_t> owner{0, 1};
  const auto s = shieldings_for_nucleus(spectra::nmr::Nucleus::H1, elements, bohr, two_centre_record(2, 2), owner);
  ASSERT_EQ(s.size(), 2u);
  const double sigma = 17.75 - 0.1 / (1.4 * 1.4) + 100.0 * -(0.25 / 1.0);
  for (const auto& x : s) {
    EXPECT_NEAR(x.isotropic, sigma, 1e-12);
    EXPECT_NEAR(x.chemical_shift, 31.7 - sigma, 1e-12);
    EXPECT_EQ(x.tensor[0][0], x.isotropic);
    EXPECT_EQ(x.tensor[0][1], 0.0);
    EXPECT_EQ(x.anisotropy, 0.0);
  }
}

TEST(GiaoNmr, VirtualLoopEndsAtTheReturnedOrbitals) {
  // A third basis function (on atom 1) that the orthogonaliser dropped: three
  // rows, two orbitals, two orbital energies. The model must not read a third column.
  const std::vector<uint8_t> elements{1, 1};
  const std::vector<Vec3> bohr{{0, 0, 0}, {0, 0, 1.4}};
  const std::vector<size_t> owner{0, 1, 1};
  const auto s = shieldings_for_nucleus(spectra::nmr::Nucleus::H1, elements, bohr, two_centre_record(3, 2), owner);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_NEAR(s[0].isotropic, 17.75 - 0.1 / 1.96 - 25.0, 1e-12);
}

TEST(GiaoNmr, NoOccupiedOrbitalsLeaveOnlyTheStaticTerms) {
  auto r = two_centre_record(2, 2);
  r.n_electrons = 0;
  const std::vector<uint8_t> elements{1, 9};
  const std::vector<Vec3> bohr{{0, 0, 0}, {0, 0, 2.0}};
  const std::vector<size_t> owner{0, 1};
  const auto s = shieldings_for_nucleus(spectra::nmr::Nucleus::F19, elements, bohr, r, owner);
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].atom_index, 1u);
  EXPECT_NEAR(s[0].isotropic, 479.0 - 0.1 / 4.0, 1e-12);
  EXPECT_NEAR(s[0].chemical_shift, 328.0 - s[0].isotropic, 1e-12);
}

}  // namespace
}  // namespace tessanor::spectra::nmr::giao_nmr
