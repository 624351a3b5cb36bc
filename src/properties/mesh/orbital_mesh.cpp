/*
 * Builds the triangle mesh of one orbital and pairs it with orbital energies from a selectable
 * method. The entry point checks its arguments, runs the chosen method through a dispatcher, then
 * runs EHT in every case, samples one EHT orbital on a grid and contours it. When EHT itself is
 * chosen, the dispatcher returns an empty placeholder that the entry point fills from that later
 * run. Errors carry a kind beside their text, so a refused argument stays distinct from a
 * calculation that failed.
 */
#include "properties/mesh/orbital_mesh.hpp"

#include <fmt/format.h>

#include "base/platform/echo.hpp"

#include "base/platform/positions.hpp"
#include "base/platform/text_case.hpp"
#include "base/platform/units.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/marching_cubes.hpp"
#include "qm/eht/solver.hpp"
#include "qm/eht/volume.hpp"
#include "qm/hf/api.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/scf/constants.hpp"
#include "qm/wavefunction/wavefunction.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/solver.hpp"

namespace tessanor::properties::mesh {
namespace {

// The common form to which each method's own result record is reduced. A default-constructed value
// stands for "not filled yet" in the EHT case.
struct MethodEnergies {
  std::vector<double> orbital_energies;  // eV
  // Counted from 0, and also 0 when there are no electrons, so 0 alone does not prove an occupied
  // orbital.
  size_t homo_index = 0;
  double gap = 0.0;  // eV
};

// Highest orbital an alpha electron fills, counted from 0: with `uhf`
// unpaired electrons (none given: an odd count's one) among N; only GFN2
// among these methods accepts open shells.
size_t homo_of(uint64_t n_electrons, std::optional<int64_t> uhf = std::nullopt) {
  // Without uhf, N = 7 gives 1 unpaired electron, alpha = (7 + 1) / 2 = 4 and index 3. With N = 8
  // and uhf = 2, alpha = 5 and the index is 4.
  const uint64_t unpaired = uhf ? static_cast<uint64_t>(*uhf) : n_electrons % 2;
  const uint64_t alpha = (n_electrons + unpaired) / 2;
  // With no electrons alpha is 0, and the unsigned subtraction would wrap to a huge index, hence
  // the guard.
  return alpha >= 1 ? static_cast<size_t>(alpha - 1) : 0;
}

OrbitalMeshError failed(std::string message) { return {OrbitalMeshError::Kind::Failed, std::move(message)}; }

// A method's refusal of the charge or uhf names the argument: the caller's
// value, not a failed calculation.
OrbitalMeshError method_failed(std::string message) {
  // The kind hangs on how the solver's message begins, so rewording such a message changes the
  // error kind callers see. The trailing space keeps a text starting with "charges" from matching.
  const bool argument = message.starts_with("charge ") || message.starts_with("uhf ");
  return {argument ? OrbitalMeshError::Kind::InvalidArgument : OrbitalMeshError::Kind::Failed, std::move(message)};
}

// The variant name lower-cased, as the result and the messages show it.
std::string lower_name(OrbitalMeshMethod method) {
  std::string name(to_string(method));
  // Plain ASCII arithmetic, independent of the locale; digits pass through, so "Hf3c" becomes
  // "hf3c".
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// Orbital energies of an SCF that stopped short are not the method's: refused,
// as the vibrations refuse them.
OrbitalMeshError not_converged(OrbitalMeshMethod method) {
  return failed(fmt::format("{} single point did not converge", lower_name(method)));
}

// Each solver case follows the same order: the solver's error first, since the record may only be
// read after that, then convergence, then the energies are moved out.
std::expected<MethodEnergies, OrbitalMeshError> run_method(OrbitalMeshMethod method, std::span<const uint8_t> elements,
                                                           std::span<const Vec3> positions,
                                                           const qm::wavefunction::ChargeSpin& state) {
  switch (method) {
    case OrbitalMeshMethod::Eht:
      return MethodEnergies{};  // filled from the EHT run the mesh needs anyway
    case OrbitalMeshMethod::Pm3: {
      auto r = qm::pm3::compute_pm3(elements, positions, state);
      if (!r) return std::unexpected(method_failed(r.error()));
      if (!r->converged) return std::unexpected(not_converged(method));
      return MethodEnergies{std::move(r->orbital_energies), homo_of(r->n_electrons), r->gap};
    }
    case OrbitalMeshMethod::Xtb: {
      auto r = qm::xtb::gfn2::solve_gfn2(elements, positions, state);
      if (!r) return std::unexpected(method_failed(r.error()));
      if (!r->converged) return std::unexpected(not_converged(method));
      // The requested uhf has to reach homo_of here: an open shell raises the highest alpha
      // orbital above what the parity of the electron count alone would give.
      return MethodEnergies{std::move(r->orbital_energies), homo_of(r->n_electrons, state.uhf), r->gap};
    }
    case OrbitalMeshMethod::Gfn0: {
      // This solver takes no charge or spin. orbital_mesh refuses both for gfn0 before coming
      // here, so an error is reported as a plain failure without the prefix test.
      auto r = qm::xtb::compute_xtb(elements, positions);
      if (!r) return std::unexpected(failed(r.error()));
      if (!r->converged) return std::unexpected(not_converged(method));
      return MethodEnergies{std::move(r->orbital_energies), homo_of(r->n_electrons), r->gap};
    }
    case OrbitalMeshMethod::Hf3c: {
      // Only the orbital energies are used: no CIS roots.
      qm::hf::api::Hf3cConfig config;
      config.max_scf_iter = 300;
      config.diis_size = 6;
      config.n_cis_states = 0;
      config.corrections = true;
      config.charge_spin = state;
      auto r = qm::hf::api::solve_hf3c(elements, positions, config);
      if (!r) return std::unexpected(method_failed(r.error()));
      if (!r->converged) return std::unexpected(not_converged(method));
      // The gap starts at 0 and is computed after the conversion below, so it comes out in eV.
      // Levels 0.6 hartree apart give about 16.3 eV.
      MethodEnergies out{std::move(r->orbital_energies), homo_of(r->n_electrons), 0.0};
      // One unit for every method.
      for (double& e : out.orbital_energies) e *= base::platform::units::kHartreeToEv;
      // When the HOMO is the last orbital there is no level above it, and the gap stays 0.
      if (out.homo_index + 1 < out.orbital_energies.size())
        out.gap = out.orbital_energies[out.homo_index + 1] - out.orbital_energies[out.homo_index];
      return out;
    }
  }
  // Reached only with an enum value outside the listed cases.
  return std::unexpected(failed("unknown orbital mesh method"));
}

}  // namespace

std::string_view to_string(OrbitalMeshMethod m) {
  switch (m) {
    case OrbitalMeshMethod::Eht: return "Eht";
    case OrbitalMeshMethod::Pm3: return "Pm3";
    case OrbitalMeshMethod::Xtb: return "Xtb";
    case OrbitalMeshMethod::Gfn0: return "Gfn0";
    case OrbitalMeshMethod::Hf3c: return "Hf3c";
  }
  return "";
}

std::optional<OrbitalMeshMethod> parse_method(std::string_view text) {
  const std::string t = base::platform::lower_for_ascii_match(text);
  if (t == "eht" || t == "huckel") return OrbitalMeshMethod::Eht;
  if (t == "pm3") return OrbitalMeshMethod::Pm3;
  // Plain "xtb" selects GFN2; the gfn0 model has to be named explicitly.
  if (t == "xtb" || t == "gfn2" || t == "gfn-xtb") return OrbitalMeshMethod::Xtb;
  if (t == "gfn0") return OrbitalMeshMethod::Gfn0;
  if (t == "hf3c" || t == "hf-3c" || t == "hf") return OrbitalMeshMethod::Hf3c;
  return std::nullopt;
}

std::expected<OrbitalMeshResult, OrbitalMeshError> orbital_mesh(std::span<const uint8_t> elements,
                                                                 std::span<const double> coords,
                                                                 std::string_view method, size_t mo_index,
                                                                 double spacing, double padding, float isovalue,
                                                                 const qm::wavefunction::ChargeSpin& state) {
  // Two atoms need exactly 6 numbers. The check precedes the conversion, so later steps get one
  // position per element.
  if (coords.size() != 3 * elements.size())
    return std::unexpected(OrbitalMeshError{
        OrbitalMeshError::Kind::InvalidArgument,
        fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size())});
  const std::vector<Vec3> positions = base::platform::flat_to_positions(coords);
  const auto variant = parse_method(method);
  if (!variant)
    return std::unexpected(
        failed(fmt::format("Unknown method '{}'. Supported: eht, pm3, xtb, gfn0, hf3c", base::platform::echoed(method))));

