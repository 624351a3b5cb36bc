#include "dynamics/optimize/optimizer.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "base/platform/interrupt.hpp"
#include "base/platform/units.hpp"
#include "dynamics/optimize/cartesian.hpp"
#include "dynamics/optimize/evaluation.hpp"
#include "dynamics/optimize/internals.hpp"
#include "dynamics/optimize/lowest_mode.hpp"

namespace tessanor::dynamics::optimize {
namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;
using detail::atom_norms;
using detail::AtomNorms;

// Trust radius on the internal-coordinate step (bohr and radians mixed, as
// the coordinates are): geomeTRIC's start, ceiling and floor.
constexpr double kTrustStart = 0.1;
constexpr double kTrustMax = 0.3;
constexpr double kTrustMin = 1.2e-3;
// Eigenvalues of BᵀB below this belong to rigid motions (and to the columns
// of fixed atoms): the coordinates do not move along them.
constexpr double kSingular = 1e-6;
// A held coordinate moves at most this far (bohr or radian) towards its value
// per step, so a distant target does not tear the rest of the molecule.
constexpr double kMaxConstraintMove = 0.1;
// A held coordinate counts as at its value within this (bohr or radian).
constexpr double kConstraintTolerance = 1e-5;
// Back-transformation: iterations, and the RMS Cartesian change (bohr) at
// which it has converged.
constexpr size_t kBackIterations = 50;
constexpr double kBackTolerance = 1e-9;
// Curvatures of the step's model Hessian are kept at least this large
// (hartree per unit²), so a flat or negative direction gives a bounded step.
constexpr double kMinCurvature = 1e-4;

// The internal-coordinate picture of one geometry: values, B (columns of
// fixed atoms zero), and the non-redundant span B = U S Vᵀ.
struct Frame {
  VectorXd q;
  MatrixXd B;
  MatrixXd V;
  VectorXd s;
  MatrixXd U;
};

MatrixXd wilson_b(std::span<const Internal> internals, std::span<const double> x, const std::vector<bool>& fixed) {
  MatrixXd B = MatrixXd::Zero(static_cast<Eigen::Index>(internals.size()), static_cast<Eigen::Index>(x.size()));
  wilson_b_entries(internals, x, fixed, [&](size_t row, size_t column, double value) {
    B(static_cast<Eigen::Index>(row), static_cast<Eigen::Index>(column)) += value;
  });
  return B;
}

VectorXd values(std::span<const Internal> internals, std::span<const double> x) {
  VectorXd q(static_cast<Eigen::Index>(internals.size()));
  for (size_t n = 0; n < internals.size(); ++n) q(static_cast<Eigen::Index>(n)) = value(internals[n], x);
  return q;
}

Frame make_frame(std::span<const Internal> internals, std::span<const double> x, const std::vector<bool>& fixed) {
  Frame f;
  f.q = values(internals, x);
  f.B = wilson_b(internals, x, fixed);
  const Eigen::SelfAdjointEigenSolver<MatrixXd> eig(f.B.transpose() * f.B);
  std::vector<Eigen::Index> keep;
  for (Eigen::Index i = 0; i < eig.eigenvalues().size(); ++i)
    if (eig.eigenvalues()(i) > kSingular) keep.push_back(i);
  const auto r = static_cast<Eigen::Index>(keep.size());
  f.V.resize(static_cast<Eigen::Index>(x.size()), r);
  f.s.resize(r);
  for (Eigen::Index c = 0; c < r; ++c) {
    f.V.col(c) = eig.eigenvectors().col(keep[static_cast<size_t>(c)]);
    f.s(c) = std::sqrt(eig.eigenvalues()(keep[static_cast<size_t>(c)]));
  }
  f.U = f.B * f.V * f.s.cwiseInverse().asDiagonal();
  return f;
}

// target − q, each wrapped as its coordinate is.
VectorXd residual(std::span<const Internal> internals, const VectorXd& target, const VectorXd& q) {
  VectorXd r(q.size());
  for (Eigen::Index n = 0; n < q.size(); ++n) r(n) = difference(internals[static_cast<size_t>(n)], target(n), q(n));
  return r;
}

// The Cartesians whose internals are q0 + dq in the least-squares sense:
// x ← x + (BᵀB)⁺ Bᵀ (target − q(x)) until it stops moving. A run that does not
// settle keeps the geometry with the smallest residual it met.
std::vector<double> back_transform(std::span<const Internal> internals, std::span<const double> x0,
                                   const VectorXd& q0, const VectorXd& dq, const std::vector<bool>& fixed) {
  const VectorXd target = q0 + dq;
  std::vector<double> x(x0.begin(), x0.end());
  std::vector<double> best = x;
  double best_residual = std::numeric_limits<double>::infinity();
  const auto n = static_cast<Eigen::Index>(x.size());
  for (size_t it = 0; it < kBackIterations; ++it) {
    const VectorXd r = residual(internals, target, values(internals, x));
    const double rn = r.norm();
    if (!(rn < best_residual)) break;
    best_residual = rn;
    best = x;
    const MatrixXd B = wilson_b(internals, x, fixed);
    // Rigid motions and fixed columns are the null space of BᵀB, and Bᵀr has
    // no part along it: a small shift makes the solve definite without
    // moving the answer.
    const MatrixXd M = B.transpose() * B + 1e-10 * MatrixXd::Identity(n, n);
    const VectorXd dx = M.ldlt().solve(B.transpose() * r);
    for (Eigen::Index k = 0; k < n; ++k) x[static_cast<size_t>(k)] += dx(k);
    if (std::sqrt(dx.squaredNorm() / static_cast<double>(n)) < kBackTolerance) return x;
  }
  const double rn = residual(internals, target, values(internals, x)).norm();
  return rn < best_residual ? x : best;
}

// Minimises g·s + ½ sᵀHs within |s| ≤ trust (Levenberg–Marquardt shift).
VectorXd trust_step(const MatrixXd& H, const VectorXd& g, double trust) {
  if (g.size() == 0) return g;
  const Eigen::SelfAdjointEigenSolver<MatrixXd> eig(H);
  VectorXd h = eig.eigenvalues().cwiseAbs().cwiseMax(kMinCurvature);
  const VectorXd gamma = eig.eigenvectors().transpose() * g;
  auto step = [&](double lambda) {
    return VectorXd(-(gamma.array() / (h.array() + lambda)).matrix());
  };
  VectorXd c = step(0.0);
  if (c.norm() > trust) {
    double lo = 0.0, hi = g.norm() / trust;
    for (int it = 0; it < 100; ++it) {
      const double mid = 0.5 * (lo + hi);
      (step(mid).norm() > trust ? lo : hi) = mid;
    }
    c = step(hi);
  }
  return eig.eigenvectors() * c;
}

// Whether the step the model would take from `f` (gradient `gu` in its span,
// primitive Hessian `H`, the trust radius) moves an atom by at least the step
// criterion. Cartesians follow the span as dx = V S⁻¹ su, the linear part of
// the back-transformation.
bool model_step_too_long(const Frame& f, const MatrixXd& H, const VectorXd& gu, double trust, const Convergence& cv) {
  const VectorXd su = trust_step(f.U.transpose() * H * f.U, gu, trust);
  return atom_norms(f.V * su.cwiseQuotient(f.s)).max >= cv.max_step;
}

InternalKind held_kind(const HeldCoordinate& h) {
  return h.atoms.size() == 2 ? InternalKind::Distance : h.atoms.size() == 3 ? InternalKind::Angle : InternalKind::Dihedral;
}

// The coordinate set with every held coordinate in it; `index` gets the row
// of each held coordinate.
std::vector<Internal> coordinate_set(size_t n_atoms, std::span<const std::pair<size_t, size_t>> bonds,
                                     std::span<const double> x, std::span<const HeldCoordinate> held,
                                     std::vector<size_t>& index) {
  auto set = build_internals(n_atoms, bonds, x);
  index.clear();
  for (const auto& h : held) {
    const InternalKind kind = held_kind(h);
    std::array<size_t, 4> atoms{0, 0, 0, 0};
    std::copy(h.atoms.begin(), h.atoms.end(), atoms.begin());
    std::array<size_t, 4> reversed{0, 0, 0, 0};
    std::reverse_copy(h.atoms.begin(), h.atoms.end(), reversed.begin());
    auto found = std::find_if(set.begin(), set.end(), [&](const Internal& q) {
      return q.kind == kind && (q.atoms == atoms || q.atoms == reversed);
    });
    // A reversed dihedral has the same value; held ones keep the caller's order.
    if (found != set.end() && kind == InternalKind::Dihedral && found->atoms != atoms) found = set.end();
    if (found == set.end()) {
      set.push_back({kind, atoms});
      index.push_back(set.size() - 1);
    } else {
      index.push_back(static_cast<size_t>(found - set.begin()));
    }
  }
  return set;
}

}  // namespace

