#pragma once
// Extended-Hückel orbital energies with an approximate orthogonaliser from a
// randomized Nyström sketch of the overlap matrix (Halko, Martinsson & Tropp,
// SIAM Rev. 53, 217 (2011)); the sketch is kept only when its relative residual
// is within the caller's limit, else the exact dense solution replaces it.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/rng.hpp"
#include "base/platform/types.hpp"
#include "qm/nystrom/solver.hpp"

namespace tessanor::qm::nystrom {

inline constexpr uint64_t kSketchSeed = 42;

struct RandNlaResult {
  std::vector<double> orbital_energies;  // eV, ascending
  size_t homo_index = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  size_t k = 0;
  double residual_error = 0.0;
  bool used_fallback = false;
};

// min(⌈log2 n⌉ + 50, n): the sketch size used when the caller gives none.
size_t default_sketch_size(size_t n);

// Ω (n × k), filled column by column, each entry from two uniform draws
// u1 ∈ [1e-10, 1), u2 ∈ [0, 2π): √(−2 ln u1) · cos(u2) / √n.
Eigen::MatrixXd gaussian_sketch(size_t n, size_t k, base::platform::ChaCha12Rng& rng);

// The sketched solution for a given Ω: Q from the thin QR of S Ω, the k × k
// inverse square root of Qᵀ S Q, X = I + Q (X_k − I) Qᵀ and the eigenpairs of
// X H X, sorted, with their residual (k and the fallback flag left unset).
std::expected<::tessanor::qm::nystrom::EigenSolution, std::string> sketched_eigen(const Eigen::MatrixXd& h,
                                                                              const Eigen::MatrixXd& s,
                                                                              const Eigen::MatrixXd& omega);

// Fails with "sketch_size must be > 0" and with the EHT solver's message (which
// also supplies the electron count) before any sketch is drawn.
std::expected<RandNlaResult, std::string> eht_randnla(std::span<const uint8_t> elements,
                                                      std::span<const Vec3> positions,
                                                      std::optional<size_t> sketch_size, double max_error);

}  // namespace tessanor::qm::nystrom
