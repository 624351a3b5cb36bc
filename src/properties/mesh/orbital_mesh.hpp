#pragma once
// One orbital's isosurface with the orbital energies of a chosen method: the
// shape always comes from extended Hückel, the energies, HOMO index and gap
// from EHT, PM3, GFN2-xTB ("xtb"), the simple tight-binding model ("gfn0")
// or HF-3c (all in eV).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::properties::mesh {

enum class OrbitalMeshMethod { Eht, Pm3, Xtb, Gfn0, Hf3c };

// "Eht", "Pm3", "Xtb", "Gfn0", "Hf3c".
std::string_view to_string(OrbitalMeshMethod m);

// The variant of a method text after full lower-casing (no trimming); nothing
// for a text outside the alias table.
std::optional<OrbitalMeshMethod> parse_method(std::string_view text);

struct OrbitalMeshResult {
  std::vector<float> vertices;   // ångström
  std::vector<float> normals;
  std::vector<uint32_t> indices;
  size_t num_triangles = 0;
  std::string method;  // lower-case variant name
  size_t mo_index = 0;
  size_t homo_index = 0;
  std::vector<double> orbital_energies;  // eV
  double gap = 0.0;                      // eV
};

// Which Python exception a failure maps to: the caller's own arguments
// (coordinate count, grid limits, orbital index) or a failed calculation.
struct OrbitalMeshError {
  enum class Kind { InvalidArgument, Failed } kind;
  std::string message;
};

// Coordinates flat, ångström. Checks the coordinate count, then the method
// text, runs the method (and EHT after it), then samples EHT orbital
// `mo_index` within qm::eht::volume::orbital_grid's limits. The method runs
// the molecule with `state`'s charge and spin ("eht" the charge only; "gfn0"
// neither, a charge or uhf there is an invalid argument); a refused charge
// or uhf is an invalid argument too.
std::expected<OrbitalMeshResult, OrbitalMeshError> orbital_mesh(std::span<const uint8_t> elements,
                                                                 std::span<const double> coords,
                                                                 std::string_view method, size_t mo_index,
                                                                 double spacing, double padding, float isovalue,
                                                                 const qm::wavefunction::ChargeSpin& state = {});

}  // namespace tessanor::properties::mesh
