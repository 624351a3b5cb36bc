// The platform's dense symmetric eigen-solver (values and vectors) on random
// symmetric matrices, one thread, timed in thread CPU time (steadier than the
// wall clock on a shared machine). bench/linalg.py runs it beside numpy's eigh;
// with arguments it times only those orders and prints "n ms" lines for it.
#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/linalg.hpp"

namespace {

Eigen::MatrixXd random_symmetric(Eigen::Index n) {
  Eigen::MatrixXd m(n, n);
  uint64_t state = 12345;
  for (Eigen::Index i = 0; i < n; ++i)
    for (Eigen::Index j = 0; j <= i; ++j) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      m(i, j) = m(j, i) = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
    }
  return m;
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

double best_ms(Eigen::Index n) {
  const Eigen::MatrixXd a = random_symmetric(n);
  const int repeat = n <= 300 ? 15 : 5;
  double best = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const double t0 = thread_cpu_ms();
    const auto e = tessanor::base::platform::symmetric_eigen(a, "not finite");
    const double ms = thread_cpu_ms() - t0;
    if (!e) {
      std::fprintf(stderr, "%s\n", e.error().c_str());
      std::exit(1);
    }
    best = std::min(best, ms);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      const long n = std::strtol(argv[i], nullptr, 10);
      std::printf("%ld %.4f\n", n, best_ms(n));
    }
    return 0;
  }
  for (const Eigen::Index n : {100, 300, 600, 1000})
    std::printf("symmetric_eigen n=%-5ld %10.2f ms\n", static_cast<long>(n), best_ms(n));
  return 0;
}
