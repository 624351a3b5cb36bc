// Population and bond-order functions: charges, Wiberg/Mayer indices and
// frontier-orbital shares of one EHT calculation.
#include <fmt/format.h>

#include "base/platform/numfmt.hpp"
#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/population/population.hpp"
#include "properties/reactivity/fukui.hpp"
#include "qm/eht/solver.hpp"
#include "registry.hpp"

namespace tessanor::properties::population {

namespace {
// Turns extended-Hückel results into Python objects for charges, pair bond indices and
// frontier-orbital shares. Each entry point reads its arguments by position from a Call, has
// elements and coordinates checked together, and runs the EHT solution with the GIL released.
// Failures are unwrapped only once the GIL is held again, and wrap then hands the result struct to
// Python. The describe overloads stand in the namespaces of those structs and fix the class name,
// attributes and repr, while register_population puts functions and classes on the module. No
// state passes from one call to the next.
std::string population_repr(const PopulationResult& r) {
  return fmt::format("PopulationResult(n_atoms={}, total_mulliken={}, conservation_err={})", r.num_atoms,
                     tessanor::base::platform::fixed(r.total_charge_mulliken, 4), tessanor::base::platform::exp1(r.charge_conservation_error));
}
// Prints sizes only, so the text stays short for large molecules. With each i < j pair listed
// once, three atoms give n_pairs=3.
std::string bond_order_repr(const BondOrderResult& r) {
  return fmt::format("BondOrderResult(n_atoms={}, n_pairs={})", r.num_atoms, r.atom_pairs.size());
}
}  // namespace

// The pointer parameter is unnamed because only its type counts: it selects the overload, and
// argument-dependent lookup finds it in the struct's own namespace. The conservation error is
// measured from the nearest integer, not from the requested charge, so a total of 0.9998 gives
// 0.0002.
const python::ClassDef& describe(const PopulationResult*) {
  using python::attr;
  // A function-local static is built once, on the first call, and lives until the program ends, so
  // the returned reference stays valid.
  static const python::ClassDef def{"PopulationResultPy",
                                    {attr<&PopulationResult::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
                                     attr<&PopulationResult::lowdin_charges>("lowdin_charges", "list[float]; Löwdin charge per atom, e."),
                                     attr<&PopulationResult::num_atoms>("num_atoms", "int; number of atoms."),
                                     attr<&PopulationResult::total_charge_mulliken>("total_charge_mulliken", "float; sum of the Mulliken charges, e."),
                                     attr<&PopulationResult::total_charge_lowdin>("total_charge_lowdin", "float; sum of the Löwdin charges, e."),
                                     attr<&PopulationResult::charge_conservation_error>("charge_conservation_error", "float; distance of the Mulliken total from the nearest integer, e.")},
                                    python::repr<PopulationResult, population_repr>()};
  return def;
}

// Two index spaces meet in this class. Entry k of distances, wiberg and mayer belongs to
// atom_pairs[k], while the two valence lists are indexed by atom.
const python::ClassDef& describe(const BondOrderResult*) {
  using python::attr;
  static const python::ClassDef def{"BondOrderResultPy",
                                    {attr<&BondOrderResult::atom_pairs>("atom_pairs", "list[tuple[int, int]]; every atom pair (i < j)."),
                                     attr<&BondOrderResult::distances>("distances", "list[float]; distance of each pair, Å."),
                                     attr<&BondOrderResult::wiberg>("wiberg", "list[float]; Wiberg index of each pair."),
                                     attr<&BondOrderResult::mayer>("mayer", "list[float]; Mayer index of each pair."),
                                     attr<&BondOrderResult::wiberg_valence>("wiberg_valence", "list[float]; per atom, the sum of its Wiberg indices."),
                                     attr<&BondOrderResult::mayer_valence>("mayer_valence", "list[float]; per atom, the sum of its Mayer indices."),
                                     attr<&BondOrderResult::num_atoms>("num_atoms", "int; number of atoms.")},
                                    python::repr<BondOrderResult, bond_order_repr>()};
  return def;
}

}  // namespace tessanor::properties::population

