// Every loop here runs in one order that the source fixes: no BLAS call, no
// Eigen product (whose blocking follows the cache sizes of the CPU), no libm
// function but sqrt (exact in IEEE arithmetic), and the build forbids
// contracting a multiply-add. The same input gives the same bits on every
// x86-64 CPU and BLAS kernel.
#include "base/platform/fixed_order_eigen.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <Eigen/Core>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/sort.hpp"

namespace tessanor::base::platform {
namespace {

// Eigen blocks its large matrix products by the cache sizes it reads from
// the CPU, and a product's sums follow the blocking: the same build would
// round a product of a few hundred columns differently on CPUs with other
// caches. Fixed sizes make the blocking, and so the bits, the build's alone;
// they are those of a common x86-64 core.
const bool kEigenBlockingFixed = [] {
  Eigen::setCpuCacheSizes(32 * 1024, 512 * 1024, 8 * 1024 * 1024);
  return true;
}();

// sqrt(a² + b²) without overflow, from sqrt alone (std::hypot is a libm
// routine whose last bit may follow the CPU).
double hypotenuse(double a, double b) {
  const double big = std::max(std::fabs(a), std::fabs(b));
  if (big == 0.0) return 0.0;
  const double x = a / big, y = b / big;
  return big * std::sqrt(x * x + y * y);
}

// A reduction to tridiagonal form: diagonal d, off-diagonal e (e[i] joins i
// and i + 1), and the unit Householder vector of each step k over the rows
// k + 1 … n − 1 (empty where the step reflected nothing).
struct Tridiagonal {
  std::vector<double> d, e;
  std::vector<std::vector<double>> reflectors;
};

// Q_k = I − 2 v vᵀ maps column k below the diagonal onto its first entry;
// the trailing block becomes Q_k A Q_k = A − 2 v qᵀ − 2 q vᵀ with p = A v and
// q = p − (vᵀp) v. Only the lower triangle is read and written.
Tridiagonal tridiagonalize(std::vector<double> a, size_t n) {
  Tridiagonal t{std::vector<double>(n, 0.0), std::vector<double>(n > 0 ? n - 1 : 0, 0.0),
                std::vector<std::vector<double>>(n > 2 ? n - 2 : 0)};
  const auto at = [&](size_t i, size_t j) -> double& { return a[i * n + j]; };
  std::vector<double> u, p;
  for (size_t k = 0; k + 2 < n; ++k) {
    if (k % 32 == 0) check_interrupt();
    t.d[k] = at(k, k);
    const size_t m = n - k - 1;
    u.assign(m, 0.0);
    double scale = 0.0;
    for (size_t i = 0; i < m; ++i) {
      u[i] = at(k + 1 + i, k);
      scale = std::max(scale, std::fabs(u[i]));
    }
    double tail = 0.0;
    for (size_t i = 1; i < m; ++i) tail += (u[i] / std::max(scale, DBL_MIN)) * (u[i] / std::max(scale, DBL_MIN));
    if (scale == 0.0 || tail == 0.0) {
      t.e[k] = u[0];  // already tridiagonal in this column
      continue;
    }
    for (double& x : u) x /= scale;
    const double norm = std::sqrt(u[0] * u[0] + tail);
    const double alpha = u[0] >= 0.0 ? -norm : norm;
    u[0] -= alpha;
    double length2 = 0.0;
    for (const double x : u) length2 += x * x;
    const double length = std::sqrt(length2);
    for (double& x : u) x /= length;
    t.e[k] = alpha * scale;

    p.assign(m, 0.0);
    for (size_t i = 0; i < m; ++i) {
      const size_t r = k + 1 + i;
      for (size_t j = 0; j < i; ++j) {
        const double aij = at(r, k + 1 + j);
        p[i] += aij * u[j];
        p[j] += aij * u[i];
      }
      p[i] += at(r, r) * u[i];
    }
    double vp = 0.0;
    for (size_t i = 0; i < m; ++i) vp += u[i] * p[i];
    for (size_t i = 0; i < m; ++i) p[i] -= vp * u[i];
    for (size_t i = 0; i < m; ++i) {
      const size_t r = k + 1 + i;
      for (size_t j = 0; j <= i; ++j) at(r, k + 1 + j) -= 2.0 * (u[i] * p[j] + p[i] * u[j]);
    }
    t.reflectors[k] = u;
  }
  if (n >= 2) {
    t.d[n - 2] = at(n - 2, n - 2);
    t.e[n - 2] = at(n - 1, n - 2);
  }
  if (n >= 1) t.d[n - 1] = at(n - 1, n - 1);
  return t;
}

// Eigenvalues of a symmetric tridiagonal matrix by the implicit QL method
// with Wilkinson shifts (Bowdler, Martin, Reinsch and Wilkinson, Numer. Math.
// 11, 293 (1968)), without vectors. Unsorted.
std::expected<std::vector<double>, std::string> tridiagonal_values(std::vector<double> d, std::vector<double> e) {
  const size_t n = d.size();
  e.push_back(0.0);
  constexpr int kMaxSweeps = 60;
  for (size_t l = 0; l < n; ++l) {
    for (int sweep = 0;; ++sweep) {
      size_t m = l;
      for (; m + 1 < n; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) <= DBL_EPSILON * dd) break;
      }
      if (m == l) break;
      if (sweep == kMaxSweeps) return std::unexpected("tridiagonal QL did not converge");
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = hypotenuse(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + (g >= 0.0 ? r : -r));
      double s = 1.0, c = 1.0, p = 0.0;
      bool deflated = false;
      for (size_t i = m; i-- > l;) {
        const double f = s * e[i], b = c * e[i];
        r = hypotenuse(f, g);
        e[i + 1] = r;
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          deflated = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (deflated) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    }
  }
  return d;
}

// LU factors, with row interchanges, of the tridiagonal T − σI: U has the
// diagonal u0 and two superdiagonals u1, u2; row i + 1 took away l[i] times
// row i after rows i and i + 1 were swapped where `swapped`. A pivot smaller
// than `floor` becomes ±floor, so that a solve at an eigenvalue stays finite
// and grows along its eigenvector.
struct ShiftedLu {
  std::vector<double> u0, u1, u2, l;
  std::vector<char> swapped;
};

ShiftedLu factor_shifted(const Tridiagonal& t, double sigma, double floor) {
  const size_t n = t.d.size();
  ShiftedLu f{std::vector<double>(n), std::vector<double>(n, 0.0), std::vector<double>(n, 0.0),
              std::vector<double>(n, 0.0), std::vector<char>(n, 0)};
  const auto pivot = [floor](double x) { return std::fabs(x) >= floor ? x : (x >= 0.0 ? floor : -floor); };
  double diag = t.d[0] - sigma, sup = n > 1 ? t.e[0] : 0.0;
  for (size_t i = 0; i + 1 < n; ++i) {
    const double sub = t.e[i], next_diag = t.d[i + 1] - sigma, next_sup = i + 2 < n ? t.e[i + 1] : 0.0;
    if (std::fabs(diag) >= std::fabs(sub)) {
      diag = pivot(diag);
      f.u0[i] = diag, f.u1[i] = sup, f.l[i] = sub / diag;
      diag = next_diag - f.l[i] * sup;
      sup = next_sup;
    } else {
      f.swapped[i] = 1;
      f.u0[i] = sub, f.u1[i] = next_diag, f.u2[i] = next_sup, f.l[i] = diag / sub;
      diag = sup - f.l[i] * next_diag;
      sup = -f.l[i] * next_sup;
    }
  }
  f.u0[n - 1] = pivot(diag);
  return f;
}

void solve_shifted(const ShiftedLu& f, std::vector<double>& y) {
  const size_t n = y.size();
  for (size_t i = 0; i + 1 < n; ++i) {
    if (f.swapped[i]) std::swap(y[i], y[i + 1]);
    y[i + 1] -= f.l[i] * y[i];
  }
  for (size_t i = n; i-- > 0;) {
    double x = y[i];
    if (i + 1 < n) x -= f.u1[i] * y[i + 1];
    if (i + 2 < n) x -= f.u2[i] * y[i + 2];
    y[i] = x / f.u0[i];
  }
}

double norm2(const std::vector<double>& v) {
  double s = 0.0;
  for (const double x : v) s += x * x;
  return s;
}

void scale_to_unit(std::vector<double>& v) {
  double big = 0.0;
  for (const double x : v) big = std::max(big, std::fabs(x));
  if (big == 0.0) return;
  for (double& x : v) x /= big;
  const double length = std::sqrt(norm2(v));
  for (double& x : v) x /= length;
}

// A start that no symmetry of the molecule makes orthogonal to the wanted
// vector: entries in (−1, 1) from a 64-bit linear congruential sequence.
std::vector<double> start_vector(size_t n, size_t which) {
  std::vector<double> v(n);
  uint64_t state = 0x9E3779B97F4A7C15ULL + 0x632BE59BD9B4E019ULL * (which + 1);
  for (double& x : v) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    x = static_cast<double>(state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
  }
  return v;
}

// The eigenvector of T for `value` by inverse iteration (three solves, each
// made orthogonal to the vectors already found for values within `cluster`
// of this one, as LAPACK's dstein does), in T's basis.
std::vector<double> tridiagonal_vector(const Tridiagonal& t, double value, size_t which, double t_norm,
                                       const std::vector<double>& found_values,
                                       const std::vector<std::vector<double>>& found) {
  const double cluster = 1e-3 * t_norm;
  const ShiftedLu f = factor_shifted(t, value, DBL_EPSILON * t_norm);
  std::vector<double> x = start_vector(t.d.size(), which);
  scale_to_unit(x);
  for (int solve = 0; solve < 3; ++solve) {
    solve_shifted(f, x);
    for (size_t j = 0; j < found.size(); ++j) {
      if (std::fabs(found_values[j] - value) > cluster) continue;
      double overlap = 0.0;
      for (size_t i = 0; i < x.size(); ++i) overlap += found[j][i] * x[i];
      for (size_t i = 0; i < x.size(); ++i) x[i] -= overlap * found[j][i];
    }
    scale_to_unit(x);
  }
  return x;
}

// x ← Q x with Q = Q_0 Q_1 … Q_{n−3}, the reflectors of the reduction.
void back_transform(const Tridiagonal& t, std::vector<double>& x) {
  for (size_t k = t.reflectors.size(); k-- > 0;) {
    const std::vector<double>& v = t.reflectors[k];
    if (v.empty()) continue;
    double s = 0.0;
    for (size_t i = 0; i < v.size(); ++i) s += v[i] * x[k + 1 + i];
    for (size_t i = 0; i < v.size(); ++i) x[k + 1 + i] -= 2.0 * s * v[i];
  }
}

// An eigenvector's sign is free; the largest entry (the first of equals) is
// made positive, so that the choice is the input's alone.
void fix_sign(std::vector<double>& v) {
  size_t largest = 0;
  for (size_t i = 1; i < v.size(); ++i)
    if (std::fabs(v[i]) > std::fabs(v[largest])) largest = i;
  if (!v.empty() && v[largest] < 0.0)
    for (double& x : v) x = -x;
}

}  // namespace

