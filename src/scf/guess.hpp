#pragma once
// Starting density of the Gaussian-basis SCF drivers: a superposition of
// spherically averaged neutral-atom densities in the molecule's own basis.
// Unlike the core-Hamiltonian guess it does not steer molecules with
// multiple bonds (N₂, HN=NH, SO₂, S₂) into a self-consistent solution above
// the ground state.
#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include <Eigen/Dense>

#include "scf/basis.hpp"

namespace tessanor::scf::guess {

// Each atom's density from a fractional-occupation restricted SCF on the
// isolated atom in the same minimal basis (neutral occupations, a partly
// filled p level spread evenly over px, py, pz), placed block-diagonally and
// scaled so that tr(P S) equals `n_electrons`. Fails only when an atomic
// solve produces a value that is not a finite number.
std::expected<Eigen::MatrixXd, std::string> atomic_density_superposition(const BasisSet& basis,
                                                                         std::span<const uint8_t> elements,
                                                                         const Eigen::MatrixXd& overlap,
                                                                         double n_electrons);

// The spherically averaged density of one neutral atom of element z at the
// origin, in the function order of build_sto3g_basis.
std::expected<Eigen::MatrixXd, std::string> atomic_density(uint8_t z);

}  // namespace tessanor::scf::guess
