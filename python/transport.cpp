// Worker planning and the columnar packing of embedding results.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/call.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "geometry/conformer/embed_entry.hpp"
#include "io/transport/record_batch.hpp"
#include "io/transport/worker.hpp"
#include "registry.hpp"

namespace tessanor::geometry::conformer {
const python::ClassDef& describe(const ConformerResult*);
}
namespace tessanor::io::transport {
const python::ClassDef& describe(const RecordBatch*);
}

namespace tessanor::python {

// A ConformerResult instance (or a subclass's), by copy of its record.
template <>
struct FromPython<tessanor::geometry::conformer::ConformerResult> {
  static tessanor::geometry::conformer::ConformerResult convert(PyObject* o) {
    if (!PyObject_TypeCheck(o, type_of<tessanor::geometry::conformer::ConformerResult>())) throw_cannot_convert(o, "ConformerResult");
    return record_of<tessanor::geometry::conformer::ConformerResult>(o);
  }
};

// A sequence of strings packed into one buffer, refused as a list of strings
// is; no std::string per item.
template <>
struct FromPython<tessanor::io::transport::worker::PackedStrings> {
  static tessanor::io::transport::worker::PackedStrings convert(PyObject* o) {
    if (PyUnicode_Check(o)) throw PyError{PyExc_TypeError, "Can't extract `str` to `Vec`"};
    if (!PySequence_Check(o)) throw_cannot_convert(o, "Sequence");
    tessanor::io::transport::worker::PackedStrings out;
    const auto add = [&](PyObject* item) {
      if (!PyUnicode_Check(item)) throw_cannot_convert(item, "PyString");
      Py_ssize_t size = 0;
      const char* data = nullptr;
      if (PyUnicode_IS_COMPACT_ASCII(item)) {
        // The object's own bytes: ASCII is its UTF-8.
        data = static_cast<const char*>(PyUnicode_DATA(item));
        size = PyUnicode_GET_LENGTH(item);
      } else {
        data = PyUnicode_AsUTF8AndSize(item, &size);
        if (data == nullptr) throw ErrorAlreadySet{};
        out.ascii = false;
      }
      out.text.append(data, static_cast<size_t>(size));
      out.ends.push_back(out.text.size());
    };
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
      const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
      out.ends.reserve(static_cast<size_t>(n));
      // Room for strings of up to 32 bytes before the buffer regrows.
      out.text.reserve(32 * static_cast<size_t>(n));
      for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) add(PySequence_Fast_GET_ITEM(o, i));
      return out;
    }
    Ref it(check(PyObject_GetIter(o)));
    while (PyObject* raw = PyIter_Next(it.get())) {
      Ref item(raw);
      add(item.get());
    }
    if (PyErr_Occurred()) throw ErrorAlreadySet{};
    return out;
  }
};

}  // namespace tessanor::python

