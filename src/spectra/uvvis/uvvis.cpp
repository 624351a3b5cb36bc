#include "spectra/uvvis/uvvis.hpp"
#include "spectra/uvvis/uvvis_detail.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/numfmt.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"
#include "base/platform/units.hpp"
#include "properties/population/population.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::spectra::uvvis {
namespace {

constexpr double kSqrtTwoPi = 2.5066282746310002;
constexpr double kPi = 3.141592653589793;
constexpr double kNmEv = 1239.841984;    // hc in eV·nm
constexpr double kMolarPerF = 28700.0;   // ε_peak per unit oscillator strength
constexpr size_t kMaxPeaks = 24;
constexpr size_t kMaxExcitations = 50;
constexpr size_t kGridGrain = 64;
// exp(−x) is exactly +0 beyond x ≈ 745.13.
constexpr double kExpUnderflow = 746.0;

Eigen::Index idx(size_t i) { return static_cast<Eigen::Index>(i); }

// NaN counts as the floor value, as max() of the Parts does.
double at_least(double x, double floor) { return x > floor ? x : floor; }

// n = max(n_points, 2) energies from e_min in steps of
// max(e_max − e_min, 1e-6) / (n − 1).
std::vector<double> spectrum_grid(uint64_t n_points, double e_min, double e_max) {
  const size_t n = static_cast<size_t>(std::max<uint64_t>(n_points, 2));
  const double step = at_least(e_max - e_min, 1e-6) / static_cast<double>(n - 1);
  std::vector<double> grid(n);
  for (size_t g = 0; g < n; ++g) grid[g] = e_min + static_cast<double>(g) * step;
  return grid;
}

struct Line {
  double center;  // eV
  double height;  // area of the line
};

// Adds height × norm × exp(−(E_g − centre)² / (2 w²)) for g in [g0, g1) of a
// uniform grid. One exponential at the point nearest the centre, then the
// ratio of neighbouring values, itself updated by a constant factor, walks
// outwards: three exponentials per block instead of one per point, with a
// relative deviation from the direct formula of about 1e-13 over a block.
void add_gaussian_block(std::span<const double> grid, double step, size_t g0, size_t g1, double centre, double scale,
                        double w2, std::span<double> sum) {
  const double at = (centre - grid[0]) / step;
  size_t a = g0;
  if (at >= static_cast<double>(g1 - 1))
    a = g1 - 1;
  else if (at > static_cast<double>(g0))
    a = static_cast<size_t>(std::lround(at));
  const double da = grid[a] - centre;
  const double xa = 0.5 * da * da / w2;
  // The nearest point is past the underflow of exp: so is the whole block.
  if (xa > kExpUnderflow) return;
  const double va = std::exp(-xa);
  sum[a - g0] += scale * va;
  const double q = std::exp(-step * step / w2);  // ratio of successive ratios
  double v = va, r = std::exp(-(2.0 * da * step + step * step) / (2.0 * w2));
  for (size_t g = a + 1; g < g1 && v > 0.0; ++g) {
    v *= r;
    r *= q;
    sum[g - g0] += scale * v;
  }
  v = va;
  r = std::exp((2.0 * da * step - step * step) / (2.0 * w2));
  for (size_t g = a; g > g0 && v > 0.0; --g) {
    v *= r;
    r *= q;
    sum[g - 1 - g0] += scale * v;
  }
}

// Σ over lines (in their order, from +0) of height × a unit-area line of
// width `width` at every grid energy; blocks of the grid run on the pool and
// every value sums the lines in the same order, whatever the thread count.
std::vector<double> broaden(std::span<const double> grid, std::span<const Line> lines, double width,
                            SpectrumBroadening shape) {
  std::vector<double> out(grid.size(), 0.0);
  if (grid.size() < 2) return out;
  const double step = grid[1] - grid[0];
  const double norm = 1.0 / (width * kSqrtTwoPi);
  const double w2 = width * width;
  base::platform::parallel_for(base::platform::chunk_count(grid.size(), kGridGrain), 1, [&](size_t block) {
    const size_t g0 = block * kGridGrain, g1 = std::min(grid.size(), g0 + kGridGrain);
    const std::span<double> sum(out.data() + g0, g1 - g0);
    for (const Line& l : lines) {
      if (shape == SpectrumBroadening::Gaussian) {
        add_gaussian_block(grid, step, g0, g1, l.center, l.height * norm, w2, sum);
      } else {
        for (size_t g = g0; g < g1; ++g) {
          const double d = grid[g] - l.center;
          sum[g - g0] += l.height * width / (kPi * (d * d + w2));
        }
      }
    }
  });
  return out;
}

// Consecutive basis functions of one EHT orbital of one atom (one s, three p
// or five d): [start[k], start[k + 1]).
std::vector<size_t> shell_starts(std::span<const qm::eht::EhtBasisFunction> basis) {
  std::vector<size_t> start;
  for (size_t mu = 0; mu < basis.size(); ++mu)
    if (mu == 0 || basis[mu].atom_index != basis[mu - 1].atom_index || basis[mu].l != basis[mu - 1].l ||
        basis[mu].n != basis[mu - 1].n)
      start.push_back(mu);
  start.push_back(basis.size());
  return start;
}

template <class T, class Key>
void sort_descending(std::vector<T>& v, Key key) {
  std::stable_sort(v.begin(), v.end(),
                   [&](const T& a, const T& b) { return base::platform::nan_last_less(-key(a), -key(b)); });
}

}  // namespace

