#pragma once
// Number texts of user-visible messages and representations.
//  - fixed(x, n): exactly n digits after the point, correctly rounded from the
//    exact binary value (ties to even), "-" kept for negative zero, "NaN",
//    "inf", "-inf".
//  - exp1(x): one digit, point, one digit, "e", exponent without "+" or
//    leading zeros ("1.2e-4", "0.0e0").
//  - boolean(b): "true"/"false".
//  - shortest(x): the fewest decimal digits that read back as x, written
//    without an exponent ("0.3", "0", "0.000001", "-0"), "NaN", "inf", "-inf".
#include <string>

namespace tessanor::base::platform {

std::string fixed(double x, int digits);
std::string exp1(double x);
std::string shortest(double x);
inline const char* boolean(bool b) { return b ? "true" : "false"; }

}  // namespace tessanor::base::platform
