/*
 * Computes the thermal corrections of a molecule in the ideal gas by adding independent
 * translational, rotational, vibrational and electronic terms. Control enters at
 * compute_thermochemistry, which checks its input, classifies the geometry with rotor_shape and
 * lets that shape fix the number of vibrational modes and the rotational formula. Unless the
 * caller supplies a symmetry number, one is found by trying rotations that carry a pair of atoms
 * onto equivalent pairs. Constants are in SI units, while the results are per molecule in eV. The
 * functions share no mutable state.
 */
#include "spectra/thermo/thermochemistry.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/platform/units.hpp"

namespace tessanor::spectra::thermo {
namespace {

namespace si = base::platform::units::si;
using Vec = std::array<double, 3>;

constexpr double kPi = std::numbers::pi;
// Dividing J/K by the elementary charge gives eV/K, about 8.617e-5, so kT at 298.15 K is about
// 0.0257 eV.
constexpr double kBoltzmannEv = si::kBoltzmann / si::kElementaryCharge;  // eV/K
// Grimme's average moment of inertia of the free-rotor limit (kg m²).
constexpr double kAverageMoment = 1e-44;
constexpr double kAngstromSquaredAmu = si::kAtomicMass * 1e-20;  // kg m² per amu Å²

double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec scaled(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec minus(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// Positions relative to the centre of mass.
std::vector<Vec> centred(std::span<const double> coords, std::span<const double> masses) {
  // The masses set the atom count, so coords must hold three values for each, and the total mass
  // must not be zero because it divides the sum.
  const size_t n = masses.size();
  Vec com{0.0, 0.0, 0.0};
  double total = 0.0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t d = 0; d < 3; ++d) com[d] += masses[i] * coords[3 * i + d];
    total += masses[i];
  }
  for (double& c : com) c /= total;
  std::vector<Vec> r(n);
  for (size_t i = 0; i < n; ++i) r[i] = {coords[3 * i] - com[0], coords[3 * i + 1] - com[1], coords[3 * i + 2] - com[2]};
  return r;
}

// The inertia tensor about the centre of mass (amu Å²).
std::array<std::array<double, 3>, 3> inertia_tensor(const std::vector<Vec>& r, std::span<const double> masses) {
  std::array<std::array<double, 3>, 3> t{};
  for (size_t i = 0; i < r.size(); ++i) {
    const double rr = dot(r[i], r[i]);
    // Diagonal entries gather m(r² − r_a²) and the others −m·r_a·r_b, which makes the tensor
    // symmetric.
    for (size_t a = 0; a < 3; ++a)
      for (size_t b = 0; b < 3; ++b) t[a][b] += masses[i] * ((a == b ? rr : 0.0) - r[i][a] * r[i][b]);
  }
  return t;
}

// For an inertia tensor this equals the product of the three principal moments, which is all the
// nonlinear rotor needs, so no diagonalisation is required.
double determinant(const std::array<std::array<double, 3>, 3>& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Whether rotating every atom by `rotate` lands it on an atom of its element.
template <class Rotate>
bool maps_onto_itself(std::span<const uint8_t> elements, const std::vector<Vec>& r, double tolerance, Rotate&& rotate) {
  // Two images can match the same atom only if their atoms lie closer together than twice the
  // tolerance, because a rotation keeps distances. That is why no one-to-one bookkeeping is done.
  for (size_t i = 0; i < r.size(); ++i) {
    const Vec image = rotate(r[i]);
    bool found = false;
    for (size_t j = 0; j < r.size() && !found; ++j)
      found = elements[j] == elements[i] && norm(minus(image, r[j])) < tolerance;
    if (!found) return false;
  }
  return true;
}

// Atoms of i's element at i's distance from the centre (within tolerance).
std::vector<size_t> same_shell(std::span<const uint8_t> elements, const std::vector<Vec>& r, size_t i,
                               double tolerance) {
  // Atom i matches itself, so the shell contains i, and the identity is among the rotations tried
  // later.
  std::vector<size_t> out;
  for (size_t j = 0; j < r.size(); ++j)
    if (elements[j] == elements[i] && std::fabs(norm(r[j]) - norm(r[i])) < tolerance) out.push_back(j);
  return out;
}

// The orthonormal frame of a, then b's part perpendicular to it.
std::array<Vec, 3> frame(const Vec& a, const Vec& b) {
  // Both divisions need a nonzero a and a b that is not parallel to it; the sine checks in
  // rotational_symmetry_number ensure this. The closing cross product makes each frame
  // right-handed, so taking one frame to another is a proper rotation and never a reflection.
  const Vec e1 = scaled(a, 1.0 / norm(a));
  const Vec perp = minus(b, scaled(e1, dot(b, e1)));
  const Vec e2 = scaled(perp, 1.0 / norm(perp));
  return {e1, e2, cross(e1, e2)};
}

// Bose–Einstein terms of one mode at x = ε/kT (expm1 keeps small x exact).
double thermal_energy_over_kt(double x) { return x / std::expm1(x); }
// The first term is the thermal energy over kT, the second −ln(1 − e^−x). expm1(−x) is negative
// for x > 0, hence the inner minus sign. The sum grows without bound as x goes to 0, which is why
// low modes get the free-rotor treatment.
double harmonic_entropy_over_k(double x) { return x / std::expm1(x) - std::log(-std::expm1(-x)); }
double heat_capacity_over_k(double x) {
  // Since e is exp(x) − 1, e + 1 restores exp(x). At x = 1 the result is 2.718 / 1.718² ≈ 0.92,
  // near the classical limit of 1.
  const double e = std::expm1(x);
  return x * x * (e + 1.0) / (e * e);
}

// Grimme's free-rotor entropy (over k) of a mode of wavenumber ω (cm⁻¹).
double free_rotor_entropy_over_k(double wavenumber_cm1, double temperature_k) {
  // The factor 100 turns cm⁻¹ into m⁻¹ before the speed of light makes it a frequency.
  const double nu = wavenumber_cm1 * 100.0 * si::kSpeedOfLight;  // s⁻¹
  const double mu = si::kPlanck / (8.0 * kPi * kPi * nu);
  // The combined moment stays below kAverageMoment however small the frequency, so the entropy
  // levels off instead of diverging as the wavenumber goes to 0.
  const double mu_eff = mu * kAverageMoment / (mu + kAverageMoment);
  return 0.5 + std::log(std::sqrt(8.0 * kPi * kPi * kPi * mu_eff * si::kBoltzmann * temperature_k /
                                  (si::kPlanck * si::kPlanck)));
}

}  // namespace

// Finds the farthest pair of atoms, then measures each atom's distance from the line through them.
// The longest baseline gives the best-defined axis.
RotorShape rotor_shape(std::span<const double> coords) {
  const size_t n = coords.size() / 3;
  if (n <= 1) return RotorShape::Atom;
  size_t a = 0, b = 1;
  double far = -1.0;
  const auto at = [&](size_t i) { return Vec{coords[3 * i], coords[3 * i + 1], coords[3 * i + 2]}; };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (const double d = norm(minus(at(i), at(j))); d > far) {
        far = d;
        a = i;
        b = j;
      }
  // Atoms that all coincide define no axis, and dividing by far would fail, so they count as a
  // single atom.
  if (!(far > 0.0)) return RotorShape::Atom;
  const Vec axis = scaled(minus(at(b), at(a)), 1.0 / far);
  for (size_t i = 0; i < n; ++i) {
    const Vec v = minus(at(i), at(a));
    // The axis has unit length, so the cross product's norm is the atom's perpendicular distance
    // from the line.
    if (norm(cross(v, axis)) > 1e-3) return RotorShape::Nonlinear;
  }
  return RotorShape::Linear;
}

uint64_t rotational_symmetry_number(std::span<const uint8_t> elements, std::span<const double> coords,
                                    std::span<const double> masses, double tolerance) {
  const RotorShape shape = rotor_shape(coords);
  if (shape == RotorShape::Atom) return 1;
  const std::vector<Vec> r = centred(coords, masses);
  // Negating positions about the centre of mass swaps the two ends: CO2 gives 2, HCN gives 1.
  // Masses matter too: for masses 1 and 2 placed 0.74 Å apart, the centre is off the midpoint and
  // the result is 1 even for equal elements.
  if (shape == RotorShape::Linear)
    return maps_onto_itself(elements, r, tolerance, [](const Vec& v) { return scaled(v, -1.0); }) ? 2 : 1;
  // A proper rotation is fixed by where it takes two atoms off the centre
  // whose directions are not parallel: try every image of the pair from the
  // smallest shells, so large molecules of low symmetry stay cheap.
  const size_t n = r.size();
  // a = n means that no atom was chosen, and best = n + 1 lets any shell win the first comparison.
  size_t a = n, best = n + 1;
  // Atoms within ten tolerances of the centre (0.1 Å by default) are passed over, because a small
  // displacement would swing their direction widely.
  for (size_t i = 0; i < n; ++i)
    if (norm(r[i]) > 10.0 * tolerance)
      if (const size_t size = same_shell(elements, r, i, tolerance).size(); size < best) {
        best = size;
        a = i;
      }
  if (a == n) return 1;
  size_t b = n;
  best = n + 1;
  for (size_t i = 0; i < n; ++i) {
    if (norm(r[i]) <= 10.0 * tolerance) continue;
    const double sine = norm(cross(r[a], r[i])) / (norm(r[a]) * norm(r[i]));
    // This also excludes a itself, whose sine is 0. The limit of 0.1 is an angle of about 6° from
    // the line through a and the centre.
    if (sine < 0.1) continue;
    if (const size_t size = same_shell(elements, r, i, tolerance).size(); size < best) {
      best = size;
      b = i;
    }
  }
  if (b == n) return 1;
  const auto from = frame(r[a], r[b]);
  uint64_t count = 0;
  // In methane both atoms are hydrogens of a shell of four, so 4 × 3 = 12 ordered pairs are tried
  // and all 12 rotations count.
  for (const size_t a2 : same_shell(elements, r, a, tolerance))
    for (const size_t b2 : same_shell(elements, r, b, tolerance)) {
      // A rotation preserves the distance between the pair, so this cheap test drops impossible
      // images before the full check of all atoms.
      if (a2 == b2 || std::fabs(norm(minus(r[a2], r[b2])) - norm(minus(r[a], r[b]))) > tolerance) continue;
      const Vec sine2 = cross(r[a2], r[b2]);
      // The limit is looser than the 0.1 used to choose b, so an image slightly displaced within
      // tolerance is not lost, yet frame still gets two distinct directions.
      if (norm(sine2) / (norm(r[a2]) * norm(r[b2])) < 0.05) continue;
      const auto to = frame(r[a2], r[b2]);
      // R = Σ_k to_k ⊗ from_k takes from's frame onto to's.
      const auto rotate = [&](const Vec& v) {
        Vec out{0.0, 0.0, 0.0};
        for (size_t k = 0; k < 3; ++k) {
          const double c = dot(from[k], v);
          for (size_t d = 0; d < 3; ++d) out[d] += c * to[k][d];
        }
        return out;
      };
      if (maps_onto_itself(elements, r, tolerance, rotate)) ++count;
    }
  // The result divides inside a logarithm later, so it must never be 0.
  return std::max<uint64_t>(count, 1);
}

// The length checks come first because everything after them indexes the arrays by atom.
// Conditions written as !(x > 0.0) also reject NaN, which x <= 0.0 would let through.
std::expected<Thermochemistry, std::string> compute_thermochemistry(std::span<const uint8_t> elements,
                                                                    std::span<const double> coords,
                                                                    std::span<const double> masses,
                                                                    std::span<const double> frequencies_cm1,
                                                                    const ThermoOptions& options) {
  const size_t n = elements.size();
  if (coords.size() != 3 * n) return std::unexpected(fmt::format("coords length {} != 3 * atoms {}", coords.size(), n));
  if (masses.size() != n) return std::unexpected(fmt::format("masses length {} != atoms {}", masses.size(), n));
  if (n == 0) return std::unexpected(std::string("elements must not be empty"));
  for (const double m : masses)
    if (!(m > 0.0) || !std::isfinite(m)) return std::unexpected(std::string("masses must be finite and > 0"));
  const double t = options.temperature_k;
  if (!(t > 0.0) || !std::isfinite(t)) return std::unexpected(std::string("temperature_k must be finite and > 0"));
  const double p = options.pressure_pa;
  if (!(p > 0.0) || !std::isfinite(p)) return std::unexpected(std::string("pressure_pa must be finite and > 0"));
  for (const double f : frequencies_cm1)
    if (!std::isfinite(f)) return std::unexpected(std::string("frequencies_cm1 must be finite"));
  if (options.symmetry_number && *options.symmetry_number == 0)
    return std::unexpected(std::string("symmetry_number must be >= 1"));
  if (options.spin_multiplicity == 0) return std::unexpected(std::string("spin_multiplicity must be >= 1"));
  if (!(options.qrrho_cutoff_cm1 > 0.0) || !std::isfinite(options.qrrho_cutoff_cm1))
    return std::unexpected(std::string("qrrho_cutoff_cm1 must be finite and > 0"));

  Thermochemistry out;
  out.temperature_k = t;
  out.pressure_pa = p;
  out.qrrho_cutoff_cm1 = options.qrrho_cutoff_cm1;
  const RotorShape shape = rotor_shape(coords);
  out.geometry = shape == RotorShape::Atom ? "atom" : shape == RotorShape::Linear ? "linear" : "nonlinear";
  // Rigid motions are three translations plus no, two or three rotations.
  const size_t rigid = shape == RotorShape::Atom ? 3 : shape == RotorShape::Linear ? 5 : 6;
  // The subtraction cannot wrap: n is at least 1, a linear shape needs two atoms and a nonlinear
  // one three. Water has 9 − 6 = 3 modes, CO2 has 9 − 5 = 4.
  const size_t n_vib = 3 * n - rigid;
  std::vector<double> used;
  // Zero must go as well as negative values, since x = 0 would give 0/0 in the oscillator terms. A
  // full list of 3N values is therefore accepted if its rigid-body entries are at or below zero.
  for (const double f : frequencies_cm1)
    if (f > 0.0) used.push_back(f);
  if (used.size() > n_vib)
    return std::unexpected(fmt::format("{} frequencies for {} vibrational modes", used.size(), n_vib));
  if (used.size() < frequencies_cm1.size())
    out.notes.push_back(fmt::format("{} frequencies at or below zero (imaginary modes) were left out.",
                                    frequencies_cm1.size() - used.size()));
  if (used.size() < n_vib)
    out.notes.push_back(fmt::format("{} of the {} vibrational modes have a frequency; the others add nothing.",
                                    used.size(), n_vib));
  out.n_modes = used.size();
  out.symmetry_number_found = !options.symmetry_number;
  out.symmetry_number = options.symmetry_number ? *options.symmetry_number
                                                : rotational_symmetry_number(elements, coords, masses);

  const double kt = kBoltzmannEv * t;
  // Harmonic oscillators.
  double thermal = 0.0, s_vib = 0.0, cp_vib = 0.0, s_qrrho = 0.0;
  for (const double f : used) {
    // A mode of 1000 cm⁻¹ has about 0.124 eV, so it adds 0.062 eV of zero-point energy and has x ≈
    // 4.8 at 298.15 K.
    const double energy = si::kPlanck * si::kSpeedOfLight * f * 100.0 / si::kElementaryCharge;  // eV
    const double x = energy / kt;
    out.zpe_ev += 0.5 * energy;
    thermal += kt * thermal_energy_over_kt(x);
    const double s = harmonic_entropy_over_k(x);
    s_vib += s;
    cp_vib += heat_capacity_over_k(x);
    // With a cutoff of 100, a mode at 50 has w = 1/17 ≈ 0.06 and is almost a free rotor, one at
    // 100 is split evenly, and one at 200 has w ≈ 0.94 and stays nearly harmonic.
    const double w = 1.0 / (1.0 + std::pow(options.qrrho_cutoff_cm1 / f, 4));
    s_qrrho += w * s + (1.0 - w) * free_rotor_entropy_over_k(f, t);
  }
  out.vibrational_entropy_ev_k = kBoltzmannEv * s_vib;
  out.vibrational_entropy_qrrho_ev_k = kBoltzmannEv * s_qrrho;

  // Translation of the ideal gas, with pV = kT in the enthalpy.
  double mass = 0.0;
  for (const double m : masses) mass += m;
  const double lambda_term =
      std::pow(2.0 * kPi * mass * si::kAtomicMass * si::kBoltzmann * t / (si::kPlanck * si::kPlanck), 1.5);
  // lambda_term is the inverse cube of the thermal wavelength and kT/p the volume per molecule, so
  // the logarithm's argument has no unit. The 2.5 already includes the pV share.
  out.translational_entropy_ev_k = kBoltzmannEv * (std::log(lambda_term * si::kBoltzmann * t / p) + 2.5);

  // The rigid rotor.
  const auto r = centred(coords, masses);
  const auto tensor = inertia_tensor(r, masses);
  const double rot_factor = 8.0 * kPi * kPi * si::kBoltzmann * t / (si::kPlanck * si::kPlanck);
  const double sigma = static_cast<double>(out.symmetry_number);
  // For an atom this stays 0 and the rotational entropy keeps its default of 0.
  double rot_dof = 0.0;
  if (shape == RotorShape::Linear) {
    // Two equal moments and a zero one: half the trace is the moment.
    const double moment = 0.5 * (tensor[0][0] + tensor[1][1] + tensor[2][2]) * kAngstromSquaredAmu;
    out.rotational_entropy_ev_k = kBoltzmannEv * (std::log(rot_factor * moment / sigma) + 1.0);
    rot_dof = 2.0;
  } else if (shape == RotorShape::Nonlinear) {
    // The determinant is cubic in the moments, so the unit factor is cubed as well.
    const double product = determinant(tensor) * std::pow(kAngstromSquaredAmu, 3);
    out.rotational_entropy_ev_k =
        kBoltzmannEv * (std::log(std::sqrt(kPi * product) / sigma * std::pow(rot_factor, 1.5)) + 1.5);
    rot_dof = 3.0;
  }
  // A singlet adds ln 1 = 0; a doublet adds k·ln 2, about 6.0e-5 eV/K.
  out.electronic_entropy_ev_k = kBoltzmannEv * std::log(static_cast<double>(options.spin_multiplicity));

  // Translation gives 1.5 kT, pV another kT, and each rotational degree of freedom half a kT, so a
  // nonlinear molecule has 4 kT besides its vibrations.
  out.enthalpy_ev = out.zpe_ev + 1.5 * kt + kt + 0.5 * rot_dof * kt + thermal;
  out.heat_capacity_ev_k = kBoltzmannEv * (2.5 + 0.5 * rot_dof + cp_vib);
  // Both entropy totals share this sum, so the two Gibbs energies differ only through the
  // vibrational entropy.
  const double s_rest = out.translational_entropy_ev_k + out.rotational_entropy_ev_k + out.electronic_entropy_ev_k;
  out.entropy_ev_k = s_rest + out.vibrational_entropy_ev_k;
  out.entropy_qrrho_ev_k = s_rest + out.vibrational_entropy_qrrho_ev_k;
  out.gibbs_ev = out.enthalpy_ev - t * out.entropy_ev_k;
  out.gibbs_qrrho_ev = out.enthalpy_ev - t * out.entropy_qrrho_ev_k;
  return out;
}

}  // namespace tessanor::spectra::thermo
