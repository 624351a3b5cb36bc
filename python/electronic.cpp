// Semi-empirical single points: PM3, GFN1 and GFN2 (xtb_calculate runs the
// GFN2 driver too and shows a subset of its result).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn2.hpp"
#include "registry.hpp"

namespace tessanor::python::electronic {

struct Pm3ResultPy {
  std::vector<double> orbital_energies;
  double electronic_energy = 0.0;
  double nuclear_repulsion = 0.0;
  double total_energy = 0.0;
  double heat_of_formation = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  uint64_t scf_iterations = 0;
  bool converged = false;
};

const ClassDef& describe(const Pm3ResultPy*) {
  static const ClassDef def{"Pm3ResultPy",
                            {attr<&Pm3ResultPy::orbital_energies>("orbital_energies"),
                             attr<&Pm3ResultPy::electronic_energy>("electronic_energy"),
                             attr<&Pm3ResultPy::nuclear_repulsion>("nuclear_repulsion"),
                             attr<&Pm3ResultPy::total_energy>("total_energy"),
                             attr<&Pm3ResultPy::heat_of_formation>("heat_of_formation"),
                             attr<&Pm3ResultPy::n_basis>("n_basis"),
                             attr<&Pm3ResultPy::n_electrons>("n_electrons"),
                             attr<&Pm3ResultPy::homo_energy>("homo_energy"),
                             attr<&Pm3ResultPy::lumo_energy>("lumo_energy"),
                             attr<&Pm3ResultPy::gap>("gap"),
                             attr<&Pm3ResultPy::mulliken_charges>("mulliken_charges"),
                             attr<&Pm3ResultPy::scf_iterations>("scf_iterations"),
                             attr<&Pm3ResultPy::converged>("converged")}};
  return def;
}

struct Gfn1ResultPy {
  std::vector<double> orbital_energies;
  double total_energy = 0.0;
  double repulsive_energy = 0.0;
  double dispersion_energy = 0.0;
  double electronic_energy = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  std::vector<std::array<double, 3>> shell_charges;
  bool converged = false;
  uint64_t scc_iterations = 0;
};

const ClassDef& describe(const Gfn1ResultPy*) {
  static const ClassDef def{"Gfn1ResultPy",
                            {attr<&Gfn1ResultPy::orbital_energies>("orbital_energies"),
                             attr<&Gfn1ResultPy::total_energy>("total_energy"),
                             attr<&Gfn1ResultPy::repulsive_energy>("repulsive_energy"),
                             attr<&Gfn1ResultPy::dispersion_energy>("dispersion_energy"),
                             attr<&Gfn1ResultPy::electronic_energy>("electronic_energy"),
                             attr<&Gfn1ResultPy::n_basis>("n_basis"),
                             attr<&Gfn1ResultPy::n_electrons>("n_electrons"),
                             attr<&Gfn1ResultPy::homo_energy>("homo_energy"),
                             attr<&Gfn1ResultPy::lumo_energy>("lumo_energy"),
                             attr<&Gfn1ResultPy::gap>("gap"),
                             attr<&Gfn1ResultPy::mulliken_charges>("mulliken_charges"),
                             attr<&Gfn1ResultPy::shell_charges>("shell_charges"),
                             attr<&Gfn1ResultPy::converged>("converged"),
                             attr<&Gfn1ResultPy::scc_iterations>("scc_iterations")}};
  return def;
}

// GFN2-xTB under the xTB names. dispersion_energy and halogen_bond_energy
// stay inside total_energy.
struct XtbResultPy {
  std::vector<double> orbital_energies;
  double total_energy = 0.0;
  double repulsion_energy = 0.0;
  double electronic_energy = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  bool converged = false;
  uint64_t scf_iterations = 0;
};

const ClassDef& describe(const XtbResultPy*) {
  static const ClassDef def{"XtbResultPy",
                            {attr<&XtbResultPy::orbital_energies>("orbital_energies"),
                             attr<&XtbResultPy::total_energy>("total_energy"),
                             attr<&XtbResultPy::repulsion_energy>("repulsion_energy"),
                             attr<&XtbResultPy::electronic_energy>("electronic_energy"),
                             attr<&XtbResultPy::n_basis>("n_basis"),
                             attr<&XtbResultPy::n_electrons>("n_electrons"),
                             attr<&XtbResultPy::homo_energy>("homo_energy"),
                             attr<&XtbResultPy::lumo_energy>("lumo_energy"),
                             attr<&XtbResultPy::gap>("gap"),
                             attr<&XtbResultPy::mulliken_charges>("mulliken_charges"),
                             attr<&XtbResultPy::converged>("converged"),
                             attr<&XtbResultPy::scf_iterations>("scf_iterations")}};
  return def;
}

// dispersion_energy is the three-body D4 term only (the two-body term is in
// electronic_energy); atomic_quadrupoles are traces of traceless moments (≈ 0).
struct Gfn2ResultPy {
  std::vector<double> orbital_energies;
  double total_energy = 0.0;
  double repulsive_energy = 0.0;
  double dispersion_energy = 0.0;
  double halogen_bond_energy = 0.0;
  double electronic_energy = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  std::vector<std::array<double, 3>> atomic_dipoles;
  std::vector<double> atomic_quadrupoles;
  bool converged = false;
  uint64_t scc_iterations = 0;
};

const ClassDef& describe(const Gfn2ResultPy*) {
  static const ClassDef def{"Gfn2ResultPy",
                            {attr<&Gfn2ResultPy::orbital_energies>("orbital_energies"),
                             attr<&Gfn2ResultPy::total_energy>("total_energy"),
                             attr<&Gfn2ResultPy::repulsive_energy>("repulsive_energy"),
                             attr<&Gfn2ResultPy::dispersion_energy>("dispersion_energy"),
                             attr<&Gfn2ResultPy::halogen_bond_energy>("halogen_bond_energy"),
                             attr<&Gfn2ResultPy::electronic_energy>("electronic_energy"),
                             attr<&Gfn2ResultPy::n_basis>("n_basis"),
                             attr<&Gfn2ResultPy::n_electrons>("n_electrons"),
                             attr<&Gfn2ResultPy::homo_energy>("homo_energy"),
                             attr<&Gfn2ResultPy::lumo_energy>("lumo_energy"),
                             attr<&Gfn2ResultPy::gap>("gap"),
                             attr<&Gfn2ResultPy::mulliken_charges>("mulliken_charges"),
                             attr<&Gfn2ResultPy::atomic_dipoles>("atomic_dipoles"),
                             attr<&Gfn2ResultPy::atomic_quadrupoles>("atomic_quadrupoles"),
                             attr<&Gfn2ResultPy::converged>("converged"),
                             attr<&Gfn2ResultPy::scc_iterations>("scc_iterations")}};
  return def;
}

namespace {

struct MoleculeArgs {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
};

// The (elements, coords) pair every single point here takes.
MoleculeArgs molecule_args(Call& c) {
  auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  auto positions = checked_positions(elements, coords, CoordsText::kElementsLenTimes3);
  return {std::move(elements), std::move(positions)};
}

constexpr char kPm3Calculate[] = "pm3_calculate(elements, coords)";
PyObject* pm3_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  tessanor::qm::pm3::Pm3Result r = unwrap(without_gil([&] { return tessanor::qm::pm3::compute_pm3(elements, positions); }));
  return wrap(Pm3ResultPy{std::move(r.orbital_energies), r.electronic_energy, r.nuclear_repulsion, r.total_energy,
                          r.heat_of_formation, r.n_basis, r.n_electrons, r.homo_energy, r.lumo_energy, r.gap,
                          std::move(r.mulliken_charges), r.scf_iterations, r.converged});
}

constexpr char kGfn1Calculate[] = "gfn1_calculate(elements, coords)";
PyObject* gfn1_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  tessanor::qm::xtb::gfn1::Gfn1Result r = unwrap(without_gil([&] { return tessanor::qm::xtb::gfn1::solve_gfn1(elements, positions); }));
  return wrap(Gfn1ResultPy{std::move(r.orbital_energies), r.total_energy, r.repulsive_energy, r.dispersion_energy,
                           r.electronic_energy, r.n_basis, r.n_electrons, r.homo_energy, r.lumo_energy, r.gap,
                           std::move(r.mulliken_charges), std::move(r.shell_charges), r.converged,
                           r.scc_iterations});
}

