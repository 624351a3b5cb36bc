// tessanor.alpha: experimental methods.
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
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
#include "common/result_class.hpp"
#include "common/submodule.hpp"
#include "forcefields/reaxff/eem.hpp"
#include "forcefields/reaxff/gradients.hpp"
#include "forcefields/reaxff/reaxff.hpp"
#include "ml/config.hpp"
#include "ml/mlff.hpp"
#include "ml/symmetry_functions.hpp"
#include "qm/dft/ks_fock.hpp"
#include "qm/scf/boys.hpp"
#include "qm/scf/two_electron.hpp"
#include "registry.hpp"

namespace tessanor::python::alpha {

// ---- Kohn–Sham DFT ----

// The attributes of the Kohn–Sham record; `energy` is in eV like the
// orbital energies, the two component energies in hartree.
struct DftRecord {
  double energy;
  double homo_energy;
  double lumo_energy;
  double gap;
  bool converged;
  // Positional initialisation in dft_calculate depends on this declaration order. Several
  // neighbouring members share a type, so reordering them here would compile and silently swap
  // values.
  uint64_t n_basis;
  uint64_t scf_iterations;
  std::vector<double> mulliken_charges;
  std::vector<double> orbital_energies;
  double nuclear_repulsion;
  double xc_energy;
  std::optional<std::vector<double>> gradient;  // eV/Å, only with gradient=True
};
// Tells the binding layer how a record looks in Python: the class name, then each attribute with
// its docstring. The pointer parameter is never read; its type alone selects the overload, so
// every record type needs its own describe.
const ClassDef& describe(const DftRecord*) {
  // A function-local static is built on the first call and lives until the program ends, which is
  // why a reference to it can be returned.
  static const ClassDef def{
      "DftResultPy",
      {attr<&DftRecord::energy>("energy", "float; total energy, eV."), attr<&DftRecord::homo_energy>("homo_energy", "float; HOMO energy, eV."),
       attr<&DftRecord::lumo_energy>("lumo_energy", "float; LUMO energy, eV."), attr<&DftRecord::gap>("gap", "float; LUMO - HOMO, eV."),
       attr<&DftRecord::converged>("converged", "bool; whether the SCF converged."), attr<&DftRecord::n_basis>("n_basis", "int; basis functions."),
       attr<&DftRecord::scf_iterations>("scf_iterations", "int; SCF iterations run."), attr<&DftRecord::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
       attr<&DftRecord::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, eV."),
       attr<&DftRecord::nuclear_repulsion>("nuclear_repulsion", "float; nuclear repulsion, hartree."), attr<&DftRecord::xc_energy>("xc_energy", "float; exchange-correlation energy, hartree."),
       attr<&DftRecord::gradient>("gradient", "list[float] or None; d`energy`/d position on the same grid (its response included), eV/Å, flat [gx0, gy0, gz0, gx1, ...] (None unless gradient=True).")}};
  return def;
}

// ---- ReaxFF and EEM ----

struct ReaxffGradientRecord {
  // The energy belongs to the undisplaced geometry's result record, and the gradient holds three
  // entries per atom in the order of the input coordinates.
  double energy_kcal_mol;
  std::vector<double> gradient;
};
// All four values are copied from the library's breakdown. total is not recomputed from the other
// three here.
struct ReaxffEnergyRecord {
  double bonded;
  double coulomb;
  double van_der_waals;
  double total;
};
// An empty charge list is a regular outcome for a singular system, not an error, so callers have
// to check the length before they index by atom.
struct EemChargesRecord {
  std::vector<double> charges;
  double total_charge;
};

const ClassDef& describe(const ReaxffGradientRecord*) {
  static const ClassDef def{"ReaxffGradientResultPy",
                            {attr<&ReaxffGradientRecord::energy_kcal_mol>("energy_kcal_mol", "float; total energy, kcal/mol."),
                             attr<&ReaxffGradientRecord::gradient>("gradient", "list[float]; flat energy gradient, kcal mol⁻¹ Å⁻¹.")}};
  return def;
}
const ClassDef& describe(const ReaxffEnergyRecord*) {
  static const ClassDef def{"ReaxffEnergyResultPy",
                            {attr<&ReaxffEnergyRecord::bonded>("bonded", "float; bond, angle and coordination terms, kcal/mol."), attr<&ReaxffEnergyRecord::coulomb>("coulomb", "float; tapered Coulomb energy of the EEM charges, kcal/mol."),
                             attr<&ReaxffEnergyRecord::van_der_waals>("van_der_waals", "float; tapered van der Waals energy, kcal/mol."),
                             attr<&ReaxffEnergyRecord::total>("total", "float; their sum, kcal/mol.")}};
  return def;
}
const ClassDef& describe(const EemChargesRecord*) {
  static const ClassDef def{"EemChargesResultPy",
                            {attr<&EemChargesRecord::charges>("charges", "list[float]; charge per atom, e (empty for a singular system)."),
                             attr<&EemChargesRecord::total_charge>("total_charge", "float; their sum, e.")}};
  return def;
}

// ---- machine-learned force field and its descriptors ----

struct MlffResultRecord {
  double energy;
  std::vector<double> atomic_energies;
  std::vector<double> forces;  // Fx0, Fy0, Fz0, Fx1, …
};
// Each row of aevs belongs to one atom, radial entries first and angular ones after them.
// aev_length is read off the first row and stays 0 when there are no atoms.
struct AevResultRecord {
  uint64_t n_atoms;
  uint64_t aev_length;
  std::vector<std::vector<double>> aevs;
};

const ClassDef& describe(const MlffResultRecord*) {
  static const ClassDef def{"MlffResultPy",
                            {attr<&MlffResultRecord::energy>("energy", "float; energy in the unit of the given networks (no physical unit of its own)."),
                             attr<&MlffResultRecord::atomic_energies>("atomic_energies", "list[float]; per-atom energies (no physical unit of their own)."),
                             attr<&MlffResultRecord::forces>("forces", "list[float]; flat negative gradient (no physical unit of its own; per Å).")}};
  return def;
}
const ClassDef& describe(const AevResultRecord*) {
  static const ClassDef def{"AevResultPy",
                            {attr<&AevResultRecord::n_atoms>("n_atoms", "int; number of atoms."),
                             attr<&AevResultRecord::aev_length>("aev_length", "int; entries per atom."),
                             attr<&AevResultRecord::aevs>("aevs", "list[list[float]]; the environment vector of each atom.")}};
  return def;
}

namespace {

// What the ReaxFF and EEM entry points share: input that has already passed the checks of
// atoms_input, with exactly three coordinates per element.
struct AtomsInput {
  std::vector<uint8_t> elements;
  std::vector<double> coords;
};

// Elements, then coordinates; three coordinates per atom, exactly.
AtomsInput atoms_input(Call& c) {
  // Braces evaluate their initialisers from left to right, so the elements are converted first and
  // a bad first argument is reported before a bad second one.
  AtomsInput in{c.get<std::vector<uint8_t>>(0), c.get<Coords>(1).values};
  // Both tests are needed because the division truncates: 7 coordinates for 2 elements pass the
  // first one (7 / 3 = 2) and are caught by the remainder of 1.
  if (in.coords.size() / 3 != in.elements.size() || in.coords.size() % 3 != 0)
    throw value_error(tessanor::forcefields::reaxff::eem::coords_length_message(in.coords.size(), in.elements.size()));
  // The length is checked before the contents, so a list that is both too short and holds a bad
  // value is reported for its length.
  require_known_elements(in.elements);
  require_finite_coords(in.coords);
  return in;
}

// The signature text is a template argument of function<> in register_alpha. C++ accepts no string
// literal there, so it has to be a named array with static storage; the docstring is passed as an
// ordinary argument instead.
constexpr char kReaxffGradient[] = "reaxff_gradient(elements, coords)";
constexpr char kReaxffGradientDoc[] =
    "Compute ReaxFF numerical gradient and total energy.\n"
    "\n"
    "The library's reduced reactive force field for H, C, N, O (not a fitted ReaxFF; no minimum near\n"
    "real geometries, see docs/functions.md); central-difference gradient.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "\n"
    "Returns:\n"
    "    ReaxffGradientResultPy: energy_kcal_mol, gradient\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element (\"coords length 7 != elements.len() * 3 = 6\"), a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: more than 5000 atoms.";
// The pattern shared by most wrappers here: read and check the arguments, compute on plain C++
// data, then turn the result into a Python object. A failure at any step leaves through an
// exception.
PyObject* reaxff_gradient(Call& c) {
  const auto in = atoms_input(c);
  // The callable touches only C++ vectors. It must not use Python objects, since other Python
  // threads may run while the GIL is released; unwrapping and wrapping therefore stay outside it.
  auto r = unwrap(without_gil([&] {
    return tessanor::forcefields::reaxff::gradients::numerical_gradient(in.elements, in.coords);
  }));
  // r is deliberately not const, so that the gradient can be moved into the record instead of
  // copied.
  return wrap(ReaxffGradientRecord{r.energy_kcal_mol, std::move(r.gradient)});
}

constexpr char kReaxffEnergy[] = "reaxff_energy(elements, coords)";
constexpr char kReaxffEnergyDoc[] =
    "Compute ReaxFF energy breakdown (no gradient).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "\n"
    "Returns:\n"
    "    ReaxffEnergyResultPy: bonded, coulomb, van_der_waals, total\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element (\"coords length 7 != elements.len() * 3 = 6\"), a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: more than 5000 atoms.";
// Same input rules as reaxff_gradient, but a single breakdown of the energy at the given geometry,
// without displaced ones.
PyObject* reaxff_energy(Call& c) {
  const auto in = atoms_input(c);
  // The breakdown is read as plain numbers below, so it can stay const.
  const auto e = unwrap(without_gil([&] {
    return tessanor::forcefields::reaxff::energy_breakdown(in.elements, in.coords);
  }));
  return wrap(ReaxffEnergyRecord{e.bonded, e.coulomb, e.van_der_waals, e.total});
}

constexpr char kEemCharges[] = "eem_charges(elements, coords)";
constexpr char kEemChargesDoc[] =
    "Compute EEM equilibrium charges.\n"
    "\n"
    "ReaxFF's EEM (hardness 2η, shielding √(γᵢγⱼ)); a singular system gives an empty charge list.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "\n"
    "Returns:\n"
    "    EemChargesResultPy: charges, total_charge\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element (\"coords length 7 != elements.len() * 3 = 6\"), a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: more than 5000 atoms.";
// The EEM parameters are looked up from the elements alone, and the coordinates enter only in the
// solve. The total is then summed here from the solved charges rather than taken from the library.
PyObject* eem_charges(Call& c) {
  const auto in = atoms_input(c);
  auto charges = unwrap(
      tessanor::forcefields::reaxff::eem::solve_eem(in.coords, tessanor::forcefields::reaxff::eem::default_eem_params(in.elements)));
  // Summed from −0.0 so that no charges give −0.0.
  double total = -0.0;
  // For an empty list the loop does not run and the total remains −0.0, which compares equal to
  // 0.0 but prints with its sign.
  for (const double q : charges) total += q;
  return wrap(EemChargesRecord{std::move(charges), total});
}

// 0.9 + 0.25·k written as decimals: each is the double nearest its decimal value.
constexpr double kRadialShifts[16] = {0.9,  1.15, 1.4,  1.65, 1.9,  2.15, 2.4,  2.65,
                                      2.9,  3.15, 3.4,  3.65, 3.9,  4.15, 4.4,  4.65};

// Coordinates come in finite triples and elements lie in the periodic table;
// anything else is refused before the configuration is read.
std::vector<Vec3> coordinate_triples(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  // Whole triples beyond the elements are left over, as the descriptors
  // have always taken them; too few would leave atoms without a position.
  if (coords.size() % 3 != 0 || coords.size() / 3 < elements.size())
    require_coords_length(coords.size(), elements.size(), CoordsText::kElementsLenTimes3);
  // The checks run in a fixed order: length, elements, then coordinate values. The first one that
  // fails decides the error the caller sees.
  require_known_elements(elements);
  require_finite_coords(coords);
  // Every triple is converted, including those beyond the elements, so the result can be longer
  // than elements. With 2 elements and 9 coordinates it holds 3 positions; code that uses it has
  // to take the atom count from the elements.
  return tessanor::base::platform::flat_to_positions(coords);
}

// "TypeName: message" of the pending exception, which is cleared.
std::string pending_exception_text() {
  // PyErr_Fetch hands over ownership of the three references and clears the error indicator. Each
  // of them may be null.
  PyObject *type = nullptr, *value = nullptr, *traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  // The fetched value can still be a bare argument or null instead of an exception instance.
  // Normalising creates the instance, so that str() below gives the usual message.
  PyErr_NormalizeException(&type, &value, &traceback);
  // The wrappers take over the references only now, because normalising may replace all three
  // pointers.
  Ref t(type), v(value), tb(traceback);
  std::string name = "Exception";
  // The fallback name stays in place when there is no type or its name cannot be read, so the
  // function returns a text in every one of these cases.
  if (t && PyType_Check(t.get())) {
    Ref n(PyType_GetName(reinterpret_cast<PyTypeObject*>(t.get())));
    if (n) name = from_python<std::string>(n.get());
  }
  std::string message;
  if (v) {
    // str() runs the exception's own code and can fail itself. The message is then left empty, and
    // the text ends after the colon.
    Ref str(PyObject_Str(v.get()));
    if (str && PyUnicode_Check(str.get())) message = from_python<std::string>(str.get());
  }
  // Reading the name or the message may have set a new error. It is dropped here, because the
  // caller throws its own exception built from the returned text.
  PyErr_Clear();
  return name + ": " + message;
}

// json.dumps(config) on the calling thread, before any parallel work.
std::string config_json(PyObject* config) {
  // A failed import is a fault of the Python environment, not of the argument, and so becomes a
  // RuntimeError, while everything after it is reported as a bad config.
  Ref json(PyImport_ImportModule("json"));
  if (!json) throw runtime_error(pending_exception_text());
  // Returns a new reference, or null with an exception pending, for example when the dict holds an
  // object json cannot serialise. The TypeError's text then follows the "bad config: " prefix.
  Ref text(PyObject_CallMethod(json.get(), "dumps", "O", config));
  if (!text) throw value_error("bad config: " + pending_exception_text());
  // The UTF-8 call below requires a str, and dumps is looked up at run time, so its return type is
  // checked rather than assumed.
  if (!PyUnicode_Check(text.get()))
    throw value_error(
        fmt::format("bad config: TypeError: json.dumps returned {}, not str", Py_TYPE(text.get())->tp_name));
  Py_ssize_t size = 0;
  // The buffer belongs to the str object and is valid only while text is alive, so it is copied
  // into a std::string before returning. Null means the text has no UTF-8 form, as with a lone
  // surrogate.
  const char* utf8 = PyUnicode_AsUTF8AndSize(text.get(), &size);
  if (utf8 == nullptr) throw value_error("bad config: " + pending_exception_text());
  // The explicit size spares a search for the terminator and would keep any embedded null
  // character.
  return std::string(utf8, static_cast<size_t>(size));
}

constexpr char kComputeMlff[] = "alpha_compute_mlff(elements, coords, config_dict)";
constexpr char kComputeMlffDoc[] =
    "Compute MLFF energy and forces using element-specific neural networks.\n"
    "\n"
    "`config_dict` — Python dict matching `MlffConfig` (serializable to JSON).\n"
    "Forces by central differences (6n + 1 energies).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "    config_dict (dict): descriptor parameters and one dense network per element, read strictly.\n"
    "\n"
    "Returns:\n"
    "    MlffResultPy: energy, atomic_energies, forces\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element (\"coords length 7 != elements.len() * 3 = 6\"), a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a config that is not JSON-serialisable or does not match MlffConfig (\"bad config: ...\"),\n"
    "        or descriptors above 2^20 entries per atom or 2^28 in all.\n"
    "    RuntimeError: an element without a network, or an energy or force that is not finite.";
// The config makes a round trip through JSON text: the Python dict is dumped under the GIL and
// then parsed into an MlffConfig. From there on the computation needs no Python object.
PyObject* compute_mlff(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const Dict config_dict = c.get<Dict>(2);
  // The geometry is checked before the config is serialised, so a call with faults in both reports
  // the geometry.
  const auto positions = coordinate_triples(elements, coords);
  // Syntax and content errors of the config come back as a value with a text, not as an exception,
  // and are rethrown below with the same "bad config: " prefix that config_json uses.
  auto config = tessanor::ml::MlffConfig::deserialize(config_json(config_dict.object));
  if (!config) throw value_error("bad config: " + config.error());
  tessanor::ml::MlffResult r = unwrap(without_gil([&] {
    return tessanor::ml::mlff::compute_mlff(elements, positions, *config);
  }));
  std::vector<double> forces;
  forces.reserve(3 * r.forces.size());
  // Flattens the per-atom vectors, so the force on atom i ends up at entries 3i to 3i + 2.
  for (const Vec3& f : r.forces) forces.insert(forces.end(), f.begin(), f.end());
  return wrap(MlffResultRecord{r.energy, std::move(r.atomic_energies), std::move(forces)});
}

constexpr char kComputeAevs[] = "alpha_compute_aevs(elements, coords, radial_cutoff=6.0, angular_cutoff=3.5)";
constexpr char kComputeAevsDoc[] =
    "Compute Atomic Environment Vectors for each atom.\n"
    "\n"
    "Element-blind radial and angular symmetry functions.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat coordinates in Å.\n"
    "    radial_cutoff (float): radial cutoff, Å; > 0.\n"
    "    angular_cutoff (float): angular cutoff, Å; > 0.\n"
    "\n"
    "Returns:\n"
    "    AevResultPy: n_atoms, aev_length, aevs\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element (\"coords length 7 != elements.len() * 3 = 6\"), a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a cutoff that is not positive and finite.";
// Only the two cutoffs can be chosen by the caller. The shifts, widths and angular exponents are
// fixed below, so the vector's layout does not depend on user-supplied lists.
PyObject* compute_aevs(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  tessanor::ml::SymmetryFunctionParams params;
  // The defaults are written twice, here and in the signature text kComputeAevs. A change has to
  // be made in both places, or the help would show another value than the one used.
  params.radial_cutoff = c.get_or<double>(2, 6.0);
  params.angular_cutoff = c.get_or<double>(3, 3.5);
  const auto positions = coordinate_triples(elements, coords);
  // Checked after the geometry, so a call with a bad coordinate and a bad cutoff reports the
  // coordinate.
  require_positive(params.radial_cutoff, "radial_cutoff");
  require_positive(params.angular_cutoff, "angular_cutoff");
  // The 16 shifts run from 0.9 to 4.65 Å in steps of 0.25 and are copied from the table rather
  // than computed, which keeps each value at the double nearest its decimal form.
  for (int k = 0; k < 16; ++k) params.radial_shifts.push_back(kRadialShifts[k]);
  // One width per shift: the radial lists both have 16 entries, and the three angular lists below
  // have 4 each. Adding a shift means extending the lists that go with it.
  params.radial_etas.assign(16, 16.0);
  params.angular_shifts = {0.9, 1.4, 1.9, 2.4};
  params.angular_etas.assign(4, 8.0);
  params.angular_zetas = {1.0, 2.0, 4.0, 8.0};
  auto descriptors =
      unwrap(without_gil([&] {
        // The atom count is passed on its own because positions may contain extra triples that
        // have no element.
        return tessanor::ml::symmetry_functions::compute_all_descriptors(elements.size(), positions, params);
      }));
  // aev_length starts at 0 and is filled in after the loop, once a row exists to measure.
  AevResultRecord out{descriptors.size(), 0, {}};
  out.aevs.reserve(descriptors.size());
  for (auto& d : descriptors) {
    // The radial part is moved out and its buffer reused for the whole row, with the angular part
    // appended. Consumers of the vector depend on this order. Moving d.radial leaves d.angular
    // untouched.
    std::vector<double> v = std::move(d.radial);
    v.insert(v.end(), d.angular.begin(), d.angular.end());
    out.aevs.push_back(std::move(v));
  }
  // front() on an empty list would be undefined, hence the test; with no atoms the length is
  // reported as 0.
  if (!out.aevs.empty()) out.aev_length = out.aevs.front().size();
  return wrap(std::move(out));
}

// ---- Kohn–Sham DFT ----

constexpr char kDftCalculate[] = "dft_calculate(elements, coords, method=\"pbe\", charge=0, uhf=None, gradient=False)";
constexpr char kDftCalculateDoc[] =
    "Run a Kohn-Sham DFT single-point calculation.\n"
    "\n"
    "Restricted KS in STO-3G on a coarse fixed grid; H, He, C, N, O, F, P, S and Cl, closed shells only.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers.\n"
    "    coords (list[float]): Flat 3D coordinates [x0,y0,z0,...] in Å.\n"
    "    method (str): ``\"svwn\"`` (LDA) or ``\"pbe\"`` (GGA, default).\n"
    "    charge (int): total charge; the electrons are the neutral count minus it.\n"
    "    uhf (int or None): unpaired electrons; restricted KS fills closed shells, so only 0 or None.\n"
    "    gradient (bool): also compute the analytic gradient of `energy` (eV/Å) into `gradient`.\n"
    "\n"
    "Returns:\n"
    "    DftResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also an unknown method. Also a charge that leaves no electron, an odd electron count (the message says how to pass a charge for an ion) or a uhf above 0, or a charge or uhf beyond what the basis holds.\n"
    "    TypeError: a charge or uhf that is not an int, or a gradient that is not a bool.\n"
    "    RuntimeError: an element outside the basis or too many basis functions.";
// Arguments are read by position, with defaults that match the signature text: 2 is the method, 3
// and 4 are charge and uhf, 5 is the gradient flag.
PyObject* dft_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto method = c.get_or<std::string>(2, "pbe");
  const bool gradient = c.get_or<bool>(5, false);
  // The wrapper's own checks are ValueErrors; the core repeats them.
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  // Parsed only to report an unknown method as a ValueError before the run starts. The parsed
  // value is discarded, and run_ks_dft receives the name itself.
  if (auto f = tessanor::qm::dft::parse_functional(method); !f) throw value_error(f.error());
  // Reads the charge and uhf together, starting at argument 3. It comes after the geometry and
  // method checks, so errors in those are reported first.
  const auto state = charge_spin_args(c, 3);
  auto r = unwrap_electronic(
      without_gil([&] { return tessanor::qm::dft::run_ks_dft(elements, coords, method, state, gradient); }));
  // The record is filled by position and must follow the member order of DftRecord. The last
  // member is moved from the result only when a gradient was requested; otherwise it is nullopt,
  // which keeps "not computed" distinct from an empty gradient.
  return wrap(DftRecord{r.energy_ev, r.homo_energy, r.lumo_energy, r.gap, r.converged, r.n_basis, r.scf_iterations,
                        std::move(r.mulliken_charges), std::move(r.orbital_energies), r.nuclear_repulsion,
                        r.xc_energy, gradient ? std::optional<std::vector<double>>(std::move(r.gradient)) : std::nullopt});
}

// ---- Gaussian integrals ----

constexpr char kBoys[] = "alpha_boys_function(n, x)";
constexpr char kBoysDoc[] =
    "Compute the Boys function F_n(x).\n"
    "\n"
    "Args:\n"
    "    n (int): order.\n"
    "    x (float): argument, ≥ 0 (NaN gives NaN).\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    ValueError: a negative or infinite x.";
PyObject* alpha_boys_function(Call& c) {
  // The order is read as an unsigned integer, so no separate range check on n is made here.
  const auto n = c.get<uint64_t>(0);
  const auto x = c.get<double>(1);
  // F_n is defined for x >= 0 only here; NaN propagates, as in the other
  // integral functions.
  if (!std::isnan(x)) require_at_least(x, 0.0, "x");
  return to_python(tessanor::qm::scf::boys::accurate_boys_function(n, x));
}

// A primitive exp(-a r²) is a basis function only for a > 0: at zero or below
// it does not decay, and a pair whose exponents sum to zero or less divides by
// zero into a NaN that looks like a result. Above 1e12 bohr⁻² it is narrower
// than any nucleus (a proton's radius, 1.6e-5 bohr, corresponds to about
// 4e9), and past 1e154 the squared pair exponent overflows into NaN. NaN
// propagates, as in the Boys function.
constexpr double kMaxExponent = 1e12;
// Checks the exponents in the order given and throws at the first bad one, naming it as the caller
// knows it. For example, 0 and −1 are refused, 1e12 is still accepted, and 2e12 is refused.
void require_exponents(std::initializer_list<std::pair<double, const char*>> exponents) {
  for (const auto& [value, name] : exponents) {
    // NaN has to be skipped explicitly: it is meant to reach the integral and come out as NaN,
    // whereas a positivity check would be expected to refuse it.
    if (std::isnan(value)) continue;
    require_positive(value, name);
    // The limit itself is allowed, since only values strictly above it throw. Infinity also
    // exceeds it.
    if (value > kMaxExponent) throw value_error(fmt::format("{} must be at most 1e12, got {}", name, value));
  }
}

constexpr char kEriSsss[] = "alpha_eri_ssss(alpha_a, center_a, alpha_b, center_b, alpha_c, center_c, alpha_d, center_d)";
constexpr char kEriSsssDoc[] =
    "Compute a (ss|ss) two-electron repulsion integral using Obara-Saika.\n"
    "\n"
    "Args:\n"
    "    alpha_a (float): exponent of shell A, bohr⁻², > 0 and at most 1e12 (NaN gives NaN).\n"
    "    center_a (list[float]): centre of shell A, [x, y, z] in bohr.\n"
    "    alpha_b (float): exponent of shell B, bohr⁻², > 0 and at most 1e12 (NaN gives NaN).\n"
    "    center_b (list[float]): centre of shell B, [x, y, z] in bohr.\n"
    "    alpha_c (float): exponent of shell C, bohr⁻², > 0 and at most 1e12 (NaN gives NaN).\n"
    "    center_c (list[float]): centre of shell C, [x, y, z] in bohr.\n"
    "    alpha_d (float): exponent of shell D, bohr⁻², > 0 and at most 1e12 (NaN gives NaN).\n"
    "    center_d (list[float]): centre of shell D, [x, y, z] in bohr.\n"
    "\n"
    "Returns:\n"
    "    float — ERI value in Hartree\n"
    "\n"
    "Raises:\n"
    "    ValueError: a centre that is not three numbers, or an exponent that is zero, negative or above 1e12.";
// Exponents and centres alternate in the argument list, two per shell, and are read in that order.
// A centre must convert to exactly three numbers, which the array type enforces.
PyObject* alpha_eri_ssss(Call& c) {
  using Centre = std::array<double, 3>;
  const auto aa = c.get<double>(0);
  const auto ca = c.get<Centre>(1);
  const auto ab = c.get<double>(2);
  const auto cb = c.get<Centre>(3);
  const auto ac = c.get<double>(4);
  const auto cc = c.get<Centre>(5);
  const auto ad = c.get<double>(6);
  const auto cd = c.get<Centre>(7);
  // Runs once all eight arguments are converted, so a malformed center_d is reported before a zero
  // alpha_a.
  require_exponents({{aa, "alpha_a"}, {ab, "alpha_b"}, {ac, "alpha_c"}, {ad, "alpha_d"}});
  return to_python(tessanor::qm::scf::two_electron::eri_ssss(aa, ca, ab, cb, ac, cc, ad, cd));
}

constexpr char kSchwarz[] = "alpha_schwarz_bound(alpha, center_a, beta, center_b)";
constexpr char kSchwarzDoc[] =
    "Compute Schwarz pre-screening bound Q_ab = √〈ab|ab〉.\n"
    "\n"
    "Args:\n"
    "    alpha (float): exponent of the first s Gaussian, bohr⁻², > 0 and at most 1e12 (NaN gives NaN).\n"
    "    center_a (list[float]): its centre [x, y, z], bohr.\n"
    "    beta (float): exponent of the second, bohr⁻², > 0 and at most 1e12 (NaN gives NaN).\n"
    "    center_b (list[float]): its centre, bohr.\n"
    "\n"
    "Returns:\n"
    "    float\n"
    "\n"
    "Raises:\n"
    "    ValueError: a centre that is not three numbers, or an exponent that is zero, negative or above 1e12.";
// The bound serves for screening: by the Cauchy–Schwarz inequality, the integral over pairs ab and
// cd is at most Q_ab · Q_cd in magnitude. If both are 1e-6, the integral cannot exceed 1e-12.
PyObject* alpha_schwarz_bound(Call& c) {
  using Centre = std::array<double, 3>;
  const auto a = c.get<double>(0);
  const auto ca = c.get<Centre>(1);
  const auto b = c.get<double>(2);
  const auto cb = c.get<Centre>(3);
  // The same limits as for the four-centre integral, so a pair accepted here can also be passed to
  // alpha_eri_ssss.
  require_exponents({{a, "alpha"}, {b, "beta"}});
  return to_python(tessanor::qm::scf::two_electron::schwarz_bound_ssss(a, ca, b, cb));
}

}  // namespace

