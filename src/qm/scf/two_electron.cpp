/*
 * Sizes, fills and indexes the packed list of two-electron integrals, and evaluates single
 * primitive (ss|ss) values in closed form. The list is built from pairs of shell groups: each pair
 * first gets its Schwarz bounds, then pairs are combined into quartets, screened twice, and the
 * surviving blocks are scattered through eri_index. Group-pair data is read-only once the second
 * parallel loop starts. The two primitive functions at the end stand apart from that path.
 */
#include "qm/scf/two_electron.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <fmt/format.h>

#include "base/platform/checked.hpp"
#include "base/platform/interrupt.hpp"
#include "base/platform/pool.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/constants.hpp"
#include "qm/scf/detail/eri_kernel.hpp"

namespace tessanor::qm::scf::two_electron {

std::optional<size_t> eri_list_length(size_t n) {
  const auto np1 = base::platform::checked_add(n, 1);
  if (!np1) return std::nullopt;
  const auto nn = base::platform::checked_mul(n, *np1);
  if (!nn) return std::nullopt;
  // n(n+1) is even, so the halving is exact; n = 2 gives 3 pairs and 6 values.
  const size_t m = *nn / 2;
  const auto mp1 = base::platform::checked_add(m, 1);
  if (!mp1) return std::nullopt;
  const auto mm = base::platform::checked_mul(m, *mp1);
  if (!mm) return std::nullopt;
  return *mm / 2;
}

// Tries n + 1 until its list overflows or exceeds the limit. For 48 bytes, n = 2 fits exactly (6
// values) and n = 3 needs 168, so the result is 2.
size_t max_functions_for_bytes(size_t max_bytes) {
  size_t n = 0;
  for (;;) {
    const auto len = eri_list_length(n + 1);
    if (!len) break;
    const auto bytes = base::platform::checked_mul(*len, sizeof(double));
    if (!bytes || *bytes > max_bytes) break;
    ++n;
  }
  return n;
}

std::expected<void, std::string> check_eri_memory(size_t n) {
  constexpr size_t kMaxBytes = size_t{4} << 30;
  // Computed on the first call and then reused. 255 functions take 4,261,608,960 bytes, under the
  // limit of 4,294,967,296; 256 would take 4,328,718,848.
  static const size_t max_n = max_functions_for_bytes(kMaxBytes);
  if (n > max_n)
    return std::unexpected(
        fmt::format("too many basis functions for in-memory two-electron integrals: {} (at most {})", n, max_n));
  return {};
}

namespace {

double dist2(const Vec3& a, const Vec3& b) {
  double s = 0.0;
  for (int d = 0; d < 3; ++d) s += (a[d] - b[d]) * (a[d] - b[d]);
  return s;
}

}  // namespace

std::vector<double> build_eri_list(std::span<const Shell> shells) {
  using namespace detail;
  const size_t n = function_count(shells);
  const auto len = eri_list_length(n);
  // Only an overflowing length is caught here; the 4 GiB limit is not applied, so check_eri_memory
  // has to run before this call.
  if (!len) throw std::length_error("two-electron integral list too long");
  // The zero fill matters: screened quartets are skipped without a write, and their slots are read
  // as 0.
  std::vector<double> eri(*len, 0.0);
  const auto offsets = shell_offsets(shells);
  const std::vector<ShellGroup> groups = shell_groups(shells);
  const size_t ng = groups.size();
  std::vector<GroupPair> pairs;
  pairs.reserve(ng * (ng + 1) / 2);
  for (size_t i = 0; i < ng; ++i)
    for (size_t j = 0; j <= i; ++j) pairs.push_back(make_pair(shells, groups[i], groups[j]));
  // Bounds must be complete for all pairs before the quartet loop, which reads those of both bra
  // and ket. Each task writes only its own pair.
  base::platform::parallel_for(pairs.size(), 16, [&](size_t k) { set_schwarz(shells, pairs[k]); });
  std::vector<double> schwarz(pairs.size());
  for (size_t k = 0; k < pairs.size(); ++k) schwarz[k] = largest_schwarz(pairs[k]);

  // Each slot belongs to one unordered pair of group pairs, so one task
  // writes it: the list does not depend on the thread count.
  base::platform::parallel_for(pairs.size(), 1, [&](size_t pq) {
    base::platform::check_interrupt();
    const GroupPair& bra = pairs[pq];
    // Scratch space belongs to the task, so tasks share no buffer. 81 = 3⁴ holds the largest
    // block, four p shells.
    ComboEf ef;
    double block[81];
    for (size_t rs = 0; rs <= pq; ++rs) {
      // Coarse test with one bound per group pair; passing it still leaves each shell combination
      // to its own test below.
      if (schwarz[pq] * schwarz[rs] < kSchwarzThreshold) continue;
      const GroupPair& ket = pairs[rs];
      contracted_vrr(bra, ket, shells, kPairCutoff, ef);
      for (size_t cb = 0; cb < bra.combos(); ++cb) {
        if (!canonical(bra, cb)) continue;
        const size_t sa = bra.shell_a[cb], sb = bra.shell_b[cb];
        const size_t na = shell_size(shells[sa]), nb = shell_size(shells[sb]);
        for (size_t ck = 0; ck < ket.combos(); ++ck) {
          // With bra and ket the same group pair, (cb, ck) and (ck, cb) are one quartet by bra–ket
          // exchange, so only ck ≤ cb is kept.
          if (!canonical(ket, ck) || (rs == pq && ck > cb)) continue;
          if (bra.schwarz[cb] * ket.schwarz[ck] < kSchwarzThreshold) continue;
          const size_t sc = ket.shell_a[ck], sd = ket.shell_b[ck];
          horizontal_transfer(shells[sa], shells[sb], shells[sc], shells[sd], ef[cb][ck], block);
          const size_t nc = shell_size(shells[sc]), nd = shell_size(shells[sd]);
          for (size_t a = 0; a < na; ++a)
            for (size_t b = 0; b < nb; ++b)
              for (size_t c = 0; c < nc; ++c)
                for (size_t d = 0; d < nd; ++d)
                  eri[eri_index(offsets[sa] + a, offsets[sb] + b, offsets[sc] + c, offsets[sd] + d)] =
                      block[((a * nb + b) * nc + c) * nd + d];
        }
      }
    }
  });
  return eri;
}

double eri_ssss(double alpha_a, const Vec3& center_a, double alpha_b, const Vec3& center_b, double alpha_c,
                const Vec3& center_c, double alpha_d, const Vec3& center_d) {
  // The Gaussian product rule merges each pair into one Gaussian of exponent p or q at the
  // weighted centre, leaving a two-centre problem.
  const double p = alpha_a + alpha_b, q = alpha_c + alpha_d;
  Vec3 pc, qc;
  for (int k = 0; k < 3; ++k) {
    pc[k] = (alpha_a * center_a[k] + alpha_b * center_b[k]) / p;
    qc[k] = (alpha_c * center_c[k] + alpha_d * center_d[k]) / q;
  }
  // Argument of F_0: p = q = 2 with product centres 1 bohr apart gives t = 1. For four unit
  // exponents at one centre t is 0 and the integral is about 34.987 / 8 = 4.373.
  const double t = (p * q / (p + q)) * dist2(pc, qc);
  // 2π^(5/2) as this function has always written it, one unit in the last
  // place below the correctly rounded 34.986836655249725.
  return 34.98683665524972 / (p * q * std::sqrt(p + q)) * std::exp(-(alpha_a * alpha_b / p) * dist2(center_a, center_b)) *
         std::exp(-(alpha_c * alpha_d / q) * dist2(center_c, center_d)) * boys::f0(t);
}

double schwarz_bound_ssss(double alpha, const Vec3& center_a, double beta, const Vec3& center_b) {
  const double p = alpha + beta;
  Vec3 pc;
  for (int k = 0; k < 3; ++k) pc[k] = (alpha * center_a[k] + beta * center_b[k]) / p;
  // Bra and ket are the same pair, so q = p and the reduced exponent pq/(p+q) becomes p/2.
  const double rho = p * p / (2.0 * p);
  const double t = rho * dist2(pc, pc);  // 0 for finite input, NaN otherwise
  // Enters the product below twice, once for the bra and once for the ket. Unit exponents at one
  // centre give k = 1 and a bound of about √4.373 = 2.091.
  const double k = std::exp(-(alpha * beta / p) * dist2(center_a, center_b));
  return std::sqrt(std::fabs(k * (34.98683665524972 / (p * p * std::sqrt(2.0 * p))) * k * boys::f0(t)));
}

}  // namespace tessanor::qm::scf::two_electron