  // An explicit uhf of 0 counts as given, so gfn0 refuses it too.
  const bool charged = state.charge != 0 || state.uhf.has_value();
  if (*variant == OrbitalMeshMethod::Gfn0 && charged)
    return std::unexpected(OrbitalMeshError{OrbitalMeshError::Kind::InvalidArgument,
                                            "charge and uhf apply to eht, pm3, xtb and hf3c; gfn0 computes the "
                                            "neutral molecule"});
  if (*variant == OrbitalMeshMethod::Eht && state.uhf)
    return std::unexpected(
        OrbitalMeshError{OrbitalMeshError::Kind::InvalidArgument, "uhf applies to pm3, xtb and hf3c; eht takes a charge only"});

  // The mesh always takes EHT's orbitals: refused before another method runs.
  qm::eht::require_eht_memory("orbital_mesh", elements);
  auto energies = run_method(*variant, elements, positions, state);
  if (!energies) return std::unexpected(energies.error());
  // EHT's orbitals do not depend on the charge; its HOMO does.
  auto eht_result = qm::eht::solve_eht(elements, positions, std::nullopt, state.charge);
  if (!eht_result) return std::unexpected(method_failed(eht_result.error()));
  // Replaces the placeholder from run_method; without this step EHT would report no energies.
  if (*variant == OrbitalMeshMethod::Eht)
    *energies = MethodEnergies{eht_result->energies, eht_result->homo_index, eht_result->gap};

  // The basis is rebuilt from the same elements and positions as the solve, because its function
  // order must match the coefficient rows.
  const auto basis = qm::eht::build_basis(elements, positions);
  auto grid = qm::eht::volume::orbital_grid(basis, eht_result->coefficients, mo_index, positions, spacing, padding);
  // A grid refusal concerns the caller's orbital index, spacing or padding, hence the argument
  // kind.
  if (!grid) return std::unexpected(OrbitalMeshError{OrbitalMeshError::Kind::InvalidArgument, grid.error()});
  auto mesh = qm::eht::marching_cubes::extract_isosurface(*grid, isovalue);

  OrbitalMeshResult out;
  out.vertices = std::move(mesh.vertices);
  out.normals = std::move(mesh.normals);
  out.indices = std::move(mesh.indices);
  out.num_triangles = mesh.num_triangles;
  out.method = lower_name(*variant);
  out.mo_index = mo_index;
  // This index belongs to the chosen method's energies, whereas mo_index counts EHT orbitals. The
  // two lists need not line up unless the method is EHT.
  out.homo_index = energies->homo_index;
  out.orbital_energies = std::move(energies->orbital_energies);
  out.gap = energies->gap;
  return out;
}

}  // namespace tessanor::properties::mesh
