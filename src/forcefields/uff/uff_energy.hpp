#pragma once
// UFF energy of a SMILES molecule at a given geometry: the entry point shared
// by the Python functions, conformer search, spectroscopy and the fallbacks of
// the electronic-structure methods.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"

namespace tessanor {

// UFF energy (kcal/mol) of `molecule` at `coords` (flat, Å, three values per
// atom in the molecule's atom order). A coordinate count other than three per
// atom gives "coords length {} != 3 * atoms {}".
std::expected<double, std::string> uff_energy_of(const Molecule& molecule, std::span<const double> coords);

// The UFF surface of `molecule` (kcal/mol, analytic gradient): the term list
// is built once and shared by every evaluation. Coordinates must hold three
// values per atom; another length is the error "coords length {} != 3 *
// atoms {}".
base::surface::Surface uff_surface(const Molecule& molecule);

// The same for the molecule parsed from `smiles`; a parse error is returned
// unchanged. Non-finite coordinates are not refused and propagate.
std::expected<double, std::string> compute_uff_energy(std::string_view smiles, std::span<const double> coords);

}  // namespace tessanor
