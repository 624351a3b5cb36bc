/*
 * Builds second-derivative matrices by displacing atoms and hands them to analyze_hessian for
 * frequencies and intensities. On the quantum route compute_vibrational_analysis checks the input,
 * asks for memory, solves the undisplaced point and feeds displaced_energy to
 * central_difference_hessian as a callback. The UFF route first relaxes the coordinates,
 * differences force-field gradients instead, and repeats the build from energies when strongly
 * imaginary modes remain. Displacements run through parallel_map, so the callbacks only read what
 * they capture, and failures travel back as error strings. Both routes end in report_gradient,
 * which describes the geometry the caller passed in.
 */
#include "spectra/ir/hessian.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/echo.hpp"

#include "base/platform/interrupt.hpp"
#include "base/platform/memory.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "chem/charges/charges.hpp"
#include "chem/graph/molecule.hpp"
#include "forcefields/builder.hpp"
#include "forcefields/traits.hpp"
#include "qm/eht/solver.hpp"
#include "qm/pm3/memory.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn2.hpp"
#include "qm/xtb/memory.hpp"

namespace tessanor::spectra::ir::hessian {

namespace {

// with_displacement recognises this message by its last three words, so a change of wording here
// must be made there too.
std::string not_converged(VibrationalMethod method) {
  return fmt::format("{} single point did not converge", label(method));
}

}  // namespace

void require_memory(VibrationalMethod method, std::span<const uint8_t> elements) {
  const size_t m = 3 * elements.size();
  // Six m×m matrices (the Hessian, its mass-weighted and projected copies, the
  // eigen-solver's copy and workspace) and the energy Hessian's entry list:
  // an index pair and a value with its message slot for each of m²/2 entries.
  base::platform::ByteCount count = base::platform::dense_matrices(6, m);
  count.add({m, m, 28});
  base::platform::ByteCount single_point;
  switch (method) {
    case VibrationalMethod::Eht:
      single_point = qm::eht::peak_bytes(elements);
      break;
    case VibrationalMethod::Pm3:
      single_point = qm::pm3::peak_bytes(elements);
      break;
    case VibrationalMethod::Xtb:
      single_point = qm::xtb::gfn2_peak_bytes(elements);
      break;
    case VibrationalMethod::Gfn1:
      single_point = qm::xtb::gfn1_xtb_peak_bytes(elements);
      break;
    case VibrationalMethod::Uff:
      break;
  }
  // Up to one single point per pool worker can be in flight during the displacements, so its peak
  // counts once per worker. UFF leaves single_point as constructed.
  count.add(single_point, base::platform::current_pool_size());
  base::platform::require_memory(fmt::format("{} vibrational analysis of {} atoms", label(method), elements.size()), count);
}

std::expected<double, std::string> displaced_energy(VibrationalMethod method, std::span<const uint8_t> elements,
                                                    std::span<const Vec3> positions,
                                                    const qm::wavefunction::ChargeSpin& state) {
  // An unconverged result becomes an error instead of an energy, because the differences divide by
  // h² and would blow up a small SCF error into a meaningless curvature.
  switch (method) {
    case VibrationalMethod::Eht: {
      auto r = qm::eht::solve_eht(elements, positions, std::nullopt, state.charge);
      if (!r) return std::unexpected(r.error());
      // Doubly occupied orbitals only: an odd electron count drops the SOMO.
      const size_t m = std::min(r->energies.size(), r->n_electrons / 2);
      // Summing the first m entries relies on the orbital energies being in ascending order. With
      // 8 electrons and 6 orbitals m is min(6, 4) = 4; the min keeps the index in range when there
      // are fewer orbitals than electron pairs.
      double sum = 0.0;
      for (size_t i = 0; i < m; ++i) sum += r->energies[i];
      return 2.0 * sum;
    }
    case VibrationalMethod::Pm3: {
      auto r = qm::pm3::compute_pm3(elements, positions, state);
      if (!r) return std::unexpected(r.error());
      if (!r->converged) return std::unexpected(not_converged(method));
      return r->total_energy;
    }
    case VibrationalMethod::Xtb: {
      auto r = qm::xtb::gfn2::solve_gfn2(elements, positions, state);
      if (!r) return std::unexpected(r.error());
      if (!r->converged) return std::unexpected(not_converged(method));
      return r->total_energy;
    }
    case VibrationalMethod::Gfn1: {
      auto r = qm::xtb::gfn1::solve_gfn1(elements, positions, state);
      if (!r) return std::unexpected(r.error());
      if (!r->converged) return std::unexpected(not_converged(method));
      return r->total_energy;
    }
    case VibrationalMethod::Uff: break;
  }
  return std::unexpected(std::string("UFF energies need a SMILES"));
}

void symmetrize(Eigen::MatrixXd& matrix) {
  // Only pairs above the diagonal are visited, and both partners are written at once: 1.02 and
  // 0.98 both become 1.00. The matrix must be square, since (j, i) is read for each (i, j).
  for (Eigen::Index i = 0; i < matrix.rows(); ++i)
    for (Eigen::Index j = i + 1; j < matrix.cols(); ++j)
      matrix(i, j) = matrix(j, i) = (matrix(i, j) + matrix(j, i)) * 0.5;
}

std::vector<double> triples_to_flat(std::span<const Vec3> positions) {
  std::vector<double> x;
  x.reserve(3 * positions.size());
  for (const auto& p : positions) x.insert(x.end(), p.begin(), p.end());
  return x;
}

std::vector<Vec3> flat_to_triples(std::span<const double> flat) {
  // The division rounds down, so one or two trailing values that do not fill a triple are dropped.
  std::vector<Vec3> out(flat.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) out[i] = {flat[3 * i], flat[3 * i + 1], flat[3 * i + 2]};
  return out;
}

std::expected<DifferenceDerivatives, std::string> central_difference_hessian(
    const EnergyFn& energy, std::span<const double> x, double e0, double h,
    const std::function<std::string(std::string, size_t, size_t)>& decorate) {
  const size_t m = x.size();
  // Two energies for each of the m diagonal entries and four for each of the m(m-1)/2 pairs: 2m +
  // 2m(m-1) = 2m². Two atoms give m = 6 and 12 + 60 = 72. The undisplaced energy e0 is not
  // counted.
  const size_t n_evaluations = 2 * m * m;
  // Entry t < m is the diagonal k = t; the rest are the pairs k < l in row order.
  const size_t n_entries = m + m * (m - 1) / 2;
  // A flat list lets one parallel loop cover both kinds of entry. Its order also defines the
  // evaluation numbers below, so the diagonal block has to stay in front.
  std::vector<std::pair<size_t, size_t>> entries;
  entries.reserve(n_entries);
  for (size_t k = 0; k < m; ++k) entries.emplace_back(k, k);
  for (size_t k = 0; k < m; ++k)
    for (size_t l = k + 1; l < m; ++l) entries.emplace_back(k, l);

  struct Value {
    double value = 0.0;
    std::string error;  // empty on success
    double slope = 0.0;  // diagonal entries: the central-difference gradient
  };
  const auto values = base::platform::parallel_map<Value>(n_entries, 1, [&](size_t t) -> Value {
    const auto [k, l] = entries[t];
    // 1-based number of this entry's first evaluation. For m = 6 the diagonal entry t = 1 starts
    // at 3, the first pair t = 6 at 13, the next at 17, and the last, t = 20, at 69, which ends on
    // 72.
    const size_t first = t < m ? 2 * t + 1 : 2 * m + 4 * (t - m) + 1;
    const auto eval = [&](double dk, double dl, size_t number) -> std::expected<double, std::string> {
      std::vector<double> y(x.begin(), x.end());
      y[k] += dk;
      y[l] += dl;
      auto e = energy(y);
      if (!e) return std::unexpected(decorate(std::move(e.error()), number, n_evaluations));
      return e;
    };
    if (k == l) {
      // The diagonal needs only single displacements because the centre value e0 is already known,
      // and the same two energies also yield the slope.
      std::vector<double> plus(x.begin(), x.end()), minus(x.begin(), x.end());
      plus[k] += h;
      minus[k] -= h;
      auto ep = energy(plus);
      if (!ep) return {0.0, decorate(std::move(ep.error()), first, n_evaluations)};
      auto em = energy(minus);
      if (!em) return {0.0, decorate(std::move(em.error()), first + 1, n_evaluations)};
      // For E = x² at x = 1 with h = 0.1 the energies 1.21, 1 and 0.81 give 0.02 / 0.01 = 2, and
      // the slope is 0.4 / 0.2 = 2. e0 must come from the same energy function at x: with h =
      // 0.005 an offset in it is multiplied by 80000.
      return {(*ep - 2.0 * e0 + *em) / (h * h), {}, (*ep - *em) / (2.0 * h)};
    }
    // The order ++, +-, -+, -- fixes which e[s] takes which sign in the formula below, as well as
    // the evaluation number first + s.
    const std::array<std::pair<double, double>, 4> signs{{{h, h}, {h, -h}, {-h, h}, {-h, -h}}};
    std::array<double, 4> e{};
    for (size_t s = 0; s < 4; ++s) {
      auto v = eval(signs[s].first, signs[s].second, first + s);
      if (!v) return {0.0, std::move(v.error())};
      e[s] = *v;
    }
    // For E = x·y at the origin the four energies are h², -h², -h² and h², so the sum is 4h² and
    // the entry is 1. The centre energy cancels out of this formula.
    return {(e[0] - e[1] - e[2] + e[3]) / (4.0 * h * h), {}};
  });
  base::platform::check_interrupt();
  Eigen::MatrixXd hess = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
  std::vector<double> gradient(m, 0.0);
  for (size_t t = 0; t < n_entries; ++t) {
    // Failures are looked at in entry order after the map has finished, so the reported one does
    // not depend on which worker failed first.
    if (!values[t].error.empty()) return std::unexpected(values[t].error);
    const auto [k, l] = entries[t];
    hess(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(l)) = values[t].value;
    hess(static_cast<Eigen::Index>(l), static_cast<Eigen::Index>(k)) = values[t].value;
    if (k == l) gradient[k] = values[t].slope;
  }
  symmetrize(hess);
  return DifferenceDerivatives{std::move(hess), std::move(gradient)};
}

}  // namespace tessanor::spectra::ir::hessian

