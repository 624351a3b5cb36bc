// Semi-empirical single points: PM3, GFN1 and GFN2 (xtb_calculate runs the
// GFN2 driver too and shows a subset of its result).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "qm/pm3/solver.hpp"
#include "qm/xtb/gfn1.hpp"
#include "qm/xtb/gfn2.hpp"
#include "registry.hpp"

namespace tessanor::python::electronic {

// The values Python sees after a PM3 run. pm3_calculate fills this aggregate by position, so the
// field order is part of the contract: two neighbouring doubles swapped here, but not there, would
// still compile and report each energy under the wrong name.
struct Pm3ResultPy {
  std::vector<double> orbital_energies;
  double electronic_energy = 0.0;
  double nuclear_repulsion = 0.0;
  // The sum of the two energies above, and the quantity that gradient differentiates;
  // heat_of_formation is on another scale and in another unit.
  double total_energy = 0.0;
  double heat_of_formation = 0.0;
  // The counts have a fixed width, and brace initialisation refuses a narrowing conversion, so an
  // incompatible change of type in the solver's result shows up as a compile error.
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  // Stands before converged, the reverse of the order in the xTB structs. Mixing the two up in the
  // initialiser fails to compile, since an integer does not convert to bool inside braces without
  // narrowing.
  uint64_t scf_iterations = 0;
  // The wrapper copies this flag without testing it, so a result can carry false along with
  // energies from an unfinished loop; callers have to look at it.
  bool converged = false;
  // Empty means that no gradient was asked for, which Python sees as None, as distinct from a list
  // without entries.
  std::optional<std::vector<double>> gradient;
};

// PM3 has its own text because its gradient is partly numerical; the xTB results share
// kGradientDoc.
constexpr char kPm3GradientDoc[] =
    "list[float] or None; dE/dR of total_energy, eV/Å, flat [gx0, gy0, gz0, gx1, ...]; analytic in the "
    "density, central differences of each atom pair's integrals; None unless gradient=True.";

// Gives the Python name, attributes and help texts of the class. The unnamed pointer is never
// read: its type alone selects the overload, so each result struct needs a describe of its own.
const ClassDef& describe(const Pm3ResultPy*) {
  // A function-local static is built once, on the first call, and lives until the program ends,
  // which is what makes returning a reference to it valid. The strings are the names Python uses,
  // so renaming a C++ member leaves the Python attribute as it was.
  static const ClassDef def{"Pm3ResultPy",
                            {attr<&Pm3ResultPy::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, eV."),
                             attr<&Pm3ResultPy::electronic_energy>("electronic_energy", "float; electronic energy, eV."),
                             attr<&Pm3ResultPy::nuclear_repulsion>("nuclear_repulsion", "float; core-core repulsion, eV."),
                             attr<&Pm3ResultPy::total_energy>("total_energy", "float; electronic plus core-core energy, eV."),
                             attr<&Pm3ResultPy::heat_of_formation>("heat_of_formation", "float; heat of formation at 298 K, kcal/mol."),
                             attr<&Pm3ResultPy::n_basis>("n_basis", "int; basis functions."),
                             attr<&Pm3ResultPy::n_electrons>("n_electrons", "int; valence electrons."),
                             attr<&Pm3ResultPy::homo_energy>("homo_energy", "float; HOMO energy, eV."),
                             attr<&Pm3ResultPy::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
                             attr<&Pm3ResultPy::gap>("gap", "float; LUMO - HOMO, eV."),
                             attr<&Pm3ResultPy::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
                             attr<&Pm3ResultPy::scf_iterations>("scf_iterations", "int; SCF passes run (at most 300)."),
                             attr<&Pm3ResultPy::converged>("converged", "bool; whether the self-consistency loop converged."),
                             attr<&Pm3ResultPy::gradient>("gradient", kPm3GradientDoc)}};
  return def;
}

// Shared by the three xTB result classes, so a change of wording or unit here has to hold for all
// of them.
constexpr char kGradientDoc[] =
    "list[float] or None; dE/dR of total_energy, eV/Å, flat [gx0, gy0, gz0, gx1, ...]; None unless "
    "gradient=True.";

// The values Python sees after a GFN1 run, filled by position in gfn1_calculate. Both models,
// "xtb" and "style", return this same type, and no field records which one was used.
struct Gfn1ResultPy {
  std::vector<double> orbital_energies;
  double total_energy = 0.0;
  // Includes the halogen-bond correction for GFN1-xTB, so it is not a pure pair repulsion and
  // cannot be compared directly with the GFN2 field of the same name, where that correction is
  // separate.
  double repulsive_energy = 0.0;
  double dispersion_energy = 0.0;
  double electronic_energy = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  // One triple per atom in the order s, p, d. The slots stand for angular momentum and not for
  // single shells, which is why hydrogen's 2s is added to slot 0.
  std::vector<std::array<double, 3>> shell_charges;
  // Copied as the solver reports it; a false value does not raise an error in gfn1_calculate.
  bool converged = false;
  uint64_t scc_iterations = 0;
  // Has a value only if gradient=True was passed. With N atoms it then holds 3N numbers, atom by
  // atom, so atom 2 (counted from 0) starts at index 6.
  std::optional<std::vector<double>> gradient;
};

// Same pattern as for PM3. An attribute is visible in Python only if it is listed here, so a new
// struct field needs an attr line as well as a place in the initialiser.
const ClassDef& describe(const Gfn1ResultPy*) {
  static const ClassDef def{"Gfn1ResultPy",
                            {attr<&Gfn1ResultPy::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, eV."),
                             attr<&Gfn1ResultPy::total_energy>("total_energy", "float; total energy, eV."),
                             attr<&Gfn1ResultPy::repulsive_energy>("repulsive_energy", "float; repulsion energy, eV (GFN1-xTB: with the halogen-bond correction)."),
                             attr<&Gfn1ResultPy::dispersion_energy>("dispersion_energy", "float; dispersion energy, eV (GFN1-xTB: D3(BJ))."),
                             attr<&Gfn1ResultPy::electronic_energy>("electronic_energy", "float; electronic energy, eV."),
                             attr<&Gfn1ResultPy::n_basis>("n_basis", "int; basis functions."),
                             attr<&Gfn1ResultPy::n_electrons>("n_electrons", "int; valence electrons."),
                             attr<&Gfn1ResultPy::homo_energy>("homo_energy", "float; HOMO energy, eV."),
                             attr<&Gfn1ResultPy::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
                             attr<&Gfn1ResultPy::gap>("gap", "float; LUMO - HOMO, eV."),
                             attr<&Gfn1ResultPy::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
                             attr<&Gfn1ResultPy::shell_charges>("shell_charges", "list[list[float]]; charge of each atom's s, p and d shells, e (hydrogen's 2s counts with its s)."),
                             attr<&Gfn1ResultPy::converged>("converged", "bool; whether the self-consistency loop converged."),
                             attr<&Gfn1ResultPy::scc_iterations>("scc_iterations", "int; self-consistent-charge iterations run."),
                             attr<&Gfn1ResultPy::gradient>("gradient", kGradientDoc)}};
  return def;
}

// GFN2-xTB under the xTB names. dispersion_energy and halogen_bond_energy
// stay inside total_energy.
struct XtbResultPy {
  // This and the fields below are set by position in xtb_calculate, so their order must change
  // together with that initialiser.
  std::vector<double> orbital_energies;
  // The two partial energies below need not add up to this, because the terms without a field of
  // their own are still counted in it.
  double total_energy = 0.0;
  // Filled from the solver's repulsive_energy; only the name differs from Gfn2ResultPy.
  double repulsion_energy = 0.0;
  double electronic_energy = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  bool converged = false;
  // Filled from the solver's scc_iterations, so the same count appears under another name in
  // gfn2_calculate's result.
  uint64_t scf_iterations = 0;
  std::optional<std::vector<double>> gradient;
};

// Lists only what XtbResultPy holds; the dispersion, halogen-bond, dipole and quadrupole values of
// the same solver are available through Gfn2ResultPy.
const ClassDef& describe(const XtbResultPy*) {
  static const ClassDef def{"XtbResultPy",
                            {attr<&XtbResultPy::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, eV."),
                             attr<&XtbResultPy::total_energy>("total_energy", "float; GFN2-xTB total energy, eV."),
                             attr<&XtbResultPy::repulsion_energy>("repulsion_energy", "float; repulsion energy, eV."),
                             attr<&XtbResultPy::electronic_energy>("electronic_energy", "float; electronic energy, eV."),
                             attr<&XtbResultPy::n_basis>("n_basis", "int; basis functions."),
                             attr<&XtbResultPy::n_electrons>("n_electrons", "int; valence electrons."),
                             attr<&XtbResultPy::homo_energy>("homo_energy", "float; HOMO energy, eV."),
                             attr<&XtbResultPy::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
                             attr<&XtbResultPy::gap>("gap", "float; LUMO - HOMO, eV."),
                             attr<&XtbResultPy::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
                             attr<&XtbResultPy::converged>("converged", "bool; whether the self-consistency loop converged."),
                             attr<&XtbResultPy::scf_iterations>("scf_iterations", "int; self-consistent-charge iterations run."),
                             attr<&XtbResultPy::gradient>("gradient", kGradientDoc)}};
  return def;
}

// dispersion_energy is the three-body D4 term only (the two-body term is in
// electronic_energy); atomic_quadrupoles are traces of traceless moments (≈ 0).
struct Gfn2ResultPy {
  // This and the fields below are set by position in gfn2_calculate. The five energies after it
  // are all doubles, so the compiler cannot notice if two of them change places.
  std::vector<double> orbital_energies;
  double total_energy = 0.0;
  double repulsive_energy = 0.0;
  double dispersion_energy = 0.0;
  // Zero unless the caller switched the correction on; a nonzero value means that total_energy is
  // no longer that of GFN2-xTB as published.
  double halogen_bond_energy = 0.0;
  double electronic_energy = 0.0;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  // The unit is e·bohr although coordinates go in as Å, so a caller who combines the two must
  // convert (1 bohr is about 0.529 Å).
  std::vector<std::array<double, 3>> atomic_dipoles;
  // A single number per atom, not a tensor. Since the trace of a traceless moment vanishes, a
  // value near 0 says nothing about how large the quadrupole is.
  std::vector<double> atomic_quadrupoles;
  bool converged = false;
  uint64_t scc_iterations = 0;
  std::optional<std::vector<double>> gradient;
};

// The class description for the full GFN2 result. The help texts carry the units, which the plain
// doubles in the struct do not, so both need to be kept in step.
const ClassDef& describe(const Gfn2ResultPy*) {
  static const ClassDef def{"Gfn2ResultPy",
                            {attr<&Gfn2ResultPy::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, eV."),
                             attr<&Gfn2ResultPy::total_energy>("total_energy", "float; total energy, eV."),
                             attr<&Gfn2ResultPy::repulsive_energy>("repulsive_energy", "float; repulsion energy, eV."),
                             attr<&Gfn2ResultPy::dispersion_energy>("dispersion_energy", "float; three-body D4 term only, eV (the two-body D4 energy is in electronic_energy)."),
                             attr<&Gfn2ResultPy::halogen_bond_energy>("halogen_bond_energy", "float; halogen-bond correction, eV (an addition to GFN2-xTB; 0.0 unless halogen_bond=True)."),
                             attr<&Gfn2ResultPy::electronic_energy>("electronic_energy", "float; electronic energy with the two-body D4 term, eV."),
                             attr<&Gfn2ResultPy::n_basis>("n_basis", "int; basis functions."),
                             attr<&Gfn2ResultPy::n_electrons>("n_electrons", "int; valence electrons."),
                             attr<&Gfn2ResultPy::homo_energy>("homo_energy", "float; HOMO energy, eV."),
                             attr<&Gfn2ResultPy::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
                             attr<&Gfn2ResultPy::gap>("gap", "float; LUMO - HOMO, eV."),
                             attr<&Gfn2ResultPy::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
                             attr<&Gfn2ResultPy::atomic_dipoles>("atomic_dipoles", "list[tuple[float, float, float]]; atomic dipole moment per atom, e·bohr."),
                             attr<&Gfn2ResultPy::atomic_quadrupoles>("atomic_quadrupoles", "list[float]; trace of each atom's traceless quadrupole, e·bohr² (≈ 0)."),
                             attr<&Gfn2ResultPy::converged>("converged", "bool; whether the self-consistency loop converged."),
                             attr<&Gfn2ResultPy::scc_iterations>("scc_iterations", "int; self-consistent-charge iterations run."),
                             attr<&Gfn2ResultPy::gradient>("gradient", kGradientDoc)}};
  return def;
}

namespace {

// A checked geometry with one position for each atomic number, index by index; water has 3
// elements and 3 positions, made from 9 flat coordinates.
struct MoleculeArgs {
  std::vector<uint8_t> elements;
  std::vector<Vec3> positions;
};

// Turns the solver's plain vector into the None-or-list that Python sees. The request decides and
// not the size of g, so an empty vector that was asked for stays an empty list and does not become
// None.
std::optional<std::vector<double>> optional_gradient(bool asked, std::vector<double>&& g) {
  if (!asked) return std::nullopt;
  // Moves the buffer into the optional, so the gradient is not copied; g must not be read by the
  // caller afterwards.
  return std::move(g);
}

// The (elements, coords) pair every single point here takes.
MoleculeArgs molecule_args(Call& c) {
  // Left non-const on purpose of the return below, where a const vector would be copied instead of
  // moved.
  auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // Checks and converts in one step, and must run before elements is moved away. Two elements with
  // 7 coordinates stop here with "coords length 7 != elements.len() * 3 = 6".
  auto positions = checked_positions(elements, coords, CoordsText::kElementsLenTimes3);
  return {std::move(elements), std::move(positions)};
}

// Positions 0 and 1 go to molecule_args, 2 and 3 to charge_spin_args, and 4 is read in the
// function itself. Inserting a parameter shifts those indices.
constexpr char kPm3Calculate[] = "pm3_calculate(elements, coords, charge=0, uhf=None, gradient=False)";
constexpr char kPm3CalculateDoc[] =
    "PM3 (Stewart 1989) NDDO single point of a closed-shell molecule or ion; energies in eV, heat of\n"
    "formation in kcal/mol.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charge (int): total charge; the electrons are the neutral count minus it.\n"
    "    uhf (int or None): unpaired electrons; this method fills closed shells, so only 0 or None.\n"
    "    gradient (bool): also compute the gradient of total_energy (eV/Å): analytic in the density,\n"
    "        central differences (1e-5 Å) of each atom pair's diatomic integrals and core repulsion.\n"
    "\n"
    "Returns:\n"
    "    Pm3ResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element\n"
    "        (\"coords length 7 != elements.len() * 3 = 6\"), a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron, an odd electron count (the message says how to pass a charge for an ion) or a uhf above 0, or a charge or uhf beyond what the basis holds.\n"
    "    TypeError: a charge or uhf that is not an int, or a gradient that is not a bool.\n"
    "    RuntimeError: an element without PM3 parameters.";
// Reads the arguments, runs the solver without the interpreter lock and moves its result into the
// Python type. The method fills closed shells: water has 8 valence electrons and works, but with
// charge=1 it has 7, and the call raises a ValueError.
PyObject* pm3_calculate(Call& c) {
  // The bindings name the members of one hidden object that lives to the end of the function, so
  // the lambda below may capture them by reference.
  const auto [elements, positions] = molecule_args(c);
  // The 2 is the index of charge; uhf follows it at 3, which is why the next argument read is
  // number 4.
  const auto state = charge_spin_args(c, 2);
  const tessanor::qm::pm3::Pm3Options options{.gradient = c.get_or<bool>(4, false)};
  // All Python arguments have been converted by now, so the lambda works on C++ data only. The
  // error is unwrapped outside it, once the lock is held again. r is not const, because its
  // vectors are moved out below.
  tessanor::qm::pm3::Pm3Result r = unwrap_electronic(
      without_gil([&] { return tessanor::qm::pm3::compute_pm3(elements, positions, state, options); }));
  // The order must match the fields of Pm3ResultPy. Each vector is moved once and r is not used
  // afterwards; the gradient is passed on only if options asked for it.
  return wrap(Pm3ResultPy{std::move(r.orbital_energies), r.electronic_energy, r.nuclear_repulsion, r.total_energy,
                          r.heat_of_formation, r.n_basis, r.n_electrons, r.homo_energy, r.lumo_energy, r.gap,
                          std::move(r.mulliken_charges), r.scf_iterations, r.converged,
                          optional_gradient(options.gradient, std::move(r.gradient))});
}

// model comes last, at index 5, and its default has to stay equal to the "xtb" fallback in
// gfn1_calculate.
constexpr char kGfn1Calculate[] =
    "gfn1_calculate(elements, coords, charge=0, uhf=None, gradient=False, model=\"xtb\")";
constexpr char kGfn1CalculateDoc[] =
    "GFN1-xTB single point of a molecule, ion or radical, in eV (Grimme, Bannwarth, Shushkov, JCTC 13, 1989\n"
    "(2017); equal to tblite's GFN1-xTB). Open shells fill alpha and beta electrons separately over one set\n"
    "of orbitals, as tblite does. repulsive_energy holds the repulsion and the halogen-bond correction.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charge (int): total charge; the valence electrons are the neutral count minus it.\n"
    "    uhf (int or None): unpaired electrons, N_alpha - N_beta; None takes 0 for an even\n"
    "        electron count and 1 for an odd one.\n"
    "    gradient (bool): also compute the analytic gradient of total_energy (eV/Å).\n"
    "    model (str): \"xtb\" (GFN1-xTB) or \"style\", the library's reduced GFN1-style model (the\n"
    "        simple tight-binding basis and levels with GFN1's charge terms; its results as before).\n"
    "\n"
    "Returns:\n"
    "    Gfn1ResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron or more than the basis holds, a negative uhf, a uhf above the electron count or of the other parity.\n"
    "    ValueError: a model other than \"xtb\" or \"style\".\n"
    "    TypeError: a charge or uhf that is not an int, a gradient that is not a bool, or a model that is not a str.\n"
    "    RuntimeError: an element without parameters (GFN1-xTB: Z above 86).";
// As pm3_calculate, with a choice of model and with open shells allowed. With 8 valence electrons,
// uhf=2 means 5 alpha and 3 beta; with 7, uhf=None takes 1, while uhf=2 has the wrong parity and
// raises a ValueError.
PyObject* gfn1_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  const auto state = charge_spin_args(c, 2);
  // Read before the gradient flag at index 4, so a call with both a wrong model name and a wrong
  // gradient type reports the model.
  const auto model_text = c.get_or<std::string>(5, "xtb");
  // The comparison is exact, so "XTB" or an empty string is refused. The test is needed because
  // the choice below treats whatever is not "style" as "xtb", and a misspelt name would otherwise
  // run the wrong model unnoticed.
  if (model_text != "xtb" && model_text != "style")
    throw value_error(fmt::format("model must be \"xtb\" or \"style\", got \"{}\"", model_text));
  // A further model needs a new branch here, and its name in the check and the message above.
  const tessanor::qm::xtb::gfn1::Gfn1Options options{
      .gradient = c.get_or<bool>(4, false),
      .model = model_text == "style" ? tessanor::qm::xtb::gfn1::Gfn1Model::style : tessanor::qm::xtb::gfn1::Gfn1Model::xtb};
  // Runs without the lock on const references to elements, positions and options, all of which
  // outlive the call because it finishes before the function goes on.
  tessanor::qm::xtb::gfn1::Gfn1Result r = unwrap_electronic(
      without_gil([&] { return tessanor::qm::xtb::gfn1::solve_gfn1(elements, positions, state, options); }));
  // The order must match Gfn1ResultPy, where converged comes before the iteration count, unlike in
  // the PM3 result.
  return wrap(Gfn1ResultPy{std::move(r.orbital_energies), r.total_energy, r.repulsive_energy, r.dispersion_energy,
                           r.electronic_energy, r.n_basis, r.n_electrons, r.homo_energy, r.lumo_energy, r.gap,
                           std::move(r.mulliken_charges), std::move(r.shell_charges), r.converged,
                           r.scc_iterations, optional_gradient(options.gradient, std::move(r.gradient))});
}

// Has no halogen_bond parameter, so that correction can be requested only through gfn2_calculate.
constexpr char kXtbCalculate[] = "xtb_calculate(elements, coords, charge=0, uhf=None, gradient=False)";
constexpr char kXtbCalculateDoc[] =
    "GFN2-xTB single point of a molecule, ion or radical, as `gfn2_calculate`, showing a subset of the result.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charge (int): total charge; the valence electrons are the neutral count minus it.\n"
    "    uhf (int or None): unpaired electrons, N_alpha - N_beta; None takes 0 for an even\n"
    "        electron count and 1 for an odd one.\n"
    "    gradient (bool): also compute the analytic gradient of total_energy (eV/Å).\n"
    "\n"
    "Returns:\n"
    "    XtbResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron or more than the basis holds, a negative uhf, a uhf above the electron count or of the other parity.\n"
    "    TypeError: a charge or uhf that is not an int, or a gradient that is not a bool.\n"
    "    RuntimeError: an element without GFN2 parameters.";
// Calls the same solver as gfn2_calculate and differs only in the options it offers and the fields
// it keeps. A change in solve_gfn2 therefore shows in both functions.
PyObject* xtb_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  const auto state = charge_spin_args(c, 2);
  // Only the gradient flag is named; the other options, halogen_bond among them, keep the defaults
  // of Gfn2Options.
  const tessanor::qm::xtb::gfn2::Gfn2Options options{.gradient = c.get_or<bool>(4, false)};
  tessanor::qm::xtb::gfn2::Gfn2Result r = unwrap_electronic(
      without_gil([&] { return tessanor::qm::xtb::gfn2::solve_gfn2(elements, positions, state, options); }));
  // Here the solver's names turn into the xTB ones: repulsive_energy fills repulsion_energy and
  // scc_iterations fills scf_iterations. What is not listed is dropped with r.
  return wrap(XtbResultPy{std::move(r.orbital_energies), r.total_energy, r.repulsive_energy, r.electronic_energy,
                          r.n_basis, r.n_electrons, r.homo_energy, r.lumo_energy, r.gap,
                          std::move(r.mulliken_charges), r.converged, r.scc_iterations,
                          optional_gradient(options.gradient, std::move(r.gradient))});
}

