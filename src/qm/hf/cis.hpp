#pragma once
// Configuration interaction singles on a converged HF-3c reference: singlet
// excitation energies, wavelengths and oscillator strengths.
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"

namespace tessanor::qm::hf::cis {

struct CisExcitation {
  size_t from_mo = 0;  // occupied orbital of the dominant singles component
  size_t to_mo = 0;    // virtual orbital, counted from orbital 0
  double energy_hartree = 0.0;
  double energy_ev = 0.0;  // × 27.21138602
  double wavelength_nm = 0.0;  // 1239.84193 / energy_ev
  double oscillator_strength = 0.0;
};

// (pq|rs) over molecular orbitals, transformed from the packed AO list one
// index at a time (coefficients below 1e-12 skipped).
double mo_eri(const Eigen::MatrixXd& c, std::span<const double> eri, size_t n, size_t p, size_t q, size_t r, size_t s);

// Throws TooLarge when the singles of n_occ pairs among m orbitals of an
// n-function basis need more than the memory limit: the half-transformed
// lists alone hold n²/2 · n_virt² values.
void require_memory(size_t n, size_t n_occ, size_t m);

// Singlet CIS matrix, k = i·n_virt + (a − n_occ):
// A_kl = δ_kl (ε_a − ε_i) + 2(ia|jb) − (ij|ab). The two MO blocks are
// transformed once from the AO list.
Eigen::MatrixXd build_a_matrix(std::span<const double> eps, const Eigen::MatrixXd& c, std::span<const double> eri,
                               size_t n, size_t n_occ);

// Roots among the lowest min(n_states, dim) eigenvalues of A, ascending; a
// non-positive one is dropped and still counts. Transition charges use the
// symmetric Mulliken form ½ Σ_{μ∈A} [C_μi (SC)_μa + C_μa (SC)_μi], which sum to
// zero, so the dipole does not depend on the origin.
std::expected<std::vector<CisExcitation>, std::string> solve_cis(const Eigen::MatrixXd& a, const Eigen::MatrixXd& c,
                                                                 const Eigen::MatrixXd& s,
                                                                 std::span<const size_t> function_atom,
                                                                 std::span<const Vec3> positions_bohr, size_t n_occ,
                                                                 size_t n_virt, size_t n_states);

}  // namespace tessanor::qm::hf::cis