constexpr char kXtbCalculate[] = "xtb_calculate(elements, coords)";
PyObject* xtb_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  tessanor::qm::xtb::gfn2::Gfn2Result r = unwrap(without_gil([&] { return tessanor::qm::xtb::gfn2::solve_gfn2(elements, positions); }));
  return wrap(XtbResultPy{std::move(r.orbital_energies), r.total_energy, r.repulsive_energy, r.electronic_energy,
                          r.n_basis, r.n_electrons, r.homo_energy, r.lumo_energy, r.gap,
                          std::move(r.mulliken_charges), r.converged, r.scc_iterations});
}

constexpr char kGfn2Calculate[] = "gfn2_calculate(elements, coords)";
PyObject* gfn2_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  tessanor::qm::xtb::gfn2::Gfn2Result r = unwrap(without_gil([&] { return tessanor::qm::xtb::gfn2::solve_gfn2(elements, positions); }));
  return wrap(Gfn2ResultPy{std::move(r.orbital_energies), r.total_energy, r.repulsive_energy, r.dispersion_energy,
                           r.halogen_bond_energy, r.electronic_energy, r.n_basis, r.n_electrons, r.homo_energy,
                           r.lumo_energy, r.gap, std::move(r.mulliken_charges), std::move(r.atomic_dipoles),
                           std::move(r.atomic_quadrupoles), r.converged, r.scc_iterations});
}

}  // namespace

void register_electronic(PyObject* m) {
  add_function(m, function<kPm3Calculate, pm3_calculate>());
  add_function(m, function<kXtbCalculate, xtb_calculate>());
  add_function(m, function<kGfn1Calculate, gfn1_calculate>());
  add_function(m, function<kGfn2Calculate, gfn2_calculate>());
  add_class<Pm3ResultPy>(m);
  add_class<XtbResultPy>(m);
  add_class<Gfn1ResultPy>(m);
  add_class<Gfn2ResultPy>(m);
}

}  // namespace tessanor::python::electronic
