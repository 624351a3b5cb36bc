#pragma once
// The extended-Hückel single point: parameters, basis, overlap, Hamiltonian
// and the Löwdin-orthogonalised eigenproblem.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "eht/params.hpp"
#include "platform/types.hpp"

namespace tessanor::eht {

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

// Positions in ångström, one per element. Without `k` the Hamiltonian uses the
// built-in Wolfsberg–Helmholz constant 1.75.
std::expected<EhtResult, std::string> solve_eht(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                std::optional<double> k = std::nullopt);

}  // namespace tessanor::eht
