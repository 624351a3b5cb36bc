// Single molecular properties: Gasteiger charges, the EHT dipole and density
// of states, RMSD after superposition (`sasa` lives in properties_sasa.cpp).
#include <fmt/format.h>

#include "base/platform/numfmt.hpp"
#include "base/platform/positions.hpp"
#include "chem/charges/charges.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "geometry/alignment/kabsch.hpp"
#include "properties/dipole/dipole.hpp"
#include "properties/dos/dos.hpp"
#include "qm/eht/solver.hpp"
#include "registry.hpp"

namespace tessanor::chem::charges::gasteiger {

namespace {
// Connects Python to charge, dipole, density-of-states and superposition routines implemented
// elsewhere. charges() starts from a SMILES alone; dipole() and dos() check a geometry, solve EHT
// and derive their result from that solution; rmsd() compares two bare coordinate lists. Each
// returns a struct that wrap turns into a Python object, with its attributes and repr taken from
// the matching describe overload. register_properties adds these functions and classes and calls
// the separate registrars for sasa.
std::string charge_repr(const ChargeResult& r) {
  return fmt::format("ChargeResult(n_atoms={}, total_charge={}, iterations={}, converged={})", r.charges.size(),
                     tessanor::base::platform::fixed(r.total_charge, 4), r.iterations, tessanor::base::platform::boolean(r.converged));
}
}  // namespace

// The iteration count alone does not tell whether the charges settled, so converged is exposed
// beside it and also appears in the repr.
const python::ClassDef& describe(const ChargeResult*) {
  using python::attr;
  static const python::ClassDef def{"ChargeResultPy",
                                    {attr<&ChargeResult::charges>("charges", "list[float]; Gasteiger charge per atom, e."),
                                     attr<&ChargeResult::iterations>("iterations", "int; equalisation iterations run."),
                                     attr<&ChargeResult::total_charge>("total_charge", "float; sum of the charges, e."),
                                     attr<&ChargeResult::converged>("converged", "bool; whether the iteration converged.")},
                                    python::repr<ChargeResult, charge_repr>()};
  return def;
}

}  // namespace tessanor::chem::charges::gasteiger

namespace tessanor::properties::dipole {

namespace {
std::string dipole_repr(const DipoleResult& r) {
  // Whether the dipole is decomposed is read from the nuclear part alone, so the nuclear and
  // electronic parts have to be set or left empty together.
  return fmt::format("DipoleResult({} {}, decomposed={})", tessanor::base::platform::fixed(r.magnitude, 3), r.unit,
                     tessanor::base::platform::boolean(r.nuclear_dipole.has_value()));
}
}  // namespace

// The nuclear and electronic parts are optional in C++ and show up as None in Python when they
// hold no value.
const python::ClassDef& describe(const DipoleResult*) {
  using python::attr;
  static const python::ClassDef def{"DipoleResultPy",
                                    {attr<&DipoleResult::vector>("vector", "list[float]; dipole vector (x, y, z), debye."), attr<&DipoleResult::magnitude>("magnitude", "float; its length, debye."),
                                     attr<&DipoleResult::unit>("unit", "str; \"Debye\"."),
                                     attr<&DipoleResult::nuclear_dipole>("nuclear_dipole", "list[float] or None; nuclear part, debye, when decomposed."),
                                     attr<&DipoleResult::electronic_dipole>("electronic_dipole", "list[float] or None; electronic part, debye, when decomposed.")},
                                    python::repr<DipoleResult, dipole_repr>()};
  return def;
}

}  // namespace tessanor::properties::dipole

namespace tessanor::properties::dos {

namespace {
// The point count is the length of the energy grid, so an empty result prints n_points=0.
std::string dos_repr(const DosResult& r) {
  return fmt::format("DosResult(n_points={}, sigma={} eV)", r.energies.size(), tessanor::base::platform::fixed(r.sigma, 2));
}
}  // namespace

// energies and total_dos are parallel lists: entry k of the second is the density at entry k of
// the first.
const python::ClassDef& describe(const DosResult*) {
  using python::attr;
  static const python::ClassDef def{"DosResultPy",
                                    {attr<&DosResult::energies>("energies", "list[float]; energy grid, eV."), attr<&DosResult::total_dos>("total_dos", "list[float]; density of states, states per eV."),
                                     attr<&DosResult::sigma>("sigma", "float; Gaussian width, eV.")},
                                    python::repr<DosResult, dos_repr>()};
  return def;
}

}  // namespace tessanor::properties::dos