std::string_view to_string(SpectrumBroadening b) {
  return b == SpectrumBroadening::Lorentzian ? "Lorentzian" : "Gaussian";
}

SpectrumBroadening parse_broadening(std::string_view text) {
  return text == "lorentzian" || text == "Lorentzian" ? SpectrumBroadening::Lorentzian : SpectrumBroadening::Gaussian;
}

std::expected<void, std::string> check_spectrum_arguments(uint64_t n_points, double e_min, double e_max) {
  if (n_points > kMaxSpectrumPoints)
    return std::unexpected(fmt::format("n_points {} exceeds the limit of {}", n_points, kMaxSpectrumPoints));
  if (!std::isfinite(e_min) || !std::isfinite(e_max)) return std::unexpected("e_min and e_max must be finite");
  return {};
}

std::expected<UvVisSpectrum, std::string> uvvis_spectrum(std::span<const uint8_t> elements,
                                                         std::span<const Vec3> positions, uint64_t n_points,
                                                         double sigma, double e_min, double e_max) {
  if (auto ok = check_spectrum_arguments(n_points, e_min, e_max); !ok) return std::unexpected(ok.error());
  auto eht = qm::eht::solve_eht(elements, positions);
  if (!eht) return std::unexpected(std::move(eht.error()));

  UvVisSpectrum r;
  r.energies_ev = spectrum_grid(n_points, e_min, e_max);
  r.sigma = sigma;
  r.notes = {"Exploratory UV-Vis-like spectrum from EHT MO energy differences and coefficient-overlap intensity "
             "proxy.",
             "This is a qualitative visualization aid, not a calibrated excited-state method (no CI/TDDFT)."};

  const size_t n_orb = eht->energies.size();
  const auto basis = qm::eht::build_basis(elements, positions);
  const std::vector<size_t> shells = shell_starts(basis);
  const Eigen::MatrixXd c = properties::population::coefficient_matrix(eht->coefficients, eht->coefficients.size());
  std::vector<Line> lines;
  if (eht->lumo_index < n_orb) {
    for (size_t i = 0; i <= eht->homo_index; ++i) {
      base::platform::check_interrupt();
      for (size_t a = eht->lumo_index; a < n_orb; ++a) {
        const double de = eht->energies[a] - eht->energies[i];
        if (de <= 1e-6) continue;
        // Summed within a shell before the absolute value: the number does
        // not change when the molecule is rotated.
        double s = 0.0;
        for (size_t k = 0; k + 1 < shells.size(); ++k) {
          double shell = 0.0;
          for (size_t mu = shells[k]; mu < shells[k + 1]; ++mu) shell += c(idx(mu), idx(i)) * c(idx(mu), idx(a));
          s += std::abs(shell);
        }
        const double f = s * s;
        if (f <= 1e-12) continue;
        if (r.peaks.size() < kMaxPeaks) r.peaks.push_back({de, kNmEv / de, f, i, a});
        lines.push_back({de, f});
      }
    }
  }
  r.intensities = broaden(r.energies_ev, lines, at_least(sigma, 1e-6), SpectrumBroadening::Gaussian);
  sort_descending(r.peaks, [](const UvVisPeak& p) { return p.intensity; });
  return r;
}

