#include "dynamics/optimize/optimize.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "base/platform/units.hpp"
#include <utility>

#include "forcefields/mmff94/mmff94_energy.hpp"
#include "base/platform/positions.hpp"
#include "forcefields/uff/uff_energy.hpp"
#include "geometry/conformer/search_entry.hpp"
#include "qm/dft/ks_fock.hpp"
#include "qm/hf/api.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn2.hpp"

namespace tessanor::dynamics::optimize {
namespace {

constexpr std::array<std::pair<std::string_view, Method>, 9> kMethods = {{
    {"uff", Method::Uff},
    {"mmff94", Method::Mmff94},
    {"mmff94s", Method::Mmff94s},
    {"gfn2", Method::Gfn2},
    {"gfn1", Method::Gfn1},
    {"xtb", Method::Xtb},
    {"pm3", Method::Pm3},
    {"hf3c", Method::Hf3c},
    {"dft", Method::Dft},
}};

// Kohn–Sham DFT reports eV of the library's CODATA 2018 hartree (units.hpp),
// not the tight-binding family's.
constexpr base::surface::EnergyUnit kKohnShamEv{"eV", 1.0 / base::platform::units::kHartreeToEv};
// PM3 reports eV of the rounded hartree its parameters were fitted with.
constexpr base::surface::EnergyUnit kPm3Ev{"eV", 1.0 / base::platform::units::kPm3HartreeToEv};

// Each method's record names its energy its own way.
double energy_of(const qm::xtb::gfn1::Gfn1Result& r) { return r.total_energy; }
double energy_of(const qm::dft::EnergyGradient& r) { return r.energy_ev; }
template <class R>
double energy_of(const R& r) {
  return r.energy;
}

// A quantum-chemical single point with its analytic gradient as a Surface:
// `solve(atoms, coords)` returns the method's record (energy, gradient in
// unit/Å, convergence). A cycle that does not converge is an error, never a
// step taken on an unconverged gradient.
template <class Solve>
base::surface::Surface single_point_surface(Method method, base::surface::EnergyUnit unit,
                                            std::span<const uint8_t> elements, std::string_view cycle, Solve solve) {
  return base::surface::Surface{
      std::string(method_name(method)), unit, true,
      [atoms = std::vector<uint8_t>(elements.begin(), elements.end()),
       not_converged = fmt::format("{} did not converge", cycle),
       solve](std::span<const double> coords, std::span<double> gradient) -> std::expected<double, std::string> {
        if (coords.size() != 3 * atoms.size() || gradient.size() != coords.size())
          return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), atoms.size()));
        auto r = solve(atoms, coords);
        if (!r) return std::unexpected(std::move(r.error()));
        if (!r->converged) return std::unexpected(not_converged);
        std::copy(r->gradient.begin(), r->gradient.end(), gradient.begin());
        return energy_of(*r);
      }};
}

}  // namespace

