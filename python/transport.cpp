// Worker planning and the columnar packing of embedding results.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/call.hpp"
#include "common/module.hpp"
#include "common/result_class.hpp"
#include "geometry/conformer/embed_entry.hpp"
#include "io/transport/arrow_c.hpp"
#include "io/transport/record_batch.hpp"
#include "io/transport/worker.hpp"
#include "registry.hpp"

namespace tessanor::geometry::conformer {
// Declared ahead of the conversion below, which asks for the Python type of ConformerResult.
const python::ClassDef& describe(const ConformerResult*);
}
namespace tessanor::python::transport {
// The Python object shares its batch with every Arrow array exported from it:
// a reader may keep the columns after the object is gone, and the release of
// the last array, on whatever thread, frees them without the interpreter.
struct SharedRecordBatch {
  // The batch is const because several holders may read it at once: this object, streams built
  // from it and exported arrays. None of them may change it under the others.
  std::shared_ptr<const tessanor::io::transport::RecordBatch> batch;
};
// Declared early so the code in between can use the class; the definition stands at the end, after
// the accessors and methods it lists.
const ClassDef& describe(const SharedRecordBatch*);

// Several batches read as one Arrow stream.
struct RecordBatchStream {
  // Holds shared pointers, not Python objects, so the RecordBatchPy objects it was built from may
  // be dropped while the stream is still in use.
  std::vector<std::shared_ptr<const tessanor::io::transport::RecordBatch>> batches;
};
const ClassDef& describe(const RecordBatchStream*);
}  // namespace tessanor::python::transport

namespace tessanor::python {

// A ConformerResult instance (or a subclass's), by copy of its record.
template <>
struct FromPython<tessanor::geometry::conformer::ConformerResult> {
  static tessanor::geometry::conformer::ConformerResult convert(PyObject* o) {
    // Must come before record_of, which is asked for the record without a further test here.
    // Subclass instances pass PyObject_TypeCheck.
    if (!PyObject_TypeCheck(o, type_of<tessanor::geometry::conformer::ConformerResult>())) throw_cannot_convert(o, "ConformerResult");
    return record_of<tessanor::geometry::conformer::ConformerResult>(o);
  }
};

// A sequence of strings packed into one buffer, refused as a list of strings
// is; no std::string per item.
template <>
struct FromPython<tessanor::io::transport::worker::PackedStrings> {
  // Appends every string to one buffer and notes where each one ends: ["CCO", "C"] gives the text
  // "CCOC" and the ends 3 and 4. String i starts at the end of the one before it, or at 0, so an
  // empty string shows as a repeated end.
  static tessanor::io::transport::worker::PackedStrings convert(PyObject* o) {
    // A str is itself a sequence of one-character strings. Without this test "CCO" would be read
    // as the three molecules "C", "C" and "O".
    if (PyUnicode_Check(o)) throw PyError{PyExc_TypeError, "Can't extract `str` to `Vec`"};
    // Refuses iterables that are not sequences, such as sets and generators, even though the loop
    // below could walk them.
    if (!PySequence_Check(o)) throw_cannot_convert(o, "Sequence");
    tessanor::io::transport::worker::PackedStrings out;
    const auto add = [&](PyObject* item) {
      // One item of another type fails the whole conversion; nothing is skipped or turned into
      // text.
      if (!PyUnicode_Check(item)) throw_cannot_convert(item, "PyString");
      Py_ssize_t size = 0;
      const char* data = nullptr;
      if (PyUnicode_IS_COMPACT_ASCII(item)) {
        // The object's own bytes: ASCII is its UTF-8.
        data = static_cast<const char*>(PyUnicode_DATA(item));
        size = PyUnicode_GET_LENGTH(item);
      } else {
        // The size comes back in bytes, not characters, which is what the offsets need. A str that
        // has no UTF-8 form, such as one with a lone surrogate, gives null with the Python error
        // already set.
        data = PyUnicode_AsUTF8AndSize(item, &size);
        if (data == nullptr) throw ErrorAlreadySet{};
        // One such string clears the flag for the whole list; split_worker_tasks reads it to
        // choose how the texts go back to Python.
        out.ascii = false;
      }
      // The bytes are copied at once, so the packed text does not depend on the item staying
      // alive.
      out.text.append(data, static_cast<size_t>(size));
      out.ends.push_back(out.text.size());
    };
    // Exact lists and tuples are read in place. A subclass may define its own iteration, so it
    // takes the iterator path below.
    if (PyList_CheckExact(o) || PyTuple_CheckExact(o)) {
      const Py_ssize_t n = PySequence_Fast_GET_SIZE(o);
      out.ends.reserve(static_cast<size_t>(n));
      // Room for strings of up to 32 bytes before the buffer regrows.
      out.text.reserve(32 * static_cast<size_t>(n));
      // The size is read again on each pass, so a list that shrinks meanwhile is not read past its
      // end. The items are borrowed references.
      for (Py_ssize_t i = 0; i < PySequence_Fast_GET_SIZE(o); ++i) add(PySequence_Fast_GET_ITEM(o, i));
      return out;
    }
    Ref it(check(PyObject_GetIter(o)));
    while (PyObject* raw = PyIter_Next(it.get())) {
      // PyIter_Next returns a new reference; the Ref gives it back even when add throws on a wrong
      // type.
      Ref item(raw);
      add(item.get());
    }
    // PyIter_Next returns null both at the end and on an error. Without this test an iterator that
    // raised halfway would yield a shortened list as if it were complete.
    if (PyErr_Occurred()) throw ErrorAlreadySet{};
    return out;
  }
};

}  // namespace tessanor::python

