#include "properties/solvation/params.hpp"

namespace tessanor::properties::solvation {

namespace {

// Intrinsic Born radii are 0.8 × a Bondi-type radius, kept as the
// double-precision products (nitrogen 0.8 × 1.55 = 1.2400000000000002).
// Non-polar radii: A. Bondi, J. Phys. Chem. 68, 441–451 (1964), boron from
// M. Mantina et al., J. Phys. Chem. A 113, 5806–5812 (2009).
// Atomic solvation parameters for C, N and O: L. Wesson, D. Eisenberg,
// Protein Sci. 1, 227–235 (1992).
// Descreening scales: G. D. Hawkins, C. J. Cramer, D. G. Truhlar,
// J. Phys. Chem. 100, 19824–19839 (1996); 0.8 where they give none.
struct Row {
  uint8_t z;
  SolvationParams p;
};
constexpr Row kRows[] = {
    {1, {1.2, 7.0, 0.8 * 1.2, 0.85}},       // H
    {5, {1.92, 0.0, 0.8 * 1.92, 0.8}},      // B
    {6, {1.7, 12.0, 0.8 * 1.7, 0.72}},      // C
    {7, {1.55, -116.0, 0.8 * 1.55, 0.79}},  // N
    {8, {1.52, -166.0, 0.8 * 1.52, 0.85}},  // O
    {9, {1.47, -5.0, 0.8 * 1.47, 0.88}},    // F
    {14, {2.1, 0.0, 0.8 * 2.1, 0.8}},       // Si
    {15, {1.8, -20.0, 0.8 * 1.8, 0.86}},    // P
    {16, {1.8, -32.0, 0.8 * 1.8, 0.96}},    // S
    {17, {1.75, 18.0, 0.8 * 1.75, 0.8}},    // Cl
    {34, {1.9, 0.0, 0.8 * 1.7, 0.8}},       // Se: own surface radius, default Born radius
    {35, {1.85, 22.0, 0.8 * 1.85, 0.8}},    // Br
    {53, {1.98, 28.0, 0.8 * 1.98, 0.8}},    // I
};
constexpr SolvationParams kDefault{1.7, 0.0, 0.8 * 1.7, 0.8};

}  // namespace

const SolvationParams& solvation_params(uint8_t z) {
  for (const auto& row : kRows)
    if (row.z == z) return row.p;
  return kDefault;
}

}  // namespace tessanor::properties::solvation
