#include <gtest/gtest.h>

#include "transport/record_batch.hpp"
#include "transport/worker.hpp"

namespace tessanor::transport {
namespace {

lib::ConformerResult record(uint64_t atoms, bool with_coords, std::optional<std::string> error = std::nullopt) {
  lib::ConformerResult r;
  r.num_atoms = atoms;
  r.elements.assign(atoms, 6);
  if (with_coords) r.coords.assign(3 * atoms, 1.5);
  r.error = std::move(error);
  r.time_ms = 2.5;
  return r;
}

TEST(PackConformers, RecordWithAtomsButNoCoordinatesIsLeftOutOfEveryColumn) {
  const std::vector<lib::ConformerResult> results = {record(9, true), record(4, false, "embedding failed"),
                                                     record(0, false, "parse error"), record(3, true)};
  const RecordBatch b = pack_conformers(results);
  ASSERT_EQ(b.int_columns.size(), 2u);
  EXPECT_EQ(b.int_columns[0].data, (std::vector<int32_t>{1, 0, 1}));  // success
  EXPECT_EQ(b.int_columns[1].data, (std::vector<int32_t>{9, 0, 3}));  // num_atoms
  EXPECT_EQ(b.float_columns[0].data.size(), 3u);
  EXPECT_EQ(b.float_columns[1].data.size(), 36u);
  EXPECT_EQ(b.float_columns[1].shape, (std::vector<size_t>{12, 3}));
  EXPECT_EQ(b.uint8_columns[0].data.size(), 12u);
  EXPECT_EQ(b.num_rows, 12u);
  EXPECT_EQ(b.byte_size(), 16u * 3 + 25u * 12);
  ASSERT_EQ(b.schema.size(), 5u);
  EXPECT_EQ(b.schema[3].name, "coords");
  EXPECT_EQ(b.schema[3].dtype, ColumnDtype::Float64);
  EXPECT_EQ(b.schema[4].dtype, ColumnDtype::Uint8);
}

TEST(RecordBatch, EveryAppendOverwritesTheRowCountWithItsLeadingDimension) {
  RecordBatch b;
  b.add_float_column("x", {1, 2, 3, 4, 5, 6}, {2, 3});
  EXPECT_EQ(b.num_rows, 2u);
  b.add_uint8_column("y", {1, 2, 3, 4, 5}, {5});
  EXPECT_EQ(b.num_rows, 5u);
  b.add_int_column("z", {}, {});  // no shape: the count stays
  EXPECT_EQ(b.num_rows, 5u);
  EXPECT_EQ(b.byte_size(), 8u * 6 + 5);
}

TEST(WorkerTasks, ChunksCarryTheSeedAndRunningIds) {
  const std::vector<std::string> smiles(10, "C");
  const auto tasks = worker::split_worker_tasks(smiles, 4, 7);
  ASSERT_EQ(tasks.size(), 4u);
  for (size_t i = 0; i < tasks.size(); ++i) {
    EXPECT_EQ(tasks[i].id, i);
    EXPECT_EQ(tasks[i].params, (std::vector<double>{7.0}));
    EXPECT_EQ(worker::name(tasks[i].kind), "EmbedBatch");
  }
  EXPECT_EQ(tasks[3].smiles.size(), 1u);
  EXPECT_TRUE(worker::split_worker_tasks({}, 4, 7).empty());
  EXPECT_EQ(worker::name(worker::WorkerTaskKind::ComputeUff), "ComputeUff");
}

}  // namespace
}  // namespace tessanor::transport
