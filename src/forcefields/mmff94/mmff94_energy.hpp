#pragma once
// MMFF94-style energy of a SMILES molecule at a given geometry: the entry
// point of the Python function and of the growing-string backend.
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"

namespace tessanor {

// Energy (kcal/mol) of the molecule parsed from `smiles` (hydrogens added,
// largest fragment) at `coords` (flat, Å, three values per atom). Errors: the
// parser's text unchanged, "coords length {} != 3 * atoms {}". The terms are
// summed in list order on the calling thread, so the result is reproducible
// bit for bit. Non-finite coordinates are not refused and propagate.
// The MMFF94-style surface of `molecule` (kcal/mol). Its gradient is the
// terms' own: analytic for stretch, bend and van der Waals, a central
// difference (1e-5 Å) for the torsions. Summed in list order on the calling
// thread; a coordinate count other than three per atom is "coords length {}
// != 3 * atoms {}".
base::surface::Surface mmff94_surface(const Molecule& molecule);

std::expected<double, std::string> compute_mmff94_energy(std::string_view smiles, std::span<const double> coords);

}  // namespace tessanor
