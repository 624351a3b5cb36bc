#include "qm/dft/vxc_matrix.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::dft::vxc_matrix {
namespace {

// Edge of the boxes of space the points are grouped by, bohr: a block then
// covers a small region, and functions centred far from it drop out.
constexpr double kBoxBohr = 2.0;

// Basis functions whose value (and, for PBE, gradient) stays below this on
// every point of a block are left out of that block: what they would add to
// ρ, ∇ρ or V_xc is below 1e-14 of its size.
constexpr double kNegligibleValue = 1e-14;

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

// Box of one coordinate, clamped to 21 bits (boxes 4e6 bohr from the grid's
// corner share the last one) so that the conversion is defined for any
// point and three boxes pack into one key.
uint64_t box_of(double x, double origin) {
  constexpr double kLastBox = (1 << 21) - 1;
  return static_cast<uint64_t>(std::clamp(std::floor((x - origin) / kBoxBohr), 0.0, kLastBox));
}

// Grid indices ordered by box (x, then y, then z) and by index within a box:
// a fixed order whatever the thread count.
std::vector<size_t> compact_order(std::span<const GridPoint> grid) {
  std::vector<size_t> order(grid.size());
  if (grid.empty()) return order;
  double x0 = grid[0].x, y0 = grid[0].y, z0 = grid[0].z;
  for (const GridPoint& p : grid) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    z0 = std::min(z0, p.z);
  }
  std::vector<std::pair<uint64_t, size_t>> keyed(grid.size());
  for (size_t i = 0; i < grid.size(); ++i)
    keyed[i] = {box_of(grid[i].x, x0) << 42 | box_of(grid[i].y, y0) << 21 | box_of(grid[i].z, z0), i};
  std::sort(keyed.begin(), keyed.end());
  for (size_t i = 0; i < grid.size(); ++i) order[i] = keyed[i].second;
  return order;
}

Eigen::MatrixXd kept_rows(const Eigen::MatrixXd& m, const std::vector<Eigen::Index>& keep) {
  Eigen::MatrixXd out(static_cast<Eigen::Index>(keep.size()), m.cols());
  for (size_t k = 0; k < keep.size(); ++k) out.row(static_cast<Eigen::Index>(k)) = m.row(keep[k]);
  return out;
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
  // The functions of one shell (same centre, same exponents) share their
  // exponentials: each function points at the first of its shell.
  std::vector<size_t> leader(n);
  for (size_t mu = 0; mu < n; ++mu) {
    leader[mu] = mu;
    if (mu > 0) {
      const size_t prev = leader[mu - 1];
      bool same = functions[mu].center == functions[prev].center && prims[mu].size() == prims[prev].size();
      for (size_t k = 0; same && k < prims[mu].size(); ++k) same = prims[mu][k].alpha == prims[prev][k].alpha;
      if (same) leader[mu] = prev;
    }
  }
  size_t max_prims = 0;
  for (const auto& p : prims) max_prims = std::max(max_prims, p.size());
  BasisOnGrid out;
  out.n_functions = static_cast<Eigen::Index>(n);
  out.with_gradients = with_gradients;
  out.point_index = compact_order(grid);
  out.weights.resize(np);
  for (size_t i = 0; i < np; ++i) out.weights[i] = grid[out.point_index[i]].weight;
  const auto ni = static_cast<Eigen::Index>(n);
  // Every block is evaluated by one task: the blocks do not depend on the
  // thread count.
  out.blocks = base::platform::parallel_map<BasisBlock>(
      base::platform::chunk_count(np, kBlockPoints), 1, [&](size_t b) {
        base::platform::check_interrupt();
        const size_t first = b * kBlockPoints;
        const auto count = static_cast<Eigen::Index>(std::min(kBlockPoints, np - first));
        Eigen::MatrixXd values = Eigen::MatrixXd::Zero(ni, count);
        std::array<Eigen::MatrixXd, 3> grads;
        if (with_gradients)
          for (auto& g : grads) g.setZero(ni, count);
        std::vector<double> exps(max_prims);
        for (Eigen::Index k = 0; k < count; ++k) {
          const GridPoint& gp = grid[out.point_index[first + static_cast<size_t>(k)]];
          for (size_t mu = 0; mu < n; ++mu) {
            const scf::BasisFunction& f = functions[mu];
            const double dx = gp.x - f.center[0], dy = gp.y - f.center[1], dz = gp.z - f.center[2];
            const double d2 = dx * dx + dy * dy + dz * dz;
            // exp(−50) ≈ 2e-22: the function and its gradient vanish here.
            if (min_exponent[mu] * d2 > 50.0) continue;
            if (leader[mu] == mu)
              for (size_t q = 0; q < prims[mu].size(); ++q) exps[q] = std::exp(-prims[mu][q].alpha * d2);
            const double px = int_pow(dx, f.lx), py = int_pow(dy, f.ly), pz = int_pow(dz, f.lz);
            double g = 0.0, gx = 0.0, gy = 0.0, gz = 0.0;
            for (size_t q = 0; q < prims[mu].size(); ++q) {
              const NormalisedPrimitive& pr = prims[mu][q];
              const double e = pr.coefficient * exps[q];
              g += e;
              if (with_gradients) {
                gx += e * power_derivative(dx, f.lx, pr.alpha);
                gy += e * power_derivative(dy, f.ly, pr.alpha);
                gz += e * power_derivative(dz, f.lz, pr.alpha);
              }
            }
            const auto row = static_cast<Eigen::Index>(mu);
            values(row, k) = px * py * pz * g;
            if (with_gradients) {
              grads[0](row, k) = gx * py * pz;
              grads[1](row, k) = px * gy * pz;
              grads[2](row, k) = px * py * gz;
            }
          }
        }
        BasisBlock block;
        for (Eigen::Index mu = 0; mu < ni; ++mu) {
          double big = count > 0 ? values.row(mu).cwiseAbs().maxCoeff() : 0.0;
          if (with_gradients)
            for (const auto& g : grads) big = std::max(big, g.row(mu).cwiseAbs().maxCoeff());
          if (big > kNegligibleValue) block.functions.push_back(mu);
        }
        block.values = kept_rows(values, block.functions);
        if (with_gradients)
          for (size_t d = 0; d < 3; ++d) block.gradients[d] = kept_rows(grads[d], block.functions);
        return block;
      });
  return out;
}

