#pragma once
// GFN1: `solve_gfn1` runs GFN1-xTB as published (qm/xtb/gfn1_xtb.hpp) unless
// the options ask for the library's reduced GFN1-style model, kept for the
// results it gave before (Gfn1Model::style). That model starts from the
// simple tight-binding solver (its basis and its charges), then works in
// atomic units on its own terms:
//  * the overlap of the Slater valence functions from their STO-nG
//    expansions (the integrals GFN2 uses), orientation included;
//  * H0_μν = 0.875·S_μν·(ε_μ + ε_ν), the level energies of the
//    tight-binding table;
//  * a shell-resolved Klopman–Ohno Coulomb kernel with harmonic-mean
//    hardnesses, entering the Fock matrix as ½·S_μν·(V_μ + V_ν), with the
//    variational energy Σ P·H0 + ½·qᵀγq (S. Grimme, C. Bannwarth, P. Shushkov,
//    J. Chem. Theory Comput. 13, 1989 (2017));
//  * the screened pair repulsion Z_A·Z_B/R·exp(−√(α_A·α_B)·R^k) with the
//    published GFN2-xTB repulsion parameters (C. Bannwarth, S. Ehlert,
//    S. Grimme, J. Chem. Theory Comput. 15, 1652 (2019));
//  * a two-body dispersion from a small built-in C6 table.
// It is not published GFN1-xTB: the levels, exponents and hardnesses are the
// tight-binding table's. Energies in eV, positions in Å.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/xtb/solver.hpp"

namespace tessanor::qm::xtb::gfn1 {

struct Gfn1Result {
  std::vector<double> orbital_energies;  // eV, ascending, last pass
  double total_energy = 0.0;             // dispersion + electronic + repulsive, eV
  double repulsive_energy = 0.0;         // eV; GFN1-xTB: repulsion and halogen-bond correction
  double dispersion_energy = 0.0;        // eV
  double electronic_energy = 0.0;        // eV, Σ P·H0 + ½·qᵀγq of the last pass
  size_t n_basis = 0;
  size_t n_electrons = 0;
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  std::vector<double> mulliken_charges;
  std::vector<std::array<double, 3>> shell_charges;  // per atom, by l; 0 for an absent shell
  bool converged = false;
  size_t scc_iterations = 0;
  // dE/dR of total_energy, eV/Å, x, y, z per atom; empty unless asked for.
  std::vector<double> gradient;
};

enum class Gfn1Model : uint8_t {
  xtb,    // GFN1-xTB as published
  style,  // the library's reduced GFN1-style model
};

struct Gfn1Options {
  // Fill Gfn1Result::gradient. The charge cycle then converges further
  // (GFN1-xTB: 1e-8 Eh and 5e-7 e; the style model: 1e-9 eV and 1e-7 e): the
  // gradient's error is first order in the charges' residual.
  bool gradient = false;
  Gfn1Model model = Gfn1Model::xtb;
};

// Molecules, ions and open shells: the charge sets the electron count, the
// shell charges sum to it, and open shells fill alpha and beta electrons
// separately over one set of orbitals (gfn2::spin_occupations), as tblite
// does for GFN1-xTB. The count is checked before the tight-binding start.
std::expected<Gfn1Result, std::string> solve_gfn1(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const wavefunction::ChargeSpin& state = {},
                                                  const Gfn1Options& options = {});

// The dispersion and repulsion sums (eV); exposed for the tests.
double dispersion_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions);
double repulsive_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions);

// Shell-resolved Coulomb kernel element (hartree) between shells of hardness
// η_k, η_l (hartree) at distance r (bohr): 1/√(r² + η̄⁻²) with η̄ the harmonic
// mean, so that two equal shells at r = 0 give their hardness.
double coulomb_kernel(double eta_k, double eta_l, double r_bohr);

// Overlap of the tight-binding basis from the STO-nG expansions of its
// Slater functions (unit diagonal, zero within an atom); positions in Å.
Eigen::MatrixXd sto_overlap_matrix(std::span<const solver::BasisFunction> basis, std::span<const uint8_t> elements,
                                   std::span<const Vec3> positions);

}  // namespace tessanor::qm::xtb::gfn1
