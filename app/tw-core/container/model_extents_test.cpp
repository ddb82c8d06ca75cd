/*
 * Tests the object walk on built data: summaries and consumed length, the count limit, and data
 * that stops too early. The builder takes a list of objects, each a list of blocks with a value
 * and vertices.
 */
#include "tw-core/container/model_extents.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::container {
namespace {

using testing::ExtentBlock;
using testing::model_object_extents;

TEST(ModelObjectExtents, IndexesEachObjectsFirstBlock) {
  Bytes data = model_object_extents({
      {ExtentBlock{7, {{1, -300, 5}, {2, 3, -32768}}}, ExtentBlock{9, {{30000, 0, 0}}}},
      {ExtentBlock{3, {}}},
      {ExtentBlock{0xDEADBEEF, {{-5, 4, 0}}}, ExtentBlock{1, {}}, ExtentBlock{2, {}}},
  });
  const std::uint64_t size = data.size();
  data.resize(size + 64, 0);  // what follows the data is not read

  auto extents = parse_model_object_extents(data);
  ASSERT_TRUE(extents);
  EXPECT_EQ(extents->length, size);
  EXPECT_EQ(extents->objects, (std::vector<ObjectExtent>{
                                  {1, 7, 2, 2, 32768},
                                  {2, 3, 0, 1, 0},
                                  {3, 0xDEADBEEF, 1, 3, 5},
                              }));
}

TEST(ModelObjectExtents, CountLimitsAndEmptyData) {
  auto none = parse_model_object_extents(model_object_extents({}));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->objects.empty());
  EXPECT_EQ(none->length, 4u);

  EXPECT_FALSE(parse_model_object_extents(Bytes{0, 0, 0}));
  // Each all-zero 12-byte block is a complete object with no link and no vertices, so only the
  // count decides: 257 is refused, while 256 passes with 12 bytes left over.
  Bytes too_many(4 + 257 * 12, 0);
  store_u32le(too_many.data(), 257);
  EXPECT_FALSE(parse_model_object_extents(too_many));
  store_u32le(too_many.data(), 256);
  EXPECT_TRUE(parse_model_object_extents(too_many));
}

TEST(ModelObjectExtents, DataEndingEarlyIsNotValid) {
  const Bytes data = model_object_extents({
      {ExtentBlock{1, {{1, 2, 3}}}, ExtentBlock{2, {{4, 5, 6}, {7, 8, 9}}}},
      {ExtentBlock{3, {{1, 1, 1}}}},
  });
  // Every proper prefix must fail, including cuts at block borders, because the count and the
  // links still promise more data.
  for (std::size_t cut = 0; cut < data.size(); ++cut) {
    EXPECT_FALSE(parse_model_object_extents(ByteSpan(data).first(cut))) << "cut at " << cut;
  }
  // A vertex count whose byte length would wrap 32 bits.
  Bytes wrap = model_object_extents({{ExtentBlock{1, {}}}});
  store_u32le(wrap.data() + 4 + 8, 0xAAAAAAAB);  // 6 * n wraps to 2 in 32 bits
  // Puts eight bytes after the block header, so a length wrapped to 2 would fit and only the
  // 64-bit product is refused.
  wrap.resize(wrap.size() + 8, 0);
  EXPECT_FALSE(parse_model_object_extents(wrap));
}

}  // namespace
}  // namespace tw::core::container
