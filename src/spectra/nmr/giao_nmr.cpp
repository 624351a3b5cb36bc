#include "spectra/nmr/giao_nmr.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/platform/interrupt.hpp"
#include "base/platform/positions.hpp"
#include "qm/scf/basis.hpp"

namespace tessanor::spectra::nmr::giao_nmr {
namespace {

using nmr::Nucleus;

// Free-atom diamagnetic shielding (ppm) for Z = 1–17 (no entry for Ne);
// 17·Z beyond the table.
double sigma_dia(uint8_t z) {
  static constexpr std::array<double, 18> kTable{0.0,   17.75, 59.93, 97.0,  140.0, 185.0, 260.7, 325.5,  398.0,
                                                 479.0, 0.0,   610.0, 690.0, 780.0, 872.0, 993.0, 1118.0, 1253.0};
  if (z >= 1 && z <= 17 && z != 10) return kTable[z];
  return 17.0 * static_cast<double>(z);
}

// Reference shielding (ppm) of the observed nucleus.
double sigma_ref(Nucleus n) {
  switch (n.value()) {
    case Nucleus::H1:
    case Nucleus::H2:
    case Nucleus::H3: return 31.7;
    case Nucleus::B10:
    case Nucleus::B11: return 105.0;
    case Nucleus::C13: return 188.0;
    case Nucleus::N14:
    case Nucleus::N15: return 244.0;
    case Nucleus::O17: return 324.0;
    case Nucleus::F19:
    case Nucleus::P31: return 328.0;
    case Nucleus::Si29: return 420.0;
    case Nucleus::S33: return 1000.0;
    case Nucleus::Se77: return 860.0;
    case Nucleus::He3: return 50.9405;
    case Nucleus::Li6:
    case Nucleus::Li7: return 82.45;
    case Nucleus::Be9: return 119.0;
    case Nucleus::Na23: return 518.5;
    case Nucleus::Mg25: return 586.5;
    case Nucleus::Al27: return 663.0;
    case Nucleus::Cl35:
    case Nucleus::Cl37: return 1065.05;
    default: return 17.0 * static_cast<double>(n.atomic_number()) * 0.85;
  }
}

std::vector<std::string> run_notes(Nucleus nucleus, const qm::scf::ScfResult& scf, std::span<const uint8_t> fallback) {
  std::vector<std::string> notes{fmt::format("GIAO NMR for {} via the public SCF route (RHF/STO-3G).",
                                             nucleus.display_name())};
  notes.push_back(scf.converged
                      ? fmt::format("SCF converged in {} iterations with total energy {:.6f} Hartree.",
                                    scf.scf_iterations, scf.total_energy)
                      : fmt::format("SCF did not reach the requested threshold after {} iterations; treat the returned "
                                    "shieldings as screening-level only.",
                                    scf.scf_iterations));
  notes.push_back(fallback.empty()
                      ? std::string("All elements in this system use explicit STO-3G basis data in the current SCF path.")
                      : fmt::format("Fallback basis enabled for {}. Heavy-element shieldings are qualitative in this mode.",
                                    element_labels(fallback)));
  if (nucleus.is_quadrupolar())
    notes.emplace_back(
        "Quadrupolar nucleus selected: this API returns isotropic shieldings and chemical shifts only; "
        "relaxation-driven broadening still needs experimental lineshape modeling.");
  if (!(nucleus == Nucleus::H1) && !(nucleus == Nucleus::C13))
    notes.emplace_back(
        "Non-1H/13C nuclei remain sensitive to the reference shielding and basis choice; benchmark the target family "
        "before quantitative use.");
  return notes;
}

}  // namespace

std::vector<uint8_t> fallback_only_elements(std::span<const uint8_t> elements) {
  std::vector<uint8_t> out;
  // Explicit or fallback is the basis table's own answer.
  for (const uint8_t z : elements)
    if (!qm::scf::basis::has_sto3g_entry(z)) out.push_back(z);
  return out;
}

std::string element_labels(std::span<const uint8_t> elements) {
  std::vector<uint8_t> distinct(elements.begin(), elements.end());
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::vector<std::string> labels;
  for (const uint8_t z : distinct) {
    const auto n = Nucleus::default_for_element(z);
    labels.push_back(n ? fmt::format("{}({})", n->element_symbol(), z) : fmt::format("Z{}", z));
  }
  return fmt::format("{}", fmt::join(labels, ", "));
}

std::vector<GiaoShielding> shieldings_for_nucleus(Nucleus nucleus, std::span<const uint8_t> elements,
                                                  std::span<const Vec3> positions_bohr, const qm::scf::ScfResult& scf,
                                                  std::span<const size_t> function_atom) {
  const uint8_t zt = nucleus.atomic_number();
  const double reference = sigma_ref(nucleus);
  const auto& c = scf.coefficients;
  const auto n_rows = static_cast<size_t>(c.rows());
  // Canonical orthogonalisation may keep m < n_basis orbitals: the virtual
  // range ends at the orbitals the SCF returned.
  const size_t n_orb = std::min<size_t>(static_cast<size_t>(c.cols()), scf.orbital_energies.size());
  const size_t n_occ = std::min<size_t>(scf.n_electrons / 2, n_orb);
  const Eigen::MatrixXd sc = scf.overlap * c;
  const auto& e = scf.orbital_energies;
  std::vector<GiaoShielding> out;
  for (size_t t = 0; t < elements.size() && t < positions_bohr.size(); ++t) {
    if (elements[t] != zt) continue;
    base::platform::check_interrupt();
    double neighbour = 0.0;
    for (size_t j = 0; j < elements.size() && j < positions_bohr.size(); ++j) {
      if (j == t) continue;
      const double dx = positions_bohr[t][0] - positions_bohr[j][0], dy = positions_bohr[t][1] - positions_bohr[j][1],
                   dz = positions_bohr[t][2] - positions_bohr[j][2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      if (r > 1e-10) neighbour += 0.1 * static_cast<double>(elements[j]) / (r * r);
    }
    std::vector<size_t> own;
    for (size_t mu = 0; mu < function_atom.size() && mu < n_rows; ++mu)
      if (function_atom[mu] == t) own.push_back(mu);
    double p = 0.0;
    if (scf.n_electrons >= 2) {
      for (size_t o = 0; o < n_occ; ++o)
        for (size_t v = n_occ; v < n_orb; ++v) {
          const double gap = e[v] - e[o];
          if (std::abs(gap) < 1e-10) continue;
          double m = 0.0;
          for (const size_t mu : own) m += c(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(o)) *
                                           sc(static_cast<Eigen::Index>(mu), static_cast<Eigen::Index>(v));
          p -= m * m / gap;
        }
    }
    const double sigma = sigma_dia(zt) - neighbour + 100.0 * p;
    GiaoShielding s{t, zt, {}, sigma, 0.0, reference - sigma};
    for (size_t k = 0; k < 3; ++k) s.tensor[k][k] = sigma;
    out.push_back(s);
  }
  return out;
}

std::expected<GiaoNmrResult, std::string> compute_giao_nmr(std::span<const uint8_t> elements,
                                                           std::span<const double> coords_angstrom,
                                                           std::string_view nucleus_text, const GiaoNmrConfig& config) {
  if (coords_angstrom.size() % 3 != 0)
    return std::unexpected(fmt::format("GIAO NMR requires coordinates in groups of three; got {} values.",
                                       coords_angstrom.size()));
  const std::vector<Vec3> positions = base::platform::flat_to_positions(coords_angstrom);
  if (elements.empty()) return std::unexpected(std::string("GIAO NMR requires at least one atom."));
  if (elements.size() != positions.size())
    return std::unexpected(
        fmt::format("GIAO NMR requires one 3D coordinate per atom; got {} elements and {} positions.",
                    elements.size(), positions.size()));
  if (config.max_scf_iterations == 0)
    return std::unexpected(std::string("GIAO NMR requires max_scf_iterations > 0."));
  if (config.multiplicity != 1)
    return std::unexpected(fmt::format(
        "The public GIAO NMR API currently supports singlet closed-shell systems only; got multiplicity {}.",
        config.multiplicity));
  const auto nucleus = Nucleus::from_str(nucleus_text);
  if (!nucleus) return std::unexpected(nucleus.error());
  const uint8_t target = nucleus->atomic_number();
  if (std::find(elements.begin(), elements.end(), target) == elements.end())
    return std::unexpected(
        fmt::format("Requested nucleus {} is not present in the provided element list.", nucleus->label()));

  const auto molecule = qm::scf::QmMolecule::create(elements, positions, config.charge);
  // 64 bits: the sum of up to 2^64 element numbers minus a 32-bit charge
  // cannot wrap for any list that fits in memory.
  int64_t n_electrons = -static_cast<int64_t>(config.charge);
  for (const uint8_t z : elements) n_electrons += z;
  if (n_electrons % 2 != 0)
    return std::unexpected(fmt::format(
        "The public GIAO NMR API currently supports even-electron closed-shell systems only; got {} electrons.",
        n_electrons));
  const auto fallback = fallback_only_elements(elements);
  if (!fallback.empty() && !config.allow_basis_fallback)
    return std::unexpected(fmt::format(
        "The public GIAO NMR SCF route only has explicit STO-3G basis data for {}. This system includes "
        "fallback-only elements: {}. Re-run with GiaoNmrConfig.allow_basis_fallback=true for a screening-only "
        "attempt.",
        element_labels(qm::scf::basis::sto3g_table_elements()), element_labels(fallback)));
  const auto basis = qm::scf::basis::build_sto3g_basis(molecule.elements, molecule.positions);
  const int64_t n_occ = n_electrons / 2;
  if (n_occ < 0 || static_cast<uint64_t>(n_occ) > basis.n_basis)
    return std::unexpected(fmt::format(
        "GIAO NMR preflight failed for {}: STO-3G supplies {} basis functions for {} occupied orbitals. This usually "
        "means one or more elements only have the hydrogen-like fallback basis in the current SCF path.",
        nucleus->label(), basis.n_basis, n_occ));

  qm::scf::ScfConfig scf_config;
  scf_config.max_iterations = config.max_scf_iterations;
  scf_config.energy_threshold = 1e-8;
  scf_config.commutator_threshold = 1e-6;
  scf_config.diis_size = 8;
  scf_config.level_shift = 0.0;
  scf_config.damping = 0.0;
  auto scf = qm::scf::scf_loop::run_scf(molecule, scf_config);
  if (!scf) return std::unexpected(std::move(scf.error()));

  GiaoNmrResult result;
  result.nucleus = nucleus->label();
  result.target_atomic_number = target;
  result.method = "RHF/GIAO";
  result.basis_set = "STO-3G";
  result.charge = config.charge;
  result.multiplicity = 1;
  result.scf_converged = scf->converged;
  result.scf_iterations = scf->scf_iterations;
  result.total_energy_hartree = scf->total_energy;
  result.n_basis = basis.n_basis;
  result.shieldings = shieldings_for_nucleus(*nucleus, molecule.elements, molecule.positions, *scf, basis.function_atom);
  result.n_target_atoms = result.shieldings.size();
  for (const auto& s : result.shieldings) result.chemical_shifts.push_back(s.chemical_shift);
  result.notes = run_notes(*nucleus, *scf, fallback);
  result.fallback_elements = fallback;
  return result;
}

}  // namespace tessanor::spectra::nmr::giao_nmr
