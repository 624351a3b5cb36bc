// GFN2 occupation, packing and halogen-bond routines.
#include "qm/xtb/gfn2_occupation.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace tessanor::qm::xtb::gfn2 {
namespace {

constexpr int kMaxNewtonPasses = 200;
constexpr double kCountTolerance = 1.4901161193847656e-8;  // √ε of f64
constexpr double kTinyDerivative = 1.4916681462400413e-154;  // √ of the smallest normal f64
// Beyond this reduced energy an orbital is taken as exactly empty.
constexpr double kEmptyAbove = 50.0;

double distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

struct HalogenDonor {
  double strength;
  double radius;  // Å
};

// Halogen-bond correction of GFN2-xTB (Bannwarth, Ehlert, Grimme, J. Chem.
// Theory Comput. 15, 1652 (2019)), donor strengths and radii.
const HalogenDonor* donor(uint8_t z) {
  static constexpr HalogenDonor kCl{0.005, 1.75}, kBr{0.01, 1.85}, kI{0.015, 1.98};
  switch (z) {
    case 17: return &kCl;
    case 35: return &kBr;
    case 53: return &kI;
    default: return nullptr;
  }
}

double acceptor_radius(uint8_t z) {  // Å, 0 for a non-acceptor
  switch (z) {
    case 7: return 1.55;
    case 8: return 1.52;
    case 16: return 1.8;
    default: return 0.0;
  }
}

}  // namespace

FermiOccupations fermi_occupations(double n_target, std::span<const double> energies) {
  FermiOccupations out;
  const size_t count = energies.size();
  if (count == 0) return out;
  // ⌊n_target⌋ through a guarded conversion: a negative or non-finite target
  // starts at the lowest orbital, a huge one at the highest.
  const double floor_target = std::floor(n_target);
  const size_t h = floor_target >= 1.0 ? static_cast<size_t>(std::min(floor_target, static_cast<double>(count)))
                                       : 0;
  const size_t lo = h == 0 ? 0 : h - 1;
  double mu = 0.5 * (energies[lo] + energies[std::min(count - 1, h)]);
  out.occupations.assign(count, 0.0);
  // Newton alone can jump past every level (a step cut to 1 Eh across a gap
  // of a few kT) and then stall where the count no longer changes, leaving a
  // wrong electron count. A bracket around the root, 1 Eh (≈ 1000 kT) beyond
  // the extreme levels, turns such steps into bisections.
  double mu_low = 0.0, mu_high = 0.0;
  bool bracketed = false;
  for (const double e : energies) {
    if (std::isnan(e)) continue;
    mu_low = bracketed ? std::min(mu_low, e) : e;
    mu_high = bracketed ? std::max(mu_high, e) : e;
    bracketed = true;
  }
  mu_low -= 1.0;
  mu_high += 1.0;
  bracketed = bracketed && n_target > 0.0 && n_target < static_cast<double>(count) && std::isfinite(mu_low) &&
              std::isfinite(mu_high);
  for (int pass = 0; pass < kMaxNewtonPasses; ++pass) {
    double n = 0.0, dn = 0.0;
    for (size_t k = 0; k < count; ++k) {
      const double x = (energies[k] - mu) / kFermiKt;
      if (x < kEmptyAbove) {
        const double ex = std::exp(x);
        out.occupations[k] = 1.0 / (1.0 + ex);
        n += out.occupations[k];
        dn += ex / ((1.0 + ex) * (1.0 + ex) * kFermiKt);
      } else {
        out.occupations[k] = 0.0;
      }
    }
    if (std::abs(n_target - n) <= kCountTolerance || pass == kMaxNewtonPasses - 1) break;
    if (n < n_target)
      mu_low = std::max(mu_low, mu);
    else
      mu_high = std::min(mu_high, mu);
    double next = mu;
    if (dn > kTinyDerivative) next = mu + std::clamp((n_target - n) / dn, -1.0, 1.0);
    if (bracketed && !(next > mu_low && next < mu_high)) next = 0.5 * (mu_low + mu_high);
    mu = next;
  }
  double s = 0.0;
  for (const double f : out.occupations)
    if (f > 1e-15 && 1.0 - f > 1e-15) s += f * std::log(f) + (1.0 - f) * std::log(1.0 - f);
  out.entropy_term = 2.0 * kFermiKt * s;
  return out;
}

// Occupations per spatial orbital (0 … 2) and the entropy term. A closed
// shell smears both spins alike; an open one smears the alpha and beta
// counts separately over the same orbital energies and adds them, the
// entropy term being the mean of the two (each is twice one spin's).
FermiOccupations spin_occupations(const wavefunction::ElectronCount& count, std::span<const double> energies) {
  if (count.unpaired == 0) {
    FermiOccupations occ = fermi_occupations(static_cast<double>(count.electrons) / 2.0, energies);
    for (double& f : occ.occupations) f *= 2.0;
    return occ;
  }
  FermiOccupations alpha = fermi_occupations(static_cast<double>(count.alpha()), energies);
  const FermiOccupations beta = fermi_occupations(static_cast<double>(count.beta()), energies);
  for (size_t k = 0; k < alpha.occupations.size(); ++k) alpha.occupations[k] += beta.occupations[k];
  alpha.entropy_term = 0.5 * (alpha.entropy_term + beta.entropy_term);
  return alpha;
}

