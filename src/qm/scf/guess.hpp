#pragma once
// Starting density of the Gaussian-basis SCF: a superposition of spherically
// averaged neutral-atom densities in the molecule's own basis. Unlike the
// core-Hamiltonian guess it does not steer molecules with multiple bonds
// (N₂, HN=NH, SO₂, S₂, closed-shell O₂) into a self-consistent solution above
// the ground state.
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "qm/scf/shells.hpp"

namespace tessanor::qm::scf::guess {

// The shells a basis table gives one atom of element z at the origin.
using AtomShells = std::function<std::vector<Shell>(uint8_t z)>;

// The spherically averaged density of one neutral atom from a
// fractional-occupation restricted Hartree–Fock in its own shells (shells
// filled in table order, 2 electrons per s and 6 per p shell, a partly filled
// p level spread evenly over px, py, pz).
std::expected<Eigen::MatrixXd, std::string> atomic_density(uint8_t z, std::span<const Shell> atom_shells);

// Each atom's density placed block-diagonally, scaled so that tr(P S) equals
// `n_electrons`. Fails only when an atomic solve produces a value that is not
// a finite number.
std::expected<Eigen::MatrixXd, std::string> atomic_density_superposition(std::span<const Shell> shells,
                                                                         std::span<const uint8_t> elements,
                                                                         const Eigen::MatrixXd& overlap,
                                                                         double n_electrons,
                                                                         const AtomShells& atom_shells);

}  // namespace tessanor::qm::scf::guess