namespace {

// ρ (raised to at least 0) and, with gradients, ∇ρ on the points of one
// block, with (P Φᵀ) kept for the caller.
struct BlockDensity {
  Eigen::MatrixXd p_phi;  // functions × points
  Eigen::VectorXd rho;
  Eigen::MatrixXd gradient;  // points × 3
};

BlockDensity block_density(const BasisBlock& block, const Eigen::MatrixXd& density, bool gga) {
  const auto nk = static_cast<Eigen::Index>(block.functions.size());
  BlockDensity out;
  // The transpose of the kept density: (Pᵀ Φᵀ)_νp = Σ_μ Φ_pμ P_μν.
  Eigen::MatrixXd p_kept(nk, nk);
  for (Eigen::Index j = 0; j < nk; ++j)
    for (Eigen::Index i = 0; i < nk; ++i)
      p_kept(i, j) = density(block.functions[static_cast<size_t>(j)], block.functions[static_cast<size_t>(i)]);
  out.p_phi = base::platform::multiply(p_kept, block.values);
  out.rho = (out.p_phi.array() * block.values.array()).colwise().sum().transpose().matrix().cwiseMax(0.0);
  if (gga) {
    out.gradient.resize(block.values.cols(), 3);
    // P symmetric: ∇ρ = 2 Σ_μν P_μν φ_ν ∇φ_μ.
    for (int d = 0; d < 3; ++d)
      out.gradient.col(d) =
          2.0 * (out.p_phi.array() * block.gradients[static_cast<size_t>(d)].array()).colwise().sum().transpose().matrix();
  }
  return out;
}

// V_xc and E_xc of one block: per point the factors of
// a_μ(p) = f0·φ_μ + Σ_d f_d·∂_d φ_μ, chosen so that V = Σ_p (φ_μ a_ν + a_μ φ_ν);
// the block returns M = Φᵀ A over its kept functions, whose sum over blocks
// gives V = M + Mᵀ.
struct VxcPart {
  Eigen::MatrixXd m;
  double exc = 0.0;
  const std::vector<Eigen::Index>* functions = nullptr;  // rows and columns of m; null: all
};

VxcPart vxc_block(const BasisBlock& block, std::span<const double> weights, const Eigen::MatrixXd& density,
                  bool gga) {
  VxcPart out;
  out.functions = &block.functions;
  if (block.functions.empty()) return out;
  const Eigen::Index np = block.values.cols();
  const BlockDensity bd = block_density(block, density, gga);
  Eigen::RowVectorXd f0 = Eigen::RowVectorXd::Zero(np);
  Eigen::MatrixXd fg = Eigen::MatrixXd::Zero(gga ? 3 : 0, np);
  for (Eigen::Index p = 0; p < np; ++p) {
    const double r = bd.rho(p);
    if (r < xc::kDensityFloor) continue;
    const double w = weights[static_cast<size_t>(p)];
    if (!gga) {
      const xc::LdaValue v = xc::svwn(r);
      out.exc += v.e * r * w;
      f0(p) = 0.5 * w * v.v_rho;
      continue;
    }
    const double gx = bd.gradient(p, 0), gy = bd.gradient(p, 1), gz = bd.gradient(p, 2);
    const xc::GgaValue v = xc::pbe(r, gx * gx + gy * gy + gz * gz);
    out.exc += v.e * r * w;
    const double s = 2.0 * w * v.v_sigma;
    f0(p) = 0.5 * w * v.v_rho;
    fg(0, p) = s * gx;
    fg(1, p) = s * gy;
    fg(2, p) = s * gz;
  }
  // Aᵀ, functions × points.
  Eigen::MatrixXd a = block.values.array().rowwise() * f0.array();
  if (gga)
    for (int d = 0; d < 3; ++d) a.array() += block.gradients[static_cast<size_t>(d)].array().rowwise() * fg.row(d).array();
  out.m = base::platform::multiply(block.values, a, true);
  return out;
}

}  // namespace

