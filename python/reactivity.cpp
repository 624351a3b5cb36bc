// Reactivity functions: condensed Fukui indices and attack-site rankings from
// the EHT frontier orbitals.
#include <fmt/format.h>

#include "base/platform/numfmt.hpp"
#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/reactivity/fukui.hpp"
#include "properties/reactivity/ranking.hpp"
#include "qm/eht/solver.hpp"
#include "registry.hpp"

namespace tessanor::properties::reactivity {

namespace {
// Prints only the lengths of the three lists, so the text stays short for a large molecule:
// "ReactivityRanking(nuc=9, elec=9, rad=9)" stands for nine sites in each.
std::string ranking_repr(const ReactivityRanking& r) {
  return fmt::format("ReactivityRanking(nuc={}, elec={}, rad={})", r.nucleophilic_attack_sites.size(),
                     r.electrophilic_attack_sites.size(), r.radical_attack_sites.size());
}
}  // namespace

// The core type is exposed to Python directly, without a copy into a binding record. Its describe
// overload therefore stands in the core namespace and not in the Python one, so that
// argument-dependent lookup finds it.
const python::ClassDef& describe(const ReactivitySiteScore*) {
  using python::attr;
  static const python::ClassDef def{
      "ReactivitySiteScorePy",
      {attr<&ReactivitySiteScore::atom_index>("atom_index", "int; the atom."), attr<&ReactivitySiteScore::score>("score", "float; empirical score, higher is more reactive.")}};
  return def;
}

// Its list members hold ReactivitySiteScore objects, so that class needs its own definition and
// registration for the elements to be usable from Python.
const python::ClassDef& describe(const ReactivityRanking*) {
  using python::attr;
  // The display function is given as a template argument, next to the attributes; changing
  // ranking_repr alters only the printed text.
  static const python::ClassDef def{
      "ReactivityRankingPy",
      {attr<&ReactivityRanking::nucleophilic_attack_sites>("nucleophilic_attack_sites", "list[ReactivitySiteScorePy]; sites for a nucleophile, best first."),
       attr<&ReactivityRanking::electrophilic_attack_sites>("electrophilic_attack_sites", "list[ReactivitySiteScorePy]; sites for an electrophile, best first."),
       attr<&ReactivityRanking::radical_attack_sites>("radical_attack_sites", "list[ReactivitySiteScorePy]; sites for a radical, best first."),
       attr<&ReactivityRanking::notes>("notes", "list[str]; how the scores are made.")},
      python::repr<ReactivityRanking, ranking_repr>()};
  return def;
}

}  // namespace tessanor::properties::reactivity

