// The body of the Python function stereo_analysis: parse, then analyse.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "chem/stereo/stereo.hpp"

namespace tessanor::chem::stereo {

std::expected<stereo::StereoAnalysis, std::string> stereo_analysis(std::string_view smiles,
                                                                    std::span<const double> coords) {
  auto mol = Molecule::from_smiles(smiles);
  if (!mol) return std::unexpected(std::move(mol.error()));
  if (coords.size() % 3 != 0) return std::unexpected(std::string(kCoordsMultipleOf3));
  // A partial or overlong list would label the centres of another geometry.
  if (!coords.empty() && coords.size() / 3 != mol->graph.atom_count())
    return std::unexpected(fmt::format("coords length {} != 3 * {} atoms = {}", coords.size(), mol->graph.atom_count(),
                                       3 * mol->graph.atom_count()));
  const std::vector<Vec3> positions = base::platform::flat_to_positions(coords);
  return stereo::analyze_stereo(mol->graph, positions);
}

}  // namespace tessanor::chem::stereo
