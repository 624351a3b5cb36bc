#include "dynamics/optimize/optimize.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <utility>
#include <vector>

#include "base/platform/units.hpp"
#include "dynamics/optimize/constraint_geometry.hpp"
#include "dynamics/verlet.hpp"
#include "geometry/conformer/search_entry.hpp"

namespace tessanor::dynamics::optimize {

namespace {

// Runs the minimum check on a converged result, restarting along imaginary
// modes; `r` becomes the final result with every run's work counted.
std::expected<void, std::string> check_minimum(const base::surface::Surface& surface,
                                               std::span<const uint8_t> elements, const Options& options,
                                               const MinimumCheck& check, OptimizeResult& r) {
  std::vector<double> masses;
  for (const uint8_t z : elements) masses.push_back(atomic_mass(z));
  std::vector<std::string> found;
  for (size_t restart = 0;; ++restart) {
    if (!r.converged) {
      found.push_back("the run did not converge, so its modes were not checked");
      break;
    }
    auto mode = lowest_mode(surface, masses, r.coords, check.hessian_step);
    if (!mode) return std::unexpected(std::move(mode.error()));
    r.gradient_evaluations += 1 + 2 * r.coords.size();
    if (mode->frequency_cm1 >= check.threshold_cm1) {
      found.push_back(fmt::format("lowest mode {:.1f} cm-1: a minimum", mode->frequency_cm1));
      break;
    }
    found.push_back(fmt::format("lowest mode {:.1f} cm-1", mode->frequency_cm1));
    if (restart == check.max_restarts) {
      found.push_back(fmt::format("still a saddle after {} restarts", restart));
      break;
    }
    // The side of lower energy, then a fresh minimisation from there.
    std::vector<double> best;
    double best_energy = 0.0;
    for (const double sign : {1.0, -1.0}) {
      std::vector<double> x = r.coords;
      for (size_t k = 0; k < x.size(); ++k) x[k] += sign * check.displacement * mode->displacement[k];
      std::vector<double> g(x.size(), 0.0);
      auto e = surface.evaluate(x, g);
      ++r.gradient_evaluations;
      if (!e) return std::unexpected(std::move(e.error()));
      if (best.empty() || *e < best_energy) {
        best = std::move(x);
        best_energy = *e;
      }
    }
    auto next = minimize(surface, elements, best, options);
    if (!next) return std::unexpected(std::move(next.error()));
    next->steps += r.steps;
    next->gradient_evaluations += r.gradient_evaluations;
    next->energies.insert(next->energies.begin(), r.energies.begin(), r.energies.end());
    r = std::move(*next);
  }
  r.notes.push_back(fmt::format("check_minimum: {}.", fmt::join(found, "; then, after a step along it, ")));
  return {};
}

}  // namespace

std::expected<OptimizeResult, std::string> optimize(const methods::MethodEntry& method,
                                                    const methods::MethodRequest& request,
                                                    std::span<const double> coords, Options options,
                                                    const MinimumCheck& check) {
  if (auto defined = check_constraint_geometry(options.constraints, coords); !defined)
    return std::unexpected(std::move(defined.error()));
  auto surface = method.surface(request);
  if (!surface) return std::unexpected(std::move(surface.error()));
  const Molecule* molecule = request.molecule;
  if (molecule != nullptr && options.bonds.empty())
    for (size_t e = 0; e < molecule->graph.bond_count(); ++e) {
      const auto [a, b] = molecule->graph.endpoints(e);
      options.bonds.emplace_back(a, b);
    }
  auto r = minimize(*surface, request.elements, coords, options);
  if (!r || !check.enabled) return r;
  if (auto ok = check_minimum(*surface, request.elements, options, check, *r); !ok)
    return std::unexpected(std::move(ok.error()));
  return r;
}

std::expected<geometry::conformer::ConformerSearchResult, std::string> search_relaxed_conformers(
    const std::string& smiles, uint64_t n_samples, uint64_t seed, double rmsd_threshold, const methods::MethodEntry& method) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  std::vector<uint8_t> elements;
  int charge = 0;
  for (const auto& atom : molecule->graph.atoms()) {
    elements.push_back(atom.element);
    charge += atom.formal_charge;
  }
  auto surface = method.surface({&*molecule, elements, {charge, std::nullopt}});
  if (!surface) return std::unexpected(std::move(surface.error()));
  Options options;
  for (size_t e = 0; e < molecule->graph.bond_count(); ++e) {
    const auto [a, b] = molecule->graph.endpoints(e);
    options.bonds.emplace_back(a, b);
  }
  const double to_kcal = surface->unit.hartree_per_unit * base::platform::units::kHartreeToKcalMol;
  size_t unconverged = 0;
  const geometry::conformer::Relax relax =
      [&](std::span<const double> coords) -> std::expected<geometry::conformer::Relaxed, std::string> {
    auto r = minimize(*surface, elements, coords, options);
    if (!r) return std::unexpected(std::move(r.error()));
    if (!r->converged) ++unconverged;
    return geometry::conformer::Relaxed{std::move(r->coords), r->energy * to_kcal};
  };
  auto out = geometry::conformer::search_conformers(smiles, n_samples, seed, rmsd_threshold, relax);
  if (!out) return out;
  out->notes = {fmt::format(
      "Conformers are preconditioned with Monte Carlo torsion sampling + greedy torsion refinement, relaxed to a "
      "minimum of {} (geometry optimiser, default criteria), ranked by that energy, deduplicated by Kabsch-aligned "
      "RMSD threshold, and summarized as explicit RMSD clusters.",
      method.name)};
  if (unconverged > 0)
    out->notes.push_back(fmt::format("{} relaxation(s) stopped at 300 steps before meeting the criteria; those "
                                     "conformers are their last geometries.",
                                     unconverged));
  return out;
}

}  // namespace tessanor::dynamics::optimize
