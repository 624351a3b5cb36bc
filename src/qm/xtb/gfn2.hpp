#pragma once
// GFN2-xTB single points of molecules, ions and radicals (C. Bannwarth, S. Ehlert,
// S. Grimme, J. Chem. Theory Comput. 15, 1652 (2019)): a minimal valence
// basis of STO-nG-expanded Slater functions, shell-resolved second- and
// third-order charge terms, anisotropic electrostatics through atomic dipoles
// and quadrupoles, self-consistent D4 dispersion and Fermi smearing at 300 K,
// as tblite evaluates it; a halogen-bond correction, which the published
// method does not have, only when asked for. Ångström in, eV out. A charge changes the
// electron count only: the shell charges then sum to it, and the
// electrostatics and the D4 weights take them as they are. Open shells are
// filled as tblite fills them without spin polarisation: one set of orbitals,
// alpha and beta electrons smeared separately at the same temperature.
//
// The recipe: basis → multipole integrals → coordination numbers → H0 →
// repulsion → D4 model → charge cycle → result. Setting GFN2_DEBUG (any
// UTF-8 value, empty included) writes a term-by-term trace to standard error.
#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/surface/surface.hpp"
#include "base/platform/types.hpp"
#include "qm/wavefunction/electron_count.hpp"
#include "qm/xtb/gfn2_occupation.hpp"

namespace tessanor::qm::xtb::gfn2 {

struct Gfn2BasisFunction {
  size_t atom = 0;
  size_t shell = 0;  // the element's shell index 0–2
  uint8_t l = 0;
  uint8_t m = 0;  // 0 … 2l
};

struct Gfn2Result {
  std::vector<double> orbital_energies;  // eV, ascending
  double total_energy = 0.0;             // eV: electronic + repulsive + dispersion + halogen bond
  double repulsive_energy = 0.0;         // eV
  double dispersion_energy = 0.0;        // eV, three-body D4 only; the two-body term is electronic
  double halogen_bond_energy = 0.0;      // eV, an addition to GFN2-xTB; 0 unless asked for
  double electronic_energy = 0.0;        // eV
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;  // of the charged molecule
  double homo_energy = 0.0;  // eV
  double lumo_energy = 0.0;  // eV
  double gap = 0.0;          // eV
  std::vector<double> mulliken_charges;
  std::vector<Vec3> atomic_dipoles;       // e·bohr
  std::vector<double> atomic_quadrupoles;  // trace of a traceless moment: ≈ 0
  bool converged = false;
  uint64_t scc_iterations = 0;
  // dE/dR of total_energy, eV/Å, x, y, z per atom; empty unless asked for.
  // The derivative of the converged free energy: an unconverged cycle's
  // gradient is not that of its energy.
  std::vector<double> gradient;
};

struct Gfn2Options {
  bool gradient = false;  // fill Gfn2Result::gradient
  // Add the library's halogen-bond correction (a damped X···B contact term
  // of halogens with N, O, S lone pairs) to GFN2-xTB as published.
  bool halogen_bond = false;
};

// The ten integral matrices (bohr): S, dipoles x, y, z and traceless
// quadrupoles xx, xy, yy, xz, yz, zz. Row μ, column ν holds the moment about
// the centre of μ's atom, so the moment matrices are not symmetric.
struct MultipoleMatrices {
  Eigen::MatrixXd overlap;
  std::array<Eigen::MatrixXd, 3> dipole;
  std::array<Eigen::MatrixXd, 6> quadrupole;
};

// The charge-independent part of a calculation (positions already checked).
struct Gfn2Setup {
  std::vector<Gfn2BasisFunction> basis;
  std::vector<Vec3> positions_bohr;
  MultipoleMatrices integrals;
  std::vector<double> cn;  // GFN coordination numbers
  Eigen::MatrixXd h0;      // hartree
  double repulsion = 0.0;  // hartree
  uint64_t n_electrons = 0;  // of the neutral molecule
};

// Basis list, atom by atom in input order, shells in record order, m = 0 … 2l.
// Every element must have a GFN2 record.
std::vector<Gfn2BasisFunction> build_basis(std::span<const uint8_t> elements);

MultipoleMatrices multipole_integrals(std::span<const uint8_t> elements, std::span<const Gfn2BasisFunction> basis,
                                      std::span<const Vec3> positions_bohr);

// Σ over pairs within 0.1 … 25 bohr of the two-sided counting function.
std::vector<double> gfn_coordination_numbers(std::span<const uint8_t> elements,
                                             std::span<const Vec3> positions_bohr);

Eigen::MatrixXd core_hamiltonian(std::span<const uint8_t> elements, std::span<const Gfn2BasisFunction> basis,
                                 std::span<const Vec3> positions_bohr, const Eigen::MatrixXd& overlap,
                                 std::span<const double> cn);

// Pairwise repulsion, hartree, from positions in Å.
double repulsion_energy(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom);

// The H⁰ scaling k_ll' of a pair of shells with angular momenta la, lb.
double shell_pair_factor(uint8_t la, uint8_t lb);

// Adds into `gradient` (3n, hartree/bohr) the repulsion's derivative, and
// Σ_A dE/dCN_A · ∂CN_A/∂R of the GFN coordination numbers.
void add_repulsion_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                            std::span<double> gradient);
void add_coordination_number_gradient(std::span<const uint8_t> elements, std::span<const Vec3> positions_bohr,
                                      std::span<const double> d_energy_d_cn, std::span<double> gradient);

// Input checks and stages up to H0 and the repulsion.
std::expected<Gfn2Setup, std::string> prepare(std::span<const uint8_t> elements,
                                              std::span<const Vec3> positions_angstrom);

// The charge and uhf are checked before the cycle (messages open with the
// argument's name).
std::expected<Gfn2Result, std::string> solve_gfn2(std::span<const uint8_t> elements,
                                                  std::span<const Vec3> positions_angstrom,
                                                  const wavefunction::ChargeSpin& state = {},
                                                  const Gfn2Options& options = {});

// The total energy (eV) and its gradient (eV/Å, 3n) at the given positions:
// the callable an optimiser drives. options.gradient is implied.
std::expected<base::surface::EnergyGradient, std::string> energy_and_gradient(std::span<const uint8_t> elements,
                                                                   std::span<const Vec3> positions_angstrom,
                                                                   const wavefunction::ChargeSpin& state = {},
                                                                   Gfn2Options options = {});

// Molecular dipole in debye: Σ q_A·R_A + Σ μ_A (charges with the atomic
// dipoles, the polarisation a charge-only dipole misses).
std::array<double, 3> molecular_dipole_debye(const Gfn2Result& result, std::span<const Vec3> positions_angstrom);

}  // namespace tessanor::qm::xtb::gfn2
