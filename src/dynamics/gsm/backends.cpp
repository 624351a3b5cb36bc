#include "dynamics/gsm/backends.hpp"

#include <fmt/format.h>

#include "base/platform/echo.hpp"
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "base/platform/types.hpp"
#include "chem/graph/molecule.hpp"
#include "dynamics/methods/registry.hpp"
#include "forcefields/mmff94/generic_builder.hpp"
#include "forcefields/reaxff/params.hpp"
#include "forcefields/reaxff/reaxff.hpp"
#include "qm/hf/api.hpp"
#include "qm/hf/basis.hpp"
#include "qm/wavefunction/electron_count.hpp"
#include "qm/pm3/params.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/scf/shells.hpp"
#include "qm/scf/two_electron.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn1_xtb_params.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/params.hpp"

namespace tessanor::dynamics::gsm {
namespace {

constexpr std::array<std::string_view, 9> kNames = {"uff", "mmff94", "eht", "pm3", "xtb",
                                                     "gfn1", "gfn2", "hf3c", "reaxff"};

// The backends without a gradient, outside the method registry, with their
// names; every other backend answers to the registry's names of its method.
struct Alias {
  std::string_view text;
  GsmBackend backend;
};
constexpr Alias kEnergyOnly[] = {{"eht", GsmBackend::Eht}, {"he", GsmBackend::Eht}, {"reaxff", GsmBackend::Reaxff}};

// The backend of a registry row; nothing for a row that is not a backend.
std::optional<GsmBackend> backend_of(std::string_view method) {
  for (size_t b = 0; b < kNames.size(); ++b)
    if (kNames[b] == method) return static_cast<GsmBackend>(b);
  return std::nullopt;
}

// Unicode White_Space (the set Rust's char::is_whitespace uses).
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length of the UTF-8 sequence starting at s[i] and its code point; a
// malformed byte counts as one non-space character.
std::pair<size_t, char32_t> decode_at(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return {1, 0xFFFD};
  char32_t c = len == 1 ? b : (b & (0xFF >> (len + 1)));
  for (size_t k = 1; k < len; ++k) {
    const auto cont = static_cast<unsigned char>(s[i + k]);
    if ((cont & 0xC0) != 0x80) return {1, 0xFFFD};
    c = (c << 6) | (cont & 0x3F);
  }
  return {len, c};
}

std::string_view trim_unicode(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    const auto [len, c] = decode_at(s, begin);
    if (!is_unicode_space(c)) break;
    begin += len;
  }
  // Scan forward to find where the trailing run of white space starts.
  size_t end = begin, i = begin;
  while (i < s.size()) {
    const auto [len, c] = decode_at(s, i);
    i += len;
    if (!is_unicode_space(c)) end = i;
  }
  return s.substr(begin, end - begin);
}

std::string element_list(std::span<const uint8_t> z) {
  std::vector<unsigned> v(z.begin(), z.end());
  return fmt::format("[{}]", fmt::join(v, ", "));
}

// Distinct failing atomic numbers in order of first occurrence.
template <class Supported>
std::vector<uint8_t> unsupported(std::span<const uint8_t> elements, Supported&& supported) {
  std::vector<uint8_t> out;
  for (const uint8_t z : elements)
    if (!supported(z) && std::find(out.begin(), out.end(), z) == out.end()) out.push_back(z);
  return out;
}

GsmBackendCapability element_tested(GsmBackend backend, std::string family, std::string unit,
                                     std::vector<uint8_t> missing, std::string_view label,
                                     std::vector<std::string> warnings) {
  GsmBackendCapability cap{backend, missing.empty(), missing.empty(), std::move(family), std::move(unit),
                           std::nullopt, std::move(warnings), {}};
  if (!missing.empty()) cap.limitations.push_back(fmt::format("{} does not support elements {}", label, element_list(missing)));
  return cap;
}

bool is_chon(uint8_t z) { return z == 1 || z == 6 || z == 7 || z == 8; }

// A backend that refuses the element list before any work is unavailable for
// it, with the refusal the single point would give as its first limitation.
void refuse(GsmBackendCapability& cap, std::string reason) {
  cap.available = false;
  cap.suitable_for_reaction_path = false;
  cap.limitations.insert(cap.limitations.begin(), std::move(reason));
}

// The closed-shell backends count electrons as their drivers do, with the
// SMILES's net formal charge, and refuse what the driver refuses in its words.
template <class Count>
std::optional<std::string> odd_electrons(std::span<const uint8_t> elements, int64_t charge, std::string_view method,
                                         Count&& count) {
  uint64_t n = 0;
  for (const uint8_t z : elements) n += count(z);
  const auto refused = qm::wavefunction::closed_shell_electrons(n, {charge, std::nullopt}, n, method);
  return refused ? std::nullopt : std::optional<std::string>(refused.error());
}

// What solve_hf3c refuses before its first integral, in its order.
std::optional<std::string> hf3c_refusal(std::span<const uint8_t> elements, int64_t charge) {
  if (elements.empty()) return std::string("empty molecule");
  for (const uint8_t z : elements)
    if (!qm::hf::basis::has_basis_row(z)) return fmt::format("HF-3c basis not available for Z={}", z);
  if (auto odd = odd_electrons(elements, charge, "HF-3c", [](uint8_t z) { return uint64_t{z}; })) return odd;
  // The number of functions depends on the elements only.
  const std::vector<Vec3> origin(elements.size(), Vec3{0.0, 0.0, 0.0});
  const auto shells = qm::hf::basis::build_hf3c_basis(elements, origin);
  if (auto memory = qm::scf::two_electron::check_eri_memory(qm::scf::function_count(shells)); !memory) return memory.error();
  return std::nullopt;
}

// The caller has checked that the count is a multiple of three.
std::vector<Vec3> triples(std::span<const double> flat) {
  std::vector<Vec3> out(flat.size() / 3);
  for (size_t a = 0; a < out.size(); ++a) out[a] = {flat[3 * a], flat[3 * a + 1], flat[3 * a + 2]};
  return out;
}

GsmSinglePoint kcal_point(double e) { return {"kcal/mol", e, e, std::nullopt}; }
GsmSinglePoint ev_point(double e) { return {"eV", e, e * kEvToKcalMol, true}; }
GsmSinglePoint hartree_point(double e) { return {"hartree", e, e * kHartreeToKcalMol, true}; }

// A force-field backend runs its method's surface from the registry (the
// gradient is dropped: the search differentiates energies itself), whose
// energies are those of uff_energy and mmff94_energy bit for bit. The
// electronic-structure backends call their methods' energy-only single
// points: a gradient's tighter charge convergence would cost a third more
// per point and change nothing the finite differences resolve.
std::expected<SinglePointFn, std::string> registry_single_point(std::string_view name, std::string_view smiles,
                                                                const std::vector<uint8_t>& elements,
                                                                const qm::wavefunction::ChargeSpin& state) {
  const auto* method = *methods::find_method(name);
  std::optional<Molecule> molecule;
  if (method->needs_smiles) {
    auto parsed = Molecule::from_smiles(smiles);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    molecule = std::move(*parsed);
  }
  auto surface = method->surface({molecule ? &*molecule : nullptr, elements, state, "pbe"});
  if (!surface) return std::unexpected(std::move(surface.error()));
  const std::string_view unit = surface->unit.name;
  const auto point = unit == "kcal/mol" ? kcal_point : unit == "eV" ? ev_point : hartree_point;
  return SinglePointFn([evaluate = std::move(surface->evaluate), point](
                           std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
    std::vector<double> gradient(coords.size(), 0.0);
    auto e = evaluate(coords, gradient);
    if (!e) return std::unexpected(std::move(e.error()));
    return point(*e);
  });
}

}  // namespace

