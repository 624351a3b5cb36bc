#pragma once
// Dense feed-forward networks of the machine-learned force field.
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "ml/config.hpp"

namespace tessanor::ml::inference {

// erf by Abramowitz and Stegun 7.1.26.
double erf_approx(double x);
double activate(Activation act, double s);

// The layers in order; each reads the first in_features entries of its input
// and writes out_features values. Sizes that do not fit the input, weights or
// bias end the pass with a message (products of sizes are checked, so no size
// can wrap around into a small one). No layers: a copy of the input.
std::expected<std::vector<double>, std::string> forward(std::span<const DenseLayer> layers,
                                                        std::span<const double> input);

}  // namespace tessanor::ml::inference
