/*
 * Evaluates fixed formulas on one descriptor record. The logP estimate comes first, because
 * solubility, the violation count and the druglikeness score all use it. The score starts at 1,
 * loses points for values outside the limits and gains a little from fsp3.
 */
#include "ml/property_model.hpp"

#include <algorithm>

namespace tessanor::ml {

MlPropertyPrediction ml_predict(const MolecularDescriptors& d) {
  const double heavy = static_cast<double>(d.n_heavy_atoms);
  const double hbd = static_cast<double>(d.n_hbd);
  const double hba = static_cast<double>(d.n_hba);
  const double rings = static_cast<double>(d.n_rings);
  const double aromatic = static_cast<double>(d.n_aromatic);
  const double rotatable = static_cast<double>(d.n_rotatable_bonds);
  const double mw = d.molecular_weight;

  MlPropertyPrediction p;
  const double logp = 0.12 * heavy + (-0.23) * hbd + 0.15 * rings + 0.08 * aromatic + (-0.31) * hba +
                      (-0.18) * d.fsp3 + (mw - 100.0) * 0.005;
  // With no heavy atoms and no aromatic rings the ratio would be 0/0 and make the solubility NaN.
  const double aromatic_term = d.n_heavy_atoms == 0 ? 0.0 : (aromatic / heavy) * 0.74;
  p.molar_refractivity = 0.8 * aromatic + (1.2 * rings + 2.536 * d.sum_polarizability);
  p.log_solubility = logp * (-0.63) + 0.16 + mw * (-0.0062) + 0.066 * rotatable - aromatic_term;

  const int violations = int(logp > 5.0) + int(mw > 500.0) + int(d.n_hbd > 5) + int(d.n_hba > 10);
  p.lipinski_violations = static_cast<uint8_t>(violations);
  p.lipinski_passes = violations < 2;

  // The weight penalty grows linearly and levels off: 600 gives 0.9, 700 and above 0.8.
  double s = mw > 500.0 ? std::min((mw - 500.0) / 200.0, 1.0) * (-0.2) + 1.0 : 1.0;
  if (logp > 5.0)
    s += std::min((logp - 5.0) / 3.0, 1.0) * (-0.2);
  else if (logp < -2.0)
    s += -0.15;
  if (d.n_hbd > 5) s += -0.15;
  if (d.n_hba > 10) s += -0.15;
  // 11 rotatable bonds cost 0.02, 15 or more cost 0.1.
  if (d.n_rotatable_bonds >= 11) s += std::min((rotatable - 10.0) / 5.0, 1.0) * (-0.1);
  p.druglikeness = std::clamp(0.05 * d.fsp3 + s, 0.0, 1.0);
  p.logp = logp;
  return p;
}

}  // namespace tessanor::ml