namespace tessanor::python::reactivity {

namespace core = tessanor::properties::reactivity;

// The Fukui record with its per-atom records unpacked into five lists.
struct FukuiDescriptorsPy {
  // This list and the next three are indexed directly by atom, in the order of the input elements.
  std::vector<double> f_plus;
  std::vector<double> f_minus;
  std::vector<double> f_radical;
  std::vector<double> dual_descriptor;
  // Key to the four condensed lists, which are indexed by position and not by atom. With indices
  // {0, 1, 4}, condensed_f_plus[2] belongs to atom 4 and its counterpart is f_plus[4].
  std::vector<uint64_t> condensed_atom_indices;
  std::vector<double> condensed_f_plus;
  std::vector<double> condensed_f_minus;
  std::vector<double> condensed_f_radical;
  std::vector<double> condensed_dual_descriptor;
  double homo_energy = 0.0;
  double lumo_energy = 0.0;
  // Copied from the core result along with the two orbital energies and not recomputed here.
  double gap = 0.0;
  uint64_t num_atoms = 0;
  std::vector<std::string> validity_notes;
};

// Leaves out the lists and shows just the atom count and the gap, rounded through the shared
// number formatter and not by fmt itself.
std::string fukui_repr(const FukuiDescriptorsPy& r) {
  return fmt::format("FukuiDescriptors(n_atoms={}, gap={} eV)", r.num_atoms, tessanor::base::platform::fixed(r.gap, 3));
}

const ClassDef& describe(const FukuiDescriptorsPy*) {
  using F = FukuiDescriptorsPy;
  // The texts state for each list whether it runs over the atoms or over condensed_atom_indices,
  // which Python users cannot tell from the types.
  static const ClassDef def{"FukuiDescriptorsPy",
                            {attr<&F::f_plus>("f_plus", "list[float]; f+ per atom, its LUMO share (nucleophilic attack)."), attr<&F::f_minus>("f_minus", "list[float]; f- per atom, its HOMO share (electrophilic attack)."),
                             attr<&F::f_radical>("f_radical", "list[float]; (f+ + f-) / 2 per atom."), attr<&F::dual_descriptor>("dual_descriptor", "list[float]; f+ - f- per atom."),
                             attr<&F::condensed_atom_indices>("condensed_atom_indices", "list[int]; the atoms the condensed lists refer to, in order."),
                             attr<&F::condensed_f_plus>("condensed_f_plus", "list[float]; condensed f+ of each atom of condensed_atom_indices."),
                             attr<&F::condensed_f_minus>("condensed_f_minus", "list[float]; condensed f- of each atom of condensed_atom_indices."),
                             attr<&F::condensed_f_radical>("condensed_f_radical", "list[float]; condensed f0 of each atom of condensed_atom_indices."),
                             attr<&F::condensed_dual_descriptor>("condensed_dual_descriptor", "list[float]; condensed dual descriptor of each atom of condensed_atom_indices."),
                             attr<&F::homo_energy>("homo_energy", "float; HOMO energy, eV."), attr<&F::lumo_energy>("lumo_energy", "float; LUMO energy, eV."),
                             attr<&F::gap>("gap", "float; LUMO - HOMO, eV."), attr<&F::num_atoms>("num_atoms", "int; number of atoms."),
                             attr<&F::validity_notes>("validity_notes", "list[str]; limits of the orbital proxy (degenerate frontier orbitals, ...).")},
                            repr<FukuiDescriptorsPy, fukui_repr>()};
  return def;
}

namespace {

constexpr char kFukuiDescriptors[] = "fukui_descriptors(elements, coords)";
constexpr char kFukuiDescriptorsDoc[] =
    "Fukui indices as HOMO/LUMO Mulliken shares of one EHT calculation (an orbital proxy, not finite\n"
    "differences of electron number), per atom and condensed on the heavy atoms.\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "\n"
    "Returns:\n"
    "    FukuiDescriptorsPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// Runs one EHT calculation and derives the indices from it, then rearranges the core result for
// Python. The HOMO, the LUMO and the shares thus come from the same solution.
PyObject* fukui_descriptors(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  // Checks the input and turns the flat list into positions. uint8_t would admit 0 and 119 to 255,
  // so the range 1 to 118 has to be checked here, before the solver sees the elements.
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  // Only the solver runs without the interpreter lock; unwrap raises its error, such as an element
  // without parameters, once the lock is held again.
  const auto eht = unwrap(without_gil([&] { return tessanor::qm::eht::solve_eht(elements, positions); }));
  // Not const, so that its lists can be moved out below.
  core::FukuiDescriptors f = core::fukui_descriptors(elements, positions, eht);
  FukuiDescriptorsPy out;
  // Splits the per-atom records into parallel lists. Each pass adds one entry to every condensed
  // list, which keeps them equal in length and aligned with the indices; a skipped entry would
  // shift all later atoms.
  for (const core::CondensedFukuiAtom& a : f.condensed) {
    out.condensed_atom_indices.push_back(a.atom_index);
    out.condensed_f_plus.push_back(a.f_plus);
    out.condensed_f_minus.push_back(a.f_minus);
    out.condensed_f_radical.push_back(a.f_radical);
    out.condensed_dual_descriptor.push_back(a.dual_descriptor);
  }
  // The full per-atom lists already have the right shape and are moved over; f must not be read
  // for them afterwards.
  out.f_plus = std::move(f.f_plus);
  out.f_minus = std::move(f.f_minus);
  out.f_radical = std::move(f.f_radical);
  out.dual_descriptor = std::move(f.dual_descriptor);
  out.homo_energy = f.homo_energy;
  out.lumo_energy = f.lumo_energy;
  out.gap = f.gap;
  out.num_atoms = f.num_atoms;
  out.validity_notes = std::move(f.validity_notes);
  return wrap(std::move(out));
}

constexpr char kReactivityRanking[] = "reactivity_ranking(elements, coords)";
constexpr char kReactivityRankingDoc[] =
    "Atoms ranked as sites of nucleophilic, electrophilic and radical attack from the Fukui indices and\n"
    "a charge bias (empirical scores, not barriers; ties within 1e-10 keep input order).\n"
    "\n"
    "Args:\n"
    "    elements (list[int]): atomic numbers, 1 to 118.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "\n"
    "Returns:\n"
    "    ReactivityRankingPy\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118.\n"
    "    RuntimeError: an element without extended-Hückel parameters.";
// Takes the same input and checks as fukui_descriptors but needs no EHT result from the caller:
// the core function gets elements and positions and does the rest.
PyObject* reactivity_ranking(Call& c) {
  const auto elements = c.get<std::vector<uint8_t>>(0);
  const auto positions = checked_positions(elements, c.get<Coords>(1).values, CoordsText::kLenElements);
  // Read from the inside out: compute without the lock, raise an error if there is one, then make
  // the Python object. Both outer steps need the lock and so stay outside the lambda.
  return wrap(unwrap(without_gil([&] { return core::reactivity_ranking(elements, positions); })));
}

}  // namespace

// The functions go in before the classes, and this order is visible in the module's list of names.
void register_reactivity(PyObject* m) {
  add_function(m, function<kFukuiDescriptors, fukui_descriptors>(kFukuiDescriptorsDoc));
  add_function(m, function<kReactivityRanking, reactivity_ranking>(kReactivityRankingDoc));
  add_class<FukuiDescriptorsPy>(m);
  add_class<core::ReactivitySiteScore>(m);
  add_class<core::ReactivityRanking>(m);
}

}  // namespace tessanor::python::reactivity
