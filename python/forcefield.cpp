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

// Offers Python the UFF and MMFF94 energies of a molecule at given coordinates and a rule-based
// pKa estimate that needs only the SMILES. The energy wrappers share one path: copy the arguments,
// refuse coordinates that are not finite, compute with the GIL released, then turn an error into
// an exception. The heuristic variant reads the molecule itself, since it also has to count
// aromatic bonds. The pKa classes are described in the namespace of their own types, while the
// heuristic result is defined and filled here.
const python::ClassDef& describe(const EmpiricalPkaSite*) {
  using python::attr;
  static const python::ClassDef def{"EmpiricalPkaSitePy",
                                    {attr<&EmpiricalPkaSite::atom_index>("atom_index", "int; the site's atom."),
                                     attr<&EmpiricalPkaSite::site_type>("site_type", "str; \"acidic\" or \"basic\"."),
                                     attr<&EmpiricalPkaSite::environment>("environment", "str; the rule that matched (\"carboxylic_acid_oxygen\", ...)."),
                                     attr<&EmpiricalPkaSite::estimated_pka>("estimated_pka", "float; estimated pKa."),
                                     attr<&EmpiricalPkaSite::confidence>("confidence", "float; the rule's confidence, 0 to 1.")}};
  return def;
}

// Both site lists hold objects of the class described above, so register_forcefield adds the two
// classes together.
const python::ClassDef& describe(const EmpiricalPkaResult*) {
  using python::attr;
  static const python::ClassDef def{"EmpiricalPkaResultPy",
                                    {attr<&EmpiricalPkaResult::acidic_sites>("acidic_sites", "list[EmpiricalPkaSitePy]; acidic sites."),
                                     attr<&EmpiricalPkaResult::basic_sites>("basic_sites", "list[EmpiricalPkaSitePy]; basic sites."),
                                     attr<&EmpiricalPkaResult::notes>("notes", "list[str]; caveats.")}};
  return def;
}

}  // namespace tessanor::properties::reactivity

