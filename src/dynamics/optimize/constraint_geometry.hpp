#pragma once
// Whether each held coordinate is defined at the start geometry: a dihedral
// has no value when three of its consecutive atoms are collinear, and the
// step could only chase its noise.
#include <expected>
#include <span>
#include <string>

#include "dynamics/optimize/optimizer.hpp"

namespace tessanor::dynamics::optimize {

// Beyond this angle (degrees) from 0 or 180, three atoms are collinear: the
// bound of a held angle (175°).
inline constexpr double kCollinearDegrees = 5.0;

// Checks every held dihedral i-j-k-l of `constraints` (already checked by
// check_constraints) at flat `coords` (Å): "constraints: dihedral {i-j-k-l}
// is undefined at the start geometry: atoms {a-b-c} are collinear (angle
// {:.1f}°)".
std::expected<void, std::string> check_constraint_geometry(const Constraints& constraints,
                                                           std::span<const double> coords);

}  // namespace tessanor::dynamics::optimize