std::expected<Convergence, std::string> convergence_preset(std::string_view name) {
  if (name == "default") return kDefaultConvergence;
  if (name == "loose") return kLooseConvergence;
  if (name == "tight") return kTightConvergence;
  return std::unexpected(fmt::format("unknown convergence '{}': use 'default', 'loose' or 'tight'", name));
}

std::expected<void, std::string> check_constraints(const Constraints& constraints, size_t n_atoms) {
  std::vector<bool> fixed(n_atoms, false);
  for (const size_t a : constraints.fixed_atoms) {
    if (a >= n_atoms)
      return std::unexpected(fmt::format("constraints: fixed atom {} does not exist ({} atoms)", a, n_atoms));
    fixed[a] = true;
  }
  for (const auto& h : constraints.held) {
    const char* what = h.atoms.size() == 2 ? "bond" : h.atoms.size() == 3 ? "angle" : "dihedral";
    if (h.atoms.size() < 2 || h.atoms.size() > 4)
      return std::unexpected(
          fmt::format("constraints: a held coordinate names 2, 3 or 4 atoms, got {}", h.atoms.size()));
    for (const size_t a : h.atoms)
      if (a >= n_atoms)
        return std::unexpected(fmt::format("constraints: {} {} names atom {}, which does not exist ({} atoms)", what,
                                           fmt::join(h.atoms, "-"), a, n_atoms));
    for (size_t p = 0; p < h.atoms.size(); ++p)
      for (size_t r = p + 1; r < h.atoms.size(); ++r)
        if (h.atoms[p] == h.atoms[r])
          return std::unexpected(fmt::format("constraints: {} {} names an atom twice", what, fmt::join(h.atoms, "-")));
    if (!std::isfinite(h.value))
      return std::unexpected(fmt::format("constraints: {} {} value {} is not finite", what, fmt::join(h.atoms, "-"), h.value));
    if (h.atoms.size() == 2 && !(h.value > 0.0 && h.value <= 100.0))
      return std::unexpected(fmt::format("constraints: bond {} value {} Å must lie in (0, 100]",
                                         fmt::join(h.atoms, "-"), h.value));
    if (h.atoms.size() == 3 && !(h.value > 0.0 && h.value <= 175.0))
      return std::unexpected(fmt::format("constraints: angle {} value {}° must lie in (0, 175]",
                                         fmt::join(h.atoms, "-"), h.value));
    if (std::all_of(h.atoms.begin(), h.atoms.end(), [&](size_t a) { return fixed[a]; }))
      return std::unexpected(
          fmt::format("constraints: every atom of {} {} is fixed, so it cannot move", what, fmt::join(h.atoms, "-")));
  }
  return {};
}

