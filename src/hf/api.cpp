/*
 * Runs one closed-shell HF-3c calculation, from atomic numbers and positions in Å to energies,
 * charges and optional excitations. solve_hf3c validates the geometry and converts it to bohr,
 * then builds the basis, the one-electron matrices and the two-electron list, which feed the SCF
 * and, after it, the excited-state step. An error from a stage is returned at once as its string,
 * whereas an SCF result marked as not converged is still passed on, with converged false.
 */
#include "hf/api.hpp"

#include <cmath>
#include <fmt/format.h>

#include "hf/basis.hpp"
#include "hf/corrections.hpp"
#include "hf/integrals.hpp"
#include "hf/one_electron.hpp"
#include "hf/scf.hpp"

namespace tessanor::hf::api {

namespace {

constexpr double kAngstromToBohr = 1.8897259886;
// Closer nuclei make the basis (numerically) dependent and the repulsion blow up.
constexpr double kCoincideBohr = 0.1;

std::expected<std::vector<Vec3>, std::string> checked_geometry(std::span<const uint8_t> elements,
                                                               std::span<const Vec3> positions) {
  if (elements.size() != positions.size()) return std::unexpected("elements/positions length mismatch");
  if (elements.empty()) return std::unexpected("empty molecule");
  // Elements without a row stop here; build_hf3c_basis would otherwise give them a scaled hydrogen
  // shell and the run would go on.
  for (const uint8_t z : elements)
    if (!basis::has_basis_row(z)) return std::unexpected(fmt::format("HF-3c basis not available for Z={}", z));
  std::vector<Vec3> bohr(positions.size());
  for (size_t a = 0; a < positions.size(); ++a) {
    for (int d = 0; d < 3; ++d) {
      bohr[a][d] = positions[a][d] * kAngstromToBohr;
      // Tested after scaling, so a finite input that overflows is caught too, and before the
      // distance loop, where a NaN would compare false and pass the limit.
      if (!std::isfinite(bohr[a][d])) return std::unexpected(fmt::format("non-finite coordinate for atom {}", a));
    }
  }
  for (size_t i = 0; i < bohr.size(); ++i)
    for (size_t j = i + 1; j < bohr.size(); ++j) {
      const double dx = bohr[i][0] - bohr[j][0], dy = bohr[i][1] - bohr[j][1], dz = bohr[i][2] - bohr[j][2];
      if (std::sqrt(dx * dx + dy * dy + dz * dz) < kCoincideBohr)
        return std::unexpected(fmt::format("atoms {} and {} coincide", i, j));
    }
  return bohr;
}

double nuclear_repulsion(std::span<const uint8_t> elements, std::span<const Vec3> bohr) {
  double e = 0.0;
  for (size_t i = 0; i < bohr.size(); ++i)
    for (size_t j = i + 1; j < bohr.size(); ++j) {
      const double dx = bohr[i][0] - bohr[j][0], dy = bohr[i][1] - bohr[j][1], dz = bohr[i][2] - bohr[j][2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Each pair counts once, in hartree: two protons 1.4 bohr apart give 1/1.4 ≈ 0.714.
      if (r > 1e-10) e += static_cast<double>(elements[i]) * static_cast<double>(elements[j]) / r;
    }
  return e;
}

std::vector<double> mulliken_charges(std::span<const uint8_t> elements, const Eigen::MatrixXd& p,
                                     const Eigen::MatrixXd& s, std::span<const size_t> function_atom) {
  // The diagonal of PS shares the electrons out among the basis functions. If p counts both spins,
  // its trace is the electron number and the charges of a neutral molecule add up to zero.
  const Eigen::MatrixXd ps = p * s;
  std::vector<double> q(elements.size());
  for (size_t a = 0; a < elements.size(); ++a) q[a] = static_cast<double>(elements[a]);
  for (size_t mu = 0; mu < function_atom.size(); ++mu)
    q[function_atom[mu]] -= ps(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(mu));
  return q;
}

}  // namespace

std::expected<Hf3cResult, std::string> solve_hf3c(std::span<const uint8_t> elements, std::span<const Vec3> positions,
                                                  const Hf3cConfig& config) {
  auto bohr = checked_geometry(elements, positions);
  if (!bohr) return std::unexpected(bohr.error());
  // The molecule is taken as neutral, so the electrons number the sum of the atomic numbers.
  // Orbitals are filled in pairs, which an odd sum does not allow.
  uint64_t n_electrons = 0;
  for (const uint8_t z : elements) n_electrons += z;
  if (n_electrons % 2 != 0)
    return std::unexpected(fmt::format("HF-3c needs an even number of electrons; got {}", n_electrons));

  const auto shells = basis::build_hf3c_basis(elements, *bohr);
  const size_t n = basis::function_count(shells);
  // Must precede build_eri_list, whose result grows with the fourth power of n.
  if (auto ok = integrals::check_eri_memory(n); !ok) return std::unexpected(ok.error());

  const auto [s, t] = overlap_kin::overlap_and_kinetic(shells);
  const Eigen::MatrixXd h = t + nuclear::nuclear_attraction_matrix(shells, elements, *bohr);
  const std::vector<double> eri = integrals::build_eri_list(shells);

  auto guess = scf::atomic_density_guess(shells, elements, s, n_electrons);
  if (!guess) return std::unexpected(guess.error());
  const scf::RhfSettings settings{config.max_scf_iter, 1e-8, 1e-6, config.diis_size, 0.0};
  auto rhf = scf::run_rhf(h, s, eri, n_electrons, settings, std::move(*guess));
  if (!rhf) return std::unexpected(rhf.error());

  Hf3cResult out;
  out.nuclear_repulsion = nuclear_repulsion(elements, *bohr);
  if (config.corrections) {
    out.d3_energy = d3::d3_energy(elements, *bohr);
    out.gcp_energy = gcp::gcp_energy(elements, *bohr);
    out.srb_energy = srb::srb_energy(elements, *bohr);
  }
  const size_t n_occ = n_electrons / 2;
  const size_t m = rhf->orbital_energies.size();
  const auto function_atom = basis::basis_offsets(shells);
  // Excitations are built on converged orbitals and need at least one empty one; otherwise the
  // step is skipped without an error.
  if (config.n_cis_states > 0 && rhf->converged && n_occ < m) {
    const Eigen::MatrixXd a = cis::build_a_matrix(rhf->orbital_energies, rhf->coefficients, eri, n, n_occ);
    auto roots = cis::solve_cis(a, rhf->coefficients, s, function_atom, *bohr, n_occ, m - n_occ,
                                config.n_cis_states);
    if (!roots) return std::unexpected(roots.error());
    out.excitations = std::move(*roots);
  }
  // The energies are read as ascending: 10 electrons fill five orbitals, so the HOMO is entry 4
  // and the LUMO entry 5. With no empty orbital, LUMO and gap are not assigned.
  if (n_electrons >= 2 && n_occ <= m) out.homo_energy = rhf->orbital_energies[n_occ - 1];
  if (n_occ < m) {
    out.lumo_energy = rhf->orbital_energies[n_occ];
    out.gap = *out.lumo_energy - out.homo_energy;
  }
  out.mulliken_charges = mulliken_charges(elements, rhf->density, s, function_atom);
  out.hf_energy = out.nuclear_repulsion + rhf->electronic_energy;
  out.energy = ((out.hf_energy + out.d3_energy) + out.gcp_energy) + out.srb_energy;
  // Moved only now, because the CIS step and the HOMO and LUMO lines read it.
  out.orbital_energies = std::move(rhf->orbital_energies);
  out.scf_iterations = rhf->iterations;
  out.converged = rhf->converged;
  out.n_basis = n;
  out.n_electrons = n_electrons;
  return out;
}

}  // namespace tessanor::hf::api
