/*
 * Evaluates the one-electron matrices by summing over pairs of primitive Gaussians, one shell pair
 * at a time. Overlap and kinetic energy factor into x, y and z parts, so they come from small
 * one-dimensional tables; the attraction to a nucleus does not factor and goes through
 * `integrals::boys_all` instead. Both matrix builders visit each ordered shell pair, fill a
 * row-by-row block and copy it to the place given by the shell offsets, so S, T and V share one
 * function order. No state survives a call.
 */
#include "hf/one_electron.hpp"

#include <cmath>

#include "hf/integrals.hpp"

namespace tessanor::hf::overlap_kin {

namespace {

constexpr double kPi = 3.141592653589793;

// Cartesian powers of the components of an s or p shell (px, py, pz order).
std::array<int, 3> powers(uint8_t l, size_t comp) {
  // Any l other than 1 leaves all powers at zero and is treated as an s function. For l = 1, comp
  // = 1 gives {0, 1, 0}, the py function.
  std::array<int, 3> e{0, 0, 0};
  if (l == 1) e[comp] = 1;
  return e;
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> overlap_kinetic_matrices(const basis::HfShell& A,
                                                                             const basis::HfShell& B) {
  const size_t na = basis::shell_size(A), nb = basis::shell_size(B);
  std::vector<double> s(na * nb, 0.0), t(na * nb, 0.0);
  // The shorter of the two lists sets the primitive count, so an exponent without a coefficient is
  // ignored.
  const size_t pa_n = std::min(A.exponents.size(), A.coefficients.size());
  const size_t pb_n = std::min(B.exponents.size(), B.coefficients.size());
  for (size_t i = 0; i < pa_n; ++i) {
    for (size_t j = 0; j < pb_n; ++j) {
      const double a = A.exponents[i], b = B.exponents[j];
      const double p = a + b;
      const double mu = a * b / p;
      // (π/p)^1.5 is the integral of the product Gaussian over all three axes. Its distance factor
      // is left out here because each axis table carries its own share.
      const double pre = A.coefficients[i] * B.coefficients[j] * std::pow(kPi / p, 1.5);
      // E[d][ia][jb] for ia ≤ 1, jb ≤ 3 (the kinetic term raises b by two).
      double E[3][2][4];
      for (int d = 0; d < 3; ++d) {
        const double P = (a * A.center[d] + b * B.center[d]) / p;
        const double PA = P - A.center[d], PB = P - B.center[d];
        const double ab = A.center[d] - B.center[d];
        auto& e = E[d];
        // The three axis factors multiply to exp(−mu·|A−B|²), so the separation must not enter
        // `pre` as well.
        e[0][0] = std::exp(-mu * ab * ab);
        // Runs upward, since each entry needs the two before it; the last pass, jb = 2, writes
        // index 3.
        for (int jb = 0; jb < 3; ++jb) {
          // E(0, jb+1) = PB E(0, jb) + jb E(0, jb−1)/(2p)
          e[0][jb + 1] = PB * e[0][jb] + (jb > 0 ? jb * e[0][jb - 1] : 0.0) / (2.0 * p);
        }
        // Needs the finished jb row of e[0], so it cannot be merged into the loop above.
        for (int jb = 0; jb < 4; ++jb) {
          // E(1, jb) = PA E(0, jb) + jb E(0, jb−1)/(2p)
          e[1][jb] = PA * e[0][jb] + (jb > 0 ? jb * e[0][jb - 1] : 0.0) / (2.0 * p);
        }
      }
      for (size_t ca = 0; ca < na; ++ca) {
        const auto ea = powers(A.l, ca);
        for (size_t cb = 0; cb < nb; ++cb) {
          const auto eb = powers(B.l, cb);
          double ex[3], kx[3];
          for (int d = 0; d < 3; ++d) {
            ex[d] = E[d][ea[d]][eb[d]];
            // −½ d²/dx² acting on x^m e^(−b x²) gives b(2m+1) times the same power minus 2b² times
            // power m+2. The further term in m(m−1) vanishes for m = 0 and 1, so this line holds
            // for s and p only. For m = 1 it reads 3b·E[1] − 2b²·E[3] in the index of B, which is
            // why the table reaches 3.
            kx[d] = b * (2.0 * eb[d] + 1.0) * ex[d] - 2.0 * b * b * E[d][ea[d]][eb[d] + 2];
          }
          s[ca * nb + cb] += pre * ex[0] * ex[1] * ex[2];
          // The Laplacian is a sum over axes, so each term takes the kinetic factor on one axis
          // and plain overlaps on the other two.
          t[ca * nb + cb] += pre * (kx[0] * ex[1] * ex[2] + ex[0] * kx[1] * ex[2] + ex[0] * ex[1] * kx[2]);
        }
      }
    }
  }
  return {std::move(s), std::move(t)};
}

std::pair<Eigen::MatrixXd, Eigen::MatrixXd> overlap_and_kinetic(std::span<const basis::HfShell> shells) {
  const size_t n = basis::function_count(shells);
  const auto off = basis::shell_offsets(shells);
  Eigen::MatrixXd S = Eigen::MatrixXd::Zero(n, n), T = Eigen::MatrixXd::Zero(n, n);
  for (size_t ia = 0; ia < shells.size(); ++ia) {
    for (size_t ib = 0; ib < shells.size(); ++ib) {
      // (A, B) and (B, A) are computed separately; symmetry is not used to fill the other
      // triangle.
      const auto [s, t] = overlap_kinetic_matrices(shells[ia], shells[ib]);
      const size_t na = basis::shell_size(shells[ia]), nb = basis::shell_size(shells[ib]);
      for (size_t a = 0; a < na; ++a)
        for (size_t b = 0; b < nb; ++b) {
          S(off[ia] + a, off[ib] + b) = s[a * nb + b];
          T(off[ia] + a, off[ib] + b) = t[a * nb + b];
        }
    }
  }
  return {std::move(S), std::move(T)};
}

}  // namespace tessanor::hf::overlap_kin

namespace tessanor::hf::nuclear {

Eigen::MatrixXd nuclear_attraction_matrix(std::span<const basis::HfShell> shells, std::span<const uint8_t> elements,
                                          std::span<const Vec3> positions_bohr) {
  constexpr double kTwoPi = 6.283185307179586;
  const size_t n = basis::function_count(shells);
  const auto off = basis::shell_offsets(shells);
  // Only atoms with both an element and a position contribute.
  const size_t n_atoms = std::min(elements.size(), positions_bohr.size());
  Eigen::MatrixXd V = Eigen::MatrixXd::Zero(n, n);
  for (size_t ia = 0; ia < shells.size(); ++ia) {
    const auto& A = shells[ia];
    for (size_t ib = 0; ib < shells.size(); ++ib) {
      const auto& B = shells[ib];
      const size_t na = basis::shell_size(A), nb = basis::shell_size(B);
      // Nine values hold the largest case, p with p; smaller pairs use the front of the array.
      double block[9] = {};
      double ab2 = 0.0;
      for (int d = 0; d < 3; ++d) ab2 += (A.center[d] - B.center[d]) * (A.center[d] - B.center[d]);
      const size_t pa_n = std::min(A.exponents.size(), A.coefficients.size());
      const size_t pb_n = std::min(B.exponents.size(), B.coefficients.size());
      for (size_t i = 0; i < pa_n; ++i) {
        for (size_t j = 0; j < pb_n; ++j) {
          const double a = A.exponents[i], b = B.exponents[j];
          const double p = a + b;
          const double K = std::exp(-(a * b / p) * ab2);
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
              PC[d] = P[d] - positions_bohr[c][d];
              pc2 += PC[d] * PC[d];
            }
            // The minus sign makes this an attraction, and z is the nuclear charge in units of the
            // elementary charge.
            const double W = -(kTwoPi / p) * K * A.coefficients[i] * B.coefficients[j] * z;
            double F[3];
            // Two p functions need orders up to F_2, so all three are filled at once; the other
            // cases ignore the higher ones.
            integrals::boys_all(2, p * pc2, F);
            if (A.l == 0 && B.l == 0) {
              block[0] += W * F[0];
            } else if (A.l == 0) {
              // With one row of three columns, the flat index is just l. PB shifts the power from
              // the product centre to B, and PC brings in the next Boys order.
              for (int l = 0; l < 3; ++l) block[l] += W * (PB[l] * F[0] - PC[l] * F[1]);
            } else if (B.l == 0) {
              // Here nb is 1, so a·nb + b reduces to k and the same copy loop below works.
              for (int k = 0; k < 3; ++k) block[k] += W * (PA[k] * F[0] - PC[k] * F[1]);
            } else {
              // The k == l term appears only when both functions point along the same axis; the
              // remaining terms are the product of the two single-p factors, with the Boys order
              // rising by one for each PC.
              for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                  block[k * 3 + l] += W * ((k == l ? (F[0] - F[1]) / (2.0 * p) : 0.0) + PA[k] * PB[l] * F[0] -
                                           PA[k] * PC[l] * F[1] - PB[l] * PC[k] * F[1] + PC[k] * PC[l] * F[2]);
            }
          }
        }
      }
      for (size_t a = 0; a < na; ++a)
        for (size_t b = 0; b < nb; ++b) V(off[ia] + a, off[ib] + b) = block[a * nb + b];
    }
  }
  return V;
}

}  // namespace tessanor::hf::nuclear
