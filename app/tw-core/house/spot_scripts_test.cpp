#include "tw-core/house/spot_scripts.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/chunks.hpp"

namespace tw::core::house {
namespace {

using world::WalkPoint;

TEST(SpotScripts, EachPresetWritesItsScript) {
  struct Case {
    SpotPreset preset;
    std::string text;
    bool builds = true;  // a flag past the game's count is written but refused
  };
  const Case cases[] = {
      {BedPreset{{-40, 96}, std::nullopt},
       "say3 \"A soft bed.{nl}Do you want to{nl}get some rest?\"\nif yes {\n  say \"Goodnight, $A.\"\n"
       "  inn chunk/326 x:-40 z:96 f:10\n}\n"},
      {BedPreset{{8, 8}, 1400}, "say3 \"A soft bed.{nl}Do you want to{nl}get some rest?\"\nif yes {\n"
                                "  say \"Goodnight, $A.\"\n  inn chunk/1400 x:8 z:8 f:10\n}\n"},
      {SignPreset{R"(Say "hi" \ bye)"}, "say \"Say \\\"hi\\\" \\\\ bye\"\n"},
      {ChestPreset{12, 0x1A}, "say \"Searching the chest...\"\nchest flag:0x01A item:12\n"},
      {ChestPreset{3, 0x2345}, "say \"Searching the chest...\"\nchest flag:0x2345 item:3\n", false},
      {ShopPreset{4, "Welcome!"}, "say \"Welcome!\"\nshop 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(furniture_action_script(c.preset, 326), c.text);
    if (!c.builds) continue;
    auto program = build_spot_script(c.preset, 326);
    ASSERT_TRUE(program.has_value()) << program.error().code << ": " << program.error().message;
    EXPECT_FALSE(program->empty());
  }
  EXPECT_EQ(spot_preset_label(ShopPreset{}), "Shop");
  EXPECT_EQ(quote_script_text("é\"\\n"), "\"é\\\"\\\\n\"");
}

TEST(SpotScripts, PresetsThatCantWorkAreRefused) {
  struct Case {
    SpotPreset preset;
    const char* code;
  };
  const Case cases[] = {
      {SignPreset{" \n\t "}, "SPOT_EMPTY_LINE"},
      {ShopPreset{1, ""}, "SPOT_EMPTY_LINE"},
      {SignPreset{"{nope}"}, "TEXT_BAD_CODE"},
      {ChestPreset{1, 0x0F8}, "SPOT_CHEST_FLAG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto r = build_spot_script(c.preset, 12);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
  }
  EXPECT_EQ(build_spot_script(ChestPreset{1, 0x0F8}, 12).error().message,
            "Flag 0x0F8 never sets, so the chest would give its item every time. Pick a free flag.");
  EXPECT_EQ(build_spot_script(SignPreset{""}, 12).error().message, "A sign or a shop needs a line to show.");
  // The game has no flag at or past its flag count: such a chest would
  // never be marked opened either.
  const auto past = build_spot_script(ChestPreset{1, 512}, 12);
  ASSERT_FALSE(past.has_value());
  EXPECT_EQ(past.error().code, "SPOT_CHEST_FLAG");
  EXPECT_EQ(past.error().message,
            "Flag 0x200 is past the game's 512 story flags, so the chest would give its item every time. Pick a free "
            "flag.");
  EXPECT_TRUE(build_spot_script(ChestPreset{1, 511}, 12).has_value());
  // Flag 0 is the interior checks' to catch, not the script's.
  EXPECT_TRUE(build_spot_script(ChestPreset{1, 0}, 12).has_value());
}

world::WalkMap floor_map(std::uint32_t c0, std::uint32_t r0, std::uint32_t c1, std::uint32_t r1) {
  // No floor (0) but a block of floor at -100.
  return world::build_walk_map_from_heights(12, testing::height_layer(0, c0, r0, c1, r1, -100), {});
}

TEST(SpotScripts, TheKnightStandsOnTheNearestFloorPoint) {
  const world::WalkMap all = floor_map(0, 0, 128, 128);
  const auto near = find_free_spot_near(all, 5, 7);
  ASSERT_TRUE(near.has_value());
  EXPECT_EQ(*near, (FloorSpot{{0, 0}, static_cast<std::uint16_t>(-100)}));
  EXPECT_FALSE(find_free_spot_near(floor_map(0, 0, 0, 0), 0, 0).has_value());

  // Floor from column 80 on: the first standable lattice point along z = 0.
  const world::WalkMap east = floor_map(80, 0, 128, 128);
  std::int32_t first = -2048;
  while (!world::can_stand_at(east, first, 0)) first += 16;
  ASSERT_GE(first, 80 * 32 - 2048);
  // Exactly the reach away is too far; one unit closer is near enough.
  EXPECT_FALSE(find_free_spot_near(east, first - kSpotReach, 0).has_value());
  const auto edge = find_free_spot_near(east, first - kSpotReach + 1, 0);
  ASSERT_TRUE(edge.has_value());
  EXPECT_EQ(edge->at, (WalkPoint{static_cast<std::int16_t>(first), 0}));

  // Two by two walk cells of floor from column and row 64: the only
  // standable lattice point is (32, 32). Off the axes the reach is a squared
  // distance of at most 12543: 80² + 78² = 12484 is near enough, 80² + 79² =
  // 12641 is not.
  const world::WalkMap lone = floor_map(64, 64, 66, 66);
  const auto diagonal = find_free_spot_near(lone, 32 - 80, 32 - 78);
  ASSERT_TRUE(diagonal.has_value());
  EXPECT_EQ(diagonal->at, (WalkPoint{32, 32}));
  EXPECT_FALSE(find_free_spot_near(lone, 32 - 80, 32 - 79).has_value());
}

TEST(SpotScripts, ABedWakesTheKnightInFrontOfIt) {
  const world::WalkMap all = floor_map(0, 0, 128, 128);
  struct Case {
    std::uint16_t facing;
    WalkPoint wake;
  };
  const Case cases[] = {{0, {0, 64}}, {1024, {64, 0}}, {2048, {0, -64}}, {3072, {-64, 0}}, {512, {48, 48}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing);
    EXPECT_EQ(spot_in_front_of(all, 0, 0, c.facing), c.wake);
  }
  // With no floor ahead (rows from 64 on, z >= 0), the candidate nearest the
  // target wins even behind the bed; the nearer to the bed among equals.
  const world::WalkMap north = floor_map(0, 64, 128, 128);
  const auto behind = spot_in_front_of(north, 0, 40, 2048);
  ASSERT_TRUE(behind.has_value());
  EXPECT_EQ(behind->x, 0);
  std::int16_t lowest = 2047;
  for (std::int16_t z = -80; z <= 160; z += 16) {
    if (world::can_stand_at(north, 0, z) && z < lowest) lowest = z;
  }
  EXPECT_EQ(behind->z, lowest);
  EXPECT_FALSE(spot_in_front_of(floor_map(0, 0, 0, 0), 0, 0, 0).has_value());
}

}  // namespace
}  // namespace tw::core::house
