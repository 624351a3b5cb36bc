// GFN1-xTB's overlap by atom-pair blocks. Every primitive pair of two atoms
// is visited once: its prefactor (one exp) and its Obara–Saika 1-D tables
// serve every shell pair and every Cartesian component that uses it, where a
// function-by-function loop repeats them per component, per function and per
// shell sharing the exponent (hydrogen's orthogonalised 2s carries the 1s
// primitives). The Cartesian block is then turned into the real functions.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "qm/wavefunction/sto_ng.hpp"
#include "qm/xtb/gfn1_xtb_detail.hpp"

namespace tessanor::qm::xtb::gfn1_xtb::detail {
namespace {

namespace sto_ng = wavefunction::sto_ng;

constexpr size_t kCartesians[] = {1, 3, 6};
// x, y, z powers of the Cartesian components, in the order the
// transformation below reads them: s; x, y, z; xx, yy, zz, xy, xz, yz.
constexpr uint8_t kPowers[3][6][3] = {
    {{0, 0, 0}},
    {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
    {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}},
};
// The five real d functions (m = 0 … 4: xy, xz, yz, (x² − y²)·√3/2,
// z² − (x² + y²)/2) in the Cartesians, each normalised, with the primitives
// normalised as x^l e^{−αr²}: a component x² carries 1/√3 of its own norm.
constexpr double kInvSqrt3 = 0.57735026918962576451;
constexpr double kD[5][6] = {
    {0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 1, 0},
    {0, 0, 0, 0, 0, 1},
    {0.5, -0.5, 0, 0, 0, 0},
    {-0.5 * kInvSqrt3, -0.5 * kInvSqrt3, kInvSqrt3, 0, 0, 0},
};
// exp(−x) is exactly 0 in double precision beyond x ≈ 745.2.
constexpr double kExpCutoff = 750.0;

// The real functions of a shell pair from its Cartesian block (row-major
// ncart(la) × ncart(lb)), into the atom block at the shells' offsets.
void to_real(uint8_t la, uint8_t lb, const double* cart, double* out, size_t cols) {
  const size_t ca = kCartesians[la], cb = kCartesians[lb];
  double half[5][6];  // the rows turned, the columns still Cartesian
  for (size_t m = 0; m < 2u * la + 1; ++m)
    for (size_t j = 0; j < cb; ++j) {
      if (la < 2) {
        half[m][j] = cart[m * cb + j];
        continue;
      }
      double v = 0.0;
      for (size_t i = 0; i < ca; ++i) v += kD[m][i] * cart[i * cb + j];
      half[m][j] = v;
    }
  for (size_t m = 0; m < 2u * la + 1; ++m)
    for (size_t k = 0; k < 2u * lb + 1; ++k) {
      if (lb < 2) {
        out[m * cols + k] = half[m][k];
        continue;
      }
      double v = 0.0;
      for (size_t j = 0; j < cb; ++j) v += kD[k][j] * half[m][j];
      out[m * cols + k] = v;
    }
}

template <bool Derivative>
void block(const AtomBasis& a, const Vec3& ra, const AtomBasis& b, const Vec3& rb, OverlapBlock& out) {
  const size_t rows = a.n_functions, cols = b.n_functions;
  out.rows = rows;
  out.cols = cols;
  std::fill_n(out.s.begin(), rows * cols, 0.0);
  if constexpr (Derivative)
    for (auto& d : out.ds) std::fill_n(d.begin(), rows * cols, 0.0);
  const Vec3 r{ra[0] - rb[0], ra[1] - rb[1], ra[2] - rb[2]};
  const double r2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
  if (a.alpha_min * b.alpha_min / (a.alpha_min + b.alpha_min) * r2 > kExpCutoff) return;

  const size_t nsa = a.shells.size(), nsb = b.shells.size();
  constexpr size_t kCart2 = 36;
  double acc[kMaxShells * kMaxShells][kCart2];
  double dacc[3][kMaxShells * kMaxShells][kCart2];
  std::fill_n(&acc[0][0], nsa * nsb * kCart2, 0.0);
  if constexpr (Derivative)
    for (auto& d : dacc) std::fill_n(&d[0][0], nsa * nsb * kCart2, 0.0);
  const size_t la_max = a.l_max, lb_top = b.l_max + (Derivative ? 1 : 0);
  for (size_t i = 0; i < a.alpha.size(); ++i) {
    const double alpha = a.alpha[i];
    for (size_t j = 0; j < b.alpha.size(); ++j) {
      // One division per pair: the quotients below wait on it in turn.
      const double beta = b.alpha[j], inv_p = 1.0 / (alpha + beta);
      const double x = alpha * beta * inv_p * r2;
      if (x > kExpCutoff) continue;
      const double pi_p = std::numbers::pi * inv_p;
      const double prefactor = pi_p * std::sqrt(pi_p) * std::exp(-x);
      const double half_p = 0.5 * inv_p;
      // e[d][i][j]: ∫ (x − A)^i (x − B)^j e^{−p(x−P)²} dx / √(π/p) along d.
      double e[3][3][4];
      for (size_t d = 0; d < 3; ++d) {
        const double pa = -beta * inv_p * r[d], pb = alpha * inv_p * r[d];
        e[d][0][0] = 1.0;
        for (size_t u = 0; u < la_max; ++u)
          e[d][u + 1][0] = pa * e[d][u][0] + (u > 0 ? half_p * static_cast<double>(u) * e[d][u - 1][0] : 0.0);
        for (size_t u = 0; u <= la_max; ++u)
          for (size_t v = 0; v < lb_top; ++v) {
            double t = pb * e[d][u][v];
            if (u > 0) t += half_p * static_cast<double>(u) * e[d][u - 1][v];
            if (v > 0) t += half_p * static_cast<double>(v) * e[d][u][v - 1];
            e[d][u][v + 1] = t;
          }
      }
      // ∂/∂B_d of (x − B_d)^v e^{−β(x−B_d)²} is 2β (x − B_d)^(v+1) − v (x − B_d)^(v−1).
      double de[3][3][3];  // the entries written are the entries read
      if constexpr (Derivative)
        for (size_t d = 0; d < 3; ++d)
          for (size_t u = 0; u <= la_max; ++u)
            for (size_t v = 0; v <= b.l_max; ++v)
              de[d][u][v] = 2.0 * beta * e[d][u][v + 1] - (v > 0 ? static_cast<double>(v) * e[d][u][v - 1] : 0.0);
      for (const Use& ua : a.uses[i])
        for (const Use& ub : b.uses[j]) {
          const double w = ua.coefficient * ub.coefficient * prefactor;
          const uint8_t la = a.shells[ua.shell].l, lb = b.shells[ub.shell].l;
          const size_t pair = ua.shell * nsb + ub.shell, cb = kCartesians[lb];
          for (size_t ci = 0; ci < kCartesians[la]; ++ci) {
            const uint8_t* pi = kPowers[la][ci];
            for (size_t cj = 0; cj < cb; ++cj) {
              const uint8_t* pj = kPowers[lb][cj];
              const double sx = e[0][pi[0]][pj[0]], sy = e[1][pi[1]][pj[1]], sz = e[2][pi[2]][pj[2]];
              acc[pair][ci * cb + cj] += w * (sx * sy * sz);
              if constexpr (Derivative) {
                dacc[0][pair][ci * cb + cj] += w * (de[0][pi[0]][pj[0]] * sy * sz);
                dacc[1][pair][ci * cb + cj] += w * (sx * de[1][pi[1]][pj[1]] * sz);
                dacc[2][pair][ci * cb + cj] += w * (sx * sy * de[2][pi[2]][pj[2]]);
              }
            }
          }
        }
    }
  }
  for (size_t sa = 0; sa < nsa; ++sa)
    for (size_t sb = 0; sb < nsb; ++sb) {
      const uint8_t la = a.shells[sa].l, lb = b.shells[sb].l;
      const size_t at = a.shells[sa].offset * cols + b.shells[sb].offset;
      to_real(la, lb, acc[sa * nsb + sb], out.s.data() + at, cols);
      if constexpr (Derivative)
        for (size_t d = 0; d < 3; ++d) to_real(la, lb, dacc[d][sa * nsb + sb], out.ds[d].data() + at, cols);
    }
}

}  // namespace

sto_ng::Contraction shell_function(const ElementParams& p, size_t shell, uint8_t m, const Vec3& centre) {
  const uint8_t l = p.l[shell];
  const auto terms = sto_ng::cartesian_terms(l, m);
  auto make = [&](size_t sh) {
    return sto_ng::contract(sto_ng::stewart_expansion(p.principal[sh], l, p.primitives[sh]), p.slater[sh], terms,
                            centre);
  };
  sto_ng::Contraction c = make(shell);
  if (p.valence[shell]) return c;
  size_t first = 0;
  while (p.l[first] != l) ++first;
  const sto_ng::Contraction v = make(first);
  const double s = sto_ng::overlap(v, c);
  const size_t nc = c.alpha.size(), nv = v.alpha.size();
  sto_ng::Contraction out = c;
  out.alpha.insert(out.alpha.end(), v.alpha.begin(), v.alpha.end());
  for (const double k : v.coefficient) out.coefficient.push_back(-s * k);
  out.norm.clear();
  for (size_t t = 0; t < terms.size(); ++t) {
    out.norm.insert(out.norm.end(), c.norm.begin() + static_cast<std::ptrdiff_t>(t * nc),
                    c.norm.begin() + static_cast<std::ptrdiff_t>((t + 1) * nc));
    out.norm.insert(out.norm.end(), v.norm.begin() + static_cast<std::ptrdiff_t>(t * nv),
                    v.norm.begin() + static_cast<std::ptrdiff_t>((t + 1) * nv));
  }
  out.alpha_min = *std::ranges::min_element(out.alpha);
  const double self = sto_ng::overlap(out, out);
  for (double& k : out.coefficient) k /= std::sqrt(self);
  return out;
}

AtomBasis atom_basis(const ElementParams& p) {
  AtomBasis out;
  size_t offset = 0;
  for (size_t sh = 0; sh < p.n_shells; ++sh) {
    const uint8_t l = p.l[sh];
    if (l > 2) throw std::logic_error("GFN1-xTB shell with l > 2");
    // The m = 0 function's one Cartesian term is x^l (s, x, xy), normalised
    // as x^l e^{−αr²}: its coefficients times their norms are the shell's.
    const sto_ng::Contraction c = shell_function(p, sh, 0, Vec3{});
    const auto shell = static_cast<uint8_t>(out.shells.size());
    out.shells.push_back({l, offset});
    offset += 2u * l + 1;
    out.l_max = std::max(out.l_max, l);
    for (size_t k = 0; k < c.alpha.size(); ++k) {
      size_t i = 0;
      while (i < out.alpha.size() && out.alpha[i] != c.alpha[k]) ++i;
      if (i == out.alpha.size()) {
        out.alpha.push_back(c.alpha[k]);
        out.uses.emplace_back();
      }
      out.uses[i].push_back({shell, c.coefficient[k] * c.norm[k]});
    }
  }
  out.n_functions = offset;
  out.alpha_min = *std::ranges::min_element(out.alpha);
  if (out.n_functions > kMaxFunctions) throw std::logic_error("GFN1-xTB atom with too many basis functions");
  return out;
}

void overlap_block(const AtomBasis& a, const Vec3& ra, const AtomBasis& b, const Vec3& rb, OverlapBlock& out,
                   bool derivative) {
  if (derivative)
    block<true>(a, ra, b, rb, out);
  else
    block<false>(a, ra, b, rb, out);
}

}  // namespace tessanor::qm::xtb::gfn1_xtb::detail