std::vector<double> pack_multipole_vector(size_t capacity_hint, std::span<const double> charges,
                                          std::span<const Vec3> dipoles,
                                          std::span<const std::array<double, 6>> quadrupoles) {
  std::vector<double> v;
  v.reserve(std::max(capacity_hint, charges.size() + 3 * dipoles.size() + 6 * quadrupoles.size()));
  v.insert(v.end(), charges.begin(), charges.end());
  for (const Vec3& d : dipoles) v.insert(v.end(), d.begin(), d.end());
  for (const auto& q : quadrupoles) v.insert(v.end(), q.begin(), q.end());
  return v;
}

namespace {

// The atom closest to x (the halogen's bonded partner, which sets the angle
// of the halogen bond) and its distance; (n, 0) for a lone atom.
std::pair<size_t, double> nearest_atom(std::span<const Vec3> positions, size_t x) {
  const size_t n = positions.size();
  size_t partner = n;
  double nearest = 0.0;
  for (size_t b = 0; b < n; ++b) {
    if (b == x) continue;
    const double r = distance(positions[x], positions[b]);
    if (partner == n || r < nearest) {
      partner = b;
      nearest = r;
    }
  }
  return {partner, nearest};
}

}  // namespace

double halogen_bond_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  if (elements.size() != positions.size()) throw std::invalid_argument("one position per element required");
  const size_t n = elements.size();
  double e = 0.0;
  for (size_t x = 0; x < n; ++x) {
    const HalogenDonor* d = donor(elements[x]);
    if (d == nullptr) continue;
    const auto [partner, nearest] = nearest_atom(positions, x);
    for (size_t y = 0; y < n; ++y) {
      const double ry = acceptor_radius(elements[y]);
      if (y == x || ry == 0.0) continue;
      const double dist = distance(positions[x], positions[y]);
      if (!(dist <= 4.0)) continue;
      const double r0 = d->radius + ry;
      double angular = 1.0;
      if (partner != n && dist > 0.01 && nearest > 0.01) {
        const Vec3& px = positions[x];
        const Vec3& py = positions[y];
        const Vec3& pb = positions[partner];
        const double dot = (px[0] - py[0]) * (px[0] - pb[0]) + (px[1] - py[1]) * (px[1] - pb[1]) +
                           (px[2] - py[2]) * (px[2] - pb[2]);
        const double cos_theta = -dot / (dist * nearest);
        angular = cos_theta * cos_theta;
      }
      e += d->strength * angular * (-1.0 / (1.0 + std::exp(-20.0 * (dist / r0 - 1.0)))) *
           std::exp(-2.0 * (dist - r0) * (dist - r0));
    }
  }
  return e;
}

std::vector<double> halogen_bond_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  if (elements.size() != positions.size()) throw std::invalid_argument("one position per element required");
  const size_t n = elements.size();
  std::vector<double> g(3 * n, 0.0);
  for (size_t x = 0; x < n; ++x) {
    const HalogenDonor* d = donor(elements[x]);
    if (d == nullptr) continue;
    const auto [partner, nearest] = nearest_atom(positions, x);
    for (size_t y = 0; y < n; ++y) {
      const double ry = acceptor_radius(elements[y]);
      if (y == x || ry == 0.0) continue;
      const double dist = distance(positions[x], positions[y]);
      if (!(dist <= 4.0)) continue;
      const double r0 = d->radius + ry;
      // E = k·cos²θ·F(d), F = −L·G with L the Fermi switch and G the Gaussian.
      const double ex = std::exp(-20.0 * (dist / r0 - 1.0));
      const double l = 1.0 / (1.0 + ex);
      const double gauss = std::exp(-2.0 * (dist - r0) * (dist - r0));
      const double f = -l * gauss;
      const double df = -(l * l * ex * (20.0 / r0) * gauss + l * (-4.0 * (dist - r0)) * gauss);
      Vec3 u{}, v{};
      for (size_t c = 0; c < 3; ++c) u[c] = positions[x][c] - positions[y][c];
      double angular = 1.0;
      Vec3 dcu{}, dcv{};
      if (partner != n && dist > 0.01 && nearest > 0.01) {
        for (size_t c = 0; c < 3; ++c) v[c] = positions[x][c] - positions[partner][c];
        const double dot = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
        const double cos_theta = -dot / (dist * nearest);
        angular = cos_theta * cos_theta;
        for (size_t c = 0; c < 3; ++c) {
          dcu[c] = 2.0 * cos_theta * (-v[c] / (dist * nearest) - cos_theta * u[c] / (dist * dist));
          dcv[c] = 2.0 * cos_theta * (-u[c] / (dist * nearest) - cos_theta * v[c] / (nearest * nearest));
        }
      }
      for (size_t c = 0; c < 3; ++c) {
        const double gu = d->strength * (dcu[c] * f + angular * df * u[c] / dist);
        const double gv = d->strength * dcv[c] * f;
        g[3 * x + c] += gu + gv;
        g[3 * y + c] -= gu;
        if (partner != n) g[3 * partner + c] -= gv;
      }
    }
  }
  return g;
}

}  // namespace tessanor::qm::xtb::gfn2
