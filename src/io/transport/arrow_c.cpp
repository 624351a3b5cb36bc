/*
 * Exposes packed record batches through Arrow's C data and stream interfaces without copying
 * column buffers. Each exported struct points to a heap node through `private_data`; its release
 * callback frees the node and any children still attached. Array nodes share ownership of the
 * batch, so the buffers live as long as any array that refers to them. Batches pass the offset
 * check before `fill_rows` lays out their columns, in the same order as the schema built from
 * `conformer_row_fields`.
 */
#include "io/transport/arrow_c.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <new>
#include <stdexcept>
#include <utility>

namespace tessanor::io::transport::arrow {
namespace {

// A zero-length buffer still gets an address: older readers refuse a null
// pointer where the format has a buffer.
alignas(64) constexpr int64_t kEmpty[8] = {};
const void* address(const void* p) { return p != nullptr ? p : static_cast<const void*>(kEmpty); }

// Children owned until they are handed to their parent; a failure on the way
// releases the ones already filled.
template <class T>
struct Children {
  std::vector<std::unique_ptr<T>> items;
  Children() = default;
  // Moving empties the source's vector, so its destructor finds nothing to release and ownership
  // passes on cleanly.
  Children(Children&&) = default;
  Children& operator=(Children&&) = delete;
  T* add() {
    items.push_back(std::make_unique<T>());
    // A null release marks the struct as not yet filled, which the destructor relies on to skip
    // it.
    items.back()->release = nullptr;
    return items.back().get();
  }
  ~Children() {
    for (auto& c : items)
      if (c && c->release != nullptr) c->release(c.get());
  }
};

// `children` owns the structs, and `pointers` is the plain pointer array that the C struct
// exposes; both must stay unchanged once exported.
struct SchemaNode {
  std::vector<std::unique_ptr<ArrowSchema>> children;
  std::vector<ArrowSchema*> pointers;
};

// A consumer may move a child out (and mark the original released), so each
// child is released only when it still holds its release.
void release_schema(ArrowSchema* s) {
  auto* node = static_cast<SchemaNode*>(s->private_data);
  for (ArrowSchema* c : node->pointers)
    if (c->release != nullptr) c->release(c);
  // Frees the child structs themselves, including those whose content was moved out. The null
  // release that follows is how the interface marks a struct as released.
  delete node;
  s->release = nullptr;
}

// `format` and `name` are stored as bare pointers, so they must outlive the schema; the callers
// pass string literals.
void fill_schema(ArrowSchema* out, const char* format, const char* name, int64_t flags, Children<ArrowSchema> children) {
  auto node = std::make_unique<SchemaNode>();
  node->children = std::move(children.items);
  for (auto& c : node->children) node->pointers.push_back(c.get());
  *out = ArrowSchema{format, name, nullptr, flags, static_cast<int64_t>(node->pointers.size()),
                     node->pointers.empty() ? nullptr : node->pointers.data(), nullptr, &release_schema, nullptr};
  // The node is given up only after `out` is complete; from then on the release callback owns it.
  out->private_data = node.release();
}

struct ArrayNode {
  // Held at every level, so a child moved out by a consumer keeps the batch alive even after its
  // parent is released.
  std::shared_ptr<const RecordBatch> owner;  // keeps every buffer alive
  std::vector<const void*> buffers;
  std::vector<std::unique_ptr<ArrowArray>> children;
  std::vector<ArrowArray*> pointers;
};

void release_array(ArrowArray* a) {
  auto* node = static_cast<ArrayNode*>(a->private_data);
  for (ArrowArray* c : node->pointers)
    if (c->release != nullptr) c->release(c);
  delete node;
  a->release = nullptr;
}

// Describes one array before export. The offset is always written as 0, so buffers must start at
// the first row.
struct Layout {
  int64_t length = 0;
  int64_t null_count = 0;
  std::vector<const void*> buffers;  // the validity bitmap first (nullptr: no nulls)
};

void fill_array(ArrowArray* out, const std::shared_ptr<const RecordBatch>& owner, Layout layout,
                Children<ArrowArray> children = {}) {
  auto node = std::make_unique<ArrayNode>();
  node->owner = owner;
  node->buffers = std::move(layout.buffers);
  // Starts at 1 because slot 0 is the validity bitmap, where a null pointer has a meaning of its
  // own: no nulls.
  for (size_t i = 1; i < node->buffers.size(); ++i) node->buffers[i] = address(node->buffers[i]);
  node->children = std::move(children.items);
  for (auto& c : node->children) node->pointers.push_back(c.get());
  *out = ArrowArray{layout.length,
                    layout.null_count,
                    0,
                    static_cast<int64_t>(node->buffers.size()),
                    static_cast<int64_t>(node->pointers.size()),
                    node->buffers.data(),
                    node->pointers.empty() ? nullptr : node->pointers.data(),
                    nullptr,
                    &release_array,
                    nullptr};
  out->private_data = node.release();
}

// Returns a reference into the batch, not a copy, so the addresses taken from it stay valid while
// the batch is owned.
template <class T>
const std::vector<T>& column(const std::vector<Column<T>>& columns, std::string_view name) {
  for (const auto& c : columns)
    if (c.name == name) return c.data;
  throw std::logic_error(fmt::format("record batch without its \"{}\" column", name));
}

// The validity bitmap, or none when no row is null.
const void* validity(const std::vector<uint8_t>& bitmap, size_t nulls) { return nulls == 0 ? nullptr : bitmap.data(); }

// The order of the `fields.add()` calls must match `conformer_row_fields`, since consumers pair
// schema and array children by position.
void fill_rows(ArrowArray* out, const std::shared_ptr<const RecordBatch>& batch) {
  const ConformerRows& r = batch->rows;
  const auto n = static_cast<int64_t>(r.count);
  const auto left_out = static_cast<int64_t>(r.left_out);
  const std::vector<double>& coords = column(batch->float_columns, "coords");
  const std::vector<uint8_t>& elements = column(batch->uint8_columns, "elements");
  Children<ArrowArray> fields;
  fill_array(fields.add(), batch, {n, 0, {nullptr, r.success.data()}});
  fill_array(fields.add(), batch, {n, 0, {nullptr, r.num_atoms.data()}});
  fill_array(fields.add(), batch, {n, 0, {nullptr, r.time_ms.data()}});
  {
    Children<ArrowArray> item;
    // The item array spans the values of all rows; the offsets in the parent list cut it into
    // rows.
    fill_array(item.add(), batch, {static_cast<int64_t>(coords.size()), 0, {nullptr, coords.data()}});
    // Rows left out have null coordinates and null elements alike, so both lists use the same
    // bitmap and null count.
    fill_array(fields.add(), batch, {n, left_out, {validity(r.atoms_valid, r.left_out), r.coord_offsets.data()}},
               std::move(item));
  }
  {
    Children<ArrowArray> item;
    fill_array(item.add(), batch, {static_cast<int64_t>(elements.size()), 0, {nullptr, elements.data()}});
    fill_array(fields.add(), batch, {n, left_out, {validity(r.atoms_valid, r.left_out), r.element_offsets.data()}},
               std::move(item));
  }
  // Text columns have three buffers: validity, offsets and bytes.
  fill_array(fields.add(), batch, {n, 0, {nullptr, r.smiles_offsets.data(), r.smiles_data.data()}});
  fill_array(fields.add(), batch,
             {n, static_cast<int64_t>(r.seed_nulls), {validity(r.seed_valid, r.seed_nulls), r.seeds.data()}});
  // The count is of rows that have an error, so the nulls are the rest: 10 rows with 3 errors give
  // a null count of 7. If each row has one, the bitmap is omitted.
  const auto errors = static_cast<int64_t>(r.error_count);
  fill_array(fields.add(), batch,
             {n, n - errors, {validity(r.error_valid, r.count - r.error_count), r.error_offsets.data(), r.error_data.data()}});
  // A struct array has only the validity slot; its data sits in the children.
  fill_array(out, batch, {n, 0, {nullptr}}, std::move(fields));
}

// Text and list columns use 32-bit offsets here, so both export functions call this before writing
// to `out`.
std::expected<void, std::string> check_offsets(const RecordBatch& batch) {
  if (batch.rows.fits_32bit_offsets) return {};
  return std::unexpected(
      "record batch too large for Arrow's 32-bit offsets (more than 2147483647 text bytes or coordinate values); "
      "pack fewer results per batch");
}

struct StreamState {
  std::vector<std::shared_ptr<const RecordBatch>> batches;
  // Index of the batch to hand out next; equal to the batch count at the end.
  size_t next = 0;
  std::string last_error;
};

// The stream callbacks are called through a C interface, so running out of memory becomes an errno
// value plus a message for `stream_error`.
int stream_schema(ArrowArrayStream* s, ArrowSchema* out) {
  try {
    export_schema(out);
    return 0;
  } catch (const std::bad_alloc&) {
    static_cast<StreamState*>(s->private_data)->last_error = "out of memory";
    return ENOMEM;
  }
}

int stream_next(ArrowArrayStream* s, ArrowArray* out) {
  auto* state = static_cast<StreamState*>(s->private_data);
  // Reaching the end changes no state, so further calls give the same answer.
  if (state->next == state->batches.size()) {
    out->release = nullptr;  // the end of the stream
    return 0;
  }
  try {
    fill_rows(out, state->batches[state->next]);
    // Advanced only after the fill succeeded, so a call that ran out of memory can be repeated for
    // the same batch.
    ++state->next;
    return 0;
  } catch (const std::bad_alloc&) {
    state->last_error = "out of memory";
    return ENOMEM;
  }
}

const char* stream_error(ArrowArrayStream* s) {
  const auto* state = static_cast<StreamState*>(s->private_data);
  // The pointer refers to the stream's own string and is valid only until that string changes or
  // the stream is released.
  return state->last_error.empty() ? nullptr : state->last_error.c_str();
}

void release_stream(ArrowArrayStream* s) {
  // Arrays already handed out are unaffected, because they hold their own shares of the batches.
  delete static_cast<StreamState*>(s->private_data);
  s->release = nullptr;
}

}  // namespace

// Each entry gives name, Arrow format, item format for lists, and nullability. In Arrow's notation
// i is int32, g float64, C uint8, L uint64, u UTF-8 text and +l a list.
const std::vector<RowField>& conformer_row_fields() {
  // Never destroyed: a daemon thread may still read it while the process exits.
  static const std::vector<RowField>& fields = *new std::vector<RowField>{
      {"success", "i", nullptr, false},  {"num_atoms", "i", nullptr, false}, {"time_ms", "g", nullptr, false},
      {"coords", "+l", "g", true},       {"elements", "+l", "C", true},      {"smiles", "u", nullptr, false},
      {"seed", "L", nullptr, true},      {"error", "u", nullptr, true}};
  return fields;
}

void export_schema(ArrowSchema* out) {
  Children<ArrowSchema> fields;
  for (const RowField& f : conformer_row_fields()) {
    Children<ArrowSchema> item;
    // Only list fields have an item format and thus a child; for the others `item` stays empty.
    if (f.item_format != nullptr) fill_schema(item.add(), f.item_format, "item", kFlagNullable, {});
    fill_schema(fields.add(), f.format, f.name, f.nullable ? kFlagNullable : 0, std::move(item));
  }
  // The root is a non-nullable struct with one child per column, the usual form of a record batch
  // in this interface.
  fill_schema(out, "+s", "", 0, std::move(fields));
}

std::expected<void, std::string> export_array(std::shared_ptr<const RecordBatch> batch, ArrowArray* out) {
  // `batch` must not be null. On failure `out` is left untouched, so there is nothing for the
  // caller to release.
  if (auto ok = check_offsets(*batch); !ok) return ok;
  fill_rows(out, batch);
  return {};
}

std::expected<void, std::string> export_stream(std::vector<std::shared_ptr<const RecordBatch>> batches,
                                               ArrowArrayStream* out) {
  // All batches are checked up front, so an oversized one is refused here rather than in the
  // middle of the stream.
  for (const auto& b : batches)
    if (auto ok = check_offsets(*b); !ok) return ok;
  auto state = std::make_unique<StreamState>();
  state->batches = std::move(batches);
  *out = ArrowArrayStream{&stream_schema, &stream_next, &stream_error, &release_stream, state.release()};
  return {};
}

}  // namespace tessanor::io::transport::arrow
