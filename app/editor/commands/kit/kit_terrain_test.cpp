#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace kit = core::kit;
namespace cedit = core::edit;
namespace container = core::container;
using core::Bytes;

// An OVR02 with the boarding table's mark where the game has it.
Bytes dock_overlay() {
  Bytes b(container::kDockTableMinBytes, 0);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto w = static_cast<std::uint16_t>(container::kDockTableMark[i]);
    b[container::kDockTableMarkOffset + 2 * i] = static_cast<std::uint8_t>(w & 0xFF);
    b[container::kDockTableMarkOffset + 2 * i + 1] = static_cast<std::uint8_t>(w >> 8);
  }
  return b;
}

// Grass on tiles 5…9 by 5…9 of open sea, with a dock of `slot` facing north
// from the block's top row when given.
cedit::LandMap island(std::optional<std::uint8_t> dock_slot = std::nullopt) {
  cedit::LandMap map;
  map.tiles.resize(1024);
  for (int r = 5; r <= 9; ++r) {
    for (int c = 5; c <= 9; ++c) map.tiles[static_cast<std::size_t>(r * 32 + c)] = {1, 0, 0, 0};
  }
  if (dock_slot) map.docks = {{*dock_slot, 7, 9, 0}};
  return map;
}

cedit::TerrainWrite land_write(std::uint32_t chunk, cedit::LandMap map) {
  cedit::TerrainWrite write;
  write.chunk = chunk;
  write.land = std::move(map);
  return write;
}

// Chunk 1 lies north of chunk 0 on the overworld grid; both are open sea.
class KitTerrainTest : public edits::test::AreaEditsTest {
 protected:
  void SetUp() override {
    AreaEditsTest::SetUp();
    install_kit_run_hooks();
    open_project();
  }
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b = AreaEditsTest::disc_builder();
    const Bytes sea = cedit::encode_chunk(core::testing::sea_chunk()).value();
    b.chunk(0, sea).chunk(1, sea).chunk(400, sea).file("ovr/2", dock_overlay());
    // Open sea everywhere on the world map pictures.
    for (const char* id : {"sys/16", "sys/17", "sys/18"}) b.file(id, core::testing::world_map_picture(128, 0, 14));
    b.file("sys/2", core::testing::world_map_picture(256, 128, 14));
    return b;
  }
  cedit::TerrainReply terrain(const std::vector<cedit::TerrainWrite>& writes) {
    auto reply = edits_terrain(app, cache, writes);
    EXPECT_TRUE(reply) << reply.error().code << ": " << reply.error().message;
    return reply.value_or(cedit::TerrainReply{});
  }
  std::vector<std::uint32_t> chunks_of(const cedit::TerrainReply& reply) {
    std::vector<std::uint32_t> chunks;
    for (const auto& c : reply.chunks) chunks.push_back(c.chunk);
    return chunks;
  }
  std::optional<cedit::LandMap> stored_land(std::uint32_t chunk) {
    auto loaded = kit::load_chunk_scene(project_folder(), chunk);
    if (!loaded || !*loaded) return std::nullopt;
    return (*loaded)->scene.land;
  }
};

TEST_F(KitTerrainTest, NeighboursTouchAtEdgesAndCorners) {
  const std::set<std::uint32_t> around = overworld_neighbours(0);
  EXPECT_TRUE(around.contains(1));
  EXPECT_TRUE(around.contains(2));
  EXPECT_FALSE(around.contains(0));
  EXPECT_TRUE(overworld_neighbours(400).empty());
}

TEST_F(KitTerrainTest, PaintedLandStagesTheChunkTheDockTableAndNeighboursWithLand) {
  const std::string manifest = manifest_text();
  EXPECT_TRUE(terrain({}).chunks.empty());
  EXPECT_EQ(manifest_text(), manifest);  // nothing staged

  const Bytes sea = disc_chunk(0);
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;
  const cedit::TerrainReply first = terrain({land_write(0, island(0))});
  ASSERT_EQ(chunks_of(first), std::vector<std::uint32_t>{0});
  ASSERT_TRUE(first.chunks[0].land);
  EXPECT_TRUE(first.project);
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev + 1);  // one write
  EXPECT_NE(staged("chunk/0"), sea);
  EXPECT_NE(staged("ovr/2"), Bytes{});
  EXPECT_NE(staged("ovr/2"), dock_overlay());
  EXPECT_EQ(stored_land(0), island(0));
  // The world map pictures show the new land.
  for (const char* id : {"sys/16", "sys/17", "sys/18", "sys/2"}) EXPECT_NE(staged(id), Bytes{}) << id;

  // Land on the chunk to the north rebuilds chunk 0, whose land meets it.
  const Bytes zero = staged("chunk/0");
  const cedit::TerrainReply second = terrain({land_write(1, island())});
  EXPECT_EQ(chunks_of(second), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(stored_land(0), island(0));
  EXPECT_EQ(stored_land(1), island());

  // Two writes for one chunk: both answered, the later one stored.
  cedit::LandMap bigger = island();
  bigger.tiles[20 * 32 + 20] = {1, 0, 0, 0};
  const cedit::TerrainReply twice = terrain({land_write(1, island()), land_write(1, bigger)});
  EXPECT_EQ(chunks_of(twice), (std::vector<std::uint32_t>{1, 1, 0}));
  EXPECT_EQ(stored_land(1), bigger);
}

