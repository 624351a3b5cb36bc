/*
 * Evaluates overlap, kinetic and nuclear-attraction integrals in closed form for pairs of s and p
 * shells and assembles them into full matrices. Each block function sums over primitive pairs,
 * merges the two Gaussians into one of exponent p centred at P, and builds p-type values from
 * s-type ones. The assembly runs over shell pairs in parallel and adds the kinetic and nuclear
 * parts once all blocks are written. The repulsion between nuclei is a separate pair sum that
 * needs no basis.
 */
#include "qm/scf/one_electron.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/platform/pool.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/constants.hpp"

namespace tessanor::qm::scf::one_electron {

namespace {

// Cartesian powers of the components of an s or p shell (px, py, pz order).
std::array<int, 3> powers(uint32_t l, size_t comp) {
  std::array<int, 3> e{0, 0, 0};
  if (l == 1) e[comp] = 1;
  return e;
}

// Surplus exponents or coefficients are ignored, so indexing both lists up to this count stays in
// range.
size_t primitive_count(const Shell& s) { return std::min(s.exponents.size(), s.coefficients.size()); }

}  // namespace

std::pair<std::vector<double>, std::vector<double>> overlap_kinetic_block(const Shell& A, const Shell& B) {
  const size_t na = shell_size(A), nb = shell_size(B);
  std::vector<double> s(na * nb, 0.0), t(na * nb, 0.0);
  for (size_t i = 0; i < primitive_count(A); ++i) {
    for (size_t j = 0; j < primitive_count(B); ++j) {
      const double a = A.exponents[i], b = B.exponents[j];
      const double p = a + b;
      const double mu = a * b / p;
      const double pre = A.coefficients[i] * B.coefficients[j] * std::pow(kPi / p, 1.5);
      // One-dimensional Obara–Saika factors E[d][ia][jb], ia ≤ 1, jb ≤ 3
      // (the kinetic term raises b by two).
      double E[3][2][4];
      for (int d = 0; d < 3; ++d) {
        const double P = (a * A.center[d] + b * B.center[d]) / p;
        const double PA = P - A.center[d], PB = P - B.center[d];
        const double ab = A.center[d] - B.center[d];
        auto& e = E[d];
        // The product of the two Gaussians shrinks with the distance between their centres along
        // this axis; at ab = 0 the factor is 1.
        e[0][0] = std::exp(-mu * ab * ab);
        for (int jb = 0; jb < 3; ++jb) e[0][jb + 1] = PB * e[0][jb] + (jb > 0 ? jb * e[0][jb - 1] : 0.0) / (2.0 * p);
        // Raising a reads the finished ia = 0 row, so that row has to be filled first.
        for (int jb = 0; jb < 4; ++jb) e[1][jb] = PA * e[0][jb] + (jb > 0 ? jb * e[0][jb - 1] : 0.0) / (2.0 * p);
      }
      for (size_t ca = 0; ca < na; ++ca) {
        const auto ea = powers(A.l, ca);
        for (size_t cb = 0; cb < nb; ++cb) {
          const auto eb = powers(B.l, cb);
          double ex[3], kx[3];
          for (int d = 0; d < 3; ++d) {
            ex[d] = E[d][ea[d]][eb[d]];
            // Applying −½ d²/dx² to x^n·exp(−b·x²) gives b(2n+1) times the function itself minus
            // 2b² times the one two powers higher. A further term with the factor n(n−1) vanishes
            // for n = 0 and 1, so this form holds for s and p only. Two s functions on one centre
            // with a = b = 1 have p = 2 and E[d][0][2] = 1/4, so kx = 1 − 2·¼ = 0.5.
            kx[d] = b * (2.0 * eb[d] + 1.0) * ex[d] - 2.0 * b * b * E[d][ea[d]][eb[d] + 2];
          }
          s[ca * nb + cb] += pre * ex[0] * ex[1] * ex[2];
          t[ca * nb + cb] += pre * (kx[0] * ex[1] * ex[2] + ex[0] * kx[1] * ex[2] + ex[0] * ex[1] * kx[2]);
        }
      }
    }
  }
  return {std::move(s), std::move(t)};
}

std::vector<double> nuclear_block(const Shell& A, const Shell& B, std::span<const uint8_t> elements,
                                  std::span<const Vec3> positions) {
  const size_t na = shell_size(A), nb = shell_size(B);
  const size_t n_atoms = std::min(elements.size(), positions.size());
  std::vector<double> block(na * nb, 0.0);
  double ab2 = 0.0;
  for (int d = 0; d < 3; ++d) ab2 += (A.center[d] - B.center[d]) * (A.center[d] - B.center[d]);
  std::array<double, 3> f{};
  for (size_t i = 0; i < primitive_count(A); ++i) {
    for (size_t j = 0; j < primitive_count(B); ++j) {
      const double a = A.exponents[i], b = B.exponents[j];
      const double p = a + b;
      const double k = std::exp(-(a * b / p) * ab2);
      double PA[3], PB[3], P[3];
      for (int d = 0; d < 3; ++d) {
        P[d] = (a * A.center[d] + b * B.center[d]) / p;
        PA[d] = P[d] - A.center[d];
        PB[d] = P[d] - B.center[d];
      }
      for (size_t c = 0; c < n_atoms; ++c) {
        const double z = static_cast<double>(elements[c]);
        double PC[3];
        double pc2 = 0.0;
        for (int d = 0; d < 3; ++d) {
          PC[d] = P[d] - positions[c][d];
          pc2 += PC[d] * PC[d];
        }
        const double w = -(kTwoPi / p) * k * A.coefficients[i] * B.coefficients[j] * z;
        const uint32_t order = A.l + B.l;
        // Each p function needs one more Boys value: s–s uses f[0], s–p also f[1], p–p also f[2].
        // A nucleus at P gives argument 0, which needs no special case because the Boys functions
        // are finite there.
        boys::boys_values(order, p * pc2, f);
        if (A.l == 0 && B.l == 0) {
          block[0] += w * f[0];
        } else if (A.l == 0) {
          for (int l = 0; l < 3; ++l) block[l] += w * (PB[l] * f[0] - PC[l] * f[1]);
        } else if (B.l == 0) {
          for (int k2 = 0; k2 < 3; ++k2) block[k2] += w * (PA[k2] * f[0] - PC[k2] * f[1]);
        } else {
          // The 1/(2p) term appears only when both p functions point along the same axis.
          for (int k2 = 0; k2 < 3; ++k2)
            for (int l = 0; l < 3; ++l)
              block[k2 * 3 + l] += w * ((k2 == l ? (f[0] - f[1]) / (2.0 * p) : 0.0) + PA[k2] * PB[l] * f[0] -
                                        PA[k2] * PC[l] * f[1] - PB[l] * PC[k2] * f[1] + PC[k2] * PC[l] * f[2]);
        }
      }
    }
  }
  return block;
}

CoreMatrices build_core_matrices(std::span<const Shell> shells, std::span<const uint8_t> elements,
                                 std::span<const Vec3> positions) {
  const size_t n = function_count(shells);
  const auto off = shell_offsets(shells);
  const auto ni = static_cast<Eigen::Index>(n);
  CoreMatrices m;
  m.n_basis = n;
  m.overlap = Eigen::MatrixXd::Zero(ni, ni);
  m.kinetic = m.overlap;
  m.nuclear = m.overlap;
  // Blocks of the lower shell triangle, mirrored: every matrix is exactly
  // symmetric. One task per row of shells; each element has one writer.
  base::platform::parallel_for(shells.size(), 1, [&](size_t ia) {
    for (size_t ib = 0; ib <= ia; ++ib) {
      const auto [s, t] = overlap_kinetic_block(shells[ia], shells[ib]);
      const auto v = nuclear_block(shells[ia], shells[ib], elements, positions);
      const size_t na = shell_size(shells[ia]), nb = shell_size(shells[ib]);
      for (size_t a = 0; a < na; ++a)
        for (size_t b = 0; b < nb; ++b) {
          const auto r = static_cast<Eigen::Index>(off[ia] + a), c = static_cast<Eigen::Index>(off[ib] + b);
          // Within a diagonal block (ia = ib) each off-diagonal pair is visited twice; the later
          // visit overwrites both elements with one value, which keeps them exactly equal.
          m.overlap(r, c) = m.overlap(c, r) = s[a * nb + b];
          m.kinetic(r, c) = m.kinetic(c, r) = t[a * nb + b];
          m.nuclear(r, c) = m.nuclear(c, r) = v[a * nb + b];
        }
    }
  });
  m.core_hamiltonian = m.kinetic + m.nuclear;
  return m;
}

double nuclear_repulsion(std::span<const uint8_t> elements, std::span<const Vec3> positions) {
  double e = 0.0;
  const size_t n = std::min(elements.size(), positions.size());
  for (size_t a = 0; a < n; ++a)
    for (size_t b = a + 1; b < n; ++b) {
      double r2 = 0.0;
      for (int d = 0; d < 3; ++d) r2 += (positions[a][d] - positions[b][d]) * (positions[a][d] - positions[b][d]);
      const double r = std::sqrt(r2);
      // Two protons 1.4 bohr apart add 1/1.4 ≈ 0.714 hartree. The cutoff must stay equal to that
      // of nuclear_repulsion_gradient, or energy and gradient would count different pairs.
      if (r > 1e-10) e += static_cast<double>(elements[a]) * static_cast<double>(elements[b]) / r;
    }
  return e;
}

}  // namespace tessanor::qm::scf::one_electron
