#include "chem/charges/gasteiger/params.hpp"

#include <array>
#include <fmt/format.h>

namespace tessanor::chem::charges::gasteiger {
namespace {

struct Row {
  uint8_t z;
  GasteigerParams p;
};

// One row per element, independent of hybridization. H, C, N, O, F, S, Cl,
// Br and I are the sp3 values of J. Gasteiger and M. Marsili, Tetrahedron 36,
// 3219 (1980); the remaining rows extend the same quadratic form to the other
// main-group elements.
constexpr std::array<Row, 23> kRows = {{
    {1, {7.17, 6.24, -0.56}},     // H
    {3, {3.01, 2.78, 0.3}},       // Li
    {4, {4.9, 4.52, 0.55}},       // Be
    {5, {5.98, 8.46, 1.7}},       // B
    {6, {7.98, 9.18, 1.88}},      // C
    {7, {11.54, 10.82, 1.36}},    // N
    {8, {14.18, 12.92, 1.39}},    // O
    {9, {14.66, 13.85, 2.31}},    // F
    {11, {2.84, 3.0, 0.4}},       // Na
    {12, {3.75, 3.9, 0.5}},       // Mg
    {13, {5.47, 5.1, 0.65}},      // Al
    {14, {7.3, 6.56, 0.68}},      // Si
    {15, {8.9, 8.24, 0.96}},      // P
    {16, {10.14, 9.13, 1.38}},    // S
    {17, {11.0, 9.69, 1.35}},     // Cl
    {19, {2.42, 2.6, 0.35}},      // K
    {20, {3.23, 3.4, 0.45}},      // Ca
    {31, {5.2, 5.5, 0.7}},        // Ga
    {32, {6.9, 6.8, 0.8}},        // Ge
    {33, {8.3, 7.8, 0.9}},        // As
    {34, {9.5, 8.7, 1.1}},        // Se
    {35, {10.08, 8.47, 1.16}},    // Br
    {53, {9.9, 7.96, 0.96}},      // I
}};

}  // namespace

std::expected<GasteigerParams, std::string> gasteiger_params(uint8_t element) {
  for (const Row& row : kRows)
    if (row.z == element) return row.p;
  return std::unexpected(fmt::format("No Gasteiger parameters for element Z={}", element));
}

}  // namespace tessanor::chem::charges::gasteiger
