/*
 * Integrates the exchange-correlation energy and its matrix numerically over a molecular grid.
 * evaluate_basis tabulates the basis functions, and on request their gradients, at each point;
 * density_on_grid contracts those tables with the density matrix; build_vxc_matrix evaluates the
 * functional point by point and folds the weighted results back into a matrix. The tables depend
 * only on geometry and basis, so one BasisOnGrid can serve many densities. PBE needs tables made
 * with gradients.
 */
#include "dft/vxc_matrix.hpp"

#include <algorithm>
#include <cmath>

#include "platform/interrupt.hpp"
#include "scf/shells.hpp"

namespace tessanor::dft::vxc_matrix {
namespace {

// Points per block between interrupt polls.
constexpr size_t kBlock = 4096;

// Gives 1 for k = 0 even at x = 0, so an s function keeps its full value at its own centre.
double int_pow(double x, uint32_t k) {
  double r = 1.0;
  for (uint32_t i = 0; i < k; ++i) r *= x;
  return r;
}

// One Gaussian of a contraction with its norm already multiplied in, so the grid loop does not
// recompute it at each point.
struct NormalisedPrimitive {
  double alpha;
  double coefficient;  // N(α, lx, ly, lz)·c, as the integral routines use it
};

std::vector<std::vector<NormalisedPrimitive>> normalised(std::span<const scf::BasisFunction> functions) {
  std::vector<std::vector<NormalisedPrimitive>> out(functions.size());
  for (size_t mu = 0; mu < functions.size(); ++mu) {
    const scf::BasisFunction& f = functions[mu];
    for (const auto& [alpha, c] : f.primitives)
      out[mu].push_back({alpha, scf::primitive_norm(alpha, f.lx, f.ly, f.lz) * c});
  }
  return out;
}

// ∂/∂d of d^l·e^{−αd²} without the exponential: l·d^{l−1} − 2α·d^{l+1}.
double power_derivative(double d, uint32_t l, double alpha) {
  // The l = 0 case is split off because l - 1 would wrap around in unsigned arithmetic. For l = 1,
  // d = 2, α = 0.5 the result is 1 - 2·0.5·4 = -3.
  const double first = l == 0 ? 0.0 : static_cast<double>(l) * int_pow(d, l - 1);
  return first - 2.0 * alpha * int_pow(d, l + 1);
}

}  // namespace

// Rows are grid points and columns are basis functions. Without gradients those three matrices
// stay empty, which density_on_grid uses as its signal to skip ∇ρ.
BasisOnGrid evaluate_basis(std::span<const scf::BasisFunction> functions, std::span<const GridPoint> grid,
                           bool with_gradients) {
  const size_t n = functions.size();
  const size_t np = grid.size();
  const auto prims = normalised(functions);
  BasisOnGrid out;
  out.values.setZero(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(n));
  if (with_gradients)
    for (auto& g : out.gradients) g.setZero(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(n));
  out.weights.resize(np);
  for (size_t p = 0; p < np; ++p) {
    if (p % kBlock == 0) platform::check_interrupt();
    const GridPoint& gp = grid[p];
    out.weights[p] = gp.weight;
    const auto row = static_cast<Eigen::Index>(p);
    for (size_t mu = 0; mu < n; ++mu) {
      const scf::BasisFunction& f = functions[mu];
      const double dx = gp.x - f.center[0], dy = gp.y - f.center[1], dz = gp.z - f.center[2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      const double px = int_pow(dx, f.lx), py = int_pow(dy, f.ly), pz = int_pow(dz, f.lz);
      double g = 0.0, gx = 0.0, gy = 0.0, gz = 0.0;
      for (const NormalisedPrimitive& pr : prims[mu]) {
        // The exponential is shared by the value and all three derivatives, so it is computed once
        // per primitive.
        const double e = pr.coefficient * std::exp(-pr.alpha * d2);
        g += e;
        if (with_gradients) {
          gx += e * power_derivative(dx, f.lx, pr.alpha);
          gy += e * power_derivative(dy, f.ly, pr.alpha);
          gz += e * power_derivative(dz, f.lz, pr.alpha);
        }
      }
      const auto col = static_cast<Eigen::Index>(mu);
      out.values(row, col) = px * py * pz * g;
      if (with_gradients) {
        // gx already holds the derivative of the x factor, summed over primitives with their
        // exponentials, so only the y and z powers remain to be multiplied in. The other two
        // directions follow the same pattern.
        out.gradients[0](row, col) = gx * py * pz;
        out.gradients[1](row, col) = px * gy * pz;
        out.gradients[2](row, col) = px * py * gz;
      }
    }
  }
  return out;
}

DensityOnGrid density_on_grid(const BasisOnGrid& basis, const Eigen::MatrixXd& density) {
  DensityOnGrid out;
  // Contracting one index of P first leaves ρ as a row-wise sum of products with φ, and the same
  // intermediate serves the gradient.
  const Eigen::MatrixXd phi_p = basis.values * density;  // points × n
  out.rho = (phi_p.array() * basis.values.array()).rowwise().sum().matrix();
  // Rounding can leave a tiny negative density where the true value is near zero.
  out.rho = out.rho.cwiseMax(0.0);
  if (basis.gradients[0].size() > 0) {
    out.gradient.resize(basis.values.rows(), 3);
    // P symmetric: ∇ρ = 2 Σ_μν P_μν φ_ν ∇φ_μ.
    for (int d = 0; d < 3; ++d)
      out.gradient.col(d) = 2.0 * (phi_p.array() * basis.gradients[static_cast<size_t>(d)].array()).rowwise().sum().matrix();
  }
  return out;
}

std::pair<Eigen::MatrixXd, double> build_vxc_matrix(const BasisOnGrid& basis, const Eigen::MatrixXd& density,
                                                    XcFunctional functional) {
  const Eigen::Index np = basis.values.rows();
  const bool gga = functional == XcFunctional::Pbe;
  const DensityOnGrid rho = density_on_grid(basis, density);
  // Per-point factors of a_μ(p) = f0·φ_μ + Σ_d f_d·∂_d φ_μ, chosen so that
  // V = Σ_p (φ_μ a_ν + a_μ φ_ν): the sum M + Mᵀ of M = Φᵀ A is symmetric to
  // the last bit.
  Eigen::VectorXd f0 = Eigen::VectorXd::Zero(np);
  // Has no columns for LDA, where no gradient term exists.
  Eigen::MatrixXd fg = Eigen::MatrixXd::Zero(np, gga ? 3 : 0);
  double exc = 0.0;
  for (Eigen::Index p = 0; p < np; ++p) {
    if (p % static_cast<Eigen::Index>(kBlock) == 0) platform::check_interrupt();
    const double r = rho.rho(p);
    // Points below the floor add nothing to the energy, and their factors stay zero, so they drop
    // out of the matrix too.
    if (r < xc::kDensityFloor) continue;
    const double w = basis.weights[static_cast<size_t>(p)];
    if (!gga) {
      const xc::LdaValue v = xc::svwn(r);
      exc += v.e * r * w;
      // Halved because M + Mᵀ adds the φ_μ·φ_ν term twice.
      f0(p) = 0.5 * w * v.v_rho;
      continue;
    }
    const double gx = rho.gradient(p, 0), gy = rho.gradient(p, 1), gz = rho.gradient(p, 2);
    const xc::GgaValue v = xc::pbe(r, gx * gx + gy * gy + gz * gz);
    exc += v.e * r * w;
    // The 2 comes from σ = |∇ρ|², whose derivative is 2∇ρ. No half appears here: M and Mᵀ each
    // supply one of the two terms of ∇(φ_μ·φ_ν).
    const double s = 2.0 * w * v.v_sigma;
    f0(p) = 0.5 * w * v.v_rho;
    fg(p, 0) = s * gx;
    fg(p, 1) = s * gy;
    fg(p, 2) = s * gz;
  }
  // Scales each point's row by its factor, so the product with Φᵀ below performs the sum over the
  // grid.
  Eigen::MatrixXd a = basis.values.array().colwise() * f0.array();
  if (gga)
    for (int d = 0; d < 3; ++d) a.array() += basis.gradients[static_cast<size_t>(d)].array().colwise() * fg.col(d).array();
  const Eigen::MatrixXd m = basis.values.transpose() * a;
  Eigen::MatrixXd v = m + m.transpose();
  return {std::move(v), exc};
}

// Tabulates the basis afresh on each call; repeated calls on one geometry are cheaper through the
// overload taking a BasisOnGrid.
std::pair<Eigen::MatrixXd, double> build_vxc_matrix(std::span<const scf::BasisFunction> functions,
                                                    const Eigen::MatrixXd& density, std::span<const GridPoint> grid,
                                                    XcFunctional functional) {
  return build_vxc_matrix(evaluate_basis(functions, grid, functional == XcFunctional::Pbe), density, functional);
}

}  // namespace tessanor::dft::vxc_matrix
