#pragma once
// A columnar record batch: typed, shaped columns with a schema, and the
// packing of embedding results into one.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/conformer/embed_entry.hpp"

namespace tessanor::io::transport {

enum class ColumnDtype : uint8_t { Float64 = 0, Int32 = 1, Uint8 = 2 };

struct SchemaField {
  std::string name;
  std::vector<size_t> shape;  // the first entry is the leading dimension
  ColumnDtype dtype = ColumnDtype::Float64;
};

template <class T>
struct Column {
  std::string name;
  std::vector<T> data;  // row-major
  std::vector<size_t> shape;
};

// One row per packed result, in input order, laid out as Arrow's columnar
// format wants it (32-bit offsets, validity bitmaps with bit i for row i):
// a row's coordinates and elements are slices of the "coords" and "elements"
// columns, null where the record was left out of them.
struct ConformerRows {
  size_t count = 0;
  std::vector<int32_t> smiles_offsets{0};  // count + 1
  std::string smiles_data;
  std::vector<uint64_t> seeds;               // count (0 where no seed is known)
  std::vector<uint8_t> seed_valid;           // bitmap: set where the seed is known
  size_t seed_nulls = 0;
  std::vector<int32_t> success, num_atoms;   // count each
  std::vector<double> time_ms;               // count
  std::vector<uint8_t> error_valid;          // bitmap: set where the record has an error
  size_t error_count = 0;
  std::vector<int32_t> error_offsets{0};     // count + 1
  std::string error_data;
  std::vector<uint8_t> atoms_valid;          // bitmap: set where coords and elements were packed
  size_t left_out = 0;
  std::vector<int32_t> coord_offsets{0}, element_offsets{0};  // count + 1
  bool fits_32bit_offsets = true;            // false: some offset passed 2^31 - 1
};

struct RecordBatch {
  std::vector<SchemaField> schema;  // in order of addition
  std::vector<Column<double>> float_columns;
  std::vector<Column<int32_t>> int_columns;
  std::vector<Column<uint8_t>> uint8_columns;
  size_t num_rows = 0;  // the leading dimension of the column added last
  ConformerRows rows;   // filled by pack_conformers only; not a schema column

  void add_float_column(std::string_view name, std::vector<double> data, std::vector<size_t> shape);
  void add_int_column(std::string_view name, std::vector<int32_t> data, std::vector<size_t> shape);
  void add_uint8_column(std::string_view name, std::vector<uint8_t> data, std::vector<size_t> shape);

  // 8 bytes per float value, 4 per int value, 1 per byte value.
  size_t byte_size() const;
};

// Columns "success", "num_atoms", "time_ms" (one row per kept record),
// "coords" [A, 3] and "elements" [A] of the records whose coordinates and
// elements match their atom count; the others are left out of every column.
// `rows` holds every result, with the seed of each (`seeds` empty, or one per
// result: the caller checks the length).
RecordBatch pack_conformers(std::span<const geometry::conformer::ConformerResult> results,
                            std::span<const uint64_t> seeds = {});

}  // namespace tessanor::io::transport
