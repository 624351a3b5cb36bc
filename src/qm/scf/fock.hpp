#pragma once
// The two-electron part of a closed-shell Fock matrix from the packed
// integral list: G(P) = J(P) − x·½K(P), x = 1 for Hartree–Fock and 0 for a
// pure Kohn–Sham functional. One pass over the unique integrals in fixed
// chunks of the list on the pool, partial matrices summed in chunk order, so
// G does not depend on the thread count.
#include <span>

#include <Eigen/Dense>

#include "qm/scf/driver.hpp"

namespace tessanor::qm::scf::fock {

// P symmetric n × n; `eri` at least the packed length of n functions. G is
// exactly symmetric.
Eigen::MatrixXd two_electron_part(const Eigen::MatrixXd& density, std::span<const double> eri, double exchange_scale);

// The closed-shell Hartree–Fock build for the shared loop (restricted
// Hartree–Fock and HF-3c): F = H + J − ½K and the energy ½ Σ P (H + F) plus
// `energy_offset`. Keeps references to `h` and `eri`, which must outlive it.
driver::FockBuild hartree_fock(const Eigen::MatrixXd& h, std::span<const double> eri, double energy_offset = 0.0);

}  // namespace tessanor::qm::scf::fock