std::string_view backend_name(GsmBackend backend) { return kNames[static_cast<size_t>(backend)]; }

std::string coords_length_message(size_t length, size_t atoms) {
  return fmt::format("coords length {} must equal 3 * atom count {}", length, atoms);
}

std::expected<GsmBackend, std::string> parse_backend(std::string_view text) {
  std::string key(trim_unicode(text));
  for (char& ch : key)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  for (const Alias& a : kEnergyOnly)
    if (a.text == key) return a.backend;
  if (auto method = methods::find_method(key))
    if (auto backend = backend_of((*method)->name)) return *backend;
  return std::unexpected(fmt::format(
      "Unknown GSM backend '{}'. Expected one of: uff, mmff94, eht, pm3, xtb, gfn1, gfn2, hf3c, reaxff",
      base::platform::echoed(key)));
}

std::expected<GsmSystem, std::string> system_from_smiles(std::string_view smiles) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  GsmSystem system{{}, 0};
  if (auto typing = forcefields::mmff94::assign_mmff94_types(*molecule); !typing)
    system.mmff94_refusal = std::move(typing.error());
  system.elements.reserve(molecule->graph.atom_count());
  for (const auto& atom : molecule->graph.atoms()) {
    system.elements.push_back(atom.element);
    system.net_charge += atom.formal_charge;
  }
  return system;
}