namespace tessanor::python::forcefield {

// Result of the heuristic wrapper, which fills it by position. The first three fields are all
// doubles, so reordering them here without changing the initializer would compile and silently
// swap the energies.
struct UffHeuristicEnergyPy {
  double raw_energy_kcal_mol = 0.0;
  // Zero or negative as stored, and added to the raw energy to get the corrected one.
  double aromatic_stabilization_kcal_mol = 0.0;
  // Equals raw_energy_kcal_mol + aromatic_stabilization_kcal_mol; nothing recomputes it if one of
  // those changes.
  double corrected_energy_kcal_mol = 0.0;
  // Counts bonds, not atoms or rings: a benzene ring contributes 6, and naphthalene 11 because its
  // shared bond counts once.
  uint64_t aromatic_bond_count = 0;
  std::vector<std::string> notes;
};

const ClassDef& describe(const UffHeuristicEnergyPy*) {
  static const ClassDef def{
      "UffHeuristicEnergyPy",
      {attr<&UffHeuristicEnergyPy::raw_energy_kcal_mol>("raw_energy_kcal_mol", "float; the UFF energy, kcal/mol."),
       attr<&UffHeuristicEnergyPy::aromatic_stabilization_kcal_mol>("aromatic_stabilization_kcal_mol", "float; empirical stabilisation subtracted, kcal/mol."),
       attr<&UffHeuristicEnergyPy::corrected_energy_kcal_mol>("corrected_energy_kcal_mol", "float; raw minus stabilisation, kcal/mol."),
       attr<&UffHeuristicEnergyPy::aromatic_bond_count>("aromatic_bond_count", "int; aromatic bonds counted."),
       attr<&UffHeuristicEnergyPy::notes>("notes", "list[str]; how the correction is made.")}};
  return def;
}

namespace {

// Empirical stabilisation per aromatic bond, kcal/mol.
constexpr double kAromaticBondCorrection = -0.08;

constexpr char kUffEnergy[] = "uff_energy(smiles, coords)";
constexpr char kUffEnergyDoc[] =
    "UFF energy of a SMILES molecule at given coordinates.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float]): flat [x0, y0, z0, ...] in Å of the molecule as `parse` builds it (hydrogens explicit, SMILES order).\n"
    "\n"
    "Returns:\n"
    "    float, kcal/mol\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or lies beyond ±1e9 Å.\n"
    "    RuntimeError: a SMILES the reader refuses, or coords that are not three values per atom\n"
    "        (\"coords length 6 != 3 * atoms 8\").";
// Two checks happen at different depths. Finite values are tested here, but the length can be
// compared only once the SMILES has been read and its hydrogens added, so that error comes back
// from compute_uff_energy. For CC, which has 8 atoms, 24 values are needed.
PyObject* uff_energy(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  // Runs before the library call so that a NaN or infinite coordinate is refused as an argument
  // error and does not flow into the energy sum.
  require_finite_coords(coords);
  return to_python(unwrap(without_gil([&] { return compute_uff_energy(smiles, coords); })));
}

constexpr char kUffHeuristic[] = "uff_energy_with_aromatic_heuristics(smiles, coords)";
constexpr char kUffHeuristicDoc[] =
    "The UFF energy with an empirical aromatic stabilisation subtracted.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float]): flat [x0, y0, z0, ...] in Å of the molecule as `parse` builds it (hydrogens explicit, SMILES order).\n"
    "\n"
    "Returns:\n"
    "    UffHeuristicEnergyPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or lies beyond ±1e9 Å.\n"
    "    RuntimeError: a SMILES the reader refuses, or coords that are not three values per atom.";
// Adds a fixed amount per aromatic bond to the plain UFF energy and returns both numbers with the
// count. For benzene the correction is 6 × -0.08 = -0.48 kcal/mol, so a raw energy of 10.0 becomes
// 9.52.
PyObject* uff_energy_with_aromatic_heuristics(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  require_finite_coords(coords);
  // Read once and kept, so that the energy and the bond count below come from the same graph. This
  // step holds the GIL; only the energy itself runs without it.
  const Molecule molecule = unwrap(Molecule::from_smiles(smiles));
  const double raw = unwrap(without_gil([&] { return uff_energy_of(molecule, coords); }));
  uint64_t aromatic = 0;
  for (const Bond& b : molecule.graph.bonds())
    if (b.order == BondOrder::Aromatic) ++aromatic;
  // The constant is negative, so the sum below lowers the energy. With no aromatic bond the
  // product is zero and the corrected energy equals the raw one.
  const double correction = static_cast<double>(aromatic) * kAromaticBondCorrection;
  // The initializer follows the field order of UffHeuristicEnergyPy: raw, correction, their sum,
  // the count, then the notes.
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
constexpr char kEmpiricalPkaDoc[] =
    "Coarse pKa estimates of acidic and basic sites from graph rules.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    EmpiricalPkaResultPy\n"
    "\n"
    "Raises:\n"
    "    RuntimeError: a SMILES the reader refuses.";
// Works from the molecular graph alone, so there are no coordinates to check. unwrap gets no
// exception type here, and the doc text gives RuntimeError for a refused SMILES.
PyObject* empirical_pka(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(tessanor::properties::reactivity::empirical_pka(smiles)));
}

// The last three defaults are repeated in the get_or calls of mmff94_energy, so both places change
// together.
constexpr char kMmff94Energy[] =
    "mmff94_energy(smiles, coords, variant=\"mmff94\", dielectric=1.0, distance_dielectric=False)";
constexpr char kMmff94EnergyDoc[] =
    "The MMFF94 energy of a molecule at a given geometry (Halgren, J. Comput. Chem. 17, 1996; MMFF94s 1999):\n"
    "MMFF94 atom types and charges, the seven published terms and the published parameter files.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    coords (list[float]): flat [x0, y0, z0, ...] in Å of the molecule as `parse` builds it (hydrogens explicit, SMILES order).\n"
    "    variant (str): \"mmff94\", \"mmff94s\" (MMFF94s's out-of-plane and torsion parameters) or \"generic\": a\n"
    "        stand-in with MMFF94's functional forms but generic parameters (every bond 5 md/Å, every angle\n"
    "        109.5°, van der Waals between 1-4 pairs only, no charges), not MMFF94.\n"
    "    dielectric (float): the dielectric constant D of the electrostatic term (published fields only).\n"
    "    distance_dielectric (bool): the distance-dependent dielectric, 1/(D (r + 0.05)²) (published fields only).\n"
    "\n"
    "Returns:\n"
    "    float, kcal/mol\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate that is not finite or lies beyond ±1e9 Å, an unknown variant, a dielectric that is\n"
    "        not positive, an atom MMFF94 cannot type (named with its element and neighbours), or two atoms at\n"
    "        the same place.\n"
    "    RuntimeError: a SMILES the reader refuses, or coords that are not three values per atom.\n"
    "    MemoryError: a molecule whose non-bonded pairs need more than the memory limit (TESSANOR_MEMORY_LIMIT_GB).";
// Failures are sorted by whose fault they are: an unknown variant and the field's own refusals
// become ValueError, other errors keep the default type of unwrap. The order matters, since
// coordinates and variant are settled before the energy run starts.
PyObject* mmff94_energy(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto variant_text = c.get_or<std::string>(2, "mmff94");
  const auto dielectric = c.get_or<double>(3, 1.0);
  const auto distance = c.get_or<bool>(4, false);
  require_finite_coords(coords);
  // Only the variant text is checked at this point. The dielectric is stored as given, and a value
  // the field refuses shows up as an error of the run below.
  const Mmff94EnergyOptions options{unwrap(parse_mmff94_variant(variant_text), PyExc_ValueError), dielectric, distance};
  // Kept as a result instead of being unwrapped at once, because the error text decides the
  // exception type. The test looks at how the message begins, so rewording a library message that
  // starts with "mmff94" or "coincident" would change what Python callers have to catch. It is not
  // const, so the message can be moved out.
  auto energy = without_gil([&] { return compute_mmff94_energy(smiles, coords, options); });
  // The field's own refusals (untypeable atoms, coincident atoms, the
  // dielectric) are about the argument's value; the reader's and the length
  // check stay RuntimeError as before.
  if (!energy && (energy.error().starts_with("mmff94") || energy.error().starts_with("coincident")))
    throw value_error(std::move(energy.error()));
  // Reached with an energy or with an error that has neither prefix; unwrap returns the first and
  // raises the second.
  return to_python(unwrap(std::move(energy)));
}

}  // namespace

// `__all__` order: uff_energy, uff_energy_with_aromatic_heuristics,
// empirical_pka, mmff94_energy, then UffHeuristicEnergyPy, EmpiricalPkaSitePy,
// EmpiricalPkaResultPy.
void register_forcefield(PyObject* m) {
  add_function(m, function<kUffEnergy, uff_energy>(kUffEnergyDoc));
  add_function(m, function<kUffHeuristic, uff_energy_with_aromatic_heuristics>(kUffHeuristicDoc));
  add_function(m, function<kEmpiricalPka, empirical_pka>(kEmpiricalPkaDoc));
  add_function(m, function<kMmff94Energy, mmff94_energy>(kMmff94EnergyDoc));
  add_class<UffHeuristicEnergyPy>(m);
  add_class<tessanor::properties::reactivity::EmpiricalPkaSite>(m);
  add_class<tessanor::properties::reactivity::EmpiricalPkaResult>(m);
}

}  // namespace tessanor::python::forcefield