namespace {

// Steps in internal coordinates from `coords` until the criteria hold or the
// steps run out.
std::expected<OptimizeResult, std::string> descend(const base::surface::Surface& surface,
                                                   std::span<const uint8_t> elements, std::span<const double> coords,
                                                   const Options& options) {
  namespace units = base::platform::units;
  const size_t n_atoms = elements.size();
  const auto dim = static_cast<Eigen::Index>(3 * n_atoms);
  OptimizeResult out;
  out.method = surface.method;
  out.energy_unit = std::string(surface.unit.name);

  std::vector<bool> fixed(n_atoms, false);
  for (const size_t a : options.constraints.fixed_atoms) fixed[a] = true;
  // Held values in bohr and radians.
  std::vector<HeldCoordinate> held = options.constraints.held;
  for (auto& h : held) h.value *= h.atoms.size() == 2 ? units::kAngstromToBohr : std::numbers::pi / 180.0;

  std::vector<double> x(coords.begin(), coords.end());
  for (double& v : x) v *= units::kAngstromToBohr;

  // The geometry of the last accepted point in Å exactly as it was evaluated:
  // the result's coordinates are the ones its energy belongs to.
  std::vector<double> accepted(coords.begin(), coords.end());
  std::vector<double> trial(x.size()), gradient(x.size());
  size_t step_no = 0;
  auto evaluate = [&](std::span<const double> angstrom) {
    return detail::evaluate(surface, angstrom, gradient, out.gradient_evaluations, step_no);
  };

  auto bonds = options.bonds.empty() ? distance_bonds(elements, x) : options.bonds;
  const size_t n_bonds = bonds.size();
  bonds = connect_fragments(n_atoms, std::move(bonds), x);
  const std::vector<std::pair<size_t, size_t>> links(bonds.begin() + static_cast<std::ptrdiff_t>(n_bonds), bonds.end());
  std::vector<size_t> held_index;
  auto internals = coordinate_set(n_atoms, bonds, x, held, held_index);
  auto model = [&] {
    const auto k = lindh_force_constants(internals, elements, x, links);
    return MatrixXd(Eigen::Map<const VectorXd>(k.data(), static_cast<Eigen::Index>(k.size())).asDiagonal());
  };
  MatrixXd H = model();

  auto current = evaluate(accepted);
  if (!current) return std::unexpected(std::move(current.error()));
  out.energies.push_back(current->energy_unit);
  Frame frame = make_frame(internals, x, fixed);
  const auto m = static_cast<Eigen::Index>(held.size());

  // The constraint directions in the non-redundant span, orthonormalised.
  auto constraint_basis = [&](const Frame& f) {
    MatrixXd Ce(f.U.cols(), m);
    for (Eigen::Index k = 0; k < m; ++k) Ce.col(k) = f.U.row(static_cast<Eigen::Index>(held_index[static_cast<size_t>(k)])).transpose();
    return Ce;
  };
  // The gradient with the constraint forces taken out, in the span and in
  // Cartesians (zero on fixed atoms).
  struct Projected {
    VectorXd gu;
    VectorXd gq;
    VectorXd cartesian;
  };
  auto project = [&](const Frame& f, const VectorXd& g) {
    Projected p;
    p.gu = f.s.cwiseInverse().asDiagonal() * (f.V.transpose() * g);
    p.gq = f.U * p.gu;
    VectorXd free = p.gu;
    if (m > 0 && f.U.cols() > 0) {
      const MatrixXd Q = constraint_basis(f).householderQr().householderQ() * MatrixXd::Identity(f.U.cols(), std::min(m, f.U.cols()));
      free -= Q * (Q.transpose() * p.gu);
    }
    p.cartesian = f.V * (f.s.asDiagonal() * free);
    return p;
  };
  auto held_residual = [&](const Frame& f) {
    double worst = 0.0;
    for (size_t k = 0; k < held.size(); ++k)
      worst = std::max(worst, std::fabs(difference(internals[held_index[k]], held[k].value, f.q(static_cast<Eigen::Index>(held_index[k])))));
    return worst;
  };

  Projected proj = project(frame, current->gradient);
  auto report_gradient = [&] {
    const AtomNorms gn = atom_norms(proj.cartesian);
    out.rms_gradient = gn.rms;
    out.max_gradient = gn.max;
  };
  report_gradient();
  double trust = kTrustStart;
  const Convergence& cv = options.convergence;

  // Nothing can move (one atom, or every atom fixed).
  if (frame.U.cols() == 0) out.converged = true;
  while (!out.converged && step_no < options.max_steps) {
    base::platform::check_interrupt();
    ++step_no;
    const Eigen::Index r = frame.U.cols();
    const MatrixXd Hu = frame.U.transpose() * H * frame.U;

    // Held coordinates: the part of the step that takes them towards their
    // values, then a free part orthogonal to it.
    MatrixXd F = MatrixXd::Identity(r, r);
    VectorXd s_con = VectorXd::Zero(r);
    if (m > 0) {
      const MatrixXd Ce = constraint_basis(frame);
      const auto mc = std::min(m, r);
      const MatrixXd Qfull = Ce.householderQr().householderQ();
      const MatrixXd Qc = Qfull.leftCols(mc);
      F = Qfull.rightCols(r - mc);
      VectorXd delta(m);
      for (Eigen::Index k = 0; k < m; ++k) {
        const size_t row = held_index[static_cast<size_t>(k)];
        delta(k) = std::clamp(difference(internals[row], held[static_cast<size_t>(k)].value, frame.q(static_cast<Eigen::Index>(row))),
                              -kMaxConstraintMove, kMaxConstraintMove);
      }
      const MatrixXd A = Ce.transpose() * Qc;
      s_con = Qc * A.completeOrthogonalDecomposition().solve(delta);
    }
    const VectorXd gf = F.transpose() * (proj.gu + Hu * s_con);
    const MatrixXd Hf = F.transpose() * Hu * F;
    const VectorXd sf = trust_step(Hf, gf, trust);
    const VectorXd su = F * sf + s_con;
    const double predicted = proj.gu.dot(su) + 0.5 * su.dot(Hu * su);

    auto x_new = back_transform(internals, x, frame.q, frame.U * su, fixed);
    for (size_t k = 0; k < x_new.size(); ++k) trial[k] = x_new[k] / units::kAngstromToBohr;
    auto next = evaluate(trial);
    if (!next) return std::unexpected(std::move(next.error()));
    Frame frame_new = make_frame(internals, x_new, fixed);
    Projected proj_new = project(frame_new, next->gradient);

    const double dE = next->energy - current->energy;
    VectorXd dx(dim);
    for (Eigen::Index k = 0; k < dim; ++k) dx(k) = x_new[static_cast<size_t>(k)] - x[static_cast<size_t>(k)];
    const AtomNorms dn = atom_norms(dx);
    const AtomNorms gn = atom_norms(proj_new.cartesian);
    const bool converged = std::fabs(dE) < cv.energy_change && gn.rms < cv.rms_gradient &&
                           gn.max < cv.max_gradient && dn.rms < cv.rms_step && dn.max < cv.max_step &&
                           held_residual(frame_new) < kConstraintTolerance;
    const double ratio = std::fabs(predicted) > 0.0 ? dE / predicted : 1.0;
    const double length = sf.norm();
    if (!converged && dE > 0.0 && predicted < 0.0 && trust > kTrustMin) {
      // The energy rose against the model: retry from the same point with a
      // shorter step.
      trust = std::max(kTrustMin, 0.5 * std::min(trust, length));
      continue;
    }
    if (ratio < 0.25)
      trust = std::max(kTrustMin, 0.5 * std::min(trust, length));
    else if (ratio > 0.75 && length > 0.8 * trust)
      trust = std::min(kTrustMax, 2.0 * trust);

    // BFGS on the primitive coordinates, skipped where the curvature along
    // the step is not positive (the update would lose definiteness).
    const VectorXd s = residual(internals, frame_new.q, frame.q);
    const VectorXd y = proj_new.gq - proj.gq;
    const VectorXd Hs = H * s;
    const double sy = s.dot(y), sHs = s.dot(Hs);
    if (sy > 1e-12 * s.norm() * y.norm() && sHs > 0.0) H += (y * y.transpose()) / sy - (Hs * Hs.transpose()) / sHs;

    x = std::move(x_new);
    accepted = trial;
    current = std::move(next);
    frame = std::move(frame_new);
    proj = std::move(proj_new);
    out.energies.push_back(current->energy_unit);
    report_gradient();
    // A surface may also ask for the model's next step to be short
    // (Surface::model_step_criterion). Held coordinates keep the five
    // criteria alone: the constrained part of the next step is not modelled.
    out.converged = converged && !(surface.model_step_criterion && m == 0 &&
                                   model_step_too_long(frame, H, proj.gu, trust, cv));
    if (!converged && needs_rebuild(internals, x)) {
      internals = coordinate_set(n_atoms, bonds, x, held, held_index);
      H = model();
      frame = make_frame(internals, x, fixed);
      proj = project(frame, current->gradient);
    }
  }
  out.steps = step_no;
  out.energy = current->energy_unit;
  out.coords = std::move(accepted);
  if (!out.converged)
    out.notes.push_back(fmt::format("not converged within {} steps: the last accepted geometry is returned",
                                    options.max_steps));
  if (!surface.analytic_gradient)
    out.notes.push_back("the gradient is a central difference of the energy (6 single points per atom and step)");
  return out;
}


// Largest atom displacement (bohr) of the first step off a saddle along its
// mode; each further one doubles it, since a saddle the criteria accept again
// right after a step lies on a surface too flat for that step to leave.
constexpr double kEscapeStep = 0.1;

std::expected<OptimizeResult, std::string> run_engine(const base::surface::Surface& surface,
                                                      std::span<const uint8_t> elements,
                                                      std::span<const double> coords, const Options& options) {
  if ((elements.size() > kCartesianAbove || surface.cheap_gradient) && options.constraints.held.empty())
    return minimize_cartesian(surface, elements, coords, options);
  return descend(surface, elements, coords, options);
}

}  // namespace

