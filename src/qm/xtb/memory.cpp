/*
 * Estimates the peak memory of each tight-binding model from the element list alone, so an
 * oversized job can be refused before its matrices are allocated. A sizing pass counts basis
 * functions and shells, the peak functions turn these counts into dense matrices plus pair tables,
 * and the require functions hand the total to the platform check with a readable label. Nothing is
 * kept between calls. In the GFN2 set-up the check runs after unknown elements are refused and
 * before the integrals are built.
 */
#include "qm/xtb/memory.hpp"

#include <string_view>

#include <fmt/format.h>

#include "qm/xtb/gfn1_xtb_params.hpp"
#include "qm/xtb/params.hpp"

namespace tessanor::qm::xtb {
namespace {

// Functions set the dimension of the dense matrices, shells that of the shell-pair table.
struct Sizes {
  size_t functions = 0;
  size_t shells = 0;
};

// The GFN0/GFN1 basis: s, then p when the element has a p or d exponent,
// then d when it has both.
Sizes gfn1_sizes(std::span<const uint8_t> elements) {
  Sizes s;
  for (const uint8_t z : elements) {
    const XtbParams* p = xtb_params(z);
    if (p == nullptr) continue;
    s.functions += 1, s.shells += 1;
    // A lone d exponent still counts as a p shell here: either exponent alone gives 1 + 3 = 4
    // functions in 2 shells, both give 1 + 3 + 5 = 9 in 3.
    if (p->zeta_p > 0.0 || p->zeta_d > 0.0) s.functions += 3, s.shells += 1;
    if (p->zeta_p > 0.0 && p->zeta_d > 0.0) s.functions += 5, s.shells += 1;
  }
  return s;
}

// GFN1-xTB's basis: every shell of the element's record.
Sizes gfn1_xtb_sizes(std::span<const uint8_t> elements) {
  Sizes s;
  for (const uint8_t z : elements) {
    const gfn1_xtb::ElementParams* p = gfn1_xtb::element_params(z);
    if (p == nullptr) continue;
    for (size_t sh = 0; sh < p->n_shells; ++sh) s.functions += 2 * size_t{p->l[sh]} + 1;
    s.shells += p->n_shells;
  }
  return s;
}

// Must count as build_basis does, 2l + 1 functions per shell, or the estimate drifts from the
// matrices really allocated.
Sizes gfn2_sizes(std::span<const uint8_t> elements) {
  Sizes s;
  for (const uint8_t z : elements) {
    const gfn2_params::Gfn2ElementParams* p = gfn2_params::gfn2_params(z);
    if (p == nullptr) continue;
    for (size_t sh = 0; sh < p->n_shells; ++sh) s.functions += 2 * size_t{p->ang_momentum[sh]} + 1;
    s.shells += p->n_shells;
  }
  return s;
}

// The function count only labels the message; the byte count is what gets checked.
void require(std::string_view method, std::span<const uint8_t> elements, size_t functions,
             const base::platform::ByteCount& count) {
  base::platform::require_memory(fmt::format("{} on {} atoms ({} basis functions)", method, elements.size(), functions),
                           count);
}

}  // namespace

base::platform::ByteCount gfn0_peak_bytes(std::span<const uint8_t> elements) {
  base::platform::ByteCount count = base::platform::dense_matrices(kGfn0PeakMatrices, gfn1_sizes(elements).functions);
  return count.add({elements.size(), elements.size(), sizeof(double)});
}

base::platform::ByteCount gfn1_peak_bytes(std::span<const uint8_t> elements) {
  const Sizes s = gfn1_sizes(elements);
  base::platform::ByteCount count = base::platform::dense_matrices(kGfn1PeakMatrices, s.functions);
  return count.add({s.shells, s.shells, sizeof(double)});
}

base::platform::ByteCount gfn1_xtb_peak_bytes(std::span<const uint8_t> elements) {
  const Sizes s = gfn1_xtb_sizes(elements);
  // The matrices of the charge cycle with W and the gradient's copies of P.
  base::platform::ByteCount count = base::platform::dense_matrices(kGfn1PeakMatrices + 2, s.functions);
  return count.add({s.shells, s.shells, sizeof(double)});
}

base::platform::ByteCount gfn2_peak_bytes(std::span<const uint8_t> elements) {
  const Sizes s = gfn2_sizes(elements);
  base::platform::ByteCount count = base::platform::dense_matrices(kGfn2PeakMatrices, s.functions);
  // Adds to count in place, so the result can be ignored here. Two atoms with two shells each add
  // 4·4·8 = 128 bytes, then 2·2·536 = 2144 for the atom pairs.
  count.add({s.shells, s.shells, sizeof(double)});
  return count.add({elements.size(), elements.size(), kGfn2AtomPairBytes});
}

void require_gfn0_memory(std::span<const uint8_t> elements) {
  require("xTB", elements, gfn1_sizes(elements).functions, gfn0_peak_bytes(elements));
}

void require_gfn1_memory(std::span<const uint8_t> elements) {
  require("GFN1-xTB", elements, gfn1_sizes(elements).functions, gfn1_peak_bytes(elements));
}

void require_gfn1_xtb_memory(std::span<const uint8_t> elements) {
  require("GFN1-xTB", elements, gfn1_xtb_sizes(elements).functions, gfn1_xtb_peak_bytes(elements));
}

void require_gfn2_memory(std::span<const uint8_t> elements) {
  require("GFN2-xTB", elements, gfn2_sizes(elements).functions, gfn2_peak_bytes(elements));
}

}  // namespace tessanor::qm::xtb
