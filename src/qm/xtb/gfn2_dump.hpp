#pragma once
// The GFN2_DEBUG trace: integral rows, coordination numbers, S, H0 and its
// eigenvalues, and per charge-cycle iteration the energy terms and the output
// multipoles. Each line is written to standard error in one call.
#include <span>
#include <string>

#include "qm/xtb/gfn2.hpp"

namespace tessanor::qm::xtb::gfn2::dump {

// True when GFN2_DEBUG exists and holds valid UTF-8 (an empty value counts).
bool enabled();

// Shortest round-trip decimal: ".0" on integral values, exponent notation
// (1e-5, 1.5e16) below 1e-4 or from 1e16 on; "NaN", "inf", "-inf", "-0.0".
std::string debug_number(double x);
// "[a, b, …]" of debug_number.
std::string debug_list(std::span<const double> values);
// Fixed point with `digits` decimals; NaN and infinities as debug_number.
std::string fixed(double x, int digits);

void write_line(const std::string& line);

void integral_block(const MultipoleMatrices& m);
void setup_block(const Gfn2Setup& s);

struct IterationTrace {
  size_t iteration = 0;
  double e_total = 0.0, e_band = 0.0, e_es2 = 0.0, e_3rd = 0.0, e_aes = 0.0, e_d4 = 0.0, ts = 0.0;
  double e_sd = 0.0, e_dd = 0.0, e_sq = 0.0, e_dk = 0.0, e_qk = 0.0;
  std::span<const Vec3> dipoles;
  std::span<const std::array<double, 6>> quadrupoles;
  std::span<const double> charges;
};
void iteration_block(const IterationTrace& t);

}  // namespace tessanor::qm::xtb::gfn2::dump
