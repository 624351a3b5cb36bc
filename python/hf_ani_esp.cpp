// Single points on elements and coordinates: HF-3c, the ANI potential with
// its built-in placeholder networks, and the electrostatic potential of EHT
// Mulliken charges on a grid.
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "ani/aev.hpp"
#include "ani/api.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "esp/esp.hpp"
#include "hf/api.hpp"
#include "registry.hpp"
#include "system/positions.hpp"

namespace tessanor::esp {

namespace {
// Getter behind the computed attribute `origin`: it builds a tuple of three numbers from the grid
// each time it is called.
PyObject* origin_tuple(const EspGrid& g) { return python::to_python(std::tuple(g.origin[0], g.origin[1], g.origin[2])); }
// The casts give to_python one fixed integer type, whatever type dims has in EspGrid.
PyObject* dims_tuple(const EspGrid& g) {
  return python::to_python(std::tuple(static_cast<uint64_t>(g.dims[0]), static_cast<uint64_t>(g.dims[1]),
                                      static_cast<uint64_t>(g.dims[2])));
}
}  // namespace

const python::ClassDef& describe(const EspGrid*) {
  using python::attr;
  // Two kinds of attribute are mixed here: attr exposes a member as it is, while computed calls
  // one of the functions above, so that origin and dims reach Python as tuples.
  static const python::ClassDef def{"EspGridPy",
                                    {attr<&EspGrid::values>("values"), python::computed<EspGrid, origin_tuple>("origin"),
                                     attr<&EspGrid::spacing>("spacing"), python::computed<EspGrid, dims_tuple>("dims")}};
  return def;
}

}  // namespace tessanor::esp

namespace tessanor::hf::cis {

// Reached only through Hf3cResultPy.excitations; not a module attribute.
const python::ClassDef& describe(const CisExcitation*) {
  using python::attr;
  // Built once on the first call and shared after that. It sits in the namespace of CisExcitation
  // so that argument-dependent lookup finds it from the binding code.
  static const python::ClassDef def{
      "CisExcitationPy",
      {attr<&CisExcitation::energy_ev>("energy_ev"), attr<&CisExcitation::oscillator_strength>("oscillator_strength"),
       attr<&CisExcitation::from_mo>("from_mo"), attr<&CisExcitation::to_mo>("to_mo")}};
  return def;
}

}  // namespace tessanor::hf::cis

