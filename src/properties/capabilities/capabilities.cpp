/*
 * Builds one capability record per method from the atomic numbers, then layers scores, plans and
 * comparison entries on top of those records. Plans and entries both pass a record through
 * unsupported_elements_note, which attaches the score and the limitation texts. compare_methods
 * computes the plan first because its memory check and both entries read the capabilities stored
 * inside it. An error value returned by the UFF or EHT calculation is written into that method's
 * entry, so one failing method does not remove the other's result.
 */
#include "properties/capabilities/capabilities.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cmath>

#include "forcefields/uff/uff_energy.hpp"
#include "properties/capabilities/uff_typing.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::capabilities {

namespace {

// fmt writes a range of integers as "[21, 54]".
std::vector<unsigned> as_ints(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

// The test is only that the list is non-empty; the atomic numbers themselves are not looked at. An
// empty list gives available = false while the level stays Experimental and the warning is still
// attached, so readers must check available and not the level alone.
MethodCapability embed_capability(std::span<const uint8_t> elements) {
  return {!elements.empty(),
          EhtSupportLevel::Experimental,
          {},
          {"Embed capability is inferred from element presence only; final success still depends on full molecular "
           "graph and geometry constraints."}};
}

MethodCapability uff_capability(std::span<const uint8_t> elements) {
  std::vector<uint8_t> untyped;
  for (const uint8_t z : elements)
    if (!has_uff_typing(z)) untyped.push_back(z);
  // std::unique drops only adjacent repeats, so the sort has to come first: {54, 21, 54} becomes
  // {21, 54, 54} and then {21, 54}. This also gives the ascending, distinct order that the record
  // promises.
  std::ranges::sort(untyped);
  untyped.erase(std::unique(untyped.begin(), untyped.end()), untyped.end());
  // An empty element list has nothing untyped and so counts as supported here, whereas
  // embed_capability reports it as unavailable.
  if (untyped.empty()) return {true, EhtSupportLevel::Supported, {}, {}};
  // The text must be formatted before the return below moves the vector out, or the message would
  // list no elements.
  std::string warning = fmt::format("UFF atom typing is unavailable for elements {}.", as_ints(untyped));
  return {false, EhtSupportLevel::Unsupported, std::move(untyped), {std::move(warning)}};
}

MethodCapability eht_capability(const qm::eht::EhtSupport& support) {
  // Availability follows from the unsupported list being empty, not from the level, so an
  // Experimental system still counts as available. Callers that care about provisional parameters
  // have to test the level as well.
  return {support.unsupported_elements.empty(), support.level, support.unsupported_elements, support.warnings};
}

double confidence_score(MethodKind method, const MethodCapability& capability) {
  if (!capability.available) return 0.0;
  // Embedding gets a fixed score before the switch; its Experimental level would otherwise give
  // 0.6 instead of 0.8.
  if (method == MethodKind::Embed) return 0.8;
  switch (capability.confidence) {
    case EhtSupportLevel::Unsupported:
      return 0.0;
    case EhtSupportLevel::Experimental:
      return method == MethodKind::Uff ? 0.75 : 0.6;
    case EhtSupportLevel::Supported:
      return 0.95;
  }
  // Reached only by a level the switch does not name, which then scores as no confidence.
  return 0.0;
}

PropertyMethodPlan plan_for(PropertyKind property, MethodKind method, const MethodCapability& capability,
                            std::string_view limitation, std::string_view rationale) {
  PropertyMethodPlan plan;
  plan.property = property;
  plan.methods.push_back(unsupported_elements_note(method, capability, limitation));
  // Reads the entry pushed just above, so the order matters. An unavailable method leaves
  // recommended empty but keeps its metadata in methods, where the limitations explain why.
  if (plan.methods.front().available) plan.recommended = method;
  plan.rationale = rationale;
  return plan;
}

// Consumes the metadata so that its string vectors are moved, not copied. Status, error and
// observable keep their defaults (Unavailable, no error, monostate), so each caller must set the
// status on every path.
MethodComparisonEntry entry_from(MethodMetadata&& m) {
  MethodComparisonEntry e;
  e.method = m.method;
  e.available = m.available;
  e.confidence = m.confidence;
  e.confidence_score = m.confidence_score;
  e.warnings = std::move(m.warnings);
  e.limitations = std::move(m.limitations);
  return e;
}

MethodComparisonEntry uff_entry(const MethodCapability& capability, std::string_view smiles,
                                std::span<const Vec3> positions) {
  auto e = entry_from(unsupported_elements_note(MethodKind::Uff, capability,
                                                "Comparison uses UFF force-field energy as the UFF observable."));
  if (!capability.available) {
    e.status = ComparisonStatus::Unavailable;
    e.error = "UFF is unavailable for this element set.";
    return e;
  }
  // The coordinates are laid out as x, y, z per atom in input order, so two positions become six
  // doubles.
  std::vector<double> flat;
  flat.reserve(3 * positions.size());
  for (const Vec3& p : positions) flat.insert(flat.end(), p.begin(), p.end());
  const auto energy = compute_uff_energy(smiles, flat);
  // The force field propagates NaN by design; a comparison must not call it a result.
  if (energy && !std::isfinite(*energy)) {
    // The observable is left unset here, so a reader that checks for a UffEnergyObservable never
    // picks up a NaN or infinite energy.
    e.status = ComparisonStatus::Error;
    e.error = "UFF energy is not finite";
  } else if (energy) {
    e.status = ComparisonStatus::Success;
    e.observable = UffEnergyObservable{*energy};
  } else {
    e.status = ComparisonStatus::Error;
    e.error = energy.error();
  }
  return e;
}

MethodComparisonEntry eht_entry(const MethodCapability& capability, std::span<const uint8_t> elements,
                                std::span<const Vec3> positions, bool allow_experimental_eht) {
  auto e = entry_from(unsupported_elements_note(MethodKind::Eht, capability,
                                                "Comparison uses frontier orbital energies and gap as the EHT "
                                                "observable."));
  if (!capability.available) {
    e.status = ComparisonStatus::Unavailable;
    e.error = "EHT is unavailable for this element set.";
    return e;
  }
  // This refusal changes status and error only. The entry keeps available = true and its score of
  // 0.6, meaning the method could run for these elements but was not permitted to; status is the
  // field that tells whether a result exists.
  if (capability.confidence == EhtSupportLevel::Experimental && !allow_experimental_eht) {
    e.status = ComparisonStatus::Unavailable;
    e.error = "EHT confidence is experimental and allow_experimental_eht=false.";
    return e;
  }
  auto result = qm::eht::solve_eht(elements, positions);
  if (result) {
    e.status = ComparisonStatus::Success;
    // Only the support record is moved out of the result; the three energies are plain doubles and
    // are copied.
    e.observable =
        EhtFrontierObservable{std::move(result->support), result->homo_energy, result->lumo_energy, result->gap};
  } else {
    e.status = ComparisonStatus::Error;
    e.error = std::move(result.error());
  }
  return e;
}

}  // namespace

std::string_view to_string(MethodKind method) {
  switch (method) {
    case MethodKind::Embed:
      return "embed";
    case MethodKind::Uff:
      return "uff";
    case MethodKind::Eht:
      return "eht";
    case MethodKind::Pm3:
      return "pm3";
    case MethodKind::Xtb:
      return "xtb";
    case MethodKind::Mmff94:
      return "mmff94";
    case MethodKind::Ani:
      return "ani";
    case MethodKind::Hf3c:
      return "hf3c";
  }
  // Satisfies the return type for a value outside the enumerators; the switch handles each named
  // method.
  return "embed";
}

std::string_view to_string(PropertyKind property) {
  switch (property) {
    case PropertyKind::Geometry:
      return "geometry";
    case PropertyKind::ForceFieldEnergy:
      return "force_field_energy";
    case PropertyKind::Orbitals:
      return "orbitals";
    case PropertyKind::Population:
      return "population";
    case PropertyKind::OrbitalGrid:
      return "orbital_grid";
  }
  return "geometry";
}

std::string_view to_string(ComparisonStatus status) {
  switch (status) {
    case ComparisonStatus::Success:
      return "Success";
    case ComparisonStatus::Unavailable:
      return "Unavailable";
    case ComparisonStatus::Error:
      return "Error";
  }
  return "Error";
}

SystemCapabilities system_capabilities(std::span<const uint8_t> elements) {
  // Queried once and passed on, so the level, element list and warnings in the EHT record come
  // from the same answer.
  const auto support = qm::eht::eht_support(elements);
  SystemCapabilities c;
  c.embed = embed_capability(elements);
  c.uff = uff_capability(elements);
  c.eht = eht_capability(support);
  // Population and orbital grid are copies of the EHT record and must be assigned after it. Copied
  // earlier, they would hold the default record and report both properties as unavailable.
  c.population = c.eht;
  c.orbital_grid = c.eht;
  return c;
}

MethodMetadata unsupported_elements_note(MethodKind method, const MethodCapability& capability,
                                         std::string_view limitation) {
  MethodMetadata m;
  m.method = method;
  m.available = capability.available;
  m.confidence = capability.confidence;
  m.confidence_score = confidence_score(method, capability);
  // Added unconditionally and first, because readers of limitations rely on the property's fixed
  // text being at the front. The element note and the provisional-parameter note follow when they
  // apply.
  m.limitations.emplace_back(limitation);
  if (!capability.unsupported_elements.empty())
    m.limitations.push_back(
        fmt::format("Unsupported elements for this method: {}.", as_ints(capability.unsupported_elements)));
  // Depends on the level and not on availability, and on the method being EHT, so an embed record
  // with the same Experimental level does not receive this text.
  if (method == MethodKind::Eht && capability.confidence == EhtSupportLevel::Experimental)
    m.limitations.emplace_back(
        "Transition-metal EHT parameters remain provisional and should be treated as experimental.");
  m.warnings = capability.warnings;
  return m;
}

SystemMethodPlan system_method_plan(std::span<const uint8_t> elements) {
  SystemMethodPlan p;
  p.capabilities = system_capabilities(elements);
  // Refers into p, so the capabilities must be filled before the plans are built. The assignments
  // below write other members of p and leave the referenced records untouched.
  const auto& c = p.capabilities;
  p.geometry = plan_for(PropertyKind::Geometry, MethodKind::Embed, c.embed,
                        "Geometry generation still depends on graph topology, stereochemistry, and embedding "
                        "constraints.",
                        "Embedding is the top-level geometry generation path in tessanor.");
  p.force_field_energy = plan_for(PropertyKind::ForceFieldEnergy, MethodKind::Uff, c.uff,
                                  "This recommendation applies to force-field energy evaluation, not molecular "
                                  "orbital analysis.",
                                  "UFF is the top-level force-field energy path when atom typing is available.");
  p.orbitals = plan_for(PropertyKind::Orbitals, MethodKind::Eht, c.eht,
                        "EHT is the only current top-level orbital method in tessanor.",
                        "Orbital energies and MO coefficients are produced by the EHT workflow.");
  p.population = plan_for(PropertyKind::Population, MethodKind::Eht, c.population,
                          "Population analysis is derived from the EHT density and overlap matrices.",
                          "Population analysis currently requires a successful EHT calculation.");
  p.orbital_grid = plan_for(PropertyKind::OrbitalGrid, MethodKind::Eht, c.orbital_grid,
                            "Orbital-grid rendering currently depends on EHT molecular-orbital coefficients.",
                            "Orbital-grid generation currently requires a successful EHT calculation.");
  return p;
}

MethodComparison compare_methods(std::string_view smiles, std::span<const uint8_t> elements,
                                 std::span<const Vec3> positions, bool allow_experimental_eht) {
  MethodComparison out;
  out.plan = system_method_plan(elements);
  // Refused before the UFF entry runs, not after it.
  const MethodCapability& eht = out.plan.capabilities.eht;
  // Mirrors the two early returns in eht_entry: the memory check runs exactly when that function
  // would go on to solve. Change both together, or a solve could start unchecked or a comparison
  // could be refused for a solve that never happens.
  if (eht.available && (eht.confidence != EhtSupportLevel::Experimental || allow_experimental_eht))
    qm::eht::require_eht_memory("compare_methods", elements);
  out.comparisons.push_back(uff_entry(out.plan.capabilities.uff, smiles, positions));
  out.comparisons.push_back(eht_entry(out.plan.capabilities.eht, elements, positions, allow_experimental_eht));
  return out;
}

}  // namespace tessanor::properties::capabilities
