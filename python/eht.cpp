// Extended-Hückel functions: single point, element support and orbital mesh.
#include <cctype>
#include <cmath>

#include "base/platform/numfmt.hpp"
#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "qm/eht/basis.hpp"
#include "qm/eht/hamiltonian.hpp"
#include "qm/eht/marching_cubes.hpp"
#include "qm/eht/params.hpp"
#include "qm/eht/solver.hpp"
#include "qm/eht/volume.hpp"
#include "registry.hpp"

namespace tessanor::python::eht {

namespace core = tessanor::qm::eht;

struct EhtResultPy {
  std::vector<double> energies;
  uint64_t n_electrons = 0;
  uint64_t homo_index = 0;
  uint64_t lumo_index = 0;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  double gap = 0.0;
  std::string support_level;
  bool has_transition_metals = false;
  std::vector<uint8_t> supported_elements;
  std::vector<uint8_t> provisional_elements;
  std::vector<uint8_t> unsupported_elements;
  std::vector<std::string> warnings;
};

std::string eht_result_repr(const EhtResultPy& r) {
  return "EhtResult(n_mo=" + std::to_string(r.energies.size()) + ", gap=" + tessanor::base::platform::fixed(r.gap, 3) +
         " eV, HOMO=" + tessanor::base::platform::fixed(r.homo_energy, 3) + " eV, LUMO=" + tessanor::base::platform::fixed(r.lumo_energy, 3) + " eV)";
}

const ClassDef& describe(const EhtResultPy*) {
  static const ClassDef def{"EhtResultPy",
                            {attr<&EhtResultPy::energies>("energies", "list[float]; orbital energies, ascending, eV."),
                             attr<&EhtResultPy::n_electrons>("n_electrons", "int; valence electrons."),
                             attr<&EhtResultPy::homo_index>("homo_index", "int; index of the HOMO in `energies`."),
                             attr<&EhtResultPy::lumo_index>("lumo_index", "int; index of the LUMO in `energies`."),
                             attr<&EhtResultPy::homo_energy>("homo_energy", "float; HOMO energy, eV."),
                             attr<&EhtResultPy::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
                             attr<&EhtResultPy::gap>("gap", "float; LUMO - HOMO, eV."),
                             attr<&EhtResultPy::support_level>("support_level", "str; parameter coverage of the elements: \"supported\", \"experimental\" or \"unsupported\"."),
                             attr<&EhtResultPy::has_transition_metals>("has_transition_metals", "bool; whether a 3d, 4d or 5d metal is present."),
                             attr<&EhtResultPy::supported_elements>("supported_elements", "list[int]; elements with tested parameters."),
                             attr<&EhtResultPy::provisional_elements>("provisional_elements", "list[int]; elements with provisional parameters (the metals)."),
                             attr<&EhtResultPy::unsupported_elements>("unsupported_elements", "list[int]; elements without parameters."),
                             attr<&EhtResultPy::warnings>("warnings", "list[str]; caveats of the parameter coverage.")},
                            repr<EhtResultPy, eht_result_repr>()};
  return def;
}

struct EhtSupportPy {
  std::string level;
  bool has_transition_metals = false;
  std::vector<uint8_t> supported_elements;
  std::vector<uint8_t> provisional_elements;
  std::vector<uint8_t> unsupported_elements;
  std::vector<std::string> warnings;
};

const ClassDef& describe(const EhtSupportPy*) {
  static const ClassDef def{"EhtSupportPy",
                            {attr<&EhtSupportPy::level>("level", "str; \"supported\", \"experimental\" or \"unsupported\"."),
                             attr<&EhtSupportPy::has_transition_metals>("has_transition_metals", "bool; whether a 3d, 4d or 5d metal is present."),
                             attr<&EhtSupportPy::supported_elements>("supported_elements", "list[int]; elements with tested parameters."),
                             attr<&EhtSupportPy::provisional_elements>("provisional_elements", "list[int]; elements with provisional parameters (the metals)."),
                             attr<&EhtSupportPy::unsupported_elements>("unsupported_elements", "list[int]; elements without parameters."),
                             attr<&EhtSupportPy::warnings>("warnings", "list[str]; caveats of the parameter coverage.")}};
  return def;
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

void check_coords(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  require_geometry(elements, coords, CoordsText::kLenElements);
}

// Largest |k| accepted. Off-diagonal elements are k/2 · S_ij · (H_ii + H_jj)
// with |S_ij| ≤ 1 and valence ionisation potentials of a few tens of eV, so
// they stay within some 10^5 eV, and the eigen-solver's squared norms far from
// overflow; published constants lie between 1 and 3.
constexpr double kMaxK = 1000.0;

constexpr char kEhtCalculate[] = "eht_calculate(elements, coords, k=1.75, charge=0)";
constexpr char kEhtCalculateDoc[] =
    "Extended-Hückel single point: orbital energies and frontier orbitals.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    k (float): Wolfsberg–Helmholz constant of the off-diagonal elements; |k| ≤ 1000.\n"
    "    charge (int): total charge; sets the electron count and so the frontier orbitals.\n"
    "\n"
    "Returns:\n"
    "    EhtResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a k that is not finite or beyond ±1000, a charge that leaves no electron or more than the basis holds.\n"
    "    TypeError: a charge that is not an int.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
PyObject* eht_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const double k = c.get_or<double>(2, core::hamiltonian::kDefaultK);
  check_coords(elements, coords);
  require_within(k, kMaxK, "k");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // Values within 1e-10 of the default use the built-in factor, so an
  // explicit 1.75 reproduces the default bit for bit.
  const bool custom = !(std::abs(k - core::hamiltonian::kDefaultK) < 1e-10);
  const int64_t charge = charge_arg(c, 3);
  core::EhtResult r = unwrap_electronic(without_gil([&] {
    return core::solve_eht(elements, positions, custom ? std::optional<double>(k) : std::nullopt, charge);
  }));
  EhtResultPy out;
  out.energies = std::move(r.energies);
  out.n_electrons = r.n_electrons;
  out.homo_index = r.homo_index;
  out.lumo_index = r.lumo_index;
  out.homo_energy = r.homo_energy;
  out.lumo_energy = r.lumo_energy;
  out.gap = r.gap;
  out.support_level = lower(core::to_string(r.support.level));
  out.has_transition_metals = r.support.has_transition_metals;
  out.supported_elements = std::move(r.support.supported_elements);
  out.provisional_elements = std::move(r.support.provisional_elements);
  out.unsupported_elements = std::move(r.support.unsupported_elements);
  out.warnings = std::move(r.support.warnings);
  return wrap(std::move(out));
}

constexpr char kEhtSupport[] = "eht_support(elements)";
constexpr char kEhtSupportDoc[] =
    "How well the extended-Hückel parameters cover a set of elements. Never raises for an element:\n"
    "numbers without parameters are listed as unsupported.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 0 to 255 (outside 1 to 118, such as 0 or 200, listed as\n"
    "        unsupported, not refused).\n"
    "\n"
    "Returns:\n"
    "    EhtSupportPy\n"
    "\n"
    "Raises:\n"
    "    TypeError: elements that are not a list of int.\n"
    "    OverflowError: an element number below 0 or above 255.";
PyObject* eht_support(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  core::EhtSupport s = core::eht_support(elements);
  return wrap(EhtSupportPy{lower(core::to_string(s.level)), s.has_transition_metals,
                           std::move(s.supported_elements), std::move(s.provisional_elements),
                           std::move(s.unsupported_elements), std::move(s.warnings)});
}

// Padding of the orbital box around the atoms, ångström.
constexpr double kMeshPadding = 3.0;

void set_item(PyObject* dict, const char* key, PyObject* value) {
  Ref v(value);
  check_status(PyDict_SetItemString(dict, key, v.get()));
}

constexpr char kEhtOrbitalMesh[] = "eht_orbital_mesh(elements, coords, mo_index, spacing=0.2, isovalue=0.02)";
constexpr char kEhtOrbitalMeshDoc[] =
    "Marching-cubes isosurface of one extended-Hückel molecular orbital, on a grid padded 3 Å\n"
    "around the atoms.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    mo_index (int): orbital index, 0 = lowest, counting every orbital.\n"
    "    spacing (float): grid spacing, Å.\n"
    "    isovalue (float): orbital value of the surface, atomic units.\n"
    "\n"
    "Returns:\n"
    "    dict with \"vertices\" and \"normals\" (flat [x0, y0, z0, ...], Å and unit vectors),\n"
    "        \"indices\" (three vertex indices per triangle), \"num_triangles\" and \"isovalue\".\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also an mo_index past the last orbital, a spacing that is not positive and finite, a grid\n"
    "        too large, or an isovalue beyond the single-precision range.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
PyObject* eht_orbital_mesh(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  const uint64_t mo_index = c.get<uint64_t>(2);
  const double spacing = c.get_or<double>(3, 0.2);
  const double isovalue_arg = c.get_or<double>(4, 0.02);
  check_coords(elements, coords);
  const float isovalue = require_float(isovalue_arg, "isovalue");
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  const auto mesh = without_gil([&] {
    const core::EhtResult r = unwrap(core::solve_eht(elements, positions));
    const auto basis = core::build_basis(elements, positions);
    // Index, spacing and grid size are the caller's choices: refused as
    // ValueError before any grid is allocated.
    const core::volume::VolumetricGrid grid = unwrap(
        core::volume::orbital_grid(basis, r.coefficients, mo_index, positions, spacing, kMeshPadding),
        PyExc_ValueError);
    return core::marching_cubes::extract_isosurface(grid, isovalue);
  });

  Ref dict(check(PyDict_New()));
  set_item(dict.get(), "vertices", to_python(mesh.vertices));
  set_item(dict.get(), "normals", to_python(mesh.normals));
  set_item(dict.get(), "indices", to_python(mesh.indices));
  set_item(dict.get(), "num_triangles", to_python(static_cast<uint64_t>(mesh.num_triangles)));
  set_item(dict.get(), "isovalue", to_python(mesh.isovalue));
  return dict.release();
}

}  // namespace

void register_eht(PyObject* m) {
  add_function(m, function<kEhtCalculate, eht_calculate>(kEhtCalculateDoc));
  register_eht_or_uff_fallback(m);
  add_function(m, function<kEhtSupport, eht_support>(kEhtSupportDoc));
  add_function(m, function<kEhtOrbitalMesh, eht_orbital_mesh>(kEhtOrbitalMeshDoc));
  add_class<EhtResultPy>(m);
  add_class<EhtSupportPy>(m);
}

}  // namespace tessanor::python::eht