namespace tessanor::python::transport {
namespace {

using tessanor::io::transport::RecordBatch;

PyObject* num_columns(const RecordBatch& b) { return to_python(static_cast<uint64_t>(b.schema.size())); }
PyObject* byte_size(const RecordBatch& b) { return to_python(static_cast<uint64_t>(b.byte_size())); }
PyObject* column_names(const RecordBatch& b) {
  std::vector<std::string> names;
  for (const auto& f : b.schema) names.push_back(f.name);
  return to_python(names);
}

// Columns by name in their order of addition.
template <class T>
PyObject* columns_dict(const std::vector<tessanor::io::transport::Column<T>>& columns) {
  Ref dict(check(PyDict_New()));
  for (const auto& c : columns) {
    Ref value(to_python(c.data));
    check_status(PyDict_SetItemString(dict.get(), c.name.c_str(), value.get()));
  }
  return dict.release();
}
PyObject* float_data(const RecordBatch& b) { return columns_dict(b.float_columns); }
PyObject* int_data(const RecordBatch& b) { return columns_dict(b.int_columns); }
PyObject* uint8_data(const RecordBatch& b) { return columns_dict(b.uint8_columns); }

constexpr char kPackConformers[] = "pack_conformers(results)";
constexpr char kPackConformersDoc[] =
    "Embedding results as typed columns for transport between processes.\n"
    "\n"
    "Args:\n"
    "    results (list[ConformerResult]): results of `embed` or `embed_batch`.\n"
    "\n"
    "Returns:\n"
    "    RecordBatchPy\n"
    "\n"
    "Raises:\n"
    "    TypeError: results that are not a list of ConformerResult.";
PyObject* pack_conformers(Call& c) {
  const auto results = c.get<std::vector<tessanor::geometry::conformer::ConformerResult>>(0);
  return wrap(tessanor::io::transport::pack_conformers(results));
}

// A str of ASCII bytes, copied as they are: the UTF-8 decoder would only
// confirm, byte by byte, that each is below 0x80.
PyObject* ascii_text(std::string_view text) {
  PyObject* s = check(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127));
  std::copy(text.begin(), text.end(), static_cast<char*>(PyUnicode_DATA(s)));
  return s;
}

constexpr char kSplitWorkerTasks[] = "split_worker_tasks(smiles, n_workers=4, seed=42)";
constexpr char kSplitWorkerTasksDoc[] =
    "SMILES split into chunks for worker processes (nothing is started).\n"
    "\n"
    "Args:\n"
    "    smiles (list[str]): the molecules.\n"
    "    n_workers (int): number of workers to split for; 0 is read as 1, and never more workers than\n"
    "        molecules (nor fewer than one per 10000 molecules).\n"
    "    seed (int): accepted for compatibility; no task shows it.\n"
    "\n"
    "Returns:\n"
    "    list[dict], one per chunk, with \"id\" (str), \"smiles\" (the chunk's SMILES joined as a\n"
    "        bracketed, double-quoted list, not escaped) and \"kind\" (\"EmbedBatch\").\n"
    "\n"
    "Raises:\n"
    "    TypeError: smiles that are not a list of str, or an n_workers or seed that is not an int.\n"
    "    OverflowError: an n_workers or seed below 0 or above 2⁶⁴ − 1.";
PyObject* split_worker_tasks(Call& c) {
  const auto smiles = c.get<tessanor::io::transport::worker::PackedStrings>(0);
  const auto n_workers = c.get_or<uint64_t>(1, 4);
  // Converted only to refuse what is not an unsigned 64-bit integer: no task text shows the seed.
  static_cast<void>(c.get_or<uint64_t>(2, 42));
  auto tasks = tessanor::io::transport::worker::split_worker_task_texts(smiles, n_workers);
  Ref list(check(PyList_New(static_cast<Py_ssize_t>(tasks.size()))));
  for (size_t i = 0; i < tasks.size(); ++i) {
    // Keys in a fixed order: "id", "smiles", "kind".
    Ref dict(check(PyDict_New()));
    const std::pair<const char*, std::string> items[] = {
        {"id", std::to_string(tasks[i].id)},
        {"smiles", std::move(tasks[i].smiles)},
        {"kind", std::string(tessanor::io::transport::worker::name(tasks[i].kind))}};
    for (const auto& [key, text] : items) {
      Ref value(smiles.ascii ? ascii_text(text) : to_python(text));
      check_status(PyDict_SetItemString(dict.get(), key, value.get()));
    }
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), dict.release());
  }
  return list.release();
}

constexpr char kEstimateWorkers[] = "estimate_workers(n_items, max_workers=8)";
constexpr char kEstimateWorkersDoc[] =
    "Worker processes for a batch: min(max(n_items // 100, 1), max_workers, 8), that is one per\n"
    "100 items and at least 1, then at most max_workers and at most 8. A max_workers of 0 gives 0.\n"
    "\n"
    "Args:\n"
    "    n_items (int): number of items.\n"
    "    max_workers (int): upper limit; the result never exceeds 8, and 0 gives 0.\n"
    "\n"
    "Returns:\n"
    "    int\n"
    "\n"
    "Raises:\n"
    "    TypeError: an n_items or max_workers that is not an int.\n"
    "    OverflowError: an n_items or max_workers below 0 or above 2⁶⁴ − 1.";
PyObject* estimate_workers(Call& c) {
  const auto n_items = c.get<uint64_t>(0);
  const auto max_workers = c.get_or<uint64_t>(1, 8);
  return to_python(tessanor::io::transport::worker::estimate_workers(n_items, max_workers));
}

}  // namespace

void register_transport(PyObject* m) {
  add_function(m, function<kPackConformers, pack_conformers>(kPackConformersDoc));
  add_function(m, function<kSplitWorkerTasks, split_worker_tasks>(kSplitWorkerTasksDoc));
  add_function(m, function<kEstimateWorkers, estimate_workers>(kEstimateWorkersDoc));
  add_class<RecordBatch>(m);
}

}  // namespace tessanor::python::transport

namespace tessanor::io::transport {
const python::ClassDef& describe(const RecordBatch*) {
  namespace t = python::transport;
  using python::computed;
  using R = RecordBatch;
  static const python::ClassDef def{
      "RecordBatchPy",
      {python::attr<&R::num_rows>("num_rows", "int; one row per conformer."), computed<R, t::num_columns>("num_columns", "int; number of columns."),
       computed<R, t::byte_size>("byte_size", "int; bytes of the column data."), computed<R, t::column_names>("column_names", "list[str]; column names in order."),
       computed<R, t::float_data>("float_data", "dict[str, list[float]]; float columns (\"time_ms\" in ms, \"coords\" flat in Å)."), computed<R, t::int_data>("int_data", "dict[str, list[int]]; integer columns (\"success\", \"num_atoms\")."),
       computed<R, t::uint8_data>("uint8_data", "dict[str, list[int]]; byte columns (\"elements\").")}};
  return def;
}
}  // namespace tessanor::io::transport
