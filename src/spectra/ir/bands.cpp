// IR spectrum: Lorentzian broadening of the real positive modes and band
// assignment from a table of characteristic group wavenumbers.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/sort.hpp"
#include "spectra/ir/vibrations.hpp"

namespace tessanor::spectra::ir {

namespace {

// The label does double duty: it is shown to the user, and its text is searched for bond patterns
// such as "C=O" to decide which elements the row needs. Rewording a label can therefore change
// which modes it matches.
struct IrBandRule {
  std::string_view label;
  std::string_view mode_kind;
  double wavenumber_min;  // cm⁻¹, inclusive
  double wavenumber_max;  // cm⁻¹, inclusive
};

// Characteristic group wavenumbers (cm⁻¹) as tabulated in standard IR
// correlation charts (e.g. Silverstein, Webster & Kiemle, "Spectrometric
// Identification of Organic Compounds"). Row order decides equal scores.
constexpr IrBandRule IR_BAND_TABLE[] = {
    {"O-H (free)", "stretch", 3590, 3650},
    {"O-H (H-bonded)", "stretch", 3200, 3570},
    {"O-H (carboxylic)", "stretch", 2500, 3300},
    {"N-H (primary amine)", "stretch", 3300, 3500},
    {"N-H (secondary amine)", "stretch", 3310, 3350},
    {"N-H (amide)", "stretch", 3180, 3360},
    {"C-H (sp3)", "stretch", 2850, 2960},
    {"C-H (sp2)", "stretch", 3010, 3100},
    {"C-H (sp, alkyne)", "stretch", 3300, 3320},
    {"C-H (aldehyde)", "stretch", 2700, 2830},
    {"C\xE2\x89\xA1" "C", "stretch", 2100, 2260},
    {"C\xE2\x89\xA1" "N", "stretch", 2210, 2260},
    {"C=O (ketone)", "stretch", 1705, 1725},
    {"C=O (aldehyde)", "stretch", 1720, 1740},
    {"C=O (carboxylic acid)", "stretch", 1700, 1725},
    {"C=O (ester)", "stretch", 1735, 1750},
    {"C=O (amide)", "stretch", 1630, 1680},
    {"C=C (alkene)", "stretch", 1620, 1680},
    {"C=C (aromatic)", "stretch", 1450, 1600},
    {"C=N", "stretch", 1600, 1660},
    {"N=O (nitro)", "asymm. stretch", 1515, 1560},
    {"N=O (nitro)", "symm. stretch", 1340, 1385},
    {"C=O (acid chloride)", "stretch", 1780, 1815},
    {"C=O (anhydride)", "asymm. stretch", 1760, 1810},
    {"C=O (anhydride)", "symm. stretch", 1740, 1780},
    {"N=C=O (isocyanate)", "stretch", 2250, 2275},
    {"C=C=O (ketene)", "stretch", 2100, 2140},
    {"C-H (methyl)", "bend", 1370, 1380},
    {"C-H (methylene)", "bend", 1440, 1465},
    {"O-H", "bend", 1200, 1440},
    {"N-H", "bend", 1550, 1640},
    {"H-O-H bend", "bend", 1590, 1665},
    {"C-O (alcohol)", "stretch", 1000, 1100},
    {"C-O (ether)", "stretch", 1070, 1150},
    {"C-N", "stretch", 1020, 1250},
    {"C-F", "stretch", 1000, 1350},
    {"C-Cl", "stretch", 600, 800},
    {"C-Br", "stretch", 500, 680},
    {"C-I", "stretch", 485, 600},
    {"S=O (sulfoxide)", "stretch", 1030, 1070},
    {"S=O (sulfone)", "asymm. stretch", 1120, 1160},
    {"P=O", "stretch", 1100, 1300},
    {"P-O-C", "stretch", 900, 1050},
    {"M-H", "stretch", 1600, 2100},
    {"M-CO (bridging carbonyl)", "stretch", 1750, 1850},
    {"M-CO (terminal carbonyl)", "stretch", 1850, 2120},
    {"M=O (terminal oxo)", "stretch", 850, 1030},
    {"M-C", "stretch", 400, 650},
    {"M-N", "stretch", 400, 650},
    {"M-O", "stretch", 350, 700},
    {"M-P", "stretch", 350, 500},
    {"M-S", "stretch", 250, 500},
    {"M-Cl", "stretch", 250, 400},
    {"M-Br", "stretch", 180, 320},
    {"M-I", "stretch", 150, 260},
};
// Stops the build when a row is added or dropped without the count being changed too.
static_assert(std::size(IR_BAND_TABLE) == 55);

// The literal is split because a hex escape swallows every hex digit after it, and C is one.
// Before N no split is needed.
constexpr std::string_view kTripleCC = "C\xE2\x89\xA1" "C";
constexpr std::string_view kTripleCN = "C\xE2\x89\xA1" "N";

// Main-group metals such as aluminium (13), tin (50) and lead (82) count as metals here, while
// germanium (32) and antimony (51) do not.
bool is_metal(uint8_t z) {
  return z == 3 || z == 4 || z == 11 || z == 12 || z == 13 || z == 19 || z == 20 || (z >= 21 && z <= 31) ||
         (z >= 37 && z <= 50) || (z >= 55 && z <= 84) || (z >= 87 && z <= 103);
}

bool contains(std::string_view s, std::string_view needle) { return s.find(needle) != std::string_view::npos; }
// M stands for any element accepted by is_metal, so these rows need a metal check in addition to
// the partner element.
bool metal_label(std::string_view label) {
  return label.size() >= 2 && (label.starts_with("M-") || label.starts_with("M="));
}

// The metal-ligand test shared by both rules; `has` asks for one element.
template <class Has>
bool metal_partner(std::string_view label, Has has) {
  if (contains(label, "-H")) return has(1);
  if (contains(label, "-CO")) return has(6) && has(8);
  if (contains(label, "=O") || contains(label, "-O")) return has(8);
  if (contains(label, "-N")) return has(7);
  if (contains(label, "-S")) return has(16);
  if (contains(label, "-P")) return has(15);
  if (contains(label, "-Cl")) return has(17);
  if (contains(label, "-Br")) return has(35);
  if (contains(label, "-I")) return has(53);
  // Compared as a whole, since "-C" alone also begins the carbonyl and chloride labels.
  if (label == "M-C") return has(6);
  return true;
}

// Fallback by wavenumber alone. Ranges are tried from the top and the first hit wins where they
// overlap: 1580 matches both the 1550–1680 and the 1400–1600 range and is called a bend. Values in
// a gap, such as 1900 or 2500, become "skeletal mode".
std::string_view generic_label(double nu) {
  if (nu > 3500) return "O-H stretch (broad)";
  if (nu > 3300) return "N-H stretch";
  if (nu > 3000) return "sp2 C-H stretch";
  if (nu > 2800) return "sp3 C-H stretch";
  if (nu > 2100 && nu < 2300) return "C\xE2\x89\xA1N or C\xE2\x89\xA1" "C stretch";
  if (nu > 1680 && nu < 1800) return "C=O stretch";
  if (nu > 1550 && nu < 1680) return "H-O-H bend / N-H bend";
  if (nu > 1400 && nu < 1600) return "aromatic C=C stretch";
  if (nu > 1300 && nu < 1400) return "C-H bend";
  if (nu > 1000 && nu < 1300) return "C-O stretch";
  if (nu > 600 && nu < 900) return "C-H out-of-plane bend";
  return "skeletal mode";
}

// Picks the elements that really move in a mode, measured by each atom's displacement length
// relative to the largest one. Amplitudes 0.8, 0.3 and 0.1 give a cutoff of 0.28, so the first two
// atoms count and the third does not.
std::set<uint8_t> involved_elements(const vibrations::VibrationalMode& mode, std::span<const uint8_t> elements) {
  const size_t n_atoms = mode.displacement.size() / 3;
  std::vector<double> amplitude(n_atoms);
  double largest = 0.0;
  for (size_t k = 0; k < n_atoms; ++k) {
    const double x = mode.displacement[3 * k], y = mode.displacement[3 * k + 1], z = mode.displacement[3 * k + 2];
    amplitude[k] = std::sqrt(x * x + y * y + z * z);
    if (amplitude[k] > largest) largest = amplitude[k];  // NaN never compares greater
  }
  std::set<uint8_t> involved;
  // A mode without noticeable motion gives an empty set, which band_fits_mode_atoms takes as no
  // restriction.
  if (largest <= 1e-8) return involved;
  // The second bound protects the element lookup when there are more displacements than elements.
  // An atom with a NaN amplitude fails the comparison and is left out.
  for (size_t k = 0; k < n_atoms && k < elements.size(); ++k)
    if (amplitude[k] >= 0.35 * largest) involved.insert(elements[k]);
  return involved;
}

// Among the rows whose range holds nu and whose elements fit, the one with its centre relatively
// closest to nu wins. Nothing is returned when no row qualifies, and the caller then uses the
// generic label.
std::optional<std::string> band_label(double nu, const std::set<uint8_t>& involved, std::span<const uint8_t> elements) {
  const IrBandRule* best = nullptr;
  double best_score = 0.0;
  for (const auto& row : IR_BAND_TABLE) {
    if (!(row.wavenumber_min <= nu && nu <= row.wavenumber_max)) continue;
    // The first test looks at the atoms moving in this mode, the second at the whole molecule. The
    // second still filters when the set of moving elements is empty and the first lets everything
    // through.
    if (!band_fits_mode_atoms(row.label, involved) || !band_rule_applies(row.label, elements)) continue;
    const double c = (row.wavenumber_min + row.wavenumber_max) / 2.0;
    const double h = (row.wavenumber_max - row.wavenumber_min) / 2.0;
    // The score is 1 at the centre and falls towards the edges; the added 1 keeps an edge value
    // above zero and the divisor nonzero. At 1715 the ketone row scores 1, while the carboxylic
    // acid row, centred at 1712.5 with half-width 12.5, scores 1 − 2.5 / 13.5, about 0.81.
    const double score = std::clamp(1.0 - std::abs(nu - c) / (h + 1.0), 0.0, 1.0);
    if (best == nullptr || score >= best_score) {  // on equal scores the later row wins
      best = &row;
      best_score = score;
    }
  }
  if (best == nullptr) return std::nullopt;
  // Avoids doubling the word: "H-O-H bend" stays as it is, while "C-H (methyl)" becomes "C-H
  // (methyl) bend".
  if (contains(best->label, best->mode_kind)) return std::string(best->label);
  return fmt::format("{} {}", best->label, best->mode_kind);
}

}  // namespace

bool elements_contain(uint8_t z, std::span<const uint8_t> elements) {
  return std::find(elements.begin(), elements.end(), z) != elements.end();
}

// Turns the label text into a demand on the moving elements, usually both ends of the bond. The
// first matching pattern decides, so the order of tests matters: the ketene label contains both
// "C=O" and "C=C", and the earlier test makes it require oxygen as well as carbon. A label
// matching no pattern is accepted, so a row with a new kind of bond stays unrestricted until it
// gets a test.
bool band_fits_mode_atoms(std::string_view label, const std::set<uint8_t>& involved) {
  if (involved.empty()) return true;
  const auto has = [&](uint8_t z) { return involved.contains(z); };
  if (metal_label(label)) {
    if (std::none_of(involved.begin(), involved.end(), is_metal)) return false;
    return metal_partner(label, has);
  }
  if (contains(label, "O-H")) return has(1) && has(8);
  if (contains(label, "N-H")) return has(1) && has(7);
  if (contains(label, "C-H")) return has(6) && has(1);
  if (contains(label, "C=O")) return has(6) && has(8);
  if (contains(label, "C-O")) return has(6) && has(8);
  if (contains(label, "C-N") || contains(label, "C=N")) return has(6) && has(7);
  if (contains(label, kTripleCN)) return has(6) && has(7);
  if (contains(label, kTripleCC) || contains(label, "C=C")) return has(6);
  if (contains(label, "S=O")) return has(16) && has(8);
  if (contains(label, "P=O")) return has(15) && has(8);
  if (contains(label, "P-O-C")) return has(15) && has(8) && has(6);
  if (contains(label, "C-F")) return has(6) && has(9);
  if (contains(label, "C-Cl")) return has(6) && has(17);
  if (contains(label, "C-Br")) return has(6) && has(35);
  if (contains(label, "C-I")) return has(6) && has(53);
  return true;
}

// Looks only at which elements occur in the molecule, mostly asking for the one that sets the bond
// apart, such as oxygen for "C=O" or fluorine for "C-F". Patterns shared by several labels are
// again settled by the first match, and unmatched labels pass.
bool band_rule_applies(std::string_view label, std::span<const uint8_t> elements) {
  const auto has = [&](uint8_t z) { return elements_contain(z, elements); };
  if (metal_label(label)) {
    if (std::none_of(elements.begin(), elements.end(), is_metal)) return false;
    return metal_partner(label, has);
  }
  if (contains(label, "O-H") || contains(label, "C-O") || contains(label, "C=O")) return has(8);
  if (contains(label, "N-H") || contains(label, "C-N") || contains(label, "C=N") || contains(label, kTripleCN) ||
      contains(label, "N=O"))
    return has(7);
  if (contains(label, "C-F")) return has(9);
  if (contains(label, "C-Cl")) return has(17);
  if (contains(label, "C-Br")) return has(35);
  if (contains(label, "C-I")) return has(53);
  if (contains(label, "S=O")) return has(16);
  if (contains(label, "P=O") || contains(label, "P-O")) return has(15);
  if (contains(label, "C-H") || contains(label, "C=C") || contains(label, kTripleCC)) return has(6);
  return true;
}

}  // namespace tessanor::spectra::ir

