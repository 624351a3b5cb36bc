// LAPACK through its Fortran interface (OpenBLAS exports it), so no C wrapper
// library is needed. OpenBLAS is told once to run on one thread: the pool owns
// the cores, and a threaded BLAS inside pool tasks would oversubscribe them.
#include "base/platform/linalg.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/platform/fortran_blas.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "base/platform/sort.hpp"
#include "base/platform/tridiagonal_eigen.hpp"
#include "base/platform/tridiagonal_reduction.hpp"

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
void dsytd2_(const char* uplo, const int* n, double* a, const int* lda, double* d, double* e, double* tau, int* info,
             size_t uplo_len);
void dlarft_(const char* direct, const char* storev, const int* n, const int* k, const double* v, const int* ldv,
             const double* tau, double* t, const int* ldt, size_t direct_len, size_t storev_len);
void dlarfb_(const char* side, const char* trans, const char* direct, const char* storev, const int* m, const int* n,
             const int* k, const double* v, const int* ldv, const double* t, const int* ldt, double* c, const int* ldc,
             double* work, const int* ldwork, size_t side_len, size_t trans_len, size_t direct_len,
             size_t storev_len);
void dorm2r_(const char* side, const char* trans, const int* m, const int* n, const int* k, const double* a,
             const int* lda, const double* tau, double* c, const int* ldc, double* work, int* info, size_t side_len,
             size_t trans_len);
void openblas_set_num_threads(int n);
// Kernel selection of OpenBLAS builds for many CPUs (Debian's); weak, so that
// other builds link without them.
void gotoblas_dynamic_init(void) __attribute__((weak));
void gotoblas_dynamic_quit(void) __attribute__((weak));
char* openblas_get_corename(void) __attribute__((weak));
// Ends the threads of OpenBLAS's own pool (as before a fork); a threaded BLAS
// call would start them again, and the module makes none.
int blas_thread_shutdown_(void) __attribute__((weak));
}

namespace tessanor::base::platform {
namespace {

// Products of at least this many multiply-adds run on the pool, in column
// blocks of kProductBlock (a multiple of every kernel's column unrolling)
// and, when tall, row blocks of about kProductRows (a multiple of 16).
constexpr Eigen::Index kProductBlock = 64;
constexpr Eigen::Index kProductRows = 128;
constexpr double kPooledProductFlops = 4.0e6;

// From this order on, a pooled solve runs the reduction's trailing updates
// and the back-transformation on the pool, in blocks of
// kEigenBlock columns fixed by the order alone (the last block takes the
// remainder). Each block is the BLAS arithmetic of the one call it replaces,
// restricted to its columns; the kernels may round a block unlike the whole
// (AVX-512 ones do), so results are within round-off of the driver's and the
// same for every thread count. Below the order the calls are the driver's.
constexpr int kPooledEigenOrder = 256;
constexpr int kEigenBlock = 32;

struct ColumnBlock {
  int first = 0, width = 0;
};

int column_block_count(int cols) { return cols / kEigenBlock; }

ColumnBlock column_block(size_t block, int cols) {
  const int first = static_cast<int>(block) * kEigenBlock;
  const bool last = static_cast<int>(block) + 1 == column_block_count(cols);
  return {first, last ? cols - first : kEigenBlock};
}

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
    // The library started a thread per core when it was loaded, before any
    // code of ours ran; idle, they would still take the signals sent to the
    // process, and a signal handled outside the main thread reaches Python
    // late (see the pool's async_signals).
    if (blas_thread_shutdown_) blas_thread_shutdown_();
  });
}

// body(first, width) over the column blocks of an order-n matrix, on the
// pool when `pooled`: the memory passes of a pooled solve (copies, fills,
// finiteness checks) would otherwise be a serial share of it, page faults
// included.
template <class F>
void over_column_blocks(Eigen::Index n, bool pooled, F&& body) {
  const int blocks = pooled ? column_block_count(static_cast<int>(n)) : 0;
  if (blocks < 2) {
    body(Eigen::Index{0}, n);
    return;
  }
  parallel_for(static_cast<size_t>(blocks), 1, [&](size_t block) {
    const auto [first, width] = column_block(block, static_cast<int>(n));
    body(Eigen::Index{first}, Eigen::Index{width});
  });
}

bool all_finite(const Eigen::MatrixXd& m, bool pooled) {
  std::vector<char> finite(static_cast<size_t>(std::max(1, column_block_count(static_cast<int>(m.cols())))), 1);
  over_column_blocks(m.cols(), pooled, [&](Eigen::Index first, Eigen::Index width) {
    finite[static_cast<size_t>(first / kEigenBlock)] = m.middleCols(first, width).allFinite() ? 1 : 0;
  });
  return std::all_of(finite.begin(), finite.end(), [](char f) { return f != 0; });
}