namespace tessanor::spectra::ir {

namespace {

std::optional<std::string> check_step(double h) {
  // The step ends up in denominators, so zero and non-finite values are refused. A negative step
  // passes: it swaps the plus and minus points and flips the sign of 2h, which leaves the
  // derivatives unchanged.
  if (!std::isfinite(h) || h == 0.0) return std::string("Finite-difference step must be finite and non-zero");
  return std::nullopt;
}

// Hartree per unit of each method's energy (eV for the semi-empirical
// methods, each with the hartree it reports with; kcal/mol for UFF).
double hartree_per_energy_unit(VibrationalMethod method) {
  namespace units = base::platform::units;
  switch (method) {
    case VibrationalMethod::Eht:
      return 1.0 / units::kHartreeToEv;
    case VibrationalMethod::Pm3:
      return 1.0 / units::kPm3HartreeToEv;
    case VibrationalMethod::Xtb:
    case VibrationalMethod::Gfn1:
      return units::tight_binding::kEvToHartree;
    case VibrationalMethod::Uff:
      return 1.0 / units::kHartreeToKcalMol;
  }
  return 1.0;
}

// Sets the largest gradient component (`gradient` in the method's energy unit
// per Å) and, off a stationary point, the note that says so.
void report_gradient(vibrations::VibrationalAnalysis& analysis, std::span<const double> gradient,
                     double hartree_per_unit) {
  // The gradient arrives per Å and is reported per bohr, hence the division by the bohr in one Å.
  // A component of 1 eV/Å is about 0.0367 hartree/Å, or about 0.0194 hartree/bohr.
  double largest = 0.0;
  for (const double g : gradient) largest = std::max(largest, std::fabs(g));
  analysis.max_gradient_hartree_bohr = largest * hartree_per_unit / base::platform::units::kAngstromToBohr;
  if (auto note = vibrations::stationarity_note(analysis.max_gradient_hartree_bohr))
    analysis.notes.push_back(std::move(*note));
}

// Appends the position of a non-convergence among the single points.
std::string with_displacement(std::string message, size_t k, size_t n) {
  // Only convergence failures get a position; other errors pass through unchanged. k = 0 stands
  // for the undisplaced geometry, so a two-atom run can report displacement 0 of 72.
  if (message.ends_with("did not converge")) return fmt::format("{} (displacement {} of {})", message, k, n);
  return message;
}

}  // namespace

// The match is exact, so "PM3" or a name with spaces around it is unknown. "uff" is a known name
// but gets its own error, because the force field is built from a SMILES that this route does not
// receive.
std::expected<VibrationalMethod, std::string> energy_hessian_method(std::string_view method_text) {
  if (method_text == "eht") return VibrationalMethod::Eht;
  if (method_text == "pm3") return VibrationalMethod::Pm3;
  if (method_text == "xtb") return VibrationalMethod::Xtb;
  if (method_text == "gfn1") return VibrationalMethod::Gfn1;
  if (method_text == "uff")
    return std::unexpected(
        std::string("UFF vibrational analysis requires SMILES; use compute_vibrational_analysis_uff"));
  return std::unexpected(fmt::format("Unknown method '{}', use eht/pm3/xtb/gfn1/uff", base::platform::echoed(method_text)));
}

std::expected<vibrations::VibrationalAnalysis, std::string> compute_vibrational_analysis(
    std::span<const uint8_t> elements, std::span<const Vec3> positions, std::string_view method_text,
    std::optional<double> step_size, const qm::wavefunction::ChargeSpin& state) {
  // The cheap argument checks come first, then the memory check, then the first single point, so a
  // bad call fails before any costly work.
  const auto parsed = energy_hessian_method(method_text);
  if (!parsed) return std::unexpected(parsed.error());
  const VibrationalMethod method = *parsed;
  const double h = step_size.value_or(0.005);
  if (elements.size() < 2) return std::unexpected(std::string("Need at least 2 atoms for vibrational analysis"));
  if (elements.size() != positions.size())
    return std::unexpected(std::string("elements and positions length mismatch"));
  if (auto bad = check_step(h)) return std::unexpected(*bad);

  hessian::require_memory(method, elements);
  const size_t m = 3 * elements.size();
  // This energy is the centre value of the diagonal formula. Solving it first also stops a
  // molecule that fails at its own geometry before 2m² further solves are started.
  auto e0 = hessian::displaced_energy(method, elements, positions, state);
  if (!e0) return std::unexpected(with_displacement(std::move(e0.error()), 0, 2 * m * m));
  const std::vector<double> x = hessian::triples_to_flat(positions);
  // Pool workers call this concurrently. It captures by reference but only reads, and each call
  // builds its own coordinate triples.
  const hessian::EnergyFn energy = [&](std::span<const double> y) {
    return hessian::displaced_energy(method, elements, hessian::flat_to_triples(y), state);
  };
  auto derivatives = hessian::central_difference_hessian(energy, x, *e0, h, with_displacement);
  if (!derivatives) return std::unexpected(derivatives.error());
  // Only the Hessian is moved out of derivatives; the gradient next to it is still needed by
  // report_gradient below. No charges are passed because these methods take their dipoles from
  // their own solutions.
  auto analysis = vibrations::analyze_hessian(elements, positions, std::move(derivatives->hessian), method,
                                              std::nullopt, h, state);
  if (analysis) report_gradient(*analysis, derivatives->gradient, hartree_per_energy_unit(method));
  return analysis;
}

}  // namespace tessanor::spectra::ir

