// Fuzz driver of the machine-learned force-field configuration reader: any
// byte string must end in a configuration or a one-line message, never in a
// crash, a hang or an unbounded allocation. An accepted configuration is
// also evaluated on a small molecule, so that the sizes it carries reach the
// descriptors and the dense layers.
#include <vector>

#include "fuzz_support.hpp"
#include "ml/config.hpp"
#include "ml/mlff.hpp"
#include "ml/symmetry_functions.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto config = tessanor::ml::MlffConfig::deserialize(tessanor::fuzz::as_text(data, size));
  if (!config) {
    tessanor::fuzz::require(!config.error().empty() && config.error().find('\n') == std::string::npos,
                            "a refusal is one line of text");
    return 0;
  }
  const std::vector<tessanor::Vec3> positions{{0.0, 0.0, 0.0}, {1.1, 0.0, 0.0}, {-0.4, 1.0, 0.0}};
  const auto descriptors = tessanor::ml::symmetry_functions::compute_all_descriptors(3, positions, config->aev_params);
  if (!descriptors) return 0;
  std::vector<uint8_t> elements;
  for (const auto& [z, net] : config->element_nets) {
    elements.push_back(z);
    if (elements.size() == 3) break;
  }
  if (elements.empty()) return 0;
  // Finite differences cost 6n + 1 evaluations: keep the molecule tiny.
  const std::vector<tessanor::Vec3> subset(positions.begin(), positions.begin() + static_cast<long>(elements.size()));
  (void)tessanor::ml::mlff::compute_mlff(elements, subset, *config);
  return 0;
}
