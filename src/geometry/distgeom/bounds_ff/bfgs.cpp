#include "base/platform/interrupt.hpp"
#include "geometry/distgeom/bounds_ff/bfgs.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace tessanor::geometry::distgeom::bounds_ff::bfgs {

namespace detail {
namespace {

// Two doubles side by side. The element-wise products and sums of this type are
// the same IEEE operations as the scalar ones (no contraction is allowed), so
// each lane keeps the bits of the scalar loop it replaces.
using Pair = double __attribute__((vector_size(16)));

Pair load(const double* p) {
  Pair v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store(double* p, Pair v) { std::memcpy(p, &v, sizeof v); }
Pair splat(double x) { return Pair{x, x}; }

}  // namespace

// Eight sums at a time walk the rows of m as its columns: the loads are
// contiguous and the sums independent. Since m[j][i] is m[i][j] bit for bit,
// every out[i] equals the row-by-row sum Σ_j m[i][j]·v[j] taken in the same order.
void symmetric_times(std::span<const double> m, std::span<const double> v, std::span<double> out) {
  const size_t n = v.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // A large molecule's inverse Hessian takes seconds to sweep.
    base::platform::check_interrupt();
    Pair s0 = splat(0.0), s1 = splat(0.0), s2 = splat(0.0), s3 = splat(0.0);
    for (size_t j = 0; j < n; ++j) {
      const double* col = &m[j * n + i];
      const Pair vj = splat(v[j]);
      s0 += load(col) * vj;
      s1 += load(col + 2) * vj;
      s2 += load(col + 4) * vj;
      s3 += load(col + 6) * vj;
    }
    store(&out[i], s0);
    store(&out[i + 2], s1);
    store(&out[i + 4], s2);
    store(&out[i + 6], s3);
  }
  for (; i < n; ++i) {
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) sum += m[i * n + j] * v[j];
    out[i] = sum;
  }
}

void update_scaled_columns(double* row, const double* a, const double* b, const double* c, double x, double y,
                           double z, size_t count) {
  const Pair xs = splat(x), ys = splat(y), zs = splat(z);
  size_t j = 0;
  for (; j + 2 <= count; j += 2)
    store(row + j, load(row + j) + ((load(a + j) * xs - load(b + j) * ys) + load(c + j) * zs));
  for (; j < count; ++j) row[j] += a[j] * x - b[j] * y + c[j] * z;
}

void update_scaled_row(double* row, double x, double y, double z, const double* a, const double* b,
                       const double* c, size_t count) {
  const Pair xs = splat(x), ys = splat(y), zs = splat(z);
  size_t j = 0;
  for (; j + 2 <= count; j += 2)
    store(row + j, load(row + j) + ((xs * load(a + j) - ys * load(b + j)) + zs * load(c + j)));
  for (; j < count; ++j) row[j] += x * a[j] - y * b[j] + z * c[j];
}

void update_then_times(std::span<double> m, std::span<const double> a_xi, std::span<const double> a_h,
                       std::span<const double> a_w, std::span<const double> xi, std::span<const double> h,
                       std::span<const double> w, std::span<const double> v, std::span<double> out) {
  const size_t n = v.size();
  for (size_t i = 0; i < n; i += 8) {
    // Every 64 rows: a poll per row cost more than a short row's update.
    if (i % 64 == 0) base::platform::check_interrupt();
    const size_t end = std::min(i + 8, n);
    for (size_t r = i; r < end; ++r) {
      double* row = &m[r * n];
      update_scaled_columns(row, a_xi.data(), a_h.data(), a_w.data(), xi[r], h[r], w[r], r);
      update_scaled_row(row + r, a_xi[r], a_h[r], a_w[r], &xi[r], &h[r], &w[r], n - r);
    }
    if (end - i < 8) {
      for (size_t r = i; r < end; ++r) {
        double sum = 0.0;
        for (size_t j = 0; j < n; ++j) sum += m[r * n + j] * v[j];
        out[r] = sum;
      }
      continue;
    }
    // Eight rows' sums side by side, each in ascending order.
    const double* row = &m[i * n];
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0, s5 = 0.0, s6 = 0.0, s7 = 0.0;
    for (size_t j = 0; j < n; ++j) {
      const double vj = v[j];
      s0 += row[j] * vj;
      s1 += row[n + j] * vj;
      s2 += row[2 * n + j] * vj;
      s3 += row[3 * n + j] * vj;
      s4 += row[4 * n + j] * vj;
      s5 += row[5 * n + j] * vj;
      s6 += row[6 * n + j] * vj;
      s7 += row[7 * n + j] * vj;
    }
    out[i] = s0, out[i + 1] = s1, out[i + 2] = s2, out[i + 3] = s3;
    out[i + 4] = s4, out[i + 5] = s5, out[i + 6] = s6, out[i + 7] = s7;
  }
}

