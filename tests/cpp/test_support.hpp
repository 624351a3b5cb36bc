#pragma once
// Helpers shared by the C++ tests.
#include <cstddef>
#include <span>
#include <vector>

namespace tessanor::testing_support {

// Central differences of energy(x) with step h, one coordinate at a time.
template <class Energy>
std::vector<double> central_difference(Energy&& energy, std::vector<double> x, double h = 1e-6) {
  std::vector<double> fd(x.size());
  for (size_t k = 0; k < x.size(); ++k) {
    const double keep = x[k];
    x[k] = keep + h;
    const double plus = energy(std::span<const double>(x));
    x[k] = keep - h;
    const double minus = energy(std::span<const double>(x));
    x[k] = keep;
    fd[k] = (plus - minus) / (2 * h);
  }
  return fd;
}

}  // namespace tessanor::testing_support
