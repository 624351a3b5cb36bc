#pragma once
// TEMPORARY profiling (not to be committed)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <utility>
namespace tmp_prof {
inline double tcpu();
inline thread_local int depth = 0;
inline double inside_cpu = 0, inside_wall = 0, call_cpu0 = 0, call_wall0 = 0;
inline std::map<std::string, std::pair<double, double>>& table() { static std::map<std::string, std::pair<double, double>> t; return t; }
inline double tcpu() { timespec ts; clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts); return ts.tv_sec + 1e-9 * ts.tv_nsec; }
inline double wall() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

inline void start() { inside_cpu = inside_wall = 0; call_cpu0 = tcpu(); call_wall0 = wall(); }
inline void dump() {
  if (std::getenv("TMP_PROF")) {
    double c = tcpu() - call_cpu0, w = wall() - call_wall0;
    std::fprintf(stderr, "  CALL main cpu %.1f ms, wall %.1f ms; inside pool loops: main cpu %.1f wall %.1f; outside (serial): cpu %.1f wall %.1f\n", c*1e3, w*1e3, inside_cpu*1e3, inside_wall*1e3, (c-inside_cpu)*1e3, (w-inside_wall)*1e3);
  }
  if (!std::getenv("TMP_PROF")) { table().clear(); return; }
  for (auto& [k, v] : table()) std::fprintf(stderr, "  %-28s %8.1f ms wall %8.1f ms serial cpu(main)\n", k.c_str(), v.first * 1e3, v.second * 1e3);
  table().clear();
}
inline thread_local int depth2 = 0;
struct Lap {
  double w0 = wall(), c0 = tcpu(), i0 = inside_cpu_now();
  static double inside_cpu_now();
  void operator()(const char* n) { double w = wall(), c = tcpu(), i = inside_cpu_now(); auto& e = table()[n]; e.first += w - w0; e.second += (c - c0) - (i - i0); w0 = w; c0 = c; i0 = i; }
};
}

namespace tmp_prof { inline double Lap::inside_cpu_now() { return depth > 0 ? inside_cpu : inside_cpu; } }
