#include "tw-core/movie/player_table.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/layout/layout.hpp"

namespace tw::core::movie {
namespace {

// Overlay bytes holding `records` player records from `at`, record k with
// rgb24 field k, last frame 100 + k, x 1, y 2, width 320, height 224 + k.
Bytes overlay_with_records(std::uint32_t at, std::uint32_t records) {
  Bytes out(at + records * kPlayerRecordBytes, 0xEE);
  for (std::uint32_t k = 0; k < records; ++k) {
    std::uint8_t* p = out.data() + at + k * kPlayerRecordBytes;
    const std::int32_t fields[] = {static_cast<std::int32_t>(k), 7, static_cast<std::int32_t>(100 + k), 1, 2, 320,
                                   static_cast<std::int32_t>(224 + k)};
    for (std::size_t f = 0; f < 7; ++f) store_u32le(p + 4 * f, static_cast<std::uint32_t>(fields[f]));
  }
  return out;
}

TEST(MoviePlayerTable, RecordsAtTheTableOffset) {
  const Bytes ovr = overlay_with_records(0x3B60, 14);
  const auto table = read_movie_player_table(14, nullptr, ovr);
  ASSERT_EQ(table.size(), 14u);
  EXPECT_EQ(table[0], (MoviePlayerRecord{false, 100, 1, 2, 320, 224}));
  EXPECT_EQ(table[2], (MoviePlayerRecord{true, 102, 1, 2, 320, 226}));  // a first field of 2 is 24-bit
  EXPECT_EQ(json::to_text(table[1]), R"({"rgb24":true,"lastFrame":101,"x":1,"y":2,"width":320,"height":225})");
  // The Japanese release has 11 movie rows.
  EXPECT_EQ(read_movie_player_table(11, nullptr, ovr).size(), 11u);
}

TEST(MoviePlayerTable, EdgeCases) {
  Bytes ovr = overlay_with_records(0x3B60, 3);
  store_u32le(ovr.data() + 0x3B60 + 8, static_cast<std::uint32_t>(-5));
  EXPECT_EQ(read_movie_player_table(14, nullptr, ovr).size(), 3u);  // cut short by the file's end
  EXPECT_EQ(read_movie_player_table(14, nullptr, ovr)[0].last_frame, 0u);  // -5 reads as 0
  EXPECT_TRUE(read_movie_player_table(14, nullptr, Bytes(0x3B60 + 27, 0)).empty());

  layout::Layout moved;
  moved.ovr[1] = {{0x80010000, 0x80013000, 64}, {0x80013000, 0x80020000, 16}};
  EXPECT_EQ(player_table_offset(&moved), 0x3B70u);
  const auto shifted = read_movie_player_table(2, &moved, overlay_with_records(0x3B70, 2));
  ASSERT_EQ(shifted.size(), 2u);
  EXPECT_EQ(shifted[1].last_frame, 101u);
  layout::Layout elsewhere;
  elsewhere.ovr[2] = {{0x80010000, 0x80020000, 16}};
  elsewhere.ovr[1] = {{0x80013B61, 0x80020000, 16}};  // starts after the table's address
  EXPECT_EQ(player_table_offset(&elsewhere), 0x3B60u);
}

}  // namespace
}  // namespace tw::core::movie
