// LAPACK through its Fortran interface (OpenBLAS exports it), so no C wrapper
// library is needed. OpenBLAS is told once to run on one thread: the pool owns
// the cores, and a threaded BLAS inside pool tasks would oversubscribe them.
#include "base/platform/linalg.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"

extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info);
void dsygvd_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* b,
             const int* ldb, double* w, double* work, const int* lwork, int* iwork, const int* liwork, int* info);
// The phases of dsyevd, called one by one so a stop request is seen between
// them. The trailing size_t arguments are the hidden lengths of the Fortran
// character arguments.
double dlamch_(const char* cmach, size_t cmach_len);
double dlansy_(const char* norm, const char* uplo, const int* n, const double* a, const int* lda, double* work,
               size_t norm_len, size_t uplo_len);
void dlascl_(const char* type, const int* kl, const int* ku, const double* cfrom, const double* cto, const int* m,
             const int* n, double* a, const int* lda, int* info, size_t type_len);
int ilaenv_(const int* ispec, const char* name, const char* opts, const int* n1, const int* n2, const int* n3,
            const int* n4, size_t name_len, size_t opts_len);
void dlatrd_(const char* uplo, const int* n, const int* nb, double* a, const int* lda, double* e, double* tau,
             double* w, const int* ldw, size_t uplo_len);
void dsyr2k_(const char* uplo, const char* trans, const int* n, const int* k, const double* alpha, const double* a,
             const int* lda, const double* b, const int* ldb, const double* beta, double* c, const int* ldc,
             size_t uplo_len, size_t trans_len);
void dsytd2_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau, int* info,
             size_t uplo_len);
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v, const int* ldv,
             const double* tau, double* t, const int* ldt, size_t direct_len, size_t storev_len);
void dlarfb_(const char* side, const char* trans, const char* direct, const char* storev, const int* m, const int* n,
             const int* k, const double* v, const int* ldv, const double* t, const int* ldt, double* c, const int* ldc,
             double* work, const int* ldwork, size_t side_len, size_t trans_len, size_t direct_len,
             size_t storev_len);
void dstedc_(const char* compz, const int* n, double* d, double* e, double* z, const int* ldz, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, size_t compz_len);
void dorm2r_(const char* side, const char* trans, const int* m, const int* n, const int* k, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, int* info, size_t side_len,
             size_t trans_len);
void dlacpy_(const char* uplo, const int* m, const int* n, const double* a, const int* lda, double* b, const int* ldb,
             size_t uplo_len);
void dscal_(const int* n, const double* alpha, double* x, const int* incx);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc);
void openblas_set_num_threads(int n);
// Kernel selection of OpenBLAS builds for many CPUs (Debian's); weak, so that
// other builds link without them.
void gotoblas_dynamic_init(void) __attribute__((weak));
void gotoblas_dynamic_quit(void) __attribute__((weak));
char* openblas_get_corename(void) __attribute__((weak));
}

