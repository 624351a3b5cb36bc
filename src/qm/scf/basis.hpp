#pragma once
// The molecule record of the Gaussian-basis methods and the minimal STO-3G-type
// basis of contracted Cartesian Gaussians built from it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/platform/types.hpp"

namespace tessanor::qm::scf {

// A molecule in atomic units: positions in bohr, one per element.
struct QmMolecule {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
  int32_t charge = 0;
  uint32_t multiplicity = 1;

  // Copies the elements and converts ångström positions to bohr
  // (units::kAngstromToBohr); the multiplicity is always 1. Checks nothing: the
  // consumers test the list lengths they rely on.
  static QmMolecule create(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom,
                           int32_t charge);
};

// (exponent α, contraction coefficient c) of one primitive.
using Primitive = std::pair<double, double>;

// x_A^lx y_A^ly z_A^lz Σ_k c_k N_k exp(−α_k |r − A|²). The primitive
// normalisation N_k is applied by every consumer (primitive_norm); the
// contraction is not renormalised.
struct BasisFunction {
  std::vector<Primitive> primitives;
  size_t atom_index = 0;
  Vec3 center{};  // bohr
  uint32_t lx = 0, ly = 0, lz = 0;
  uint32_t l = 0;  // lx + ly + lz
};

struct BasisShell {
  std::vector<Primitive> primitives;
  size_t atom_index = 0;
  Vec3 center{};
  uint32_t l = 0;  // 0 (s) or 1 (p)
};

struct BasisSet {
  std::vector<BasisFunction> functions;  // atom by atom, shell by shell; p as px, py, pz
  std::vector<BasisShell> shells;
  std::vector<size_t> function_atom;  // atom index of each function
  size_t n_basis = 0;
};

namespace basis {

// True for the elements with a table entry (H, He, C, N, O, F, P, S, Cl);
// every other atomic number gets the scaled hydrogen-like s shell.
bool has_sto3g_entry(uint8_t z);

// The atomic numbers of the table entries in table order: the elements with
// explicit basis data.
std::vector<uint8_t> sto3g_table_elements();

// The minimal basis of the first min(|elements|, |positions|) atoms
// (positions in bohr). Never fails; element 0 gives zero exponents, which the
// callers refuse before computing integrals.
BasisSet build_sto3g_basis(std::span<const uint8_t> elements, std::span<const Vec3> positions);

}  // namespace basis
}  // namespace tessanor::qm::scf
