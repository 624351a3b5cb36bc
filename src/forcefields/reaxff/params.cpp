#include "forcefields/reaxff/params.hpp"

#include <fmt/format.h>

#include <optional>
#include <stdexcept>

namespace tessanor::forcefields::reaxff::params {
namespace {

// Bond-order radii and exponents for the bond-order form of van Duin et al.,
// J. Phys. Chem. A 105, 9396 (2001); this small H/C/N/O set is the library's
// own simplified parameterisation, not a fitted published force field.
constexpr ReaxffElementParams kElements[] = {
    // r_sigma  r_pi    r_pipi  p_bo1    p_bo2   p_bo3    p_bo4   p_bo5    p_bo6    valence  Z
    {0.656, 0.0, 0.0, -0.05, 6.9136, 0.0, 6.0, 0.0, 6.0, 1.0, 1},                          // H
    {1.3825, 1.1359, 1.2104, -0.0777, 6.7268, -0.1, 9.1628, -0.1418, 13.3056, 4.0, 6},     // C
    {1.238, 1.1748, 1.063, -0.1, 6.8773, -0.1193, 7.8431, -0.1418, 13.126, 3.0, 7},        // N
    {1.2477, 1.0863, 0.0, -0.1363, 5.6346, -0.1743, 7.6279, 0.0, 6.0, 2.0, 8},             // O
};

// σ-bond dissociation energies (kcal/mol) of the pairs that differ from the
// default, by positions in kElements.
struct PairDe {
  size_t a, b;
  double de;
};
constexpr PairDe kPairDe[] = {
    {0, 0, 104.2},  // H–H
    {1, 1, 145.0},  // C–C
    {0, 1, 99.0},   // H–C
    {0, 3, 111.0},  // H–O
    {1, 3, 85.0},   // C–O
    {1, 2, 73.0},   // C–N
};

std::optional<size_t> position_of(const ReaxffParams& params, uint8_t z) {
  for (size_t p = 0; p < params.elements.size(); ++p)
    if (params.elements[p].element == z) return p;
  return std::nullopt;
}

}  // namespace

std::string too_many_atoms_message(size_t n_atoms) {
  return fmt::format("too many atoms for ReaxFF/EEM: {} (at most {})", n_atoms, kMaxAtoms);
}

ReaxffParams build_reaxff_params() {
  ReaxffParams params{
      .elements = {std::begin(kElements), std::end(kElements)},
      .bond_de = {},
      .p_be1 = -0.2,
      .p_be2 = 6.25,
      .p_over = 50.0,
      .p_over_offset = 3.0,
      .p_under = 10.0,
      .cutoff = 10.0,
  };
  const size_t n = params.elements.size();
  params.bond_de.assign(n, std::vector<double>(n, kDefaultBondDe));
  for (const auto& [a, b, de] : kPairDe) {
    params.bond_de[a][b] = de;
    params.bond_de[b][a] = de;
  }
  return params;
}

ReaxffParams clone_reaxff_params(const ReaxffParams& params) { return params; }

ReaxffElementParams element_record(const ReaxffParams& params, uint8_t z) {
  if (params.elements.empty()) throw std::invalid_argument("ReaxFF parameter set without element records");
  if (const auto p = position_of(params, z)) return params.elements[*p];
  return params.elements.back();
}

std::vector<ReaxffElementParams> per_atom_records(const ReaxffParams& params, std::span<const uint8_t> elements) {
  std::vector<ReaxffElementParams> records;
  records.reserve(elements.size());
  for (const uint8_t z : elements) records.push_back(element_record(params, z));
  return records;
}

double bond_de_at(const ReaxffParams& params, size_t i, size_t j) {
  if (i < params.bond_de.size() && j < params.bond_de[i].size()) return params.bond_de[i][j];
  return kDefaultBondDe;
}

ReaxffParams per_atom_params(const ReaxffParams& params, std::span<const ReaxffElementParams> records) {
  const size_t n = records.size();
  std::vector<std::optional<size_t>> rows(n);
  for (size_t a = 0; a < n; ++a) rows[a] = position_of(params, records[a].element);
  ReaxffParams out = clone_reaxff_params(params);
  out.elements.assign(records.begin(), records.end());
  out.bond_de.assign(n, std::vector<double>(n, kDefaultBondDe));
  for (size_t a = 0; a < n; ++a) {
    if (!rows[a]) continue;
    for (size_t b = 0; b < n; ++b)
      if (rows[b]) out.bond_de[a][b] = bond_de_at(params, *rows[a], *rows[b]);
  }
  return out;
}

}  // namespace tessanor::forcefields::reaxff::params
