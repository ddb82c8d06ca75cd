/*
 * These tests run short walk programs through trace_walk_path and walk_path_job and check the
 * corners, waypoints, frame count, reach and loop mark that come back. walk_pack builds a pack
 * whose one program is the walk under test, and trace runs it from x 0, z 0 over level ground at
 * kFloor, so the expected corners follow from speed times steps. Unless a case names another slot,
 * the walker is slot 2. The last test goes through the job instead and checks which input each
 * error blames.
 */
#include "tw-core/scene/walk_path.hpp"

#include <gtest/gtest.h>

#include <variant>

#include "tw-core/npc/pack_header.hpp"
#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::scene {
namespace {

namespace step = world::walk_step;
using Point = std::array<std::int16_t, 3>;

constexpr std::uint16_t kChunk = 5;
constexpr std::int16_t kFloor = 100;

// The Knight, the Baby, the walker (record 2) and a torch flame (record 3),
// the walk words laid as the pack's one program.
struct WalkPack {
  Bytes bytes;
  npc::NpcPackHeader header;
  // The pack builder decides where the program lands, so this offset is read back after the build
  // instead of being assumed.
  std::uint32_t walk = 0;
};

// A failed parse is reported with EXPECT because gtest's ASSERT macros cannot be used in a
// function that returns a value; the empty header then lets the calling test run on.
WalkPack walk_pack(const std::vector<std::uint16_t>& words) {
  testing::PackSpec spec;
  spec.actors = {{.home = kChunk}, {.home = kChunk}, {.home = kChunk}, {.home = kChunk, .d = 0x0400}};
  spec.programs = {test::le16s(std::vector<std::int32_t>(words.begin(), words.end()))};
  const testing::BuiltPack built = testing::build_npc_pack(spec);
  auto header = npc::parse_npc_pack_header(built.bytes);
  EXPECT_TRUE(header.has_value());
  return {built.bytes, header ? *header : npc::NpcPackHeader{}, built.program_at.at(0)};
}

std::optional<world::WalkPath> trace(const WalkPack& p, std::vector<std::uint16_t> flags = {}, std::uint32_t slot = 2,
                                     std::uint16_t dir = 0) {
  // The start height equals the height of each grid cell, so a change of y in a result would come
  // from the tracer and not from the ground.
  return trace_walk_path(test::exe_tables(), p.header, p.bytes, kChunk,
                         std::vector<std::uint16_t>(kGridCells, kFloor), flags, slot,
                         WalkPlace{p.walk, 0, kFloor, 0, dir});
}

template <class Step>
bool is(const world::Waypoint& w) {
  return std::holds_alternative<Step>(w.step.value);
}

TEST(WalkPath, FirstWordStopsAtTheSpot) {
  const auto path = trace(walk_pack({0x0000}));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->points, (std::vector<Point>{{0, kFloor, 0}}));
  ASSERT_EQ(path->waypoints.size(), 1u);
  EXPECT_TRUE(is<step::Stop>(path->waypoints[0]));
  EXPECT_EQ(path->waypoints[0].frame, 0u);
  EXPECT_EQ(path->frames, 0u);
  EXPECT_EQ(path->reach, 0);
  EXPECT_FALSE(path->loops);
}

TEST(WalkPath, TurnWalkAndWaitOnAFlag) {
  // Speed 4, turn to facing 1024 (+x), 16 steps, wait on flag 0x123, stop.
  const WalkPack pack = walk_pack({0x8004, 0x1002, 0x2010, 0x0123, 0x0000});
  const auto waiting = trace(pack);
  ASSERT_TRUE(waiting);
  ASSERT_EQ(waiting->waypoints.size(), 3u);
  EXPECT_EQ(std::get<step::Turn>(waiting->waypoints[0].step.value).dir, 1024);
  EXPECT_EQ(std::get<step::Walk>(waiting->waypoints[1].step.value).steps, 16);
  EXPECT_EQ(std::get<step::Wait>(waiting->waypoints[2].step.value).flag, 0x123);
  // 16 steps at speed 4 make 64 units. The turn takes frames too but leaves the walker at the
  // spot, so it adds no corner.
  EXPECT_EQ(waiting->points, (std::vector<Point>{{0, kFloor, 0}, {64, kFloor, 0}}));
  EXPECT_EQ(waiting->reach, 64);
  EXPECT_EQ(waiting->waypoints[2].x, 64);
  EXPECT_FALSE(waiting->loops);

  // With flag 0x123 set the wait word is passed without a waypoint, so the third waypoint is now
  // the stop behind it.
  const auto going_on = trace(pack, {0x123});
  ASSERT_TRUE(going_on);
  ASSERT_EQ(going_on->waypoints.size(), 3u);
  EXPECT_TRUE(is<step::Stop>(going_on->waypoints[2]));
}

