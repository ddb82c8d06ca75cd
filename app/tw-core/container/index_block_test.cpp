/*
 * Tests the index block check and the banked-file parser at the edges of their limits, using built
 * blocks with single words or lengths altered. The case tables carry a name that is printed when
 * an expectation fails.
 */
#include "tw-core/container/index_block.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::container {
namespace {

using testing::banked_file;
using testing::index_block;

TEST(IndexBlock, SizeLimitAndOffsetWords) {
  struct Case {
    const char* name;
    Bytes block;
    std::optional<std::uint32_t> size;
  };
  Bytes word127 = index_block(100);
  // 101 is one more than the declared size of 100, and word 127 is the last one checked as an
  // offset.
  store_u32le(word127.data() + 4 * 127, 101);
  Bytes word128 = index_block(100);
  store_u32le(word128.data() + 4 * 128, 0xFFFFFFFF);
  const std::vector<Case> cases = {
      {"offsets within the size", index_block(100, {0, 50, 100}), 100},
      {"largest size", index_block(0x80000), 0x80000},
      {"size too large", index_block(0x80001), std::nullopt},
      {"offset word 127 past the size", word127, std::nullopt},
      {"word 128 is not an offset", word128, 100},
      {"one byte short", Bytes(2047, 0), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(index_block_data_size(c.block, 0), c.size) << c.name;

  Bytes shifted(10, 0xFF);
  const Bytes block = index_block(7);
  shifted.insert(shifted.end(), block.begin(), block.end());
  EXPECT_EQ(index_block_data_size(shifted, 10), 7u);
  // The buffer holds 10 + 2048 bytes, so from offset 11 only 2047 remain.
  EXPECT_FALSE(index_block_data_size(shifted, 11));
  // Adding 2048 to this offset would wrap to 2047, which lies inside the buffer, so a check that
  // adds first would accept it.
  EXPECT_FALSE(index_block_data_size(shifted, ~std::uint64_t{0}));
}

TEST(BankedFile, HeaderWordsAndRoomForTheBlock) {
  EXPECT_EQ(parse_banked_file(banked_file(8, 16, 100)), (BankedFile{8, 16, 100}));
  // The data after the block is not required here.
  const Bytes whole = banked_file(8, 16, 100);
  // Ends exactly at the block's last byte, the shortest input accepted for b = 16.
  EXPECT_EQ(parse_banked_file(ByteSpan(whole).first(16 + 2048)), (BankedFile{8, 16, 100}));

  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes b_past_end = banked_file(8, 16, 0);
  store_u32le(b_past_end.data() + 4, static_cast<std::uint32_t>(b_past_end.size() + 1));
  const std::vector<Case> bad = {
      {"a below 8", banked_file(7, 16, 100)},
      {"b not above a", banked_file(16, 16, 100)},
      {"b past the end", b_past_end},
      {"fewer than 2048 bytes after b", Bytes(whole.begin(), whole.begin() + 16 + 2047)},
      {"shorter than the header", Bytes{8, 0, 0, 0, 16, 0, 0}},
  };
  for (const Case& c : bad) EXPECT_FALSE(parse_banked_file(c.bytes)) << c.name;
}

}  // namespace
}  // namespace tw::core::container