namespace tessanor::python::properties {

// Holds the two values that rmsd() passes on from the Kabsch result. rmsd() fills it by position,
// so the member order matters. It shares a namespace with its describe overload, which lets
// argument-dependent lookup find that overload.
struct AlignmentResultPy {
  double rmsd = 0.0;
  std::vector<double> aligned_coords;
};

// NaN can reach this text too, because rmsd() returns a normal result for lists that do not pair
// up.
std::string alignment_repr(const AlignmentResultPy& r) {
  return "AlignmentResult(rmsd=" + tessanor::base::platform::fixed(r.rmsd, 4) + " Å)";
}

const ClassDef& describe(const AlignmentResultPy*) {
  static const ClassDef def{"AlignmentResultPy",
                            {attr<&AlignmentResultPy::rmsd>("rmsd", "float; RMSD after superposition, Å (NaN for lists that do not pair up)."),
                             attr<&AlignmentResultPy::aligned_coords>("aligned_coords", "list[float]; `coords` superimposed on `reference`, flat, Å.")},
                            repr<AlignmentResultPy, alignment_repr>()};
  return def;
}

namespace {

using tessanor::chem::charges::gasteiger::ChargeResult;

constexpr char kCharges[] = "charges(smiles)";
constexpr char kChargesDoc[] =
    "Gasteiger–Marsili partial charges of the atoms of a SMILES, hydrogens included.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    ChargeResultPy\n"
    "\n"
    "Raises:\n"
    "    RuntimeError: a SMILES the reader refuses.";
// The atoms come from the SMILES, so the length of the charge list is not the number of symbols
// written: "C" is methane and gives five charges. The calculation keeps the GIL, unlike the EHT
// functions below.
PyObject* charges(Call& c) {
  const auto smiles = c.get<std::string>(0);
  return wrap(unwrap(tessanor::chem::charges::compute_charges(smiles)));
}

constexpr char kDipole[] = "dipole(elements, coords, charge=0)";
constexpr char kDipoleDoc[] =
    "Dipole moment of the EHT Mulliken point charges (no atomic dipoles); an ion's about the coordinate origin.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    charge (int): total charge of the EHT calculation; sets the electron count.\n"
    "\n"
    "Returns:\n"
    "    DipoleResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a charge that leaves no electron or more than the basis holds.\n"
    "    TypeError: a charge that is not an int.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// For a neutral molecule the origin does not matter, but for an ion it does: moving a +1 ion by 1
// Å changes its dipole by 1 e·Å, about 4.80 debye. Callers comparing ions need a common origin.
PyObject* dipole(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  const int64_t charge = charge_arg(c, 2);
  // The charge is the fourth parameter of solve_eht, so the optional third one is passed
  // explicitly as unset. unwrap_electronic is used because the charge may leave an impossible
  // electron count.
  const auto eht = unwrap_electronic(
      without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions, std::nullopt, charge); }));
  // Needs the finished EHT solution together with the same elements and positions it was solved
  // for. It returns a plain struct, so there is nothing to unwrap.
  return wrap(tessanor::properties::dipole::compute_dipole(elements, positions, eht));
}

// The signature shows "..." for e_min: the default −30.0 is applied here.
constexpr char kDos[] = "dos(elements, coords, sigma=0.3, e_min=..., e_max=5.0, n_points=500)";
constexpr char kDosDoc[] =
    "Gaussian-broadened density of states of the EHT orbital energies.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    sigma (float): Gaussian width, eV; positive.\n"
    "    e_min (float): first grid energy, eV (default -30.0).\n"
    "    e_max (float): last grid energy, eV; below e_min the grid descends from e_min to e_max.\n"
    "    n_points (int): number of grid points, at most 10000000 (1 gives e_min alone, 0 empty lists).\n"
    "\n"
    "Returns:\n"
    "    DosResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a sigma that is not positive and finite, a bound that is not finite, or too many points.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// Converts all arguments first, then validates them, and only then solves, so a bad sigma or bound