std::expected<LeadingEigenPairs, std::string> fixed_order_leading_eigenpairs(std::span<const double> a, size_t n,
                                                                             size_t count,
                                                                             const std::string& not_finite_message) {
  (void)kEigenBlockingFixed;
  const auto n2 = checked_mul(n, n);
  if (!n2 || a.size() != *n2 || count > n)
    throw std::logic_error("fixed_order_leading_eigenpairs: matrix size and eigenpair count disagree");
  LeadingEigenPairs out;
  if (count == 0) return out;
  std::vector<double> lower(*n2, 0.0);
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = 0; j <= i; ++j) {
      const double x = a[i * n + j];
      if (!std::isfinite(x)) return std::unexpected(not_finite_message);
      lower[i * n + j] = x;
    }
  }
  const Tridiagonal t = tridiagonalize(std::move(lower), n);
  auto values = tridiagonal_values(t.d, t.e);
  if (!values) return std::unexpected(values.error());
  for (const double v : *values)
    if (!std::isfinite(v)) return std::unexpected(not_finite_message);
  double t_norm = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double left = i > 0 ? std::fabs(t.e[i - 1]) : 0.0, right = i + 1 < n ? std::fabs(t.e[i]) : 0.0;
    t_norm = std::max(t_norm, std::fabs(t.d[i]) + left + right);
  }
  if (t_norm == 0.0) t_norm = 1.0;  // the zero matrix: any unit vector is one of its eigenvectors

  const std::vector<size_t> order = stable_ascending_order(*values);
  for (size_t p = 0; p < count; ++p) {
    const double value = (*values)[order[n - 1 - p]];
    std::vector<double> x = tridiagonal_vector(t, value, p, t_norm, out.values, out.vectors);
    out.values.push_back(value);
    out.vectors.push_back(std::move(x));
  }
  // Orthogonalised in T's basis, where the clusters were formed; each then
  // goes back to the matrix's basis.
  for (std::vector<double>& x : out.vectors) {
    back_transform(t, x);
    scale_to_unit(x);
    fix_sign(x);
    for (const double v : x)
      if (!std::isfinite(v)) return std::unexpected(not_finite_message);
  }
  return out;
}

}  // namespace tessanor::base::platform