// The first five parameters are the same as for xtb_calculate, so positional calls carry over
// between the two; halogen_bond is added at index 5.
constexpr char kGfn2Calculate[] =
    "gfn2_calculate(elements, coords, charge=0, uhf=None, gradient=False, halogen_bond=False)";
constexpr char kGfn2CalculateDoc[] =
    "GFN2-xTB single point of a molecule, ion or radical: self-consistent charges, atomic dipoles and\n"
    "quadrupoles, D4 dispersion and Fermi smearing at 300 K, as published; energies in eV.\n"
    "Open shells fill alpha and beta electrons separately over one set of orbitals, as tblite does.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charge (int): total charge; the valence electrons are the neutral count minus it.\n"
    "    uhf (int or None): unpaired electrons, N_alpha - N_beta; None takes 0 for an even\n"
    "        electron count and 1 for an odd one.\n"
    "    gradient (bool): also compute the analytic gradient of total_energy (eV/Å).\n"
    "    halogen_bond (bool): add the library's halogen-bond correction, a term GFN2-xTB as\n"
    "        published does not have (halogen_bond_energy is 0.0 without it).\n"
    "\n"
    "Returns:\n"
    "    Gfn2ResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron or more than the basis holds, a negative uhf, a uhf above the electron count or of the other parity.\n"
    "    TypeError: a charge or uhf that is not an int, or a gradient or halogen_bond that is not a bool.\n"
    "    RuntimeError: an element without GFN2 parameters.";
