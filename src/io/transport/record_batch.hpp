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

struct RecordBatch {
  std::vector<SchemaField> schema;  // in order of addition
  std::vector<Column<double>> float_columns;
  std::vector<Column<int32_t>> int_columns;
  std::vector<Column<uint8_t>> uint8_columns;
  size_t num_rows = 0;  // the leading dimension of the column added last

  void add_float_column(std::string_view name, std::vector<double> data, std::vector<size_t> shape);
  void add_int_column(std::string_view name, std::vector<int32_t> data, std::vector<size_t> shape);
  void add_uint8_column(std::string_view name, std::vector<uint8_t> data, std::vector<size_t> shape);

  // 8 bytes per float value, 4 per int value, 1 per byte value.
  size_t byte_size() const;
};

// Columns "success", "num_atoms", "time_ms" (one row per kept record),
// "coords" [A, 3] and "elements" [A] of the records whose coordinates and
// elements match their atom count; the others are left out of every column.
RecordBatch pack_conformers(std::span<const geometry::conformer::ConformerResult> results);

}  // namespace tessanor::io::transport
