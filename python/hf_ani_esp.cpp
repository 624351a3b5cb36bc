// Single points on elements and coordinates: the ANI potential with its
// built-in placeholder networks.
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "ani/aev.hpp"
#include "ani/api.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"
#include "system/positions.hpp"

namespace tessanor::python::hf_ani_esp {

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

void check_coords(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  if (coords.size() / 3 != elements.size() || coords.size() % 3 != 0)
    throw value_error(fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
}

constexpr char kAniCalculate[] = "ani_calculate(elements, coords)";
PyObject* ani_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  check_coords(elements, coords);
  // A NaN atom would silently fall out of the neighbour search and an
  // infinite one would size the cell grid from infinity.
  for (size_t k = 0; k < coords.size(); ++k)
    if (!std::isfinite(coords[k]))
      throw value_error(fmt::format("coords[{}] is {}: every coordinate must be finite", k, coords[k]));
  const auto positions = system::flat_to_positions(coords);
  const size_t length = ani::aev_length(ani::default_aev_params());
  const auto model = ani::build_default_model(elements, length);
  ani::AniOptions options;
  options.neighbor_cutoff = 5.2;
  options.compute_forces = true;
  options.return_aevs = false;
  ani::AniResult r = unwrap(ani::compute_ani(elements, positions, options, model));
  AniResultPy out;
  out.energy = r.energy;
  out.forces.reserve(r.forces.size());
  for (const Vec3& f : r.forces) out.forces.emplace_back(f[0], f[1], f[2]);
  out.species = std::move(r.species);
  out.atomic_energies = std::move(r.atomic_energies);
  return wrap(std::move(out));
}

}  // namespace

// The HF-3c and ESP functions of this family register around these two
// lines: functions first (hf3c_calculate, ani_calculate, esp), then classes.
void register_hf_ani_esp(PyObject* m) {
  add_function(m, function<kAniCalculate, ani_calculate>());
  add_class<AniResultPy>(m);
}

}  // namespace tessanor::python::hf_ani_esp
