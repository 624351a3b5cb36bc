/*
 * Sums charge times position along each axis and converts the sum to debye. The EHT path rebuilds
 * the overlap from the elements and positions, forms a density from the given coefficients and
 * reduces it to Mulliken populations, so the coefficients must belong to that same geometry and
 * basis order.
 */
#include "properties/dipole/dipole.hpp"

#include <cmath>
#include <stdexcept>

#include "base/elements/elements.hpp"
#include "base/platform/units.hpp"
#include "properties/population/population.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::properties::dipole {
namespace {

// Applied after summation.
using base::platform::units::kDebyePerElectronAngstrom;

std::array<double, 3> scaled(const std::array<double, 3>& v) {
  return {v[0] * kDebyePerElectronAngstrom, v[1] * kDebyePerElectronAngstrom, v[2] * kDebyePerElectronAngstrom};
}

}  // namespace

DipoleResult dipole_from_charges(std::span<const double> charges, std::span<const Vec3> positions) {
  // Surplus positions are ignored, but too few would make the loop read past the end of the span.
  if (positions.size() < charges.size()) throw std::invalid_argument("dipole: fewer positions than charges");
  std::array<double, 3> s{0.0, 0.0, 0.0};
  for (size_t i = 0; i < charges.size(); ++i)
    for (int d = 0; d < 3; ++d) s[d] += charges[i] * positions[i][d];
  DipoleResult r;
  r.vector = scaled(s);
  // Taken from the scaled vector, so it is already in debye and must not be converted again.
  r.magnitude = std::sqrt(r.vector[0] * r.vector[0] + r.vector[1] * r.vector[1] + r.vector[2] * r.vector[2]);
  return r;
}

DipoleResult compute_dipole(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                            const std::vector<std::vector<double>>& coefficients, size_t n_electrons) {
  const population::EhtFrame frame = population::eht_frame(elements, positions);
  const Eigen::MatrixXd p = population::density_matrix(coefficients, coefficients.size(), n_electrons);
  const auto m = qm::wavefunction::mulliken_populations(p, frame.overlap, frame.function_atoms, elements.size());

  std::vector<double> q(elements.size());
  std::array<double, 3> nuclear{0.0, 0.0, 0.0}, electronic{0.0, 0.0, 0.0};
  for (size_t a = 0; a < elements.size(); ++a) {
    const double core = base::elements::valence_electrons(elements[a]);
    // A valence core of 4 with a population of 3.8 gives a net charge of +0.2.
    q[a] = core - m.atom_populations[a];
    for (int d = 0; d < 3; ++d) {
      nuclear[d] += core * positions[a][d];
      // Subtracted because electrons are negative; the two parts therefore add up to the total
      // vector, apart from rounding.
      electronic[d] -= m.atom_populations[a] * positions[a][d];
    }
  }
  DipoleResult r = dipole_from_charges(q, positions);
  r.nuclear_dipole = scaled(nuclear);
  r.electronic_dipole = scaled(electronic);
  return r;
}

}  // namespace tessanor::properties::dipole
