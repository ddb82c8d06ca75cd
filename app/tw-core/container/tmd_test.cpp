/*
 * Checks the content end and the summary of TMD models built by tmd_file, many of them from the
 * shared two_objects model. Single header or entry fields are then overwritten by offset: the
 * header takes 12 bytes and each object entry 28, so entries start at 12 and 40. Some tests run
 * both functions on the same damaged bytes to pin where their rules differ.
 */
#include "tw-core/container/tmd.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::container {
namespace {

using testing::tmd_file;
using testing::TmdObjectSpec;
using testing::TmdPrimitive;
using testing::TmdSpec;

// A primitive's second number is its body length in 4-byte words, the third its flag and the
// fourth its mode. The last one, with 6 words, ends the file, which the cutting tests rely on.
TmdSpec two_objects(bool absolute) {
  TmdObjectSpec a{4, 2, {{4, 3, 0x00, 0x35}, {4, 3, 0x00, 0x35}, {7, 5, 0x01, 0x25}}, 0};
  TmdObjectSpec b{1, 0, {{4, 3, 0x00, 0x35}, {9, 6, 0x1A, 0x3C}}, 2};
  return TmdSpec{absolute, {a, b}};
}

TEST(TmdContentEnd, EndsAtTheLastPrimitiveWithEitherPointerBase) {
  for (bool absolute : {false, true}) {
    SCOPED_TRACE(absolute);
    Bytes file = tmd_file(two_objects(absolute));
    const std::uint64_t size = file.size();
    EXPECT_EQ(tmd_content_end(file), size);
    // Padding after the model must not move the end.
    file.resize(size + 500, 0);
    EXPECT_EQ(tmd_content_end(file), size);
  }
}

TEST(TmdContentEnd, AnyCutBeforeTheEndIsNotValid) {
  const Bytes file = tmd_file(two_objects(false));
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    EXPECT_FALSE(tmd_content_end(ByteSpan(file).first(cut))) << "cut at " << cut;
  }
}

TEST(TmdContentEnd, NeverEndsBeforeTheObjectTable) {
  // Pointers at 0 with nothing to count: the end is the object table's.
  Bytes file = tmd_file({true, {TmdObjectSpec{}, TmdObjectSpec{}}});
  // Offsets 0, 8 and 16 in an entry are the vertex, normal and primitive pointers. With absolute
  // pointers a 0 lies before the table, so the answer must be 68 although the data has 200 bytes.
  for (std::size_t entry : {12, 40}) {
    for (std::size_t pointer : {0, 8, 16}) store_u32le(file.data() + entry + pointer, 0);
  }
  file.resize(200, 0);
  EXPECT_EQ(tmd_content_end(file), 12u + 2 * 28);
}

TEST(TmdContentEnd, PointerArithmeticDoesNotWrap) {
  // With 32-bit sums 0xFFFFFFF4 + 12 would come back to 0 and pass.
  Bytes file = tmd_file({false, {TmdObjectSpec{}}});
  store_u32le(file.data() + 12, 0xFFFFFFF4);
  EXPECT_FALSE(tmd_content_end(file));
  Bytes counts = tmd_file({false, {TmdObjectSpec{}}});
  // In 32 bits 8 * 0xFFFFFFFF would wrap to 0xFFFFFFF8, that is -8, and the end would seem to lie
  // inside the file.
  store_u32le(counts.data() + 12 + 12, 0xFFFFFFFF);  // normal count
  EXPECT_FALSE(tmd_content_end(counts));
}

TEST(TmdContentEnd, PrimitiveCountBeyondTheDataStops) {
  Bytes file = tmd_file(two_objects(false));
  // The walk runs on past the object's real primitives until a header no longer fits, and that
  // ends both functions.
  store_u32le(file.data() + 12 + 20, 0xFFFFFFFF);  // first object's primitive count
  EXPECT_FALSE(tmd_content_end(file));
  EXPECT_FALSE(tmd_summary(file));
}

TEST(TmdHeader, CountAndIdDecideTheShape) {
  Bytes empty = tmd_file({false, {}});
  // A model without objects has no content end, yet its summary is valid and empty.
  EXPECT_FALSE(tmd_content_end(empty));
  auto summary = tmd_summary(empty);
  ASSERT_TRUE(summary);
  EXPECT_TRUE(summary->objects.empty());
  EXPECT_TRUE(summary->tally.empty());

  Bytes many = tmd_file({false, std::vector<TmdObjectSpec>(257)});
  EXPECT_FALSE(tmd_content_end(many));
  EXPECT_FALSE(tmd_summary(many));
  EXPECT_TRUE(tmd_summary(tmd_file({false, std::vector<TmdObjectSpec>(256)})));

  Bytes other = tmd_file(two_objects(false));
  other[0] = 0x40;
  EXPECT_FALSE(tmd_content_end(other));
  EXPECT_FALSE(tmd_summary(other));
  EXPECT_FALSE(tmd_summary(ByteSpan(other).first(11)));

  // Two objects without primitives; a count of 3 makes the table run past the data.
  Bytes short_table = tmd_file({false, {TmdObjectSpec{}, TmdObjectSpec{}}});
  // 95 bytes hold two entries with room to spare, but a third would need 12 + 3 * 28 = 96.
  short_table.resize(12 + 3 * 28 - 1);
  EXPECT_TRUE(tmd_summary(short_table));
  store_u32le(short_table.data() + 8, 3);
  EXPECT_FALSE(tmd_summary(short_table));
  EXPECT_FALSE(tmd_content_end(short_table));
}

TEST(TmdSummary, CountsAndTalliesPrimitiveKinds) {
  auto summary = tmd_summary(tmd_file(two_objects(false)));
  ASSERT_TRUE(summary);
  ASSERT_EQ(summary->objects.size(), 2u);
  // Keys are mode then flag in hex, so mode 0x25 with flag 0x01 is "2501". The model's tally adds
  // the objects' counts: "3500" is 2 + 1 = 3.
  EXPECT_EQ(summary->objects[0], (TmdObjectSummary{4, 2, 3, 0, {{"2501", 1}, {"3500", 2}}}));
  EXPECT_EQ(summary->objects[1], (TmdObjectSummary{1, 0, 2, 2, {{"3500", 1}, {"3C1A", 1}}}));
  EXPECT_EQ(summary->tally, (PrimitiveTally{{"2501", 1}, {"3500", 3}, {"3C1A", 1}}));
}

TEST(TmdSummary, NeedsWholeHeadersButNotPrimitiveBodies) {
  const Bytes file = tmd_file(two_objects(false));
  // The last primitive has 6 words of body: cutting into it keeps the summary
  // but loses the content end; cutting into its header loses both.
  const ByteSpan no_body = ByteSpan(file).first(file.size() - 24);
  EXPECT_TRUE(tmd_summary(no_body));
  EXPECT_FALSE(tmd_content_end(no_body));
  // One byte more leaves 3 of the last header's 4 bytes.
  EXPECT_FALSE(tmd_summary(ByteSpan(file).first(file.size() - 25)));
}

}  // namespace
}  // namespace tw::core::container
