/*
 * Checks what the boot queries answer from a disc alone: the refusal when none is open, the retail
 * opening as JSON, and the pack a chunk loads at a new game. Each disc test builds its image with
 * walk_disc, opens it and hands it to a fresh AppState before asking; no project is set, so the
 * answers rest on the disc.
 */
#include "editor/commands/gamedata/walk.hpp"

#include <gtest/gtest.h>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/game_tables_set.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace tw::editor::commands {
namespace {

// A retail-shaped disc whose ovr/2 chunk-to-pack table names chunk 326 with
// pack 7 and chunk 40 with pack 10 (39 once flag 230 is set).
core::testing::BuiltDisc walk_disc() {
  core::testing::GameTablesSet set = core::testing::full_game_tables_set();
  core::Bytes& ovr2 = set.files["ovr/2"];
  const std::size_t at = core::container::kChunkPackTableOffset;
  // Six u16 values take 12 bytes from the table's offset. A shorter file is grown with zeros to
  // just that size; a longer one keeps its length and the bytes around the table.
  if (ovr2.size() < at + 12) ovr2.resize(at + 12, 0);
  const std::uint16_t pairs[] = {326, 7, 40, 10, 0, 0};
  // Pair n starts 4n bytes in: 40 lands at +4 and its pack 10 at +6.
  for (std::size_t i = 0; i < 6; ++i) core::store_u16le(ovr2.data() + at + 2 * i, pairs[i]);
  core::testing::DiscBuilder builder;
  set.apply(builder);
  return builder.build();
}

TEST(WalkCommands, NeedADisc) {
  state::AppState state;
  auto got = boot_get(state);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "NO_DISC");
  auto pack = boot_pack_of(state, 326);
  ASSERT_FALSE(pack);
  EXPECT_EQ(pack.error().code, "NO_DISC");
}

TEST(WalkCommands, ARetailDiscAnswersTheRetailOpening) {
  const core::testing::BuiltDisc built = walk_disc();
  state::AppState state;
  state.set_disc(core::testing::open_built_disc(built));
  auto got = boot_get(state);
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(core::json::to_text(*got),
            R"({"supported":false,"chunk":326,"x":508,"z":76,"facing":5,"pack":7,"tablePack":true,)"
            R"("starter":null,"areasNamed":0,"areaCapacity":0})");
}

TEST(WalkCommands, PackOfAChunkAtANewGame) {
  const core::testing::BuiltDisc built = walk_disc();
  state::AppState state;
  state.set_disc(core::testing::open_built_disc(built));
  const struct {
    std::uint32_t chunk;
    BootPackOf want;
  } cases[] = {
      {326, {7, true}},
      {40, {10, true}},  // flag 230 is clear at a new game
      {41, {std::nullopt, false}},
  };
  for (const auto& c : cases) {
    auto got = boot_pack_of(state, c.chunk);
    ASSERT_TRUE(got) << got.error().message;
    EXPECT_EQ(*got, c.want) << c.chunk;
  }
}

}  // namespace
}  // namespace tw::editor::commands
