/*
 * Evaluates small dense networks with a scalar output and differentiates that output by the input.
 * Going forward, each layer applies its weights, bias and activation, and the values before
 * activation are kept when a gradient may follow. Going backward, a vector that starts as 1 is
 * multiplied by each layer's activation slope and transposed weights. evaluate does both and
 * limits the first layer to given input ranges, while forward and input_gradient read the whole
 * input. Shapes are checked on entry, because the loops index raw weight pointers.
 */
#include "ml/ani/nn.hpp"

#include <cmath>
#include <stdexcept>

#include "base/platform/checked.hpp"

namespace tessanor::ml::ani {

// A network without layers reports 0, so compute_ani refuses it for any non-zero vector length.
size_t input_width(const AniNetwork& net) { return net.layers.empty() ? 0 : net.layers.front().cols; }

namespace nn {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;

[[noreturn]] void invalid_network() { throw std::logic_error("Output layer must produce a scalar"); }

// Follows the width through the layers: for L → 16 → 1 it goes from L to 16 to 1, and each layer's
// cols must equal the width before it. Without layers the check passes only for an input of size
// 1, which lets evaluate read input[0]. Any mismatch, in an inner layer too, throws the same
// error.
void check_network(const AniNetwork& net, size_t input_size) {
  size_t width = input_size;
  for (const AniLayer& layer : net.layers) {
    const auto entries = base::platform::checked_mul(layer.rows, layer.cols);
    if (layer.cols != width || layer.bias.size() != layer.rows || !entries || layer.weights.size() != *entries)
      invalid_network();
    width = layer.rows;
  }
  if (width != 1) invalid_network();
}

double activate(AniActivation act, double z) {
  switch (act) {
    case AniActivation::Gelu:
      // z times the normal distribution function: for z = 1, 0.5·(0.6827 + 1) ≈ 0.841.
      return (z * 0.5) * (erf_approx(z / kSqrt2) + 1.0);
    case AniActivation::Celu:
      // Both branches meet at 0 with value 0 and slope 1; z = −1 gives about −0.632.
      return z < 0.0 ? std::exp(z) - 1.0 : z;
    case AniActivation::Identity:
      break;
  }
  return z;
}

// GELU′ takes the exact Gaussian density; the erf term is the approximation
// the forward pass uses.
double derivative(AniActivation act, double z) {
  switch (act) {
    case AniActivation::Gelu:
      // Product rule on z·Φ(z): z times the density plus Φ. For z = 1 that is 0.242 + 0.841 ≈
      // 1.083.
      return z * (std::exp(-(z * z) / 2.0) / kSqrt2Pi) + (erf_approx(z / kSqrt2) + 1.0) * 0.5;
    case AniActivation::Celu:
      return z < 0.0 ? std::exp(z) : 1.0;
    case AniActivation::Identity:
      break;
  }
  return 1.0;
}

// z = W·x + b. Four rows at a time: each row still sums its products strictly
// in input order, the rows only interleave.
std::vector<double> affine(const AniLayer& layer, std::span<const double> x) {
  std::vector<double> z(layer.rows);
  const size_t cols = layer.cols;
  const double* w = layer.weights.data();
  size_t j = 0;
  // With 6 rows, rows 0 to 3 go through this block and rows 4 and 5 through the loop after it; a
  // single output row uses only the latter. Both add in the same order, so a row's result does not
  // depend on which loop takes it.
  for (; j + 4 <= layer.rows; j += 4) {
    const double* w0 = w + j * cols;
    const double* w1 = w0 + cols;
    const double* w2 = w1 + cols;
    const double* w3 = w2 + cols;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (size_t k = 0; k < cols; ++k) {
      const double xk = x[k];
      s0 += w0[k] * xk;
      s1 += w1[k] * xk;
      s2 += w2[k] * xk;
      s3 += w3[k] * xk;
    }
    z[j] = s0 + layer.bias[j];
    z[j + 1] = s1 + layer.bias[j + 1];
    z[j + 2] = s2 + layer.bias[j + 2];
    z[j + 3] = s3 + layer.bias[j + 3];
  }
  for (; j < layer.rows; ++j) {
    const double* wj = w + j * cols;
    double s = 0.0;
    for (size_t k = 0; k < cols; ++k) s += wj[k] * x[k];
    z[j] = s + layer.bias[j];
  }
  return z;
}

}  // namespace

// The polynomial is evaluated for |x| and the sign restored at the end, as erf is odd. At x = 0
// the result is about 1e-9 rather than exactly 0.
double erf_approx(double x) {
  const double t = 1.0 / (1.0 + 0.3275911 * std::abs(x));
  const double y =
      1.0 - std::exp(-(x * x)) * t *
                (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  return x >= 0.0 ? y : -y;
}

std::vector<double> forward(const AniNetwork& net, std::span<const double> input) {
  check_network(net, input.size());
  std::vector<double> x(input.begin(), input.end());
  for (const AniLayer& layer : net.layers) {
    std::vector<double> z = affine(layer, x);
    for (double& v : z) v = activate(layer.activation, v);
    x = std::move(z);
  }
  return x;
}

std::vector<double> input_gradient(const AniNetwork& net, std::span<const double> input) {
  check_network(net, input.size());
  std::vector<std::vector<double>> pre;
  pre.reserve(net.layers.size());
  std::vector<double> x(input.begin(), input.end());
  for (const AniLayer& layer : net.layers) {
    pre.push_back(affine(layer, x));
    // A copy, since the backward pass needs the values before activation while x goes on with the
    // activated ones.
    x = pre.back();
    for (double& v : x) v = activate(layer.activation, v);
  }
  // The derivative of the output by itself; one entry suffices because check_network requires a
  // single output row.
  std::vector<double> g{1.0};
  // The decrement inside the test lets the unsigned index run down to layer 0 without wrapping.
  for (size_t l = net.layers.size(); l-- > 0;) {
    const AniLayer& layer = net.layers[l];
    for (size_t j = 0; j < layer.rows; ++j) g[j] *= derivative(layer.activation, pre[l][j]);
    // Wᵀ·g, row by row: every input sums over the outputs in order, and the
    // inner loop runs over independent inputs.
    std::vector<double> next(layer.cols, 0.0);
    for (size_t j = 0; j < layer.rows; ++j) {
      const double gj = g[j];
      const double* wj = layer.weights.data() + j * layer.cols;
      for (size_t k = 0; k < layer.cols; ++k) next[k] += wj[k] * gj;
    }
    g = std::move(next);
  }
  return g;
}

// Only weights matter here: the bias is added to every row whichever inputs are read, so skipping
// zero inputs cannot hide it.
bool first_layer_finite(const AniNetwork& net) {
  if (net.layers.empty()) return true;
  for (const double w : net.layers.front().weights)
    if (!std::isfinite(w)) return false;
  return true;
}

// Ranges must lie inside the input, be ascending and not overlap, and inputs outside them must be
// 0 for the value to match the full product. Gradient entries outside the ranges stay 0 even where
// the true derivative is not, so callers may use only those inside.
ValueAndGradient evaluate(const AniNetwork& net, std::span<const double> input, const InputRanges& ranges,
                          bool gradient) {
  check_network(net, input.size());
  if (net.layers.empty()) {
    ValueAndGradient out{input[0], {}};
    if (gradient) out.gradient = {1.0};
    return out;
  }
  const InputRanges& read = ranges;

  // First layer over the ranges: each row sums its products in input order.
  const AniLayer& first = net.layers.front();
  std::vector<std::vector<double>> pre;
  pre.reserve(net.layers.size());
  std::vector<double> z(first.rows);
  for (size_t j = 0; j < first.rows; ++j) {
    const double* wj = first.weights.data() + j * first.cols;
    double s = 0.0;
    // With finite weights a skipped term would be a signed zero, which leaves the sum unchanged.
    for (const auto& [begin, end] : read)
      for (size_t k = begin; k < end; ++k) s += wj[k] * input[k];
    z[j] = s + first.bias[j];
  }
  // Stored as a copy, because z is moved into x next.
  pre.push_back(z);
  std::vector<double> x = std::move(z);
  for (double& v : x) v = activate(first.activation, v);
  for (size_t l = 1; l < net.layers.size(); ++l) {
    pre.push_back(affine(net.layers[l], x));
    x = pre.back();
    for (double& v : x) v = activate(net.layers[l].activation, v);
  }
  ValueAndGradient out{x[0], {}};
  if (!gradient) return out;

  std::vector<double> g{1.0};
  // Stops at layer 1; the first layer follows separately, since its transposed product covers only
  // the ranges.
  for (size_t l = net.layers.size(); l-- > 1;) {
    const AniLayer& layer = net.layers[l];
    for (size_t j = 0; j < layer.rows; ++j) g[j] *= derivative(layer.activation, pre[l][j]);
    std::vector<double> next(layer.cols, 0.0);
    for (size_t j = 0; j < layer.rows; ++j) {
      const double* wj = layer.weights.data() + j * layer.cols;
      for (size_t k = 0; k < layer.cols; ++k) next[k] += wj[k] * g[j];
    }
    g = std::move(next);
  }
  // g now has one entry per first-layer row; in a one-layer network it is still the initial 1.
  for (size_t j = 0; j < first.rows; ++j) g[j] *= derivative(first.activation, pre[0][j]);
  out.gradient.assign(first.cols, 0.0);
  for (size_t j = 0; j < first.rows; ++j) {
    const double gj = g[j];
    const double* wj = first.weights.data() + j * first.cols;
    for (const auto& [begin, end] : ranges)
      for (size_t k = begin; k < end; ++k) out.gradient[k] += wj[k] * gj;
  }
  return out;
}

}  // namespace nn
}  // namespace tessanor::ml::ani
