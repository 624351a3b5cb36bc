/*
 * Packs conformer results in two forms: typed columns holding the whole records only, and row
 * arrays covering every result. pack_conformers tests each result, concatenates those that pass,
 * adds them as columns, then hands the same pass marks to conformer_rows. The row offsets index
 * into the concatenated coordinates and elements, so both loops must take the same records in the
 * same order.
 */
#include "io/transport/record_batch.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace tessanor::io::transport {
namespace {

// The shape is copied into the schema before it is moved into the column; swapping the two pushes
// would give the schema a moved-from shape. The caller must pass a shape whose product is
// data.size().
template <class T>
void append(RecordBatch& batch, std::vector<Column<T>>& columns, ColumnDtype dtype, std::string_view name,
            std::vector<T> data, std::vector<size_t> shape) {
  if (!shape.empty()) batch.num_rows = shape[0];
  batch.schema.push_back({std::string(name), shape, dtype});
  columns.push_back({std::string(name), std::move(data), std::move(shape)});
}

template <class T>
size_t values(const std::vector<Column<T>>& columns) {
  size_t n = 0;
  for (const auto& c : columns) n += c.data.size();
  return n;
}

constexpr size_t kMaxOffset = 2147483647;

// Least significant bit first: row 10 is bit 2 of byte 1. The bitmap must already be sized.
void set_bit(std::vector<uint8_t>& bitmap, size_t i) { bitmap[i / 8] |= static_cast<uint8_t>(1u << (i % 8)); }

// Appends the next 32-bit offset, or marks the rows as past 32-bit offsets
// (their offsets are then not used).
void push_offset(ConformerRows& rows, std::vector<int32_t>& offsets, size_t end) {
  if (end > kMaxOffset) {
    rows.fits_32bit_offsets = false;
    // Keeps one entry per row, so the list still ends up count + 1 long.
    offsets.push_back(0);
    return;
  }
  offsets.push_back(static_cast<int32_t>(end));
}

ConformerRows conformer_rows(std::span<const geometry::conformer::ConformerResult> results,
                             std::span<const uint64_t> seeds, std::span<const bool> kept) {
  ConformerRows rows;
  const size_t n = results.size();
  rows.count = n;
  // Seeds count only as a full set; any other length makes every seed null. The bitmaps round up
  // to whole bytes: 10 rows take (10 + 7) / 8 = 2, and 0xff also sets the six unused bits.
  if (seeds.size() == n) {
    rows.seeds.assign(seeds.begin(), seeds.end());
    rows.seed_valid.assign((n + 7) / 8, 0xff);
  } else {
    rows.seeds.assign(n, 0);
    rows.seed_valid.assign((n + 7) / 8, 0);
    rows.seed_nulls = n;
  }
  rows.smiles_offsets.reserve(n + 1);
  rows.success.reserve(n);
  rows.num_atoms.reserve(n);
  rows.time_ms.reserve(n);
  rows.error_offsets.reserve(n + 1);
  rows.coord_offsets.reserve(n + 1);
  rows.element_offsets.reserve(n + 1);
  rows.error_valid.assign((n + 7) / 8, 0);
  rows.atoms_valid.assign((n + 7) / 8, 0);
  size_t coords = 0, elements = 0;
  for (size_t i = 0; i < n; ++i) {
    const geometry::conformer::ConformerResult& r = results[i];
    rows.smiles_data += r.smiles;
    // The offset is taken after the row's text is appended and the list starts with a 0, so row i
    // runs from entry i to entry i + 1. Texts of 3 and 2 bytes give 0, 3, 5.
    push_offset(rows, rows.smiles_offsets, rows.smiles_data.size());
    rows.success.push_back(r.error ? 0 : 1);
    // An atom count past int32 cannot be a packed conformer; it saturates.
    rows.num_atoms.push_back(static_cast<int32_t>(std::min<uint64_t>(r.num_atoms, kMaxOffset)));
    rows.time_ms.push_back(r.time_ms);
    // A row without an error repeats the previous offset; only the bitmap tells it from an error
    // with empty text.
    if (r.error) {
      set_bit(rows.error_valid, i);
      ++rows.error_count;
      rows.error_data += *r.error;
    }
    push_offset(rows, rows.error_offsets, rows.error_data.size());
    // Coordinates are counted as single numbers, not triples: a kept three-atom record adds 9 here
    // and 3 to elements. A row left out adds nothing, so its slices are empty and later rows stay
    // aligned with the packed columns.
    if (kept[i]) {
      set_bit(rows.atoms_valid, i);
      coords += r.coords.size();
      elements += r.elements.size();
    } else {
      ++rows.left_out;
    }
    push_offset(rows, rows.coord_offsets, coords);
    push_offset(rows, rows.element_offsets, elements);
  }
  return rows;
}

}  // namespace

