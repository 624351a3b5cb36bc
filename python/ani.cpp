// The ANI potential with its built-in placeholder networks on elements and
// coordinates.
#include <tuple>
#include <vector>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "ml/ani/aev.hpp"
#include "ml/ani/api.hpp"
#include "registry.hpp"

namespace tessanor::python::ani {

// Calculates the energy, forces and per-atom energies of a set of atoms with the default ANI model
// and returns them to Python as one object. ani_calculate checks the flat coordinates before
// converting them, builds a model for the given elements on every call and runs it inside
// without_gil. The native result is then repacked into AniResultPy, whose attributes and their
// help texts come from describe. The function and the class are registered by separate calls, and
// Python needs both.
struct AniResultPy {
  double energy = 0.0;
  std::vector<std::tuple<double, double, double>> forces;
  std::vector<uint8_t> species;  // the input atomic numbers
  std::vector<double> atomic_energies;
};

const ClassDef& describe(const AniResultPy*) {
  static const ClassDef def{"AniResultPy",
                            {attr<&AniResultPy::energy>("energy", "float; energy of the placeholder networks (no physical unit)."), attr<&AniResultPy::forces>("forces", "list[tuple[float, float, float]]; negative energy gradient per atom (no physical unit; per Å)."),
                             attr<&AniResultPy::species>("species", "list[int]; atomic numbers."),
                             attr<&AniResultPy::atomic_energies>("atomic_energies", "list[float]; per-atom energy contributions (no physical unit).")}};
  return def;
}

namespace {

constexpr char kAniCalculate[] = "ani_calculate(elements, coords)";
constexpr char kAniCalculateDoc[] =
    "ANI-style energy and analytic forces for H, C, N, O, F, S, Cl from placeholder networks (not\n"
    "trained models: the values are in no physical unit).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "\n"
    "Returns:\n"
    "    AniResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an element outside H, C, N, O, F, S, Cl.";
PyObject* ani_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // A NaN atom would silently fall out of the neighbour search and an
  // infinite one would size the cell grid from infinity.
  require_geometry(elements, coords, CoordsText::kElementsLenTimes3);
  // Must follow the geometry check, which ensures three values per element: two atoms need exactly
  // 6.
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The AEV is the input of the networks, so its length has to be known before the model can be
  // built.
  const size_t length = tessanor::ml::ani::aev_length(tessanor::ml::ani::default_aev_params());
  const auto model = tessanor::ml::ani::build_default_model(elements, length);
  tessanor::ml::ani::AniOptions options;
  // A distance in Å, like the coordinates.
  options.neighbor_cutoff = 5.2;
  // The forces copied into the result below depend on this flag.
  options.compute_forces = true;
  // AniResultPy has no field for the AEVs, so they are not requested.
  options.return_aevs = false;
  // Elements, positions, options and model are captured by reference; they outlive the call
  // because it finishes before this statement ends.
  tessanor::ml::ani::AniResult r =
      unwrap(without_gil([&] { return tessanor::ml::ani::compute_ani(elements, positions, options, model); }));
  AniResultPy out;
  out.energy = r.energy;
  out.forces.reserve(r.forces.size());
  // Repacks each vector as a tuple, the form the forces attribute promises to Python, keeping the
  // order of r.forces.
  for (const Vec3& f : r.forces) out.forces.emplace_back(f[0], f[1], f[2]);
  out.species = std::move(r.species);
  out.atomic_energies = std::move(r.atomic_energies);
  return wrap(std::move(out));
}

}  // namespace

void register_ani_function(PyObject* m) { add_function(m, function<kAniCalculate, ani_calculate>(kAniCalculateDoc)); }
void register_ani_class(PyObject* m) { add_class<AniResultPy>(m); }

}  // namespace tessanor::python::ani