namespace detail {

std::vector<StdaExcitation> stda_excitations(const qm::eht::EhtResult& eht, const properties::population::EhtFrame& frame,
                                             double limit) {
  const size_t n_orb = eht.energies.size();
  const size_t n_occ = eht.n_electrons / 2;
  // Mulliken transition charges q_b = ½ (C_bi (SC)_ba + C_ba (SC)_bi) sum to
  // (CᵀSC)_ia = 0, so μ = Σ q_b R_b does not depend on the origin.
  const Eigen::MatrixXd c = properties::population::coefficient_matrix(eht.coefficients, eht.coefficients.size());
  const Eigen::MatrixXd sc = frame.overlap * c;
  const size_t n_basis = frame.basis.size();
  std::vector<StdaExcitation> out;
  for (size_t i = 0; i < n_occ; ++i) {
    base::platform::check_interrupt();
    for (size_t a = n_occ; a < n_orb; ++a) {
      const double de = eht.energies[a] - eht.energies[i];
      if (!(de > 0.01 && de <= limit)) continue;
      Vec3 mu{0.0, 0.0, 0.0};
      for (size_t b = 0; b < n_basis; ++b) {
        const double q = 0.5 * (c(idx(b), idx(i)) * sc(idx(b), idx(a)) + c(idx(b), idx(a)) * sc(idx(b), idx(i)));
        if (std::abs(q) < 1e-12) continue;
        for (int d = 0; d < 3; ++d) mu[d] += q * frame.basis[b].center[d];
      }
      const double norm = std::sqrt(mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]);
      const double f = (2.0 / 3.0) * (de / base::platform::units::kOscillatorStrengthHartreeToEv) * norm * norm;
      if (f < 1e-8) continue;
      // The record's transition dipole scales the e·bohr moment by the e·Å factor.
      out.push_back({de, kNmEv / de, f, i, a, base::platform::units::kDebyePerElectronAngstrom * norm});
    }
  }
  return out;
}

}  // namespace detail

std::expected<StdaUvVisSpectrum, std::string> stda_uvvis(std::span<const uint8_t> elements,
                                                         std::span<const Vec3> positions, uint64_t n_points,
                                                         SpectrumBroadening broadening, double sigma, double e_min,
                                                         double e_max, int64_t charge) {
  if (auto ok = check_spectrum_arguments(n_points, e_min, e_max); !ok) return std::unexpected(ok.error());
  auto eht = qm::eht::solve_eht(elements, positions, std::nullopt, charge);
  if (!eht) return std::unexpected(std::move(eht.error()));
  const size_t n_orb = eht->energies.size();
  const size_t n_occ = eht->n_electrons / 2;
  if (eht->n_electrons < 2 || n_occ >= n_orb) return std::unexpected("No occupied or virtual orbitals for sTDA");

  StdaUvVisSpectrum r;
  r.energies_ev = spectrum_grid(n_points, e_min, e_max);
  r.wavelengths_nm.resize(r.energies_ev.size());
  for (size_t g = 0; g < r.energies_ev.size(); ++g)
    r.wavelengths_nm[g] = r.energies_ev[g] > 0.01 ? kNmEv / r.energies_ev[g] : 0.0;
  r.sigma = sigma;
  r.broadening = broadening;
  r.notes = {fmt::format("sTDA UV-Vis spectrum using internally consistent EHT MO transitions with {} broadening "
                         "(σ = {} eV).",
                         to_string(broadening), base::platform::shortest(sigma)),
             "Oscillator strengths derive from AO-center transition dipoles in a one-center approximation; deep-UV "
             "bands are more reliable than visible-edge intensities.",
             "Molar absorptivity (ε) values are semi-quantitative; use for trend analysis and peak identification."};

  const properties::population::EhtFrame frame = properties::population::eht_frame(elements, positions);
  r.excitations = detail::stda_excitations(*eht, frame, e_max + 2.0 * sigma);
  std::vector<Line> lines;
  lines.reserve(r.excitations.size());
  for (const StdaExcitation& e : r.excitations) lines.push_back({e.energy_ev, kMolarPerF * e.oscillator_strength});
  r.absorptivity = broaden(r.energies_ev, lines, at_least(sigma, 1e-6), broadening);
  sort_descending(r.excitations, [](const StdaExcitation& e) { return e.oscillator_strength; });
  if (r.excitations.size() > kMaxExcitations) r.excitations.resize(kMaxExcitations);
  return r;
}

}  // namespace tessanor::spectra::uvvis
