// LAPACK through its Fortran interface (OpenBLAS exports it), so no C wrapper
// library is needed. OpenBLAS is told once to run on one thread: the pool owns
// the cores, and a threaded BLAS inside pool tasks would oversubscribe them.
#include "platform/linalg.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "platform/pool.hpp"
#include "platform/sort.hpp"

extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info);
void dsygvd_(const int* itype, const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* b,
             const int* ldb, double* w, double* work, const int* lwork, int* iwork, const int* liwork, int* info);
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

namespace tessanor::platform {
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
  const char jobz = 'V', uplo = 'L';
  int info = 0, lwork = -1, liwork = -1, iwork_query = 0;
  double work_query = 0.0;
  dsyevd_(&jobz, &uplo, &*n, v.data(), &*n, w.data(), &work_query, &lwork, &iwork_query, &liwork, &info);
  if (info != 0) return std::unexpected(fmt::format("LAPACK dsyevd workspace query failed (info {})", info));
  lwork = static_cast<int>(work_query);
  liwork = iwork_query;
  std::vector<double> work(static_cast<size_t>(lwork));
  std::vector<int> iwork(static_cast<size_t>(liwork));
  dsyevd_(&jobz, &uplo, &*n, v.data(), &*n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  if (info > 0) return std::unexpected(fmt::format("LAPACK dsyevd did not converge (info {})", info));
  if (info < 0) return std::unexpected(fmt::format("LAPACK dsyevd rejected argument {}", -info));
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

}  // namespace tessanor::platform
