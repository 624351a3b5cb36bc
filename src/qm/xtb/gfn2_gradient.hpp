#pragma once
// The nuclear gradient of the GFN2-xTB energy at a converged charge cycle.
// The energy the cycle reports is the free energy it minimises (the Fermi
// entropy included), so the density's own response drops out: the gradient
// is ∂E/∂R at fixed density, with the overlap's change taken by the
// energy-weighted density W = Σ_k n_k ε_k c_k c_kᵀ. It reads only the
// converged state (P, W, shell charges, multipoles and their potentials), not
// how the occupations came about; for open shells P and W are the sums over
// both spins. Hartree and bohr.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/xtb/d4.hpp"
#include "qm/xtb/gfn2.hpp"

namespace tessanor::qm::xtb::gfn2 {

struct Gfn2GradientInput {
  std::span<const uint8_t> elements;
  std::span<const Vec3> positions_angstrom;
  const Gfn2Setup& setup;
  const d4::D4Model& dispersion;
  const Eigen::MatrixXd& density;
  const Eigen::MatrixXd& energy_weighted_density;
  std::span<const size_t> shell_of;  // shell of each basis function
  std::span<const size_t> shell_atom;
  std::span<const double> shell_hardness;
  std::span<const double> shell_charges;  // converged moments
  std::span<const Vec3> dipoles;
  std::span<const std::array<double, 6>> quadrupoles;
  // Their potentials ∂E/∂q_shell (charge and third order), ∂E/∂q_atom (the
  // multipole and D4 terms), ∂E/∂μ_A and ∂E/∂Θ_A.
  std::span<const double> shell_potential;
  std::span<const double> atom_potential;
  std::span<const Vec3> dipole_potential;
  std::span<const std::array<double, 6>> quadrupole_potential;
  bool halogen_bond = false;  // add the halogen-bond term's gradient
};

struct Gfn2Gradient {
  std::vector<double> gradient;  // 3n values, hartree/bohr
  // d4::dispersion_energy at these positions, bit for bit: its triples are
  // visited for the gradient anyway, so the caller need not sum them again.
  double three_body_dispersion = 0.0;
};

Gfn2Gradient gfn2_gradient(const Gfn2GradientInput& in);

}  // namespace tessanor::qm::xtb::gfn2
