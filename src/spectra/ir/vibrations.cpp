/*
 * Turns a Cartesian Hessian into vibrational modes with wavenumbers, IR intensities and a
 * zero-point energy. analyze_hessian drives the work: it mass-weights the matrix, projects out the
 * translations and rotations supplied by rigid_basis, diagonalises the rest and converts the
 * eigenvalues. For each eigenvector, mode_dipole_derivative displaces the atoms both ways and asks
 * dipole_at_geometry for the two dipoles, in parallel over the modes. The rigid basis is used
 * twice, first for the projection and later to tell rigid modes from vibrations. No state is kept
 * between calls.
 */
#include "spectra/ir/vibrations.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/linalg.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"
#include "properties/dipole/dipole.hpp"
#include "qm/eht/solver.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/wavefunction/wavefunction.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn2.hpp"

namespace tessanor::spectra::ir {

// The text goes into the result, the notes and the error messages. The return after the switch
// covers a value outside the enumerators.
std::string_view label(VibrationalMethod method) {
  switch (method) {
    case VibrationalMethod::Eht: return "EHT";
    case VibrationalMethod::Pm3: return "PM3";
    case VibrationalMethod::Xtb: return "GFN2-xTB";
    case VibrationalMethod::Gfn1: return "GFN1-xTB";
    case VibrationalMethod::Uff: return "UFF";
  }
  return "EHT";
}

}  // namespace tessanor::spectra::ir