std::expected<Method, std::string> parse_method(std::string_view text) {
  std::string key;
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  for (size_t i = begin; i < end; ++i) {
    const char c = text[i];
    key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  for (const auto& [name, method] : kMethods)
    if (key == name) return method;
  return std::unexpected(
      fmt::format("unknown method '{}': use one of uff, mmff94, mmff94s, gfn2, gfn1, xtb, pm3, hf3c, dft", text));
}

std::string_view method_name(Method method) {
  for (const auto& [name, m] : kMethods)
    if (m == method) return name;
  return "?";
}

bool needs_smiles(Method method) {
  return method == Method::Uff || method == Method::Mmff94 || method == Method::Mmff94s;
}


std::expected<void, std::string> check_dft_method(std::string_view dft_method) {
  std::string key;
  for (const char c : dft_method) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  if (key == "pbe" || key == "svwn" || key == "lda") return {};
  return std::unexpected(fmt::format("dft_method: unknown functional '{}': use pbe, svwn or lda", dft_method));
}

std::expected<base::surface::Surface, std::string> method_surface(Method method, const Molecule* molecule,
                                                                  std::span<const uint8_t> elements,
                                                                  const qm::wavefunction::ChargeSpin& state,
                                                                  std::string_view dft_method) {
  switch (method) {
    case Method::Uff:
      if (molecule == nullptr) return std::unexpected("uff needs smiles=...");
      return uff_surface(*molecule);
    case Method::Mmff94:
    case Method::Mmff94s:
      if (molecule == nullptr) return std::unexpected(fmt::format("{} needs smiles=...", method_name(method)));
      return mmff94_surface(*molecule,
                            {.variant = method == Method::Mmff94s ? Mmff94Variant::Mmff94s : Mmff94Variant::Mmff94});
    case Method::Gfn2:
    case Method::Xtb:
      // "xtb" names the same GFN2-xTB solver.
      return single_point_surface(method, base::surface::kTightBindingEv, elements, "GFN2 single point",
                                  [state](std::span<const uint8_t> atoms, std::span<const double> coords) {
                                    return qm::xtb::gfn2::energy_and_gradient(
                                        atoms, base::platform::flat_to_positions(coords), state);
                                  });
    case Method::Gfn1:
      return single_point_surface(method, base::surface::kTightBindingEv, elements, "GFN1 single point",
                                  [state](std::span<const uint8_t> atoms, std::span<const double> coords) {
                                    return qm::xtb::gfn1::solve_gfn1(atoms, base::platform::flat_to_positions(coords),
                                                                     state, {.gradient = true});
                                  });
    case Method::Pm3:
      return single_point_surface(method, kPm3Ev, elements, "PM3 SCF",
                                  [state](std::span<const uint8_t> atoms, std::span<const double> coords) {
                                    return qm::pm3::energy_and_gradient(atoms, base::platform::flat_to_positions(coords),
                                                                        state);
                                  });
    case Method::Hf3c:
      return single_point_surface(method, base::surface::kHartree, elements, "HF-3c SCF",
                                  [state](std::span<const uint8_t> atoms, std::span<const double> coords) {
                                    return qm::hf::api::hf3c_energy_gradient(
                                        atoms, base::platform::flat_to_positions(coords), state);
                                  });
    case Method::Dft:
      if (auto ok = check_dft_method(dft_method); !ok) return std::unexpected(std::move(ok.error()));
      return single_point_surface(method, kKohnShamEv, elements, "Kohn-Sham SCF",
                                  [state, functional = std::string(dft_method)](std::span<const uint8_t> atoms,
                                                                                std::span<const double> coords) {
                                    return qm::dft::ks_energy_gradient(atoms, coords, functional, state);
                                  });
  }
  return std::unexpected(fmt::format("method '{}' has no surface", method_name(method)));
}

std::expected<OptimizeResult, std::string> optimize(Method method, const Molecule* molecule,
                                                    std::span<const uint8_t> elements, std::span<const double> coords,
                                                    const qm::wavefunction::ChargeSpin& state, Options options,
                                                    std::string_view dft_method) {
  auto surface = method_surface(method, molecule, elements, state, dft_method);
  if (!surface) return std::unexpected(std::move(surface.error()));
  if (molecule != nullptr && options.bonds.empty())
    for (size_t e = 0; e < molecule->graph.bond_count(); ++e) {
      const auto [a, b] = molecule->graph.endpoints(e);
      options.bonds.emplace_back(a, b);
    }
  return minimize(*surface, elements, coords, options);
}

std::expected<geometry::conformer::ConformerSearchResult, std::string> search_relaxed_conformers(
    const std::string& smiles, uint64_t n_samples, uint64_t seed, double rmsd_threshold, Method method) {
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  std::vector<uint8_t> elements;
  int charge = 0;
  for (const auto& atom : molecule->graph.atoms()) {
    elements.push_back(atom.element);
    charge += atom.formal_charge;
  }
  auto surface = method_surface(method, &*molecule, elements, {charge, std::nullopt});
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
  out->notes.insert(out->notes.begin(),
                    fmt::format("Conformers are preconditioned with Monte Carlo torsion sampling + greedy torsion "
                                "refinement, relaxed to a minimum of {} (geometry optimiser, default criteria), "
                                "ranked by that energy and merged into distinct minima.",
                                method_name(method)));
  if (unconverged > 0)
    out->notes.push_back(fmt::format("{} relaxation(s) stopped at 300 steps before meeting the criteria; those "
                                     "conformers are their last geometries.",
                                     unconverged));
  return out;
}

}  // namespace tessanor::dynamics::optimize
