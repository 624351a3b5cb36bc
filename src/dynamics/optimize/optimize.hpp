#pragma once
// The optimiser's entry point by method name: the method's surface, then
// `minimize`.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/surface/surface.hpp"
#include "chem/graph/molecule.hpp"
#include "dynamics/optimize/optimizer.hpp"
#include "geometry/conformer/search.hpp"
#include "qm/wavefunction/electron_count.hpp"

namespace tessanor::dynamics::optimize {

enum class Method : uint8_t { Uff, Mmff94, Mmff94s, Gfn2, Gfn1, Xtb, Pm3, Hf3c, Dft };

// Exactly "uff", "mmff94", "mmff94s", "gfn2", "gfn1", "xtb", "pm3", "hf3c" or "dft"
// after trimming ASCII space and lower-casing ASCII letters; anything else is
// "unknown method '{}': use one of uff, mmff94, mmff94s, gfn2, gfn1, xtb, pm3, hf3c, dft".
std::expected<Method, std::string> parse_method(std::string_view text);

std::string_view method_name(Method method);

// Whether the method needs a SMILES (the force fields type their atoms from it).
bool needs_smiles(Method method);

// The functional of "dft": "pbe", "svwn" or "lda" (any case); anything else is
// "dft_method: unknown functional '{}': use pbe, svwn or lda".
std::expected<void, std::string> check_dft_method(std::string_view dft_method);

// The surface of `method` for these atoms. The force fields take `molecule`
// (parsed from the SMILES, its atoms the elements); the others the elements,
// charge and unpaired electrons (GFN2: a refused charge or uhf is the error,
// opening with "charge " or "uhf ", at the first evaluation). "dft" runs the
// functional `dft_method` (eV).
std::expected<base::surface::Surface, std::string> method_surface(Method method, const Molecule* molecule,
                                                                  std::span<const uint8_t> elements,
                                                                  const qm::wavefunction::ChargeSpin& state,
                                                                  std::string_view dft_method = "pbe");

// optimize(): the surface, the molecule's bonds (force fields) and minimize.
std::expected<OptimizeResult, std::string> optimize(Method method, const Molecule* molecule,
                                                    std::span<const uint8_t> elements, std::span<const double> coords,
                                                    const qm::wavefunction::ChargeSpin& state, Options options,
                                                    std::string_view dft_method = "pbe");

// The conformer search with every sample relaxed on `method` (default
// criteria, at most 300 steps) before it is ranked and merged into distinct
// minima (geometry/conformer/minima.hpp); energies are the method's at the
// minima, in kcal/mol. The molecule's own charge is used.
// Errors: those of the search and of method_surface.
std::expected<geometry::conformer::ConformerSearchResult, std::string> search_relaxed_conformers(
    const std::string& smiles, uint64_t n_samples, uint64_t seed, double rmsd_threshold, Method method);

}  // namespace tessanor::dynamics::optimize
