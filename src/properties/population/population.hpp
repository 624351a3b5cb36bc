#pragma once
// Population analysis. The helpers at the top take plain matrices and a map
// from basis function to atom; the density and Mulliken steps they build on
// are the shared ones in wavefunction/. The EHT analyses below them (charges,
// bond indices) build on one EHT calculation and rebuild its basis and
// overlap, which the EHT record does not carry.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/solver.hpp"

namespace tessanor::properties::population {

// ------------------------------------------------------------ shared helpers

// Coefficient rows (row μ: basis function μ in every orbital, as EhtResult
// stores them) as a matrix with orbitals as columns; `n` rows are read.
Eigen::MatrixXd coefficient_matrix(const std::vector<std::vector<double>>& rows, size_t n);

// Closed-shell density of the coefficient rows with one singly occupied
// orbital for an odd count: the first `n` rows, orbitals in column order.
Eigen::MatrixXd density_matrix(const std::vector<std::vector<double>>& coefficients, size_t n, size_t n_electrons);

// S½ · P · S½ with S½ from the symmetric eigen-decomposition of S; overlap
// eigenvalues at or below 1e-10 drop their direction (as the EHT solver does).
Eigen::MatrixXd lowdin_matrix(const Eigen::MatrixXd& s, const Eigen::MatrixXd& p);

// Mulliken partition of the single orbital `k` over the atoms, from
// coefficient rows: t_μ = C_μk (S C)_μk summed per atom, divided by the total
// when its magnitude exceeds 1e-12 (an orbital dropped by an orthogonaliser
// keeps zeros).
std::vector<double> orbital_atom_shares(const std::vector<std::vector<double>>& coefficients,
                                        const Eigen::MatrixXd& s, std::span<const size_t> function_atoms, size_t k,
                                        size_t n_atoms);

// ------------------------------------------------------------- EHT analyses

// What consumers of an EHT result rebuild from the elements and positions:
// the basis, the atom of each basis function and the overlap matrix.
struct EhtFrame {
  std::vector<qm::eht::EhtBasisFunction> basis;
  std::vector<size_t> function_atoms;
  Eigen::MatrixXd overlap;
};

EhtFrame eht_frame(std::span<const uint8_t> elements, std::span<const Vec3> positions);

struct PopulationResult {
  std::vector<double> mulliken_charges;  // e, valence electrons minus gross population
  std::vector<double> lowdin_charges;    // e
  std::vector<double> mulliken_orbital_populations;  // (P·S)_μμ, basis order
  size_t num_atoms = 0;
  double total_charge_mulliken = 0.0;
  double total_charge_lowdin = 0.0;
  double charge_conservation_error = 0.0;  // distance of the Mulliken total from the nearest integer
};

// Charges of one EHT calculation on these elements and positions.
PopulationResult compute_population(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                    const std::vector<std::vector<double>>& coefficients, size_t n_electrons);
PopulationResult compute_population(std::span<const uint8_t> elements, const EhtFrame& frame,
                                    const std::vector<std::vector<double>>& coefficients, size_t n_electrons);

// EHT (default constant) of the molecule with this total charge and its
// population; errors are the solver's texts.
std::expected<PopulationResult, std::string> eht_population(std::span<const uint8_t> elements,
                                                            std::span<const Vec3> positions, int64_t charge = 0);

struct BondOrderResult {
  std::vector<std::pair<size_t, size_t>> atom_pairs;  // every i < j, i then j ascending
  std::vector<double> distances;                      // Å
  std::vector<double> wiberg;                         // from (S½ P S½)_μν²
  std::vector<double> mayer;                          // from (PS)_μν (PS)_νμ
  std::vector<double> wiberg_valence;                 // per atom
  std::vector<double> mayer_valence;                  // per atom
  size_t num_atoms = 0;
};

// Wiberg and Mayer indices of every atom pair, no distance cutoff; errors are
// the EHT solver's texts.
std::expected<BondOrderResult, std::string> bond_orders(std::span<const uint8_t> elements,
                                                        std::span<const Vec3> positions);

}  // namespace tessanor::properties::population
