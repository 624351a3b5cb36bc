/*
 * Runs an input vector through a chain of dense layers, where an output is a weighted sum plus
 * bias put through an activation. The result of one layer becomes the input of the next, so sizes
 * are checked against the current vector inside the loop, before that layer's weights are read.
 */
#include "ml/inference.hpp"

#include <cmath>

#include <fmt/format.h>

namespace tessanor::ml::inference {

namespace {

constexpr double kSqrt2 = 1.4142135623730951;

// The exact product of two sizes as decimal text (it may exceed 64 bits).
std::string product_text(size_t a, size_t b) {
  // 128 bits hold any product of two 64-bit sizes. Digits come out lowest first and go in at the
  // front: 12 and 10 build up "0", "20", "120".
  unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  if (p == 0) return "0";
  std::string s;
  while (p > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(p % 10)));
    p /= 10;
  }
  return s;
}

}  // namespace

double erf_approx(double x) {
  // The polynomial works on |x| and the sign is put back at the end, since erf is odd. At x = 0
  // the result is about 1e-9, not exactly 0.
  const double t = 1.0 / (1.0 + 0.3275911 * std::abs(x));
  const double e =
      1.0 - std::exp(-(x * x)) *
                (t * (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429)))));
  return x < 0.0 ? -e : e;
}

double activate(Activation act, double s) {
  switch (act) {
    case Activation::Gelu:
      return (0.5 * s) * (erf_approx(s / kSqrt2) + 1.0);
    case Activation::Relu:
      return s > 0.0 ? s : 0.0;  // +0.0 for either zero and for NaN
    case Activation::Celu:
      return s >= 0.0 ? s : std::exp(s) - 1.0;
    case Activation::Linear:
      break;
  }
  return s;
}

std::expected<std::vector<double>, std::string> forward(std::span<const DenseLayer> layers,
                                                        std::span<const double> input) {
  std::vector<double> x(input.begin(), input.end());
  for (size_t l = 0; l < layers.size(); ++l) {
    const DenseLayer& layer = layers[l];
    const size_t in = layer.in_features;
    const size_t out = layer.out_features;
    // A layer without outputs skips the checks and hands on an empty vector.
    if (out > 0) {
      if (in > x.size())
        return std::unexpected(fmt::format("layer {}: in_features ({}) exceeds input length ({})", l, in, x.size()));
      const unsigned __int128 needed = static_cast<unsigned __int128>(out) * in;
      if (needed > layer.weights.size())
        return std::unexpected(fmt::format("layer {}: weights length ({}) is less than out_features * in_features ({})",
                                           l, layer.weights.size(), product_text(out, in)));
      if (layer.bias.size() < out)
        return std::unexpected(
            fmt::format("layer {}: bias length ({}) is less than out_features ({})", l, layer.bias.size(), out));
    }
    // out ≤ |bias| now, so the allocation is bounded by the configuration.
    std::vector<double> y(out);
    for (size_t j = 0; j < out; ++j) {
      // Weights lie row by row, one row per output: with in = 3, output 2 reads weights 6 to 8.
      const double* w = layer.weights.data() + j * in;
      double s = layer.bias[j];
      for (size_t k = 0; k < in; ++k) s += w[k] * x[k];
      y[j] = activate(layer.activation, s);
    }
    x = std::move(y);
  }
  return x;
}

}  // namespace tessanor::ml::inference
