/*
 * Checks the export of packed conformer results through the Arrow C data and stream interfaces.
 * Small hand-made results are packed into a shared batch, exported, and then read back through the
 * raw buffers as a consumer would. The batch's use count shows ownership: an export holds a
 * reference until the matching release callback runs, so buffers must be read before that call. A
 * release pointer set to null marks a structure as released or moved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "io/transport/arrow_c.hpp"
#include "io/transport/record_batch.hpp"

namespace tessanor::io::transport::arrow {
namespace {

// Coordinates run 0, 0.5, 1.0 and so on, three per atom, so a value reveals its index. Without
// coordinates the elements are still filled, which gives a row with atoms but no geometry.
geometry::conformer::ConformerResult record(std::string smiles, uint64_t atoms, bool with_coords,
                                            std::optional<std::string> error = std::nullopt) {
  geometry::conformer::ConformerResult r;
  r.smiles = std::move(smiles);
  r.num_atoms = atoms;
  r.elements.assign(atoms, 6);
  for (uint64_t i = 0; with_coords && i < 3 * atoms; ++i) r.coords.push_back(0.5 * static_cast<double>(i));
  r.error = std::move(error);
  return r;
}

// The rows cover distinct null patterns: rows 0 and 3 succeed, row 1 has atoms but no coordinates,
// and row 2 has no atoms at all.
std::shared_ptr<const RecordBatch> four_rows() {
  const std::vector<geometry::conformer::ConformerResult> results = {
      record("CCC", 3, true), record("CC", 2, false, "embedding failed"), record("C1C", 0, false, "parse error"),
      record("C", 1, true)};
  const std::vector<uint64_t> seeds = {5, 6, 7, 8};
  return std::make_shared<const RecordBatch>(pack_conformers(results, seeds));
}

// Buffers are untyped, so T must match the column's format; nothing checks the cast.
template <class T>
const T* buffer(const ArrowArray* a, size_t i) {
  return static_cast<const T*>(a->buffers[i]);
}

// Validity bits are packed lowest bit first, so row 3 is bit 3 of byte 0. A null bitmap means that
// no row is null.
bool bit(const ArrowArray* a, size_t row) {
  return a->buffers[0] == nullptr || (buffer<uint8_t>(a, 0)[row / 8] >> (row % 8) & 1) != 0;
}

TEST(ArrowExport, SchemaNamesAndFormats) {
  ArrowSchema s{};
  export_schema(&s);
  ASSERT_STREQ(s.format, "+s");
  ASSERT_EQ(s.n_children, 8);
  const char* names[] = {"success", "num_atoms", "time_ms", "coords", "elements", "smiles", "seed", "error"};
  const char* formats[] = {"i", "i", "g", "+l", "+l", "u", "L", "u"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_STREQ(s.children[i]->name, names[i]);
    EXPECT_STREQ(s.children[i]->format, formats[i]);
  }
  // A list's own format does not give its value type; the child does, with "g" for doubles and "C"
  // for unsigned bytes.
  EXPECT_STREQ(s.children[3]->children[0]->format, "g");
  EXPECT_STREQ(s.children[4]->children[0]->format, "C");
  s.release(&s);
  EXPECT_EQ(s.release, nullptr);
}

TEST(ArrowExport, RowsPointIntoTheBatchAndHoldIt) {
  auto batch = four_rows();
  ArrowArray a{};
  ASSERT_TRUE(export_array(batch, &a));
  EXPECT_GT(batch.use_count(), 1);
  ASSERT_EQ(a.length, 4);
  ASSERT_EQ(a.n_children, 8);
  const ArrowArray* coords = a.children[3];
  // Zero copy: the list's values are the batch's "coords" column itself.
  EXPECT_EQ(coords->children[0]->buffers[1], batch->float_columns[1].data.data());
  EXPECT_EQ(coords->children[0]->length, 12);
  EXPECT_EQ(coords->null_count, 1);  // the failed embedding: atoms, no coordinates
  // Four rows need five offsets, and row i spans offsets i to i+1. Rows 1 and 2 are both empty, so
  // only the validity bitmap tells the null row 1 from the valid empty row 2.
  const int32_t expected_offsets[] = {0, 9, 9, 9, 12};
  EXPECT_EQ(std::memcmp(buffer<int32_t>(coords, 1), expected_offsets, sizeof expected_offsets), 0);
  EXPECT_TRUE(bit(coords, 0) && !bit(coords, 1) && bit(coords, 2) && bit(coords, 3));
  const ArrowArray* smiles = a.children[5];
  // Strings lie end to end without terminators, so the last offset, 3 + 2 + 3 + 1 = 9, supplies
  // the length.
  EXPECT_EQ(std::string(buffer<char>(smiles, 2), static_cast<size_t>(buffer<int32_t>(smiles, 1)[4])), "CCCCCC1CC");
  const ArrowArray* seed = a.children[6];
  EXPECT_EQ(seed->null_count, 0);
  EXPECT_EQ(buffer<uint64_t>(seed, 1)[3], 8u);
  const ArrowArray* error = a.children[7];
  EXPECT_EQ(error->null_count, 2);
  EXPECT_TRUE(!bit(error, 0) && bit(error, 1) && bit(error, 2) && !bit(error, 3));
  a.release(&a);
  EXPECT_EQ(a.release, nullptr);
  EXPECT_EQ(batch.use_count(), 1);
}

TEST(ArrowExport, AChildMovedOutOutlivesItsParent) {
  auto batch = four_rows();
  ArrowArray a{};
  ASSERT_TRUE(export_array(batch, &a));
  ArrowArray moved = *a.children[3];
  // Clearing the source's release tells the parent to skip this child; otherwise both the parent
  // and the moved copy would release it.
  a.children[3]->release = nullptr;  // the consumer's move
  a.release(&a);
  EXPECT_GT(batch.use_count(), 1);
  // The last value: the third coordinate of "C", 0.5 * 2.
  EXPECT_EQ(static_cast<const double*>(moved.children[0]->buffers[1])[11], 1.0);
  moved.release(&moved);
  EXPECT_EQ(batch.use_count(), 1);
}

TEST(ArrowExport, StreamGivesEachBatchThenItsEnd) {
  ArrowArrayStream s{};
  // The batches are temporaries, so the stream must keep them alive by itself.
  ASSERT_TRUE(export_stream({four_rows(), four_rows()}, &s));
  ArrowSchema schema{};
  ASSERT_EQ(s.get_schema(&s, &schema), 0);
  schema.release(&schema);
  for (int i = 0; i < 2; ++i) {
    ArrowArray a{};
    ASSERT_EQ(s.get_next(&s, &a), 0);
    ASSERT_NE(a.release, nullptr);
    EXPECT_EQ(a.length, 4);
    a.release(&a);
  }
  ArrowArray end{};
  ASSERT_EQ(s.get_next(&s, &end), 0);
  // The end of the stream is a successful call that leaves release null, not an error code.
  EXPECT_EQ(end.release, nullptr);
  EXPECT_EQ(s.get_last_error(&s), nullptr);
  s.release(&s);
}

TEST(ArrowExport, NoSeedGivesANullColumn) {
  const std::vector<geometry::conformer::ConformerResult> results = {record("C", 1, true)};
  auto batch = std::make_shared<const RecordBatch>(pack_conformers(results));
  ArrowArray a{};
  ASSERT_TRUE(export_array(batch, &a));
  // A missing seed is exported as null, which keeps it distinct from a real seed of 0.
  EXPECT_EQ(a.children[6]->null_count, 1);
  EXPECT_FALSE(bit(a.children[6], 0));
  a.release(&a);
}

}  // namespace
}  // namespace tessanor::io::transport::arrow