namespace {

// The first `length` numbers of the curvature's working array, grown as needed.
std::span<double> solve_work(Curvature& memory, size_t length) {
  if (memory.solve_scratch.size() < length) memory.solve_scratch.resize(length);
  return std::span<double>(memory.solve_scratch).first(length);
}

// y · H₀y for the newest pair y (see Curvature), as the two-loop product takes it.
double shaped_norm(Curvature& memory, std::span<const double> y) {
  const size_t n = y.size();
  double sum = 0.0;
  if (memory.shape) {
    const std::span<double> shaped = solve_work(memory, 2 * n).subspan(n);
    std::copy(y.begin(), y.end(), shaped.begin());
    memory.shape->solve_in_place(shaped, std::span<double>(memory.solve_scratch).first(n));
    for (size_t k = 0; k < n; ++k) sum += y[k] * shaped[k];
  } else {
    for (size_t k = 0; k < n; ++k) sum += y[k] * y[k];
  }
  return sum;
}

}  // namespace

void remember_pair(Curvature& memory, std::span<const double> step, std::span<const double> change,
                   double inverse_curvature) {
  memory.newest_shaped_norm = shaped_norm(memory, change);
  memory.newest_norm_shape = memory.shape.get();
  memory.newest_norm_known = true;
  if (memory.steps.size() == kCurvaturePairs) {
    // The oldest pair's buffers take the newest pair.
    std::rotate(memory.steps.begin(), memory.steps.begin() + 1, memory.steps.end());
    std::rotate(memory.changes.begin(), memory.changes.begin() + 1, memory.changes.end());
    std::rotate(memory.inverse_curvatures.begin(), memory.inverse_curvatures.begin() + 1,
                memory.inverse_curvatures.end());
    memory.steps.back().assign(step.begin(), step.end());
    memory.changes.back().assign(change.begin(), change.end());
    memory.inverse_curvatures.back() = inverse_curvature;
    return;
  }
  memory.steps.emplace_back(step.begin(), step.end());
  memory.changes.emplace_back(change.begin(), change.end());
  memory.inverse_curvatures.push_back(inverse_curvature);
}