// is refused before the costly EHT step.
PyObject* dos(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // The fallbacks on these four lines must agree with the signature and the doc string, which
  // state them separately. With all defaults, 500 points span 35 eV in steps of about 0.07 eV,
  // roughly four per sigma.
  const double sigma = c.get_or<double>(2, 0.3);
  const double e_min = c.get_or<double>(3, -30.0);
  const double e_max = c.get_or<double>(4, 5.0);
  const uint64_t n_points = c.get_or<uint64_t>(5, 500);
  const auto positions = checked_positions(elements, coords, CoordsText::kLenElements);
  // The explicit PyExc_ValueError makes a refused argument a ValueError; the plain unwrap around
  // the solve below follows the documented RuntimeError instead.
  unwrap(tessanor::properties::dos::check_arguments(sigma, n_points), PyExc_ValueError);
  // check_arguments receives neither bound, so both are tested here. Their order is not checked:
  // e_min = 5 with e_max = −30 is accepted and gives a descending grid.
  require_finite(e_min, "e_min");
  require_finite(e_max, "e_max");
  const auto eht = unwrap(without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions); }));
  // Takes the shorter of the two lists as the number of levels, so m cannot exceed the number of
  // energies handed to gaussian_dos.
  const size_t m = std::min(eht.energies.size(), eht.coefficients.size());
  // The GIL is released a second time rather than held off throughout, because the unwrap between
  // the two stages may have to raise. eht is captured by reference and outlives the call. The
  // point count has passed its limit of 10000000 by now, so the cast to size_t loses nothing.
  return wrap(without_gil([&] {
    return tessanor::properties::dos::gaussian_dos(eht.energies, m, sigma, e_min, e_max, static_cast<size_t>(n_points));
  }));
}

constexpr char kRmsd[] = "rmsd(coords, reference)";
constexpr char kRmsdDoc[] =
    "RMSD of two coordinate sets after Kabsch superposition (proper rotation) of the first onto the\n"
    "second. Lists that do not pair up as whole triples give NaN, not an error.\n"
    "\n"
    "Args:\n"
    "    coords (list[float]): flat [x0, y0, z0, ...] in Å, the set that is moved.\n"
    "    reference (list[float]): flat coordinates in Å of the same atoms in the same order.\n"
    "\n"
    "Returns:\n"
    "    AlignmentResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate of either list that is not finite or lies beyond ±1e9 Å.";
// There is no element list to compare with, so only the coordinate values are checked and unequal
// lengths go through to the NaN result. Since only proper rotations are used, a rotated copy gives
// an RMSD of about 0, whereas the mirror image of a chiral molecule does not.
PyObject* rmsd(Call& c) {
  const auto coords = c.get<Coords>(0).values;
  const auto reference = c.get<Coords>(1).values;
  require_finite_coords(coords);
  // The second argument names the list, so that an error here can be told from one in coords.
  require_finite_coords(reference, "reference");
  auto r = tessanor::geometry::alignment::kabsch_align(coords, reference);
  // r is left non-const so that its coordinate vector can be moved into the result instead of
  // copied.
  return wrap(AlignmentResultPy{r.rmsd, std::move(r.aligned_coords)});
}

}  // namespace

// sasa is registered through two calls, one among the functions and one among the classes, so both
// are needed for it to be complete. Every result type of the functions above needs its add_class
// line here.
void register_properties(PyObject* m) {
  add_function(m, function<kCharges, charges>(kChargesDoc));
  register_sasa_function(m);
  add_function(m, function<kDipole, dipole>(kDipoleDoc));
  add_function(m, function<kDos, dos>(kDosDoc));
  add_function(m, function<kRmsd, rmsd>(kRmsdDoc));
  add_class<ChargeResult>(m);
  register_sasa_class(m);
  add_class<tessanor::properties::dipole::DipoleResult>(m);
  add_class<tessanor::properties::dos::DosResult>(m);
  add_class<AlignmentResultPy>(m);
}

}  // namespace tessanor::python::properties
