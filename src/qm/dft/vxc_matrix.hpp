#pragma once
// Numerical integration of the exchange-correlation energy and matrix over
// the molecular grid: basis values (and gradients for PBE) at every point,
// the density and its gradient, the functional, and the quadrature of
// E_xc = Σ_p w ρ e and V_μν = Σ_p w ∂(ρe)/∂P_μν.
#include <array>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "qm/dft/grid.hpp"
#include "qm/dft/xc.hpp"
#include "qm/scf/basis.hpp"

namespace tessanor::qm::dft::vxc_matrix {

// Basis values on the grid, evaluated once for a whole SCF run. The points
// are regrouped into spatially compact blocks (sorted by a box of space), and
// each block keeps only the functions that are not negligible on it: its
// values (and, for PBE, x, y and z derivatives) are stored function by point,
// ready for the products of the density and V_xc steps.
// Points per block: between interrupt polls, and the unit of parallel work
// and of basis-function screening.
inline constexpr size_t kBlockPoints = 256;

struct BasisBlock {
  std::vector<Eigen::Index> functions;        // significant functions, ascending
  Eigen::MatrixXd values;                     // functions × points
  std::array<Eigen::MatrixXd, 3> gradients;   // empty unless requested
};

struct BasisOnGrid {
  Eigen::Index n_functions = 0;
  bool with_gradients = false;
  std::vector<size_t> point_index;  // grid index of each regrouped point
  std::vector<double> weights;      // regrouped order
  std::vector<BasisBlock> blocks;   // kBlockPoints regrouped points each, the last shorter
};

BasisOnGrid evaluate_basis(std::span<const scf::BasisFunction> functions, std::span<const GridPoint> grid,
                           bool with_gradients);

// ρ at every point of the grid, in grid order (raised to at least 0) and,
// with gradients, ∇ρ.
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
