/*
 * Checks how conformer results become a columnar batch and how lists of SMILES are cut into worker
 * tasks. The batch tests build small results with record(), pack them, and compare column data,
 * shapes and byte counts. The splitting tests feed the same strings through a packed-text route
 * and a string route and require equal ids, kinds and quoted lists. The row count of a batch
 * depends on the order in which columns are appended.
 */
#include <gtest/gtest.h>

#include "io/transport/record_batch.hpp"
#include "io/transport/worker.hpp"

namespace tessanor::io::transport {
namespace {

geometry::conformer::ConformerResult record(uint64_t atoms, bool with_coords, std::optional<std::string> error = std::nullopt) {
  geometry::conformer::ConformerResult r;
  r.num_atoms = atoms;
  r.elements.assign(atoms, 6);
  if (with_coords) r.coords.assign(3 * atoms, 1.5);
  r.error = std::move(error);
  r.time_ms = 2.5;
  return r;
}

TEST(PackConformers, RecordWithAtomsButNoCoordinatesIsLeftOutOfEveryColumn) {
  // The second result has four atoms but no coordinates and drops out altogether; the third has no
  // atoms and stays as a failed row. That leaves 3 rows and 9 + 3 = 12 atoms.
  const std::vector<geometry::conformer::ConformerResult> results = {record(9, true), record(4, false, "embedding failed"),
                                                     record(0, false, "parse error"), record(3, true)};
  const RecordBatch b = pack_conformers(results);
  ASSERT_EQ(b.int_columns.size(), 2u);
  EXPECT_EQ(b.int_columns[0].data, (std::vector<int32_t>{1, 0, 1}));  // success
  EXPECT_EQ(b.int_columns[1].data, (std::vector<int32_t>{9, 0, 3}));  // num_atoms
  EXPECT_EQ(b.float_columns[0].data.size(), 3u);
  EXPECT_EQ(b.float_columns[1].data.size(), 36u);
  EXPECT_EQ(b.float_columns[1].shape, (std::vector<size_t>{12, 3}));
  EXPECT_EQ(b.uint8_columns[0].data.size(), 12u);
  // Counts atoms, not records: the last column appended is the per-atom one, with leading
  // dimension 12.
  EXPECT_EQ(b.num_rows, 12u);
  // Each record takes two int32 and one float64, 16 bytes; each atom takes three float64 and one
  // uint8, 25 bytes. In all 48 + 300 = 348.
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

// The packed path writes each chunk's text in place; it must give the texts
// the string-per-item path gives through quoted_list, chunk for chunk.
struct SplitCase {
  size_t n;
  uint64_t n_workers;
};
class PackedSplit : public ::testing::TestWithParam<SplitCase> {};
TEST_P(PackedSplit, GivesTheQuotedListsOfTheStringSplit) {
  const auto [n, n_workers] = GetParam();
  std::vector<std::string> smiles;
  worker::PackedStrings packed;
  for (size_t i = 0; i < n; ++i) {
    // Lengths 0 … 6, an empty string and a quote among them.
    smiles.push_back(std::string("C\"c1ccN").substr(0, i % 7));
    packed.text += smiles.back();
    // Ends are cumulative, so an empty string repeats the previous end: lengths 0, 1, 2 give 0, 1,
    // 3.
    packed.ends.push_back(packed.text.size());
  }
  const auto texts = worker::split_worker_task_texts(packed, n_workers);
  const auto tasks = worker::split_worker_tasks(smiles, n_workers, 0);
  ASSERT_EQ(texts.size(), tasks.size());
  for (size_t t = 0; t < texts.size(); ++t) {
    EXPECT_EQ(texts[t].id, tasks[t].id);
    EXPECT_EQ(texts[t].kind, tasks[t].kind);
    EXPECT_EQ(texts[t].smiles, worker::quoted_list(tasks[t].smiles)) << t;
  }
}
INSTANTIATE_TEST_SUITE_P(WorkerTasks, PackedSplit,
                         ::testing::Values(SplitCase{0, 4}, SplitCase{1, 4}, SplitCase{10, 4}, SplitCase{7, 1},
                                           SplitCase{7, 100}, SplitCase{25001, 2}, SplitCase{100000, 4}));

TEST(WorkerTasks, ChunksCarryTheSeedAndRunningIds) {
  const std::vector<std::string> smiles(10, "C");
  const auto tasks = worker::split_worker_tasks(smiles, 4, 7);
  ASSERT_EQ(tasks.size(), 4u);
  for (size_t i = 0; i < tasks.size(); ++i) {
    EXPECT_EQ(tasks[i].id, i);
    EXPECT_EQ(tasks[i].params, (std::vector<double>{7.0}));
    EXPECT_EQ(worker::name(tasks[i].kind), "EmbedBatch");
  }
  // Ten strings in four tasks with one in the last fits chunks of 3, 3, 3 and 1.
  EXPECT_EQ(tasks[3].smiles.size(), 1u);
  EXPECT_TRUE(worker::split_worker_tasks({}, 4, 7).empty());
  EXPECT_EQ(worker::name(worker::WorkerTaskKind::ComputeUff), "ComputeUff");
}

}  // namespace
}  // namespace tessanor::io::transport
