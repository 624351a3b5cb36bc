#pragma once
// NMR shieldings on a restricted closed-shell RHF/STO-3G calculation. The
// shieldings are an empirical model, not gauge-including perturbation theory:
// a free-atom diamagnetic term, a point-charge neighbour term and an
// occupied–virtual term built from the SCF orbitals. The route is labelled
// "RHF/GIAO" for continuity with the results' consumers.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform/types.hpp"
#include "qm/scf/scf_loop.hpp"
#include "spectra/nmr/nucleus.hpp"

namespace tessanor::spectra::nmr::giao_nmr {

struct GiaoNmrConfig {
  int32_t charge = 0;
  uint32_t multiplicity = 1;
  uint64_t max_scf_iterations = 100;
  bool allow_basis_fallback = false;
  // Accepted for the Python argument of that name; the two-electron list is
  // always built on the pool, with results independent of the thread count.
  bool use_parallel_eri = false;
};

struct GiaoShielding {
  uint64_t atom_index = 0;
  uint8_t element = 0;
  std::array<std::array<double, 3>, 3> tensor{};  // ppm; diagonal σ
  double isotropic = 0.0;                          // σ, ppm
  double anisotropy = 0.0;                         // always 0 in this model
  double chemical_shift = 0.0;                     // σ_ref − σ, ppm
};

struct GiaoNmrResult {
  std::string nucleus;  // isotope label, "1H"
  uint8_t target_atomic_number = 0;
  std::string method;     // "RHF/GIAO"
  std::string basis_set;  // "STO-3G"
  int32_t charge = 0;
  uint32_t multiplicity = 1;
  bool scf_converged = false;
  uint64_t scf_iterations = 0;
  double total_energy_hartree = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_target_atoms = 0;
  std::vector<double> chemical_shifts;
  std::vector<GiaoShielding> shieldings;  // ascending atom index
  std::vector<uint8_t> fallback_elements;  // input order, repeats kept
  std::vector<std::string> notes;
};

// Preflight (in order: coordinate triples, atoms, one triple per atom,
// iterations, singlet, nucleus text, nucleus present, even electron count,
// basis coverage, enough functions), then the SCF and the shieldings.
std::expected<GiaoNmrResult, std::string> compute_giao_nmr(std::span<const uint8_t> elements,
                                                           std::span<const double> coords_angstrom,
                                                           std::string_view nucleus, const GiaoNmrConfig& config);

// One shielding per atom of the nucleus's element, from the SCF orbitals;
// positions in bohr, `function_atom` the basis's function-to-atom map.
std::vector<GiaoShielding> shieldings_for_nucleus(nmr::Nucleus nucleus, std::span<const uint8_t> elements,
                                                  std::span<const Vec3> positions_bohr, const qm::scf::ScfResult& scf,
                                                  std::span<const size_t> function_atom);

// Elements without explicit STO-3G data in the basis table (which gives them
// only its hydrogen-like fallback shell), input order, repeats kept.
std::vector<uint8_t> fallback_only_elements(std::span<const uint8_t> elements);

// "C(6), H(1)"-style list of the distinct elements, ascending; "Z10" for an
// element without an NMR nucleus.
std::string element_labels(std::span<const uint8_t> elements);

}  // namespace tessanor::spectra::nmr::giao_nmr
