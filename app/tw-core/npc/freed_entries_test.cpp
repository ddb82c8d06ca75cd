/*
 * Tests the freed-entry queries on a six-entry table in which each offset occurs twice, so every
 * entry has exactly one sharer. The cases free one or both sharers, or shorten the count so that a
 * sharer is no longer scanned.
 */
#include "tw-core/npc/freed_entries.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tw::core::npc {
namespace {

// Three models then three pose blocks; model 1 shares its bytes with model 2,
// pose block 0 (entry 3) with pose block 2 (entry 5), and model 0 with pose block 1.
const std::vector<std::uint32_t> kTable{0x100, 0x200, 0x200, 0x300, 0x100, 0x300};

TEST(FreedEntries, FreedIndexesAreModelsBelowTheCountAndPoseBlocksAfterIt) {
  // Freed model 1 is table index 1, and freed pose block 0 is index 3, just after the three
  // models.
  const FreedBlocks freed{{1}, {0}};
  const std::vector<bool> want{false, true, false, true, false, false};
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(freed_entry(i, 3, freed), want[i]) << i;
  // A pose block index is counted from the first pose block, as a byte.
  EXPECT_FALSE(freed_entry(3 + 256, 3, freed));
  // Index 300 is a model here, as the count is 400. Cut to a byte it would be 44, which is freed,
  // so a match would mean the index had wrapped.
  EXPECT_FALSE(freed_entry(300, 400, FreedBlocks{{44}, {}}));
}

TEST(FreedEntries, MembershipOfOffsets) {
  struct Case {
    const char* what;
    FreedBlocks freed;
    std::size_t count;
    std::uint32_t offset;
    bool at_offset;
    std::size_t index;
    bool kept;
  };
  // With a count of 5, entry 5 is not scanned: freeing it is not noticed, and leaving it unfreed
  // does not keep entry 3.
  const std::vector<Case> cases{
      {"a freed model's offset", {{1}, {}}, 6, 0x200, true, 1, true},
      {"both sharers freed", {{1, 2}, {}}, 6, 0x200, true, 1, false},
      {"an offset no freed entry starts", {{1}, {}}, 6, 0x300, false, 3, true},
      {"a freed pose block shared with a kept one", {{}, {0}}, 6, 0x300, true, 3, true},
      {"freed model 0 kept by pose block 1", {{0}, {}}, 6, 0x100, true, 0, true},
      {"model 0 and pose block 1 both freed", {{0}, {1}}, 6, 0x100, true, 0, false},
      {"a freed entry beyond the count", {{}, {2}}, 5, 0x300, false, 5, true},
      {"a kept entry beyond the count does not keep", {{}, {0}}, 5, 0x300, true, 3, false},
      {"an index outside the table", {{}, {}}, 6, 0x999, false, 6, false},
      {"a kept index counts itself", {{}, {}}, 6, 0x100, false, 0, true},
  };
  for (const Case& c : cases) {
    const FreedTable t{kTable, 3, c.freed, c.count};
    EXPECT_EQ(freed_entry_at_offset(t, c.offset), c.at_offset) << c.what;
    EXPECT_EQ(offset_kept_elsewhere(t, c.index), c.kept) << c.what;
  }
  const FreedBlocks poses{{}, {0, 2}};
  const FreedTable t{kTable, 3, poses, 6};
  // Pose blocks 0 and 2 are entries 3 and 5, the two sharers of 0x300, and both are freed. Pose
  // block 1 is not freed and counts itself, and 200 lands outside the table.
  EXPECT_FALSE(pose_offset_kept_elsewhere(t, 0));
  EXPECT_TRUE(pose_offset_kept_elsewhere(t, 1));
  EXPECT_FALSE(pose_offset_kept_elsewhere(t, 200));
}

}  // namespace
}  // namespace tw::core::npc
