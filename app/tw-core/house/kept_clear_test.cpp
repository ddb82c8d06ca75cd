/*
 * Checks which entries are expanded, the order of the fine cells, and that cells shared by two
 * entries are repeated in the list but merge in a set.
 */
#include "tw-core/house/kept_clear.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tw::core::house {
namespace {

using Cells = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(KeptClearCells, BlocksOfTheWantedStorey) {
  const KeptClearCell door{3, -1, 0, "the front door"};
  struct Case {
    const char* name;
    std::vector<KeptClearCell> entries;
    std::uint8_t storey;
    std::int32_t f;
    Cells cells;
  };
  // The door at (3, -1) has a negative row, so its block at a factor of 2 starts at row -2 and
  // grows towards 0.
  const Case cases[] = {
      {"rows outermost", {door}, 0, 2, {{6, -2}, {7, -2}, {6, -1}, {7, -1}}},
      {"another storey", {door}, 1, 2, {}},
      {"no reason", {{3, -1, 0, std::nullopt}}, 0, 2, {}},
      {"the hatch's ladder on its own storey", {{1, 1, 255, "the hatch's ladder"}}, 255, 1, {{1, 1}}},
      {"the hatch's ladder elsewhere", {{1, 1, 255, "the hatch's ladder"}}, 0, 1, {}},
      {"no block", {door}, 0, 0, {}},
      {"a negative factor", {door}, 0, -3, {}},
      {"nothing listed", {}, 0, 2, {}},
      {"list order", {{0, 0, 0, "a doorway"}, door}, 0, 1, {{0, 0}, {3, -1}}},
      {"a factor of 5", {{-32768, 32767, 0, "the stairs"}}, 0, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Cells got = expand_kept_clear_cells(c.entries, c.storey, c.f);
    // The last case leaves its cell list empty and is checked by count and both ends instead: 5 ×
    // -32768 = -163840 and 5 × 32767 = 163835, with 4 added to each at the far corner. Neither
    // product fits in 16 bits.
    if (c.f == 5) {
      ASSERT_EQ(got.size(), 25u);
      EXPECT_EQ(got.front(), (std::pair<std::int32_t, std::int32_t>{-163840, 163835}));
      EXPECT_EQ(got.back(), (std::pair<std::int32_t, std::int32_t>{-163836, 163839}));
    } else {
      EXPECT_EQ(got, c.cells);
    }
  }
}

TEST(KeptClearCells, ASharedCellIsKeptOnce) {
  const std::vector<KeptClearCell> entries = {{2, 2, 1, "a doorway"}, {2, 2, 1, "the stairs"}, {3, 2, 1, "a doorway"}};
  const Cells got = expand_kept_clear_cells(entries, 1, 2);
  // Three entries of four cells each; the first two cover the same block, so the set below holds
  // eight.
  EXPECT_EQ(got.size(), 12u);
  const std::set<std::pair<std::int32_t, std::int32_t>> set(got.begin(), got.end());
  EXPECT_EQ(set, (std::set<std::pair<std::int32_t, std::int32_t>>{
                     {4, 4}, {5, 4}, {4, 5}, {5, 5}, {6, 4}, {7, 4}, {6, 5}, {7, 5}}));
}

}  // namespace
}  // namespace tw::core::house
