#pragma once
// MMFF94 energy and gradient of a SMILES molecule at a given geometry: the
// entry point of the Python function, the optimiser's "mmff94"/"mmff94s"
// surfaces and the growing-string backend.
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"
#include "forcefields/mmff94/builder.hpp"
#include "forcefields/mmff94/typing.hpp"

namespace tessanor {

// "mmff94" and "mmff94s" are the published fields; "generic" is the stand-in
// with MMFF94's functional forms and generic parameters (generic_builder.hpp).
enum class Mmff94Variant { Mmff94, Mmff94s, Generic };

// Exactly "mmff94", "mmff94s" or "generic" (case-insensitive); else
// "variant: unknown MMFF94 variant '{}': use mmff94, mmff94s or generic".
std::expected<Mmff94Variant, std::string> parse_mmff94_variant(std::string_view text);

struct Mmff94EnergyOptions {
  Mmff94Variant variant = Mmff94Variant::Mmff94;
  double dielectric = 1.0;           // the published fields only
  bool distance_dielectric = false;  // the published fields only
};

// The field of `molecule` as a Surface (kcal/mol, analytic gradient), summed
// in list order on the calling thread so results are reproducible bit for
// bit. Errors: the typing's message for an atom MMFF94 cannot type; at
// evaluation, "coords length {} != 3 * atoms {}" and "coincident atoms {} and
// {} ({:.3g} Å apart)".
std::expected<base::surface::Surface, std::string> mmff94_surface(const Molecule& molecule,
                                                                  const Mmff94EnergyOptions& options = {});

// The published field from an explicit typing, as mmff94_surface builds it
// after typing: the door through which tests hold the terms against another
// implementation's types and charges.
std::expected<base::surface::Surface, std::string> mmff94_surface_from_typing(
    const Molecule& molecule, const forcefields::mmff94::Mmff94Typing& typing,
    const forcefields::mmff94::Mmff94Options& options);

// Energy (kcal/mol) of the molecule parsed from `smiles` (hydrogens added,
// largest fragment) at `coords` (flat, Å). Errors: the parser's text
// unchanged, "coords length {} != 3 * atoms {}", and those of mmff94_surface.
std::expected<double, std::string> compute_mmff94_energy(std::string_view smiles, std::span<const double> coords,
                                                         const Mmff94EnergyOptions& options = {});

}  // namespace tessanor
