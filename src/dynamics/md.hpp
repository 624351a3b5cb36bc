#pragma once
// Short exploratory molecular dynamics on any method of the registry (UFF by
// default): velocity Verlet at constant energy from rest (NVE) or with a
// Berendsen thermostat from a Maxwell–Boltzmann start (NVT). No constraints,
// no periodic boundaries, no removal of centre-of-mass motion.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "chem/graph/molecule.hpp"
#include "dynamics/verlet.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::dynamics {

// Frames 0 … n_steps of the molecule of `smiles` (explicit hydrogens, largest
// fragment) started at `coords`, on `method` (a registry name) with `state`
// (the electronic-structure methods; the force fields take none). Energies
// are in kcal/mol whatever the method's unit. Errors, in the order tested:
// "n_steps must be > 0", "dt_fs must be > 0" (also for NaN), the parser's
// message, "coords length {} != 3 * atoms {}", the registry's (an unknown
// method), "MD diverged at step {}  (non-finite coordinates/energy)", the
// integrator's energy-drift error naming dt_fs (verlet.hpp), and a failed
// single point with its step.
std::expected<MdTrajectory, std::string> run_md(std::string_view smiles, std::span<const double> coords,
                                                uint64_t n_steps, uint64_t seed,
                                                const std::optional<Thermostat>& thermostat, double dt_fs,
                                                std::string_view method = "uff",
                                                const qm::wavefunction::ChargeSpin& state = {});

// The kcal/mol surface of `method` for `molecule` (atoms = its elements), the
// one MD and the band run on. A method in kcal/mol is its own surface, bit
// for bit.
std::expected<EnergyGradient, std::string> kcal_surface(const Molecule& molecule, std::string_view method,
                                                        const qm::wavefunction::ChargeSpin& state);

}  // namespace tessanor::dynamics
