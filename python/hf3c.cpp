// HF-3c single points on elements and coordinates, with their CIS singlets.
#include <optional>
#include <vector>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/charge_spin.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "qm/hf/api.hpp"
#include "registry.hpp"

namespace tessanor::qm::hf::cis {

// Reached only through Hf3cResultPy.excitations; not a module attribute.
const python::ClassDef& describe(const CisExcitation*) {
  using python::attr;
  // A function-local static is built once, on the first call, so the returned reference stays
  // valid afterwards. The unnamed pointer parameter is not read: it selects the overload by type,
  // and keeping the function in the namespace of CisExcitation lets argument-dependent lookup find
  // it.
  static const python::ClassDef def{
      "CisExcitationPy",
      {attr<&CisExcitation::energy_ev>("energy_ev", "float; excitation energy, eV."), attr<&CisExcitation::oscillator_strength>("oscillator_strength", "float; oscillator strength from Mulliken transition charges (dimensionless)."),
       attr<&CisExcitation::from_mo>("from_mo", "int; occupied orbital index."), attr<&CisExcitation::to_mo>("to_mo", "int; virtual orbital index.")}};
  return def;
}

}  // namespace tessanor::qm::hf::cis

namespace tessanor::python::hf3c {

// Holds the values handed to Python. hf3c_calculate fills it by position in one braced list, so
// the field order here is part of the contract: two neighbouring doubles swapped here would still
// compile and would put one energy under the other's name.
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
  // Empty when there is no virtual orbital; Python then sees None and not a misleading 0.0.
  std::optional<double> lumo_energy;
  double gap = 0.0;
  std::vector<double> mulliken_charges;
  std::vector<tessanor::qm::hf::cis::CisExcitation> excitations;  // CIS singlets, ascending energy
  // The optional separates "not asked for" (None) from a gradient that was computed, which a bare
  // vector could not do.
  std::optional<std::vector<double>> gradient;                      // hartree/Å, only with gradient=True
};

// Ties each Python attribute to a member through a member pointer. The quoted name is what Python
// code uses, so renaming a member leaves the interface alone while changing the string breaks
// callers.
const ClassDef& describe(const Hf3cResultPy*) {
  static const ClassDef def{"Hf3cResultPy",
                            {attr<&Hf3cResultPy::energy>("energy", "float; HF-3c total energy (HF plus the D3, gCP and SRB terms when `corrections`), hartree."),
                             attr<&Hf3cResultPy::hf_energy>("hf_energy", "float; Hartree–Fock energy, hartree."),
                             attr<&Hf3cResultPy::nuclear_repulsion>("nuclear_repulsion", "float; nuclear repulsion, hartree."),
                             attr<&Hf3cResultPy::d3_energy>("d3_energy", "float; D3 dispersion correction, hartree."),
                             attr<&Hf3cResultPy::gcp_energy>("gcp_energy", "float; geometric counterpoise correction, hartree."),
                             attr<&Hf3cResultPy::srb_energy>("srb_energy", "float; short-range basis correction, hartree."),
                             attr<&Hf3cResultPy::orbital_energies>("orbital_energies", "list[float]; orbital energies, ascending, hartree."),
                             attr<&Hf3cResultPy::scf_iterations>("scf_iterations", "int; SCF iterations run."),
                             attr<&Hf3cResultPy::converged>("converged", "bool; whether the SCF converged."),
                             attr<&Hf3cResultPy::n_basis>("n_basis", "int; basis functions."),
                             attr<&Hf3cResultPy::n_electrons>("n_electrons", "int; electrons."),
                             attr<&Hf3cResultPy::homo_energy>("homo_energy", "float; HOMO energy, hartree."),
                             attr<&Hf3cResultPy::lumo_energy>("lumo_energy", "float or None; LUMO energy, hartree (None without virtual orbitals)."),
                             attr<&Hf3cResultPy::gap>("gap", "float; LUMO - HOMO, hartree."),
                             attr<&Hf3cResultPy::mulliken_charges>("mulliken_charges", "list[float]; Mulliken charge per atom, e."),
                             attr<&Hf3cResultPy::excitations>("excitations", "list[CisExcitationPy]; CIS states, each with `energy_ev` (eV), `oscillator_strength`, `from_mo` and `to_mo`."),
                             attr<&Hf3cResultPy::gradient>("gradient", "list[float] or None; d`energy`/d position, hartree/Å, flat [gx0, gy0, gz0, gx1, ...] (None unless gradient=True).")}};
  return def;
}