namespace tessanor::spectra::ir::vibrations {

namespace {

// Standard atomic weights (amu), Z = 1 … 86.
constexpr std::array<double, 86> kMasses = {
    1.00794, 4.0026,  6.941,   9.01218, 10.811,  12.0107, 14.0067, 15.9994, 18.9984, 20.1797, 22.9898, 24.305,
    26.9815, 28.0855, 30.9738, 32.065,  35.453,  39.948,  39.0983, 40.078,  44.9559, 47.867,  50.9415, 51.9961,
    54.938,  55.845,  58.9332, 58.6934, 63.546,  65.38,   69.723,  72.63,   74.9216, 78.971,  79.904,  83.798,
    85.4678, 87.62,   88.9058, 91.224,  92.9064, 95.95,   98.0,    101.07,  102.906, 106.42,  107.868, 112.414,
    114.818, 118.71,  121.76,  127.6,   126.904, 131.293, 132.905, 137.327, 138.905, 140.116, 140.908, 144.242,
    145.0,   150.36,  151.964, 157.25,  158.925, 162.5,   164.93,  167.259, 168.934, 173.045, 174.967, 178.49,
    180.948, 183.84,  186.207, 190.23,  192.217, 195.084, 196.967, 200.592, 204.38,  207.2,   208.98,  209.0,
    210.0,   222.0};

// eV·Å⁻²·amu⁻¹ → s⁻²; UFF Hessians are in kcal/mol, 23.0605 kcal/mol per eV.
constexpr double kEvScale = 9.6485e27;
constexpr double kUffScale = 9.6485e27 / 23.0605;
// 1/(2π·c) with c in cm/s: angular frequency (s⁻¹) → wavenumber (cm⁻¹).
constexpr double kAngularToWavenumber = 5.308837458876145e-12;
// Used for the zero-point energy: a mode at 1600 cm⁻¹ contributes 800 / 8065.544, about 0.099 eV.
constexpr double kCm1PerEv = 8065.544;
// (D·Å⁻¹·amu^−½)² → km/mol.
constexpr double kIntensityFactor = 42.256;

bool is_finite(const Eigen::MatrixXd& m) { return m.allFinite(); }

std::vector<std::string> analysis_notes(VibrationalMethod method, bool has_charges, size_t removed, double step) {
  std::vector<std::string> notes;
  notes.push_back(fmt::format("Numerical Hessian computed with {} using central finite differences (\xCE\xB4 = {} \xC3\x85).",
                              label(method), step));
  // The method is tested before the charges, because charges affect the dipole only for UFF; the
  // quantum methods get the first text whether or not charges were passed.
  if (method != VibrationalMethod::Uff)
    notes.emplace_back("IR intensities derived from numerical dipole derivatives along normal coordinates.");
  else if (has_charges)
    notes.emplace_back("IR intensities derived from numerical dipole derivatives using a Gasteiger-charge dipole approximation.");
  else
    notes.emplace_back(
        "IR intensities derived from a neutral-charge dipole approximation because Gasteiger charges were unavailable.");
  notes.push_back(fmt::format(
      "Rigid-body translation/rotation modes were projected out before diagonalization ({} basis vectors removed).",
      removed));
  if (method == VibrationalMethod::Uff)
    notes.emplace_back(
        "UFF Hessian values were converted from kcal/mol\xC2\xB7\xC3\x85\xE2\x81\xBB\xC2\xB2 to the shared frequency scale "
        "before computing cm\xE2\x81\xBB\xC2\xB9 bands.");
  else
    notes.emplace_back("Semiempirical Hessian values were interpreted on the shared eV\xC2\xB7\xC3\x85\xE2\x81\xBB\xC2\xB2 frequency scale.");
  return notes;
}

std::vector<Eigen::VectorXd> rigid_basis(std::span<const Vec3> positions, std::span<const double> masses) {
  // The vectors live in mass-weighted coordinates, which is why each atom's part carries the
  // square root of its mass. Six candidates are offered and dependent ones are dropped on
  // appending: a bent molecule keeps 6, a linear one 5, a single atom 3.
  const size_t n = masses.size();
  double total = 0.0;
  Vec3 centre{0.0, 0.0, 0.0};
  for (size_t i = 0; i < n; ++i) {
    total += masses[i];
    for (size_t c = 0; c < 3; ++c) centre[c] += masses[i] * positions[i][c];
  }
  // Keeps the division below finite when the masses sum to zero.
  total = std::max(total, 1e-12);
  for (auto& c : centre) c /= total;
  std::vector<Eigen::VectorXd> basis;
  for (size_t axis = 0; axis < 3; ++axis) {
    Eigen::VectorXd v = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(3 * n));
    // A shift of the whole molecule along one axis moves each atom by the same amount, which in
    // mass-weighted form is √m in that component and zero in the other two.
    for (size_t i = 0; i < n; ++i) v[static_cast<Eigen::Index>(3 * i + axis)] = std::sqrt(masses[i]);
    orthonormalize_append(basis, std::move(v));
  }
  for (size_t axis = 0; axis < 3; ++axis) {
    Eigen::VectorXd v = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(3 * n));
    for (size_t i = 0; i < n; ++i) {
      // Measuring from the centre of mass makes the rotations orthogonal to the translations, so
      // the orthonormalisation has little to remove from them.
      const double x = positions[i][0] - centre[0], y = positions[i][1] - centre[1], z = positions[i][2] - centre[2];
      const double s = std::sqrt(masses[i]);
      const auto k = static_cast<Eigen::Index>(3 * i);
      // The cross product of the unit axis with the atom's position, which is the direction it
      // moves in a small rotation. For a linear molecule lying along z, the rotation about z is
      // the zero vector and is dropped.
      const std::array<double, 3> r = axis == 0   ? std::array<double, 3>{0.0, -z, y}
                                      : axis == 1 ? std::array<double, 3>{z, 0.0, -x}
                                                  : std::array<double, 3>{-y, x, 0.0};
      for (Eigen::Index c = 0; c < 3; ++c) v[k + c] = r[static_cast<size_t>(c)] * s;
    }
    orthonormalize_append(basis, std::move(v));
  }
  return basis;
}

}  // namespace

double atomic_mass(uint8_t z) {
  // The lower bound keeps z - 1 from indexing before the table. z = 0 falls through to a mass of
  // 0, which analyze_hessian turns into an error through its finiteness check.
  if (z >= 1 && z <= 86) return kMasses[z - 1];
  return 1.5 * static_cast<double>(z);
}

