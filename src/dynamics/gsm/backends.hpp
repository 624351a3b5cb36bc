#pragma once
// Single-point backends of the growing-string search: names, capability
// records with their advisory texts, and the energy of one geometry in the
// backend's own unit and in kcal/mol.
#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "forcefields/mmff94/mmff94_energy.hpp"
#include "qm/eht/params.hpp"

namespace tessanor::dynamics::gsm {

enum class GsmBackend : uint8_t { Uff, Mmff94, Eht, Pm3, Xtb, Gfn1, Gfn2, Hf3c, Reaxff };

inline constexpr std::array<GsmBackend, 9> kAllBackends = {
    GsmBackend::Uff, GsmBackend::Mmff94, GsmBackend::Eht,  GsmBackend::Pm3,   GsmBackend::Xtb,
    GsmBackend::Gfn1, GsmBackend::Gfn2,  GsmBackend::Hf3c, GsmBackend::Reaxff};

// Display name: "uff", "mmff94", "eht", "pm3", "xtb", "gfn1", "gfn2", "hf3c", "reaxff".
std::string_view backend_name(GsmBackend backend);

// Trims Unicode white space, lower-cases ASCII letters only, then matches
// "eht" ("he") and "reaxff", which have no gradient, or a name or alias of the
// method registry whose row is a backend. A name of a method that is not
// built ("gfn0") is refused with the list of backends.
std::expected<GsmBackend, std::string> parse_backend(std::string_view text);

// The atoms of a parsed SMILES, added hydrogens included, and the sum of its
// formal charges.
struct GsmSystem {
  std::vector<uint8_t> elements;
  int64_t net_charge;
  // MMFF94's message for an atom it cannot type; empty when it types them all.
  std::string mmff94_refusal = {};
};

std::expected<GsmSystem, std::string> system_from_smiles(std::string_view smiles);

struct GsmBackendCapability {
  GsmBackend backend;
  bool available;
  bool suitable_for_reaction_path;
  std::string model_family;
  std::string energy_unit;
  std::optional<qm::eht::EhtSupportLevel> support_level;  // EHT only
  std::vector<std::string> warnings;
  std::vector<std::string> limitations;
};

// The electronic-structure backends run the system's net formal charge (a
// closed-shell one refuses an odd electron count as its single point does);
// ReaxFF takes no charge: a charged system is unavailable to it, with the
// charge named in the first limitation.
GsmBackendCapability backend_capability(GsmBackend backend, const GsmSystem& system);

// First limitation, else first warning, else a generic refusal naming the backend.
std::string backend_unavailable_error(const GsmBackendCapability& capability);

// eV and hartree to kcal/mol.
inline constexpr double kEvToKcalMol = 23.06054783062068;
inline constexpr double kHartreeToKcalMol = 627.5094740631;

struct GsmSinglePoint {
  std::string raw_energy_unit;  // "kcal/mol", "eV" or "hartree"
  double raw_energy;
  double energy_kcal_mol;
  std::optional<bool> converged;  // set by the SCF and tight-binding backends
};

// One prepared backend: the molecule is parsed and typed once, and each call
// is a single point at flat coordinates (Å).
using SinglePointFn = std::function<std::expected<GsmSinglePoint, std::string>(std::span<const double> coords)>;

// Errors: the SMILES parse message (force fields only) and MMFF94's typing
// message. The electronic-structure backends read the SMILES's net formal
// charge. `mmff94_variant` picks the field of the "mmff94" backend.
std::expected<SinglePointFn, std::string> prepare_single_point(GsmBackend backend, std::string_view smiles,
                                                               std::span<const uint8_t> elements,
                                                               Mmff94Variant mmff94_variant = Mmff94Variant::Mmff94);

std::expected<GsmSinglePoint, std::string> backend_single_point(GsmBackend backend, std::string_view smiles,
                                                                std::span<const uint8_t> elements,
                                                                std::span<const double> coords);

enum class ComparisonStatus : uint8_t { Success, Unavailable, Error };

struct GsmBackendEvaluation {
  GsmBackend backend;
  ComparisonStatus status;
  bool available;
  bool suitable_for_reaction_path;
  std::optional<double> energy_kcal_mol;
  std::optional<double> raw_energy;
  std::optional<std::string> raw_energy_unit;
  std::optional<bool> converged;
  std::vector<std::string> warnings;
  std::vector<std::string> limitations;
  std::optional<std::string> error;
};

// Errors: only a coordinate count that does not match the elements; a failed
// or refused single point is an entry of its own.
std::expected<GsmBackendEvaluation, std::string> evaluate_backend(GsmBackend backend, std::string_view smiles,
                                                                  const GsmSystem& system,
                                                                  std::span<const double> coords);

std::string coords_length_message(size_t length, size_t atoms);

}  // namespace tessanor::dynamics::gsm
