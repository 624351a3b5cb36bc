// Vibrational analysis and IR spectrum functions (placed by the spectroscopy
// registration, after `stda_uvvis`) and the mobile-block Hessian of tessanor.beta.
#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "chem/rings/sssr.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "spectra/ir/hessian.hpp"
#include "spectra/mbh/mbh.hpp"

namespace tessanor::spectra::ir::vibrations {

const python::ClassDef& describe(const VibrationalMode*) {
  using python::attr;
  static const python::ClassDef def{
      "VibrationalModePy",
      {attr<&VibrationalMode::frequency_cm1>("frequency_cm1"), attr<&VibrationalMode::ir_intensity>("ir_intensity"),
       attr<&VibrationalMode::displacement>("displacement"), attr<&VibrationalMode::is_real>("is_real")}};
  return def;
}

// `elements` stays in the record for the spectrum; Python does not see it.
const python::ClassDef& describe(const VibrationalAnalysis*) {
  using python::attr;
  static const python::ClassDef def{
      "VibrationalAnalysisPy",
      {attr<&VibrationalAnalysis::n_atoms>("n_atoms"), attr<&VibrationalAnalysis::modes>("modes"),
       attr<&VibrationalAnalysis::n_real_modes>("n_real_modes"), attr<&VibrationalAnalysis::zpve_ev>("zpve_ev"),
       attr<&VibrationalAnalysis::method>("method"), attr<&VibrationalAnalysis::notes>("notes")}};
  return def;
}

// The band label stays in the core record.
const python::ClassDef& describe(const IrPeak*) {
  using python::attr;
  static const python::ClassDef def{"IrPeakPy",
                                    {attr<&IrPeak::frequency_cm1>("frequency_cm1"),
                                     attr<&IrPeak::ir_intensity>("ir_intensity"), attr<&IrPeak::mode_index>("mode_index")}};
  return def;
}

const python::ClassDef& describe(const IrSpectrum*) {
  using python::attr;
  static const python::ClassDef def{
      "IrSpectrumPy",
      {attr<&IrSpectrum::wavenumbers>("wavenumbers"), attr<&IrSpectrum::intensities>("intensities"),
       attr<&IrSpectrum::peaks>("peaks"), attr<&IrSpectrum::gamma>("gamma"), attr<&IrSpectrum::notes>("notes")}};
  return def;
}

}  // namespace tessanor::spectra::ir::vibrations

namespace tessanor::spectra::mbh {

const python::ClassDef& describe(const MbhResult*) {
  using python::attr;
  static const python::ClassDef def{
      "MbhResultPy",
      {attr<&MbhResult::frequencies>("frequencies"), attr<&MbhResult::n_blocks>("n_blocks"),
       attr<&MbhResult::n_flexible>("n_flexible"), attr<&MbhResult::n_dof_reduced>("n_dof_reduced"),
       attr<&MbhResult::n_dof_full>("n_dof_full"), attr<&MbhResult::speedup>("speedup")}};
  return def;
}

}  // namespace tessanor::spectra::mbh