TEST(WalkPath, OneTurnMakesThreePoints) {
  // 16 steps along +x, turn back to +z, 8 steps, stop.
  const auto path = trace(walk_pack({0x8004, 0x1002, 0x2010, 0x1000, 0x2008, 0x0000}));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->points, (std::vector<Point>{{0, kFloor, 0}, {64, kFloor, 0}, {64, kFloor, 32}}));
  EXPECT_TRUE(is<step::Stop>(path->waypoints.back()));
  EXPECT_EQ(path->reach, 71);  // sqrt(64² + 32²) truncated
}

TEST(WalkPath, StillWalkerStopsAfter601Frames) {
  // A word of kind 5 neither moves the walker nor advances the walk, so the trace can only end
  // through the still-frame limit, and no waypoint is made.
  const auto path = trace(walk_pack({0x5000}));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->frames, 601u);
  EXPECT_EQ(path->points, (std::vector<Point>{{0, kFloor, 0}}));
  EXPECT_TRUE(path->waypoints.empty());
}

TEST(WalkPath, RestartsAreFoundFromTheWordTheWalkWasOn) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> words;
    bool replace;
  };
  // Both 0x4000 and 0xB000 put the walk index back to 0, so the index after the step cannot tell
  // them apart; the last waypoint must name the word that caused the restart.
  for (const Case& c : {Case{"loop", {0x8004, 0x2004, 0x2004, 0x4000}, false},
                        Case{"start over", {0x8004, 0x2004, 0xB000}, true}}) {
    SCOPED_TRACE(c.name);
    const auto path = trace(walk_pack(c.words));
    ASSERT_TRUE(path);
    EXPECT_TRUE(path->loops);
    ASSERT_FALSE(path->waypoints.empty());
    EXPECT_EQ(is<step::Replace>(path->waypoints.back()), c.replace);
    EXPECT_EQ(is<step::Loop>(path->waypoints.back()), !c.replace);
  }
}

TEST(WalkPath, ActorsThatCannotWalkHaveNoPath) {
  const WalkPack pack = walk_pack({0x8004, 0x2004, 0x0000});
  // Slots 0 and 1 are the Knight and the Baby, 3 is the torch flame and 9 has no record.
  for (const std::uint32_t slot : {0u, 1u, 3u, 9u}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(trace(pack, {}, slot), std::nullopt);
  }
}

TEST(WalkPath, AWalkStillGoingEndsAtTheLimit) {
  // 0x2FFF asks for 4095 steps, more than the 3600 frames allowed, so at speed 1 the walk is cut
  // off at z 3600 with its walk word unfinished and no stop waypoint.
  const auto path = trace(walk_pack({0x8001, 0x2FFF}));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->frames, kWalkPathFrames);
  ASSERT_EQ(path->points.size(), 2u);
  EXPECT_EQ(path->points.back(), (Point{0, kFloor, 3600}));
  EXPECT_EQ(path->reach, 3600);
  EXPECT_FALSE(path->loops);
  ASSERT_EQ(path->waypoints.size(), 1u);
  EXPECT_TRUE(is<step::Walk>(path->waypoints[0]));
}

TEST(WalkPath, WordsPastTheDataSectionStop) {
  WalkPack pack = walk_pack({0x0000});
  pack.walk = 0xFFFE0;  // far past the section
  const auto path = trace(pack);
  ASSERT_TRUE(path);
  ASSERT_EQ(path->waypoints.size(), 1u);
  EXPECT_TRUE(is<step::Stop>(path->waypoints[0]));
}

TEST(WalkPathJob, ReadsThePackAndTheTablesOrSaysWhich) {
  const WalkPack pack = walk_pack({0x8004, 0x2004, 0x0000});
  const auto exe = test::scene_exe(*test::make_tables()).build();
  const Bytes garbage{1, 2, 3};
  const world::WalkRequest request{.chunk = kChunk, .pack = 4, .slot = 2, .walk = pack.walk};
  const auto run = [&](ByteSpan p, ByteSpan e, std::uint32_t slot) {
    world::WalkRequest r = request;
    r.slot = slot;
    return walk_path_job({"npc/4", p, {}, e, exe.load_address, nullptr, r});
  };

  // Each failing run spoils one input and keeps the other good, so the error code can have only
  // one cause.
  const auto bad_pack = run(garbage, exe.exe, 2);
  ASSERT_FALSE(bad_pack);
  EXPECT_EQ(bad_pack.error(), (CommandError{"NPC_BAD", "npc/4 did not parse"}));
  const auto bad_exe = run(pack.bytes, garbage, 2);
  ASSERT_FALSE(bad_exe);
  EXPECT_EQ(bad_exe.error().code, "EXE_TABLES");
  EXPECT_FALSE(bad_exe.error().message.empty());

  const auto walked = run(pack.bytes, exe.exe, 2);
  ASSERT_TRUE(walked);
  ASSERT_TRUE(walked->has_value());
  EXPECT_EQ((*walked)->points.size(), 2u);
  // Four steps at speed 4.
  EXPECT_EQ((*walked)->reach, 16);
  // An actor that cannot walk is a success holding no path, not an error.
  const auto torch = run(pack.bytes, exe.exe, 3);
  ASSERT_TRUE(torch);
  EXPECT_FALSE(torch->has_value());
}

}  // namespace
}  // namespace tw::core::scene
