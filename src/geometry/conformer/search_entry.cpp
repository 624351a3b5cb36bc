#include "geometry/conformer/search_entry.hpp"

#include <fmt/format.h>

#include <span>
#include <vector>

#include "base/platform/interrupt.hpp"
#include "chem/graph/molecule.hpp"
#include "forcefields/uff/uff_energy.hpp"
#include "geometry/conformer/driver.hpp"
#include "geometry/conformer/embed_entry.hpp"
#include "geometry/conformer/minima.hpp"
#include "geometry/distgeom/bounds/bounds.hpp"
#include "geometry/distgeom/bounds/matrix.hpp"
#include "geometry/distgeom/bounds_ff/bounds_ff.hpp"
#include "geometry/torsion_scan/torsion_scan.hpp"

namespace tessanor::geometry::conformer {
namespace {

constexpr uint64_t kSampleStream = 0x9e3779b97f4a7c15ULL;

torsion_scan::Coords to_single(const std::vector<double>& flat, size_t n) {
  torsion_scan::Coords x(static_cast<Eigen::Index>(n), 3);
  for (size_t k = 0; k < 3 * n; ++k) x.data()[k] = static_cast<float>(flat[k]);
  return x;
}

std::vector<double> to_double(const torsion_scan::Coords& x) {
  return std::vector<double>(x.data(), x.data() + x.size());
}

}  // namespace

std::expected<conformer::ConformerSearchResult, std::string> search_conformers(const std::string& smiles,
                                                                              uint64_t n_samples, uint64_t seed,
                                                                              double rmsd_threshold) {
  return search_conformers(smiles, n_samples, seed, rmsd_threshold, Relax{});
}

std::expected<conformer::ConformerSearchResult, std::string> search_conformers(const std::string& smiles,
                                                                              uint64_t n_samples, uint64_t seed,
                                                                              double rmsd_threshold,
                                                                              const Relax& relax) {
  if (n_samples == 0) return std::unexpected("n_samples must be > 0");
  if (!(rmsd_threshold > 0.0)) return std::unexpected("rmsd_threshold must be > 0");
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  const size_t n = molecule->graph.atom_count();
  // The bounds matrix below is as dense as the embedding's.
  if (n > conformer::kMaxEmbedAtoms) return std::unexpected(conformer::embedding_too_large(n));
  const auto torsions = torsion_scan::find_rotatable_torsions(*molecule);

  // Built once for all samples; whether smoothing succeeds does not matter to
  // a score that only ranks torsion moves.
  auto bounds = distgeom::bounds::matrix::build_bounds_matrix(*molecule, true);
  distgeom::bounds::triangle_smooth(bounds, 0.0);
  const conformer::ViolationScore score = [&bounds](const torsion_scan::Coords& x) {
    return distgeom::bounds_ff::distance_bounds_error(std::span<const float>(x.data(), static_cast<size_t>(x.size())),
                                                        3, bounds);
  };

  std::vector<conformer::ConformerEnsembleMember> kept;
  for (uint64_t i = 0; i < n_samples; ++i) {
    base::platform::check_interrupt();
    const uint64_t s = seed + i;
    const ConformerResult r = embed(smiles, s);
    if (r.error || r.coords.size() != 3 * n) continue;
    torsion_scan::Coords x = to_single(r.coords, n);
    if (!torsions.empty()) {
      base::platform::ChaCha12Rng rng(s ^ kSampleStream);
      conformer::refine_torsions(x, torsions, score, rng);
    }
    std::vector<double> c = to_double(x);
    if (relax) {
      auto relaxed = relax(c);
      if (!relaxed) continue;
      kept.push_back({s, std::nullopt, std::move(relaxed->coords), relaxed->energy_kcal_mol});
      continue;
    }
    const auto energy = uff_energy_of(*molecule, c);
    if (!energy) continue;
    kept.push_back({s, std::nullopt, std::move(c), *energy});
  }
  if (kept.empty()) return std::unexpected("failed to generate any valid conformers");

  if (relax) {
    auto out = conformer::merge_minima(std::move(kept), molecule->graph, rmsd_threshold, kSameMinimumEnergyWindow);
    out.rotatable_bonds = torsions.size();
    out.notes = {fmt::format(
        "{} relaxed samples are {} distinct minima: a minimum within {} Å heavy-atom RMSD (best over the molecule's "
        "symmetries) and {} kcal/mol of a lower one is that one.",
        out.generated, out.unique, rmsd_threshold, kSameMinimumEnergyWindow)};
    return out;
  }
  auto out = conformer::cluster_conformers(std::move(kept), rmsd_threshold);
  out.rotatable_bonds = torsions.size();
  out.notes = {
      "Conformers are preconditioned with Monte Carlo torsion sampling + greedy torsion refinement, ranked by UFF "
      "energy, deduplicated by Kabsch-aligned RMSD threshold, and summarized as explicit RMSD clusters."};
  return out;
}

}  // namespace tessanor::geometry::conformer
