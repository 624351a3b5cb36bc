#pragma once
// The fixed minimal basis of the HF-3c method: contracted Cartesian s and p
// shells (three primitives each) per element, normalised once at build time.
// Lengths in bohr.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/types.hpp"

namespace tessanor::hf::basis {

struct HfShell {
  std::vector<double> exponents;
  // Contraction coefficients with every normalisation factor folded in: no
  // integral routine normalises again.
  std::vector<double> coefficients;
  size_t atom_index = 0;
  Vec3 center{};
  uint8_t l = 0;  // 0: s (one function); 1: p (px, py, pz)
};

// Functions of a shell: 1 for s, 3 for p.
inline size_t shell_size(const HfShell& s) { return s.l == 0 ? 1 : 3; }

// True for the elements with their own basis row (H, C, N, O, F, P, S, Cl).
bool has_basis_row(uint8_t z);

// Scales the coefficients of `shell` by the primitive normalisation and then
// by the inverse square root of the contraction's self-overlap.
void normalize_shell(HfShell& shell);

// Shells of every atom in input order (positions in bohr, one per element).
// Elements without a row get one s shell with Z² times the hydrogen exponents.
std::vector<HfShell> build_hf3c_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr);

// Function-to-atom list: the atom of each basis function.
std::vector<size_t> basis_offsets(std::span<const HfShell> shells);

// Index of the first basis function of each shell.
std::vector<size_t> shell_offsets(std::span<const HfShell> shells);

// Number of basis functions.
size_t function_count(std::span<const HfShell> shells);

}  // namespace tessanor::hf::basis
