// NMR functions: empirical shifts, proton couplings, line spectra and HOSE
// codes from a SMILES string, and shieldings on an RHF/STO-3G calculation.
#include <fmt/format.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/platform/positions.hpp"
#include "chem/graph/molecule.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/nmr/coupling.hpp"
#include "spectra/nmr/giao_nmr.hpp"
#include "spectra/nmr/hose.hpp"
#include "spectra/nmr/lines.hpp"
#include "spectra/nmr/nucleus.hpp"
#include "spectra/nmr/shifts.hpp"

namespace tessanor::spectra::nmr::shifts {

const python::ClassDef& describe(const ChemicalShift*) {
  using python::attr;
  static const python::ClassDef def{
      "ChemicalShiftPy",
      {attr<&ChemicalShift::atom_index>("atom_index", "int; the atom."), attr<&ChemicalShift::element>("element", "int; its atomic number."),
       attr<&ChemicalShift::shift_ppm>("shift_ppm", "float; chemical shift, ppm."), attr<&ChemicalShift::environment>("environment", "str; the environment rule that gave it."),
       attr<&ChemicalShift::confidence>("confidence", "float; the rule's confidence, 0 to 1.")}};
  return def;
}

const python::ClassDef& describe(const NucleusShiftSeries*) {
  using python::attr;
  static const python::ClassDef def{
      "NucleusShiftSeriesPy",
      {attr<&NucleusShiftSeries::nucleus>("nucleus", "str; isotope label, mass number first (\"7Li\")."), attr<&NucleusShiftSeries::shifts>("shifts", "list[ChemicalShiftPy]; the shifts of that nucleus.")}};
  return def;
}

const python::ClassDef& describe(const NmrShiftResult*) {
  using python::attr;
  static const python::ClassDef def{
      "NmrShiftResultPy",
      {attr<&NmrShiftResult::h_shifts>("h_shifts", "list[ChemicalShiftPy]; ¹H shifts."), attr<&NmrShiftResult::c_shifts>("c_shifts", "list[ChemicalShiftPy]; ¹³C shifts."),
       attr<&NmrShiftResult::f_shifts>("f_shifts", "list[ChemicalShiftPy]; ¹⁹F shifts."), attr<&NmrShiftResult::p_shifts>("p_shifts", "list[ChemicalShiftPy]; ³¹P shifts."),
       attr<&NmrShiftResult::n_shifts>("n_shifts", "list[ChemicalShiftPy]; ¹⁵N shifts."), attr<&NmrShiftResult::b_shifts>("b_shifts", "list[ChemicalShiftPy]; ¹¹B shifts."),
       attr<&NmrShiftResult::si_shifts>("si_shifts", "list[ChemicalShiftPy]; ²⁹Si shifts."), attr<&NmrShiftResult::se_shifts>("se_shifts", "list[ChemicalShiftPy]; ⁷⁷Se shifts."),
       attr<&NmrShiftResult::o_shifts>("o_shifts", "list[ChemicalShiftPy]; ¹⁷O shifts."), attr<&NmrShiftResult::s_shifts>("s_shifts", "list[ChemicalShiftPy]; ³³S shifts."),
       attr<&NmrShiftResult::other_shifts>("other_shifts", "list[NucleusShiftSeriesPy]; one series per other NMR-active nucleus present."), attr<&NmrShiftResult::notes>("notes", "list[str]; caveats.")}};
  return def;
}

}  // namespace tessanor::spectra::nmr::shifts

namespace tessanor::spectra::nmr::coupling {

const python::ClassDef& describe(const JCoupling*) {
  using python::attr;
  static const python::ClassDef def{
      "JCouplingPy",
      {attr<&JCoupling::h1_index>("h1_index", "int; first hydrogen."), attr<&JCoupling::h2_index>("h2_index", "int; second hydrogen."),
       attr<&JCoupling::j_hz>("j_hz", "float; coupling constant, Hz."), attr<&JCoupling::n_bonds>("n_bonds", "int; bonds between them (2 to 5)."),
       attr<&JCoupling::coupling_type>("coupling_type", "str; kind and path, as \"geminal_2J\" or \"vicinal_3J_H-C-C-H\".")}};
  return def;
}

}  // namespace tessanor::spectra::nmr::coupling

