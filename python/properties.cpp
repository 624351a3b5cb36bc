// Single molecular properties: Gasteiger charges, the EHT dipole and density
// of states, RMSD after superposition (`sasa` lives in properties_sasa.cpp).
#include <fmt/format.h>

#include "base/platform/numfmt.hpp"
#include "base/platform/positions.hpp"
#include "chem/charges/charges.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "geometry/alignment/kabsch.hpp"
#include "properties/dipole/dipole.hpp"
#include "properties/dos/dos.hpp"
#include "qm/eht/solver.hpp"
#include "registry.hpp"

namespace tessanor::chem::charges::gasteiger {

namespace {
std::string charge_repr(const ChargeResult& r) {
  return fmt::format("ChargeResult(n_atoms={}, total_charge={}, iterations={}, converged={})", r.charges.size(),
                     tessanor::base::platform::fixed(r.total_charge, 4), r.iterations, tessanor::base::platform::boolean(r.converged));
}
}  // namespace

const python::ClassDef& describe(const ChargeResult*) {
  using python::attr;
  static const python::ClassDef def{"ChargeResultPy",
                                    {attr<&ChargeResult::charges>("charges"),
                                     attr<&ChargeResult::iterations>("iterations"),
                                     attr<&ChargeResult::total_charge>("total_charge"),
                                     attr<&ChargeResult::converged>("converged")},
                                    python::repr<ChargeResult, charge_repr>()};
  return def;
}

}  // namespace tessanor::chem::charges::gasteiger

namespace tessanor::properties::dipole {

namespace {
std::string dipole_repr(const DipoleResult& r) {
  return fmt::format("DipoleResult({} {}, decomposed={})", tessanor::base::platform::fixed(r.magnitude, 3), r.unit,
                     tessanor::base::platform::boolean(r.nuclear_dipole.has_value()));
}
}  // namespace

const python::ClassDef& describe(const DipoleResult*) {
  using python::attr;
  static const python::ClassDef def{"DipoleResultPy",
                                    {attr<&DipoleResult::vector>("vector"), attr<&DipoleResult::magnitude>("magnitude"),
                                     attr<&DipoleResult::unit>("unit"),
                                     attr<&DipoleResult::nuclear_dipole>("nuclear_dipole"),
                                     attr<&DipoleResult::electronic_dipole>("electronic_dipole")},
                                    python::repr<DipoleResult, dipole_repr>()};
  return def;
}

}  // namespace tessanor::properties::dipole

namespace tessanor::properties::dos {

namespace {
std::string dos_repr(const DosResult& r) {
  return fmt::format("DosResult(n_points={}, sigma={} eV)", r.energies.size(), tessanor::base::platform::fixed(r.sigma, 2));
}
}  // namespace

const python::ClassDef& describe(const DosResult*) {
  using python::attr;
  static const python::ClassDef def{"DosResultPy",
                                    {attr<&DosResult::energies>("energies"), attr<&DosResult::total_dos>("total_dos"),
                                     attr<&DosResult::sigma>("sigma")},
                                    python::repr<DosResult, dos_repr>()};
  return def;
}

}  // namespace tessanor::properties::dos

namespace tessanor::python::properties {

struct AlignmentResultPy {
  double rmsd = 0.0;
  std::vector<double> aligned_coords;
};

std::string alignment_repr(const AlignmentResultPy& r) {
  return "AlignmentResult(rmsd=" + tessanor::base::platform::fixed(r.rmsd, 4) + " Å)";
}

const ClassDef& describe(const AlignmentResultPy*) {
  static const ClassDef def{"AlignmentResultPy",
                            {attr<&AlignmentResultPy::rmsd>("rmsd"),
                             attr<&AlignmentResultPy::aligned_coords>("aligned_coords")},
                            repr<AlignmentResultPy, alignment_repr>()};
  return def;
}

namespace {

using tessanor::chem::charges::gasteiger::ChargeResult;

constexpr char kCharges[] = "charges(smiles)";
PyObject* charges(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(tessanor::chem::charges::compute_charges(smiles)));
}

constexpr char kDipole[] = "dipole(elements, coords)";
PyObject* dipole(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  const auto eht = unwrap(without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions); }));
  return wrap(tessanor::properties::dipole::compute_dipole(elements, positions, eht));
}

// The signature shows "..." for e_min: the default −30.0 is applied here.
constexpr char kDos[] = "dos(elements, coords, sigma=0.3, e_min=..., e_max=5.0, n_points=500)";
PyObject* dos(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double sigma = c.get_or<double>(2, 0.3);
  const double e_min = c.get_or<double>(3, -30.0);
  const double e_max = c.get_or<double>(4, 5.0);
  const uint64_t n_points = c.get_or<uint64_t>(5, 500);
  const auto positions = checked_positions(elements, coords, CoordsText::kLenElements);
  unwrap(tessanor::properties::dos::check_arguments(sigma, n_points), PyExc_ValueError);
  require_finite(e_min, "e_min");
  require_finite(e_max, "e_max");
  const auto eht = unwrap(without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions); }));
  const size_t m = std::min(eht.energies.size(), eht.coefficients.size());
  return wrap(without_gil([&] {
    return tessanor::properties::dos::gaussian_dos(eht.energies, m, sigma, e_min, e_max, static_cast<size_t>(n_points));
  }));
}

constexpr char kRmsd[] = "rmsd(coords, reference)";
PyObject* rmsd(Call& c) {
  const auto coords = c.get<Coords>(0).values;
  const auto reference = c.get<Coords>(1).values;
  require_finite_coords(coords);
  require_finite_coords(reference, "reference");
  auto r = tessanor::geometry::alignment::kabsch_align(coords, reference);
  return wrap(AlignmentResultPy{r.rmsd, std::move(r.aligned_coords)});
}

}  // namespace

void register_properties(PyObject* m) {
  add_function(m, function<kCharges, charges>());
  register_sasa_function(m);
  add_function(m, function<kDipole, dipole>());
  add_function(m, function<kDos, dos>());
  add_function(m, function<kRmsd, rmsd>());
  add_class<ChargeResult>(m);
  register_sasa_class(m);
  add_class<tessanor::properties::dipole::DipoleResult>(m);
  add_class<tessanor::properties::dos::DosResult>(m);
  add_class<AlignmentResultPy>(m);
}

}  // namespace tessanor::python::properties
