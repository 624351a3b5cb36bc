// Overlap integrals of contracted Cartesian Gaussians: each primitive pair
// factorises into three one-dimensional overlaps about the Gaussian product
// centre (S. Obara, A. Saika, J. Chem. Phys. 84, 3963 (1986)).
#include "qm/eht/overlap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/platform/pool.hpp"

namespace tessanor::qm::eht::overlap {
namespace {

// Fills t[i * (l2 + 1) + j] = I(i, j) for i ≤ l1, j ≤ l2.
void fill_1d(unsigned l1, unsigned l2, double pa, double pb, double gamma, double* t) {
  const size_t w = l2 + 1;
  auto at = [&](unsigned i, unsigned j) -> double& { return t[i * w + j]; };
  const double inv_2g = 1.0 / (2.0 * gamma);
  at(0, 0) = std::sqrt(std::numbers::pi / gamma);
  for (unsigned i = 1; i <= l1; ++i) {
    at(i, 0) = pa * at(i - 1, 0);
    if (i > 1) at(i, 0) += (i - 1) * at(i - 2, 0) * inv_2g;
  }
  for (unsigned j = 1; j <= l2; ++j) {
    at(0, j) = pb * at(0, j - 1);
    if (j > 1) at(0, j) += (j - 1) * at(0, j - 2) * inv_2g;
  }
  for (unsigned i = 1; i <= l1; ++i) {
    for (unsigned j = 1; j <= l2; ++j) {
      at(i, j) = pb * at(i, j - 1);
      if (j > 1) at(i, j) += (j - 1) * at(i, j - 2) * inv_2g;
      at(i, j) += i * at(i - 1, j - 1) * inv_2g;
    }
  }
}

// Highest power on any axis among the real-orbital expansions (d: x²).
constexpr unsigned kMaxPower = 2;
constexpr size_t kW = kMaxPower + 1;

// One contracted function prepared for the pair loop: every Cartesian term
// carries its coefficient times the primitive's normalisation.
struct Prepared {
  Vec3 center;
  std::vector<double> alpha;           // per primitive
  std::vector<double> coefficient;     // per primitive
  std::vector<CartesianTerm> terms;    // coefficient field unused here
  std::vector<double> weight;          // [primitive][term]: w_t · N(α; t)
  double alpha_min = 0.0;
  unsigned lmax = 0;
};

Prepared prepare(const EhtBasisFunction& f) {
  Prepared p;
  p.center = f.center;
  p.terms = real_orbital_cartesians(f.l, f.m);
  if (p.terms.empty()) return p;
  for (const auto& [c, a] : f.primitives) {
    p.coefficient.push_back(c);
    p.alpha.push_back(a);
    for (const CartesianTerm& t : p.terms) p.weight.push_back(t.coefficient * cartesian_norm(a, t.lx, t.ly, t.lz));
  }
  if (!p.alpha.empty()) p.alpha_min = *std::ranges::min_element(p.alpha);
  for (const CartesianTerm& t : p.terms) p.lmax = std::max({p.lmax, unsigned{t.lx}, unsigned{t.ly}, unsigned{t.lz}});
  return p;
}

double pair_overlap(const Prepared& fi, const Prepared& fj) {
  if (fi.alpha.empty() || fj.alpha.empty()) return 0.0;
  const Vec3& a = fi.center;
  const Vec3& b = fj.center;
  const double r2 = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
  // exp(−x) is exactly 0 in double precision beyond x ≈ 745.2, and the
  // smallest reduced exponent bounds x from below for every primitive pair.
  const double mu_min = fi.alpha_min * fj.alpha_min / (fi.alpha_min + fj.alpha_min);
  if (mu_min * r2 > 750.0) return 0.0;

  const size_t nti = fi.terms.size(), ntj = fj.terms.size();
  std::array<std::array<double, kW * kW>, 3> table{};
  double s = 0.0;
  for (size_t p = 0; p < fi.alpha.size(); ++p) {
    const double alpha = fi.alpha[p];
    for (size_t q = 0; q < fj.alpha.size(); ++q) {
      const double beta = fj.alpha[q];
      const double gamma = alpha + beta;
      const double k = std::exp(-(alpha * beta / gamma) * r2);
      for (int d = 0; d < 3; ++d) {
        const double centre = (alpha * a[d] + beta * b[d]) / gamma;
        fill_1d(fi.lmax, fj.lmax, centre - a[d], centre - b[d], gamma, table[static_cast<size_t>(d)].data());
      }
      const size_t w = fj.lmax + 1;
      double sum = 0.0;
      for (size_t u = 0; u < nti; ++u) {
        const CartesianTerm& tu = fi.terms[u];
        const double wu = fi.weight[p * nti + u];
        for (size_t v = 0; v < ntj; ++v) {
          const CartesianTerm& tv = fj.terms[v];
          sum += wu * fj.weight[q * ntj + v] * table[0][tu.lx * w + tv.lx] * table[1][tu.ly * w + tv.ly] *
                 table[2][tu.lz * w + tv.lz];
        }
      }
      s += fi.coefficient[p] * fj.coefficient[q] * k * sum;
    }
  }
  return s;
}

}  // namespace

double overlap_1d(unsigned l1, unsigned l2, double pa, double pb, double gamma) {
  std::vector<double> t(static_cast<size_t>(l1 + 1) * (l2 + 1), 0.0);
  fill_1d(l1, l2, pa, pb, gamma, t.data());
  return t.back();
}

Eigen::MatrixXd build_overlap_matrix(std::span<const EhtBasisFunction> basis) {
  const size_t n = basis.size();
  std::vector<Prepared> prepared;
  prepared.reserve(n);
  for (const EhtBasisFunction& f : basis) prepared.push_back(prepare(f));

  const auto ni = static_cast<Eigen::Index>(n);
  Eigen::MatrixXd s = Eigen::MatrixXd::Zero(ni, ni);
  // Every element is computed on its own, so the split over rows cannot
  // change a single bit of the result.
  base::platform::parallel_for(n, 16, [&](size_t i) {
    const auto ii = static_cast<Eigen::Index>(i);
    s(ii, ii) = 1.0;
    for (size_t j = i + 1; j < n; ++j) {
      const double v = pair_overlap(prepared[i], prepared[j]);
      const auto jj = static_cast<Eigen::Index>(j);
      s(ii, jj) = v;
      s(jj, ii) = v;
    }
  });
  return s;
}

}  // namespace tessanor::qm::eht::overlap
