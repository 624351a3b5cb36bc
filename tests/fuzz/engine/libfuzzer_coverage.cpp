// Coverage for libFuzzer from GCC-built code. GCC instruments with
// -fsanitize-coverage=trace-pc (a call per basic block) where clang would use
// inline 8-bit counters; this hook turns each call into a counter bump on the
// edge (previous block, this block) and hands the counters to libFuzzer as one
// module. trace-cmp needs no bridge: libFuzzer reads GCC's comparison hooks
// as they are.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(uint8_t* start, uint8_t* stop);

namespace {

constexpr size_t kCounterBits = 17;
alignas(64) uint8_t counters[size_t{1} << kCounterBits];
thread_local uintptr_t previous_block = 0;

struct RegisterCounters {
  RegisterCounters() { __sanitizer_cov_8bit_counters_init(counters, counters + sizeof counters); }
} register_counters;

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  const uintptr_t block = (pc * 0x9E3779B97F4A7C15ull) >> (64 - kCounterBits);
  ++counters[block ^ previous_block];
  previous_block = block >> 1;
}

// GCC also traces floating-point comparisons, which libFuzzer has no use for.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
