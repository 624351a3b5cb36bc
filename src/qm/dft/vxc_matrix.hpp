#pragma once
// Numerical integration of the exchange-correlation energy and matrix over
// the molecular grid: basis values (and gradients for PBE) at every point,
// the density and its gradient, the functional, and the quadrature of
// E_xc = Σ_p w ρ e and V_μν = Σ_p w ∂(ρe)/∂P_μν.
#include <array>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "qm/dft/grid.hpp"
#include "qm/dft/xc.hpp"
#include "qm/scf/basis.hpp"

namespace tessanor::qm::dft::vxc_matrix {

// Values of every basis function on every grid point (points × n) and, when
// gradients are wanted, their x, y and z derivatives. The grid is fixed for
// a whole SCF run, so the driver evaluates these once.
struct BasisOnGrid {
  Eigen::MatrixXd values;
  std::array<Eigen::MatrixXd, 3> gradients;  // empty unless requested
  std::vector<double> weights;
};

BasisOnGrid evaluate_basis(std::span<const scf::BasisFunction> functions, std::span<const GridPoint> grid,
                           bool with_gradients);

// ρ at every point (raised to at least 0) and, with gradients, ∇ρ.
struct DensityOnGrid {
  Eigen::VectorXd rho;
  Eigen::MatrixXd gradient;  // points × 3, empty without basis gradients
};
DensityOnGrid density_on_grid(const BasisOnGrid& basis, const Eigen::MatrixXd& density);

// (V_xc, E_xc) from precomputed basis values; V_xc is exactly symmetric.
std::pair<Eigen::MatrixXd, double> build_vxc_matrix(const BasisOnGrid& basis, const Eigen::MatrixXd& density,
                                                    XcFunctional functional);

// The same from the basis functions and the grid.
std::pair<Eigen::MatrixXd, double> build_vxc_matrix(std::span<const scf::BasisFunction> functions,
                                                    const Eigen::MatrixXd& density, std::span<const GridPoint> grid,
                                                    XcFunctional functional);

}  // namespace tessanor::qm::dft::vxc_matrix
