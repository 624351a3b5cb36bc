#pragma once
// Short exploratory molecular dynamics on UFF: velocity Verlet at constant
// energy from rest (NVE) or with a Berendsen thermostat from a Maxwell–
// Boltzmann start (NVT). No constraints, no periodic boundaries, no removal of
// centre-of-mass motion.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dynamics/verlet.hpp"

namespace tessanor::dynamics {

// Frames 0 … n_steps of the molecule of `smiles` (explicit hydrogens, largest
// fragment) started at `coords`. Errors, in the order tested: "n_steps must be
// > 0", "dt_fs must be > 0" (also for NaN), the parser's message, "coords
// length {} != 3 * atoms {}", and "MD diverged at step {}  (non-finite
// coordinates/energy)".
std::expected<MdTrajectory, std::string> run_md(std::string_view smiles, std::span<const double> coords,
                                                uint64_t n_steps, uint64_t seed,
                                                const std::optional<Thermostat>& thermostat, double dt_fs);

}  // namespace tessanor::dynamics