namespace {

GsmBackendCapability element_capability(GsmBackend backend, std::span<const uint8_t> elements, int64_t charge) {
  switch (backend) {
    case GsmBackend::Uff:
      return {backend, true, true, "force_field", "kcal/mol", std::nullopt,
              {"UFF is broadly covered but still topology- and typing-dependent."},
              {"Useful for exploratory paths, not a quantitative electronic barrier method."}};
    case GsmBackend::Mmff94:
      return {backend, true, true, "force_field", "kcal/mol", std::nullopt,
              {"MMFF94 is most reliable for organic-like valence states and conventional atom typing."},
              {"Reactive bond breaking/forming can exceed the intended MMFF94 domain."}};
    case GsmBackend::Eht: {
      qm::eht::EhtSupport support = qm::eht::eht_support(elements);
      GsmBackendCapability cap{backend, support.level != qm::eht::EhtSupportLevel::Unsupported, false, "orbital_method",
                               "eV", support.level, std::move(support.warnings),
                               {"EHT exposes orbital trends, not a calibrated total-energy surface for barrier heights.",
                                "Use PM3, xTB/GFN, HF-3c, or a force field backend for GSM path searches."}};
      if (!support.unsupported_elements.empty())
        cap.limitations.push_back(fmt::format("Unsupported EHT elements: {}", element_list(support.unsupported_elements)));
      return cap;
    }
    case GsmBackend::Pm3: {
      auto cap = element_tested(backend, "semiempirical_scf", "eV",
                                unsupported(elements, [](uint8_t z) { return qm::pm3::get_pm3_params(z) != nullptr; }),
                                "PM3", {});
      if (!cap.available) return cap;
      const auto core_charge = [](uint8_t z) { return static_cast<uint64_t>(qm::pm3::get_pm3_params(z)->core_charge); };
      if (auto odd = odd_electrons(elements, charge, "PM3", core_charge)) refuse(cap, std::move(*odd));
      return cap;
    }
    case GsmBackend::Xtb:
    case GsmBackend::Gfn2: {
      // Both run the GFN2 solver, which fills an odd count as a radical.
      const std::string_view label = backend == GsmBackend::Xtb ? "XTB" : "GFN2";
      const auto has_row = [](uint8_t z) { return qm::xtb::gfn2_params::gfn2_params(z) != nullptr; };
      return element_tested(backend, "tight_binding", "eV", unsupported(elements, has_row), label, {});
    }
    case GsmBackend::Gfn1: {
      // The backend runs GFN1-xTB as published, so its table is the one
      // that says which elements it takes (not the GFN1-style model's).
      const auto has_row = [](uint8_t z) { return qm::xtb::gfn1_xtb::element_params(z) != nullptr; };
      auto cap = element_tested(backend, "tight_binding", "eV", unsupported(elements, has_row), "GFN1", {});
      // GFN1 fills an odd count as a radical, as GFN2 does.
      return cap;
    }
    case GsmBackend::Hf3c: {
      GsmBackendCapability cap{backend, true, true, "ab_initio_composite", "hartree", std::nullopt, {},
                               {"HF-3c is much more expensive inside GSM because the path search uses many "
                                "finite-difference single points."}};
      if (auto reason = hf3c_refusal(elements, charge)) refuse(cap, std::move(*reason));
      return cap;
    }
    case GsmBackend::Reaxff: {
      auto cap = element_tested(backend, "reactive_force_field", "kcal/mol", unsupported(elements, is_chon),
                                "ReaxFF default CHON parameter set",
                                {"Current alpha ReaxFF exposure uses the default CHON parameter set."});
      if (cap.available && elements.size() > forcefields::reaxff::params::kMaxAtoms)
        refuse(cap, forcefields::reaxff::params::too_many_atoms_message(elements.size()));
      return cap;
    }
  }
  std::unreachable();
}

// The electronic-structure drivers count the electrons of the neutral atoms,
// and ReaxFF's charge equilibration distributes a total charge of zero, so a
// cation or an anion would be computed as the neutral molecule. UFF and
// MMFF94 have no electrostatic term, so no total charge to get wrong.
// ReaxFF's charge equilibration distributes zero; the electronic-structure
// backends run the SMILES's net formal charge.
bool takes_no_charge(GsmBackend backend) { return backend == GsmBackend::Reaxff; }

}  // namespace