namespace tessanor::python::spectroscopy {

namespace vib = tessanor::spectra::ir::vibrations;

namespace {

constexpr uint64_t kMaxIrPoints = 1000000;

void check_coords(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  require_coords_length(coords.size(), elements.size(), CoordsText::kElementsLenTimes3);
  require_known_elements(elements);
  require_finite_coords(coords);
}

bool is_uff(std::string_view method) {
  if (method.size() != 3) return false;
  for (size_t i = 0; i < 3; ++i)
    if ((method[i] | 0x20) != "uff"[i]) return false;
  return true;
}

vib::VibrationalAnalysis run_analysis(const std::vector<uint8_t>& elements, const std::vector<double>& coords,
                                      const std::string& method, std::optional<double> step,
                                      const std::optional<std::string>& smiles, const char* uff_needs_smiles) {
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  if (is_uff(method)) {
    if (!smiles) throw value_error(uff_needs_smiles);
    // The SMILES gives the force field, the elements the masses.
    require_elements_match_smiles(*smiles, elements);
    return unwrap(without_gil([&] {
      return tessanor::compute_vibrational_analysis_uff(*smiles, elements, positions, step);
    }));
  }
  // A method name outside the table is the caller's argument.
  unwrap(tessanor::spectra::ir::energy_hessian_method(method), PyExc_ValueError);
  return unwrap(without_gil([&] {
    return tessanor::spectra::ir::compute_vibrational_analysis(elements, positions, method, step);
  }));
}

constexpr char kVibrationalAnalysis[] = "vibrational_analysis(elements, coords, method=\"eht\", step_size=None, smiles=None)";
PyObject* vibrational_analysis(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto method = c.get_or<std::string>(2, "eht");
  const auto step = c.get_optional<double>(3);
  const auto smiles = c.get_optional<std::string>(4);
  check_coords(elements, coords);
  return wrap(run_analysis(elements, coords, method, step, smiles, "UFF vibrational analysis requires smiles=..."));
}

constexpr char kIrSpectrum[] =
    "ir_spectrum(elements, coords, method=\"eht\", gamma=15.0, wn_min=400.0, wn_max=4000.0, n_points=1000, "
    "step_size=None, smiles=None)";
PyObject* ir_spectrum(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto method = c.get_or<std::string>(2, "eht");
  const double gamma = c.get_or<double>(3, 15.0);
  const double wn_min = c.get_or<double>(4, 400.0);
  const double wn_max = c.get_or<double>(5, 4000.0);
  const uint64_t n_points = c.get_or<uint64_t>(6, 1000);
  const auto step = c.get_optional<double>(7);
  const auto smiles = c.get_optional<std::string>(8);
  check_coords(elements, coords);
  require_finite(gamma, "gamma");
  require_finite(wn_min, "wn_min");
  require_finite(wn_max, "wn_max");
  if (n_points > kMaxIrPoints)
    throw value_error(fmt::format("n_points must be at most {}, got {}", kMaxIrPoints, n_points));
  const auto analysis = run_analysis(elements, coords, method, step, smiles, "UFF IR spectrum requires smiles=...");
  return wrap(vib::compute_ir_spectrum(analysis, static_cast<size_t>(n_points), gamma, wn_min, wn_max));
}

}  // namespace

void register_vibration_functions(PyObject* m) {
  add_function(m, function<kVibrationalAnalysis, vibrational_analysis>());
  add_function(m, function<kIrSpectrum, ir_spectrum>());
}

void register_vibration_classes(PyObject* m) {
  add_class<vib::VibrationalMode>(m);
  add_class<vib::VibrationalAnalysis>(m);
  add_class<vib::IrPeak>(m);
  add_class<vib::IrSpectrum>(m);
}

}  // namespace tessanor::python::spectroscopy

namespace tessanor::python::beta {

namespace {

constexpr char kMbhFrequencies[] = "mbh_frequencies(elements, coords, smiles, fd_step=0.005)";
constexpr char kMbhFrequenciesDoc[] =
    "Compute MBH vibrational frequencies using UFF energy.\n\nArgs:\n    elements (list[int]): Atomic numbers.\n    "
    "coords (list[float]): Flat coordinates in \xC3\x85.\n    smiles (str): SMILES string for topology (ring detection "
    "and force field).\n    fd_step (float, default 0.005): Finite difference step in \xC3\x85.\n\nReturns:\n    "
    "MbhResultPy";
PyObject* mbh_frequencies(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto smiles = c.get<std::string>(2);
  const double fd_step = c.get_or<double>(3, 0.005);
  spectroscopy::check_coords(elements, coords);
  require_elements_match_smiles(smiles, elements);
  // One parse gives both the rings and the force field.
  auto molecule = unwrap(Molecule::from_smiles(smiles));
  const auto sssr = tessanor::chem::rings::sssr::find_sssr(molecule.graph);
  std::vector<std::vector<size_t>> rings;
  rings.reserve(sssr.rings.size());
  for (const auto& ring : sssr.rings) rings.push_back(ring.atoms);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  return wrap(unwrap(without_gil([&] {
    return tessanor::spectra::mbh::compute_mbh_frequencies(elements, positions, rings, molecule, fd_step);
  })));
}

}  // namespace

void register_mbh(PyObject* m) {
  add_class<tessanor::spectra::mbh::MbhResult>(m);
  add_function(m, function<kMbhFrequencies, mbh_frequencies>(kMbhFrequenciesDoc));
}

}  // namespace tessanor::python::beta
