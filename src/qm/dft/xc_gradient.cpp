/*
 * Differentiates the quadrature of the exchange-correlation energy with respect to the atom
 * positions, holding the density matrix fixed. At each grid point it evaluates the nearby basis
 * functions with first and second derivatives, contracts them with the density matrix to get ρ and
 * ∇ρ, and calls the functional. Three effects are then added: the functions move with their
 * centres, the point moves with the atom that owns it, and its weight changes. Chunks of points
 * run in parallel, each into its own gradient vector, and are summed at the end.
 */
#include "qm/dft/xc_gradient.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/shells.hpp"

namespace tessanor::qm::dft::xc_gradient {
namespace {

// Unit of parallel work and of interrupt polling: 1200 points make chunks of 512, 512 and 176.
constexpr size_t kChunkPoints = 512;

double int_pow(double x, int k) {
  double r = 1.0;
  for (int i = 0; i < k; ++i) r *= x;
  return r;
}

// Value, first and second derivative of x^l exp(−α x²), without the exponential.
std::array<double, 3> power_factors(double x, int l, double alpha) {
  // The terms in l − 1 and l − 2 drop out for small l. With l = 1, x = 1, α = 0.5 the result is
  // {1, 0, −2}.
  const double v = int_pow(x, l);
  const double d1 = (l > 0 ? l * int_pow(x, l - 1) : 0.0) - 2.0 * alpha * int_pow(x, l + 1);
  const double d2 = (l > 1 ? l * (l - 1) * int_pow(x, l - 2) : 0.0) - 2.0 * alpha * (2.0 * l + 1.0) * v +
                    4.0 * alpha * alpha * int_pow(x, l + 2);
  return {v, d1, d2};
}

// A basis function at one point: value, gradient and the six distinct
// second derivatives (xx, xy, xz, yy, yz, zz).
struct FunctionAtPoint {
  size_t index;
  double value;
  std::array<double, 3> grad;
  std::array<double, 6> hess;
};

// Symmetric lookup into hess: (y, z) and (z, y) both give 4.
constexpr int kHessIndex[3][3] = {{0, 1, 2}, {1, 3, 4}, {2, 4, 5}};

}  // namespace

std::vector<double> xc_gradient(std::span<const scf::BasisFunction> functions, std::span<const GridPoint> grid,
                                std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                const Eigen::MatrixXd& density, XcFunctional functional) {
  // The gradient holds three entries per atom. atom_index and pt.atom index it unchecked, so both
  // must stay below this count.
  const size_t n_atoms = std::min(elements.size(), positions.size());
  const bool gga = functional == XcFunctional::Pbe;
  const size_t n = functions.size();
  std::vector<std::vector<std::pair<double, double>>> prims(n);
  std::vector<double> min_exponent(n, 0.0);
  for (size_t mu = 0; mu < n; ++mu) {
    const auto& f = functions[mu];
    for (const auto& [alpha, c] : f.primitives) prims[mu].push_back({alpha, scf::primitive_norm(alpha, f.lx, f.ly, f.lz) * c});
    // Pairs compare by exponent first, so this finds the most diffuse primitive; a function is
    // skipped at a point only once even that one has decayed.
    if (!prims[mu].empty())
      min_exponent[mu] = std::min_element(prims[mu].begin(), prims[mu].end())->first;
  }
  const becke::Cells cells(elements, positions);
  const size_t chunks = base::platform::chunk_count(grid.size(), kChunkPoints);
  const auto parts = base::platform::parallel_map<std::vector<double>>(chunks, 1, [&](size_t chunk) {
    base::platform::check_interrupt();
    std::vector<double> g(3 * n_atoms, 0.0);
    std::vector<double> scratch;
    std::vector<FunctionAtPoint> kept;
    std::vector<double> p_phi;
    std::vector<std::array<double, 3>> p_grad;
    const size_t end = std::min(grid.size(), (chunk + 1) * kChunkPoints);
    for (size_t ip = chunk * kChunkPoints; ip < end; ++ip) {
      const GridPoint& pt = grid[ip];
      kept.clear();
      for (size_t mu = 0; mu < n; ++mu) {
        const auto& f = functions[mu];
        const double d[3] = {pt.x - f.center[0], pt.y - f.center[1], pt.z - f.center[2]};
        const double d2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        // exp(−50): the function and its derivatives vanish here, as in the energy.
        if (min_exponent[mu] * d2 > 50.0) continue;
        const int l[3] = {static_cast<int>(f.lx), static_cast<int>(f.ly), static_cast<int>(f.lz)};
        FunctionAtPoint fp{mu, 0.0, {}, {}};
        for (const auto& [alpha, c] : prims[mu]) {
          const double e = c * std::exp(-alpha * d2);
          std::array<double, 3> fx[3];
          for (int x = 0; x < 3; ++x) fx[x] = power_factors(d[x], l[x], alpha);
          fp.value += e * fx[0][0] * fx[1][0] * fx[2][0];
          for (int x = 0; x < 3; ++x) {
            double gx = e;
            // Product rule over the axes: the first derivative of the factor along x, the plain
            // values of the other two.
            for (int y = 0; y < 3; ++y) gx *= fx[y][y == x ? 1 : 0];
            fp.grad[x] += gx;
            for (int y = x; y < 3; ++y) {
              double h = e;
              // The index is the derivative order on axis z: x = 0, y = 1 takes orders 1, 1, 0 for
              // xy, and x = y = 0 takes 2, 0, 0 for xx.
              for (int z = 0; z < 3; ++z) h *= fx[z][(z == x) + (z == y)];
              fp.hess[kHessIndex[x][y]] += h;
            }
          }
        }
        kept.push_back(fp);
      }
      if (kept.empty()) continue;
      const size_t nk = kept.size();
      p_phi.assign(nk, 0.0);
      p_grad.assign(nk, {0.0, 0.0, 0.0});
      double rho = 0.0;
      std::array<double, 3> grad_rho{0.0, 0.0, 0.0};
      for (size_t a = 0; a < nk; ++a) {
        const auto ia = static_cast<Eigen::Index>(kept[a].index);
        for (size_t b = 0; b < nk; ++b) {
          const double pab = density(ia, static_cast<Eigen::Index>(kept[b].index));
          p_phi[a] += pab * kept[b].value;
          for (int x = 0; x < 3; ++x) p_grad[a][x] += pab * kept[b].grad[x];
        }
        rho += kept[a].value * p_phi[a];
        // The factor 2 stands for both functions of the pair and relies on a symmetric density
        // matrix, as do the forces below.
        for (int x = 0; x < 3; ++x) grad_rho[x] += 2.0 * kept[a].grad[x] * p_phi[a];
      }
      rho = std::max(rho, 0.0);
      // Same cutoff as in the energy, so a point that adds no energy adds no gradient, its weight
      // term included.
      if (rho < xc::kDensityFloor) continue;
      double v_rho = 0.0, v_sigma = 0.0, e = 0.0;
      if (gga) {
        const xc::GgaValue v =
            xc::pbe(rho, grad_rho[0] * grad_rho[0] + grad_rho[1] * grad_rho[1] + grad_rho[2] * grad_rho[2]);
        e = v.e;
        v_rho = v.v_rho;
        v_sigma = v.v_sigma;
      } else {
        const xc::LdaValue v = xc::svwn(rho);
        e = v.e;
        v_rho = v.v_rho;
      }
      const double w = pt.weight;
      double moved[3] = {0.0, 0.0, 0.0};
      for (size_t a = 0; a < nk; ++a) {
        const FunctionAtPoint& f = kept[a];
        const size_t atom = functions[f.index].atom_index;
        for (int x = 0; x < 3; ++x) {
          double t = v_rho * f.grad[x] * p_phi[a];
          if (gga)
            for (int y = 0; y < 3; ++y)
              t += 2.0 * v_sigma * grad_rho[y] * (f.hess[kHessIndex[x][y]] * p_phi[a] + f.grad[x] * p_grad[a][y]);
          // A function depends on r − R, so moving its centre gives minus its spatial gradient;
          // the 2 again covers both functions of the pair.
          const double c = -2.0 * w * t;
          g[3 * atom + static_cast<size_t>(x)] += c;
          moved[x] += c;
        }
      }
      // Moving the point has the opposite effect of moving all the centres. If atoms 0 and 1
      // received 0.3 and −0.1 and atom 0 owns the point, 0.2 is taken off atom 0, leaving 0.1 and
      // −0.1, which sum to zero.
      for (size_t x = 0; x < 3; ++x) g[3 * pt.atom + x] -= moved[x];
      // w·ρ·e is the point's energy; times the gradient of ln w it gives ρ·e·∇w.
      cells.add_log_weight_gradient({pt.x, pt.y, pt.z}, pt.atom, w * rho * e, scratch, g);
    }
    return g;
  });
  // Summing in chunk order keeps the rounding, and so the result, independent of how the threads
  // were scheduled.
  std::vector<double> total(3 * n_atoms, 0.0);
  for (const auto& part : parts)
    for (size_t i = 0; i < total.size(); ++i) total[i] += part[i];
  return total;
}

}  // namespace tessanor::qm::dft::xc_gradient