// Two terrain edits sent at once, on neighbouring chunks: both land, one
// after the other, and neither undoes the other's land.
TEST_F(KitTerrainTest, OverlappingTerrainEditsBothLand) {
  const Bytes sea = disc_chunk(0);
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;
  core::testing::run_at_once([&] { terrain({land_write(0, island(0))}); },
                             [&] { terrain({land_write(1, island())}); });
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev + 2);  // one write each
  EXPECT_EQ(stored_land(0), island(0));
  EXPECT_EQ(stored_land(1), island());
  const Bytes zero = staged("chunk/0");
  const Bytes one = staged("chunk/1");
  EXPECT_NE(zero, sea);
  EXPECT_NE(one, sea);
  // The staged chunks are what the stored scenes build: painting chunk 1 the
  // same again (which rebuilds chunk 0 beside it) changes neither.
  EXPECT_EQ(chunks_of(terrain({land_write(1, island())})), (std::vector<std::uint32_t>{1, 0}));
  EXPECT_EQ(staged("chunk/0"), zero);
  EXPECT_EQ(staged("chunk/1"), one);
}

TEST_F(KitTerrainTest, AFailedTerrainEditChangesNothing) {
  terrain({land_write(0, island(0))});
  const std::string manifest = manifest_text();
  const auto scene0 = kit::load_chunk_scene(project_folder(), 0).value();
  struct Case {
    std::string what;
    std::vector<cedit::TerrainWrite> writes;
    std::string code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"a second dock 1", {land_write(1, island(0))}, "DOCK_TAKEN",
       "Dock 1 is on chunks 1 and 0: a project has one of each."},
      {"land off the grid", {land_write(1, island()), land_write(400, island())}, "LAND_NOT_GRID",
       "Chunk 400: Land is painted on overworld chunks (0–323), whose edges meet their neighbours'. A new area has "
       "the Ground tool."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = edits_terrain(app, cache, c.writes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(refused.error().message, c.message);
    EXPECT_EQ(manifest_text(), manifest);
    EXPECT_FALSE(kit::chunk_scene_exists(project_folder(), 1));
    EXPECT_EQ(kit::load_chunk_scene(project_folder(), 0).value()->scene, scene0->scene);
  }
  // A staging that fails puts the stored scenes back.
  block_project_writes();
  auto failed = edits_terrain(app, cache, {land_write(1, island())});
  ASSERT_FALSE(failed);
  EXPECT_FALSE(kit::chunk_scene_exists(project_folder(), 1));
  EXPECT_EQ(kit::load_chunk_scene(project_folder(), 0).value()->scene, scene0->scene);
}

// A write with a base is written only while each part it writes is as the
// base holds it; a part or chunk another hand changed that it doesn't write
// never stands in its way, and "nothing stored" is the page's empty part.
TEST_F(KitTerrainTest, AWriteWithABaseLandsOnlyOverThatBase) {
  const auto sculpted = [](std::int16_t at5) {
    std::vector<std::int16_t> points(33 * 33, 0);
    points[5] = at5;
    return points;
  };
  const auto with_base = [](cedit::TerrainWrite write, cedit::TerrainBase base) {
    write.base = std::move(base);
    return write;
  };
  const auto sculpt_write = [](std::uint32_t chunk, std::vector<std::int16_t> points) {
    cedit::TerrainWrite write;
    write.chunk = chunk;
    write.sculpt = std::move(points);
    return write;
  };
  cedit::LandMap sea;
  sea.tiles.resize(1024);
  cedit::LandMap bigger = island();
  bigger.tiles[20 * 32 + 20] = {1, 0, 0, 0};
  cedit::LandMap other = island();
  other.tiles[0] = {1, 0, 0, 0};
  struct Case {
    std::string what;
    std::vector<cedit::TerrainWrite> others;  // another hand's, without a base
    cedit::TerrainWrite write;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the same land as its base", {}, with_base(land_write(0, bigger), {.land = island()}), true},
      {"another hand painted the chunk's land", {land_write(0, other)},
       with_base(land_write(0, bigger), {.land = island()}), false},
      {"another hand painted another chunk", {land_write(1, other)},
       with_base(land_write(0, bigger), {.land = island()}), true},
      {"another hand sculpted the chunk, the write is land", {sculpt_write(0, sculpted(32))},
       with_base(land_write(0, bigger), {.land = island()}), true},
      {"another hand sculpted the chunk, the write is sculpt", {sculpt_write(0, sculpted(32))},
       with_base(sculpt_write(0, sculpted(16)), {.sculpt = sculpted(0)}), false},
      {"no land stored, the base the empty map", {}, with_base(land_write(1, island()), {.land = sea}), true},
      {"no land stored, another hand's base", {}, with_base(land_write(1, island()), {.land = other}), false},
      {"no sculpt stored, the base all points 0", {}, with_base(sculpt_write(1, sculpted(16)), {.sculpt = sculpted(0)}),
       true},
      {"a base of a part it doesn't write", {land_write(0, other)},
       with_base(sculpt_write(0, sculpted(16)), {.land = island()}), true},
      {"no base: written as it comes", {land_write(0, other)}, land_write(0, bigger), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Chunk 0 holds the island and no sculpt, chunk 1 nothing.
    cedit::TerrainWrite zero = land_write(0, island());
    zero.sculpt = sculpted(0);
    cedit::TerrainWrite one = land_write(1, sea);
    one.sculpt = sculpted(0);
    terrain({zero, one});
    ASSERT_EQ(stored_land(0), island());
    ASSERT_FALSE(kit::chunk_scene_exists(project_folder(), 1));
    terrain(c.others);
    const std::string manifest = manifest_text();
    const auto before = kit::load_chunk_scene(project_folder(), c.write.chunk).value();
    auto reply = edits_terrain(app, cache, {c.write});
    if (c.written) {
      ASSERT_TRUE(reply) << reply.error().code << ": " << reply.error().message;
      if (c.write.land) EXPECT_EQ(stored_land(c.write.chunk), c.write.land);
      EXPECT_NE(manifest_text(), manifest);
      continue;
    }
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code, "TERRAIN_CHANGED");
    EXPECT_EQ(reply.error().message,
              fmt::format("Chunk {}'s terrain has changed since that edit, so it can't be taken back or made again "
                          "without losing the later change.",
                          c.write.chunk));
    EXPECT_EQ(manifest_text(), manifest);  // nothing staged
    const auto after = kit::load_chunk_scene(project_folder(), c.write.chunk).value();
    ASSERT_EQ(after.has_value(), before.has_value());
    if (after) EXPECT_EQ(after->scene, before->scene);
  }
}

// Two writes over one base at the same moment, as a page's Undo beside
// another hand's save of the same chunk: one lands and the other finds the
// chunk changed, so neither is lost without a word; over two chunks both land.
TEST_F(KitTerrainTest, TwoWritesOverOneBaseAtOnceLoseNeither) {
  cedit::LandMap sea;
  sea.tiles.resize(1024);
  cedit::LandMap other = island();
  other.tiles[0] = {1, 0, 0, 0};
  const auto over_sea = [&](std::uint32_t chunk, cedit::LandMap map) {
    cedit::TerrainWrite write = land_write(chunk, std::move(map));
    write.base = cedit::TerrainBase{.land = sea};
    return write;
  };
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    terrain({land_write(0, sea), land_write(1, sea)});
    core::CommandResult<cedit::TerrainReply> first = std::unexpected(core::CommandError{});
    core::CommandResult<cedit::TerrainReply> second = std::unexpected(core::CommandError{});
    core::testing::run_at_once([&] { first = edits_terrain(app, cache, {over_sea(0, island())}); },
                               [&] { second = edits_terrain(app, cache, {over_sea(0, other)}); });
    ASSERT_NE(first.has_value(), second.has_value()) << "exactly one lands";
    const auto& refused = first ? second : first;
    EXPECT_EQ(refused.error().code, "TERRAIN_CHANGED");
    EXPECT_EQ(stored_land(0), first ? island() : other) << "the one that landed is kept";

    terrain({land_write(0, sea), land_write(1, sea)});
    core::testing::run_at_once([&] { first = edits_terrain(app, cache, {over_sea(0, island())}); },
                               [&] { second = edits_terrain(app, cache, {over_sea(1, other)}); });
    ASSERT_TRUE(first) << first.error().code << ": " << first.error().message;
    ASSERT_TRUE(second) << second.error().code << ": " << second.error().message;
    EXPECT_EQ(stored_land(0), island());
    EXPECT_EQ(stored_land(1), other);
  }
}

}  // namespace
}  // namespace tw::editor::commands
