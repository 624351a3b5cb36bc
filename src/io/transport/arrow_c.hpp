#pragma once
// Record batches through the Arrow C data interface: the three C structures
// of that ABI and the export of packed conformer rows into them, so that any
// Arrow reader (pyarrow, polars, DuckDB …) takes the columns without a copy
// of the coordinate data and without this library linking an Arrow library.
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "io/transport/record_batch.hpp"

namespace tessanor::io::transport::arrow {

// The structures exactly as the Arrow C data interface defines them (a
// stable ABI); kept in this namespace so a translation unit that also sees
// Arrow's own header gets no clash.
struct ArrowSchema {
  const char* format;
  const char* name;
  const char* metadata;
  int64_t flags;
  int64_t n_children;
  ArrowSchema** children;
  ArrowSchema* dictionary;
  void (*release)(ArrowSchema*);
  void* private_data;
};

struct ArrowArray {
  int64_t length;
  int64_t null_count;
  int64_t offset;
  int64_t n_buffers;
  int64_t n_children;
  const void** buffers;
  ArrowArray** children;
  ArrowArray* dictionary;
  void (*release)(ArrowArray*);
  void* private_data;
};

struct ArrowArrayStream {
  int (*get_schema)(ArrowArrayStream*, ArrowSchema* out);
  int (*get_next)(ArrowArrayStream*, ArrowArray* out);
  const char* (*get_last_error)(ArrowArrayStream*);
  void (*release)(ArrowArrayStream*);
  void* private_data;
};

inline constexpr int64_t kFlagNullable = 2;

// The columns of a conformer row, in order, with their Arrow format strings.
struct RowField {
  const char* name;
  const char* format;  // "u" utf8, "L" uint64, "i" int32, "g" float64, "+l" list
  const char* item_format;  // the list's item type, else nullptr
  bool nullable;
};
const std::vector<RowField>& conformer_row_fields();

// Fills `out` with the schema of conformer rows (a struct of the fields
// above). `out` is released by its consumer.
void export_schema(ArrowSchema* out);

// Fills `out` with the rows of `batch` as one struct array; the array's
// release drops its share of `batch`, which owns every buffer. Fails only for
// a batch whose text or coordinates pass 32-bit offsets.
std::expected<void, std::string> export_array(std::shared_ptr<const RecordBatch> batch, ArrowArray* out);

// Fills `out` with a stream giving the batches in order, then the end.
std::expected<void, std::string> export_stream(std::vector<std::shared_ptr<const RecordBatch>> batches,
                                               ArrowArrayStream* out);

}  // namespace tessanor::io::transport::arrow
