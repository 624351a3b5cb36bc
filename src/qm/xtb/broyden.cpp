// Modified Broyden mixer. The small history system is solved by hand-written
// Gaussian elimination with partial pivoting; a pivot below 1e-30 counts as
// singular and the step is skipped.
#include "qm/xtb/broyden.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace tessanor::qm::xtb::broyden {
namespace {

constexpr double kAlpha = 0.4;
// The square of the base weight 0.01. On the diagonal of the history matrix it keeps the system
// solvable when two stored differences are almost parallel.
constexpr double kBaseWeightSquared = 0.0001;
constexpr double kSingularPivot = 1e-30;

// Runs over a's length, so b must be at least as long.
double dot(std::span<const double> a, std::span<const double> b) {
  double s = 0.0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Solves b·x = c in place (c becomes x); false when a pivot is below 1e-30.
bool solve_in_place(std::vector<std::vector<double>>& b, std::vector<double>& c) {
  const size_t n = c.size();
  std::vector<size_t> pivots(n);
  for (size_t k = 0; k < n; ++k) {
    size_t pivot = k;
    double largest = std::abs(b[k][k]);
    for (size_t r = k + 1; r < n; ++r) {
      if (std::abs(b[r][k]) > largest) {
        largest = std::abs(b[r][k]);
        pivot = r;
      }
    }
    // Returns before c is touched, so a failed solve has altered only b.
    if (largest < kSingularPivot) return false;
    // Swaps whole rows, including the multipliers left of column k, so the factors match a
    // right-hand side that has had its swaps applied beforehand.
    if (pivot != k) std::swap(b[k], b[pivot]);
    pivots[k] = pivot;
    for (size_t r = k + 1; r < n; ++r) {
      // The multiplier is kept in the place it eliminates, where the forward substitution reads
      // it.
      b[r][k] /= b[k][k];
      for (size_t y = k + 1; y < n; ++y) b[r][y] -= b[r][k] * b[k][y];
    }
  }
  for (size_t k = 0; k < n; ++k) std::swap(c[k], c[pivots[k]]);
  for (size_t x = 0; x < n; ++x)
    for (size_t y = 0; y < x; ++y) c[x] -= b[x][y] * c[y];
  for (size_t x = n; x-- > 0;) {
    for (size_t y = x + 1; y < n; ++y) c[x] -= b[x][y] * c[y];
    c[x] /= b[x][x];
  }
  return true;
}

}  // namespace

Broyden Broyden::make(size_t dimension, size_t memory) {
  if (memory == 0) throw std::invalid_argument("Broyden mixer needs a history of at least one step");
  Broyden b;
  b.df_history.assign(memory, std::vector<double>(dimension, 0.0));
  b.u_history.assign(memory, std::vector<double>(dimension, 0.0));
  b.overlap.assign(memory, std::vector<double>(memory, 0.0));
  b.weights.assign(memory, 0.0);
  b.residual.assign(dimension, 0.0);
  b.last_residual.assign(dimension, 0.0);
  b.last_input.assign(dimension, 0.0);
  b.input.assign(dimension, 0.0);
  b.dimension = dimension;
  b.memory = memory;
  b.alpha = kAlpha;
  return b;
}

void Broyden::set_residual(std::span<const double> output) {
  // A shorter output is accepted; residual entries past its end keep their earlier values.
  if (output.size() > dimension) throw std::length_error("Broyden residual longer than the mixer's dimension");
  for (size_t k = 0; k < output.size(); ++k) residual[k] = output[k] - input[k];
}

void Broyden::update() {
  const size_t k = iteration++;
  const size_t n = dimension;
  if (k == 0) {
    last_residual = residual;
    last_input = input;
    for (size_t i = 0; i < n; ++i) input[i] += kAlpha * residual[i];
    return;
  }
  const size_t m = memory;
  // Steps share the slots as a ring: with m = 15, k = 1 writes slot 0, k = 15 slot 14, and k = 16
  // slot 0 again, over the oldest step.
  const size_t s = (k - 1) % m;
  const size_t p = std::min(m, k);

  const double r = std::sqrt(dot(residual, residual));
  // A residual norm of 0.001 gives weight 10. From 0.01 up the weight is held at 1, and from 1e-7
  // down at 1e5, which also avoids a division by zero.
  weights[s] = r > 1e-7 ? 0.01 / r : 100000.0;
  if (weights[s] < 1.0) weights[s] = 1.0;

  std::vector<double>& df = df_history[s];
  for (size_t i = 0; i < n; ++i) df[i] = residual[i] - last_residual[i];
  // The floor keeps g finite when two successive residuals are identical.
  const double g = 1.0 / std::max(std::sqrt(dot(df, df)), std::numeric_limits<double>::epsilon());
  for (double& v : df) v *= g;

  // The oldest step still in the ring: k = 16 with m = 15 starts at 2.
  const size_t j0 = k > m ? k + 1 - m : 1;
  for (size_t j = j0; j <= k; ++j) {
    const size_t t = (j - 1) % m;
    // Only slot s has changed, so its row and column alone need new products.
    overlap[t][s] = overlap[s][t] = dot(df_history[t], df);
  }
  auto slot = [&](size_t q) { return (j0 - 1 + q) % m; };

  std::vector<double> c(p);
  for (size_t q = 0; q < p; ++q) c[q] = weights[slot(q)] * dot(df_history[slot(q)], residual);
  std::vector<std::vector<double>> b(p, std::vector<double>(p));
  for (size_t x = 0; x < p; ++x)
    for (size_t y = 0; y < p; ++y) b[x][y] = weights[slot(x)] * weights[slot(y)] * overlap[slot(x)][slot(y)];
  for (size_t x = 0; x < p; ++x) b[x][x] += kBaseWeightSquared;
  if (!solve_in_place(b, c)) return;

  std::vector<double>& u = u_history[s];
  // Needs the input before this step's mixing and the previous last_input, so it must run before
  // both are overwritten. The factor g scales both differences alike.
  for (size_t i = 0; i < n; ++i) u[i] = kAlpha * df[i] + g * (input[i] - last_input[i]);
  last_residual = residual;
  last_input = input;
  for (size_t i = 0; i < n; ++i) input[i] += kAlpha * residual[i];
  for (size_t q = 0; q < p; ++q) {
    const size_t t = slot(q);
    const double factor = weights[t] * c[q];
    for (size_t i = 0; i < n; ++i) input[i] -= factor * u_history[t][i];
  }
}

}  // namespace tessanor::qm::xtb::broyden
