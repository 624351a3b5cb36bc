#pragma once
// Central-difference gradient of the ReaxFF total energy.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tessanor::forcefields::reaxff::gradients {

struct ReaxffGradient {
  double energy_kcal_mol;
  std::vector<double> gradient;  // kcal/mol/Å, one entry per coordinate value
};

// Step of the central differences, Å.
inline constexpr double kStep = 1e-5;

// Energy and gradient with the default parameter set. Every coordinate value
// is differentiated, trailing values beyond 3·n included (they come out 0.0).
// The displaced energies run on the worker pool; the result does not depend
// on the thread count. Errors as total_energy; when several displaced
// evaluations fail, the lowest index's error is returned.
std::expected<ReaxffGradient, std::string> numerical_gradient(std::span<const uint8_t> elements,
                                                              std::span<const double> coords_angstrom);

}  // namespace tessanor::forcefields::reaxff::gradients
