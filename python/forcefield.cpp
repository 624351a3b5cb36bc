// Force-field energies of a SMILES molecule at given coordinates.
#include <cstdint>
#include <string>
#include <vector>

#include "common/call.hpp"
#include "common/module.hpp"
#include "graph/molecule.hpp"
#include "mmff94_energy.hpp"
#include "registry.hpp"
#include "uff_energy.hpp"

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
  const auto coords = c.get<std::vector<double>>(1);
  return to_python(unwrap(compute_uff_energy(smiles, coords)));
}

constexpr char kUffHeuristic[] = "uff_energy_with_aromatic_heuristics(smiles, coords)";
PyObject* uff_energy_with_aromatic_heuristics(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const Molecule molecule = unwrap(Molecule::from_smiles(smiles));
  const double raw = unwrap(uff_energy_of(molecule, coords));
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

constexpr char kMmff94Energy[] = "mmff94_energy(smiles, coords)";
PyObject* mmff94_energy(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<std::vector<double>>(1);
  return to_python(unwrap(compute_mmff94_energy(smiles, coords)));
}

}  // namespace

// `__all__` order: uff_energy, uff_energy_with_aromatic_heuristics,
// empirical_pka, mmff94_energy, then UffHeuristicEnergyPy, EmpiricalPkaSitePy,
// EmpiricalPkaResultPy.
void register_forcefield(PyObject* m) {
  add_function(m, function<kUffEnergy, uff_energy>());
  add_function(m, function<kUffHeuristic, uff_energy_with_aromatic_heuristics>());
  add_function(m, function<kMmff94Energy, mmff94_energy>());
  add_class<UffHeuristicEnergyPy>(m);
}

}  // namespace tessanor::python::forcefield
