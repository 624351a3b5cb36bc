#pragma once
// The machine-learned force-field configuration: symmetry-function parameters
// and one dense network per element, read from JSON text.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessanor::ml {

enum class Activation : uint8_t { Gelu, Relu, Celu, Linear };

struct DenseLayer {
  // Row-major, one row per output: input k of output j at j·in_features + k.
  std::vector<double> weights;
  std::vector<double> bias;
  size_t in_features = 0;
  size_t out_features = 0;
  Activation activation = Activation::Linear;
};

struct InferenceNet {
  std::vector<DenseLayer> layers;
};

struct SymmetryFunctionParams {
  double radial_cutoff = 0.0;   // Å
  double angular_cutoff = 0.0;  // Å
  std::vector<double> radial_shifts;   // Å
  std::vector<double> radial_etas;     // Å⁻²
  std::vector<double> angular_shifts;  // Å
  std::vector<double> angular_etas;    // Å⁻²
  std::vector<double> angular_zetas;
};

// Most descriptor entries (radial plus angular) one atom may ask for: the
// lengths come from untrusted configurations and multiply.
inline constexpr size_t kMaxDescriptorLength = size_t{1} << 20;

struct MlffConfig {
  SymmetryFunctionParams aev_params;
  std::unordered_map<uint8_t, InferenceNet> element_nets;

  // Reads one JSON document: every structure as an object or as an array of
  // its field values in order; unknown keys are skipped; element keys are
  // decimal integer texts 0–255. Errors read "{message} at line {} column {}".
  static std::expected<MlffConfig, std::string> deserialize(std::string_view text);
};

}  // namespace tessanor::ml