DensityOnGrid density_on_grid(const BasisOnGrid& basis, const Eigen::MatrixXd& density) {
  DensityOnGrid out;
  const auto np = static_cast<Eigen::Index>(basis.point_index.size());
  out.rho = Eigen::VectorXd::Zero(np);
  if (basis.with_gradients) out.gradient = Eigen::MatrixXd::Zero(np, 3);
  // Each block writes its own points.
  base::platform::parallel_for(basis.blocks.size(), 1, [&](size_t b) {
    const BasisBlock& block = basis.blocks[b];
    if (block.functions.empty()) return;
    const BlockDensity bd = block_density(block, density, basis.with_gradients);
    for (Eigen::Index k = 0; k < block.values.cols(); ++k) {
      const auto at = static_cast<Eigen::Index>(basis.point_index[b * kBlockPoints + static_cast<size_t>(k)]);
      out.rho(at) = bd.rho(k);
      if (basis.with_gradients) out.gradient.row(at) = bd.gradient.row(k);
    }
  });
  return out;
}

std::pair<Eigen::MatrixXd, double> build_vxc_matrix(const BasisOnGrid& basis, const Eigen::MatrixXd& density,
                                                    XcFunctional functional) {
  const Eigen::Index n = basis.n_functions;
  const bool gga = functional == XcFunctional::Pbe;
  if (gga && !basis.with_gradients) throw std::logic_error("build_vxc_matrix: PBE needs basis gradients");
  const std::span<const double> weights(basis.weights);
  const std::vector<VxcPart> parts =
      base::platform::parallel_map<VxcPart>(basis.blocks.size(), 1, [&](size_t b) {
        base::platform::check_interrupt();
        const size_t at = b * kBlockPoints;
        return vxc_block(basis.blocks[b], weights.subspan(at, std::min(kBlockPoints, weights.size() - at)), density,
                         gga);
      });
  // Every element of M is the sum of its blocks' parts in block order, and
  // E_xc the sum of theirs: neither depends on the thread count. The columns
  // are summed on the pool.
  VxcPart total{Eigen::MatrixXd::Zero(n, n), 0.0, nullptr};
  for (const VxcPart& part : parts) total.exc += part.exc;
  base::platform::parallel_for(static_cast<size_t>(n), 1, [&](size_t col) {
    const auto j = static_cast<Eigen::Index>(col);
    for (const VxcPart& part : parts) {
      const auto& keep = *part.functions;
      const auto at = std::lower_bound(keep.begin(), keep.end(), j);
      if (at == keep.end() || *at != j) continue;
      const auto jk = static_cast<Eigen::Index>(at - keep.begin());
      for (size_t i = 0; i < keep.size(); ++i) total.m(keep[i], j) += part.m(static_cast<Eigen::Index>(i), jk);
    }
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
