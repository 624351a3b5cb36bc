#pragma once
// The two-electron part of a closed-shell Fock matrix from the packed
// integral list: G(P) = J(P) − x·½K(P), x = 1 for Hartree–Fock and 0 for a
// pure Kohn–Sham functional. One pass over the unique integrals in fixed
// chunks of the list on the pool, partial matrices summed in chunk order, so
// G does not depend on the thread count.
#include <span>

#include <Eigen/Dense>

namespace tessanor::scf::fock {

// P symmetric n × n; `eri` at least the packed length of n functions. G is
// exactly symmetric.
Eigen::MatrixXd two_electron_part(const Eigen::MatrixXd& density, std::span<const double> eri, double exchange_scale);

}  // namespace tessanor::scf::fock
