// The sanitizer build instruments the core for fuzzing coverage; programs
// that are not fuzz drivers (the C++ tests, the fallback driver) take this
// no-op hook.
extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void __sanitizer_cov_trace_pc() {}
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
