#include "qm/dft/vxc_matrix.hpp"

#include <algorithm>
#include <cmath>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::dft::vxc_matrix {
namespace {

// Points per block: between interrupt polls, and the unit of parallel work
// and of basis-function screening (a block covers a few radial shells of one
// atom).
constexpr size_t kBlock = 256;

double int_pow(double x, uint32_t k) {
  double r = 1.0;
  for (uint32_t i = 0; i < k; ++i) r *= x;
  return r;
}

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
  const double first = l == 0 ? 0.0 : static_cast<double>(l) * int_pow(d, l - 1);
  return first - 2.0 * alpha * int_pow(d, l + 1);
}

}  // namespace

BasisOnGrid evaluate_basis(std::span<const scf::BasisFunction> functions, std::span<const GridPoint> grid,
                           bool with_gradients) {
  const size_t n = functions.size();
  const size_t np = grid.size();
  const auto prims = normalised(functions);
  std::vector<double> min_exponent(n, 0.0);
  for (size_t mu = 0; mu < n; ++mu)
    if (!prims[mu].empty())
      min_exponent[mu] = std::min_element(prims[mu].begin(), prims[mu].end(), [](const auto& a, const auto& b) {
                           return a.alpha < b.alpha;
                         })->alpha;
  BasisOnGrid out;
  out.values.setZero(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(n));
  if (with_gradients)
    for (auto& g : out.gradients) g.setZero(static_cast<Eigen::Index>(np), static_cast<Eigen::Index>(n));
  out.weights.resize(np);
  // Every point writes its own row: the blocks run on the pool.
  base::platform::parallel_for(np, kBlock, [&](size_t p) {
    if (p % kBlock == 0) base::platform::check_interrupt();
    const GridPoint& gp = grid[p];
    out.weights[p] = gp.weight;
    const auto row = static_cast<Eigen::Index>(p);
    for (size_t mu = 0; mu < n; ++mu) {
      const scf::BasisFunction& f = functions[mu];
      const double dx = gp.x - f.center[0], dy = gp.y - f.center[1], dz = gp.z - f.center[2];
      const double d2 = dx * dx + dy * dy + dz * dz;
      // exp(−50) ≈ 2e-22: the function and its gradient vanish here.
      if (min_exponent[mu] * d2 > 50.0) continue;
      const double px = int_pow(dx, f.lx), py = int_pow(dy, f.ly), pz = int_pow(dz, f.lz);
      double g = 0.0, gx = 0.0, gy = 0.0, gz = 0.0;
      for (const NormalisedPrimitive& pr : prims[mu]) {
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
        out.gradients[0](row, col) = gx * py * pz;
        out.gradients[1](row, col) = px * gy * pz;
        out.gradients[2](row, col) = px * py * gz;
      }
    }
  });
  return out;
}

DensityOnGrid density_on_grid(const BasisOnGrid& basis, const Eigen::MatrixXd& density) {
  DensityOnGrid out;
  const Eigen::MatrixXd phi_p = basis.values * density;  // points × n
  out.rho = (phi_p.array() * basis.values.array()).rowwise().sum().matrix();
  out.rho = out.rho.cwiseMax(0.0);
  if (basis.gradients[0].size() > 0) {
    out.gradient.resize(basis.values.rows(), 3);
    // P symmetric: ∇ρ = 2 Σ_μν P_μν φ_ν ∇φ_μ.
    for (int d = 0; d < 3; ++d)
      out.gradient.col(d) = 2.0 * (phi_p.array() * basis.gradients[static_cast<size_t>(d)].array()).rowwise().sum().matrix();
  }
  return out;
}