GsmBackendCapability backend_capability(GsmBackend backend, const GsmSystem& system) {
  GsmBackendCapability cap = element_capability(backend, system.elements, system.net_charge);
  if (system.net_charge != 0 && takes_no_charge(backend))
    refuse(cap, fmt::format("GSM backend '{}' takes no charge; the SMILES has a net formal charge of {:+}",
                            backend_name(backend), system.net_charge));
  if (backend == GsmBackend::Mmff94 && !system.mmff94_refusal.empty()) refuse(cap, system.mmff94_refusal);
  return cap;
}

std::string backend_unavailable_error(const GsmBackendCapability& capability) {
  if (!capability.limitations.empty()) return capability.limitations.front();
  if (!capability.warnings.empty()) return capability.warnings.front();
  return fmt::format("GSM backend '{}' is unavailable for this system", backend_name(capability.backend));
}

std::expected<SinglePointFn, std::string> prepare_single_point(GsmBackend backend, std::string_view smiles,
                                                               std::span<const uint8_t> elements,
                                                               Mmff94Variant mmff94_variant) {
  const std::vector<uint8_t> z(elements.begin(), elements.end());
  // The electronic-structure backends compute the ion the SMILES's formal
  // charges make; the default uhf makes an odd count a radical (GFN1, GFN2).
  qm::wavefunction::ChargeSpin state;
  if (backend != GsmBackend::Uff && backend != GsmBackend::Mmff94 && backend != GsmBackend::Reaxff) {
    if (auto system = system_from_smiles(smiles)) state.charge = system->net_charge;
  }
  switch (backend) {
    case GsmBackend::Eht:
      return SinglePointFn([](std::span<const double>) -> std::expected<GsmSinglePoint, std::string> {
        return std::unexpected(std::string(
            "EHT is not exposed as a GSM backend because it does not provide a barrier-ready total-energy surface."));
      });
    case GsmBackend::Pm3:
      return SinglePointFn([z, state](std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
        const auto r = qm::pm3::compute_pm3(z, triples(coords), state);
        if (!r) return std::unexpected(r.error());
        if (!r->converged) return std::unexpected(std::string("PM3 did not converge at this geometry"));
        return ev_point(r->total_energy);
      });
    case GsmBackend::Gfn1:
      return SinglePointFn([z, state](std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
        const auto r = qm::xtb::gfn1::solve_gfn1(z, triples(coords), state);
        if (!r) return std::unexpected(r.error());
        if (!r->converged) return std::unexpected(std::string("GFN1-xTB did not converge at this geometry"));
        return ev_point(r->total_energy);
      });
    case GsmBackend::Xtb:
    case GsmBackend::Gfn2: {
      // "xtb" is GFN2-xTB here as everywhere else.
      return SinglePointFn([z, state](std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
        const auto r = qm::xtb::gfn2::solve_gfn2(z, triples(coords), state);
        if (!r) return std::unexpected(r.error());
        if (!r->converged) return std::unexpected(std::string("GFN2-xTB did not converge at this geometry"));
        return ev_point(r->total_energy);
      });
    }
    case GsmBackend::Hf3c:
      return SinglePointFn([z, state](std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
        // No CIS states: nothing here reads them, and the energy is the same.
        const auto r = qm::hf::api::solve_hf3c(z, triples(coords), {300, 6, 0, true, state});
        if (!r) return std::unexpected(r.error());
        if (!r->converged) return std::unexpected(std::string("HF-3c SCF did not converge at this geometry"));
        return hartree_point(r->energy);
      });
    case GsmBackend::Reaxff: {
      auto params = std::make_shared<const forcefields::reaxff::params::ReaxffParams>(
          forcefields::reaxff::params::build_reaxff_params());
      auto records = std::make_shared<const std::vector<forcefields::reaxff::params::ReaxffElementParams>>(
          forcefields::reaxff::params::per_atom_records(*params, z));
      return SinglePointFn(
          [z, params, records](std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
            const auto e = forcefields::reaxff::total_energy(coords, z, *records, *params);
            if (!e) return std::unexpected(e.error());
            return kcal_point(*e);
          });
    }
    case GsmBackend::Uff:
      return registry_single_point("uff", smiles, z, state);
    case GsmBackend::Mmff94:
      if (mmff94_variant == Mmff94Variant::Generic) {
        auto molecule = Molecule::from_smiles(smiles);
        if (!molecule) return std::unexpected(std::move(molecule.error()));
        // The stand-in sums its terms in list order, as mmff94_energy(variant="generic") does.
        return SinglePointFn([terms = std::make_shared<const forcefields::TermList>(
                                  forcefields::mmff94::build_generic_field(*molecule))](
                                 std::span<const double> coords) -> std::expected<GsmSinglePoint, std::string> {
          std::vector<double> gradient(coords.size(), 0.0);
          double energy = 0.0;
          for (const auto& term : *terms) energy += term->evaluate(coords, gradient);
          return kcal_point(energy);
        });
      }
      return registry_single_point(mmff94_variant == Mmff94Variant::Mmff94s ? "mmff94s" : "mmff94", smiles, z, state);
  }
  std::unreachable();
}