void RecordBatch::add_float_column(std::string_view name, std::vector<double> data, std::vector<size_t> shape) {
  append(*this, float_columns, ColumnDtype::Float64, name, std::move(data), std::move(shape));
}

void RecordBatch::add_int_column(std::string_view name, std::vector<int32_t> data, std::vector<size_t> shape) {
  append(*this, int_columns, ColumnDtype::Int32, name, std::move(data), std::move(shape));
}

void RecordBatch::add_uint8_column(std::string_view name, std::vector<uint8_t> data, std::vector<size_t> shape) {
  append(*this, uint8_columns, ColumnDtype::Uint8, name, std::move(data), std::move(shape));
}

size_t RecordBatch::byte_size() const {
  return 8 * values(float_columns) + 4 * values(int_columns) + values(uint8_columns);
}

RecordBatch pack_conformers(std::span<const geometry::conformer::ConformerResult> results,
                            std::span<const uint64_t> seeds) {
  std::vector<const geometry::conformer::ConformerResult*> kept;
  // A vector<bool> has no span; one byte per result.
  std::unique_ptr<bool[]> is_kept(new bool[results.size()]);
  size_t atoms = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const geometry::conformer::ConformerResult& r = results[i];
    // Checked as a division, so that no atom count can overflow the product.
    const bool whole = r.coords.size() % 3 == 0 && r.coords.size() / 3 == r.num_atoms &&
                       r.elements.size() == r.num_atoms;
    // A result with no atoms and empty arrays passes, so a failed one of that form stays in the
    // columns with success 0.
    is_kept[i] = whole;
    if (!whole) continue;
    kept.push_back(&r);
    atoms += r.elements.size();
  }
  std::vector<int32_t> success, num_atoms;
  std::vector<double> time_ms, coords;
  std::vector<uint8_t> elements;
  success.reserve(kept.size());
  num_atoms.reserve(kept.size());
  time_ms.reserve(kept.size());
  coords.reserve(3 * atoms);
  elements.reserve(atoms);
  for (const geometry::conformer::ConformerResult* r : kept) {
    success.push_back(r->error ? 0 : 1);
    num_atoms.push_back(static_cast<int32_t>(r->num_atoms));
    time_ms.push_back(r->time_ms);
    coords.insert(coords.end(), r->coords.begin(), r->coords.end());
    elements.insert(elements.end(), r->elements.begin(), r->elements.end());
  }
  const size_t n = kept.size();
  RecordBatch batch;
  batch.add_int_column("success", std::move(success), {n});
  batch.add_int_column("num_atoms", std::move(num_atoms), {n});
  batch.add_float_column("time_ms", std::move(time_ms), {n});
  batch.add_float_column("coords", std::move(coords), {atoms, 3});
  // Added last, so num_rows ends as the atom total, not the record count.
  batch.add_uint8_column("elements", std::move(elements), {atoms});
  batch.rows = conformer_rows(results, seeds, std::span<const bool>(is_kept.get(), results.size()));
  return batch;
}

}  // namespace tessanor::io::transport
