#pragma once
// Drug-discovery properties from the descriptor record by fixed linear
// formulas and rules. The logP, refractivity and solubility lines are this
// model's own linear forms, not Crippen or ESOL.
#include <cstdint>

#include "ml/descriptors.hpp"

namespace tessanor::ml {

struct MlPropertyPrediction {
  double logp = 0.0;
  double molar_refractivity = 0.0;
  double log_solubility = 0.0;
  uint8_t lipinski_violations = 0;  // 0…4
  bool lipinski_passes = true;      // fewer than two violations
  double druglikeness = 0.0;        // [0, 1]
};

// Sums left to right as written, no fused operations.
MlPropertyPrediction ml_predict(const MolecularDescriptors& d);

}  // namespace tessanor::ml
