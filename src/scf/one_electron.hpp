#pragma once
// One-electron integrals over the contracted Cartesian Gaussians of a
// BasisSet: overlap, kinetic energy, nuclear attraction, their assembly into
// the core Hamiltonian, and the nuclear repulsion energy. Atomic units.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "platform/types.hpp"
#include "scf/basis.hpp"

namespace tessanor::scf {

struct CoreMatrices {
  Eigen::MatrixXd overlap;           // S
  Eigen::MatrixXd kinetic;           // T
  Eigen::MatrixXd nuclear;           // V (attraction, negative definite)
  Eigen::MatrixXd core_hamiltonian;  // H = T + V
  size_t n_basis = 0;
};

namespace overlap_matrix {
// ⟨a|b⟩ with each primitive normalised, the contraction not renormalised.
double contracted_overlap(const BasisFunction& a, const BasisFunction& b);
}  // namespace overlap_matrix

namespace kinetic_matrix {
// ⟨a|−½∇²|b⟩, the Laplacian acting on b.
double contracted_kinetic(const BasisFunction& a, const BasisFunction& b);
}  // namespace kinetic_matrix

namespace nuclear_matrix {
// E^{la,lb}_t for t = 0 … la + lb (McMurchie–Davidson).
std::vector<double> hermite_coefficients(uint32_t la, uint32_t lb, double pa, double pb, double p);
// ⟨a| Z/|r − C| |b⟩ of one point charge Z at C (bohr); positive for a = b and
// Z > 0: the attraction matrix subtracts it.
double contracted_point_charge(const BasisFunction& a, const BasisFunction& b, double z, const Vec3& c);
}  // namespace nuclear_matrix

namespace core_matrices {
// S, T, V and H over the basis, the nuclei being the first
// min(|elements|, |positions|) atoms with charge Z. Never fails.
CoreMatrices build_core_matrices(const BasisSet& basis, std::span<const uint8_t> elements,
                                 std::span<const Vec3> positions);
// Σ_{A<B} Z_A Z_B / |R_A − R_B| (bohr, hartree); no guard against coincident
// atoms (the SCF driver refuses them first).
double nuclear_repulsion(std::span<const uint8_t> elements, std::span<const Vec3> positions);
}  // namespace core_matrices

}  // namespace tessanor::scf
