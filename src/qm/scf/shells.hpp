#pragma once
// A Gaussian basis as data for the integral engine: contracted Cartesian s and
// p shells whose coefficients already carry every normalisation factor. The
// one STO-3G table becomes such shells for the restricted SCF and Kohn–Sham
// (primitives normalised) and for HF-3c (each contraction normalised too);
// the integrals never look at how a shell was built.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/basis.hpp"

namespace tessanor::qm::scf {

struct Shell {
  std::vector<double> exponents;
  std::vector<double> coefficients;  // normalised: c_k · N_k (· contraction norm where the table asks for it)
  size_t atom_index = 0;
  Vec3 center{};  // bohr
  uint32_t l = 0;  // 0: s; 1: p (px, py, pz)
};

// Functions of a shell: 1 for s, 3 for p.
inline size_t shell_size(const Shell& s) { return s.l == 0 ? 1 : 3; }

size_t function_count(std::span<const Shell> shells);
// Index of the first basis function of each shell.
std::vector<size_t> shell_offsets(std::span<const Shell> shells);
// Atom of each basis function.
std::vector<size_t> function_atoms(std::span<const Shell> shells);

// N(α, lx, ly, lz) = (2α/π)^(3/4) · (4α)^(L/2) / √((2lx−1)!!(2ly−1)!!(2lz−1)!!).
double primitive_norm(double alpha, uint32_t lx, uint32_t ly, uint32_t lz);

namespace basis {
// The shells of a minimal basis set, each primitive multiplied by its
// normalisation; the contraction is not renormalised.
std::vector<Shell> integral_shells(const BasisSet& basis);
}  // namespace basis

}  // namespace tessanor::qm::scf
