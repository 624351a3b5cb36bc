#pragma once
// Partial charges by partial equalisation of orbital electronegativity
// (J. Gasteiger and M. Marsili, Tetrahedron 36, 3219 (1980)): along every
// bond charge flows towards the more electronegative atom, scaled by the
// cation electronegativity of the less electronegative one and damped by a
// factor that halves each iteration; at most six iterations.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tessanor::chem::charges::gasteiger {

struct ChargeResult {
  std::vector<double> charges;  // elementary charges, atom order
  uint64_t iterations = 0;      // 1 to 6
  double total_charge = 0.0;
  bool converged = false;  // the last iteration moved no charge by 1e-10 or more
};

std::expected<ChargeResult, std::string> gasteiger_charges(std::span<const uint8_t> elements,
                                                           std::span<const std::pair<size_t, size_t>> bonds,
                                                           std::span<const int8_t> formal_charges);

}  // namespace tessanor::chem::charges::gasteiger