namespace tessanor::python::hf_ani_esp {

// Filled by position in hf3c_calculate, so fields must stay in the order of that braced list; most
// are doubles, and a swap would compile without complaint.
struct Hf3cResultPy {
  double energy = 0.0;
  double hf_energy = 0.0;
  double nuclear_repulsion = 0.0;
  double d3_energy = 0.0;
  double gcp_energy = 0.0;
  double srb_energy = 0.0;
  std::vector<double> orbital_energies;
  uint64_t scf_iterations = 0;
  bool converged = false;
  uint64_t n_basis = 0;
  uint64_t n_electrons = 0;
  double homo_energy = 0.0;
  // Stays empty when the solver gives no LUMO energy, which keeps that case apart from an energy
  // of 0.0.
  std::optional<double> lumo_energy;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  std::vector<tessanor::hf::cis::CisExcitation> excitations;  // CIS singlets, ascending energy
};

// Maps the members to Python attribute names. The strings are the public interface; the members
// behind them can be renamed freely.
const ClassDef& describe(const Hf3cResultPy*) {
  static const ClassDef def{"Hf3cResultPy",
                            {attr<&Hf3cResultPy::energy>("energy"),
                             attr<&Hf3cResultPy::hf_energy>("hf_energy"),
                             attr<&Hf3cResultPy::nuclear_repulsion>("nuclear_repulsion"),
                             attr<&Hf3cResultPy::d3_energy>("d3_energy"),
                             attr<&Hf3cResultPy::gcp_energy>("gcp_energy"),
                             attr<&Hf3cResultPy::srb_energy>("srb_energy"),
                             attr<&Hf3cResultPy::orbital_energies>("orbital_energies"),
                             attr<&Hf3cResultPy::scf_iterations>("scf_iterations"),
                             attr<&Hf3cResultPy::converged>("converged"),
                             attr<&Hf3cResultPy::n_basis>("n_basis"),
                             attr<&Hf3cResultPy::n_electrons>("n_electrons"),
                             attr<&Hf3cResultPy::homo_energy>("homo_energy"),
                             attr<&Hf3cResultPy::lumo_energy>("lumo_energy"),
                             attr<&Hf3cResultPy::gap>("gap"),
                             attr<&Hf3cResultPy::mulliken_charges>("mulliken_charges"),
                             attr<&Hf3cResultPy::excitations>("excitations")}};
  return def;
}

// Unlike Hf3cResultPy this is filled field by field in ani_calculate, so the order of its members
// carries no meaning there. Forces are kept as tuples, one (x, y, z) per atom, and not as the
// library's Vec3.
struct AniResultPy {
  double energy = 0.0;
  std::vector<std::tuple<double, double, double>> forces;
  std::vector<uint8_t> species;  // the input atomic numbers
  std::vector<double> atomic_energies;
};

const ClassDef& describe(const AniResultPy*) {
  static const ClassDef def{"AniResultPy",
                            {attr<&AniResultPy::energy>("energy"), attr<&AniResultPy::forces>("forces"),
                             attr<&AniResultPy::species>("species"),
                             attr<&AniResultPy::atomic_energies>("atomic_energies")}};
  return def;
}

namespace {

// Requires exactly three coordinates per element. Dividing the length avoids a product that could
// overflow in the test, but it drops the remainder, so the second condition is needed: with 2
// elements and 7 values, 7 / 3 is 2 and matches, and 7 % 3 = 1 rejects it with "7 != ... = 6". Two
// empty lists pass.
void check_coords(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  if (coords.size() / 3 != elements.size() || coords.size() % 3 != 0)
    throw value_error(fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
}

// Argument names in the order of the indices read below. The defaults 300, 5 and True are repeated
// in the get_or calls and have to agree with them.
constexpr char kHf3cCalculate[] =
    "hf3c_calculate(elements, coords, max_scf_iter=300, n_cis_states=5, corrections=True)";
// Reads five arguments, checks the list lengths, solves without the GIL and hands the result to
// Python as an Hf3cResultPy.
PyObject* hf3c_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const uint64_t max_scf_iter = c.get_or<uint64_t>(2, 300);
  const uint64_t n_cis_states = c.get_or<uint64_t>(3, 5);
  const bool corrections = c.get_or<bool>(4, true);
  // Has to come before flat_to_positions, so that the positions built there pair one to one with
  // elements.
  check_coords(elements, coords);
  const auto positions = system::flat_to_positions(coords);
  tessanor::hf::api::Hf3cResult r =
      unwrap(without_gil([&] {
        // Options by position; the 6 is a fixed setting that Python callers cannot change. The
        // lambda works on C++ values alone because the GIL is released around it.
        return tessanor::hf::api::solve_hf3c(elements, positions, {max_scf_iter, 6, n_cis_states, corrections});
      }));
  // Same order as the fields of Hf3cResultPy. The three vectors are moved and not copied, which
  // leaves them unspecified in r.
  return wrap(Hf3cResultPy{r.energy, r.hf_energy, r.nuclear_repulsion, r.d3_energy, r.gcp_energy, r.srb_energy,
                           std::move(r.orbital_energies), r.scf_iterations, r.converged, r.n_basis, r.n_electrons,
                           r.homo_energy, r.lumo_energy, r.gap, std::move(r.mulliken_charges),
                           std::move(r.excitations)});
}

constexpr char kAniCalculate[] = "ani_calculate(elements, coords)";
// Checks the geometry, builds the default model for these elements, evaluates it without the GIL
// and copies the outcome into an AniResultPy. The length check comes first, so a list of the wrong
// size is reported as such even if it also holds a NaN.
PyObject* ani_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  check_coords(elements, coords);
  // A NaN atom would silently fall out of the neighbour search and an
  // infinite one would size the cell grid from infinity.
  require_finite_coords(coords);
  const auto positions = system::flat_to_positions(coords);
  // The length of the atomic descriptor follows from the default parameters and is passed to the
  // model built on the next line, so changing those parameters changes the model's input size too.
  const size_t length = ani::aev_length(ani::default_aev_params());
  const auto model = ani::build_default_model(elements, length);
  ani::AniOptions options;
  // The cutoff is fixed here and is not a Python argument.
  options.neighbor_cutoff = 5.2;
  // Forces are requested on every call because the result exposes them; the descriptors are not,
  // as AniResultPy has no field for them.
  options.compute_forces = true;
  options.return_aevs = false;
  ani::AniResult r = unwrap(without_gil([&] { return ani::compute_ani(elements, positions, options, model); }));
  AniResultPy out;
  out.energy = r.energy;
  out.forces.reserve(r.forces.size());
  // Each Vec3 is unpacked into a tuple of three doubles, the element type that AniResultPy::forces
  // holds.
  for (const Vec3& f : r.forces) out.forces.emplace_back(f[0], f[1], f[2]);
  out.species = std::move(r.species);
  out.atomic_energies = std::move(r.atomic_energies);
  return wrap(std::move(out));
}

constexpr char kEsp[] = "esp(elements, coords, spacing=0.5, padding=3.0)";
// Works in two stages: the grid is first laid out alone to test spacing and padding, then the
// whole calculation runs with the same arguments. The layout from the first stage is discarded.
PyObject* esp(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const double spacing = c.get_or<double>(2, 0.5);
  const double padding = c.get_or<double>(3, 3.0);
  check_coords(elements, coords);
  const auto positions = system::flat_to_positions(coords);
  // Grid arguments are the caller's: refused as ValueError before the EHT run.
  unwrap(tessanor::esp::grid_geometry(positions, spacing, padding), PyExc_ValueError);
  // No exception type is given here, unlike for the grid test above, so a failure of the run
  // itself is raised as unwrap's default type and not explicitly as ValueError.
  return wrap(unwrap(without_gil([&] {
    return tessanor::esp::compute_esp_grid(elements, positions, spacing, padding);
  })));
}

}  // namespace

// Functions first (hf3c_calculate, ani_calculate, esp), then classes.
void register_hf_ani_esp(PyObject* m) {
  add_function(m, function<kHf3cCalculate, hf3c_calculate>());
  add_function(m, function<kAniCalculate, ani_calculate>());
  add_function(m, function<kEsp, esp>());
  add_class<Hf3cResultPy>(m);
  add_class<AniResultPy>(m);
  // Registers the library's own grid type without a Python-side copy, which works because its
  // describe overload lives in the namespace tessanor::esp.
  add_class<tessanor::esp::EspGrid>(m);
}

}  // namespace tessanor::python::hf_ani_esp
