/*
 * Estimates extended-Hückel orbital energies and the frontier gap, using an inverse square root of
 * the overlap built from a small random sketch where it can. eht_randnla checks memory first,
 * takes only the electron count from a reference solve, then builds S and H itself and hands them
 * with the random matrix to sketched_eigen. The residual that comes back decides whether those
 * eigenpairs are reported or nystrom_eigen solves the same matrices densely. A sketch as wide as
 * the basis skips straight to the dense solve. On success, frontier turns the chosen eigenpairs
 * into the result.
 */
#include "qm/nystrom/nystrom.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/linalg.hpp"
#include "base/platform/memory.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/overlap.hpp"
#include "qm/eht/solver.hpp"
#include "qm/wavefunction/wavefunction.hpp"

namespace tessanor::qm::nystrom {
namespace {

using ::tessanor::qm::nystrom::EigenSolution;
using Eigen::Index;
using Eigen::MatrixXd;

// The LUMO index is clamped to the last orbital, so a fully occupied basis gives a zero gap: with
// 4 orbitals and 4 occupied, both indices are 3. With none occupied both are 0. An index outside
// the spectrum yields energy 0.0 instead of a read past the end.
RandNlaResult frontier(const EigenSolution& sol, size_t n_electrons) {
  RandNlaResult r;
  r.orbital_energies.assign(sol.values.data(), sol.values.data() + sol.values.size());
  const size_t m = r.orbital_energies.size();
  const size_t n_occ = wavefunction::occupied_orbital_count(n_electrons);
  r.homo_index = n_occ == 0 ? 0 : n_occ - 1;
  const size_t lumo_index = m == 0 ? 0 : std::min(n_occ, m - 1);
  r.homo_energy = r.homo_index < m ? r.orbital_energies[r.homo_index] : 0.0;
  r.lumo_energy = lumo_index < m ? r.orbital_energies[lumo_index] : 0.0;
  const double gap = r.lumo_energy - r.homo_energy;
  r.gap = gap > 0.0 ? gap : 0.0;
  r.k = sol.k;
  r.residual_error = sol.residual;
  r.used_fallback = sol.used_fallback;
  return r;
}

}  // namespace

size_t default_sketch_size(size_t n) {
  // ⌈log2 n⌉ is the bit width of n − 1 (0 for n ≤ 1).
  const size_t log2_ceil = n <= 1 ? 0 : static_cast<size_t>(std::bit_width(n - 1));
  // The cap at n sends small systems to the dense branch of eht_randnla: n = 40 gives min(56, 40)
  // = 40, while n = 100 gives 7 + 50 = 57.
  return std::min(log2_ceil + 50, n);
}

MatrixXd gaussian_sketch(size_t n, size_t k, base::platform::ChaCha12Rng& rng) {
  MatrixXd omega(static_cast<Index>(n), static_cast<Index>(k));
  const double scale = 1.0 / std::sqrt(static_cast<double>(n));
  for (size_t j = 0; j < k; ++j)
    for (size_t i = 0; i < n; ++i) {
      // The lower bound keeps log(u1) finite and limits an entry to about 6.8 · scale. Both draws
      // come from one stream, so swapping them or the loops changes Ω for a given seed.
      const double u1 = rng.uniform_f64(1e-10, 1.0);
      const double u2 = rng.uniform_f64(0.0, 2.0 * std::numbers::pi);
      omega(static_cast<Index>(i), static_cast<Index>(j)) = scale * std::sqrt(-2.0 * std::log(u1)) * std::cos(u2);
    }
  return omega;
}

std::expected<EigenSolution, std::string> sketched_eigen(const MatrixXd& h, const MatrixXd& s, const MatrixXd& omega) {
  const Index n = s.rows(), k = omega.cols();
  const MatrixXd y = s * omega;
  const Eigen::HouseholderQR<MatrixXd> qr(y);
  // Multiplying by the n × k identity keeps just the first k columns of the full n × n Q, which
  // needs k ≤ n.
  const MatrixXd q = qr.householderQ() * MatrixXd::Identity(n, k);
  const MatrixXd sq = s * q;
  const MatrixXd s_k = q.transpose() * sq;
  auto x_k = ::tessanor::qm::nystrom::inverse_sqrt(s_k);
  if (!x_k) return std::unexpected(x_k.error());
  const MatrixXd inner = *x_k - MatrixXd::Identity(k, k);
  const MatrixXd q_inner = q * inner;
  MatrixXd x = q_inner * q.transpose();
  // With the identity added, X acts as the inverse square root inside the span of Q and leaves
  // directions orthogonal to it unchanged.
  x.diagonal().array() += 1.0;
  const MatrixXd xh = x * h;
  const MatrixXd h_orth = xh * x;
  auto eig = base::platform::symmetric_eigen(h_orth, "EHT orbital energies are not finite numbers");
  if (!eig) return std::unexpected(eig.error());
  const MatrixXd c = x * eig->vectors;
  auto [values, vectors] = ::tessanor::qm::nystrom::small_eigen_sorted(eig->values, c);
  EigenSolution out;
  out.residual = ::tessanor::qm::nystrom::relative_residual(h, s, values, vectors);
  out.values = std::move(values);
  out.vectors = std::move(vectors);
  return out;
}

std::expected<RandNlaResult, std::string> eht_randnla(std::span<const uint8_t> elements,
                                                      std::span<const Vec3> positions,
                                                      std::optional<size_t> sketch_size, double max_error) {
  if (sketch_size && *sketch_size == 0) return std::unexpected("sketch_size must be > 0");
  // Beside the reference solve's C: S, H, X, X·H, XᵀHX and the eigen-solve
  // (copy, workspace, sorted vectors) as n×n matrices, and four n×k sketch
  // matrices.
  const size_t n_basis = eht::basis_size(elements);
  const size_t k_sketch = std::min(sketch_size.value_or(default_sketch_size(n_basis)), n_basis);
  base::platform::ByteCount count = eht::peak_bytes(elements, 10);
  count.add({4, n_basis, k_sketch, sizeof(double)});
  base::platform::require_memory(
      fmt::format("eht_randnla on {} atoms ({} basis functions)", elements.size(), n_basis), count);
  // The electron count comes from the full solve; its refusals are the caller's.
  auto reference = eht::solve_eht(elements, positions);
  if (!reference) return std::unexpected(reference.error());
  const size_t n_electrons = reference->n_electrons;

  const std::vector<eht::EhtBasisFunction> basis = eht::build_basis(elements, positions);
  const MatrixXd s = eht::overlap::build_overlap_matrix(basis);
  const MatrixXd h = eht::hamiltonian::build_hamiltonian(basis, s);
  const size_t n = basis.size();
  // k keeps the requested size and k_used the one reported: asking for 500 with 60 basis functions
  // takes the dense branch and reports 60.
  const size_t k = sketch_size ? *sketch_size : default_sketch_size(n);
  const size_t k_used = std::min(n, k);
  base::platform::ChaCha12Rng rng(kSketchSeed);

  if (k >= n) {
    // used_fallback stays false here, since no sketch was tried and rejected.
    auto dense = ::tessanor::qm::nystrom::nystrom_eigen(h, s, k_used);
    if (!dense) return std::unexpected(dense.error());
    return frontier(*dense, n_electrons);
  }
  base::platform::check_interrupt();
  auto sketched = sketched_eigen(h, s, gaussian_sketch(n, k, rng));
  if (!sketched) return std::unexpected(sketched.error());
  sketched->k = k_used;
  if (sketched->residual <= max_error) return frontier(*sketched, n_electrons);
  // Rejected (a NaN residual too): the exact solution, reporting the sketch's residual.
  auto dense = ::tessanor::qm::nystrom::nystrom_eigen(h, s, k_used);
  if (!dense) return std::unexpected(dense.error());
  dense->used_fallback = true;
  dense->residual = sketched->residual;
  return frontier(*dense, n_electrons);
}

}  // namespace tessanor::qm::nystrom
