#pragma once
// Rigid rotations of atom subsets about an axis, carried out in the conformal
// geometric algebra of 3-D space (basis e1, e2, e3, e₊, e₋; e₊² = +1,
// e₋² = −1). A rotation about any line is one multivector, the motor M, and a
// point moves by the sandwich M X M̃.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace tessanor::geometry::cga {

// One coefficient per basis blade; coefficient k belongs to the blade whose
// 5-bit mask is k (bit 0 e1 … bit 4 e₋), the blade being the product of its
// vectors in increasing bit order.
struct CgaMultivector {
  std::array<double, 32> c{};

  static CgaMultivector scalar(double s);
};

// Geometric product; pairs with a zero coefficient are skipped.
CgaMultivector geometric_product(const CgaMultivector& a, const CgaMultivector& b);
// Grades 2 and 3 change sign.
CgaMultivector reverse(const CgaMultivector& m);
// A ⌋ B: the grade(B) − grade(A) part of each blade product, when non-negative.
CgaMultivector left_contraction(const CgaMultivector& a, const CgaMultivector& b);
// x e + (½|x|² − ½) e₊ + (½|x|² + ½) e₋.
CgaMultivector conformal_point(double x, double y, double z);

// Rotation by `angle` (radians, right-handed about b − a) about the line
// through a and b. Two points closer than 1e-15 give the identity.
CgaMultivector dihedral_motor(std::array<double, 3> a, std::array<double, 3> b, double angle);

// A copy of `coords` with every listed atom moved by `motor`, each from its
// input position (an index listed twice moves once). Error: an index whose
// triple lies outside `coords`.
std::expected<std::vector<double>, std::string> rotate_subtree(std::span<const double> coords,
                                                               std::span<const uint64_t> indices,
                                                               const CgaMultivector& motor);

// Torsion angle of (i, j, k, l) in the sign convention opposite to IUPAC,
// in (0, 2π]; 0 for a degenerate central bond.
double reversed_dihedral(std::span<const double> coords, uint64_t i, uint64_t j, uint64_t k, uint64_t l);

// Sets the reversed-sign torsion (i, j, k, l) to `target` by turning atom k
// and everything bonded beyond it (never across j) about the j→k axis.
// Errors: torsion index out of range, a torsion that repeats an atom, a bond
// to an atom out of range, a non-finite target; a coordinate count other
// than 3·n_atoms is the caller's to refuse.
std::expected<std::vector<double>, std::string> refine_torsion(size_t n_atoms, std::span<const double> coords,
                                                               std::span<const std::array<uint64_t, 2>> bonds,
                                                               std::array<uint64_t, 4> torsion, double target);

}  // namespace tessanor::geometry::cga
