// Embedding and parsing functions of the top-level module.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "base/platform/numfmt.hpp"
#include "chem/graph/molecule.hpp"
#include "common/call.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "geometry/conformer/embed_entry.hpp"
#include "registry.hpp"

namespace tessanor::geometry::conformer {
// Binds conformer embedding and SMILES parsing to Python. Arguments are read out of a Call into
// C++ values first, because embed and embed_batch then run the library inside without_gil, where
// no Python object may be touched. parse keeps the GIL and builds its nested dicts by hand, with
// key and name strings cached in ParseTexts. Chemistry failures of the embedding travel inside
// ConformerResult, while a refused SMILES in parse becomes an exception. The class table is
// declared here and defined at the end, after the repr and method functions that it takes as
// template arguments.
const python::ClassDef& describe(const ConformerResult*);
}

namespace tessanor::python::embed {
namespace {

using tessanor::geometry::conformer::ConformerResult;

// A set error decides the form: the failure text leaves out atom count and time. On success, 9
// atoms in 12.34 ms for CCO print as ConformerResult(smiles='CCO', atoms=9, time=12.3ms).
std::string conformer_repr(const ConformerResult& r) {
  if (r.error) return "ConformerResult(smiles='" + r.smiles + "', error='" + *r.error + "')";
  return "ConformerResult(smiles='" + r.smiles + "', atoms=" + std::to_string(r.num_atoms) +
         ", time=" + tessanor::base::platform::fixed(r.time_ms, 1) + "ms)";
}

// Success is defined by the absence of an error alone; the coordinates are not looked at.
PyObject* conformer_is_ok(const ConformerResult& r) { return to_python(!r.error.has_value()); }

// Regroups the flat coordinate array into one tuple per atom. 27 values give 9 tuples, and tuple 2
// reads indices 6, 7 and 8. The integer division keeps every index inside the array, and a failed
// result with empty coords gives an empty list.
PyObject* conformer_positions(const ConformerResult& r) {
  std::vector<std::tuple<double, double, double>> out(r.coords.size() / 3);
  for (size_t i = 0; i < out.size(); ++i) out[i] = {r.coords[3 * i], r.coords[3 * i + 1], r.coords[3 * i + 2]};
  return to_python(out);
}

// The default written here is repeated in the get_or call of embed and again in embed_batch, so a
// new default has to be changed in each place.
constexpr char kEmbed[] = "embed(smiles, seed=42)";
constexpr char kEmbedDoc[] =
    "One 3D conformer of a SMILES by distance geometry refined with ETKDG torsion preferences.\n"
    "\n"
    "Atoms come in SMILES order, then the hydrogens. Chemistry failures (a SMILES that cannot\n"
    "be read or embedded, more than 1000 atoms) are reported in the result's `error`, never raised.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "    seed (int): seed of the random start; the same seed gives the same conformer on every x86-64 CPU\n"
    "        and BLAS kernel: bit for bit on every kernel and every CPU with FMA, within 0.1 Å heavy-atom\n"
    "        RMSD on an older one, whose C library rounds a few sines and exponentials otherwise\n"
    "        (docs/behaviour.md).\n"
    "\n"
    "Returns:\n"
    "    ConformerResult\n"
    "\n"
    "Raises:\n"
    "    TypeError: a smiles that is not a str or a seed that is not an int.\n"
    "    OverflowError: a seed below 0 or above 2⁶⁴ − 1.";
// Passes the result to wrap without an unwrap, so a failed embedding still returns a
// ConformerResult with its error set instead of raising. Both arguments are locals that outlive
// the call, which lets the lambda capture them by reference.
PyObject* embed(Call& c) {
  const auto smiles = c.get<std::string>(0);
  const auto seed = c.get_or<uint64_t>(1, 42);
  return wrap(without_gil([&] { return tessanor::geometry::conformer::embed(smiles, seed); }));
}

// The order of the parameters fixes the indices used in embed_batch: 0 for the SMILES, 1 for the
// seed, 2 for the threads and 3 for progress.
constexpr char kEmbedBatch[] = "embed_batch(smiles_list, seed=42, num_threads=0, progress=False)";
constexpr char kEmbedBatchDoc[] =
    "One conformer per SMILES, embedded in parallel; results do not depend on the thread count.\n"
    "\n"
    "The molecules expected to take longest (the most atoms and rings) start first, so that a batch ends\n"
    "on short ones; element k is `embed(smiles_list[k], seed)` whatever the order they ran in.\n"
    "\n"
    "Args:\n"
    "    smiles_list (list[str]): the molecules.\n"
    "    seed (int or list[int]): seed used for every molecule, as in `embed`; or one seed per molecule, so\n"
    "        that element k is `embed(smiles_list[k], seed[k])`.\n"
    "    num_threads (int): 0 runs on the shared worker pool; another count on a pool of its own of that\n"
    "        many threads (at most four per core).\n"
    "    progress (bool or str): when true, a line on Python's sys.stderr once a second (molecules done,\n"
    "        rate, time left) and one at the end, each starting \"embed_batch\"; a str is the label the\n"
    "        lines start with instead (the name of the caller's own function, say). The results are the same.\n"
    "\n"
    "Returns:\n"
    "    list[ConformerResult], in input order; failures are reported in each result's `error`.\n"
    "\n"
    "Raises:\n"
    "    TypeError: a smiles_list that is not a list of str, a seed that is not an int or a list of int,\n"
    "        a num_threads that is not an int, or a progress that is not a bool or a str.\n"
    "    ValueError: a list of seeds whose length is not that of smiles_list.\n"
    "    OverflowError: a seed or num_threads below 0 or above 2⁶⁴ − 1.";

// The label of the progress lines, or none: progress is a bool or the label itself.
std::optional<tessanor::base::platform::ProgressOutput> progress_arg(const Call& c, size_t i) {
  // This label stays when progress is True. The str test comes first, so a str is taken as a label
  // and is not read as a bool. Only its type is tested, so an empty str also turns progress on,
  // with an empty label.
  std::string label = "embed_batch";
  if (c.given(i) && PyUnicode_Check(c.raw(i))) {
    label = c.get<std::string>(i);
  } else if (!c.get_or<bool>(i, false)) {
    return std::nullopt;
  }
  // The callback captures nothing, so it stays valid after this function and its Call reference
  // are gone.
  return tessanor::base::platform::ProgressOutput{std::move(label), [](std::string_view line) { write_stderr(line); }};
}

// Brings both forms of the seed argument to one vector with a seed for each molecule, so the
// library call has a single shape. Everything that reads Python objects, the progress argument
// included, is done before the GIL is released.
PyObject* embed_batch(Call& c) {
  const auto smiles = c.get<std::vector<std::string>>(0);
  std::vector<uint64_t> seeds;
  // Any given value that is not an int is read as a list of seeds; an int or an omitted argument
  // takes the other branch.
  if (c.given(1) && !PyLong_Check(c.raw(1))) {
    seeds = c.get<std::vector<uint64_t>>(1);
    // Seeds are paired with molecules by index, so the lengths must agree: 2 seeds for 3 SMILES
    // are refused, while two empty lists pass.
    if (seeds.size() != smiles.size())
      throw value_error(fmt::format("seed: {} seeds for {} SMILES; give one seed per molecule or one int",
                                    seeds.size(), smiles.size()));
  } else {
    // seed=7 with three molecules becomes {7, 7, 7}; without a seed each molecule gets 42, the
    // same default as embed.
    seeds.assign(smiles.size(), c.get_or<uint64_t>(1, 42));
  }
  tessanor::geometry::conformer::BatchOptions options;
  options.num_threads = c.get_or<uint64_t>(2, 0);
  options.progress = progress_arg(c, 3);
  // Two levels of failure meet here: an error of the batch as a whole is raised as ValueError by
  // unwrap, while a molecule that cannot be embedded stays in the list with its own error set.
  return wrap_list(unwrap(without_gil([&] { return tessanor::geometry::conformer::embed_batch(smiles, seeds, options); }),
                          PyExc_ValueError));
}

// Takes over the caller's reference to value. PyDict_SetItemString adds a reference of its own
// instead of stealing one, so the Ref must drop the caller's, or every stored value would leak.
// Callers therefore pass a new reference and do not use it afterwards.
void set_item(PyObject* dict, const char* key, PyObject* value) {
  Ref owned(value);
  check_status(PyDict_SetItemString(dict, key, owned.get()));
}

// The keys of an atom's dict and the hybridization names, made once: a
// drug-sized molecule would otherwise build four strings per atom.
struct ParseTexts {
  // These pointers are owned references held for the life of the process; users borrow them and
  // must not release them.
  PyObject* element;
  PyObject* hybridization;
  PyObject* formal_charge;
  // Indexed by the numeric value of Hybridization, so entry h must hold the name of value h.
  std::array<PyObject*, 6> hybridization_names;
};
const ParseTexts& parse_texts() {
  // Built on the first call, which needs the GIL because it creates Python strings. If building
  // throws, the static stays unset and the next call tries again.
  static const ParseTexts texts = [] {
    const auto text = [](std::string_view s) {
      return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
    };
    ParseTexts t{text("element"), text("hybridization"), text("formal_charge"), {}};
    for (size_t h = 0; h < t.hybridization_names.size(); ++h)
      t.hybridization_names[h] = text(name(static_cast<Hybridization>(h)));
    return t;
  }();
  return texts;
}

// Overload for the cached keys. It consumes value like the one above but only borrows key, which
// PyDict_SetItem does not steal either, so the same key serves the next atom.
void set_item(PyObject* dict, PyObject* key, PyObject* value) {
  Ref owned(value);
  check_status(PyDict_SetItem(dict, key, owned.get()));
}

constexpr char kParse[] = "parse(smiles)";
constexpr char kParseDoc[] =
    "The molecular graph the SMILES reader builds: largest fragment, hydrogens explicit.\n"
    "\n"
    "Args:\n"
    "    smiles (str): the molecule; only its largest fragment is kept.\n"
    "\n"
    "Returns:\n"
    "    dict with \"num_atoms\" (int), \"num_bonds\" (int) and \"atoms\": one dict per atom with\n"
    "        \"element\" (atomic number), \"hybridization\" (\"SP\", \"SP2\", \"SP3\", ... or \"Unknown\")\n"
    "        and \"formal_charge\" (int).\n"
    "\n"
    "Raises:\n"
    "    ValueError: a SMILES the reader refuses, with its message.";
// The containers under construction are held in Refs until they are handed over, so an exception
// halfway, from a signal check for instance, frees what was built so far.
PyObject* parse(Call& c) {
  const Molecule m = unwrap(Molecule::from_smiles(c.get<std::string>(0)), PyExc_ValueError);
  const MolGraph& g = m.graph;
  const ParseTexts& texts = parse_texts();
  Ref out(check(PyDict_New()));
  set_item(out.get(), "num_atoms", to_python(static_cast<uint64_t>(g.atom_count())));
  set_item(out.get(), "num_bonds", to_python(static_cast<uint64_t>(g.bond_count())));
  // PyList_New leaves its slots null; the loop must fill all of them before the list is handed
  // out.
  Ref atoms(check(PyList_New(static_cast<Py_ssize_t>(g.atom_count()))));
  // The signal check counts from i + 1, so it first runs at index 16383 and a molecule of fewer
  // than 16384 atoms never reaches it.
  for (size_t i = 0; i < g.atom_count(); ++i) {
    // A molecule of a million atoms takes a noticeable time to hand over.
    if ((i + 1) % 16384 == 0) check_signals();
    const Atom& a = g.atom(i);
    Ref d(check(PyDict_New()));
    set_item(d.get(), texts.element, to_python(static_cast<uint64_t>(a.element)));
    const auto h = static_cast<size_t>(a.hybridization);
    // set_item consumes a reference, so a cached name needs Py_NewRef; without it each atom would
    // take one reference away from the cache until the string was freed. Values 0 to 5 use the
    // cache, and a larger one builds a fresh string.
    set_item(d.get(), texts.hybridization,
             h < texts.hybridization_names.size() ? Py_NewRef(texts.hybridization_names[h])
                                                  : to_python(std::string(name(a.hybridization))));
    set_item(d.get(), texts.formal_charge, to_python(static_cast<int64_t>(a.formal_charge)));
    // PyList_SET_ITEM steals the reference, so the Ref has to release it; otherwise the dict would
    // be freed at the end of the iteration while the list still pointed to it.
    PyList_SET_ITEM(atoms.get(), static_cast<Py_ssize_t>(i), d.release());
  }
  // set_item becomes the owner of the list and drops that reference once the dict holds its own.
  set_item(out.get(), "atoms", atoms.release());
  return out.release();
}

}  // namespace

void register_functions(PyObject* m) {
  add_function(m, function<kEmbed, embed>(kEmbedDoc));
  add_function(m, function<kEmbedBatch, embed_batch>(kEmbedBatchDoc));
  add_function(m, function<kParse, parse>(kParseDoc));
}

void register_classes(PyObject* m) { add_class<ConformerResult>(m); }

}  // namespace tessanor::python::embed