namespace {

// Passed as a template argument to function<> at registration, hence a named constexpr array and
// not a plain literal. Names stand in the order of the indices read in hf3c_calculate, and the
// defaults are written again in its get_or calls, so both places have to change together.
constexpr char kHf3cCalculate[] =
    "hf3c_calculate(elements, coords, max_scf_iter=300, n_cis_states=5, corrections=True, charge=0, uhf=None, "
    "gradient=False)";
constexpr char kHf3cCalculateDoc[] =
    "HF-3c single point (minimal-basis Hartree–Fock with D3, gCP and SRB corrections) and CIS\n"
    "excitations. Energies in hartree, excitation energies in eV.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    max_scf_iter (int): SCF iteration limit; > 0.\n"
    "    n_cis_states (int): excited states of the CIS step; 0 skips it (much faster).\n"
    "    corrections (bool): add the D3, gCP and SRB corrections to `energy`.\n"
    "    charge (int): total charge; the electrons are the neutral count minus it. The corrections\n"
    "        depend on the geometry alone, so the charge changes the Hartree-Fock part only.\n"
    "    uhf (int or None): unpaired electrons; HF-3c fills closed shells, so only 0 or None.\n"
    "    gradient (bool): also compute the analytic gradient of `energy` (hartree/Å) into `gradient`.\n"
    "\n"
    "Returns:\n"
    "    Hf3cResultPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also a negative count, or max_scf_iter 0. Also a charge that leaves no electron, an odd electron count (the message says how to pass a charge for an ion) or a uhf above 0, or a charge or uhf beyond what the basis holds.\n"
    "    TypeError: a charge or uhf that is not an int, or a gradient that is not a bool.\n"
    "    RuntimeError: an element without HF-3c basis.\n"
    "    MemoryError: the CIS step past the memory limit (pass n_cis_states=0).";
// Reads the arguments by index, checks their values, runs the solver without the GIL and moves its
// result into an Hf3cResultPy. All eight arguments are read before the first value check, so a
// failed read is reported ahead of a bad count or geometry.
PyObject* hf3c_calculate(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto coords = c.get<Coords>(1).values;
  // Both counts are read as signed integers so that a negative one reaches require_count, which
  // gets the argument's name, and does not end at an unsigned conversion.
  const int64_t max_scf_iter_arg = c.get_or<int64_t>(2, 300);
  const int64_t n_cis_states_arg = c.get_or<int64_t>(3, 5);
  const bool corrections = c.get_or<bool>(4, true);
  // Takes two arguments starting at index 5, charge (5) and uhf (6), which is why gradient is read
  // from 7.
  const auto state = charge_spin_args(c, 5);
  const bool gradient = c.get_or<bool>(7, false);
  // Turns the flat list into per-atom positions and checks it against elements in the same step,
  // while the GIL is still held.
  const auto positions = checked_positions(elements, coords, CoordsText::kElementsLenTimes3);
  const uint64_t max_scf_iter = require_count(max_scf_iter_arg, "max_scf_iter");
  // No cycle at all is no SCF: the result would only say converged=False.
  if (max_scf_iter == 0) throw value_error("max_scf_iter must be > 0, got 0");
  // Unlike max_scf_iter, zero passes here: it is the documented way to skip the CIS step.
  const uint64_t n_cis_states = require_count(n_cis_states_arg, "n_cis_states");
  // The lambda captures by reference and uses C++ values alone, as no Python object may be touched
  // while the GIL is released. unwrap_electronic works on the returned value outside without_gil,
  // where raising a Python exception is possible again. r is not const so that its vectors can be
  // moved out below.
  tessanor::qm::hf::api::Hf3cResult r =
      unwrap_electronic(without_gil([&] {
        // The options are filled by position. The 6 is fixed here and has no Python argument, so a
        // field added ahead of it in the options type would shift every value after it.
        return tessanor::qm::hf::api::solve_hf3c(elements, positions,
                                                 {max_scf_iter, 6, n_cis_states, corrections, state, gradient});
      }));
  // Follows the field order of Hf3cResultPy. The vectors are moved, so r must not be read for them
  // afterwards. The gradient is chosen by the request flag and not by whether r.gradient is empty,
  // so gradient=False gives None whatever the solver left there.
  return wrap(Hf3cResultPy{r.energy, r.hf_energy, r.nuclear_repulsion, r.d3_energy, r.gcp_energy, r.srb_energy,
                           std::move(r.orbital_energies), r.scf_iterations, r.converged, r.n_basis, r.n_electrons,
                           r.homo_energy, r.lumo_energy, r.gap, std::move(r.mulliken_charges),
                           std::move(r.excitations),
                           gradient ? std::optional<std::vector<double>>(std::move(r.gradient)) : std::nullopt});
}

}  // namespace

// Separate from the class registration because the module body adds the functions of hf3c, ani and
// esp first and their classes after that.
void register_hf3c_function(PyObject* m) { add_function(m, function<kHf3cCalculate, hf3c_calculate>(kHf3cCalculateDoc)); }
void register_hf3c_class(PyObject* m) { add_class<Hf3cResultPy>(m); }

}  // namespace tessanor::python::hf3c