namespace tessanor::python::transport {
namespace {

using tessanor::io::transport::RecordBatch;
namespace arrow = tessanor::io::transport::arrow;

// Counts atoms, not packed results: water and methane, with their hydrogens, give 3 + 5 = 8 here
// and 2 in num_conformers.
PyObject* num_rows(const SharedRecordBatch& b) { return to_python(static_cast<uint64_t>(b.batch->num_rows)); }
PyObject* num_columns(const SharedRecordBatch& b) { return to_python(static_cast<uint64_t>(b.batch->schema.size())); }
PyObject* byte_size(const SharedRecordBatch& b) { return to_python(static_cast<uint64_t>(b.batch->byte_size())); }
// Copies the names in schema order, the same order and number that num_columns counts.
PyObject* column_names(const SharedRecordBatch& b) {
  std::vector<std::string> names;
  for (const auto& f : b.batch->schema) names.push_back(f.name);
  return to_python(names);
}
// Taken from the row view of the batch, with one row per packed result, and so it differs from
// num_rows as soon as a conformer has more than one atom.
PyObject* num_conformers(const SharedRecordBatch& b) { return to_python(static_cast<uint64_t>(b.batch->rows.count)); }

// Columns by name in their order of addition.
template <class T>
PyObject* columns_dict(const std::vector<tessanor::io::transport::Column<T>>& columns) {
  // Builds a new dict at each access and converts the columns into Python values. Changing what it
  // returns leaves the batch as it was; for large data the Arrow methods avoid this conversion.
  Ref dict(check(PyDict_New()));
  for (const auto& c : columns) {
    Ref value(to_python(c.data));
    // PyDict_SetItemString takes its own reference to the value, so the Ref must still drop the
    // one it holds.
    check_status(PyDict_SetItemString(dict.get(), c.name.c_str(), value.get()));
  }
  return dict.release();
}
PyObject* float_data(const SharedRecordBatch& b) { return columns_dict(b.batch->float_columns); }
PyObject* int_data(const SharedRecordBatch& b) { return columns_dict(b.batch->int_columns); }
PyObject* uint8_data(const SharedRecordBatch& b) { return columns_dict(b.batch->uint8_columns); }

// PyCapsules of the Arrow PyCapsule interface. A capsule's destructor
// releases what no consumer took (a consumer that imports the structure
// marks it released) and frees the structure itself.
template <class T>
void free_capsule(PyObject* capsule, const char* name) {
  // PyCapsule_GetPointer returns null when the capsule no longer bears this name, as when a
  // consumer has renamed it to take the content over.
  auto* p = static_cast<T*>(PyCapsule_GetPointer(capsule, name));
  if (p == nullptr) {
    // A destructor has no caller to report to, and an error left set would surface in unrelated
    // code.
    PyErr_Clear();
    return;
  }
  // A null release means that a consumer has already taken the content, and releasing again would
  // free it twice. The structure itself was allocated on our side and is deleted in both cases.
  if (p->release != nullptr) p->release(p);
  delete p;
}
// The protocol fixes these names, and consumers look for them exactly. PyCapsule_New keeps the
// pointer without copying the text, so the names must outlive every capsule; they are also
// template arguments, which needs static storage.
constexpr char kSchemaCapsule[] = "arrow_schema";
constexpr char kArrayCapsule[] = "arrow_array";
constexpr char kStreamCapsule[] = "arrow_array_stream";

// Moves ownership of a filled structure into a new capsule. Name is a template parameter because
// the destructor must be a plain C function pointer: a lambda that captured the name would not
// convert to one.
template <class T, const char* Name>
PyObject* capsule(std::unique_ptr<T> p) {
  PyObject* c = check(PyCapsule_New(p.get(), Name, [](PyObject* o) { free_capsule<T>(o, Name); }));
  // This is unique_ptr's release, not Arrow's callback: it gives up the pointer without freeing
  // anything. It comes after the check, so that p still owns the structure if no capsule could be
  // made; without it the structure would be deleted twice.
  p.release();
  return c;
}

template <class T>
std::unique_ptr<T> unfilled() {
  auto p = std::make_unique<T>();
  // A null release is Arrow's mark for a structure that holds nothing, so one that no export has
  // filled reads as already released.
  p->release = nullptr;
  return p;
}

// Needs no batch, since every batch has the same columns. That is why one schema method serves
// both Python classes.
PyObject* schema_capsule() {
  auto schema = unfilled<arrow::ArrowSchema>();
  arrow::export_schema(schema.get());
  return capsule<arrow::ArrowSchema, kSchemaCapsule>(std::move(schema));
}

// Turns an export's error text into a ValueError, for example when a batch passes Arrow's 32-bit
// offsets. It has to run before the structure goes into a capsule, so a consumer does not receive
// an unfilled one.
template <class T>
void raise_if_failed(const std::expected<T, std::string>& r) {
  if (!r) throw PyError{PyExc_ValueError, r.error()};
}

// Takes the list by value and moves it into the stream, which then shares ownership of each batch.
// The caller's own record keeps its pointers.
PyObject* stream_capsule(std::vector<std::shared_ptr<const RecordBatch>> batches) {
  auto stream = unfilled<arrow::ArrowArrayStream>();
  raise_if_failed(arrow::export_stream(std::move(batches), stream.get()));
  return capsule<arrow::ArrowArrayStream, kStreamCapsule>(std::move(stream));
}

// The optional requested_schema of the protocol: a consumer's wish, which a
// producer with a single layout may leave aside (the consumer then casts).
bool no_more_than_requested_schema(PyObject* args, PyObject* kwargs, const char* name) {
  // A borrowed reference that is parsed and then dropped; parsing it still refuses unknown
  // keywords and surplus arguments.
  PyObject* requested = Py_None;
  static const char* keywords[] = {"requested_schema", nullptr};
  // The bar makes the argument optional, and the text after the colon is the method name that
  // Python puts in its error messages.
  const std::string format = std::string("|O:") + name;
  // False means that a Python error is already set, so callers return null at once. The const_cast
  // is there for the char** parameter of the C API.
  return PyArg_ParseTupleAndKeywords(args, kwargs, format.c_str(), const_cast<char**>(keywords), &requested) != 0;
}

// Ignores self, because the schema does not depend on the data. The work runs inside bracket
// because a C++ exception must not pass through the interpreter's C code that calls this function.
PyObject* arrow_c_schema(PyObject*, PyObject*) {
  return bracket([&] { return schema_capsule(); });
}

PyObject* batch_arrow_c_array(PyObject* self, PyObject* args, PyObject* kwargs) {
  // Stands outside bracket because the parse failure is already a Python error and there is
  // nothing to translate.
  if (!no_more_than_requested_schema(args, kwargs, "__arrow_c_array__")) return nullptr;
  return bracket([&] {
    const auto& batch = record_of<SharedRecordBatch>(self).batch;
    // Held by a Ref so that, if the array export below throws, the capsule is dropped and its
    // destructor frees the schema.
    Ref schema(schema_capsule());
    auto array = unfilled<arrow::ArrowArray>();
    raise_if_failed(arrow::export_array(batch, array.get()));
    Ref array_capsule(capsule<arrow::ArrowArray, kArrayCapsule>(std::move(array)));
    // The protocol wants the schema first and the array second. PyTuple_Pack takes references of
    // its own, so both Refs give theirs back when they go out of scope.
    return check(PyTuple_Pack(2, schema.get(), array_capsule.get()));
  });
}

PyObject* batch_arrow_c_stream(PyObject* self, PyObject* args, PyObject* kwargs) {
  if (!no_more_than_requested_schema(args, kwargs, "__arrow_c_stream__")) return nullptr;
  // A single batch goes out as a stream of one, for readers that ask for a stream, not an array.
  return bracket([&] { return stream_capsule({record_of<SharedRecordBatch>(self).batch}); });
}

PyObject* stream_arrow_c_stream(PyObject* self, PyObject* args, PyObject* kwargs) {
  if (!no_more_than_requested_schema(args, kwargs, "__arrow_c_stream__")) return nullptr;
  // Copies the list of shared pointers, not the batches. The record keeps its own list, so the
  // object can be read again from the first batch.
  return bracket([&] { return stream_capsule(record_of<RecordBatchStream>(self).batches); });
}

PyObject* stream_num_batches(const RecordBatchStream& s) { return to_python(static_cast<uint64_t>(s.batches.size())); }
// Adds up packed results, not atoms, unlike num_rows of a single batch. A stream without batches
// gives 0.
PyObject* stream_num_rows(const RecordBatchStream& s) {
  uint64_t rows = 0;
  for (const auto& b : s.batches) rows += b->rows.count;
  return to_python(rows);
}

constexpr char kPackConformers[] = "pack_conformers(results, seed=None)";
constexpr char kPackConformersDoc[] =
    "Embedding results as typed columns for transport between processes, readable by any Arrow\n"
    "reader (one row per result) through the Arrow PyCapsule interface.\n"
    "\n"
    "Args:\n"
    "    results (list[ConformerResult]): results of `embed` or `embed_batch`.\n"
    "    seed (int | list[int] | None): the seed of every result, or one per result, for the\n"
    "        Arrow \"seed\" column; None leaves that column null.\n"
    "\n"
    "Returns:\n"
    "    RecordBatchPy\n"
    "\n"
    "Raises:\n"
    "    TypeError: results that are not a list of ConformerResult, or a seed that is not an int,\n"
    "        a list of int or None.\n"
    "    ValueError: a seed list whose length is not that of results.\n"
    "    OverflowError: a seed below 0 or above 2⁶⁴ − 1.";
// Normalises the three forms of seed into one vector before packing: empty for none, otherwise one
// seed per result.
PyObject* pack_conformers(Call& c) {
  const auto results = c.get<std::vector<tessanor::geometry::conformer::ConformerResult>>(0);
  std::vector<uint64_t> seeds;
  // An omitted seed and an explicit None both leave the vector empty, and packing then leaves the
  // seed column null.
  if (c.given(1) && c.raw(1) != Py_None) {
    if (PyLong_Check(c.raw(1))) {
      // One int is repeated for every result: 42 with three results gives {42, 42, 42}. The
      // conversion happens even with no results, so an int out of range is still refused.
      seeds.assign(results.size(), c.get<uint64_t>(1));
    } else {
      // Anything that is neither an int nor None must convert as a list. Two seeds for three
      // results stop at the length test below, before packing could pair them wrongly.
      seeds = c.get<std::vector<uint64_t>>(1);
      if (seeds.size() != results.size())
        throw PyError{PyExc_ValueError, fmt::format("seed length {} != results length {}", seeds.size(), results.size())};
    }
  }
  // The batch becomes const as soon as it is packed, which is what lets this object and its
  // exports share it.
  return wrap(SharedRecordBatch{std::make_shared<const RecordBatch>(tessanor::io::transport::pack_conformers(results, seeds))});
}

constexpr char kRecordBatchStream[] = "record_batch_stream(batches)";
constexpr char kRecordBatchStreamDoc[] =
    "Several record batches as one Arrow stream (`__arrow_c_stream__`), in order, without a copy.\n"
    "\n"
    "Args:\n"
    "    batches (list[RecordBatchPy]): results of `pack_conformers`.\n"
    "\n"
    "Returns:\n"
    "    RecordBatchStreamPy\n"
    "\n"
    "Raises:\n"
    "    TypeError: batches that are not a list of RecordBatchPy.\n"
    "    ValueError: a batch too large for Arrow's 32-bit offsets (raised when read).";
// Collects shared pointers to the batches, so the cost follows the number of batches and not their
// size. The offset limits are not tested here; they show when the stream is exported.
PyObject* record_batch_stream(Call& c) {
  PyObject* o = c.raw(0);
  // A str passes as a sequence, so it is refused by name before its characters could be taken for
  // items.
  if (PyUnicode_Check(o) || !PySequence_Check(o)) throw PyError{PyExc_TypeError, "argument 'batches': expected a list of RecordBatchPy"};
  // Returns the same object for a list or tuple and a new list for other sequences. The items read
  // below are borrowed from it, so the Ref must live through the loop.
  Ref items(check(PySequence_Fast(o, "argument 'batches': expected a list of RecordBatchPy")));
  RecordBatchStream stream;
  const Py_ssize_t n = PySequence_Fast_GET_SIZE(items.get());
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* item = PySequence_Fast_GET_ITEM(items.get(), i);
    // Tested before the record is read, and the message gives the position counted from 0.
    if (!PyObject_TypeCheck(item, type_of<SharedRecordBatch>()))
      throw PyError{PyExc_TypeError, fmt::format("argument 'batches': item {} is not a RecordBatchPy", i)};
    // Copies the pointer, not the columns. A batch listed twice appears twice in the stream, and
    // an empty list makes a stream without batches.
    stream.batches.push_back(record_of<SharedRecordBatch>(item).batch);
  }
  return wrap(std::move(stream));
}

// A str of ASCII bytes, copied as they are: the UTF-8 decoder would only
// confirm, byte by byte, that each is below 0x80.
PyObject* ascii_text(std::string_view text) {
  // The limit 127 selects the compact ASCII layout, with one byte per character, which is what
  // allows a plain copy. A byte of 0x80 or more would make an invalid str, so callers must know
  // the text is ASCII.
  PyObject* s = check(PyUnicode_New(static_cast<Py_ssize_t>(text.size()), 127));
  // Writing into a str is allowed here because it is new and no other code has seen it yet.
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
// Packs the SMILES once, lets the worker code cut them into chunk texts, and wraps each chunk in a
// dict of three strings. The id is text as well, not an int.
PyObject* split_worker_tasks(Call& c) {
  const auto smiles = c.get<tessanor::io::transport::worker::PackedStrings>(0);
  const auto n_workers = c.get_or<uint64_t>(1, 4);
  // Converted only to refuse what is not an unsigned 64-bit integer: no task text shows the seed.
  static_cast<void>(c.get_or<uint64_t>(2, 42));
  auto tasks = tessanor::io::transport::worker::split_worker_task_texts(smiles, n_workers);
  // The slots start out null and are filled in order below. If a step throws, the Ref drops the
  // list, and null slots are harmless to that.
  Ref list(check(PyList_New(static_cast<Py_ssize_t>(tasks.size()))));
  for (size_t i = 0; i < tasks.size(); ++i) {
    // Keys in a fixed order: "id", "smiles", "kind".
    Ref dict(check(PyDict_New()));
    // The chunk text is moved out of its task, which is why tasks is not const; the task must not
    // be read for its SMILES again.
    const std::pair<const char*, std::string> items[] = {
        {"id", std::to_string(tasks[i].id)},
        {"smiles", std::move(tasks[i].smiles)},
        {"kind", std::string(tessanor::io::transport::worker::name(tasks[i].kind))}};
    for (const auto& [key, text] : items) {
      // When every input string was ASCII, the chunk texts are too, since the quotes, commas and
      // brackets added around them are ASCII. One other string sends all the values through the
      // general conversion.
      Ref value(smiles.ascii ? ascii_text(text) : to_python(text));
      check_status(PyDict_SetItemString(dict.get(), key, value.get()));
    }
    // PyList_SET_ITEM takes over the reference it is given, so the dict has to be released from
    // its Ref; otherwise it would be dropped twice.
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
// With the default limit of 8, 50 items give 1 worker, 250 give 250 // 100 = 2, and 5000 give 8,
// cut down from 50. With a limit of 3 the last case gives 3.
PyObject* estimate_workers(Call& c) {
  const auto n_items = c.get<uint64_t>(0);
  const auto max_workers = c.get_or<uint64_t>(1, 8);
  return to_python(tessanor::io::transport::worker::estimate_workers(n_items, max_workers));
}

}  // namespace

// Adds the functions and both batch classes to the module m. RecordBatchPy has to be usable as a
// type for record_batch_stream, which tests each item against it.
void register_transport(PyObject* m) {
  add_function(m, function<kPackConformers, pack_conformers>(kPackConformersDoc));
  add_function(m, function<kSplitWorkerTasks, split_worker_tasks>(kSplitWorkerTasksDoc));
  add_function(m, function<kEstimateWorkers, estimate_workers>(kEstimateWorkersDoc));
  add_class<SharedRecordBatch>(m);
  add_function(m, function<kRecordBatchStream, record_batch_stream>(kRecordBatchStreamDoc));
  add_class<RecordBatchStream>(m);
}

// Python splits this text at the "--" line: the part before it becomes the method's signature and
// the rest its help. The marker and the blank line after it must stay exactly so, or the signature
// shows up as plain help text.
constexpr char kArrowSchemaDoc[] = "__arrow_c_schema__($self, /)\n--\n\nThe Arrow schema of the rows, as a PyCapsule \"arrow_schema\".";
constexpr char kArrowArrayDoc[] =
    "__arrow_c_array__($self, /, requested_schema=None)\n--\n\n"
    "The rows as Arrow PyCapsules (\"arrow_schema\", \"arrow_array\"); the arrays share the batch's memory.";
// Used by both classes, the single batch and the stream of several.
constexpr char kArrowStreamDoc[] =
    "__arrow_c_stream__($self, /, requested_schema=None)\n--\n\n"
    "The rows as an Arrow stream PyCapsule \"arrow_array_stream\"; the arrays share the batches' memory.";

// Readers rely on this table for types and null rules, so it has to change together with the
// columns that packing and the Arrow export produce.
constexpr char kRecordBatchDoc[] =
    "Conformers as typed columns. The attributes below are the columns of the packing; any Arrow\n"
    "reader takes the batch itself (`pyarrow.record_batch(batch)`, `pyarrow.table(batch)`,\n"
    "`polars.DataFrame(batch)`, a DuckDB query naming it) through the Arrow PyCapsule interface\n"
    "(`__arrow_c_schema__`, `__arrow_c_array__`, `__arrow_c_stream__`), as one row per packed\n"
    "result, in the order given. The Arrow arrays share the batch's memory (no copy of the\n"
    "coordinates) and stay valid after the object is gone.\n"
    "\n"
    "| column | Arrow type | nullable | meaning and unit |\n"
    "|---|---|---|---|\n"
    "| `success` | int32 | no | 1 where the result has no error, else 0. |\n"
    "| `num_atoms` | int32 | no | atoms of the conformer, hydrogens included (0 for a SMILES not read). |\n"
    "| `time_ms` | float64 | no | wall time of the embedding, ms. |\n"
    "| `coords` | list<float64> | yes | 3 · num_atoms values [x0, y0, z0, x1, …], Å; null where the embedding failed after reading (atoms but no coordinates). |\n"
    "| `elements` | list<uint8> | yes | atomic numbers in `parse` order; null where `coords` is. |\n"
    "| `smiles` | utf8 | no | the SMILES as given. |\n"
    "| `seed` | uint64 | yes | the seed passed to `pack_conformers`; null when none was. |\n"
    "| `error` | utf8 | yes | why the SMILES could not be read or embedded; null on success. |\n"
    "\n"
    "A batch whose text or coordinate values pass 2³¹ − 1 (Arrow's 32-bit offsets) raises\n"
    "`ValueError` when read; pack fewer results per batch and join them with\n"
    "`record_batch_stream`.";

const ClassDef& describe(const SharedRecordBatch*) {
  using R = SharedRecordBatch;
  // The attributes are computed because the data sits behind a shared pointer, where no member of
  // the record itself can be named. The flags must agree with the functions: METH_NOARGS calls
  // with two arguments, METH_KEYWORDS with three. The casts through void (*)() fit the
  // three-argument form into PyCFunction, and Python casts back by the flag. The table is static
  // because a Python type keeps pointers into it.
  static const ClassDef def{
      "RecordBatchPy",
      {computed<R, num_rows>("num_rows", "int; atoms of the packed conformers (the length of \"elements\")."),
       computed<R, num_columns>("num_columns", "int; number of columns."),
       computed<R, byte_size>("byte_size", "int; bytes of the column data."),
       computed<R, column_names>("column_names", "list[str]; column names in order."),
       computed<R, float_data>("float_data", "dict[str, list[float]]; float columns (\"time_ms\" in ms, \"coords\" flat in Å)."),
       computed<R, int_data>("int_data", "dict[str, list[int]]; integer columns (\"success\", \"num_atoms\")."),
       computed<R, uint8_data>("uint8_data", "dict[str, list[int]]; byte columns (\"elements\")."),
       computed<R, num_conformers>("num_conformers", "int; rows of the Arrow view: one per packed result.")},
      nullptr,
      {PyMethodDef{"__arrow_c_schema__", &arrow_c_schema, METH_NOARGS, kArrowSchemaDoc},
       PyMethodDef{"__arrow_c_array__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&batch_arrow_c_array)),
                   METH_VARARGS | METH_KEYWORDS, kArrowArrayDoc},
       PyMethodDef{"__arrow_c_stream__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&batch_arrow_c_stream)),
                   METH_VARARGS | METH_KEYWORDS, kArrowStreamDoc}},
      kRecordBatchDoc};
  return def;
}

const ClassDef& describe(const RecordBatchStream*) {
  using R = RecordBatchStream;
  // Offers no __arrow_c_array__, since several batches do not form one Arrow array; a consumer has
  // to take the stream. The schema method is the one RecordBatchPy uses.
  static const ClassDef def{
      "RecordBatchStreamPy",
      {computed<R, stream_num_batches>("num_batches", "int; batches in the stream."),
       computed<R, stream_num_rows>("num_rows", "int; Arrow rows of all batches (one per packed result).")},
      nullptr,
      {PyMethodDef{"__arrow_c_schema__", &arrow_c_schema, METH_NOARGS, kArrowSchemaDoc},
       PyMethodDef{"__arrow_c_stream__", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&stream_arrow_c_stream)),
                   METH_VARARGS | METH_KEYWORDS, kArrowStreamDoc}},
      "Several record batches read as one Arrow stream (`__arrow_c_stream__`), with the columns of\n"
      "`RecordBatchPy`; each read starts the stream again from the first batch."};
  return def;
}

}  // namespace tessanor::python::transport
