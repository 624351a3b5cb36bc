/*
 * Solves the closed-shell Hartree–Fock equations by iteration and builds an atom-based starting
 * density for them. `run_rhf` forms the orthogonaliser once, then repeats a cycle: Fock matrix
 * from the density, commutator error, DIIS mix, optional level shift, diagonalisation, new
 * density. `atomic_density_guess` runs a smaller loop of the same kind for each element and places
 * the results on the diagonal blocks; its output can be passed in as the initial density. Failures
 * travel back as strings, while running out of iterations is reported through the result's flag.
 */
#include "hf/scf.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "hf/integrals.hpp"
#include "hf/one_electron.hpp"
#include "platform/interrupt.hpp"
#include "platform/linalg.hpp"

namespace tessanor::hf::scf {

namespace {

constexpr char kNotFinite[] = "HF-3c orbital energy is not a finite number";

}  // namespace

// The arguments are taken by value, so an expression such as 2.0 * ck is evaluated once before the
// loop over columns.
Eigen::MatrixXd scale_columns(Eigen::VectorXd u, Eigen::VectorXd v) {
  Eigen::MatrixXd out(u.size(), v.size());
  for (Eigen::Index j = 0; j < v.size(); ++j) out.col(j) = u * v(j);
  return out;
}

std::expected<Eigen::MatrixXd, std::string> orthogonalizer(const Eigen::MatrixXd& s) {
  auto eig = platform::symmetric_eigen(s, "HF-3c overlap matrix is not finite");
  if (!eig) return std::unexpected(eig.error());
  double lmax = 0.0;
  for (Eigen::Index k = 0; k < eig->values.size(); ++k) lmax = std::max(lmax, eig->values(k));
  // The cutoff is relative: with a largest eigenvalue of 4, directions at or below 4e-10 are
  // dropped. If no eigenvalue is positive, nothing is kept and x has zero columns.
  const double tau = 1e-10 * lmax;
  std::vector<Eigen::Index> keep;
  for (Eigen::Index k = 0; k < eig->values.size(); ++k)
    if (eig->values(k) > tau) keep.push_back(k);
  Eigen::MatrixXd x(s.rows(), static_cast<Eigen::Index>(keep.size()));
  for (size_t c = 0; c < keep.size(); ++c)
    x.col(static_cast<Eigen::Index>(c)) = eig->vectors.col(keep[c]) / std::sqrt(eig->values(keep[c]));
  return x;
}

std::expected<Orbitals, std::string> diagonalize_fock(const Eigen::MatrixXd& f, const Eigen::MatrixXd& x) {
  // Because Xᵀ S X is the identity, F c = ε S c becomes an ordinary symmetric eigenproblem in the
  // kept directions; multiplying by X afterwards returns to the basis functions.
  const Eigen::MatrixXd fp = (x.transpose() * f) * x;
  auto eig = platform::symmetric_eigen(fp, kNotFinite);
  if (!eig) return std::unexpected(eig.error());
  Orbitals o;
  o.energies.assign(eig->values.data(), eig->values.data() + eig->values.size());
  o.coefficients = x * eig->vectors;
  return o;
}

Eigen::MatrixXd closed_shell_density(const Eigen::MatrixXd& c, size_t n_occ) {
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(c.rows(), c.rows());
  // The count is capped at the available columns; the factor of 2 below is the electron pair in
  // each orbital.
  const size_t occ = std::min(n_occ, static_cast<size_t>(c.cols()));
  for (size_t k = 0; k < occ; ++k) {
    const Eigen::VectorXd ck = c.col(static_cast<Eigen::Index>(k));
    p += scale_columns(2.0 * ck, ck);
  }
  return p;
}

namespace {

// Electrons per orbital of one symmetry block of a neutral atom, lowest
// orbital first: the s block, then one direction of the p block (the other
// two directions are the same, which keeps the density spherical).
struct AtomOccupation {
  std::vector<double> s;
  std::vector<double> p;
};

// The p entries are per direction, so they count three times. Z = 6 gives 2 + 2 + 3·(2/3) = 6, and
// Z = 15 gives 6 + 3·(2 + 1) = 15. Other elements get at most two s electrons; the later rescaling
// in `atomic_density_guess` settles the total.
AtomOccupation neutral_occupation(uint8_t z) {
  const double zf = z;
  switch (z) {
    case 1: return {{1.0}, {}};
    case 6: case 7: case 8: case 9: return {{2.0, 2.0}, {(zf - 4.0) / 3.0}};
    case 15: case 16: case 17: return {{2.0, 2.0, 2.0}, {2.0, (zf - 12.0) / 3.0}};
    default: return {{std::min(zf, 2.0)}, {}};
  }
}

// Density of one block: the lowest orbitals of F_b c = ε S_b c, occupied.
std::expected<void, std::string> add_block_density(const Eigen::MatrixXd& f, const Eigen::MatrixXd& s,
                                                   const std::vector<Eigen::Index>& idx,
                                                   const std::vector<double>& occ, Eigen::MatrixXd& p) {
  // A block without functions, such as p on an atom with s shells only, adds nothing and is not an
  // error.
  if (idx.empty()) return {};
  const Eigen::Index m = static_cast<Eigen::Index>(idx.size());
  Eigen::MatrixXd fb(m, m), sb(m, m);
  for (Eigen::Index a = 0; a < m; ++a)
    for (Eigen::Index b = 0; b < m; ++b) {
      fb(a, b) = f(idx[a], idx[b]);
      sb(a, b) = s(idx[a], idx[b]);
    }
  auto eig = platform::generalized_symmetric_eigen(fb, sb, kNotFinite);
  if (!eig) return std::unexpected(eig.error());
  // Occupations beyond the number of orbitals in the block are ignored.
  for (size_t k = 0; k < occ.size() && static_cast<Eigen::Index>(k) < m; ++k) {
    const Eigen::VectorXd c = eig->vectors.col(static_cast<Eigen::Index>(k));
    // Adds to p rather than overwriting it, so the caller must pass a zeroed matrix and can
    // collect several blocks in it.
    for (Eigen::Index a = 0; a < m; ++a)
      for (Eigen::Index b = 0; b < m; ++b) p(idx[a], idx[b]) += occ[k] * c(a) * c(b);
  }
  return {};
}

// Fractional-occupation SCF of one neutral atom in its own shells.
std::expected<Eigen::MatrixXd, std::string> atom_density(uint8_t z) {
  const std::vector<uint8_t> el{z};
  const std::vector<Vec3> pos{Vec3{0.0, 0.0, 0.0}};
  const auto shells = basis::build_hf3c_basis(el, pos);
  const auto [s, t] = overlap_kin::overlap_and_kinetic(shells);
  const Eigen::MatrixXd h = t + nuclear::nuclear_attraction_matrix(shells, el, pos);
  const auto eri = integrals::build_eri_list(shells);
  const auto off = basis::shell_offsets(shells);
  // In a spherical atom s and p functions, and different p directions, do not mix, so the
  // functions are sorted into four independent blocks.
  std::vector<Eigen::Index> s_idx;
  std::array<std::vector<Eigen::Index>, 3> p_idx;
  for (size_t k = 0; k < shells.size(); ++k) {
    if (shells[k].l == 0) {
      s_idx.push_back(static_cast<Eigen::Index>(off[k]));
    } else {
      for (size_t d = 0; d < 3; ++d) p_idx[d].push_back(static_cast<Eigen::Index>(off[k] + d));
    }
  }
  const AtomOccupation occ = neutral_occupation(z);
  const Eigen::Index n = h.rows();
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
  Eigen::MatrixXd f = h;
  // Starts from the bare core Hamiltonian and stops after 100 rounds at the latest, returning the
  // most recent density in either case.
  for (int it = 0; it < 100; ++it) {
    Eigen::MatrixXd next = Eigen::MatrixXd::Zero(n, n);
    if (auto r = add_block_density(f, s, s_idx, occ.s, next); !r) return std::unexpected(r.error());
    for (const auto& idx : p_idx)
      if (auto r = add_block_density(f, s, idx, occ.p, next); !r) return std::unexpected(r.error());
    // Largest change of any single element, taken before `next` is moved into p.
    const double change = (next - p).cwiseAbs().maxCoeff();
    p = std::move(next);
    // Leaves before the Fock build, which would serve only a further round.
    if (change < 1e-10) break;
    f = fock::build_fock(h, p, eri);
  }
  return p;
}

}  // namespace

std::expected<Eigen::MatrixXd, std::string> atomic_density_guess(std::span<const basis::HfShell> shells,
                                                                 std::span<const uint8_t> elements,
                                                                 const Eigen::MatrixXd& s, size_t n_electrons) {
  const Eigen::Index n = s.rows();
  Eigen::MatrixXd p = Eigen::MatrixXd::Zero(n, n);
  // Each element's atomic SCF runs once per call, however many atoms share it.
  std::map<uint8_t, Eigen::MatrixXd> cache;
  const auto off = basis::shell_offsets(shells);
  size_t k = 0;
  while (k < shells.size()) {
    const size_t atom = shells[k].atom_index;
    // A shell whose atom index lies outside `elements` is looked up as Z = 0.
    const uint8_t z = atom < elements.size() ? elements[atom] : 0;
    auto it = cache.find(z);
    if (it == cache.end()) {
      auto d = atom_density(z);
      if (!d) return std::unexpected(d.error());
      it = cache.emplace(z, std::move(*d)).first;
    }
    // Shells of one atom must be consecutive and in the order `build_hf3c_basis` gives a lone
    // atom, since the atomic density is copied in as one block from the first shell's offset.
    const Eigen::Index start = static_cast<Eigen::Index>(off[k]);
    const Eigen::Index size = it->second.rows();
    if (start + size <= n) p.block(start, start, size, size) = it->second;
    while (k < shells.size() && shells[k].atom_index == atom) ++k;
  }
  // The elementwise sum is the trace of PS, the number of electrons the density holds. If it holds
  // 10 and 9 are wanted, all elements are scaled by 0.9.
  const double held = (p.array() * s.array()).sum();
  if (held > 0.0) p *= static_cast<double>(n_electrons) / held;
  return p;
}

namespace {

// Pulay extrapolation: the coefficients of B c = (0, …, 0, −1) by SVD with
// singular values at or below 1e-10 dropped; nullopt when a coefficient
// exceeds 10 in magnitude (the extrapolation would be unreliable).
std::optional<Eigen::MatrixXd> diis_extrapolate(const std::deque<Eigen::MatrixXd>& focks,
                                                const std::deque<Eigen::MatrixXd>& errors) {
  const Eigen::Index m = static_cast<Eigen::Index>(errors.size());
  // The extra row and column carry the Lagrange condition that the coefficients sum to 1; the rest
  // holds the overlaps of the error matrices.
  Eigen::MatrixXd b = Eigen::MatrixXd::Zero(m + 1, m + 1);
  for (Eigen::Index i = 0; i < m; ++i) {
    for (Eigen::Index j = 0; j < m; ++j) b(i, j) = (errors[i].array() * errors[j].array()).sum();
    b(i, m) = -1.0;
    b(m, i) = -1.0;
  }
  Eigen::VectorXd r = Eigen::VectorXd::Zero(m + 1);
  r(m) = -1.0;
  const Eigen::JacobiSVD<Eigen::MatrixXd> svd(b, Eigen::ComputeFullU | Eigen::ComputeFullV);
  const Eigen::VectorXd sv = svd.singularValues();
  Eigen::VectorXd utr = svd.matrixU().transpose() * r;
  // Similar error matrices make B nearly singular. Setting these components to zero gives a
  // pseudo-inverse solution instead of dividing by a tiny number.
  for (Eigen::Index k = 0; k < sv.size(); ++k) utr(k) = sv(k) > 1e-10 ? utr(k) / sv(k) : 0.0;
  const Eigen::VectorXd c = svd.matrixV() * utr;
  double cmax = 0.0;
  // Stops at m because the last entry of c is the multiplier, not a weight for a Fock matrix.
  for (Eigen::Index i = 0; i < m; ++i) cmax = std::max(cmax, std::abs(c(i)));
  if (!(cmax <= 10.0)) return std::nullopt;
  Eigen::MatrixXd f = Eigen::MatrixXd::Zero(focks.front().rows(), focks.front().cols());
  for (Eigen::Index i = 0; i < m; ++i) f += c(i) * focks[static_cast<size_t>(i)];
  return f;
}

}  // namespace

std::expected<RhfResult, std::string> run_rhf(const Eigen::MatrixXd& h, const Eigen::MatrixXd& s,
                                              std::span<const double> eri, size_t n_electrons,
                                              const RhfSettings& settings,
                                              const std::optional<Eigen::MatrixXd>& initial_density) {
  const auto n = static_cast<size_t>(h.rows());
  // An empty `need` means the list length overflows size_t; it is refused below and shown as 0 in
  // the message.
  const auto need = integrals::eri_list_length(n);
  if (h.cols() != h.rows() || s.rows() != h.rows() || s.cols() != h.rows() || !need || eri.size() < *need ||
      (initial_density && (initial_density->rows() != h.rows() || initial_density->cols() != h.rows())))
    return std::unexpected(fmt::format(
        "HF-3c SCF needs square matrices of one size and {} two-electron integrals; got H {}x{}, S {}x{} and {}",
        need.value_or(0), h.rows(), h.cols(), s.rows(), s.cols(), eri.size()));
  auto x = orthogonalizer(s);
  if (!x) return std::unexpected(x.error());
  // Each orbital holds one pair, so 10 electrons fill five orbitals.
  const size_t n_occ = n_electrons / 2;
  if (n_occ > static_cast<size_t>(x->cols()))
    return std::unexpected(fmt::format("HF-3c basis has {} independent functions for {} electron pairs", x->cols(),
                                       n_occ));
  Orbitals orb;
  Eigen::MatrixXd p;
  if (initial_density) {
    p = *initial_density;
    // Orbitals of the guess density, reported when no iteration runs.
    auto o = diagonalize_fock(fock::build_fock(h, p, eri), *x);
    if (!o) return std::unexpected(o.error());
    orb = std::move(*o);
  } else {
    auto o = diagonalize_fock(h, *x);
    if (!o) return std::unexpected(o.error());
    orb = std::move(*o);
    p = closed_shell_density(orb.coefficients, n_occ);
  }

  std::deque<Eigen::MatrixXd> focks, errors;
  uint32_t rises = 0;
  // With the maximum as start, the first measured error can neither count as a rise nor fail to
  // become the best.
  double best_error = std::numeric_limits<double>::max();
  double e_prev = 0.0;
  uint64_t done = 0;
  bool converged = false;
  // The condition does not change inside the loop; it only skips it for a limit of zero, when the
  // starting orbitals and density are reported. The breaks below end it otherwise.
  while (settings.max_iterations > 0) {
    platform::check_interrupt();
    const Eigen::MatrixXd f = fock::build_fock(h, p, eri);
    const double e = fock::electronic_energy(p, h, f);
    const Eigen::MatrixXd fp = f * p;
    const Eigen::MatrixXd sp = s * p;
    // F, P and S are symmetric, so SPF is the transpose of FPS. The difference vanishes when F and
    // P share eigenvectors, which makes its norm a measure of distance from self-consistency.
    const Eigen::MatrixXd r = fp * s - sp * f;
    const double err = std::sqrt(r.array().square().sum());
    // A guess density that is not idempotent can commute with its Fock matrix
    // (FPS − SPF = 0) without being self-consistent: its error measures
    // nothing, so it neither enters the history nor sets the best error.
    const bool from_guess = initial_density.has_value() && done == 0;
    if (!from_guess) {
      // Counts iterations in a row whose error exceeds 1.5 times the best so far. With a best of
      // 0.01, an error of 0.016 counts and 0.014 sets the count back to zero.
      rises = err > 1.5 * best_error ? rises + 1 : 0;
      // Three such iterations discard the stored history; the current pair is pushed just after,
      // so the mix restarts from it. The best error is kept.
      if (rises >= 3 && focks.size() >= 3) {
        focks.clear();
        errors.clear();
        rises = 0;
      }
      if (err < best_error) best_error = err;
      focks.push_back(f);
      errors.push_back(r);
    }
    // Drops the oldest pairs and keeps both queues the same length, which `diis_extrapolate`
    // relies on. A `diis_size` of 0 or 1 turns the extrapolation off.
    while (focks.size() > settings.diis_size) {
      focks.pop_front();
      errors.pop_front();
    }
    Eigen::MatrixXd f_use = f;
    // When the extrapolation is refused, the plain Fock matrix is used for this step.
    if (focks.size() >= 2)
      if (auto ext = diis_extrapolate(focks, errors)) f_use = std::move(*ext);
    // For an orbital occupied in p, ½SPS acts like S and the shift cancels; for an empty one SPS
    // gives zero and its energy rises by the full shift. It is applied to `f_use` only, so the
    // history stays unshifted.
    if (settings.level_shift > 0.0) f_use += settings.level_shift * (s - 0.5 * (sp * s));
    auto o = diagonalize_fock(f_use, *x);
    if (!o) return std::unexpected(o.error());
    orb = std::move(*o);
    p = closed_shell_density(orb.coefficients, n_occ);
    ++done;
    // Both values belong to the density that entered this iteration, while p has already moved one
    // step on. In the first iteration e is compared with 0.
    if (std::abs(e - e_prev) < settings.energy_tolerance && err < settings.commutator_tolerance) {
      converged = true;
      break;
    }
    e_prev = e;
    if (done == settings.max_iterations) break;
  }

  RhfResult out;
  // Rebuilt from the final density so that the reported energy belongs to the returned density;
  // the orbital energies are those of the last diagonalisation.
  const Eigen::MatrixXd f = fock::build_fock(h, p, eri);
  out.electronic_energy = fock::electronic_energy(p, h, f);
  out.orbital_energies = std::move(orb.energies);
  out.coefficients = std::move(orb.coefficients);
  out.density = std::move(p);
  out.iterations = done;
  out.converged = converged;
  return out;
}

}  // namespace tessanor::hf::scf
