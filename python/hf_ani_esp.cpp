// HF-3c single points (and, beside them, the ANI and ESP functions).
#include "common/call.hpp"
#include "common/module.hpp"
#include "hf/api.hpp"
#include "registry.hpp"
#include "system/positions.hpp"

#include <fmt/format.h>

namespace tessanor::python::hf_ani_esp {

namespace core = tessanor::hf::api;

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
  std::optional<double> lumo_energy;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
};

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
                             attr<&Hf3cResultPy::mulliken_charges>("mulliken_charges")}};
  return def;
}

namespace {

void check_coords_length(const std::vector<uint8_t>& elements, const std::vector<double>& coords) {
  if (coords.size() != 3 * elements.size())
    throw value_error(fmt::format("coords length {} != elements.len() * 3 = {}", coords.size(), 3 * elements.size()));
}

constexpr char kHf3cCalculate[] = "hf3c_calculate(elements, coords, max_scf_iter=300, n_cis_states=5, corrections=True)";
PyObject* hf3c_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<std::vector<double>>(1);
  const uint64_t max_scf_iter = c.get_or<uint64_t>(2, 300);
  // Converted and checked like every count, but the result class carries no
  // excitations, so none are computed.
  (void)c.get_or<uint64_t>(3, 5);
  const bool corrections = c.get_or<bool>(4, true);
  check_coords_length(elements, coords);
  const auto positions = system::flat_to_positions(coords);
  core::Hf3cResult r = unwrap(core::solve_hf3c(elements, positions, {max_scf_iter, 6, 0, corrections}));
  return wrap(Hf3cResultPy{r.energy, r.hf_energy, r.nuclear_repulsion, r.d3_energy, r.gcp_energy, r.srb_energy,
                           std::move(r.orbital_energies), r.scf_iterations, r.converged, r.n_basis, r.n_electrons,
                           r.homo_energy, r.lumo_energy, r.gap, std::move(r.mulliken_charges)});
}

}  // namespace

void register_hf_ani_esp(PyObject* m) {
  add_function(m, function<kHf3cCalculate, hf3c_calculate>());
  add_class<Hf3cResultPy>(m);
}

}  // namespace tessanor::python::hf_ani_esp