// Returns the solver's full result, including the separate energy terms and the atomic moments
// that xtb_calculate leaves out.
PyObject* gfn2_calculate(Call& c) {
  const auto [elements, positions] = molecule_args(c);
  const auto state = charge_spin_args(c, 2);
  // Both flags are bools, so swapped indices would compile and quietly exchange their meaning.
  // Designated initialisers must also follow the order in which Gfn2Options declares its members.
  const tessanor::qm::xtb::gfn2::Gfn2Options options{.gradient = c.get_or<bool>(4, false),
                                                     .halogen_bond = c.get_or<bool>(5, false)};
  tessanor::qm::xtb::gfn2::Gfn2Result r = unwrap_electronic(
      without_gil([&] { return tessanor::qm::xtb::gfn2::solve_gfn2(elements, positions, state, options); }));
  // The order must match Gfn2ResultPy. halogen_bond_energy sits between the dispersion and
  // electronic energies, and all of them are doubles, so a slip here gives wrong values and no
  // compile error.
  return wrap(Gfn2ResultPy{std::move(r.orbital_energies), r.total_energy, r.repulsive_energy, r.dispersion_energy,
                           r.halogen_bond_energy, r.electronic_energy, r.n_basis, r.n_electrons, r.homo_energy,
                           r.lumo_energy, r.gap, std::move(r.mulliken_charges), std::move(r.atomic_dipoles),
                           std::move(r.atomic_quadrupoles), r.converged, r.scc_iterations,
                           optional_gradient(options.gradient, std::move(r.gradient))});
}

}  // namespace

// Adds the functions and their result types to the module m. This is the one entry point for the
// calculation functions, which are local to this source file. A new method needs its function line
// here and, if it returns a new type, an add_class line too.
void register_electronic(PyObject* m) {
  add_function(m, function<kPm3Calculate, pm3_calculate>(kPm3CalculateDoc));
  add_function(m, function<kXtbCalculate, xtb_calculate>(kXtbCalculateDoc));
  add_function(m, function<kGfn1Calculate, gfn1_calculate>(kGfn1CalculateDoc));
  add_function(m, function<kGfn2Calculate, gfn2_calculate>(kGfn2CalculateDoc));
  add_class<Pm3ResultPy>(m);
  add_class<XtbResultPy>(m);
  add_class<Gfn1ResultPy>(m);
  add_class<Gfn2ResultPy>(m);
}

}  // namespace tessanor::python::electronic