namespace tessanor::geometry::conformer {
const python::ClassDef& describe(const ConformerResult*) {
  using python::attr;
  using R = ConformerResult;
  // A function-local static, so the table is built once and later calls return the same object.
  // The coords attribute gives the flat list, while get_positions gives the same numbers grouped
  // by atom.
  static const python::ClassDef def{
      "ConformerResult",
      {attr<&R::smiles>("smiles", "str; the SMILES as given."), attr<&R::num_atoms>("num_atoms", "int; atoms of the conformer, hydrogens included (0 on failure)."), attr<&R::coords>("coords", "list[float]; flat [x0, y0, z0, ...], Å (empty on failure)."),
       attr<&R::elements>("elements", "list[int]; atomic numbers in `parse` order: SMILES atoms, then hydrogens."), attr<&R::bonds>("bonds", "list[tuple[int, int, str]]; (atom, atom, order) with order \"SINGLE\", \"DOUBLE\", \"TRIPLE\" or \"AROMATIC\"."), attr<&R::error>("error", "str or None; why the SMILES could not be read or embedded, None on success."),
       attr<&R::time_ms>("time_ms", "float; wall time of the embedding, ms.")},
      python::repr<R, python::embed::conformer_repr>(),
      {python::method<R, python::embed::conformer_positions>("get_positions", "get_positions($self)\n" "--\n" "\n" "The coordinates as a list of (x, y, z) tuples, Å."),
       python::method<R, python::embed::conformer_is_ok>("is_ok", "is_ok($self)\n" "--\n" "\n" "True when the embedding succeeded (`error` is None).")}};
  return def;
}
}  // namespace tessanor::geometry::conformer