std::expected<OptimizeResult, std::string> minimize(const base::surface::Surface& surface,
                                                    std::span<const uint8_t> elements, std::span<const double> coords,
                                                    const Options& options) {
  if (options.check_minimum == MinimumCheck::On && !options.constraints.held.empty())
    return std::unexpected("check_minimum takes no held bond, angle or dihedral");
  const bool check = options.check_minimum == MinimumCheck::On ||
                     (options.check_minimum == MinimumCheck::CheapSurface && surface.cheap_gradient &&
                      options.constraints.held.empty());
  auto out = run_engine(surface, elements, coords, options);
  if (!out || !check) return out;
  std::vector<bool> fixed(elements.size(), false);
  for (const size_t a : options.constraints.fixed_atoms) fixed[a] = true;
  std::vector<double> scratch(coords.size()), probe(coords.size());
  while (out->converged) {
    auto mode = lowest_mode(surface, elements, out->coords, fixed, options.bonds);
    if (!mode) return std::unexpected(std::move(mode.error()));
    out->gradient_evaluations += mode->gradient_evaluations;
    out->lowest_frequency = mode->wavenumber;
    if (mode->wavenumber >= -kSaddleWavenumber) break;
    if (out->saddle_escapes == kMaxSaddleEscapes || out->steps >= options.max_steps) {
      out->notes.push_back(fmt::format("the criteria hold at a saddle ({:.0f} cm⁻¹) after {} steps off saddles",
                                       mode->wavenumber, out->saddle_escapes));
      break;
    }
    // Off the saddle on whichever side is lower, then on from there.
    std::optional<detail::Evaluation> best;
    std::vector<double> start;
    for (const double sign : {1.0, -1.0}) {
      for (size_t k = 0; k < probe.size(); ++k)
        probe[k] = out->coords[k] + sign * std::ldexp(kEscapeStep, static_cast<int>(out->saddle_escapes)) *
                                        mode->displacement[k] / base::platform::units::kAngstromToBohr;
      auto e = detail::evaluate(surface, probe, scratch, out->gradient_evaluations, out->steps);
      if (!e) return std::unexpected(std::move(e.error()));
      if (!best || e->energy < best->energy) {
        best = std::move(*e);
        start = probe;
      }
    }
    out->notes.push_back(fmt::format("a saddle at step {} ({:.0f} cm⁻¹): stepped along its mode and went on",
                                     out->steps, mode->wavenumber));
    Options rest = options;
    rest.max_steps = options.max_steps - out->steps;
    auto next = run_engine(surface, elements, start, rest);
    if (!next) return std::unexpected(std::move(next.error()));
    out->steps += next->steps;
    out->gradient_evaluations += next->gradient_evaluations;
    out->energies.insert(out->energies.end(), next->energies.begin(), next->energies.end());
    out->coords = std::move(next->coords);
    out->energy = next->energy;
    out->max_gradient = next->max_gradient;
    out->rms_gradient = next->rms_gradient;
    out->converged = next->converged;
    for (auto& note : next->notes)
      if (std::find(out->notes.begin(), out->notes.end(), note) == out->notes.end()) out->notes.push_back(std::move(note));
    ++out->saddle_escapes;
  }
  return out;
}

}  // namespace tessanor::dynamics::optimize
