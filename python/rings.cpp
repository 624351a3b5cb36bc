// Rings: the smallest set of smallest rings.
#include "chem/rings/sssr.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "registry.hpp"

namespace tessanor::python::rings {

// Gives Python a ring search over a SMILES string. The text is copied out of the call, the search
// runs with the interpreter lock released, and its result is moved field by field into plain
// records. Each record has a describe overload that lists its Python attributes, and registration
// adds the function first, then both classes.
struct RingInfoPy {
  std::vector<size_t> atoms;
  size_t size = 0;
  bool is_aromatic = false;
};

// The pointer is unnamed because only its type matters: it selects the overload. The static def is
// built on the first call, so the returned reference stays valid afterwards.
const ClassDef& describe(const RingInfoPy*) {
  static const ClassDef def{"RingInfoPy",
                            {attr<&RingInfoPy::atoms>("atoms", "list[int]; atoms of the ring in ring order."), attr<&RingInfoPy::size>("size", "int; ring size."),
                             attr<&RingInfoPy::is_aromatic>("is_aromatic", "bool; whether the ring is aromatic.")}};
  return def;
}

struct SssrResultPy {
  std::vector<RingInfoPy> rings;
  std::vector<size_t> atom_ring_count;
  std::vector<std::vector<size_t>> atom_ring_sizes;
  std::vector<size_t> ring_size_histogram;
};

const ClassDef& describe(const SssrResultPy*) {
  static const ClassDef def{"SssrResultPy",
                            {attr<&SssrResultPy::rings>("rings", "list[RingInfoPy]; the smallest set of smallest rings."), attr<&SssrResultPy::atom_ring_count>("atom_ring_count", "list[int]; per atom, rings containing it."),
                             attr<&SssrResultPy::atom_ring_sizes>("atom_ring_sizes", "list[list[int]]; per atom, the sizes of those rings."),
                             attr<&SssrResultPy::ring_size_histogram>("ring_size_histogram", "list[int]; entry k counts the rings of size k.")}};
  return def;
}

namespace {

// Used as a template argument in register_rings, where a string literal is not allowed, hence the
// named array.
constexpr char kSssr[] = "sssr(smiles)";
constexpr char kSssrDoc[] =
    "Compute the Smallest Set of Smallest Rings (SSSR) for a SMILES string.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    SssrResultPy\n"
    "\n"
    "Raises:\n"
    "    RuntimeError: a SMILES the reader refuses.";
PyObject* sssr(Call& c) {
  const auto smiles = c.get<std::string>(0);
  // The lambda touches only the C++ string, no Python object. unwrap stays outside it, so a
  // failure is raised with the lock held again.
  auto r = unwrap(without_gil([&] { return tessanor::chem::rings::sssr_from_smiles(smiles); }));
  SssrResultPy out{{}, std::move(r.atom_ring_count), std::move(r.atom_ring_sizes), std::move(r.ring_size_histogram)};
  out.rings.reserve(r.rings.size());
  // The reference is non-const so that the atom list can be moved; ring order is kept.
  for (auto& ring : r.rings) out.rings.push_back({std::move(ring.atoms), ring.size, ring.is_aromatic});
  return wrap(std::move(out));
}

}  // namespace

void register_rings(PyObject* m) {
  add_function(m, function<kSssr, sssr>(kSssrDoc));
  add_class<RingInfoPy>(m);
  add_class<SssrResultPy>(m);
}

}  // namespace tessanor::python::rings