void orthonormalize_append(std::vector<Eigen::VectorXd>& basis, Eigen::VectorXd candidate) {
  // Gram-Schmidt against vectors that must already be orthonormal. Each projection uses the
  // candidate as reduced so far, which limits rounding error. With (1, 0) in the basis, (3, 4)
  // loses 3 · (1, 0), leaves (0, 4) and is stored as (0, 1).
  for (const auto& b : basis) {
    const double d = candidate.dot(b);
    candidate -= d * b;
  }
  const double norm = candidate.norm();
  // A remainder this short means the candidate already lies in the span of the basis; normalising
  // it would blow rounding noise up into a false direction.
  if (norm <= 1e-8) return;
  basis.push_back(candidate / norm);
}

std::expected<std::array<double, 3>, std::string> dipole_at_geometry(std::span<const uint8_t> elements,
                                                                     std::span<const Vec3> positions,
                                                                     VibrationalMethod method,
                                                                     const std::optional<std::vector<double>>& charges,
                                                                     const qm::wavefunction::ChargeSpin& state) {
  // The quantum methods are solved afresh at each geometry, so their dipoles include the charge
  // flow caused by the displacement. A failed or unconverged solve is returned as an error and not
  // as a zero dipole, which would look like a silent mode.
  switch (method) {
    case VibrationalMethod::Eht: {
      auto r = qm::eht::solve_eht(elements, positions, std::nullopt, state.charge);
      if (!r) return std::unexpected(r.error());
      return properties::dipole::compute_dipole(elements, positions, *r).vector;
    }
    case VibrationalMethod::Pm3: {
      auto r = qm::pm3::compute_pm3(elements, positions, state);
      if (!r) return std::unexpected(r.error());
      if (!r->converged) return std::unexpected(std::string("PM3 single point did not converge"));
      return properties::dipole::dipole_from_charges(r->mulliken_charges, positions).vector;
    }
    case VibrationalMethod::Xtb: {
      auto r = qm::xtb::gfn2::solve_gfn2(elements, positions, state);
      if (!r) return std::unexpected(r.error());
      if (!r->converged) return std::unexpected(fmt::format("{} single point did not converge", label(method)));
      // Charges alone miss the polarisation GFN2 keeps in its atomic dipoles.
      return qm::xtb::gfn2::molecular_dipole_debye(*r, positions);
    }
    case VibrationalMethod::Gfn1: {
      auto r = qm::xtb::gfn1::solve_gfn1(elements, positions, state);
      if (!r) return std::unexpected(r.error());
      if (!r->converged) return std::unexpected(fmt::format("{} single point did not converge", label(method)));
      return properties::dipole::dipole_from_charges(r->mulliken_charges, positions).vector;
    }
    case VibrationalMethod::Uff: {
      // The UFF charges stay fixed, so the dipole changes only because the atoms move. No solve is
      // needed here.
      if (charges) return properties::dipole::dipole_from_charges(*charges, positions).vector;
      // Zero charges give a zero dipole at both displaced points, so the intensity is 0 and the
      // analysis still completes.
      const std::vector<double> zeros(elements.size(), 0.0);
      return properties::dipole::dipole_from_charges(zeros, positions).vector;
    }
  }
  return std::array<double, 3>{0.0, 0.0, 0.0};
}