// The sums wait on each other (each pair's factor needs the vector the pair
// before left), so every update of `out` is made in the pass that takes the
// next sum: each out[k] is the same number, summed in the same order.
void limited_memory_times(Curvature& memory, std::span<const double> v, std::span<double> out) {
  const size_t n = v.size(), pairs = memory.steps.size();
  if (pairs > kCurvaturePairs) throw std::logic_error("bfgs: more curvature pairs than are kept");
  std::array<double, kCurvaturePairs> alpha{};
  if (pairs == 0) {
    std::copy(v.begin(), v.end(), out.begin());
  } else {
    const auto& newest = memory.steps[pairs - 1];
    double a = 0.0;
    for (size_t k = 0; k < n; ++k) {
      out[k] = v[k];
      a += newest[k] * out[k];
    }
    for (size_t p = pairs; p-- > 0;) {
      a *= memory.inverse_curvatures[p];
      alpha[p] = a;
      const auto& y = memory.changes[p];
      if (p == 0) {
        for (size_t k = 0; k < n; ++k) out[k] -= a * y[k];
        break;
      }
      const auto& s_next = memory.steps[p - 1];
      double next = 0.0;
      for (size_t k = 0; k < n; ++k) {
        out[k] -= a * y[k];
        next += s_next[k] * out[k];
      }
      a = next;
    }
  }
  // The newest pair's norm, as remember_pair took it when the shape is the same.
  const auto newest_norm = [&] {
    if (memory.newest_norm_known && memory.newest_norm_shape == memory.shape.get()) return memory.newest_shaped_norm;
    return shaped_norm(memory, memory.changes.back());
  };
  if (pairs == 0) {
    if (memory.shape) {
      double before = 0.0, after = 0.0;
      for (size_t k = 0; k < n; ++k) before += out[k] * out[k];
      memory.shape->solve_in_place(out, solve_work(memory, n));
      for (size_t k = 0; k < n; ++k) after += out[k] * out[k];
      if (after > 0.0) {
        const double back = std::sqrt(before / after);
        for (double& o : out) o *= back;
      }
    }
    return;
  }
  const double gamma = 1.0 / (memory.inverse_curvatures.back() * newest_norm());
  if (memory.shape) memory.shape->solve_in_place(out, solve_work(memory, n));
  double b = 0.0;
  {
    const auto& y = memory.changes[0];
    for (size_t k = 0; k < n; ++k) {
      out[k] *= gamma;
      b += y[k] * out[k];
    }
  }
  for (size_t p = 0; p < pairs; ++p) {
    b *= memory.inverse_curvatures[p];
    const double c = alpha[p] - b;
    const auto& s = memory.steps[p];
    if (p + 1 == pairs) {
      for (size_t k = 0; k < n; ++k) out[k] += c * s[k];
      break;
    }
    const auto& y_next = memory.changes[p + 1];
    double next = 0.0;
    for (size_t k = 0; k < n; ++k) {
      out[k] += c * s[k];
      next += y_next[k] * out[k];
    }
    b = next;
  }
}

}  // namespace detail

bool minimize(std::span<double> coords, size_t dimension, const BoundsMatrix& bounds,
              std::span<const ChiralVolumeConstraint> chiral, unsigned max_iters,
              float basin_threshold, float weight_4d, float weight_chiral) {
  const BoundsForceField field =
      build_field(bounds, dimension, chiral, basin_threshold, weight_4d, weight_chiral);
  if (coords.size() != field.atom_count * dimension)
    throw std::logic_error("bfgs::minimize: coordinates do not match the bounds");
  const Settings settings{max_iters, 0.0, 0};  // limited-memory steps at every size
  // A molecule minimises over every pair, most of them far inside their
  // windows: the screen leaves those out with the same bits. The
  // limited-memory steps keep their first trial point on most steps and ask
  // for the gradient there next, so each energy comes with its gradient.
  PairScreen screen;
  std::vector<double> last_point, last_gradient;
  const auto energy = [&](std::span<const double> x) {
    last_point.assign(x.begin(), x.end());
    last_gradient.resize(x.size());
    return bounds_energy_and_gradient(field, x, last_gradient, screen);
  };
  // Returned by reference: the minimiser copies it into its own buffer.
  std::vector<double> elsewhere;
  const auto gradient = [&](std::span<const double> x) -> const std::vector<double>& {
    if (x.size() == last_point.size() && std::memcmp(x.data(), last_point.data(), x.size_bytes()) == 0)
      return last_gradient;
    elsewhere = energy::gradient(field, x);
    return elsewhere;
  };
  return run(energy, gradient, coords, settings) != Outcome::Converged;
}

}  // namespace tessanor::geometry::distgeom::bounds_ff::bfgs
