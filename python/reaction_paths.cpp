// tessanor.alpha: growing-string transition-state search, its single-point
// backends, and CGA torsion moves.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "dynamics/gsm/backends.hpp"
#include "dynamics/gsm/search.hpp"
#include "geometry/cga/cga.hpp"
#include "registry.hpp"

namespace tessanor::python::reaction_paths {

// ---- growing-string search ----

struct GsmCapabilityRecord {
  // Filled from backend_name of the enumerator, so a caller sees the canonical name here and not
  // an alias that the parser also accepts.
  std::string backend;
  // Separate from suitable_for_reaction_path: a backend may be able to compute one energy for a
  // molecule and still be barred from driving a path, which is the documented case of EHT.
  bool available;
  bool suitable_for_reaction_path;
  std::string model_family;
  // Unit of the backend's raw energy only. Energies of the string search are in kcal/mol whichever
  // backend made them.
  std::string energy_unit;
  // Holds no value, None in Python, for a backend that reports no such level; gsm_backend_plan
  // lower-cases the text when there is one.
  std::optional<std::string> support_level;
  std::vector<std::string> warnings;
  std::vector<std::string> limitations;
};
// One row of gsm_compare_backends. A backend that could not produce an energy still gets its row,
// with the optional fields left empty as needed, so a reader must look at status before using the
// numbers.
struct GsmEvaluationRecord {
  std::string backend;
  std::string status;
  bool available;
  bool suitable_for_reaction_path;
  // Compare rows through this field and not raw_energy: 1 hartree is about 627.5 kcal/mol and 1 eV
  // about 23.06, so raw numbers of two backends may differ by unit alone. Even in one unit,
  // methods do not share a zero of energy.
  std::optional<double> energy_kcal_mol;
  std::optional<double> raw_energy;
  std::optional<std::string> raw_energy_unit;
  // Three states: true, false, and no value for a backend without an SCF. Testing it for plain
  // truth in Python would merge None with a real failure to converge.
  std::optional<bool> converged;
  std::vector<std::string> warnings;
  std::vector<std::string> limitations;
  std::optional<std::string> error;
};
struct GsmResultRecord {
  std::string backend;
  // Flat layout: atom i occupies entries 3i, 3i+1 and 3i+2, so atom 2 starts at entry 6. Each
  // inner list of path_coords is laid out the same way.
  std::vector<double> ts_coords;
  double ts_energy;
  std::vector<double> path_energies;
  // Measured from the product end: a ts_energy of 30 and a last node at -5 give 35. There is no
  // field for the forward barrier; a caller gets it by subtracting the first entry of
  // path_energies from ts_energy.
  double reverse_barrier;
  std::vector<std::vector<double>> path_coords;
  // Zero-based position in the string. This and the two counts after it have the same type, so
  // swapping them in the positional initializer of gsm_find_ts would compile and give wrong
  // fields.
  uint64_t ts_node_index;
  uint64_t n_nodes;
  uint64_t energy_evaluations;
};

// The unnamed pointer only selects the overload by its type and is not read, so a null pointer is
// enough to ask for the definition. The overload stands in the namespace of its record, where
// argument-dependent lookup finds it from template code.
const ClassDef& describe(const GsmCapabilityRecord*) {
  using R = GsmCapabilityRecord;
  // A function-local static is built once, on the first call, and lives until the program ends, so
  // the returned reference stays valid. The attribute names here are the public Python names;
  // renaming a C++ member leaves them alone, but editing a string changes the interface.
  static const ClassDef def{"GsmBackendCapabilityPy",
                            {attr<&R::backend>("backend", "str; backend name."), attr<&R::available>("available", "bool; whether its single point accepts the molecule."),
                             attr<&R::suitable_for_reaction_path>("suitable_for_reaction_path", "bool; whether it may drive a path (EHT never)."),
                             attr<&R::model_family>("model_family", "str; kind of model (\"force_field\", \"orbital_method\", \"semiempirical_scf\", ...)."), attr<&R::energy_unit>("energy_unit", "str; unit of its raw energy: \"kcal/mol\", \"eV\" or \"hartree\"."),
                             attr<&R::support_level>("support_level", "str or None; EHT support level of the elements, where one applies."), attr<&R::warnings>("warnings", "list[str]; caveats."),
                             attr<&R::limitations>("limitations", "list[str]; limits; when unavailable, the refusal comes first.")}};
  return def;
}
const ClassDef& describe(const GsmEvaluationRecord*) {
  using R = GsmEvaluationRecord;
  // The optional members are documented as "or None" because an empty optional has no other Python
  // form. Keep the type in the text in step with the member when either changes.
  static const ClassDef def{"GsmBackendEvaluationPy",
                            {attr<&R::backend>("backend", "str; backend name."), attr<&R::status>("status", "str; \"success\" or why not."), attr<&R::available>("available", "bool; whether its single point accepts the molecule."),
                             attr<&R::suitable_for_reaction_path>("suitable_for_reaction_path", "bool; whether it may drive a path."),
                             attr<&R::energy_kcal_mol>("energy_kcal_mol", "float or None; energy, kcal/mol."), attr<&R::raw_energy>("raw_energy", "float or None; energy in the backend's own unit (`raw_energy_unit`)."),
                             attr<&R::raw_energy_unit>("raw_energy_unit", "str or None; \"kcal/mol\", \"eV\" or \"hartree\"."), attr<&R::converged>("converged", "bool or None; whether its SCF converged, where it has one."),
                             attr<&R::warnings>("warnings", "list[str]; caveats."), attr<&R::limitations>("limitations", "list[str]; limits."),
                             attr<&R::error>("error", "str or None; the failure's message.")}};
  return def;
}
const ClassDef& describe(const GsmResultRecord*) {
  using R = GsmResultRecord;
  // Units live only in these texts, not in the member types, so a change of unit in the search has
  // to be carried over here by hand.
  static const ClassDef def{"GsmResultPy",
                            {attr<&R::backend>("backend", "str; backend used."), attr<&R::ts_coords>("ts_coords", "list[float]; flat coordinates of the transition-state estimate, Å."),
                             attr<&R::ts_energy>("ts_energy", "float; energy of the transition-state estimate, kcal/mol."), attr<&R::path_energies>("path_energies", "list[float]; energy of each node, kcal/mol."),
                             attr<&R::reverse_barrier>("reverse_barrier", "float; ts_energy minus the energy of the last node, kcal/mol."), attr<&R::path_coords>("path_coords", "list[list[float]]; flat coordinates of each node, Å."),
                             attr<&R::ts_node_index>("ts_node_index", "int; node of the transition-state estimate."), attr<&R::n_nodes>("n_nodes", "int; nodes of the string."),
                             attr<&R::energy_evaluations>("energy_evaluations", "int; nominal count of single points (not a tally).")}};
  return def;
}

namespace {

// Works on a copy and shifts only the bytes A to Z: 'E' is 4 past 'A' and becomes 'e', 4 past 'a'.
// Unlike std::tolower it does not depend on the locale, and the bytes of multi-byte UTF-8
// characters lie outside the tested range and pass through unchanged.
std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

// Gives the strings that Python code compares with, so they are part of the interface.
std::string status_text(tessanor::dynamics::gsm::ComparisonStatus s) {
  // There is no default label, which lets a compiler warn when an enumerator is added but not
  // handled here.
  switch (s) {
    case tessanor::dynamics::gsm::ComparisonStatus::Success:
      return "success";
    case tessanor::dynamics::gsm::ComparisonStatus::Unavailable:
      return "unavailable";
    case tessanor::dynamics::gsm::ComparisonStatus::Error:
      return "error";
  }
  // Reached only by a value outside the cases above; without it the function could run off its
  // end, which is undefined behaviour for a non-void function.
  return "error";
}

// A named array and not a literal at the point of use, because a string literal cannot be a
// template argument and register_gsm passes this text as one. The order of the parameters in the
// text matches the positions read through the Call object.
constexpr char kInterpolate[] = "gsm_interpolate(reactant, product, t)";
constexpr char kInterpolateDoc[] =
    "Interpolate reaction path node at parameter t ∈ [0, 1].\n"
    "\n"
    "The two lengths are not compared (it interpolates over the shorter list), and a t outside\n"
    "[0, 1] extrapolates (a NaN t gives NaN).\n"
    "\n"
    "Args:\n"
    "    reactant (list[float]): flat coordinates at t = 0, Å.\n"
    "    product (list[float]): flat coordinates at t = 1, Å.\n"
    "    t (float): path parameter.\n"
    "\n"
    "Returns:\n"
    "    list[float] — flat coordinates\n"
    "\n"
    "Raises:\n"
    "    ValueError: a coordinate of either list that is not finite or lies beyond ±1e9 Å.";
// Both lists are checked before the interpolation, each under its own name so that the error tells
// which one is at fault. The parameter t goes through unchecked, which is why the doc describes
// values outside [0, 1] and NaN as results and not errors.
PyObject* gsm_interpolate(Call& c) {
  const auto reactant = c.get<Coords>(0).values;
  const auto product = c.get<Coords>(1).values;
  const double t = c.get<double>(2);
  require_finite_coords(reactant, "reactant");
  require_finite_coords(product, "product");
  return to_python(tessanor::dynamics::gsm::interpolate_coords(reactant, product, t));
}

constexpr char kBackendPlan[] = "gsm_backend_plan(smiles)";
constexpr char kBackendPlanDoc[] =
    "What each of the nine single-point backends (uff, mmff94, eht, pm3, xtb, gfn1, gfn2, hf3c, reaxff)\n"
    "can do for a molecule.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule.\n"
    "\n"
    "Returns:\n"
    "    list[GsmBackendCapabilityPy], one per backend.\n"
    "\n"
    "Raises:\n"
    "    RuntimeError: a SMILES the reader refuses.";
// Reads the SMILES once and asks each backend about the same system, so the entries describe one
// molecule. It only queries capabilities and takes no coordinates, so the answer does not depend
// on a geometry.
PyObject* gsm_backend_plan(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto system = unwrap(tessanor::dynamics::gsm::system_from_smiles(smiles));
  std::vector<GsmCapabilityRecord> out;
  // The order of kAllBackends is the order of the returned list.
  for (const tessanor::dynamics::gsm::GsmBackend b : tessanor::dynamics::gsm::kAllBackends) {
    // Not const, because the strings and lists of the capability are moved into the record below.
    tessanor::dynamics::gsm::GsmBackendCapability cap = tessanor::dynamics::gsm::backend_capability(b, system);
    std::optional<std::string> level;
    // The level is converted only when present; dereferencing an empty optional would be undefined
    // behaviour.
    if (cap.support_level) level = lower_ascii(tessanor::qm::eht::to_string(*cap.support_level));
    // Positional initialization: the values must follow the member order of GsmCapabilityRecord.
    // The two neighbouring bools, and the two neighbouring string lists, could be swapped without
    // a compile error.
    out.push_back({std::string(tessanor::dynamics::gsm::backend_name(b)), cap.available, cap.suitable_for_reaction_path,
                   std::move(cap.model_family), std::move(cap.energy_unit), std::move(level), std::move(cap.warnings),
                   std::move(cap.limitations)});
  }
  return to_python(out);
}

constexpr char kCompareBackends[] = "gsm_compare_backends(smiles, coords, methods=None)";
constexpr char kCompareBackendsDoc[] =
    "One geometry through several single-point backends side by side; a backend that fails is an\n"
    "entry with its error, not an exception.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule.\n"
    "    coords (list[float]): flat coordinates in Å of the molecule as `parse` builds it.\n"
    "    methods (list[str] or None): backend names; None or empty compares all nine.\n"
    "\n"
    "Returns:\n"
    "    list[GsmBackendEvaluationPy], one per backend.\n"
    "\n"
    "Raises:\n"
    "    ValueError: an unknown backend name, or a coordinate that is not finite or beyond ±1e9 Å.\n"
    "    RuntimeError: a SMILES the reader refuses, or a coordinate count that is not three per atom of it\n"
    "        (hydrogens counted), with the text of `gsm_find_ts`.";
// Failures come at two levels. Bad names, SMILES or coordinates end the whole call with an
// exception, while a backend that fails on a valid input is reported through its status and error,
// so the other backends still get their rows.
PyObject* gsm_compare_backends(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto names = c.get_optional<std::vector<std::string>>(2);
  std::vector<tessanor::dynamics::gsm::GsmBackend> backends;
  // Names are parsed before the SMILES is read, so an unknown name is reported first, and as a
  // ValueError in place of the default exception type. Order and duplicates are kept: ["uff",
  // "pm3", "uff"] gives three rows, with uff computed twice.
  if (names)
    for (const auto& name : *names) backends.push_back(unwrap(tessanor::dynamics::gsm::parse_backend(name), PyExc_ValueError));
  // Testing the parsed list and not the optional makes None and an empty list behave alike.
  if (backends.empty()) backends.assign(tessanor::dynamics::gsm::kAllBackends.begin(), tessanor::dynamics::gsm::kAllBackends.end());
  const auto system = unwrap(tessanor::dynamics::gsm::system_from_smiles(smiles));
  // Comes after the SMILES is read, so a call with both a bad SMILES and a NaN coordinate reports
  // the SMILES.
  require_finite_coords(coords);
  std::vector<GsmEvaluationRecord> out;
  for (const tessanor::dynamics::gsm::GsmBackend b : backends) {
    // Lets Ctrl-C stop the comparison between two backends. It has to stay outside the lambda
    // below, since handling Python signals needs the interpreter lock.
    check_signals();
    // The lock is released for the computation, so other Python threads can run meanwhile. unwrap
    // sits outside without_gil because raising a Python exception needs the lock again; for the
    // same reason no Python object may be touched inside the lambda.
    tessanor::dynamics::gsm::GsmBackendEvaluation e = unwrap(without_gil([&] {
      return tessanor::dynamics::gsm::evaluate_backend(b, smiles, system, coords);
    }));
    // The names come from the enumerator b, so an alias given by the caller shows up under its
    // canonical name. As in gsm_backend_plan the values follow the member order.
    out.push_back({std::string(tessanor::dynamics::gsm::backend_name(b)), status_text(e.status), e.available, e.suitable_for_reaction_path,
                   e.energy_kcal_mol, e.raw_energy, std::move(e.raw_energy_unit), e.converged, std::move(e.warnings),
                   std::move(e.limitations), std::move(e.error)});
  }
  return to_python(out);
}

// Each node costs finite-difference gradients on every growth step, so the
// time grows with the square of the nodes: 50 UFF nodes for a 38-atom ester
// take 26 s, 203 (all that 100 growth steps reach) for ethanol 16 s.
constexpr uint64_t kMaxGsmNodes = 50;

// The defaults are written twice, here and in the get_or calls of gsm_find_ts; change both
// together or the shown signature will disagree with the behaviour.
constexpr char kFindTs[] =
    "gsm_find_ts(smiles, reactant_coords, product_coords, n_nodes=9, method=\"uff\", variant=\"mmff94\")";
constexpr char kFindTsDoc[] =
    "Find a transition state using GSM with the selected single-point backend.\n"
    "\n"
    "Exploratory: fixed-step steepest descent, the transition state an estimate near the highest node.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule.\n"
    "    reactant_coords (list[float]): flat reactant coordinates, Å.\n"
    "    product_coords (list[float]): flat product coordinates, Å.\n"
    "    n_nodes (int): nodes the string grows to, at most 50 (a 50-node UFF string for a 38-atom ester\n"
    "        takes about half a minute, and the cost grows with the square of the nodes); 0 to 3 give\n"
    "        the three-node string of reactant, midpoint and product. Growth may stop earlier (nodes\n"
    "        closer than 0.2 Å, or converged).\n"
    "    method (str): backend: \"uff\", \"mmff94\" (\"mmff\"), \"pm3\", \"xtb\" (GFN2-xTB), \"gfn1\" (\"gfn1-xtb\"),\n"
    "        \"gfn2\" (\"gfn2-xtb\"), \"hf3c\" (\"hf-3c\") or \"reaxff\"; case and surrounding space ignored. A name\n"
    "        of a method that is not built (\"gfn0\") is refused with the list.\n"
    "    variant (str): the field of \"mmff94\": \"mmff94\" or \"mmff94s\" as published, or \"generic\" (the stand-in with\n"
    "        MMFF94's functional forms and generic parameters, not MMFF94; see `mmff94_energy`).\n"
    "\n"
    "Returns:\n"
    "    GsmResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: an unknown backend or variant, a coordinate that is not finite or beyond ±1e9 Å, or n_nodes\n"
    "        above 50.\n"
    "    RuntimeError: a SMILES the reader refuses, a coordinate count that does not fit it, a backend that\n"
    "        refuses the molecule (EHT always, a net charge for reaxff, an odd electron count for pm3 and hf3c), an\n"
    "        SCF that does not converge, or a path that diverges.";
// Checks everything that is cheap to check before the search starts, so a wrong argument does not
// cost a long run. Argument faults found here are ValueErrors; failures inside the search are
// raised with the default type of unwrap.
PyObject* gsm_find_ts(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto reactant = c.get<Coords>(1).values;
  const auto product = c.get<Coords>(2).values;
  require_finite_coords(reactant, "reactant_coords");
  require_finite_coords(product, "product_coords");
  tessanor::dynamics::gsm::GsmConfig config;
  config.n_nodes = c.get_or<uint64_t>(3, 9);
  // The bound is inclusive: 50 is accepted and 51 is refused. Small values are not refused here;
  // the doc tells what 0 to 3 give.
  require_at_most(config.n_nodes, kMaxGsmNodes, "n_nodes");
  const auto method = c.get_or<std::string>(4, "uff");
  const tessanor::dynamics::gsm::GsmBackend backend = unwrap(tessanor::dynamics::gsm::parse_backend(method), PyExc_ValueError);
  // Parsed whatever the method is, so a misspelt variant is refused even with "uff", where the
  // field of mmff94 plays no part.
  config.mmff94_variant = unwrap(tessanor::parse_mmff94_variant(c.get_or<std::string>(5, "mmff94")), PyExc_ValueError);
  // The whole search runs in one call without the interpreter lock. The lambda uses only the C++
  // locals, which outlive it because the call returns before they go out of scope.
  tessanor::dynamics::gsm::GsmResult r = unwrap(without_gil([&] {
    return tessanor::dynamics::gsm::find_transition_state(smiles, reactant, product, backend, config);
  }));
  // r is a local that is not used afterwards, so its coordinate lists are moved and not copied;
  // with many nodes path_coords is the largest of them. The record is built after the lock is
  // taken back, as wrap creates a Python object.
  return wrap(GsmResultRecord{std::string(tessanor::dynamics::gsm::backend_name(backend)), std::move(r.ts_coords), r.ts_energy,
                              std::move(r.path_energies), r.reverse_barrier, std::move(r.path_coords), r.ts_node_index,
                              r.n_nodes, r.energy_evaluations});
}

// ---- CGA torsion moves ----

constexpr double kMaxAngleRad = 1e9;

constexpr char kRotateDihedral[] = "rotate_dihedral_cga(coords, subtree_indices, axis_a, axis_b, angle_rad)";
constexpr char kRotateDihedralDoc[] =
    "Apply a dihedral rotation to a sub-tree of atoms using CGA motors.\n"
    "\n"
    "Args:\n"
    "    coords (list[float]): Flat coordinates [x0,y0,z0,...].\n"
    "    subtree_indices (list[int]): Atom indices to rotate.\n"
    "    axis_a, axis_b (list[float]): [x,y,z] of the two axis atoms.\n"
    "    angle_rad (float): Rotation angle in radians.\n"
    "\n"
    "Returns:\n"
    "    list[float] — new flat coordinates\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per atom, a coordinate or axis point that is not\n"
    "        finite or beyond ±1e9 Å, axis_a and axis_b at the same point (an axis of zero length), an angle\n"
    "        that is not finite or beyond ±1e9 rad, or an index past the atoms.";
// Turns the chosen atoms about the line through the two given points and returns a new list. The
// axis is given as points and not as atom indices, so nothing here ties it to the atoms in coords.
PyObject* rotate_dihedral_cga(Call& c) {
  const auto coords = c.get<Coords>(0).values;
  const auto indices = c.get<std::vector<uint64_t>>(1);
  const auto a = c.get<std::array<double, 3>>(2);
  const auto b = c.get<std::array<double, 3>>(3);
  const double angle = c.get<double>(4);
  // The finite checks come before the comparison of the axis points, because NaN is unequal even
  // to itself and would slip through that test.
  require_finite_coords(coords);
  require_finite_coords(a, "axis_a");
  require_finite_coords(b, "axis_b");
  // A list of 7 values would be two atoms and a stray number; refusing it here keeps the later
  // atom indices meaningful.
  if (coords.size() % 3 != 0)
    throw value_error(fmt::format("coords length {} is not three values per atom", coords.size()));
  // An exact comparison of the three components, with no tolerance: it catches the same point
  // given twice, for which no axis direction exists.
  if (a == b) throw value_error("axis_a and axis_b are the same point: the axis has zero length");
  // Past 1e9 rad neighbouring doubles lie more than 1e-7 rad apart: the turn
  // made would no longer be the one asked for.
  require_within(angle, kMaxAngleRad, "angle_rad");
  // The motor is built first from the axis and angle, then applied to the listed atoms. An index
  // past the atoms is found in this call and not by the checks above, hence the explicit
  // ValueError.
  return to_python(unwrap(tessanor::geometry::cga::rotate_subtree(coords, indices, tessanor::geometry::cga::dihedral_motor(a, b, angle)), PyExc_ValueError));
}

constexpr char kRefineTorsion[] = "refine_torsion_cga(elements, coords, bonds, torsion_indices, target_angle_rad)";
constexpr char kRefineTorsionDoc[] =
    "Refine a torsion angle to a target value using CGA.\n"
    "\n"
    "Sets the torsion (sign convention opposite to IUPAC) by turning the part beyond the central bond.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): Atomic numbers, 0 to 255; only their count is read, so none is refused.\n"
    "    coords (list[float]): Flat coordinates.\n"
    "    bonds (list[tuple[int,int]]): Bond pairs.\n"
    "    torsion_indices (list[int]): 4 atom indices [i,j,k,l].\n"
    "    target_angle_rad (float): Target dihedral in radians.\n"
    "\n"
    "Returns:\n"
    "    list[float] — new flat coordinates\n"
    "\n"
    "Raises:\n"
    "    ValueError: torsion_indices not four indices, coords not three per element, a coordinate that is\n"
    "        not finite or beyond ±1e9 Å, or indices past the atoms.";
// Unlike rotate_dihedral_cga it gets no list of atoms to move: the bonds are passed along so that
// the part beyond the central bond can be worked out from them.
PyObject* refine_torsion_cga(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const auto bond_tuples = c.get<std::vector<std::tuple<uint64_t, uint64_t>>>(2);
  const auto torsion = c.get<std::vector<uint64_t>>(3);
  const double target = c.get<double>(4);
  // Must precede the reads of torsion[0] to torsion[3] below, since operator[] on a vector does no
  // bounds check.
  if (torsion.size() != 4) throw value_error("torsion_indices must have exactly 4 elements");
  // This is what the elements are needed for: 5 elements require 15 coordinates. Their count also
  // goes to the refinement as the number of atoms.
  require_coords_length(coords.size(), elements.size(), CoordsText::kNumberOfElements);
  require_finite_coords(coords);
  std::vector<std::array<uint64_t, 2>> bonds;
  bonds.reserve(bond_tuples.size());
  // The argument conversion yields tuples while the geometry code takes two-element arrays; the
  // pairs keep their order and none is dropped or merged.
  for (const auto& [a, b] : bond_tuples) bonds.push_back({a, b});
  return to_python(unwrap(tessanor::geometry::cga::refine_torsion(elements.size(), coords, bonds,
                                              {torsion[0], torsion[1], torsion[2], torsion[3]}, target),
                          PyExc_ValueError));
}

}  // namespace

// Called with the alpha submodule. The order of the calls here shows up in its list of names, so
// moving them changes what users see.
void register_cga(PyObject* alpha) {
  add_function(alpha, function<kRotateDihedral, rotate_dihedral_cga>(kRotateDihedralDoc));
  add_function(alpha, function<kRefineTorsion, refine_torsion_cga>(kRefineTorsionDoc));
}

// Adds the record classes before the functions that return them. A new record needs its describe
// overload as well as a line here.
void register_gsm(PyObject* alpha) {
  add_class<GsmCapabilityRecord>(alpha);
  add_class<GsmEvaluationRecord>(alpha);
  add_class<GsmResultRecord>(alpha);
  add_function(alpha, function<kInterpolate, gsm_interpolate>(kInterpolateDoc));
  add_function(alpha, function<kBackendPlan, gsm_backend_plan>(kBackendPlanDoc));
  add_function(alpha, function<kCompareBackends, gsm_compare_backends>(kCompareBackendsDoc));
  add_function(alpha, function<kFindTs, gsm_find_ts>(kFindTsDoc));
}

}  // namespace tessanor::python::reaction_paths