std::expected<double, std::string> mode_dipole_derivative(size_t mode, std::span<const Vec3> positions,
                                                          std::span<const double> masses,
                                                          const Eigen::MatrixXd& eigenvectors, double amplitude,
                                                          std::span<const uint8_t> elements, VibrationalMethod method,
                                                          const std::optional<std::vector<double>>& charges,
                                                          const qm::wavefunction::ChargeSpin& state) {
  // Returns the finished intensity in km/mol and not the bare derivative. The amplitude is a
  // length in mass-weighted coordinates, Å·√amu.
  std::vector<Vec3> forward(positions.begin(), positions.end());
  std::vector<Vec3> backward = forward;
  const auto col = static_cast<Eigen::Index>(mode);
  for (size_t i = 0; i < positions.size(); ++i)
    for (size_t c = 0; c < 3; ++c) {
      // Dividing by √m turns the mass-weighted eigenvector into a Cartesian shift, so light atoms
      // move further. With component 0.5 and amplitude 0.01, hydrogen moves about 0.0050 Å and
      // carbon about 0.0014 Å.
      const double d = eigenvectors(static_cast<Eigen::Index>(3 * i + c), col) * amplitude / std::sqrt(masses[i]);
      forward[i][c] += d;
      backward[i][c] -= d;
    }
  // Two displacements per mode, numbered from 1: mode 0 has 1 and 2, and mode 5 of 6 has 11 and 12
  // of 12.
  const size_t n = 2 * eigenvectors.cols();
  auto plus = dipole_at_geometry(elements, forward, method, charges, state);
  if (!plus)
    return std::unexpected(plus.error().ends_with("did not converge")
                               ? fmt::format("{} (displacement {} of {})", plus.error(), 2 * mode + 1, n)
                               : plus.error());
  auto minus = dipole_at_geometry(elements, backward, method, charges, state);
  if (!minus)
    return std::unexpected(minus.error().ends_with("did not converge")
                               ? fmt::format("{} (displacement {} of {})", minus.error(), 2 * mode + 2, n)
                               : minus.error());
  double sum = 0.0;
  for (size_t c = 0; c < 3; ++c) {
    // Dipoles of 1.02 and 0.98 D at amplitude 0.01 give 0.04 / 0.02 = 2; if the other components
    // do not change, the intensity is 4 · 42.256, about 169 km/mol.
    const double g = ((*plus)[c] - (*minus)[c]) / (2.0 * amplitude);
    sum += g * g;
  }
  return kIntensityFactor * sum;
}

