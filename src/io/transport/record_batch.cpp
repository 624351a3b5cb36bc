#include "io/transport/record_batch.hpp"

#include <utility>

namespace tessanor::io::transport {
namespace {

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

RecordBatch pack_conformers(std::span<const geometry::conformer::ConformerResult> results) {
  std::vector<const geometry::conformer::ConformerResult*> kept;
  size_t atoms = 0;
  for (const geometry::conformer::ConformerResult& r : results) {
    // Checked as a division, so that no atom count can overflow the product.
    const bool whole = r.coords.size() % 3 == 0 && r.coords.size() / 3 == r.num_atoms &&
                       r.elements.size() == r.num_atoms;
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
  batch.add_uint8_column("elements", std::move(elements), {atoms});
  return batch;
}

}  // namespace tessanor::io::transport
