#pragma once
// Element records of the tight-binding methods: the simple tight-binding
// table (also read by GFN1) and the GFN2-xTB table. A lookup that finds no
// record is how a caller learns that an element is unsupported.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tessanor::qm::xtb {

struct XtbParams {
  uint8_t z = 0;
  const char* symbol = "";
  double e_s = 0.0, e_p = 0.0, e_d = 0.0;           // eV, 0 for an absent shell
  double zeta_s = 0.0, zeta_p = 0.0, zeta_d = 0.0;  // bohr⁻¹, 0 marks an absent shell
  double eta = 0.0;                                 // chemical hardness, eV
  double electronegativity = 0.0;                   // Pauling; no computation reads it
  double r_cov = 0.0;                               // covalent radius, Å
  double ref_coordination = 0.0;                    // no computation reads it
  uint8_t n_valence = 0;
};

// The record of atomic number z, or nullptr.
const XtbParams* xtb_params(uint8_t z);

namespace gfn2_params {

// Arrays of three are indexed by shell position; only the first `n_shells`
// entries are meaningful. Main-group elements list their shells s, p, d;
// transition metals d, s, p.
struct Gfn2ElementParams {
  size_t n_shells = 0;
  std::array<double, 3> self_energy{};      // eV
  std::array<double, 3> slater_exponent{};  // < 1e-10: the shell has no integrals
  std::array<double, 3> ref_occupation{};
  double hardness = 0.0;  // hartree
  std::array<double, 3> shell_hardness{};
  double rep_alpha = 0.0;
  double rep_zeff = 0.0;
  std::array<double, 3> shpoly{};
  std::array<double, 3> kcn{};  // eV
  double hubbard_derivative = 0.0;
  double cov_radius = 0.0;  // bohr
  double electronegativity = 0.0;
  double dipole_kernel = 0.0;
  double quadrupole_kernel = 0.0;
  double mp_radius = 0.0;
  double mp_vcn = 0.0;
  uint8_t z = 0;
  std::array<uint8_t, 3> ang_momentum{};
  uint8_t n_valence = 0;
  std::array<uint8_t, 3> principal_qn{};
  std::array<uint8_t, 3> n_primitives{};
  uint8_t row_kind = 0;  // 1 main group, 2 transition metal
};

// The record of atomic number z, or nullptr (generated into gfn2_params.cpp by
// scripts/tools/gen_gfn2_params.py).
const Gfn2ElementParams* gfn2_params(uint8_t z);

}  // namespace gfn2_params
}  // namespace tessanor::qm::xtb
