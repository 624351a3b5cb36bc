// `eht_or_uff_fallback`: the EHT single point where the elements allow it,
// otherwise the UFF energy, as one of two dictionaries.
#include <variant>

#include "base/platform/positions.hpp"
#include "common/call.hpp"
#include "common/checks.hpp"
#include "common/module.hpp"
#include "properties/capabilities/fallback.hpp"
#include "registry.hpp"
#include "system.hpp"

namespace tessanor::python::eht {

namespace {

// Stores one new value under a key. PyDict_SetItemString takes a reference of its own and does not
// steal the caller's, so v has to drop the one that came from to_python; without it every entry
// would leak.
void set_item(PyObject* dict, const char* key, PyObject* value) {
  Ref v(value);
  check_status(PyDict_SetItemString(dict, key, v.get()));
}

// Builds the dictionary for the EHT outcome. The Ref holds the dictionary until release() hands it
// to the caller, so an exception from any set_item in between frees the half-filled one.
PyObject* eht_route(const tessanor::qm::eht::EhtResult& r) {
  Ref dict(check(PyDict_New()));
  set_item(dict.get(), "mode", to_python(std::string("eht")));
  set_item(dict.get(), "energies", to_python(r.energies));
  // The casts bring the count and the two indices to one fixed integer type for to_python,
  // whatever width the result struct uses.
  set_item(dict.get(), "n_electrons", to_python(static_cast<uint64_t>(r.n_electrons)));
  set_item(dict.get(), "homo_index", to_python(static_cast<uint64_t>(r.homo_index)));
  set_item(dict.get(), "lumo_index", to_python(static_cast<uint64_t>(r.lumo_index)));
  set_item(dict.get(), "homo_energy", to_python(r.homo_energy));
  set_item(dict.get(), "lumo_energy", to_python(r.lumo_energy));
  set_item(dict.get(), "gap", to_python(r.gap));
  set_item(dict.get(), "support_level", to_python(system::level_name(r.support.level)));
  set_item(dict.get(), "warnings", to_python(r.support.warnings));
  return dict.release();
}

// Builds the dictionary for the UFF outcome. Only "mode", "support_level" and "warnings" appear in
// both routes, so Python callers must look at "mode" before reading an energy; this one is in
// kcal/mol, while the EHT energies are in eV.
PyObject* uff_route(const tessanor::properties::capabilities::UffFallback& r) {
  Ref dict(check(PyDict_New()));
  set_item(dict.get(), "mode", to_python(std::string("uff_fallback")));
  set_item(dict.get(), "energy_kcal_mol", to_python(r.energy_kcal_mol));
  set_item(dict.get(), "reason", to_python(r.reason));
  set_item(dict.get(), "support_level", to_python(system::level_name(r.support.level)));
  set_item(dict.get(), "warnings", to_python(r.support.warnings));
  return dict.release();
}

// The parameter order must agree with the indices 0 to 3 read in eht_or_uff_fallback, and the
// default False with its get_or fallback.
constexpr char kEhtOrUffFallback[] = "eht_or_uff_fallback(smiles, elements, coords, allow_experimental_eht=False)";
constexpr char kEhtOrUffFallbackDoc[] =
    "EHT where the elements allow it, otherwise the UFF energy with the reason.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    elements (list[int]): the atoms of the SMILES, hydrogens included, in `parse` order.\n"
    "    coords (list[float]): flat [x0, y0, z0, x1, ...] in Å, three values per element.\n"
    "    allow_experimental_eht (bool): run EHT also where its support is only experimental.\n"
    "\n"
    "Returns:\n"
    "    dict. EHT route: \"mode\" (\"eht\"), \"energies\", \"homo_energy\", \"lumo_energy\", \"gap\" (eV),\n"
    "        \"n_electrons\", \"homo_index\", \"lumo_index\", \"support_level\", \"warnings\". UFF route:\n"
    "        \"mode\" (\"uff_fallback\"), \"energy_kcal_mol\" (kcal/mol), \"reason\", \"support_level\", \"warnings\".\n"
    "\n"
    "Raises:\n"
    "    ValueError: coords that are not three values per element, a coordinate that is not finite or lies beyond ±1e9 Å, or an atomic number outside 1 to 118. Also elements that are not the atoms of the SMILES.\n"
    "    RuntimeError: neither route can run (the UFF route's SMILES or coordinate error).";
// Converts and checks the arguments, runs the calculation on plain C++ data, then picks the
// dictionary that fits the outcome.
PyObject* eht_or_uff_fallback(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto elements = c.get<std::vector<uint8_t>>(1);
  const auto coords = c.get<Coords>(2).values;
  const bool allow_experimental = c.get_or<bool>(3, false);
  // Has to precede flat_to_positions, which relies on whole triples: 5 elements need exactly 15
  // coordinates.
  require_geometry(elements, coords, CoordsText::kLenElements);
  // Hydrogens count here, so the SMILES "C" goes with five elements, one carbon and four
  // hydrogens.
  require_elements_match_smiles(smiles, elements);
  const auto positions = tessanor::base::platform::flat_to_positions(coords);
  // The lambda touches only C++ values, because no Python object may be used while the lock is
  // released. unwrap stays outside it, so a failure becomes an exception with the lock held again.
  const auto outcome = unwrap(without_gil([&] {
    return tessanor::properties::capabilities::eht_or_uff_fallback(smiles, elements, positions, allow_experimental);
  }));
  // get_if gives null when the variant holds the other alternative. The std::get below then relies
  // on there being just two; a third would make it throw std::bad_variant_access.
  if (const auto* r = std::get_if<tessanor::qm::eht::EhtResult>(&outcome)) return eht_route(*r);
  return uff_route(std::get<tessanor::properties::capabilities::UffFallback>(outcome));
}

}  // namespace

void register_eht_or_uff_fallback(PyObject* m) { add_function(m, function<kEhtOrUffFallback, eht_or_uff_fallback>(kEhtOrUffFallbackDoc)); }

}  // namespace tessanor::python::eht
