#pragma once
// PM3 element records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tessanor::qm::pm3 {

// One core–core repulsion Gaussian K·exp(−L·(R − M)²), R in Å.
struct CoreGaussian {
  double k = 0.0, l = 0.0, m = 0.0;
};

struct Pm3Params {
  const char* symbol = "";
  std::array<CoreGaussian, 2> gaussian_storage{};
  size_t n_gaussians = 0;
  double uss = 0.0, upp = 0.0;        // eV
  double beta_s = 0.0, beta_p = 0.0;  // eV
  double zeta_s = 0.0, zeta_p = 0.0;  // bohr⁻¹
  double gss = 0.0, gsp = 0.0, gpp = 0.0, gp2 = 0.0, hsp = 0.0;  // eV
  double core_charge = 0.0;
  double heat_of_formation = 0.0;  // kcal/mol, free atom
  double alpha = 0.0;              // Å⁻¹
  uint8_t z = 0;
  uint8_t principal_qn = 0;  // of the s and p valence shell

  std::span<const CoreGaussian> core_gaussians() const { return {gaussian_storage.data(), n_gaussians}; }
};

// The record of atomic number z, or nullptr.
const Pm3Params* get_pm3_params(uint8_t z);

}  // namespace tessanor::qm::pm3
