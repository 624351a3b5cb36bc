// Building blocks of the experimental matrix methods, checked against plain
// transcriptions and analytic cases.
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>

#include <Eigen/Dense>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/platform/linalg.hpp"
#include "geometry/sdr/sdr.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/kpm/chebyshev.hpp"
#include "qm/kpm/density.hpp"
#include "qm/nystrom/nystrom.hpp"

namespace {

using Eigen::MatrixXd;
using tessanor::Vec3;

// Checks numerical building blocks of matrix-based electronic-structure methods: a sketched
// generalized eigensolver, Chebyshev expansion of a density matrix, and projection onto positive
// semidefinite matrices. The methane function supplies overlap s and Hamiltonian h to the
// eigensolver tests, and unit rebuilds uniform draws from recorded random words. Expected results
// come from a plainer second computation in the test or from small matrices with known spectra.
// The trace and density tests need spectra inside [−1, 1]; the density test then combines kernel,
// step coefficients and traces into an electron count.
struct EhtPair {
  MatrixXd s, h;
};

// Carbon brings four valence functions and each hydrogen one, so both matrices are 8×8. The tests
// that use them hard-code this 8 in sketch sizes and identity matrices.
EhtPair methane() {
  const std::vector<uint8_t> el{6, 1, 1, 1, 1};
  const std::vector<Vec3> pos{{0, 0, 0}, {0.629, 0.629, 0.629}, {-0.629, -0.629, 0.629}, {-0.629, 0.629, -0.629},
                              {0.629, -0.629, -0.629}};
  const auto basis = tessanor::qm::eht::build_basis(el, pos);
  EhtPair m;
  // The overlap has to come first because the Hamiltonian is built from it.
  m.s = tessanor::qm::eht::overlap::build_overlap_matrix(basis);
  m.h = tessanor::qm::eht::hamiltonian::build_hamiltonian(basis, m.s);
  return m;
}

// u = (x >> 12)·2^-52 of the 64-bit draw made of words w[2i] (low) and w[2i+1].
double unit(const nlohmann::json& words, size_t i) {
  // The high word is read as 64 bits before the shift; shifting a 32-bit value by 32 places would
  // be undefined.
  const uint64_t x = words[2 * i].get<uint64_t>() | (words[2 * i + 1].get<uint64_t>() << 32);
  // Dropping 12 bits leaves a 52-bit integer, which a double holds exactly, so the result lies in
  // [0, 1).
  return static_cast<double>(x >> 12) * 0x1p-52;
}

TEST(NystromSketch, FirstEntriesFollowTheCommittedStream) {
  std::ifstream in(std::string(TESSANOR_TEST_DATA) + "/rng_vectors.json");
  const nlohmann::json data = nlohmann::json::parse(in);
  nlohmann::json words;
  for (const auto& row : data["chacha12"])
    if (row["seed"] == "42") words = row["words"];
  // Four entries take two uniforms each, and a uniform takes two words: 4 × 2 × 2 = 16. If no row
  // has the seed, words stays null with size 0 and the test stops here, before indexing.
  ASSERT_GE(words.size(), 16u);
  tessanor::base::platform::ChaCha12Rng rng(42);
  const size_t n = 8;
  const MatrixXd omega = tessanor::qm::nystrom::gaussian_sketch(n, 3, rng);
  for (size_t e = 0; e < 4; ++e) {  // entries (0,0), (1,0), (2,0), (3,0): column-major draw order
    // Box–Muller takes the logarithm of u1, so the uniform is moved into [1e-10, 1), where a draw
    // of 0 still gives a finite value.
    const double u1 = 1e-10 + unit(words, 2 * e) * (1.0 - 1e-10);
    const double u2 = unit(words, 2 * e + 1) * (2.0 * std::numbers::pi);
    // The scale uses the 8 rows, not the 3 columns.
    const double expected = (1.0 / std::sqrt(8.0)) * std::sqrt(-2.0 * std::log(u1)) * std::cos(u2);
    EXPECT_DOUBLE_EQ(omega(static_cast<Eigen::Index>(e), 0), expected) << e;
  }
}

TEST(NystromSketch, SketchedBranchEqualsPlainTranscription) {
  const EhtPair m = methane();
  tessanor::base::platform::ChaCha12Rng rng(42);
  const MatrixXd omega = tessanor::qm::nystrom::gaussian_sketch(8, 4, rng);
  const auto got = tessanor::qm::nystrom::sketched_eigen(m.h, m.s, omega);
  ASSERT_TRUE(got.has_value());

  // Step 7 written out as one expression per line (a modified Gram–Schmidt Q
  // instead of Householder: only its column space matters).
  MatrixXd q = m.s * omega;
  for (Eigen::Index j = 0; j < q.cols(); ++j) {
    // Column j is reduced in place, so each projection works on what the earlier ones left.
    // Columns i < j are already unit vectors, which is why no division by their norm is needed.
    for (Eigen::Index i = 0; i < j; ++i) q.col(j) -= q.col(i).dot(q.col(j)) * q.col(i);
    q.col(j).normalize();
  }
  const auto sk = tessanor::base::platform::symmetric_eigen(q.transpose() * m.s * q, "not finite");
  ASSERT_TRUE(sk.has_value());
  Eigen::VectorXd e = sk->values;
  // Inverse square root of the 4×4 projected overlap. Eigenvalues up to 1e-10 map to 0, which
  // drops near-dependent directions instead of blowing them up.
  for (Eigen::Index i = 0; i < e.size(); ++i) e(i) = e(i) > 1e-10 ? 1.0 / std::sqrt(e(i)) : 0.0;
  const MatrixXd xk = sk->vectors * e.asDiagonal() * sk->vectors.transpose();
  // Acts as xk inside the column space of q and as the identity on its complement, so directions
  // outside the sketch stay unorthogonalised.
  const MatrixXd x = MatrixXd::Identity(8, 8) + q * (xk - MatrixXd::Identity(4, 4)) * q.transpose();
  const auto hs = tessanor::base::platform::symmetric_eigen(x * m.h * x, "not finite");
  ASSERT_TRUE(hs.has_value());
  const Eigen::VectorXd eps = hs->values;
  const MatrixXd c = x * hs->vectors;
  // Relative Frobenius norm of HC − SCε, measured with the true overlap, so it shows the error
  // left by the approximate x.
  const double residual =
      (m.h * c - m.s * c * eps.asDiagonal()).norm() / (m.s * c * eps.asDiagonal()).norm();
  for (Eigen::Index i = 0; i < 8; ++i) EXPECT_NEAR(got->values(i), eps(i), 1e-10) << i;
  EXPECT_NEAR(got->residual, residual, 1e-10);
  EXPECT_GT(got->residual, 1e-6);  // a rank-4 sketch of an 8-function overlap is not exact
}

TEST(NystromDense, ExactSolutionHasNoResidual) {
  const EhtPair m = methane();
  const auto r = tessanor::qm::nystrom::nystrom_eigen(m.h, m.s, 8);
  ASSERT_TRUE(r.has_value());
  EXPECT_LT(r->residual, 1e-12);
  EXPECT_EQ(r->k, 8u);
  EXPECT_FALSE(r->used_fallback);
  for (Eigen::Index i = 1; i < r->values.size(); ++i) EXPECT_LE(r->values(i - 1), r->values(i));
}

TEST(NystromDense, DefaultSketchSize) {
  using tessanor::qm::nystrom::default_sketch_size;
  // The expected sizes fit min(n, 50 + ⌈log₂ n⌉): 57 and 64 both give 50 + 6 = 56, 65 gives 57,
  // and up to 56 the matrix size itself is the limit.
  EXPECT_EQ(default_sketch_size(50), 50u);
  EXPECT_EQ(default_sketch_size(56), 56u);
  EXPECT_EQ(default_sketch_size(57), 56u);
  EXPECT_EQ(default_sketch_size(64), 56u);
  EXPECT_EQ(default_sketch_size(65), 57u);
  EXPECT_EQ(default_sketch_size(128), 57u);
  EXPECT_EQ(default_sketch_size(1000), 60u);
}

TEST(KpmChebyshev, TracesEqualEigenvalueMoments) {
  MatrixXd a = MatrixXd::Random(12, 12);
  // Without eval() the matrix would be overwritten while its transpose is still being read.
  a = (a + a.transpose()).eval();
  const auto raw = tessanor::base::platform::symmetric_eigen(a, "not finite");
  ASSERT_TRUE(raw.has_value());
  a *= 0.9 / raw->values.cwiseAbs().maxCoeff();  // spectrum inside [−1, 1]
  const auto eig = tessanor::base::platform::symmetric_eigen(a, "not finite");
  ASSERT_TRUE(eig.has_value());
  for (const size_t count : {1, 2, 3, 4, 9, 10}) {
    const auto traces = tessanor::qm::kpm::chebyshev_traces(a, count);
    ASSERT_EQ(traces.size(), count);
    for (size_t k = 0; k < count; ++k) {
      double sum = 0.0;
      // The trace of T_k(a) is the sum of T_k over the eigenvalues. T_k(x) = cos(k·acos x) needs
      // |x| ≤ 1, since acos gives NaN outside; the scaling to 0.9 ensures that.
      for (Eigen::Index i = 0; i < 12; ++i) sum += std::cos(static_cast<double>(k) * std::acos(eig->values(i)));
      EXPECT_NEAR(traces[k], sum, 1e-10) << count << " " << k;
    }
  }
}

TEST(KpmChebyshev, JacksonAndWindow) {
  const double n = 101.0;
  // n is one more than the 100 coefficients, and the caller supplies cot(π/n). The last two
  // arguments form a half-open range, so 5, 5 below yields nothing.
  const auto g = tessanor::qm::kpm::jackson_kernel(n, 1.0 / std::tan(std::numbers::pi / n), 0, 100);
  ASSERT_EQ(g.size(), 100u);
  EXPECT_NEAR(g[0], 1.0, 1e-15);
  for (size_t k = 1; k < g.size(); ++k) EXPECT_LT(g[k], g[k - 1]);
  EXPECT_TRUE(tessanor::qm::kpm::jackson_kernel(n, 0.0, 5, 5).empty());
  // One function: the Gershgorin interval is a point, widened to ±5 eV.
  const auto w = tessanor::qm::kpm::spectral_window(MatrixXd::Constant(1, 1, -13.6));
  EXPECT_DOUBLE_EQ(w.c, -13.6);
  EXPECT_DOUBLE_EQ(w.h, 5.0);
}

TEST(KpmDensity, StepExpansionCountsTwoElectronsPerOrbital) {
  // Diagonal "Hamiltonian" with levels well inside the window: the expansion
  // with μ between levels 2 and 3 counts 2 electrons per level below μ.
  MatrixXd h = MatrixXd::Zero(4, 4);
  // The kernel smooths the step over a width of roughly π/101 ≈ 0.03. The nearest levels lie 0.3
  // from μ = 0, about ten widths away, so occupations come out close to 2 or 0.
  h.diagonal() << -0.6, -0.3, 0.3, 0.6;
  const auto g = tessanor::qm::kpm::jackson_kernel(101.0, 1.0 / std::tan(std::numbers::pi / 101.0), 0, 100);
  const auto f = tessanor::qm::kpm::fermi_step_coefficients(100, 1.0, 0.0, 0.0);
  const auto traces = tessanor::qm::kpm::chebyshev_traces(h, 100);
  EXPECT_NEAR(tessanor::qm::kpm::electron_count(traces, f, g), 4.0, 1e-3);
  const MatrixXd p = tessanor::qm::kpm::density_matrix(h, f, g);
  EXPECT_NEAR(p(0, 0), 2.0, 1e-3);
  EXPECT_NEAR(p(3, 3), 0.0, 1e-3);
}

TEST(SdrProjection, ClampsNegativeEigenvalues) {
  MatrixXd a(2, 2);
  a << 1, 4, 0, -2;  // symmetrised to [[1, 2], [2, −2]]: eigenvalues 2 and −3
  const auto p = tessanor::geometry::sdr::projection::project_psd(a);
  EXPECT_EQ(p.clamped, 1u);
  const Eigen::Vector2d v(2, 1);
  // (2, 1) is the eigenvector for 2, as [[1, 2], [2, −2]] maps it to (4, 2). Dividing by its
  // squared length 5 normalises the projector; the −3 part is gone.
  const MatrixXd expected = 2.0 * v * v.transpose() / 5.0;
  EXPECT_TRUE(p.matrix.isApprox(expected, 1e-12));
}

}  // namespace
