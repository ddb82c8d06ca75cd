/*
 * Tests the boarding points against worked values, then the patching of whole files. The files are
 * made up: one fill byte with the retail mark stamped in, so a result can be compared byte by byte
 * with the file it should have come from.
 */
#include "tw-core/edit/area/docks.hpp"

#include <gtest/gtest.h>

#include "tw-core/container/pack_tables.hpp"

namespace tw::core::edit {
namespace {

namespace c = tw::core::container;

// Different fills tell which file a byte came from. size must reach past the mark, since the
// writes below have no bounds check.
Bytes ovr2(std::size_t size, std::uint8_t fill) {
  Bytes b(size, fill);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto w = static_cast<std::uint16_t>(c::kDockTableMark[i]);
    b[c::kDockTableMarkOffset + 2 * i] = static_cast<std::uint8_t>(w & 0xFF);
    b[c::kDockTableMarkOffset + 2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
  }
  return b;
}

std::array<std::int16_t, 8> words_at(const Bytes& b, std::size_t at) {
  std::array<std::int16_t, 8> w{};
  for (std::size_t i = 0; i < 8; ++i) {
    w[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(b[at + 2 * i] | (b[at + 2 * i + 1] << 8)));
  }
  return w;
}

TEST(Docks, BoardingPoints) {
  struct Case {
    Dock dock;
    std::array<std::int16_t, 8> want;
  };
  // In the last case column 0 is x -1984 and side 3 steps to -2008; the four offsets give -1838,
  // -2008, -2648 and -2198, and the last two are clamped to -2040.
  const Case cases[] = {
      {{0, 10, 20, 0}, {-704, 430, -704, 600, -704, 1240, -704, 790}},
      {{0, 3, 0, 2}, {-1600, -1841, -1600, -2011, -1600, -2040, -1600, -2040}},
      {{0, 3, 0, 6}, {-1600, -1841, -1600, -2011, -1600, -2040, -1600, -2040}},  // low 2 bits of side
      {{1, 32, 5, 1}, {1969, -1344, 2040, -1344, 2040, -1344, 2040, -1344}},
      {{1, 0, 5, 3}, {-1838, -1344, -2008, -1344, -2040, -1344, -2040, -1344}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dock_boarding_points(c.dock), c.want) << int(c.dock.col) << "," << int(c.dock.row);
  }
}

TEST(Docks, AddDocksWritesFirstOfEachSlotAndRestoresRetail) {
  const Bytes retail = ovr2(c::kDockTableMinBytes, 0x11);
  Bytes current = ovr2(c::kDockTableMinBytes + 10, 0x22);
  // The second slot 0 dock and the slot 5 dock must leave no trace, and slot 1, with no dock, must
  // fall back to retail.
  const std::vector<Dock> docks{{0, 10, 20, 0}, {0, 3, 0, 2}, {5, 1, 1, 1}};
  const auto out = add_docks(retail, current, docks);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(out->size(), current.size());
  EXPECT_EQ(words_at(*out, c::kDockSlot0Offset), (std::array<std::int16_t, 8>{-704, 430, -704, 600, -704, 1240, -704, 790}));
  for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ((*out)[c::kDockSlot1Offset + i], 0x11);  // from retail
  // Every other byte is the current file's.
  Bytes expect = current;
  // Taking the two entries from the result itself limits the comparison below to the rest of the
  // file.
  std::copy_n(out->begin() + c::kDockSlot0Offset, 16, expect.begin() + c::kDockSlot0Offset);
  std::copy_n(out->begin() + c::kDockSlot1Offset, 16, expect.begin() + c::kDockSlot1Offset);
  EXPECT_EQ(*out, expect);

  // No docks: both entries go back to retail.
  const auto none = add_docks(retail, *out, {});
  // The input was the patched file, so slot 0 had a dock's entry to undo.
  ASSERT_TRUE(none);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_EQ((*none)[c::kDockSlot0Offset + i], 0x11);
    EXPECT_EQ((*none)[c::kDockSlot1Offset + i], 0x11);
  }
}

TEST(Docks, RefusesFilesWithoutTheTable) {
  const Bytes good = ovr2(c::kDockTableMinBytes, 0);
  Bytes other = good;
  // Flips one bit in the high byte of the second mark word: a single wrong word has to be enough
  // to refuse.
  other[c::kDockTableMarkOffset + 3] ^= 1;
  const Bytes short_one = ovr2(c::kDockTableMinBytes - 1, 0);  // holds the mark, not the slot 1 entry
  const Bytes tiny(100, 0);
  // Each bad file stands once as retail and once as current, as either one alone must stop the
  // edit.
  const std::vector<std::pair<const Bytes*, const Bytes*>> cases{
      {&good, &other}, {&other, &good}, {&good, &short_one}, {&short_one, &good}, {&tiny, &good}, {&good, &tiny}};
  const std::vector<Dock> docks{{0, 10, 20, 0}};
  for (const auto& [retail, current] : cases) {
    const auto out = add_docks(*retail, *current, docks);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().code, "DOCK_TABLE");
    EXPECT_EQ(out.error().message,
              "This game's OVR02 has no boarding table where retail has it, so docks can't be added.");
  }
}

}  // namespace
}  // namespace tw::core::edit
