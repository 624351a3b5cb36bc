#include "geometry/distgeom/bounds_ff/graph_preconditioner.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

namespace tessanor::geometry::distgeom::bounds_ff::bfgs {

GraphPreconditioner::GraphPreconditioner(size_t atoms, size_t dimension, std::span<const GraphEdge> edges,
                                         double shift)
    : atoms_(atoms), dimension_(dimension) {
  if (dimension == 0) throw std::invalid_argument("graph preconditioner: dimension 0");
  if (!std::isfinite(shift) || !(shift > 0.0))
    throw std::invalid_argument("graph preconditioner: the shift must be finite and positive");
  using Index = int;
  if (atoms > static_cast<size_t>(std::numeric_limits<Index>::max()))
    throw std::invalid_argument("graph preconditioner: too many atoms");
  std::vector<Eigen::Triplet<double, Index>> entries;
  entries.reserve(4 * edges.size() + atoms);
  for (const GraphEdge& e : edges) {
    if (e.i >= atoms || e.j >= atoms || e.i == e.j)
      throw std::invalid_argument("graph preconditioner: an edge names an atom out of range or itself");
    if (!std::isfinite(e.weight) || e.weight < 0.0)
      throw std::invalid_argument("graph preconditioner: an edge weight must be finite and not negative");
    const auto i = static_cast<Index>(e.i), j = static_cast<Index>(e.j);
    entries.emplace_back(i, i, e.weight);
    entries.emplace_back(j, j, e.weight);
    entries.emplace_back(i, j, -e.weight);
    entries.emplace_back(j, i, -e.weight);
  }
  for (size_t a = 0; a < atoms; ++a) entries.emplace_back(static_cast<Index>(a), static_cast<Index>(a), shift);
  Eigen::SparseMatrix<double, Eigen::ColMajor, Index> p(static_cast<Index>(atoms), static_cast<Index>(atoms));
  p.setFromTriplets(entries.begin(), entries.end());

  // P is a diagonally dominant M-matrix with a positive shift: always
  // positive definite, so the factorisation cannot fail.
  Eigen::SimplicialLLT<decltype(p), Eigen::Lower, Eigen::AMDOrdering<Index>> factor(p);
  if (factor.info() != Eigen::Success) throw std::logic_error("graph preconditioner: factorisation failed");

  // Eigen factorises Q P Qᵀ = L Lᵀ with Q its permutation: row a of P is row
  // position_[a] of the factor.
  const auto& q = factor.permutationP().indices();
  position_.resize(atoms);
  for (size_t a = 0; a < atoms; ++a) position_[a] = static_cast<size_t>(q[static_cast<Index>(a)]);
  const Eigen::SparseMatrix<double, Eigen::ColMajor, Index> l = factor.matrixL();
  column_start_.assign(atoms + 1, 0);
  diagonal_.assign(atoms, 0.0);
  for (Index c = 0; c < l.outerSize(); ++c) {
    for (decltype(l)::InnerIterator it(l, c); it; ++it) {
      if (it.row() == c) {
        diagonal_[static_cast<size_t>(c)] = it.value();
      } else if (it.row() > c) {
        row_.push_back(static_cast<size_t>(it.row()));
        value_.push_back(it.value());
      }
    }
    column_start_[static_cast<size_t>(c) + 1] = row_.size();
  }
}

// D > 0 fixes the count of interleaved coordinates at compile time (the
// refinement's three), D = 0 reads it from d. Each column's numbers are held
// in locals while its entries are gone through, so that no store has to be
// read back; the operations and their order are those of the plain loops
// either way.
template <size_t D>
void GraphPreconditioner::solve_with(std::span<double> v, std::span<double> t, size_t d) const {
  if constexpr (D > 0) d = D;
  for (size_t a = 0; a < atoms_; ++a)
    for (size_t k = 0; k < d; ++k) t[position_[a] * d + k] = v[a * d + k];
  // L y = Q v, then Lᵀ z = y, column by column.
  for (size_t c = 0; c < atoms_; ++c) {
    if constexpr (D > 0) {
      std::array<double, D> own;
      for (size_t k = 0; k < D; ++k) own[k] = t[c * D + k] / diagonal_[c];
      for (size_t k = 0; k < D; ++k) t[c * D + k] = own[k];
      for (size_t e = column_start_[c]; e < column_start_[c + 1]; ++e) {
        const double value = value_[e];
        double* target = &t[row_[e] * D];
        for (size_t k = 0; k < D; ++k) target[k] -= value * own[k];
      }
    } else {
      for (size_t k = 0; k < d; ++k) t[c * d + k] /= diagonal_[c];
      for (size_t e = column_start_[c]; e < column_start_[c + 1]; ++e)
        for (size_t k = 0; k < d; ++k) t[row_[e] * d + k] -= value_[e] * t[c * d + k];
    }
  }
  for (size_t c = atoms_; c-- > 0;) {
    if constexpr (D > 0) {
      std::array<double, D> own;
      for (size_t k = 0; k < D; ++k) own[k] = t[c * D + k];
      for (size_t e = column_start_[c]; e < column_start_[c + 1]; ++e) {
        const double value = value_[e];
        const double* source = &t[row_[e] * D];
        for (size_t k = 0; k < D; ++k) own[k] -= value * source[k];
      }
      for (size_t k = 0; k < D; ++k) t[c * D + k] = own[k] / diagonal_[c];
    } else {
      for (size_t e = column_start_[c]; e < column_start_[c + 1]; ++e)
        for (size_t k = 0; k < d; ++k) t[c * d + k] -= value_[e] * t[row_[e] * d + k];
      for (size_t k = 0; k < d; ++k) t[c * d + k] /= diagonal_[c];
    }
  }
  for (size_t a = 0; a < atoms_; ++a)
    for (size_t k = 0; k < d; ++k) v[a * d + k] = t[position_[a] * d + k];
}

void GraphPreconditioner::solve_in_place(std::span<double> v) const {
  std::vector<double> work(v.size());
  solve_in_place(v, work);
}

void GraphPreconditioner::solve_in_place(std::span<double> v, std::span<double> work) const {
  if (v.size() != size()) throw std::logic_error("graph preconditioner: coordinates of another length");
  if (work.size() < size()) throw std::logic_error("graph preconditioner: a working array too short");
  if (dimension_ == 3)
    solve_with<3>(v, work, 3);
  else
    solve_with<0>(v, work, dimension_);
}

}  // namespace tessanor::geometry::distgeom::bounds_ff::bfgs
