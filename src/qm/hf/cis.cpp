/*
 * Computes singlet CIS excitations from converged closed-shell orbitals and the AO integral list.
 * build_a_matrix transforms the integrals in two half steps and assembles the dense singles
 * matrix; solve_cis diagonalises it and turns the roots into energies, wavelengths and oscillator
 * strengths. Both number the singles pair (i, a) as i · n_virt + a, with a counted from the first
 * virtual orbital, and this layout must stay the same in the two. require_memory estimates the
 * arrays of both steps beforehand, and mo_eri gives a single MO integral on its own.
 */
#include "qm/hf/cis.hpp"

#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/memory.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/units.hpp"
#include "qm/scf/two_electron.hpp"

namespace tessanor::qm::hf::cis {

namespace {

// Photon energy in eV times wavelength in nm: an excitation of 2 eV lies at about 619.9 nm.
constexpr double kEvNm = 1239.84193;

// (μν|λσ) for fixed μ, ν as an n × n matrix over λ, σ.
Eigen::MatrixXd ao_slice(std::span<const double> eri, size_t n, size_t mu, size_t nu) {
  Eigen::MatrixXd y(n, n);
  // The integral is unchanged when λ and σ swap, so half the entries are looked up and mirrored.
  for (size_t l = 0; l < n; ++l)
    for (size_t s = 0; s <= l; ++s) {
      const double v = eri[scf::two_electron::eri_index(mu, nu, l, s)];
      y(l, s) = v;
      y(s, l) = v;
    }
  return y;
}

}  // namespace

// Computes (pq|rs) by contracting one AO index at a time: s into t1, r into t2, then q and p
// together. That costs on the order of n⁴ steps for the first stage and less afterwards, at the
// price of n³ doubles for t1.
double mo_eri(const Eigen::MatrixXd& c, std::span<const double> eri, size_t n, size_t p, size_t q, size_t r,
              size_t s) {
  const auto need = scf::two_electron::eri_list_length(n);
  const auto cols = static_cast<size_t>(c.cols());
  // need has to be tested before it is dereferenced, so the order of these conditions matters.
  if (static_cast<size_t>(c.rows()) != n || !need || eri.size() < *need || p >= cols || q >= cols || r >= cols ||
      s >= cols)
    throw std::invalid_argument("mo_eri: orbital index or integral list does not match the basis size");
  std::vector<double> t1(n * n * n, 0.0);
  for (size_t mu = 0; mu < n; ++mu)
    for (size_t nu = 0; nu < n; ++nu)
      for (size_t la = 0; la < n; ++la) {
        double acc = 0.0;
        for (size_t si = 0; si < n; ++si) {
          const double cs = c(si, s);
          // Negligible coefficients are skipped to save lookups; the later stages do the same.
          if (std::abs(cs) < 1e-12) continue;
          acc += cs * eri[scf::two_electron::eri_index(mu, nu, la, si)];
        }
        t1[(mu * n + nu) * n + la] = acc;
      }
  std::vector<double> t2(n * n, 0.0);
  for (size_t mu = 0; mu < n; ++mu)
    for (size_t nu = 0; nu < n; ++nu)
      for (size_t la = 0; la < n; ++la) {
        const double cr = c(la, r);
        if (std::abs(cr) < 1e-12) continue;
        t2[mu * n + nu] += cr * t1[(mu * n + nu) * n + la];
      }
  double out = 0.0;
  for (size_t mu = 0; mu < n; ++mu) {
    const double cp = c(mu, p);
    if (std::abs(cp) < 1e-12) continue;
    for (size_t nu = 0; nu < n; ++nu) {
      const double cq = c(nu, q);
      if (std::abs(cq) < 1e-12) continue;
      out += cp * cq * t2[mu * n + nu];
    }
  }
  return out;
}

// Mirrors the arrays that build_a_matrix and solve_cis hold, so a change to their storage must be
// repeated here. With n = m = 7 and n_occ = 5 there are 2 virtuals, 10 singles and 28 AO pairs:
// 280 + 112 + 100 + 300 = 792 doubles.
void require_memory(size_t n, size_t n_occ, size_t m) {
  if (n_occ >= m) return;
  const size_t n_virt = m - n_occ, dim = n_occ * n_virt, npair = n * (n + 1) / 2;
  base::platform::ByteCount peak;
  peak.add({npair, dim, sizeof(double)})
      .add({npair, n_virt, n_virt, sizeof(double)})
      .add({n_occ, n_occ, n_virt, n_virt, sizeof(double)})
      .add({3, dim, dim, sizeof(double)});  // (ia|jb), A and its eigenvectors
  base::platform::require_memory(
      fmt::format("CIS of {} singles ({} basis functions; n_cis_states=0 skips it)", dim, n), peak);
}

// Elements are A(ia, jb) = 2(ia|jb) − (ij|ab), plus ε_a − ε_i on the diagonal. Columns of c must
// hold the occupied orbitals first, in the order of eps, because they are split by position.
// Mismatched sizes throw; no virtual orbitals gives an empty matrix.
Eigen::MatrixXd build_a_matrix(std::span<const double> eps, const Eigen::MatrixXd& c, std::span<const double> eri,
                               size_t n, size_t n_occ) {
  const size_t m = static_cast<size_t>(c.cols());
  const auto need = scf::two_electron::eri_list_length(n);
  if (static_cast<size_t>(c.rows()) != n || !need || eri.size() < *need || eps.size() < m)
    throw std::invalid_argument("build_a_matrix: orbitals and integral list do not match the basis size");
  if (n_occ >= m) return {};
  const size_t n_virt = m - n_occ;
  const size_t dim = n_occ * n_virt;
  const Eigen::MatrixXd co = c.leftCols(static_cast<Eigen::Index>(n_occ));
  const Eigen::MatrixXd cv = c.rightCols(static_cast<Eigen::Index>(n_virt));
  const size_t npair = n * (n + 1) / 2;
  // First half-transformation: (μν|jb) and (μν|ab) for every AO pair μ ≥ ν.
  Eigen::MatrixXd half_ov(static_cast<Eigen::Index>(npair), static_cast<Eigen::Index>(dim));
  Eigen::MatrixXd half_vv(static_cast<Eigen::Index>(npair), static_cast<Eigen::Index>(n_virt * n_virt));
  base::platform::parallel_for(npair, 4, [&](size_t pq) {
    // Recovers the pair from its triangular index: pq = 4 stops at μ = 2, since 3 ≤ 4 < 6, and
    // leaves ν = 4 − 3 = 1.
    size_t mu = 0;
    while ((mu + 1) * (mu + 2) / 2 <= pq) ++mu;
    const size_t nu = pq - mu * (mu + 1) / 2;
    const Eigen::MatrixXd y = ao_slice(eri, n, mu, nu);
    // Shared by both products below, so the costlier contraction over the virtuals is done once.
    const Eigen::MatrixXd yv = y * cv;
    const Eigen::MatrixXd ov = co.transpose() * yv;  // (j, b)
    const Eigen::MatrixXd vv = cv.transpose() * yv;  // (a, b)
    const auto row = static_cast<Eigen::Index>(pq);
    // Each task fills just its own row pq, so the threads need no lock.
    for (size_t j = 0; j < n_occ; ++j)
      for (size_t b = 0; b < n_virt; ++b)
        half_ov(row, static_cast<Eigen::Index>(j * n_virt + b)) = ov(static_cast<Eigen::Index>(j),
                                                                      static_cast<Eigen::Index>(b));
    for (size_t a = 0; a < n_virt; ++a)
      for (size_t b = 0; b < n_virt; ++b)
        half_vv(row, static_cast<Eigen::Index>(a * n_virt + b)) = vv(static_cast<Eigen::Index>(a),
                                                                      static_cast<Eigen::Index>(b));
  });
  base::platform::check_interrupt();

  // Expands one column back to a full symmetric AO matrix. The pairs must be walked in the same
  // triangular order in which the rows were filled.
  auto unpack = [&](const Eigen::MatrixXd& half, size_t col) {
    Eigen::MatrixXd z(n, n);
    size_t pq = 0;
    for (size_t mu = 0; mu < n; ++mu)
      for (size_t nu = 0; nu <= mu; ++nu, ++pq) {
        const double v = half(static_cast<Eigen::Index>(pq), static_cast<Eigen::Index>(col));
        z(mu, nu) = v;
        z(nu, mu) = v;
      }
    return z;
  };
  // Second half: (ia|jb) per column jb and (ij|ab) per column ab.
  Eigen::MatrixXd iajb(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
  base::platform::parallel_for(dim, 1, [&](size_t jb) {
    // Transforms the remaining AO pair: t(i, a) is (ia|jb) for the fixed column jb.
    const Eigen::MatrixXd t = co.transpose() * unpack(half_ov, jb) * cv;
    for (size_t i = 0; i < n_occ; ++i)
      for (size_t a = 0; a < n_virt; ++a)
        iajb(static_cast<Eigen::Index>(i * n_virt + a), static_cast<Eigen::Index>(jb)) =
            t(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(a));
  });
  base::platform::check_interrupt();
  const size_t nvv = n_virt * n_virt;
  Eigen::MatrixXd ijab(static_cast<Eigen::Index>(n_occ * n_occ), static_cast<Eigen::Index>(nvv));
  base::platform::parallel_for(nvv, 1, [&](size_t ab) {
    const Eigen::MatrixXd t = co.transpose() * unpack(half_vv, ab) * co;
    for (size_t i = 0; i < n_occ; ++i)
      for (size_t j = 0; j < n_occ; ++j)
        ijab(static_cast<Eigen::Index>(i * n_occ + j), static_cast<Eigen::Index>(ab)) =
            t(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j));
  });
  base::platform::check_interrupt();

  Eigen::MatrixXd a(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
  for (size_t k = 0; k < dim; ++k) {
    // With n_virt = 2, pair 7 is occupied orbital 3 and virtual 1.
    const size_t i = k / n_virt, av = k % n_virt;
    for (size_t l = 0; l <= k; ++l) {
      const size_t j = l / n_virt, bv = l % n_virt;
      double v = 2.0 * iajb(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(l)) -
                 ijab(static_cast<Eigen::Index>(i * n_occ + j), static_cast<Eigen::Index>(av * n_virt + bv));
      // eps runs over all orbitals while av starts at the first virtual, hence the n_occ offset.
      if (k == l) v += eps[n_occ + av] - eps[i];
      a(static_cast<Eigen::Index>(k), static_cast<Eigen::Index>(l)) = v;
      a(static_cast<Eigen::Index>(l), static_cast<Eigen::Index>(k)) = v;
    }
  }
  return a;
}

std::expected<std::vector<CisExcitation>, std::string> solve_cis(const Eigen::MatrixXd& a, const Eigen::MatrixXd& c,
                                                                 const Eigen::MatrixXd& s,
                                                                 std::span<const size_t> function_atom,
                                                                 std::span<const Vec3> positions_bohr, size_t n_occ,
                                                                 size_t n_virt, size_t n_states) {
  std::vector<CisExcitation> out;
  const size_t dim = n_occ * n_virt;
  // Nothing to solve, or a matrix of another size, gives an empty list and not an error.
  if (dim == 0 || n_states == 0 || static_cast<size_t>(a.rows()) != dim) return out;
  auto eig = base::platform::symmetric_eigen(a, "CIS excitation energy is not a finite number");
  if (!eig) return std::unexpected(eig.error());

  // Σ_A q_A R_A of every singles pair, from the symmetric Mulliken transition
  // charges.
  const Eigen::MatrixXd sc = s * c;
  const size_t n = static_cast<size_t>(c.rows());
  Eigen::MatrixXd qpos = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(dim), 3);
  for (size_t k = 0; k < dim; ++k) {
    const auto i = static_cast<Eigen::Index>(k / n_virt);
    const auto av = static_cast<Eigen::Index>(k % n_virt + n_occ);
    for (size_t mu = 0; mu < n && mu < function_atom.size(); ++mu) {
      const auto m = static_cast<Eigen::Index>(mu);
      // Averaging both orders makes the charge symmetric in the two orbitals. For orthonormal
      // orbitals the charges of a pair sum to zero, so the resulting dipole does not depend on the
      // coordinate origin.
      const double q = 0.5 * (c(m, i) * sc(m, av) + c(m, av) * sc(m, i));
      const size_t atom = function_atom[mu];
      if (atom >= positions_bohr.size()) continue;
      for (int d = 0; d < 3; ++d) qpos(static_cast<Eigen::Index>(k), d) += q * positions_bohr[atom][d];
    }
  }

  const size_t roots = std::min(n_states, dim);
  for (size_t r = 0; r < roots; ++r) {
    base::platform::check_interrupt();
    const double w = eig->values(static_cast<Eigen::Index>(r));
    // Drops zero, negative and NaN roots, which have no meaningful wavelength. They are not
    // replaced by higher roots, so fewer than n_states entries may come back.
    if (!(w > 0.0)) continue;
    const Eigen::VectorXd x = eig->vectors.col(static_cast<Eigen::Index>(r));
    size_t dominant = 0;
    double largest = -1.0;
    double mu[3] = {0.0, 0.0, 0.0};
    for (size_t k = 0; k < dim; ++k) {
      const double xk = x(static_cast<Eigen::Index>(k));
      // Starting from −1 makes the first pair count even at zero amplitude; on a tie the later
      // pair wins. This runs before the small-amplitude skip so that dominant is always set.
      if (std::abs(xk) >= largest) {
        largest = std::abs(xk);
        dominant = k;
      }
      if (std::abs(xk) < 1e-12) continue;
      for (int d = 0; d < 3; ++d) mu[d] += xk * qpos(static_cast<Eigen::Index>(k), d);
    }
    CisExcitation e;
    // With 5 occupied and 2 virtual orbitals, pair 8 decodes to 8 / 2 = 4 and 8 % 2 + 5 = 5, the
    // HOMO to LUMO step.
    e.from_mo = dominant / n_virt;
    e.to_mo = dominant % n_virt + n_occ;
    e.energy_hartree = w;
    e.energy_ev = w * base::platform::units::kCisExcitationHartreeToEv;
    e.wavelength_nm = kEvNm / e.energy_ev;
    // The factor √2 comes from the spin-adapted singlet, whose two spin parts add up. A summed
    // dipole of (0, 0, 0.5) at w = 0.3 gives f = 0.5 and a strength of 0.5 · 0.2 = 0.1.
    const double sq2 = std::sqrt(2.0);
    double f = 0.0;
    for (double m : mu) f += (sq2 * m) * (sq2 * m);
    e.oscillator_strength = f * (w * 2.0 / 3.0);
    out.push_back(e);
  }
  return out;
}

}  // namespace tessanor::qm::hf::cis