std::expected<VibrationalAnalysis, std::string> analyze_hessian(std::span<const uint8_t> elements,
                                                                std::span<const Vec3> positions, Eigen::MatrixXd hessian,
                                                                VibrationalMethod method,
                                                                const std::optional<std::vector<double>>& charges,
                                                                double step, const qm::wavefunction::ChargeSpin& state) {
  const size_t n = elements.size();
  const auto dim = static_cast<Eigen::Index>(3 * n);
  // positions may be longer than elements, and only its first n entries are used later. The
  // Hessian must be exactly 3n by 3n, since it is indexed by coordinate below.
  if (positions.size() < n || hessian.rows() != dim || hessian.cols() != dim)
    return std::unexpected(fmt::format("Hessian of size {} does not match {} atoms", hessian.rows(), n));
  std::vector<double> masses(n);
  for (size_t i = 0; i < n; ++i) masses[i] = atomic_mass(elements[i]);

  // Mass weighting turns the equations of motion into an ordinary symmetric eigenproblem. Integer
  // division by 3 maps a coordinate to its atom: coordinate 7 belongs to atom 2.
  Eigen::MatrixXd w(dim, dim);
  for (Eigen::Index r = 0; r < dim; ++r)
    for (Eigen::Index c = 0; c < dim; ++c)
      w(r, c) = hessian(r, c) / std::sqrt(masses[static_cast<size_t>(r / 3)] * masses[static_cast<size_t>(c / 3)]);
  // The Hessian was taken by value and is not read again, so its storage is released before the
  // projection allocates further matrices of the same size.
  hessian.resize(0, 0);
  // A zero mass, a zero or non-finite step or non-finite coordinates end here:
  // the eigen-solver is never handed a matrix it may not converge on.
  if (!is_finite(w)) return std::unexpected(std::string("Hessian has non-finite entries"));

  const auto basis = rigid_basis(positions.first(n), masses);
  Eigen::MatrixXd d = w;
  if (!basis.empty()) {
    // P = I - Σ b·bᵀ removes the rigid directions, and P·W·P gives them eigenvalue zero up to
    // rounding. This matters off a stationary point, where rotations would otherwise mix into the
    // low vibrations.
    Eigen::MatrixXd p = Eigen::MatrixXd::Identity(dim, dim);
    for (const auto& b : basis) p -= b * b.transpose();
    d = (p * w) * p;
    // The two matrix products round differently on either side of the diagonal, so symmetry is
    // restored before the symmetric solver runs.
    for (Eigen::Index i = 0; i < dim; ++i)
      for (Eigen::Index j = i + 1; j < dim; ++j) d(i, j) = d(j, i) = (d(i, j) + d(j, i)) * 0.5;
  }
  auto eig = base::platform::symmetric_eigen(d, "Hessian has non-finite entries");
  if (!eig) return std::unexpected(eig.error());
  // The platform solver returns its pairs in stable ascending order already.
  const Eigen::VectorXd& values = eig->values;
  // Each mode's sign is arbitrary and the kernel picks it: the orbitals'
  // convention (largest component positive) makes displacements reproducible.
  // Components equal by symmetry differ here by the finite differences' noise
  // (about 1e-8 relative), so ties are taken far above it.
  constexpr double kModeSignTieTolerance = 1e-6;
  const Eigen::MatrixXd vectors =
      qm::wavefunction::with_sign_convention(std::move(eig->vectors), kModeSignTieTolerance);

  // The scale has to match the energy unit of the Hessian, kcal/mol for UFF and eV for the others.
  const double scale = method == VibrationalMethod::Uff ? kUffScale : kEvScale;
  // The dipole displacement is tied to the Hessian step: 0.005 gives 0.01.
  const double amplitude = 2.0 * step;
  // Rigid modes are included, because they are only told apart further down. Water has 9 modes and
  // needs 18 dipole evaluations, and an error in one of them fails the whole analysis.
  const auto intensities = base::platform::parallel_map<std::expected<double, std::string>>(
      static_cast<size_t>(dim), 1, [&](size_t k) {
        return mode_dipole_derivative(k, positions.first(n), masses, vectors, amplitude, elements, method, charges,
                                      state);
      });

  VibrationalAnalysis out;
  out.n_atoms = n;
  out.elements.assign(elements.begin(), elements.end());
  out.method = std::string(label(method));
  out.modes.reserve(static_cast<size_t>(dim));
  for (Eigen::Index k = 0; k < dim; ++k) {
    const auto& intensity = intensities[static_cast<size_t>(k)];
    // Errors are examined in mode order, so the lowest failing mode is reported whatever the
    // timing of the workers.
    if (!intensity) return std::unexpected(intensity.error());
    const double lambda = values[k];
    const double sign = lambda >= 0.0 ? 1.0 : -1.0;
    VibrationalMode mode;
    // A negative eigenvalue has an imaginary frequency, which is stored as a negative number. An
    // eigenvalue of 1 eV·Å⁻²·amu⁻¹ gives about 521 cm⁻¹, and -4 gives about -1043.
    mode.frequency_cm1 = sign * std::sqrt(std::abs(lambda) * scale) * kAngularToWavenumber;
    mode.ir_intensity = *intensity;
    const Eigen::VectorXd e = vectors.col(k);
    // These are the mass-weighted components; a Cartesian displacement needs each of them divided
    // by √m of its atom.
    mode.displacement.assign(e.data(), e.data() + e.size());
    if (basis.empty()) {
      mode.is_real = true;
    } else {
      // Share of the mode lying in the rigid space, near 1 for a rigid motion and near 0 for a
      // vibration. Position in the list cannot decide this, because imaginary modes sort ahead of
      // the near-zero rigid ones.
      double overlap = 0.0;
      for (const auto& b : basis) overlap += e.dot(b) * e.dot(b);
      mode.is_real = overlap < 0.5;
    }
    if (mode.is_real) {
      ++out.n_real_modes;
      // Half a quantum for each real mode with a positive wavenumber. Imaginary modes count in
      // n_real_modes but add no zero-point energy.
      if (mode.frequency_cm1 > 0.0) out.zpve_ev += mode.frequency_cm1 * 0.5 / kCm1PerEv;
    }
    out.modes.push_back(std::move(mode));
  }
  out.notes = analysis_notes(method, charges.has_value(), basis.size(), step);
  return out;
}

}  // namespace tessanor::spectra::ir::vibrations
