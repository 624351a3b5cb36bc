#pragma once
// The extended-Hückel single point: parameters, basis, overlap, Hamiltonian
// and the Löwdin-orthogonalised eigenproblem.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/memory.hpp"
#include "base/platform/types.hpp"
#include "qm/eht/params.hpp"

namespace tessanor::qm::eht {

struct EhtResult {
  std::vector<double> energies;                   // eV, ascending
  std::vector<std::vector<double>> coefficients;  // row μ: basis function μ in every orbital
  EhtSupport support;
  size_t n_electrons = 0;
  size_t homo_index = 0;
  size_t lumo_index = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
};

// Dense n×n matrices (n basis functions) a solve holds at its peak: S, H, X,
// X·H, XᵀHX, and the eigen-solver's copy, its 2n² workspace (dsyevd) and
// its sorted vectors, which live at once. (Measured: 1.56 GiB resident for
// 4800 functions, 8.7 such matrices.)
inline constexpr size_t kSolvePeakMatrices = 9;

// Bytes held at the peak of a solve on these atoms, or of a consumer of it
// that holds `peak_matrices` n×n matrices at its own peak plus
// `atom_pair_bytes` for every ordered atom pair.
base::platform::ByteCount peak_bytes(std::span<const uint8_t> elements, size_t peak_matrices = kSolvePeakMatrices,
                               size_t atom_pair_bytes = 0);

// Refuses, before anything is built, what peak_bytes counts when it passes
// the library's memory limit. `what` names the call in the message.
void require_eht_memory(std::string_view what, std::span<const uint8_t> elements,
                        size_t peak_matrices = kSolvePeakMatrices, size_t atom_pair_bytes = 0);

// Positions in ångström, one per element. Without `k` the Hamiltonian uses the
// built-in Wolfsberg–Helmholz constant 1.75. The charge changes the electron
// count (and so the frontier orbitals) only; the Hamiltonian does not depend
// on it. An odd count half-fills its highest orbital.
std::expected<EhtResult, std::string> solve_eht(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                std::optional<double> k = std::nullopt, int64_t charge = 0);

}  // namespace tessanor::qm::eht