// Columns reordered by ascending eigenvalue; LAPACK already sorts, the stable
// NaN-safe order only guards the contract.
EigenPairs sorted(Eigen::VectorXd w, Eigen::MatrixXd v) {
  const std::vector<size_t> order = stable_ascending_order(std::span<const double>(w.data(), static_cast<size_t>(w.size())));
  bool in_order = true;
  for (size_t k = 0; k < order.size() && in_order; ++k) in_order = order[k] == k;
  if (in_order) return {std::move(w), std::move(v)};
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
void reduce_to_tridiagonal(int n, double* a, double* d, double* e, double* tau, double* work, int lwork,
                           bool pooled) {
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
  int i = 0;
  if (pooled) {
    i = detail::pooled_tridiagonal_reduction(n, nb, nx, a, d, e, tau, work);
  } else {
    const double minus_one = -1.0, one = 1.0;
    for (; i < n - nx; i += nb) {
      const int rest = n - i, trailing = n - i - nb;
      dlatrd_("L", &rest, &nb, at(i, i), &n, e + i, tau + i, work, &n, 1);
      dsyr2k_("L", "N", &trailing, &nb, &minus_one, at(i + nb, i), &n, work + nb, &n, &one, at(i + nb, i + nb), &n, 1,
              1);
      for (int j = i; j < i + nb; ++j) {
        *at(j + 1, j) = e[j];
        d[j] = *at(j, j);
      }
      check_interrupt();
    }
  }
  const int rest = n - i;
  int info = 0;
  dsytd2_("L", &rest, at(i, i), &n, d + i, e + i, tau + i, &info, 1);
}

// Column blocks of a pooled back-transformation: at least kEigenBlock
// columns each, their count a multiple of eight (the order fixes it) and
// their widths within one of each other. At order 600, 18 blocks of 32 kept
// eight threads busy for two rounds and two of them for a third (a
// narrower block reads the reflectors once more and runs slower); 16 blocks
// of 37 or 38 take two full rounds.
int back_transform_blocks(int n) { return std::max(2, n / kEigenBlock / 8 * 8); }

constexpr int kMaxReflectorBlock = 64, kTStride = kMaxReflectorBlock + 1, kTSize = kTStride * kMaxReflectorBlock;

// back_transform's blocked loop with the columns of C cut into blocks: the
// panels' triangular factors first (they depend on the reflectors alone),
// then each block applies every panel, last to first, to its own columns.
void back_transform_pooled(int n, int nb, const double* q, const double* tau, double* c1) {
  const int m = n - 1, k = n - 1;
  const auto col = [&](int i) { return static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(i); };
  const auto panels = static_cast<size_t>((k - 1) / nb + 1);
  std::vector<double> t(panels * static_cast<size_t>(kTSize));
  parallel_for(panels, 1, [&](size_t p) {
    const int i = static_cast<int>(p) * nb, ib = std::min(nb, k - i), rows = m - i;
    dlarft_("F", "C", &rows, &ib, q + col(i), &n, tau + i, t.data() + p * kTSize, &kTStride, 1, 1);
  });
  const int blocks = back_transform_blocks(n);
  parallel_for(static_cast<size_t>(blocks), 1, [&](size_t block) {
    const int first = static_cast<int>(block) * n / blocks;
    const int width = (static_cast<int>(block) + 1) * n / blocks - first;
    std::vector<double> work(static_cast<size_t>(width) * static_cast<size_t>(nb));
    double* c = c1 + static_cast<size_t>(first) * static_cast<size_t>(n);
    for (size_t p = panels; p-- > 0;) {
      const int i = static_cast<int>(p) * nb, ib = std::min(nb, k - i), rows = m - i;
      dlarfb_("L", "N", "F", "C", &rows, &width, &ib, q + col(i), &n, t.data() + p * kTSize, &kTStride, c + i, &n,
              work.data(), &width, 1, 1, 1, 1);
      check_interrupt();
    }
  });
}

// dormtr ('L', 'L', 'N'): C ← Q C with Q from reduce_to_tridiagonal, that is
// dormqr on the reflectors below the diagonal, its block loop written out as
// reduce_to_tridiagonal's is.
void back_transform(int n, const double* a, const double* tau, double* c, double* work, int lwork, bool pooled) {
  if (n == 1) return;
  const int m = n - 1, k = n - 1;
  const double* q = a + 1;
  double* c1 = c + 1;
  const auto col = [&](int i) { return static_cast<size_t>(i) * static_cast<size_t>(n) + static_cast<size_t>(i); };
  int nb = std::min(kMaxReflectorBlock, lapack_block(1, "DORMQR", "LN", m, n, k));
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
  if (pooled && n >= 2 * kEigenBlock) {
    back_transform_pooled(n, nb, q, tau, c1);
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
// dormtr) are the driver's, so on the driver schedule the result has its
// bits. `v` holds A on entry
// and the eigenvectors on return. Returns LAPACK's info.
std::expected<int, std::string> stoppable_dsyevd(Eigen::MatrixXd& v, Eigen::VectorXd& w, EigenSchedule schedule) {
  const int n = static_cast<int>(v.rows());
  const bool pooled = schedule == EigenSchedule::Pooled && n >= kPooledEigenOrder;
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
  const auto work_length = static_cast<size_t>(lwork);
  const std::unique_ptr<double[]> work(new double[work_length]);
  const size_t fill_chunk = nn * kEigenBlock;
  const auto fill = [&](size_t c) {
    std::fill(work.get() + c * fill_chunk, work.get() + std::min(work_length, (c + 1) * fill_chunk), 0.0);
  };
  const size_t fill_chunks = (work_length + fill_chunk - 1) / fill_chunk;
  if (pooled) {
    parallel_for(fill_chunks, 1, fill);
  } else {
    for (size_t c = 0; c < fill_chunks; ++c) fill(c);
  }
  std::vector<int> iwork(static_cast<size_t>(liwork));
  // dsyevd's partition: off-diagonal, reflector scalars, T's eigenvectors,
  // then the scratch shared by the later phases.
  double* e = work.get();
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
  const double a_norm = dlansy_("M", &uplo, &n, v.data(), &n, work.get(), 1, 1);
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

  reduce_to_tridiagonal(n, v.data(), w.data(), e, tau, z, scratch_len, pooled);
  if (pooled) {
    info = detail::pooled_tridiagonal_eigen(n, w.data(), e, z);
  } else {
    dstedc_("I", &n, w.data(), e, z, &n, scratch, &scratch2_len, iwork.data(), &liwork, &info, 1);
  }
  if (info != 0) return info;
  check_interrupt();
  back_transform(n, v.data(), tau, z, scratch, scratch2_len, pooled);
  over_column_blocks(n, pooled, [&](Eigen::Index first, Eigen::Index width) {
    std::copy_n(z + first * n, width * n, v.data() + first * n);
  });
  if (scaled) {
    const double inv_sigma = 1.0 / sigma;
    const int inc = 1;
    dscal_(&n, &inv_sigma, w.data(), &inc);
  }
  return 0;
}

}  // namespace

void prepare_blas() { single_threaded_blas(); }

std::expected<EigenPairs, std::string> symmetric_eigen(const Eigen::MatrixXd& a, const std::string& not_finite_message,
                                                       EigenSchedule schedule) {
  auto n = lapack_size(a);
  if (!n) return std::unexpected(n.error());
  if (*n == 0) return EigenPairs{};
  const bool pooled = schedule == EigenSchedule::Pooled && *n >= kPooledEigenOrder;
  if (!all_finite(a, pooled)) return std::unexpected(not_finite_message);
  single_threaded_blas();

  Eigen::MatrixXd v(*n, *n);
  over_column_blocks(*n, pooled, [&](Eigen::Index first, Eigen::Index width) {
    v.middleCols(first, width) = a.middleCols(first, width);
  });
  Eigen::VectorXd w(*n);
  const auto info = stoppable_dsyevd(v, w, schedule);
  if (!info) return std::unexpected(info.error());
  if (*info > 0) return std::unexpected(fmt::format("LAPACK dsyevd did not converge (info {})", *info));
  if (*info < 0) return std::unexpected(fmt::format("LAPACK dsyevd rejected argument {}", -*info));
  if (!w.allFinite() || !all_finite(v, pooled)) return std::unexpected(not_finite_message);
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
  // Rows [row, row + rows) of the columns [first, first + width) of C: the
  // same product over the same inner dimension, so each entry is summed as
  // one call would sum it.
  auto tile = [&](Eigen::Index row, Eigen::Index rows, Eigen::Index first, Eigen::Index width) {
    const int n = static_cast<int>(width), h = static_cast<int>(rows);
    const double* b_first = transpose_b ? b.data() + first : b.data() + first * b.rows();
    dgemm_(&ta, &tb, &h, &n, &k, &one, a.data() + row, &m, b_first, &ldb, &zero, c.data() + first * a.rows() + row,
           &m);
  };
  const double flops = static_cast<double>(a.rows()) * static_cast<double>(cols) * static_cast<double>(inner);
  const Eigen::Index blocks = cols / kProductBlock;
  if (blocks < 2 || flops < kPooledProductFlops) {
    tile(0, a.rows(), 0, cols);
    return c;
  }
  // Fixed tiles of the shape alone: column blocks as wide as the kernels'
  // full unrolling (the last takes the remainder), and tall products cut
  // into row blocks of about kProductRows, so that a square product of order
  // 600 makes 36 tasks rather than 9 (which eight threads finish in two
  // rounds, one of them nearly idle).
  const Eigen::Index row_blocks = std::max<Eigen::Index>(1, a.rows() / kProductRows);
  const Eigen::Index row_height = (a.rows() / row_blocks + 15) / 16 * 16;
  const Eigen::Index used_row_blocks = (a.rows() + row_height - 1) / row_height;
  parallel_for(static_cast<size_t>(blocks * used_row_blocks), 1, [&](size_t task) {
    const auto block = static_cast<Eigen::Index>(task) / used_row_blocks;
    const auto row = static_cast<Eigen::Index>(task) % used_row_blocks * row_height;
    const auto first = block * kProductBlock;
    tile(row, std::min(row_height, a.rows() - row), first, block + 1 == blocks ? cols - first : kProductBlock);
  });
  return c;
}

}  // namespace tessanor::base::platform