std::expected<GsmSinglePoint, std::string> backend_single_point(GsmBackend backend, std::string_view smiles,
                                                                std::span<const uint8_t> elements,
                                                                std::span<const double> coords) {
  if (coords.size() / 3 != elements.size() || coords.size() % 3 != 0)
    return std::unexpected(coords_length_message(coords.size(), elements.size()));
  auto fn = prepare_single_point(backend, smiles, elements);
  if (!fn) return std::unexpected(std::move(fn.error()));
  return (*fn)(coords);
}

std::expected<GsmBackendEvaluation, std::string> evaluate_backend(GsmBackend backend, std::string_view smiles,
                                                                  const GsmSystem& system,
                                                                  std::span<const double> coords) {
  const std::span<const uint8_t> elements = system.elements;
  if (coords.size() / 3 != elements.size() || coords.size() % 3 != 0)
    return std::unexpected(coords_length_message(coords.size(), elements.size()));
  GsmBackendCapability cap = backend_capability(backend, system);
  GsmBackendEvaluation out{backend, ComparisonStatus::Unavailable, cap.available, cap.suitable_for_reaction_path,
                           std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, {}, std::nullopt};
  if (cap.available && cap.suitable_for_reaction_path) {
    auto sp = backend_single_point(backend, smiles, elements, coords);
    // Force fields propagate NaN by design; a comparison must not call it a result.
    if (sp && !std::isfinite(sp->energy_kcal_mol)) {
      out.status = ComparisonStatus::Error;
      out.error = fmt::format("GSM backend '{}' gave a non-finite energy", backend_name(backend));
    } else if (sp) {
      out.status = ComparisonStatus::Success;
      out.energy_kcal_mol = sp->energy_kcal_mol;
      out.raw_energy = sp->raw_energy;
      out.raw_energy_unit = std::move(sp->raw_energy_unit);
      out.converged = sp->converged;
    } else {
      out.status = ComparisonStatus::Error;
      out.error = std::move(sp.error());
    }
  } else {
    out.error = backend_unavailable_error(cap);
  }
  out.warnings = std::move(cap.warnings);
  out.limitations = std::move(cap.limitations);
  return out;
}

}  // namespace tessanor::dynamics::gsm