// Fills a new submodule and hangs it under parent as the last step, so it only becomes reachable
// there once it is complete.
void register_alpha(PyObject* parent) {
  Ref m = new_submodule("tessanor.alpha",
                        "Alpha-tier experimental modules for tessanor.\n\nThese APIs are early-stage and subject to "
                        "breaking changes.");
  // Each record class is added before the functions that return it. A new record needs its
  // describe overload as well as a line here.
  add_class<DftRecord>(m.get());
  // The signature array and the handler are bound at compile time, so pairing a handler with
  // another function's signature would still compile. The three names in such a line have to be
  // kept together by hand.
  add_function(m.get(), function<kDftCalculate, dft_calculate>(kDftCalculateDoc));
  add_class<ReaxffGradientRecord>(m.get());
  add_class<ReaxffEnergyRecord>(m.get());
  add_class<EemChargesRecord>(m.get());
  add_function(m.get(), function<kReaxffGradient, reaxff_gradient>(kReaxffGradientDoc));
  add_function(m.get(), function<kReaxffEnergy, reaxff_energy>(kReaxffEnergyDoc));
  add_function(m.get(), function<kEemCharges, eem_charges>(kEemChargesDoc));
  add_class<MlffResultRecord>(m.get());
  add_class<AevResultRecord>(m.get());
  add_function(m.get(), function<kComputeMlff, compute_mlff>(kComputeMlffDoc));
  add_function(m.get(), function<kComputeAevs, compute_aevs>(kComputeAevsDoc));
  // The integral functions return plain floats and need no record class.
  add_function(m.get(), function<kBoys, alpha_boys_function>(kBoysDoc));
  add_function(m.get(), function<kEriSsss, alpha_eri_ssss>(kEriSsssDoc));
  add_function(m.get(), function<kSchwarz, alpha_schwarz_bound>(kSchwarzDoc));
  // These calls add their own entries to the same submodule, so they have to come before it is
  // attached.
  reaction_paths::register_cga(m.get());
  reaction_paths::register_gsm(m.get());
  register_sdr(m.get());
  attach_submodule(parent, m.get(), "tessanor.alpha", "alpha");
}

}  // namespace tessanor::python::alpha
