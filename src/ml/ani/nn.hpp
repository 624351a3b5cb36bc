#pragma once
// The element networks of the ANI potential: dense layers with GELU, CELU or
// no activation, their forward pass and the gradient of the single output
// with respect to the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace tessanor::ml::ani {

enum class AniActivation : uint8_t { Gelu = 0, Celu = 1, Identity = 2 };

struct AniLayer {
  // rows × cols, row-major: one row per output, one column per input.
  std::vector<double> weights;
  size_t rows = 0;
  size_t cols = 0;
  std::vector<double> bias;  // one per output
  AniActivation activation = AniActivation::Identity;
};

struct AniNetwork {
  std::vector<AniLayer> layers;
};

// Input width of the first layer, 0 without layers.
size_t input_width(const AniNetwork& net);

namespace nn {

// erf by Abramowitz and Stegun 7.1.26 (absolute error below 1.5e-7).
double erf_approx(double x);

// The layers in order, z = W·x + b (products summed in input order, the bias
// added last), then the activation. The network must be consistent and end in
// one output; anything else throws std::logic_error("Output layer must produce
// a scalar").
std::vector<double> forward(const AniNetwork& net, std::span<const double> input);

// ∂(output 0)/∂input, by the backward pass through the same layers.
std::vector<double> input_gradient(const AniNetwork& net, std::span<const double> input);

// Half-open index ranges of the input, ascending and disjoint.
using InputRanges = std::vector<std::pair<size_t, size_t>>;

struct ValueAndGradient {
  double value = 0.0;
  std::vector<double> gradient;  // filled inside the ranges only, 0 elsewhere
};

// forward(...)[0] and, when asked, input_gradient(...) inside `ranges`, bit
// for bit, for an input that is zero outside the ranges: the first layer
// reads only the ranges. Skipping a product with a zero input changes nothing
// when the weight it would multiply is finite, so callers pass ranges that
// cover every input when first_layer_finite is false.
ValueAndGradient evaluate(const AniNetwork& net, std::span<const double> input, const InputRanges& ranges,
                          bool gradient);

// Whether every weight of the first layer is finite.
bool first_layer_finite(const AniNetwork& net);

}  // namespace nn
}  // namespace tessanor::ml::ani