namespace tessanor {

namespace {

using spectra::ir::VibrationalMethod;
using forcefields::TermList;

// g is resized and zeroed on each call, so callers can pass an empty or used buffer. The energy is
// in kcal/mol and the gradient in kcal/mol per Å.
double energy_and_gradient(const TermList& terms, std::span<const double> x, std::vector<double>& g) {
  g.assign(x.size(), 0.0);
  return forcefields::traits::compute_system_energy_and_gradients(terms, x, g);
}

// At most 64 accepted downhill steps; the step halves until it goes downhill
// and the search stops below α = 1e-6.
void steepest_descent(const TermList& terms, std::vector<double>& x) {
  std::vector<double> g, g_trial, x_trial(x.size());
  double e = energy_and_gradient(terms, x, g);
  size_t steps = 0;
  while (true) {
    double norm2 = 0.0, gmax = 0.0;
    for (double v : g) {
      norm2 += v * v;
      gmax = std::max(gmax, std::abs(v));
    }
    // The test uses the unscaled gradient norm, so a geometry that is already relaxed returns with
    // x untouched.
    if (std::sqrt(norm2) < 1e-4) return;
    ++steps;
    // Caps the largest component at 10, which limits a first trial move to 0.02 · 10 = 0.2 Å per
    // coordinate. With gmax = 50 the scale is 0.2 and 0.02 · 0.2 · 50 = 0.2.
    const double scale = gmax > 10.0 ? 10.0 / gmax : 1.0;
    double alpha = 0.02;
    while (true) {
      for (size_t i = 0; i < x.size(); ++i) x_trial[i] = x[i] - alpha * scale * g[i];
      const double e_trial = energy_and_gradient(terms, x_trial, g_trial);
      // The strict comparison also rejects a NaN energy, which leads to a shorter step. On success
      // the swaps take over the trial point with its gradient, so the next step needs no second
      // evaluation at the same place.
      if (e_trial < e) {
        x.swap(x_trial);
        g.swap(g_trial);
        e = e_trial;
        break;
      }
      alpha *= 0.5;
      // Starting from 0.02 this allows 15 trials, the last at about 1.2e-6. Rejected trials only
      // touch x_trial, so x keeps the lowest-energy point found.
      if (alpha < 1e-6) return;
    }
    base::platform::check_interrupt();
    if (steps >= 64) return;
  }
}

Eigen::MatrixXd gradient_hessian(const TermList& terms, std::span<const double> x, double h) {
  // Each displaced coordinate yields a whole column from two gradients, so m = 6 takes 12 gradient
  // calls where the energy route takes 72 energies.
  const size_t m = x.size();
  const auto columns = base::platform::parallel_map<std::vector<double>>(m, 1, [&](size_t k) {
    std::vector<double> plus(x.begin(), x.end()), minus(x.begin(), x.end()), gp, gm;
    plus[k] += h;
    minus[k] -= h;
    energy_and_gradient(terms, plus, gp);
    energy_and_gradient(terms, minus, gm);
    std::vector<double> column(m);
    for (size_t l = 0; l < m; ++l) column[l] = (gp[l] - gm[l]) / (2.0 * h);
    return column;
  });
  Eigen::MatrixXd hess(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(m));
  for (size_t k = 0; k < m; ++k)
    for (size_t l = 0; l < m; ++l) hess(static_cast<Eigen::Index>(l), static_cast<Eigen::Index>(k)) = columns[k][l];
  // Elements (l, k) and (k, l) come from different displacements and differ by truncation and
  // rounding error; averaging gives the symmetric matrix the eigen-solver expects.
  spectra::ir::hessian::symmetrize(hess);
  return hess;
}

}  // namespace

namespace spectra::ir::detail {
// Imaginary modes carry negative frequencies. A vibration at -150 triggers the fallback, one at
// -40 does not, and a rigid-body mode is ignored whatever its value.
bool needs_energy_hessian(const vibrations::VibrationalAnalysis& analysis) {
  for (const auto& mode : analysis.modes)
    if (mode.is_real && mode.frequency_cm1 < -100.0) return true;
  return false;
}
}  // namespace spectra::ir::detail

std::expected<spectra::ir::vibrations::VibrationalAnalysis, std::string> compute_vibrational_analysis_uff(
    std::string_view smiles, std::span<const uint8_t> elements, std::span<const Vec3> positions,
    std::optional<double> step_size) {
  const double h = step_size.value_or(0.005);
  if (elements.size() < 2) return std::unexpected(std::string("Need at least 2 atoms for vibrational analysis"));
  auto molecule = Molecule::from_smiles(smiles);
  if (!molecule) return std::unexpected(std::move(molecule.error()));
  if (molecule->graph.atom_count() != positions.size())
    return std::unexpected(std::string("SMILES atom count does not match coordinates for UFF relaxation"));
  spectra::ir::hessian::require_memory(VibrationalMethod::Uff, elements);
  if (!std::isfinite(h) || h == 0.0)
    return std::unexpected(std::string("Finite-difference step must be finite and non-zero"));

  // The terms are built once; the energy fallback evaluates the same sum as
  // compute_uff_energy does after its own parse.
  const TermList terms = forcefields::builder::build_uff(*molecule);
  std::vector<double> x = spectra::ir::hessian::triples_to_flat(positions);
  // Taken before the relaxation, so the reported gradient tells how far the caller's geometry was
  // from a stationary point and not how well the descent did.
  std::vector<double> given_gradient;
  energy_and_gradient(terms, x, given_gradient);
  steepest_descent(terms, x);
  const auto relaxed = spectra::ir::hessian::flat_to_triples(x);

  std::optional<std::vector<double>> charges;
  // A failed charge calculation is not fatal: charges stays empty, the dipole code uses zero
  // charges, and the intensities come out as zero with a note.
  if (auto q = chem::charges::compute_charges(smiles)) charges = std::move(q->charges);

  auto analysis = spectra::ir::vibrations::analyze_hessian(elements, relaxed, gradient_hessian(terms, x, h),
                                                  VibrationalMethod::Uff, charges, h);
  if (!analysis) return analysis;
  if (spectra::ir::detail::needs_energy_hessian(*analysis)) {
    std::vector<double> g;
    // The centre energy is evaluated at the relaxed x, the point the displacements start from. The
    // gradient is computed along with it and discarded.
    const double e0 = energy_and_gradient(terms, x, g);
    const spectra::ir::hessian::EnergyFn energy = [&](std::span<const double> y) -> std::expected<double, std::string> {
      std::vector<double> gy;
      return energy_and_gradient(terms, y, gy);
    };
    // The force-field callback returns a plain energy and has no error path, so the decorator just
    // hands the message back.
    auto derivatives = spectra::ir::hessian::central_difference_hessian(
        energy, x, e0, h, [](std::string s, size_t, size_t) { return s; });
    if (!derivatives) return std::unexpected(derivatives.error());
    // The second analysis replaces the first together with its notes, so the fallback and
    // relaxation notes are appended only afterwards.
    analysis = spectra::ir::vibrations::analyze_hessian(elements, relaxed, std::move(derivatives->hessian),
                                                        VibrationalMethod::Uff, charges, h);
    if (!analysis) return analysis;
    analysis->notes.emplace_back(
        "UFF analytical Hessian retained significant imaginary vibrational modes, so the analysis fell back to a "
        "numerical energy Hessian for stability.");
  }
  analysis->notes.emplace_back(
      "UFF coordinates were pre-relaxed with an internal gradient descent before the Hessian was built.");
  spectra::ir::report_gradient(*analysis, given_gradient, 1.0 / base::platform::units::kHartreeToKcalMol);
  return analysis;
}

}  // namespace tessanor