namespace tessanor::spectra::nmr::spectrum {

namespace {
// The variant name, symbol first ("H1"), not the isotope label.
PyObject* nucleus_name(const NmrSpectrum& s) { return python::to_python(std::string(s.nucleus.name())); }
}  // namespace

const python::ClassDef& describe(const NmrPeak*) {
  using python::attr;
  static const python::ClassDef def{
      "NmrPeakPy",
      {attr<&NmrPeak::shift_ppm>("shift_ppm", "float; line position, ppm."), attr<&NmrPeak::intensity>("intensity", "float; number of nuclei."),
       attr<&NmrPeak::atom_index>("atom_index", "int; the atom."), attr<&NmrPeak::multiplicity>("multiplicity", "str; first-order multiplet, as \"s\" or \"t (J≈7.0 Hz)\"."),
       attr<&NmrPeak::environment>("environment", "str; the environment rule of the shift (\"sp3_methyl\", ...).")}};
  return def;
}

const python::ClassDef& describe(const NmrSpectrum*) {
  using python::attr;
  static const python::ClassDef def{
      "NmrSpectrumPy",
      {attr<&NmrSpectrum::ppm_axis>("ppm_axis", "list[float]; shift axis, ppm."), attr<&NmrSpectrum::intensities>("intensities", "list[float]; nuclei per ppm."),
       attr<&NmrSpectrum::peaks>("peaks", "list[NmrPeakPy]; the lines."), python::computed<NmrSpectrum, nucleus_name>("nucleus", "str; variant name, symbol first (\"H1\", \"C13\")."),
       attr<&NmrSpectrum::gamma>("gamma", "float; Lorentzian half width, ppm."), attr<&NmrSpectrum::notes>("notes", "list[str]; caveats.")}};
  return def;
}

}  // namespace tessanor::spectra::nmr::spectrum

namespace tessanor::spectra::nmr::giao_nmr {

const python::ClassDef& describe(const GiaoShielding*) {
  using python::attr;
  static const python::ClassDef def{
      "GiaoNmrEntryPy",
      {attr<&GiaoShielding::atom_index>("atom_index", "int; the atom."), attr<&GiaoShielding::element>("element", "int; its atomic number."),
       attr<&GiaoShielding::tensor>("tensor", "list[list[float]]; 3×3 shielding tensor, ppm (isotropic)."), attr<&GiaoShielding::isotropic>("isotropic", "float; isotropic shielding, ppm."),
       attr<&GiaoShielding::anisotropy>("anisotropy", "float; shielding anisotropy, ppm (always 0)."), attr<&GiaoShielding::chemical_shift>("chemical_shift", "float; shift against the model's reference, ppm.")}};
  return def;
}

const python::ClassDef& describe(const GiaoNmrResult*) {
  using python::attr;
  static const python::ClassDef def{
      "GiaoNmrResultPy",
      {attr<&GiaoNmrResult::nucleus>("nucleus", "str; isotope label, mass number first (\"1H\")."), attr<&GiaoNmrResult::target_atomic_number>("target_atomic_number", "int; atomic number of the observed element."),
       attr<&GiaoNmrResult::method>("method", "str; \"RHF/GIAO\" (an empirical model, see giao_nmr)."), attr<&GiaoNmrResult::basis_set>("basis_set", "str; \"STO-3G\"."),
       attr<&GiaoNmrResult::charge>("charge", "int; total charge."), attr<&GiaoNmrResult::multiplicity>("multiplicity", "int; spin multiplicity."),
       attr<&GiaoNmrResult::scf_converged>("scf_converged", "bool; whether the RHF converged."), attr<&GiaoNmrResult::scf_iterations>("scf_iterations", "int; SCF iterations run."),
       attr<&GiaoNmrResult::total_energy_hartree>("total_energy_hartree", "float; RHF total energy, hartree."),
       attr<&GiaoNmrResult::n_basis>("n_basis", "int; basis functions."), attr<&GiaoNmrResult::n_target_atoms>("n_target_atoms", "int; atoms of the observed element."),
       attr<&GiaoNmrResult::chemical_shifts>("chemical_shifts", "list[float]; shift per observed atom, ppm."), attr<&GiaoNmrResult::shieldings>("shieldings", "list[GiaoNmrEntryPy]; one entry per observed atom."),
       attr<&GiaoNmrResult::fallback_elements>("fallback_elements", "list[int]; elements given the hydrogen-like fallback shell."), attr<&GiaoNmrResult::notes>("notes", "list[str]; caveats.")}};
  return def;
}

}  // namespace tessanor::spectra::nmr::giao_nmr

