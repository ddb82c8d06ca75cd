#include "tw-core/trigger/ladder.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::trigger {
namespace {

Bytes words(const std::vector<std::uint16_t>& ws) {
  Bytes b;
  for (std::uint16_t w : ws) {
    b.push_back(static_cast<std::uint8_t>(w));
    b.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return b;
}

// Rung with flag 0x12: place at (100, 5, -200) facing 1024, walk 0x3004 then
// flag words 0x7013, 0x0014, 0x4000; rung 0x34: arrival; rung 0: absent.
const std::vector<std::uint16_t> kLadder = {0xA012, 100, 5, static_cast<std::uint16_t>(-200), 1024, 0x3004, 0x7013,
                                            0x0014, 0x4000, 0xA034, 10000, 0x1111, 0xA000, 0x7FFF, 0xB015};

TEST(Ladder, ShortForm) {
  const Bytes b = words(kLadder);
  const auto rungs = scan_ladder_rungs(b, 0);
  ASSERT_EQ(rungs.size(), 3u);
  EXPECT_EQ(rungs[0], (PlacementRung{0, RungKind::Place, 100, 5, -200, 1024, 0x12}));
  EXPECT_EQ(rungs[1], (PlacementRung{18, RungKind::Arrival, 10000, 0, 0, 0, 0x34}));
  EXPECT_EQ(rungs[2], (PlacementRung{24, RungKind::Absent, 0x7FFF, 0, 0, 0, 0}));
  // An unmarked first word still gives one rung in the short form.
  const Bytes unmarked = words({0x0012, 7, 8, 9, 10, 0xA000, 1, 2, 3, 4});
  const auto one = scan_ladder_rungs(unmarked, 0);
  ASSERT_EQ(one.size(), 2u);
  EXPECT_EQ(one[0].x, 7);
  // h, z and dir outside the bytes read as 0; no x word, no rung.
  EXPECT_EQ(scan_ladder_rungs(words({0xA000, 3, 4}), 0),
            (std::vector<PlacementRung>{{0, RungKind::Place, 3, 4, 0, 0, 0}}));
  EXPECT_TRUE(scan_ladder_rungs(words({0xA000}), 0).empty());
}

TEST(Ladder, ShortFormLooksNoFurtherThan512Bytes) {
  std::vector<std::uint16_t> ws = {0xA001, 1, 2, 3, 4};
  ws.resize(256, 0x1111);
  ws.insert(ws.end(), {0xA000, 9, 9, 9, 9});  // at byte 512: outside the window
  EXPECT_EQ(scan_ladder_rungs(words(ws), 0).size(), 1u);
  ws.erase(ws.begin() + 255);  // now at byte 510: inside
  EXPECT_EQ(scan_ladder_rungs(words(ws), 0).size(), 2u);
}

TEST(Ladder, LongForm) {
  const Bytes b = words(kLadder);
  const auto branches = read_placement_ladder(b, 0);
  ASSERT_EQ(branches.size(), 3u);
  EXPECT_EQ(branches[0].walk, (std::vector<std::uint16_t>{0x3004, 0x7013, 0x0014, 0x4000}));
  EXPECT_EQ(branches[0].kind, RungKind::Place);
  EXPECT_EQ(branches[0].dir, 1024);
  // An arrival rung has no position and no walk; the next rung is searched from its x word on.
  EXPECT_EQ(branches[1].kind, RungKind::Arrival);
  EXPECT_EQ(branches[1].at, 18u);
  EXPECT_TRUE(branches[1].walk.empty());
  EXPECT_EQ(branches[2].kind, RungKind::Absent);
  // The first word must carry the mark.
  EXPECT_TRUE(read_placement_ladder(words({0x0012, 1, 2, 3, 4, 0}), 0).empty());
  // A place rung with fewer than 10 bytes left ends the ladder.
  EXPECT_TRUE(read_placement_ladder(words({0xA000, 1, 2, 3}), 0).empty());
  const auto cut = read_placement_ladder(words({0xA005, 10000, 0xA000, 1, 2}), 0);
  ASSERT_EQ(cut.size(), 1u);
  // Walk words stop before a rung head and at 64 words.
  std::vector<std::uint16_t> long_walk = {0xA000, 1, 2, 3, 4};
  long_walk.resize(5 + 80, 0x3001);
  EXPECT_EQ(read_placement_ladder(words(long_walk), 0).at(0).walk.size(), 64u);
}

TEST(Ladder, FlagReferences) {
  const Bytes b = words(kLadder);
  const auto refs = scan_pack_entries(b, 0, 0);
  EXPECT_EQ(refs, (std::vector<FlagReference>{{12, 0x12, 0x013, 1}, {14, 0x12, 0x014, 0}}));
  // A chest's absent rung carries its opened shape: scanned from its start + 12.
  std::vector<std::uint16_t> chest = {0xA000, 0x7FFF, 1, 2, 3, 4, 0x0021, 0xB022, 0x0023};
  EXPECT_EQ(scan_pack_entries(words(chest), 0, 0x03),
            (std::vector<FlagReference>{{12, 0, 0x021, 0}, {14, 0, 0x022, 2}}));  // stops after 0xB
  EXPECT_TRUE(scan_pack_entries(words(chest), 0, 0x04).empty());
}

TEST(Ladder, ActorLaddersInAPack) {
  testing::PackSpec spec;
  spec.ladders = {{0xA000, 1, 2, 3, 4, 0}, {0xA003, 10000, 0xA000, 0x7FFF}};
  spec.actors.resize(3);
  spec.actors[0].ladder = 1;
  spec.actors[1].ladder = 0;
  spec.actors[2].ladder = 0;  // a shared ladder
  const auto built = testing::build_npc_pack(spec);
  auto h = npc::parse_npc_pack_header(built.bytes);
  ASSERT_TRUE(h);
  EXPECT_EQ(actor_placement_rungs(*h, built.bytes, 0).size(), 2u);
  EXPECT_EQ(actor_placement_rungs(*h, built.bytes, 2), actor_placement_rungs(*h, built.bytes, 1));
  EXPECT_EQ(actor_placement_rungs(*h, built.bytes, 1).at(0).at, built.ladder_at[0]);
  EXPECT_TRUE(actor_placement_rungs(*h, built.bytes, 3).empty());
}

}  // namespace
}  // namespace tw::core::trigger