namespace tessanor::properties::reactivity {

namespace {
// The unit is literal text and nothing is converted here, so gap has to arrive in eV.
std::string frontier_repr(const FrontierDescriptors& r) {
  return fmt::format("FrontierDescriptors(n_atoms={}, gap={} eV)", r.num_atoms, tessanor::base::platform::fixed(r.gap, 3));
}
}  // namespace

// The sign of the dual descriptor follows from its order of subtraction: an atom with a LUMO share
// of 0.30 and a HOMO share of 0.10 gets +0.20, and the reverse shares give −0.20.
const python::ClassDef& describe(const FrontierDescriptors*) {
  using python::attr;
  static const python::ClassDef def{
      "FrontierDescriptorsPy",
      {attr<&FrontierDescriptors::homo_atom_contributions>("homo_atom_contributions", "list[float]; share of the HOMO on each atom (Mulliken)."),
       attr<&FrontierDescriptors::lumo_atom_contributions>("lumo_atom_contributions", "list[float]; share of the LUMO on each atom."),
       attr<&FrontierDescriptors::dual_descriptor>("dual_descriptor", "list[float]; LUMO share minus HOMO share per atom."),
       attr<&FrontierDescriptors::homo_energy>("homo_energy", "float; HOMO energy, eV."), attr<&FrontierDescriptors::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
       attr<&FrontierDescriptors::gap>("gap", "float; LUMO - HOMO, eV."), attr<&FrontierDescriptors::num_atoms>("num_atoms", "int; number of atoms.")},
      python::repr<FrontierDescriptors, frontier_repr>()};
  return def;
}

}  // namespace tessanor::properties::reactivity

namespace tessanor::python::population {

namespace core = tessanor::properties::population;

namespace {

// Signatures are named constexpr arrays because function<...> takes them as template arguments,
// which a string literal cannot be. The argument order shown here must match the indices that the
// function body reads.
constexpr char kPopulation[] = "population(elements, coords, charge=0)";
constexpr char kPopulationDoc[] =
    "Mulliken and Löwdin charges of one EHT calculation; they sum to `charge`.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charge (int): total charge of the EHT calculation; sets the electron count.\n"
    "\n"
    "Returns:\n"
    "    PopulationResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron or more than the basis holds.\n"
    "    TypeError: a charge that is not an int.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// The charge is the caller's choice and can ask for an impossible electron count. The call
// therefore goes through unwrap_electronic, unlike the two functions below that take no charge,
// and the documented ValueError for such a charge stays apart from the RuntimeError for missing
// parameters.
PyObject* population(Call& c) {
  // uint8_t can hold 0 to 255, so the type alone does not enforce the range 1 to 118.
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // Runs before any EHT work and needs both lists, since the required length depends on the
  // elements: two atoms need six coordinates.
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  const int64_t charge = charge_arg(c, 2);
  core::PopulationResult r =
      unwrap_electronic(without_gil([&] { return core::eht_population(elements, positions, charge); }));
  // The per-function populations are not part of the Python class.
  r.mulliken_orbital_populations = {};
  return wrap(std::move(r));
}

constexpr char kBondOrders[] = "bond_orders(elements, coords)";
constexpr char kBondOrdersDoc[] =
    "Wiberg and Mayer bond indices of every atom pair of one EHT calculation, with atomic valences.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "\n"
    "Returns:\n"
    "    BondOrderResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// No charge parameter exists here, so the calculation runs with whatever electron count
// core::bond_orders takes by default. The nesting reads from the inside out: compute without the
// GIL, unwrap the outcome, then wrap the struct.
PyObject* bond_orders(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  return wrap(unwrap(without_gil([&] { return core::bond_orders(elements, positions); })));
}

constexpr char kFrontierDescriptors[] = "frontier_descriptors(elements, coords)";
constexpr char kFrontierDescriptorsDoc[] =
    "HOMO and LUMO atom shares (Mulliken) of one EHT calculation and their dual descriptor.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "\n"
    "Returns:\n"
    "    FrontierDescriptorsPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// Works in two stages, because the descriptors are derived from a finished EHT solution. Only the
// solve is unwrapped; the second stage returns its struct directly and runs with the GIL held.
PyObject* frontier_descriptors(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  // The trailing parameters of solve_eht, among them the charge that dipole() passes, are left at
  // their defaults.
  const auto eht = unwrap(without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions); }));
  return wrap(tessanor::properties::reactivity::frontier_descriptors(elements, positions, eht));
}

}  // namespace

// A further function needs its signature, doc string and an add_function line; a further result
// type needs a describe overload and an add_class line. Functions can precede the classes they
// return because their bodies do not run during registration.
void register_population(PyObject* m) {
  add_function(m, function<kPopulation, population>(kPopulationDoc));
  add_function(m, function<kBondOrders, bond_orders>(kBondOrdersDoc));
  add_function(m, function<kFrontierDescriptors, frontier_descriptors>(kFrontierDescriptorsDoc));
  add_class<core::PopulationResult>(m);
  add_class<core::BondOrderResult>(m);
  add_class<tessanor::properties::reactivity::FrontierDescriptors>(m);
}

}  // namespace tessanor::python::population