namespace tessanor::spectra::ir::vibrations {

// Builds an even grid, adds one Lorentzian per real mode with positive frequency, and labels each
// such mode as a peak. The curve is summed over the whole grid for every peak, so the cost grows
// with modes times points.
IrSpectrum compute_ir_spectrum(const VibrationalAnalysis& analysis, size_t n_points, double gamma, double wn_min,
                               double wn_max) {
  constexpr double kPi = 3.141592653589793;
  IrSpectrum out;
  // At least two points are needed, or the step would divide by zero. Both ends belong to the
  // grid: 400 to 4000 with 3601 points gives a step of 1.
  const size_t n = std::max<size_t>(n_points, 2);
  const double delta = (wn_max - wn_min) / static_cast<double>(n - 1);
  out.wavenumbers.resize(n);
  for (size_t i = 0; i < n; ++i) out.wavenumbers[i] = wn_min + static_cast<double>(i) * delta;
  out.intensities.assign(n, 0.0);
  // The floor keeps the line shape finite for a zero or negative gamma. NaN needs its own branch
  // because std::max returns its first argument when the comparison is false, so NaN would pass
  // through.
  const double width = std::isnan(gamma) ? 1e-6 : std::max(gamma, 1e-6);

  for (size_t index = 0; index < analysis.modes.size(); ++index) {
    const auto& mode = analysis.modes[index];
    // Written as a negated comparison so that a NaN frequency is dropped along with zero and
    // negative ones.
    if (!mode.is_real || !(mode.frequency_cm1 > 0.0)) continue;
    const double nu = mode.frequency_cm1;
    std::optional<std::string> label;
    // Without elements, or below 400, the table is not consulted and the generic label names the
    // peak; a mode at 350 becomes "skeletal mode".
    if (!analysis.elements.empty() && nu >= 400.0)
      label = band_label(nu, involved_elements(mode, analysis.elements), analysis.elements);
    // The index is the position in analysis.modes, so a peak can be traced back to its mode after
    // skipping and sorting.
    IrPeak peak{label ? *label : std::string(generic_label(nu)), nu, mode.ir_intensity, index};
    for (size_t j = 0; j < n; ++j) {
      const double dx = out.wavenumbers[j] - nu;
      // The width is the half-width at half maximum and the area under a full line equals the
      // mode's intensity. Intensity 100 with width 10 peaks at 100 / (π · 10), about 3.18, and
      // drops to half of that 10 away from the centre.
      out.intensities[j] += peak.ir_intensity * width / (kPi * (dx * dx + width * width));
    }
    out.peaks.push_back(std::move(peak));
  }
  // Descending intensity, ties (and NaN, last) in selection order.
  std::vector<double> keys(out.peaks.size());
  // Negating turns the ascending sort into a descending one: intensities 5, 20, 5 become keys −5,
  // −20, −5 and the order 1, 0, 2.
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = -out.peaks[i].ir_intensity;
  const auto order = base::platform::stable_ascending_order(keys);
  std::vector<IrPeak> sorted;
  sorted.reserve(order.size());
  // Peaks are moved out of the old vector, so each index may appear in the order only once.
  for (size_t i : order) sorted.push_back(std::move(out.peaks[i]));
  out.peaks = std::move(sorted);
  out.gamma = gamma;
  out.notes.push_back(fmt::format("IR spectrum generated with Lorentzian broadening (\xCE\xB3 = {} cm\xE2\x81\xBB\xC2\xB9).", gamma));
  out.notes.push_back(fmt::format("Vibrational analysis method: {}.", analysis.method));
  out.max_gradient_hartree_bohr = analysis.max_gradient_hartree_bohr;
  if (auto note = stationarity_note(analysis.max_gradient_hartree_bohr)) out.notes.push_back(std::move(*note));
  return out;
}

// The negated test means a NaN gradient, like one exactly at the limit, produces no note.
std::optional<std::string> stationarity_note(double max_gradient_hartree_bohr) {
  if (!(max_gradient_hartree_bohr > kStationaryGradient)) return std::nullopt;
  return fmt::format(
      "The geometry is not a stationary point of the method: its largest gradient component is {:.2e} hartree/bohr "
      "(above {:.1e}), so the frequencies describe a slope, not a minimum; relax it with optimize() first.",
      max_gradient_hartree_bohr, kStationaryGradient);
}

}  // namespace tessanor::spectra::ir::vibrations
