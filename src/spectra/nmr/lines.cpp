#include "spectra/nmr/lines.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/sort.hpp"

namespace tessanor::spectra::nmr::spectrum {
namespace {

// Working record of the grouping.
struct Signal {
  std::string environment;
  std::vector<uint64_t> atoms;
  double mean = 0.0;
  bool exchangeable = false;
};

bool is_exchangeable(const std::string& environment) {
  return environment.find("O-H") != std::string::npos || environment.find("N-H") != std::string::npos ||
         environment.find("S-H") != std::string::npos;
}

std::vector<Signal> group_signals(std::span<const shifts::ChemicalShift> shifts, double tol) {
  std::vector<Signal> signals;
  for (const auto& s : shifts) {
    auto it = std::find_if(signals.begin(), signals.end(), [&](const Signal& g) {
      return g.environment == s.environment && std::abs(g.mean - s.shift_ppm) <= tol;
    });
    if (it != signals.end()) {
      const auto count = static_cast<double>(it->atoms.size());
      it->mean = (s.shift_ppm + it->mean * count) / (count + 1.0);
      it->atoms.push_back(s.atom_index);
    } else {
      signals.push_back({s.environment, {s.atom_index}, s.shift_ppm, is_exchangeable(s.environment)});
    }
  }
  std::vector<double> means;
  for (const auto& g : signals) means.push_back(g.mean);
  std::vector<Signal> sorted;
  for (const size_t i : base::platform::stable_ascending_order(means)) sorted.push_back(std::move(signals[i]));
  return sorted;
}

// Vicinal partners of signal `s`, read from the couplings of its first atom,
// strongest first.
std::vector<Partner> coupling_partners(const std::vector<Signal>& signals, size_t s,
                                       const std::unordered_map<uint64_t, size_t>& signal_of,
                                       std::span<const coupling::JCoupling> couplings) {
  if (signals[s].exchangeable) return {};
  const uint64_t r = signals[s].atoms.front();
  std::vector<size_t> count(signals.size(), 0);
  std::vector<double> sum(signals.size(), 0.0);
  for (const auto& c : couplings) {
    if (c.n_bonds != 3 || std::abs(c.j_hz) < 0.5) continue;
    uint64_t other = 0;
    if (c.h1_index == r)
      other = c.h2_index;
    else if (c.h2_index == r)
      other = c.h1_index;
    else
      continue;
    const auto it = signal_of.find(other);
    if (it == signal_of.end() || it->second == s || signals[it->second].exchangeable) continue;
    ++count[it->second];
    sum[it->second] += std::abs(c.j_hz);
  }
  std::vector<Partner> partners;
  for (size_t t = 0; t < signals.size(); ++t)
    if (count[t] > 0) partners.push_back({count[t], sum[t] / static_cast<double>(count[t])});
  std::stable_sort(partners.begin(), partners.end(), [](const Partner& a, const Partner& b) {
    return base::platform::nan_last_less(b.j_hz, a.j_hz);
  });
  return partners;
}

std::string partner_name(size_t k) {
  switch (k) {
    case 1: return "d";
    case 2: return "t";
    case 3: return "q";
    case 4: return "quint";
    default: return "m";
  }
}

std::string multiplicity_label(std::span<const Partner> partners) {
  if (partners.empty()) return "s";
  std::string name;
  if (partners.size() == 1) {
    name = partner_name(partners[0].k);
  } else if (partners.size() == 2) {
    const std::string a = partner_name(partners[0].k), b = partner_name(partners[1].k);
    name = (a == "quint" || a == "m" || b == "quint" || b == "m") ? "m" : a + b;
  } else {
    name = "m";
  }
  std::vector<std::string> js;
  for (const auto& p : partners) js.push_back(fmt::format("{:.1f}", p.j_hz));
  return fmt::format("{} (J≈{} Hz)", name, fmt::join(js, ", "));
}

// Lines sorted by position; runs closer than 1e-6 ppm to their predecessor
// become one line at the intensity-weighted mean.
std::vector<Line> merge_lines(std::vector<Line> lines) {
  std::stable_sort(lines.begin(), lines.end(),
                   [](const Line& a, const Line& b) { return base::platform::nan_last_less(a.position_ppm, b.position_ppm); });
  std::vector<Line> out;
  size_t i = 0;
  while (i < lines.size()) {
    double weighted = lines[i].position_ppm * lines[i].intensity, total = lines[i].intensity;
    size_t j = i + 1;
    while (j < lines.size() && std::abs(lines[j].position_ppm - lines[j - 1].position_ppm) <= 1e-6) {
      weighted += lines[j].position_ppm * lines[j].intensity;
      total += lines[j].intensity;
      ++j;
    }
    out.push_back({j == i + 1 || total == 0.0 ? lines[i].position_ppm : weighted / total, total});
    i = j;
  }
  return out;
}

std::vector<std::string> spectrum_notes(Nucleus nucleus, double gamma) {
  // The Hz figure is the full width at half maximum, twice the half-width γ.
  std::vector<std::string> notes{
      fmt::format("{} NMR spectrum with Lorentzian broadening (γ = {:.4f} ppm, FWHM = {:.1f} Hz).",
                  nucleus.display_name(), gamma, 2.0 * gamma * nucleus.frequency_mhz_400()),
      "Chemical shifts come from the fast empirical inference layer. ¹H uses explicit vicinal J-coupling splitting; "
      "other nuclei are rendered as screening-level singlets unless a dedicated model is available.",
      "Equivalent nuclei are grouped before rendering, and exchangeable O-H/N-H/S-H couplings are suppressed in the "
      "default 1H spectrum.",
      "First-order splitting uses explicit coupling groups; higher-order effects (roofing, strong coupling) are not "
      "modeled.",
  };
  if (nucleus.is_quadrupolar())
    notes.emplace_back(
        "Quadrupolar nucleus selected: linewidths and positions are approximate relative indicators, not "
        "quantitative simulations of relaxation or isotope abundance.");
  return notes;
}

}  // namespace

std::vector<Line> multiplet_lines(double centre, double nuclei, std::span<const Partner> partners,
                                  double frequency_mhz) {
  std::vector<Line> lines{{centre, nuclei}};
  const double f = std::max(frequency_mhz, 1e-6);
  for (const auto& partner : partners) {
    const size_t k = partner.k;
    std::vector<double> binomial(k + 1, 1.0);
    double total = 1.0;
    for (size_t i = 1; i <= k; ++i) {
      binomial[i] = binomial[i - 1] * static_cast<double>(k + 1 - i) / static_cast<double>(i);
      total += binomial[i];
    }
    total = std::max(total, 1e-12);
    std::vector<Line> split;
    split.reserve(lines.size() * (k + 1));
    for (const auto& line : lines)
      for (size_t i = 0; i <= k; ++i)
        split.push_back({line.position_ppm + (partner.j_hz / f) * (static_cast<double>(i) - static_cast<double>(k) / 2.0),
                         line.intensity * binomial[i] / total});
    lines = merge_lines(std::move(split));
  }
  return lines;
}

void broaden(std::span<const Line> lines, double gamma, std::span<const double> axis, std::span<double> out) {
  const double g2 = gamma * gamma;
  for (const auto& line : lines) {
    base::platform::check_interrupt();
    const double c = line.intensity * gamma / std::numbers::pi;
    const double p = line.position_ppm;
    for (size_t i = 0; i < axis.size(); ++i) {
      const double d = axis[i] - p;
      out[i] += c / (g2 + d * d);
    }
  }
}

NmrSpectrum build_nmr_spectrum(std::span<const shifts::ChemicalShift> shifts,
                               std::span<const coupling::JCoupling> couplings, Nucleus nucleus, uint64_t n_points,
                               double gamma, double ppm_min, double ppm_max) {
  NmrSpectrum result;
  result.nucleus = nucleus;
  const size_t n = std::max<uint64_t>(n_points, 2);
  const double step = (ppm_max - ppm_min) / static_cast<double>(n - 1);
  result.ppm_axis.resize(n);
  for (size_t i = 0; i < n; ++i) result.ppm_axis[i] = ppm_max - static_cast<double>(i) * step;
  result.intensities.assign(n, 0.0);
  // A width that is not a finite number above 1e-6 ppm (NaN and infinity
  // included) is no usable width: the nucleus's default takes its place.
  const bool usable = gamma > 1e-6 && std::isfinite(gamma);
  result.gamma = usable ? gamma : nucleus.default_linewidth_hz() / nucleus.frequency_mhz_400();

  const auto signals = group_signals(shifts, nucleus.equivalence_tolerance_ppm());
  std::unordered_map<uint64_t, size_t> signal_of;
  for (size_t s = 0; s < signals.size(); ++s)
    for (const uint64_t a : signals[s].atoms) signal_of.emplace(a, s);

  const bool proton = nucleus == Nucleus::H1;
  for (size_t s = 0; s < signals.size(); ++s) {
    const Signal& signal = signals[s];
    const auto nuclei = static_cast<double>(signal.atoms.size());
    const auto partners = proton ? coupling_partners(signals, s, signal_of, couplings) : std::vector<Partner>{};
    const auto lines = multiplet_lines(signal.mean, nuclei, partners, nucleus.frequency_mhz_400());
    broaden(lines, result.gamma, result.ppm_axis, result.intensities);
    result.peaks.push_back({signal.mean, nuclei, signal.atoms.front(), multiplicity_label(partners), signal.environment});
  }
  result.notes = spectrum_notes(nucleus, result.gamma);
  return result;
}

}  // namespace tessanor::spectra::nmr::spectrum

namespace tessanor::spectra::nmr {

std::expected<spectrum::NmrSpectrum, std::string> spectrum_from_molecule(const Molecule& molecule,
                                                                         std::span<const Vec3> positions,
                                                                         std::string_view nucleus_text, double gamma,
                                                                         double ppm_min, double ppm_max,
                                                                         uint64_t n_points) {
  const auto couplings = coupling::predict_j_couplings(molecule, positions);
  const auto nucleus = Nucleus::from_str(nucleus_text);
  if (!nucleus) return std::unexpected(nucleus.error());
  const auto shifts = shifts::predict_shifts_for_nucleus(molecule, *nucleus);
  return spectrum::build_nmr_spectrum(shifts, couplings, *nucleus, n_points, gamma, ppm_min, ppm_max);
}

}  // namespace tessanor::spectra::nmr
