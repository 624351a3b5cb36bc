// Force-field energies of a SMILES molecule at given coordinates, and the
// empirical pKa screen.
#include <cstdint>
#include <string>
#include <vector>

#include "chem/graph/molecule.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "forcefields/mmff94/mmff94_energy.hpp"
#include "forcefields/uff/uff_energy.hpp"
#include "properties/reactivity/empirical_pka.hpp"
#include "registry.hpp"

namespace tessanor::properties::reactivity {

const python::ClassDef& describe(const EmpiricalPkaSite*) {
  using python::attr;
  static const python::ClassDef def{"EmpiricalPkaSitePy",
                                    {attr<&EmpiricalPkaSite::atom_index>("atom_index"),
                                     attr<&EmpiricalPkaSite::site_type>("site_type"),
                                     attr<&EmpiricalPkaSite::environment>("environment"),
                                     attr<&EmpiricalPkaSite::estimated_pka>("estimated_pka"),
                                     attr<&EmpiricalPkaSite::confidence>("confidence")}};
  return def;
}

const python::ClassDef& describe(const EmpiricalPkaResult*) {
  using python::attr;
  static const python::ClassDef def{"EmpiricalPkaResultPy",
                                    {attr<&EmpiricalPkaResult::acidic_sites>("acidic_sites"),
                                     attr<&EmpiricalPkaResult::basic_sites>("basic_sites"),
                                     attr<&EmpiricalPkaResult::notes>("notes")}};
  return def;
}

}  // namespace tessanor::properties::reactivity

namespace tessanor::python::forcefield {

struct UffHeuristicEnergyPy {
  double raw_energy_kcal_mol = 0.0;
  double aromatic_stabilization_kcal_mol = 0.0;
  double corrected_energy_kcal_mol = 0.0;
  uint64_t aromatic_bond_count = 0;
  std::vector<std::string> notes;
};

const ClassDef& describe(const UffHeuristicEnergyPy*) {
  static const ClassDef def{
      "UffHeuristicEnergyPy",
      {attr<&UffHeuristicEnergyPy::raw_energy_kcal_mol>("raw_energy_kcal_mol"),
       attr<&UffHeuristicEnergyPy::aromatic_stabilization_kcal_mol>("aromatic_stabilization_kcal_mol"),
       attr<&UffHeuristicEnergyPy::corrected_energy_kcal_mol>("corrected_energy_kcal_mol"),
       attr<&UffHeuristicEnergyPy::aromatic_bond_count>("aromatic_bond_count"),
       attr<&UffHeuristicEnergyPy::notes>("notes")}};
  return def;
}

namespace {

// Empirical stabilisation per aromatic bond, kcal/mol.
constexpr double kAromaticBondCorrection = -0.08;

constexpr char kUffEnergy[] = "uff_energy(smiles, coords)";
PyObject* uff_energy(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  require_finite_coords(coords);
  return to_python(unwrap(without_gil([&] { return compute_uff_energy(smiles, coords); })));
}

constexpr char kUffHeuristic[] = "uff_energy_with_aromatic_heuristics(smiles, coords)";
PyObject* uff_energy_with_aromatic_heuristics(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  require_finite_coords(coords);
  const Molecule molecule = unwrap(Molecule::from_smiles(smiles));
  const double raw = unwrap(without_gil([&] { return uff_energy_of(molecule, coords); }));
  uint64_t aromatic = 0;
  for (const Bond& b : molecule.graph.bonds())
    if (b.order == BondOrder::Aromatic) ++aromatic;
  const double correction = static_cast<double>(aromatic) * kAromaticBondCorrection;
  return wrap(UffHeuristicEnergyPy{
      raw,
      correction,
      raw + correction,
      aromatic,
      {"Aromatic correction is an empirical post-UFF heuristic tied to aromatic bond count and should be used for "
       "ranking guidance only.",
       "Raw UFF and corrected values are both reported so downstream workflows can choose their own policy."}});
}

constexpr char kEmpiricalPka[] = "empirical_pka(smiles)";
PyObject* empirical_pka(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(tessanor::properties::reactivity::empirical_pka(smiles)));
}

constexpr char kMmff94Energy[] = "mmff94_energy(smiles, coords)";
PyObject* mmff94_energy(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  require_finite_coords(coords);
  return to_python(unwrap(without_gil([&] { return compute_mmff94_energy(smiles, coords); })));
}

}  // namespace

// `__all__` order: uff_energy, uff_energy_with_aromatic_heuristics,
// empirical_pka, mmff94_energy, then UffHeuristicEnergyPy, EmpiricalPkaSitePy,
// EmpiricalPkaResultPy.
void register_forcefield(PyObject* m) {
  add_function(m, function<kUffEnergy, uff_energy>());
  add_function(m, function<kUffHeuristic, uff_energy_with_aromatic_heuristics>());
  add_function(m, function<kEmpiricalPka, empirical_pka>());
  add_function(m, function<kMmff94Energy, mmff94_energy>());
  add_class<UffHeuristicEnergyPy>(m);
  add_class<tessanor::properties::reactivity::EmpiricalPkaSite>(m);
  add_class<tessanor::properties::reactivity::EmpiricalPkaResult>(m);
}

}  // namespace tessanor::python::forcefield
