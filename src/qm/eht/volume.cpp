/*
 * Samples one molecular orbital on a regular grid around the atoms. orbital_grid checks its input,
 * has grid_dims size the box, lets prepare fold the chosen coefficient column into per-atom terms,
 * and then calls orbital_value for each point. Grid geometry is in ångström but basis centres are
 * in bohr, so points are converted just before evaluation. Once the parallel loop starts, the
 * prepared blocks are read and not changed.
 */
#include "qm/eht/volume.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"

namespace tessanor::qm::eht::volume {
namespace {

// exp(−200) is below 1e-86: a primitive this far out cannot change a value
// that is stored in single precision.
constexpr double kExpCutoff = 200.0;
// Highest Cartesian power per axis. The power tables in orbital_value spell out kMaxPower + 1
// entries, so raising this without extending them would leave the new entries zero.
constexpr unsigned kMaxPower = 2;

struct Term {
  double weight;  // c_μ · c_p · w_t · N(α_p; t)
  size_t alpha;   // index into the atom's exponent list
  uint8_t lx, ly, lz;
};

// The basis functions of one atom, flattened into terms that share the
// atom's distinct exponents (s and p shells usually use the same ones).
struct AtomBlock {
  Vec3 center{};  // bohr
  std::vector<double> alphas;
  double alpha_min = std::numeric_limits<double>::infinity();
  std::vector<Term> terms;
};

// Opens a block whenever atom_index differs from the previous function's, so exponents are shared
// only between adjacent functions of an atom. The caller must have checked that there is a row per
// function and that mo_index lies inside each row.
std::vector<AtomBlock> prepare(std::span<const EhtBasisFunction> basis,
                               std::span<const std::vector<double>> coefficients, size_t mo_index) {
  std::vector<AtomBlock> blocks;
  for (size_t mu = 0; mu < basis.size(); ++mu) {
    const EhtBasisFunction& f = basis[mu];
    if (mu == 0 || basis[mu - 1].atom_index != f.atom_index) {
      blocks.emplace_back();
      blocks.back().center = f.center;
    }
    AtomBlock& b = blocks.back();
    const double c_mu = coefficients[mu][mo_index];
    const wavefunction::sto_ng::Contraction c = contraction(f);
    const size_t np = c.alpha.size();
    for (size_t p = 0; p < np; ++p) {
      const double alpha = c.alpha[p];
      // Only exactly equal exponents are merged. On a miss, the index taken before push_back is
      // the old size, which is the slot the new exponent fills.
      auto it = std::ranges::find(b.alphas, alpha);
      const auto a_idx = static_cast<size_t>(it - b.alphas.begin());
      if (it == b.alphas.end()) b.alphas.push_back(alpha);
      b.alpha_min = std::min(b.alpha_min, alpha);
      for (size_t t = 0; t < c.terms.size(); ++t) {
        const wavefunction::sto_ng::CartesianTerm& term = c.terms[t];
        // Higher powers would index past the tables in orbital_value.
        if (term.i > kMaxPower || term.j > kMaxPower || term.k > kMaxPower) continue;
        // norm holds one row of np values per Cartesian term: with np = 3, term 1 and primitive 2
        // read entry 5.
        b.terms.push_back({c_mu * c.coefficient[p] * term.coefficient * c.norm[t * np + p], a_idx, term.i, term.j,
                           term.k});
      }
    }
  }
  return blocks;
}

// r is in bohr. exps is scratch owned by the caller, so its storage is reused from point to point;
// its contents are rewritten for each atom that is not skipped.
double orbital_value(const std::vector<AtomBlock>& blocks, const Vec3& r, std::vector<double>& exps) {
  double psi = 0.0;
  for (const AtomBlock& b : blocks) {
    const double dx = r[0] - b.center[0], dy = r[1] - b.center[1], dz = r[2] - b.center[2];
    const double d2 = dx * dx + dy * dy + dz * dz;
    // If the smallest exponent is past the cutoff, so are the others: alpha_min = 0.5 at 21 bohr
    // gives 0.5 · 441 = 220.5, and the atom is skipped.
    if (b.terms.empty() || b.alpha_min * d2 > kExpCutoff) continue;
    exps.resize(b.alphas.size());
    for (size_t k = 0; k < b.alphas.size(); ++k) {
      const double x = b.alphas[k] * d2;
      exps[k] = x > kExpCutoff ? 0.0 : std::exp(-x);
    }
    const double px[kMaxPower + 1] = {1.0, dx, dx * dx};
    const double py[kMaxPower + 1] = {1.0, dy, dy * dy};
    const double pz[kMaxPower + 1] = {1.0, dz, dz * dz};
    for (const Term& t : b.terms) psi += t.weight * exps[t.alpha] * px[t.lx] * py[t.ly] * pz[t.lz];
  }
  return psi;
}

}  // namespace

std::expected<std::array<size_t, 3>, std::string> grid_dims(std::span<const Vec3> positions, double spacing,
                                                            double padding) {
  if (!(std::isfinite(spacing) && spacing > 0.0))
    return std::unexpected(fmt::format("spacing must be positive and finite, got {}", spacing));
  if (!std::isfinite(padding)) return std::unexpected(fmt::format("padding must be finite, got {}", padding));
  if (positions.empty()) return std::unexpected("orbital grid needs at least one atom");
  Vec3 lo, hi;
  lo.fill(std::numeric_limits<double>::max());
  hi.fill(-std::numeric_limits<double>::max());
  for (const Vec3& p : positions) {
    for (int d = 0; d < 3; ++d) {
      if (!std::isfinite(p[d])) return std::unexpected("Atom positions must be finite numbers");
      lo[d] = std::min(lo[d], p[d]);
      hi[d] = std::max(hi[d], p[d]);
    }
  }
  std::array<double, 3> n{};
  // Counts stay in double until the limit is checked, since a huge one would not fit an integer.
  // Atoms spanning 1.5 Å with padding 3 and spacing 0.4 give ⌈7.5/0.4⌉ + 1 = 20 points; a padding
  // negative enough to shrink the box away leaves one.
  for (int d = 0; d < 3; ++d) n[d] = std::max(std::ceil((hi[d] - lo[d] + 2.0 * padding) / spacing), 0.0) + 1.0;
  // An infinite or NaN count fails the comparison below as well.
  const double total = n[0] * n[1] * n[2];
  if (!(total <= kMaxGridPoints))
    return std::unexpected(fmt::format("orbital grid of {:.0f} x {:.0f} x {:.0f} points exceeds the limit of {:.0f} "
                                       "points; use a larger spacing",
                                       n[0], n[1], n[2], kMaxGridPoints));
  // Each count is at least 1, so a product within the limit bounds every factor too.
  return std::array<size_t, 3>{static_cast<size_t>(n[0]), static_cast<size_t>(n[1]), static_cast<size_t>(n[2])};
}

std::expected<VolumetricGrid, std::string> orbital_grid(std::span<const EhtBasisFunction> basis,
                                                        std::span<const std::vector<double>> coefficients,
                                                        size_t mo_index, std::span<const Vec3> positions,
                                                        double spacing, double padding) {
  if (coefficients.size() != basis.size())
    return std::unexpected(fmt::format("coefficient rows ({}) do not match the basis ({} functions)",
                                       coefficients.size(), basis.size()));
  const size_t n_mo = coefficients.empty() ? 0 : coefficients.front().size();
  for (const auto& row : coefficients)
    if (row.size() != n_mo) return std::unexpected("coefficient rows differ in length");
  if (mo_index >= n_mo)
    return std::unexpected(fmt::format("mo_index {} is out of range for {} molecular orbitals", mo_index, n_mo));
  auto dims = grid_dims(positions, spacing, padding);
  if (!dims) return std::unexpected(dims.error());

  VolumetricGrid g;
  g.dims = *dims;
  g.spacing = spacing;
  // The box is the one grid_dims measured (all positions finite there).
  g.origin.fill(std::numeric_limits<double>::max());
  for (const Vec3& p : positions)
    for (int d = 0; d < 3; ++d) g.origin[d] = std::min(g.origin[d], p[d]);
  for (int d = 0; d < 3; ++d) g.origin[d] -= padding;

  const auto [nx, ny, nz] = g.dims;
  g.values.assign(nx * ny * nz, 0.0f);  // ≤ kMaxGridPoints, checked above
  const std::vector<AtomBlock> blocks = prepare(basis, coefficients, mo_index);

  // Each point is evaluated on its own, so slabs can run on any thread.
  base::platform::parallel_for(nx, 1, [&](size_t ix) {
    // One scratch vector per slab, so concurrent slabs do not share it.
    std::vector<double> exps;
    for (size_t iy = 0; iy < ny; ++iy) {
      for (size_t iz = 0; iz < nz; ++iz) {
        const Vec3 r = {(g.origin[0] + spacing * static_cast<double>(ix)) * base::platform::units::kEhtAngstromToBohr,
                        (g.origin[1] + spacing * static_cast<double>(iy)) * base::platform::units::kEhtAngstromToBohr,
                        (g.origin[2] + spacing * static_cast<double>(iz)) * base::platform::units::kEhtAngstromToBohr};
        // With ny = 4 and nz = 5, point (2, 1, 3) lands at (2·4 + 1)·5 + 3 = 48. A slab covers ny
        // · nz consecutive values, so no two threads write the same one.
        g.values[(ix * ny + iy) * nz + iz] = static_cast<float>(orbital_value(blocks, r, exps));
      }
    }
  });
  return g;
}

}  // namespace tessanor::qm::eht::volume