namespace tessanor::python::nmr {
namespace {

namespace core = tessanor::spectra::nmr;

constexpr uint64_t kMaxSpectrumPoints = 1'000'000;
// Every code holds max_radius separators, so the radius is memory.
constexpr uint64_t kMaxHoseRadius = 1000;

Molecule parse(const std::string& smiles) { return unwrap(Molecule::from_smiles(smiles)); }

// Optional geometry of the SMILES functions: None or an empty list is none;
// any other list must come in whole, finite triples.
std::vector<Vec3> optional_positions(const Call& c, size_t i) {
  const auto given = c.get_optional<Coords>(i);
  if (!given) return {};
  const std::vector<double>& flat = given->values;
  if (flat.size() % 3 != 0) throw value_error("coords length must be a multiple of 3");
  require_finite_coords(flat);
  return tessanor::base::platform::flat_to_positions(flat);
}

// A geometry given with a SMILES places every atom of it, or the couplings
// would silently fall back to the rule without coordinates.
void require_one_position_per_atom(const Molecule& molecule, std::span<const Vec3> positions) {
  if (!positions.empty())
    require_coords_length(3 * positions.size(), molecule.graph.atom_count(), CoordsText::kThreeTimesAtoms);
}

// A charge that leaves no electron gives the SCF nothing to occupy and the
// method's preflight a negative orbital count. An odd count, and an empty
// element list, are the method's own refusals.
void require_electrons(std::span<const uint8_t> elements, int32_t charge) {
  int64_t nuclear = 0;
  for (const uint8_t z : elements) nuclear += z;
  if (!elements.empty() && int64_t{charge} >= nuclear)
    throw value_error(
        fmt::format("charge must be < {} (the sum of the element numbers), got {}", nuclear, charge));
}

constexpr char kNmrShifts[] = "nmr_shifts(smiles)";
constexpr char kNmrShiftsDoc[] =
    "Predict empirical chemical shifts of every NMR-active atom, one series per nucleus.\n"
    "\n"
    "Coarse additive rules from the bonding graph, for screening.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    NmrShiftResultPy\n"
    "\n"
    "Raises:\n"
    "    RuntimeError: a SMILES the reader refuses.";
PyObject* nmr_shifts(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(without_gil([&] { return core::shifts::predict_all_shifts(parse(smiles)); }));
}

constexpr char kNmrShiftsForNucleus[] = "nmr_shifts_for_nucleus(smiles, nucleus)";
constexpr char kNmrShiftsForNucleusDoc[] =
    "Predict empirical chemical shifts of the atoms observed through one nucleus.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    nucleus (str): isotope label in either order (\"13C\" or \"C13\"), any case, or an English\n"
    "        element name.\n"
    "\n"
    "Returns:\n"
    "    list[ChemicalShiftPy]\n"
    "\n"
    "Raises:\n"
    "    RuntimeError: a SMILES the reader refuses or an unknown nucleus.";
PyObject* nmr_shifts_for_nucleus(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto nucleus_text = c.get<std::string>(1);
  const Molecule molecule = parse(smiles);
  const auto nucleus = unwrap(core::Nucleus::from_str(nucleus_text));
  return wrap_list(without_gil([&] { return core::shifts::predict_shifts_for_nucleus(molecule, nucleus); }));
}

constexpr char kGiaoNmr[] =
    "giao_nmr(elements, coords, nucleus=\"1H\", charge=0, multiplicity=1, max_scf_iter=100, "
    "allow_basis_fallback=False, use_parallel_eri=False)";
constexpr char kGiaoNmrDoc[] =
    "NMR shieldings from an empirical model on RHF/STO-3G orbitals (labelled RHF/GIAO).\n"
    "\n"
    "Not gauge-including perturbation theory: its shifts carry no chemical information.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    nucleus (str): the observed nucleus, as for `nmr_shifts_for_nucleus`.\n"
    "    charge (int): total charge; must leave at least one electron.\n"
    "    multiplicity (int): spin multiplicity; only 1 (closed shell) runs.\n"
    "    max_scf_iter (int): SCF iteration limit.\n"
    "    allow_basis_fallback (bool): accept elements without STO-3G data (one hydrogen-like shell).\n"
    "    use_parallel_eri (bool): build the two-electron integrals on the worker pool.\n"
    "\n"
    "Returns:\n"
    "    GiaoNmrResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron.\n"
    "    RuntimeError: refused by the preflight (open shell, nucleus absent, basis not covered, too few\n"
    "        basis functions) or an unknown nucleus.";
PyObject* giao_nmr(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto nucleus = c.get_or<std::string>(2, "1H");
  tessanor::spectra::nmr::giao_nmr::GiaoNmrConfig config;
  config.charge = c.get_or<int32_t>(3, 0);
  config.multiplicity = c.get_or<uint32_t>(4, 1);
  config.max_scf_iterations = c.get_or<uint64_t>(5, 100);
  config.allow_basis_fallback = c.get_or<bool>(6, false);
  config.use_parallel_eri = c.get_or<bool>(7, false);
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  require_electrons(elements, config.charge);
  return wrap(unwrap(without_gil([&] {
    return tessanor::spectra::nmr::giao_nmr::compute_giao_nmr(elements, coords, nucleus, config);
  })));
}

constexpr char kNmrCouplings[] = "nmr_couplings(smiles, coords=...)";
constexpr char kNmrCouplingsDoc[] =
    "Estimate H-H J couplings two to five bonds apart (Karplus with coordinates).\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float] or None): flat coordinates in Å of the molecule as `parse` builds it;\n"
    "        omitted, None or empty (no atom placed), fixed values replace the Karplus curve.\n"
    "\n"
    "Returns:\n"
    "    list[JCouplingPy]\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that do not cut into triples or do not place every atom, or a coordinate\n"
    "        that is not finite or beyond ±1e9 Å.\n"
    "    RuntimeError: a SMILES the reader refuses.";
PyObject* nmr_couplings(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto positions = optional_positions(c, 1);
  const Molecule molecule = without_gil([&] { return parse(smiles); });
  require_one_position_per_atom(molecule, positions);
  return wrap_list(without_gil([&] { return core::coupling::predict_j_couplings(molecule, positions); }));
}

constexpr char kNmrSpectrum[] =
    "nmr_spectrum(smiles, coords=..., nucleus=\"1H\", gamma=0.02, ppm_min=0.0, ppm_max=12.0, n_points=1000)";
constexpr char kNmrSpectrumDoc[] =
    "Simulate a first-order 1D NMR spectrum with Lorentzian broadening.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float] or None): flat coordinates in Å for the couplings, as in `nmr_couplings`.\n"
    "    nucleus (str): the observed nucleus, as for `nmr_shifts_for_nucleus`.\n"
    "    gamma (float): Lorentzian half width, ppm. At or below 1e-6 (zero or negative included) the\n"
    "        nucleus's default line width is used (0.0025 ppm for 1H), which the result's `gamma` reports.\n"
    "    ppm_min (float): last axis point, ppm.\n"
    "    ppm_max (float): first axis point, ppm; the axis runs from ppm_max to ppm_min, so a ppm_max\n"
    "        below ppm_min gives an ascending axis.\n"
    "    n_points (int): number of axis points, 2 to 1000000 (0 and 1 give 2).\n"
    "\n"
    "Returns:\n"
    "    NmrSpectrumPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a gamma or bound that is not finite, too many points, or coords as for `nmr_couplings`.\n"
    "    RuntimeError: a SMILES the reader refuses or an unknown nucleus.";
PyObject* nmr_spectrum(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto positions = optional_positions(c, 1);
  const auto nucleus = c.get_or<std::string>(2, "1H");
  const auto gamma = c.get_or<double>(3, 0.02);
  const auto ppm_min = c.get_or<double>(4, 0.0);
  const auto ppm_max = c.get_or<double>(5, 12.0);
  const auto n_points = c.get_or<uint64_t>(6, 1000);
  require_at_most(n_points, kMaxSpectrumPoints, "n_points");
  require_finite(gamma, "gamma");
  require_finite(ppm_min, "ppm_min");
  require_finite(ppm_max, "ppm_max");
  const Molecule molecule = without_gil([&] { return parse(smiles); });
  require_one_position_per_atom(molecule, positions);
  return wrap(unwrap(without_gil([&] {
    return core::spectrum_from_molecule(molecule, positions, nucleus, gamma, ppm_min, ppm_max, n_points);
  })));
}

constexpr char kHoseCodes[] = "hose_codes(smiles, max_radius=2)";
constexpr char kHoseCodesDoc[] =
    "HOSE-style neighbourhood codes of every atom.\n"
    "\n"
    "A simplified variant: each sphere is a set of tokens without counts, branches or ring ranking.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    max_radius (int): number of spheres, at most 1000.\n"
    "\n"
    "Returns:\n"
    "    list[tuple[int, int, str]]: (atom index, atomic number, code) per atom.\n"
    "\n"
    "Raises:\n"
    "    ValueError: a max_radius above 1000.\n"
    "    RuntimeError: a SMILES the reader refuses.";
PyObject* hose_codes(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto max_radius = c.get_or<uint64_t>(1, 2);
  require_at_most(max_radius, kMaxHoseRadius, "max_radius");
  std::vector<std::tuple<uint64_t, uint8_t, std::string>> out;
  for (auto& code : without_gil([&] { return core::hose::hose_codes(parse(smiles), max_radius); }))
    out.emplace_back(code.atom_index, code.element, std::move(code.code));
  return to_python(out);
}

}  // namespace

void register_nmr(PyObject* m) {
  add_function(m, function<kNmrShifts, nmr_shifts>(kNmrShiftsDoc));
  add_function(m, function<kNmrShiftsForNucleus, nmr_shifts_for_nucleus>(kNmrShiftsForNucleusDoc));
  add_function(m, function<kGiaoNmr, giao_nmr>(kGiaoNmrDoc));
  add_function(m, function<kNmrCouplings, nmr_couplings>(kNmrCouplingsDoc));
  add_function(m, function<kNmrSpectrum, nmr_spectrum>(kNmrSpectrumDoc));
  add_function(m, function<kHoseCodes, hose_codes>(kHoseCodesDoc));
  add_class<core::shifts::ChemicalShift>(m);
  add_class<core::shifts::NucleusShiftSeries>(m);
  add_class<core::shifts::NmrShiftResult>(m);
  add_class<core::coupling::JCoupling>(m);
  add_class<core::spectrum::NmrPeak>(m);
  add_class<core::spectrum::NmrSpectrum>(m);
  add_class<tessanor::spectra::nmr::giao_nmr::GiaoShielding>(m);
  add_class<tessanor::spectra::nmr::giao_nmr::GiaoNmrResult>(m);
}

}  // namespace tessanor::python::nmr
