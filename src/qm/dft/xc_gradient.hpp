#pragma once
// Nuclear gradient of the exchange-correlation energy E_xc = Σ_p w_p ρ_p e_p
// on the molecular grid, with the grid's own response: every point moves with
// the atom it was generated around, and its Becke weight with every atom. At
// fixed points, ∂ρ/∂R_B = −2 Σ_{μ∈B} ∇φ_μ (Pφ)_μ (and, for PBE,
// ∂∇ρ/∂R_B = −2 Σ_{μ∈B} [∇∇φ_μ (Pφ)_μ + ∇φ_μ (P∇φ)_μᵀ]); a point moving with
// its atom A adds to A minus the sum of those over all atoms (ρ at a point
// that moves with every atom does not change); the weight adds
// w ρ e · d ln w_Becke/dR (as PySCF's grid response does).
#include <cstdint>
#include <span>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/dft/grid.hpp"
#include "qm/dft/xc.hpp"
#include "qm/scf/basis.hpp"

namespace tessanor::qm::dft::xc_gradient {

// dE_xc/dR, hartree/bohr, 3 values per atom, for the density P (n × n) of the
// basis functions on the grid built from `elements` and `positions` (bohr).
// Fixed chunks of points on the pool, summed in chunk order; the interrupt is
// polled per chunk.
std::vector<double> xc_gradient(std::span<const scf::BasisFunction> functions, std::span<const GridPoint> grid,
                                std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                const Eigen::MatrixXd& density, XcFunctional functional);

}  // namespace tessanor::qm::dft::xc_gradient
