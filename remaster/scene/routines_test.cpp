/*
 * Checks the address search against the built-in table and a small made-up one, and then checks
 * the properties of the built-in table that the search depends on. Both search tests feed lists of
 * expected answers through one helper, which calls routine_in directly. The last test walks the
 * rows in order and then looks up the final byte of each through game_routine_at.
 */
#include "scene/routines.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::remaster::scene {
namespace {

struct Case {
  std::optional<std::uint8_t> overlay;
  std::uint32_t address;
  const char* name;  // nullptr: nothing
  std::uint32_t offset;
};

// ASSERT_TRUE leaves this helper at the first expected hit that is missing, so the cases after it
// in the same list go unchecked; the other expectations let the loop go on.
void check(std::span<const GameRoutine> rows, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "overlay " << (c.overlay ? int{*c.overlay} : -1) << " at " << std::hex
                                    << c.address);
    const auto hit = routine_in(rows, c.overlay, c.address);
    if (c.name == nullptr) {
      // The streamed `hit->routine->name` is evaluated only when the expectation fails, that is
      // when a hit exists, so an empty optional is not read.
      EXPECT_FALSE(hit) << hit->routine->name;
      continue;
    }
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->routine->name, c.name);
    EXPECT_EQ(hit->offset, c.offset);
  }
}

TEST(GameRoutineMap, NamesTheRoutineHoldingAnAddress) {
  // Overlay 0 has key 1, not the main executable's 0, and so finds nothing. Overlay 26 has key 27,
  // past the last group's 26.
  check(game_routine_map(), {
                                {std::nullopt, 0x8019DD70, "Model_DrawParts", 0},
                                {std::nullopt, 0x8019DD6C, "FUN_8019dd68", 4},
                                {std::nullopt, 0x8019F2DF, "Model_DrawParts", 0x156F},
                                {std::nullopt, 0x8017B600, "ExecTaskTree", 0},
                                {std::nullopt, 0x801B4297, "Pad_HasSerialTimeoutExpired", 0x9F},
                                {std::nullopt, 0x801B4298, nullptr, 0},
                                {std::nullopt, 0x801E080C, nullptr, 0},  // an overlay's routine, asked of main
                                {2, 0x801E0811, "WorldChunk_DrawObjects", 5},
                                {2, 0x801E090C, "WorldChunk_DrawObjectMesh", 0},
                                {2, 0x80010000, nullptr, 0},
                                {3, 0x8014B4A4 + 0x14D7, "func_8014B4A4", 0x14D7},
                                {24, 0x80133914, "func_80133914", 0},
                                {25, 0x8015046C, "func_8015046C", 0},
                                {26, 0x8015046C, nullptr, 0},
                                {255, 0x8015046C, nullptr, 0},
                                {0, 0x8019DD70, nullptr, 0},
                            });
}

// The search over a table of other rows: groups that are absent, a gap
// between routines, and an address past the last routine.
TEST(GameRoutineMap, SearchOverAnyOrderedTable) {
  // The groups here have keys 0, 5 and 10. Overlay 5 (key 6) stops at row d and finds an empty
  // range, while overlay 10 (key 11) runs off the end, so both early returns are covered. Row d
  // starts below c, since starts are ordered only within a group.
  const GameRoutine rows[] = {
      {"a", 0x80010000, 0x10, false, 0},
      {"b", 0x80010020, 0x10, false, 0},
      {"Effect_InterpolateTrailPoints", 0x801E0690, 0x200, true, 4},
      {"c", 0x801E0890, 0x4, true, 4},
      {"d", 0x80100000, 0x100, true, 9},
  };
  check(rows, {
                  {std::nullopt, 0x8000FFFC, nullptr, 0},
                  {std::nullopt, 0x8001000F, "a", 0xF},
                  {std::nullopt, 0x80010010, nullptr, 0},  // between a and b
                  {std::nullopt, 0x80010024, "b", 4},
                  {4, 0x801E0811, "Effect_InterpolateTrailPoints", 0x181},
                  {4, 0x801E0893, "c", 3},
                  {4, 0x801E0894, nullptr, 0},
                  {5, 0x80100000, nullptr, 0},  // no rows for that group
                  {9, 0x801000FF, "d", 0xFF},
                  {10, 0x80100000, nullptr, 0},  // past the last group
              });
  check({}, {{std::nullopt, 0x80010000, nullptr, 0}});
}

TEST(GameRoutineMap, RowsAreOrderedAndDoNotOverlap) {
  const auto rows = game_routine_map();
  ASSERT_FALSE(rows.empty());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GameRoutine& r = rows[i];
    SCOPED_TRACE(std::string(r.name));
    EXPECT_GE(r.start, 0x80000000u);
    EXPECT_EQ(r.start % 4, 0u);
    EXPECT_GT(r.size, 0u);
    // The key is taken from in_overlay and the number together, so the two fields must agree.
    EXPECT_EQ(r.in_overlay, r.overlay != 0);
    EXPECT_LE(r.overlay, 25);
    if (i == 0) continue;
    const GameRoutine& p = rows[i - 1];
    const auto key = [](const GameRoutine& g) { return routine_group_key(g.in_overlay ? std::optional(g.overlay) : std::nullopt); };
    ASSERT_LE(key(p), key(r));
    if (key(p) == key(r)) {
      // Widened to 64 bits so that the end cannot wrap past 0xFFFFFFFF. Touching rows are allowed:
      // 0x8019DD68 + 8 is exactly where Model_DrawParts starts.
      EXPECT_LE(std::uint64_t{p.start} + p.size, r.start);
    }
  }
  for (const GameRoutine& r : rows) {
    const auto hit = game_routine_at(r.in_overlay ? std::optional(r.overlay) : std::nullopt, r.start + r.size - 1);
    ASSERT_TRUE(hit);
    // Compares addresses, not contents: the hit must be the very row of the built-in table, which
    // both calls view.
    EXPECT_EQ(hit->routine, &r);
  }
}

}  // namespace
}  // namespace tw::remaster::scene
