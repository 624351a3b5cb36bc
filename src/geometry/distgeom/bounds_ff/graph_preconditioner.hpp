#pragma once
// The shape of the limited-memory steps' first inverse-Hessian estimate:
// P⁻¹ with P = L + shift·I over the atoms, L the Laplacian of a weighted set
// of atom pairs (the molecule's bonds and the pairs two bonds apart), applied
// to each of `dimension` interleaved coordinates. In the metric of P a
// displacement costs what it stretches its pairs, not how far it moves the
// atoms, so a turn of a whole stretch of chain about one bond is as short as
// the hinge it bends; the identity makes it as long as the arcs its atoms
// travel. This is the connectivity preconditioner of Packwood, Kermode,
// Mones, Bernstein, Woolley, Gould, Ortner & Csányi, J. Chem. Phys. 144,
// 164109 (2016), with the weights taken from the graph instead of the
// distances.
#include <cstddef>
#include <span>
#include <vector>

namespace tessanor::geometry::distgeom::bounds_ff::bfgs {

struct GraphEdge {
  size_t i = 0, j = 0;
  double weight = 0.0;
};

class GraphPreconditioner {
 public:
  // Factorises P once (sparse Cholesky in an approximate-minimum-degree
  // order). Throws std::invalid_argument for an edge naming an atom out of
  // range or itself, a weight that is not finite or is negative, a shift that
  // is not finite and positive, or a dimension of 0.
  GraphPreconditioner(size_t atoms, size_t dimension, std::span<const GraphEdge> edges, double shift);

  // The coordinates it acts on: atoms × dimension.
  size_t size() const { return atoms_ * dimension_; }

  // v ← P⁻¹ v for v of size() numbers, atom-major. Throws std::logic_error
  // for another length.
  void solve_in_place(std::span<double> v) const;
  // The same with `work` (at least size() numbers) as its working array, for
  // callers that solve at every step.
  void solve_in_place(std::span<double> v, std::span<double> work) const;

 private:
  size_t atoms_ = 0, dimension_ = 0;
  // Position of each atom in the factor's order.
  std::vector<size_t> position_;
  // The Cholesky factor's strict lower triangle by columns (compressed), and
  // its diagonal.
  std::vector<size_t> column_start_, row_;
  std::vector<double> value_, diagonal_;

  template <size_t D>
  void solve_with(std::span<double> v, std::span<double> t, size_t d) const;
};

}  // namespace tessanor::geometry::distgeom::bounds_ff::bfgs
