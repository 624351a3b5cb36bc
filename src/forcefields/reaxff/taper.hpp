#pragma once
// The seventh-order taper that switches bond orders and non-bonded pairs off
// smoothly at the cutoff: 1 at r = 0, 0 with vanishing first three
// derivatives at r = cutoff.

namespace tessanor::forcefields::reaxff {

inline double taper(double r, double cutoff) {
  if (!(r < cutoff)) return 0.0;
  const double t = r / cutoff;
  const double t2 = t * t;
  const double t4 = t2 * t2;
  const double t5 = t4 * t;
  const double t6 = t5 * t;
  const double t7 = t6 * t;
  return 20.0 * t7 - 70.0 * t6 + 84.0 * t5 - 35.0 * t4 + 1.0;
}

}  // namespace tessanor::forcefields::reaxff