namespace tessanor::base::platform {
namespace {

// Products of at least this many multiply-adds run on the pool, in column
// blocks of kProductBlock (a multiple of every kernel's column unrolling).
constexpr Eigen::Index kProductBlock = 64;
constexpr double kPooledProductFlops = 4.0e6;

// An OpenBLAS release older than the CPU does not recognise it and falls back
// to its Prescott (SSE3) kernels, several times slower than what the CPU can
// run (Debian 12's 0.3.21 on Sapphire/Emerald Rapids: dsyevd at n = 1000 is
// 4x slower). Re-run the selection once with the AVX2 (Haswell) kernels when
// the CPU has them, unless the user chose a family with OPENBLAS_CORETYPE.
void select_blas_kernels() {
#if defined(__x86_64__) && defined(__linux__)
  if (!gotoblas_dynamic_init || !gotoblas_dynamic_quit || !openblas_get_corename) return;
  if (std::getenv("OPENBLAS_CORETYPE") != nullptr) return;
  const char* core = openblas_get_corename();
  if (core == nullptr || std::string_view(core) != "Prescott") return;
  const char* better = nullptr;
  // Not the AVX-512 families: on CPUs newer than the library those kernels
  // are the ones with known faults, and the gain over AVX2 is small.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
    better = "Haswell";
  if (better == nullptr) return;
  setenv("OPENBLAS_CORETYPE", better, 0);
  gotoblas_dynamic_quit();
  gotoblas_dynamic_init();
  unsetenv("OPENBLAS_CORETYPE");
#endif
}

void single_threaded_blas() {
  static std::once_flag once;
  std::call_once(once, [] {
    select_blas_kernels();
    openblas_set_num_threads(1);
  });
}

// Columns reordered by ascending eigenvalue; LAPACK already sorts, the stable
// NaN-safe order only guards the contract.
EigenPairs sorted(Eigen::VectorXd w, Eigen::MatrixXd v) {
  const std::vector<size_t> order = stable_ascending_order(std::span<const double>(w.data(), static_cast<size_t>(w.size())));
  EigenPairs out{Eigen::VectorXd(w.size()), Eigen::MatrixXd(v.rows(), v.cols())};
  for (size_t k = 0; k < order.size(); ++k) {
    const auto src = static_cast<Eigen::Index>(order[k]);
    const auto dst = static_cast<Eigen::Index>(k);
    out.values(dst) = w(src);
    out.vectors.col(dst) = v.col(src);
  }
  return out;
}

std::expected<int, std::string> lapack_size(const Eigen::MatrixXd& a) {
  if (a.rows() != a.cols()) return std::unexpected(fmt::format("matrix is {}x{}, not square", a.rows(), a.cols()));
  // The workspace of dsyevd grows as 1 + 6n + 2n²; keep it inside int.
  if (a.rows() > 30000) return std::unexpected(fmt::format("matrix of order {} exceeds the eigen-solver limit 30000", a.rows()));
  return static_cast<int>(a.rows());
}

int lapack_block(int ispec, const char* name, const char* opts, int n1, int n2, int n3) {
  const int none = -1;
  return ilaenv_(&ispec, name, opts, &n1, &n2, &n3, &none, std::string_view(name).size(),
                 std::string_view(opts).size());
}

// dsytrd on the lower triangle, its panel loop written out so a stop request
// is seen between panels (each a small share of the reduction at n = 5000).
// Block size, crossover and calls are dsytrd's own.
void reduce_to_tridiagonal(int n, double* a, double* d, double* e, double* tau, double* work, int lwork) {
  const auto at = [&](int i, int j) { return a + static_cast<size_t>(j) * static_cast<size_t>(n) + static_cast<size_t>(i); };
  int nb = lapack_block(1, "DSYTRD", "L", n, -1, -1);
  int nx = n;
  if (nb > 1 && nb < n) {
    nx = std::max(nb, lapack_block(3, "DSYTRD", "L", n, -1, -1));
    if (nx < n && lwork < n * nb) {
      nb = std::max(lwork / n, 1);
      if (nb < lapack_block(2, "DSYTRD", "L", n, -1, -1)) nx = n;
    }
  } else {
    nb = 1;
  }
  const double minus_one = -1.0, one = 1.0;
  int i = 0;
  for (; i < n - nx; i += nb) {
    const int rest = n - i, trailing = n - i - nb;
    dlatrd_("L", &rest, &nb, at(i, i), &n, e + i, tau + i, work, &n, 1);
    dsyr2k_("L", "N", &trailing, &nb, &minus_one, at(i + nb, i), &n, work + nb, &n, &one, at(i + nb, i + nb), &n, 1, 1);
    for (int j = i; j < i + nb; ++j) {
      *at(j + 1, j) = e[j];
      d[j] = *at(j, j);
    }
    check_interrupt();
  }
  const int rest = n - i;
  int info = 0;
  dsytd2_("L", &rest, at(i, i), &n, d + i, e + i, tau + i, &info, 1);
}

// dormtr ('L', 'L', 'N'): C ← Q C with Q from reduce_to_tridiagonal, that is
// dormqr on the reflectors below the diagonal, its block loop written out as
// reduce_to_tridiagonal's is.
void back_transform(int n, const double* a, const double* tau, double* c, double* work, int lwork) {
  if (n == 1) return;
  const int m = n - 1, k = n - 1;
  const double* q = a + 1;
  double* c1 = c + 1;
  const auto col = [&](int i) { return static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(i); };
  constexpr int kMaxBlock = 64, kTStride = kMaxBlock + 1, kTSize = kTStride * kMaxBlock;
  int nb = std::min(kMaxBlock, lapack_block(1, "DORMQR", "LN", m, n, k));
  int nb_min = 2;
  if (nb > 1 && nb < k && lwork < n * nb + kTSize) {
    nb = (lwork - kTSize) / n;
    nb_min = std::max(2, lapack_block(2, "DORMQR", "LN", m, n, k));
  }
  int info = 0;
  if (nb < nb_min || nb >= k) {
    dorm2r_("L", "N", &m, &n, &k, q, &n, tau, c1, &n, work, &info, 1, 1);
    return;
  }
  double* t = work + static_cast<size_t>(n) * static_cast<size_t>(nb);
  for (int i = ((k - 1) / nb) * nb; i >= 0; i -= nb) {
    const int ib = std::min(nb, k - i), rows = m - i;
    dlarft_("F", "C", &rows, &ib, q + col(i), &n, tau + i, t, &kTStride, 1, 1);
    dlarfb_("L", "N", "F", "C", &rows, &n, &ib, q + col(i), &n, t, &kTStride, c1 + i, &n, work, &n, 1, 1, 1, 1);
    check_interrupt();
  }
}

// dsyevd (jobz 'V', lower triangle) run phase by phase, with a stop check
// between phases and between the blocks of the reduction and of the back-
// transformation: at n = 5000 the whole driver takes tens of seconds. The steps, their order, the workspace partition and
// sizes (those of dsyevd's own query, which set the blocking of dsytrd and
// dormtr) are the driver's, so the result has its bits. `v` holds A on entry
// and the eigenvectors on return. Returns LAPACK's info.
std::expected<int, std::string> stoppable_dsyevd(Eigen::MatrixXd& v, Eigen::VectorXd& w) {
  const int n = static_cast<int>(v.rows());
  const char jobz = 'V', uplo = 'L';
  int info = 0, lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsyevd_(&jobz, &uplo, &n, v.data(), &n, w.data(), &work_query, &lwork, &iwork_query, &liwork, &info);
  if (info != 0) return std::unexpected(fmt::format("LAPACK dsyevd workspace query failed (info {})", info));
  if (n == 1) {
    w(0) = v(0, 0);
    v(0, 0) = 1.0;
    return 0;
  }
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  const auto nn = static_cast<size_t>(n);
  if (static_cast<size_t>(lwork) < 2 * nn + nn * nn)
    return std::unexpected(fmt::format("LAPACK dsyevd workspace query returned {} (too small)", lwork));
  std::vector<double> work(static_cast<size_t>(lwork));
  std::vector<int> iwork(static_cast<size_t>(liwork));
  // dsyevd's partition: off-diagonal, reflector scalars, T's eigenvectors,
  // then the scratch shared by the later phases.
  double* e = work.data();
  double* tau = e + nn;
  double* z = tau + nn;
  double* scratch = z + nn * nn;
  const int scratch_len = lwork - 2 * n;
  const int scratch2_len = lwork - 2 * n - n * n;

  // Scale into the range where the reduction neither overflows nor loses
  // precision to underflow.
  const double safe_min = dlamch_("S", 1), eps = dlamch_("P", 1);
  const double small_num = safe_min / eps, big_num = 1.0 / small_num;
  const double r_min = std::sqrt(small_num), r_max = std::sqrt(big_num);
  const double a_norm = dlansy_("M", &uplo, &n, v.data(), &n, work.data(), 1, 1);
  double sigma = 1.0;
  bool scaled = false;
  if (a_norm > 0.0 && a_norm < r_min) {
    scaled = true;
    sigma = r_min / a_norm;
  } else if (a_norm > r_max) {
    scaled = true;
    sigma = r_max / a_norm;
  }
  const int zero_band = 0;
  const double one = 1.0;
  if (scaled) dlascl_(&uplo, &zero_band, &zero_band, &one, &sigma, &n, &n, v.data(), &n, &info, 1);
  check_interrupt();

  reduce_to_tridiagonal(n, v.data(), w.data(), e, tau, z, scratch_len);
  dstedc_("I", &n, w.data(), e, z, &n, scratch, &scratch2_len, iwork.data(), &liwork, &info, 1);
  if (info != 0) return info;
  check_interrupt();
  back_transform(n, v.data(), tau, z, scratch, scratch2_len);
  dlacpy_("A", &n, &n, z, &n, v.data(), &n, 1);
  if (scaled) {
    const double inv_sigma = 1.0 / sigma;
    const int inc = 1;
    dscal_(&n, &inv_sigma, w.data(), &inc);
  }
  return 0;
}

}  // namespace

void prepare_blas() { single_threaded_blas(); }

std::expected<EigenPairs, std::string> symmetric_eigen(const Eigen::MatrixXd& a, const std::string& not_finite_message) {
  auto n = lapack_size(a);
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return EigenPairs{};
  if (!a.allFinite()) return std::unexpected(not_finite_message);
  single_threaded_blas();

  Eigen::MatrixXd v = a;
  Eigen::VectorXd w(*n);
  const auto info = stoppable_dsyevd(v, w);
  if (!info) return std::unexpected(info.error());
  if (*info > 0) return std::unexpected(fmt::format("LAPACK dsyevd did not converge (info {})", *info));
  if (*info < 0) return std::unexpected(fmt::format("LAPACK dsyevd rejected argument {}", -*info));
  if (!w.allFinite() || !v.allFinite()) return std::unexpected(not_finite_message);
  return sorted(std::move(w), std::move(v));
}

std::expected<EigenPairs, std::string> generalized_symmetric_eigen(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b,
                                                                   const std::string& not_finite_message) {
  auto n = lapack_size(a);
  if (!n) return std::unexpected(n.error());
  if (b.rows() != a.rows() || b.cols() != a.cols())
    return std::unexpected(fmt::format("matrices of order {} and {}x{} differ in size", a.rows(), b.rows(), b.cols()));
  if (*n == 0) return EigenPairs{};
  if (!a.allFinite() || !b.allFinite()) return std::unexpected(not_finite_message);
  single_threaded_blas();

  Eigen::MatrixXd v = a;
  Eigen::MatrixXd bb = b;
  Eigen::VectorXd w(*n);
  const int itype = 1;
  const char jobz = 'V', uplo = 'L';
  int info = 0, lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsygvd_(&itype, &jobz, &uplo, &*n, v.data(), &*n, bb.data(), &*n, w.data(), &work_query, &lwork, &iwork_query,
          &liwork, &info);
  if (info != 0) return std::unexpected(fmt::format("LAPACK dsygvd workspace query failed (info {})", info));
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(static_cast<size_t>(lwork));
  std::vector<int> iwork(static_cast<size_t>(liwork));
  dsygvd_(&itype, &jobz, &uplo, &*n, v.data(), &*n, bb.data(), &*n, w.data(), work.data(), &lwork, iwork.data(),
          &liwork, &info);
  if (info > *n) return std::unexpected("overlap matrix is not positive definite");
  if (info > 0) return std::unexpected(fmt::format("LAPACK dsygvd did not converge (info {})", info));
  if (info < 0) return std::unexpected(fmt::format("LAPACK dsygvd rejected argument {}", -info));
  if (!w.allFinite() || !v.allFinite()) return std::unexpected(not_finite_message);
  return sorted(std::move(w), std::move(v));
}

Eigen::MatrixXd multiply(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b, bool transpose_b) {
  const Eigen::Index inner = transpose_b ? b.cols() : b.rows();
  const Eigen::Index cols = transpose_b ? b.rows() : b.cols();
  if (a.cols() != inner) throw std::invalid_argument("platform::multiply: shapes do not agree");
  Eigen::MatrixXd c(a.rows(), cols);
  if (c.size() == 0) return c;
  if (inner == 0) return Eigen::MatrixXd::Zero(a.rows(), cols);
  constexpr Eigen::Index kIntMax = INT_MAX;
  if (a.rows() > kIntMax || cols > kIntMax || inner > kIntMax)
    throw std::length_error("platform::multiply: matrix too large for BLAS");
  single_threaded_blas();
  const int m = static_cast<int>(a.rows()), k = static_cast<int>(inner);
  const int ldb = static_cast<int>(b.rows());
  const char ta = 'N', tb = transpose_b ? 'T' : 'N';
  const double one = 1.0, zero = 0.0;
  // Columns of C [first, first + width): the same product over the same inner
  // dimension, so each entry is summed as one call would sum it.
  auto columns = [&](Eigen::Index first, Eigen::Index width) {
    const int n = static_cast<int>(width);
    const double* b_first = transpose_b ? b.data() + first : b.data() + first * b.rows();
    dgemm_(&ta, &tb, &m, &n, &k, &one, a.data(), &m, b_first, &ldb, &zero, c.data() + first * a.rows(), &m);
  };
  const double flops = static_cast<double>(a.rows()) * static_cast<double>(cols) * static_cast<double>(inner);
  const Eigen::Index blocks = cols / kProductBlock;
  if (blocks < 2 || flops < kPooledProductFlops) {
    columns(0, cols);
    return c;
  }
  // Fixed blocks of the column count alone (the last takes the remainder, so
  // every block is as wide as the kernels' full unrolling), one task each.
  parallel_for(static_cast<size_t>(blocks), 1, [&](size_t block) {
    const auto first = static_cast<Eigen::Index>(block) * kProductBlock;
    columns(first, static_cast<size_t>(block) + 1 == static_cast<size_t>(blocks) ? cols - first : kProductBlock);
  });
  return c;
}

}  // namespace tessanor::base::platform