namespace {

// V_xc and E_xc of the points [first, last): per point the factors of
// a_μ(p) = f0·φ_μ + Σ_d f_d·∂_d φ_μ, chosen so that V = Σ_p (φ_μ a_ν + a_μ φ_ν);
// the block returns M = Φᵀ A, whose sum over blocks gives V = M + Mᵀ.
struct VxcPart {
  Eigen::MatrixXd m;
  double exc = 0.0;
};

// Basis functions whose value (and, for PBE, gradient) stays below this on
// every point of a block are left out of that block: what they would add to
// ρ, ∇ρ or V_xc is below 1e-14 of its size.
constexpr double kNegligibleValue = 1e-14;

std::vector<Eigen::Index> significant_functions(const BasisOnGrid& basis, bool gga, Eigen::Index first,
                                                Eigen::Index np) {
  std::vector<Eigen::Index> keep;
  for (Eigen::Index mu = 0; mu < basis.values.cols(); ++mu) {
    double big = basis.values.col(mu).segment(first, np).cwiseAbs().maxCoeff();
    if (gga)
      for (const auto& g : basis.gradients) big = std::max(big, g.col(mu).segment(first, np).cwiseAbs().maxCoeff());
    if (big > kNegligibleValue) keep.push_back(mu);
  }
  return keep;
}

Eigen::MatrixXd columns(const Eigen::MatrixXd& m, Eigen::Index first, Eigen::Index np,
                        const std::vector<Eigen::Index>& keep) {
  Eigen::MatrixXd out(np, static_cast<Eigen::Index>(keep.size()));
  for (size_t k = 0; k < keep.size(); ++k) out.col(static_cast<Eigen::Index>(k)) = m.col(keep[k]).segment(first, np);
  return out;
}

VxcPart vxc_block(const BasisOnGrid& basis, const Eigen::MatrixXd& density, bool gga, Eigen::Index first,
                  Eigen::Index last) {
  const Eigen::Index np = last - first;
  const Eigen::Index n = basis.values.cols();
  VxcPart out;
  out.m = Eigen::MatrixXd::Zero(n, n);
  const std::vector<Eigen::Index> keep = significant_functions(basis, gga, first, np);
  if (keep.empty()) return out;
  const auto nk = static_cast<Eigen::Index>(keep.size());
  const Eigen::MatrixXd phi = columns(basis.values, first, np, keep);
  std::array<Eigen::MatrixXd, 3> dphi;
  if (gga)
    for (size_t d = 0; d < 3; ++d) dphi[d] = columns(basis.gradients[d], first, np, keep);
  Eigen::MatrixXd p_kept(nk, nk);
  for (Eigen::Index j = 0; j < nk; ++j)
    for (Eigen::Index i = 0; i < nk; ++i) p_kept(i, j) = density(keep[static_cast<size_t>(i)], keep[static_cast<size_t>(j)]);
  const Eigen::MatrixXd phi_p = base::platform::multiply(phi, p_kept);
  const Eigen::VectorXd rho = (phi_p.array() * phi.array()).rowwise().sum().matrix().cwiseMax(0.0);
  Eigen::MatrixXd grad;
  if (gga) {
    grad.resize(np, 3);
    // P symmetric: ∇ρ = 2 Σ_μν P_μν φ_ν ∇φ_μ.
    for (int d = 0; d < 3; ++d)
      grad.col(d) = 2.0 * (phi_p.array() * dphi[static_cast<size_t>(d)].array()).rowwise().sum().matrix();
  }
  Eigen::VectorXd f0 = Eigen::VectorXd::Zero(np);
  Eigen::MatrixXd fg = Eigen::MatrixXd::Zero(np, gga ? 3 : 0);
  for (Eigen::Index p = 0; p < np; ++p) {
    const double r = rho(p);
    if (r < xc::kDensityFloor) continue;
    const double w = basis.weights[static_cast<size_t>(first + p)];
    if (!gga) {
      const xc::LdaValue v = xc::svwn(r);
      out.exc += v.e * r * w;
      f0(p) = 0.5 * w * v.v_rho;
      continue;
    }
    const double gx = grad(p, 0), gy = grad(p, 1), gz = grad(p, 2);
    const xc::GgaValue v = xc::pbe(r, gx * gx + gy * gy + gz * gz);
    out.exc += v.e * r * w;
    const double s = 2.0 * w * v.v_sigma;
    f0(p) = 0.5 * w * v.v_rho;
    fg(p, 0) = s * gx;
    fg(p, 1) = s * gy;
    fg(p, 2) = s * gz;
  }
  Eigen::MatrixXd a = phi.array().colwise() * f0.array();
  if (gga)
    for (int d = 0; d < 3; ++d) a.array() += dphi[static_cast<size_t>(d)].array().colwise() * fg.col(d).array();
  const Eigen::MatrixXd m = base::platform::multiply(Eigen::MatrixXd(phi.transpose()), a);
  for (Eigen::Index j = 0; j < nk; ++j)
    for (Eigen::Index i = 0; i < nk; ++i) out.m(keep[static_cast<size_t>(i)], keep[static_cast<size_t>(j)]) = m(i, j);
  return out;
}

}  // namespace

std::pair<Eigen::MatrixXd, double> build_vxc_matrix(const BasisOnGrid& basis, const Eigen::MatrixXd& density,
                                                    XcFunctional functional) {
  const auto np = static_cast<size_t>(basis.values.rows());
  const Eigen::Index n = basis.values.cols();
  const bool gga = functional == XcFunctional::Pbe;
  // Fixed blocks of points on the pool, summed in block order: V_xc and E_xc
  // do not depend on the thread count.
  VxcPart total = base::platform::parallel_reduce(
      np, kBlock, VxcPart{Eigen::MatrixXd::Zero(n, n), 0.0},
      [&](size_t first, size_t last) {
        base::platform::check_interrupt();
        return vxc_block(basis, density, gga, static_cast<Eigen::Index>(first), static_cast<Eigen::Index>(last));
      },
      [](VxcPart acc, VxcPart part) {
        acc.m += part.m;
        acc.exc += part.exc;
        return acc;
      });
  Eigen::MatrixXd v = total.m + total.m.transpose();
  return {std::move(v), total.exc};
}

std::pair<Eigen::MatrixXd, double> build_vxc_matrix(std::span<const scf::BasisFunction> functions,
                                                    const Eigen::MatrixXd& density, std::span<const GridPoint> grid,
                                                    XcFunctional functional) {
  return build_vxc_matrix(evaluate_basis(functions, grid, functional == XcFunctional::Pbe), density, functional);
}

}  // namespace tessanor::qm::dft::vxc_matrix
