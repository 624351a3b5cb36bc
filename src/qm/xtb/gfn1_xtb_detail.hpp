#pragma once
// The stages GFN1-xTB's driver and its gradient share: the set-up record
// and the pair factors of H⁰. Hartree and bohr.
#include <cstddef>
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "base/platform/types.hpp"
#include "qm/wavefunction/sto_ng.hpp"
#include "qm/xtb/d3.hpp"
#include "qm/xtb/gfn1_xtb_params.hpp"

namespace tessanor::qm::xtb::gfn1_xtb::detail {

inline constexpr d3::Damping kDamping{1.0, 2.4, 0.63, 5.0};

struct Shell {
  size_t atom = 0;
  size_t index = 0;  // the element's shell position
  uint8_t l = 0;
  double hardness = 0.0;
  double reference_occupation = 0.0;
  size_t first_function = 0;  // into Setup::basis
};

// An atom's shells as contractions over its distinct exponents: hydrogen's
// orthogonalised 2s shares the 1s primitives, so a primitive pair of two
// atoms is integrated once for every shell pair using it.
inline constexpr size_t kMaxShells = 3;
inline constexpr size_t kMaxFunctions = 15;

struct Use {
  uint8_t shell = 0;
  double coefficient = 0.0;  // contraction coefficient times the norm of x^l e^{−αr²}
};

struct AtomShell {
  uint8_t l = 0;
  size_t offset = 0;  // of its first function on the atom
};

struct AtomBasis {
  std::vector<AtomShell> shells;
  std::vector<double> alpha;            // distinct exponents, ζ² applied (bohr⁻²)
  std::vector<std::vector<Use>> uses;   // per exponent, the shells it enters
  double alpha_min = 0.0;
  uint8_t l_max = 0;
  size_t n_functions = 0;
};

// The contracted function (l, m) of a shell; a diffuse shell is
// orthogonalised (Gram–Schmidt) against the first shell of its l on the atom.
wavefunction::sto_ng::Contraction shell_function(const ElementParams& p, size_t shell, uint8_t m, const Vec3& centre);

AtomBasis atom_basis(const ElementParams& p);

// ⟨μ|ν⟩ for μ on atom a and ν on atom b (a ≠ b), row-major rows × cols, and
// with `derivative` its derivative with respect to b's centre (x, y, z).
// Zero where no primitive product survives exp().
struct OverlapBlock {
  size_t rows = 0, cols = 0;
  std::array<double, kMaxFunctions * kMaxFunctions> s{};
  std::array<std::array<double, kMaxFunctions * kMaxFunctions>, 3> ds{};
};
void overlap_block(const AtomBasis& a, const Vec3& ra, const AtomBasis& b, const Vec3& rb, OverlapBlock& out,
                   bool derivative);

struct BasisFunction {
  size_t atom = 0;
  size_t shell = 0;  // into Setup::shells
  uint8_t l = 0;
  uint8_t m = 0;
};

// The charge-independent part of a calculation.
struct Setup {
  std::vector<uint8_t> elements;
  std::vector<Vec3> bohr;
  std::vector<Shell> shells;
  std::vector<BasisFunction> basis;
  std::vector<AtomBasis> element_bases;                      // one per distinct element
  std::vector<size_t> element_basis;                         // per atom, into element_bases
  std::vector<size_t> first_function, first_shell;           // per atom, with an end entry
  std::vector<double> cn;                                    // exponential coordination numbers
  Eigen::MatrixXd overlap, h0, gamma;
  double repulsion = 0.0, dispersion = 0.0, halogen = 0.0;
  uint64_t n_electrons = 0;  // of the neutral molecule
};

// Input checks, then basis → overlap → CN → H⁰ → γ → classical terms.
std::expected<Setup, std::string> prepare(std::span<const uint8_t> elements, std::span<const Vec3> positions_angstrom);

// The scaling k of the shell pair (sa of element pa, sb of pb) in H⁰.
double shell_pair_scale(const ElementParams& pa, size_t sa, const ElementParams& pb, size_t sb);

// H⁰_μν = ½(h_μμ + h_νν)·factor·S_μν for μ, ν in shells k, l on different
// atoms: the shell scaling times the distance polynomial, and its derivative
// with R.
struct H0Factor {
  double value = 0.0, d_dr = 0.0;
};
H0Factor h0_factor(const Setup& s, size_t k, size_t l, double r);

// The screened repulsion; with a gradient span (3n) its derivative is added.
double repulsion(std::span<const uint8_t> elements, std::span<const Vec3> bohr, std::span<double> gradient);

// dE/dR (3n, hartree/bohr) at a converged cycle: P and W the density and the
// energy-weighted density, the shell charges and their potentials ∂E/∂q.
std::vector<double> gradient(const Setup& s, const Eigen::MatrixXd& density, const Eigen::MatrixXd& w,
                             std::span<const double> shell_charges, std::span<const double> shell_potential);

}  // namespace tessanor::qm::xtb::gfn1_xtb::detail
