/*
 * Checks that a chunk's walk map is the same from the packs and from a cached index, that a staged
 * pack changes it, and that a captured view's assignment beats the packs' own doors. The steps
 * share one AppState and one WorldCache, so their order matters.
 */
#include "editor/world/serving.hpp"

#include <gtest/gtest.h>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::editor::world {
namespace {

using core::Bytes;

// One unconditional door in chunk 1, arriving in chunk `to` at (tx, tz).
Bytes pack_with_door_to(std::uint16_t to, std::int16_t tx, std::int16_t tz) {
  core::testing::PackSpec spec;
  spec.table1 = {{.chunk = 1, .lists = {{.flag = 0, .records = {core::testing::door_words(0, 0, 0, to, tx, tz)}}}}};
  return core::testing::build_npc_pack(spec).bytes;
}

TEST(Serving, WalkMapFromTheIndexOrThePacks) {
  // A raised block that only an arrival point on it keeps as floor.
  const Bytes chunk = core::testing::walk_layer_chunk(core::testing::height_layer(-8, 10, 10, 20, 20, -200));
  auto built = core::testing::DiscBuilder().chunk(2, chunk).file("npc/4", pack_with_door_to(2, -1536, -1536)).build();
  auto disc = core::testing::open_built_disc(built);
  ASSERT_TRUE(disc);
  state::AppState app;
  app.set_disc(disc);
  WorldCache cache;

  // No index has been built yet, so this call reads the packs.
  auto from_packs = load_chunk_walk_map(cache, app, disc, 2, {});
  ASSERT_TRUE(from_packs);
  // Called to fill the index slot; the staged files are unchanged, so the next call gets the same
  // entry.
  cached_world_index(*cache.entry(app, disc));
  auto from_index = load_chunk_walk_map(cache, app, disc, 2, {});
  ASSERT_TRUE(from_index);
  EXPECT_EQ(from_index->kinds, from_packs->kinds);
  EXPECT_EQ(from_index->regions, from_packs->regions);
  EXPECT_EQ(from_index->stand, from_packs->stand);

  // A staged pack moves the door: the index of the old stamp is not used.
  state::Overlay files;
  // The door now leads to chunk 3, so chunk 2 loses the arrival point that kept its raised block
  // as floor.
  files["npc/4"] = std::make_shared<const Bytes>(pack_with_door_to(3, 0, 0));
  app.replace_overlay(std::move(files));
  auto moved = load_chunk_walk_map(cache, app, disc, 2, {});
  ASSERT_TRUE(moved);
  auto captured = app.capture_game_view({});
  auto moved_in_view = load_chunk_walk_map(cache, *captured, disc, 2, {});
  ASSERT_TRUE(moved_in_view);
  EXPECT_EQ(moved->kinds, moved_in_view->kinds);
  EXPECT_NE(moved->kinds, from_packs->kinds);

  const auto never = [](std::uint16_t) { return false; };
  EXPECT_EQ(pack_for_chunk(app, disc, 3, never).value(), 4u);
  // Pack 12 isn't on this disc: the assignment is returned as given.
  auto view = app.capture_game_view({{3, 12}});
  EXPECT_EQ(pack_for_chunk(*view, disc, 3, never).value(), 12u);
}

}  // namespace
}  // namespace tw::editor::world
