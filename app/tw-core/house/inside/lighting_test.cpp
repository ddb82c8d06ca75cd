/*
 * Pins down the numbers of the inside grid and of the light rules, using small hand-made designs
 * and one-quad props. The cases go from grid origin and step, through single vertex colours, to
 * whole props, lamps and window points. Expected values are mostly worked out by hand, so a
 * changed constant or rounding rule shows up here.
 */
#include "tw-core/house/inside/lighting.hpp"

#include <gtest/gtest.h>

#include "tw-core/house/inside/fixtures_test.hpp"
#include "tw-core/house/inside/grid.hpp"

namespace tw::core::house {
namespace {

TEST(InsideGrid, OriginAndStep) {
  EXPECT_EQ(inside_grid_of({}, 150), (InsideGrid{0, 0, 3}));
  const std::vector<StoreyCells> storeys{{{-3, 7}, {5, 2}}, {}};
  // The least x and the least z are taken separately, -3 from one cell and 2 from the other, so
  // the origin need not be a cell of the storey.
  EXPECT_EQ(inside_grid_of(storeys, 100), (InsideGrid{-3, 2, 2}));
  const struct {
    std::uint8_t scale;
    std::int32_t step;
  } steps[] = {{100, 2}, {150, 3}, {200, 4}, {255, 5}, {99, 2}, {149, 2}, {0, 2}};
  for (const auto& c : steps) EXPECT_EQ(inside_step(c.scale), c.step) << int{c.scale};

  HouseDesign d;
  d.storeys = 1;
  d.wings = {Wing{{3, 2}, 1, Axis::X, std::nullopt}};
  d.inside = Inside{};
  d.inside->cellar = Cellar{{{1, 1, 1, 1}}, std::nullopt};
  const ModuleMap map = map_wing_modules(d);
  // Module (1, 1) starts at half-module (2, 2), which lies below the wing's (6, 4), so the cellar
  // moves the origin until it is reset.
  EXPECT_EQ(inside_cell_origin(d, map), (InsideGrid{2, 2, 3}));  // the cellar's module (1, 1)
  d.inside->cellar.reset();
  EXPECT_EQ(inside_cell_origin(d, map), (InsideGrid{6, 4, 3}));
  // With no storeys and no cellar the origin falls back to zero, but the step still follows the
  // scale.
  d.storeys = 0;
  EXPECT_EQ(inside_cell_origin(d, map), (InsideGrid{0, 0, 3}));
}

TEST(InsideLighting, TintedColours) {
  // 128 * 0.8 is 102.4, rounded down to 102; in the third case 250 * 1.3 is 325, held to 255.
  EXPECT_EQ(tinted_vertex_rgb({128, 128, 128}, 0.8f, {1, 1, 1}), (Rgb{102, 102, 102}));
  EXPECT_EQ(tinted_vertex_rgb({84, 84, 88}, 1.0f, {1, 1, 1}), (Rgb{84, 84, 88}));
  EXPECT_EQ(tinted_vertex_rgb({250, 10, 10}, 1.0f, {1.3f, 1, 1}), (Rgb{255, 10, 10}));

  RoomLight day;
  EXPECT_EQ(interior_vertex_light(day, 40, 40, 1.0f), (Rgb{128, 128, 128}));
  EXPECT_EQ(interior_vertex_light(day, 40, 40, kNorthSouthWallLight), (Rgb{100, 100, 100}));
  EXPECT_EQ(interior_vertex_light(day, 40, 40, kEastWestWallLight), (Rgb{110, 110, 110}));
}

TEST(InsideLighting, WindowAndLampTerms) {
  RoomLight light;
  light.k = 2;
  light.window_light = true;
  light.windows = {{0, 0}};
  const struct {
    std::int32_t distance;
    // For k 2 the fade runs from 128 to 384 units, so 100 and 400 lie on the flat ends and 320 is
    // three quarters of the way down.
    float factor;
  } windows[] = {{100, 1.15f}, {400, 0.8f}, {320, 0.8875f}};
  for (const auto& c : windows) {
    const Rgb want = tinted_vertex_rgb({128, 128, 128}, c.factor * 0.78f, {1, 1, 1});
    EXPECT_EQ(interior_vertex_light(light, c.distance, 0, 0.78f), want) << c.distance;
  }

  RoomLight lamp;
  lamp.k = 2;
  lamp.tint = {100, 100, 100};
  lamp.lamps = {{200, 200}};
  EXPECT_EQ(interior_vertex_light(lamp, 200, 200, 1.0f), (Rgb{130, 112, 90}));  // 1.3, 1.12, 0.9
  // 384 units is 192 * k, the very end of the lamp's reach, where the plain tint must come back.
  EXPECT_EQ(interior_vertex_light(lamp, 200 + 384, 200, 1.0f), (Rgb{100, 100, 100}));
}

TEST(InsideLighting, PiecesTakeTheirRoomsLight) {
  RoomLight warm;
  warm.tint = tint_light(Tint{WarmTint{}});
  warm.named = true;
  kit::Prefab p = inside_test::quad_prop(1, 1, 128);
  p.prims[0].prim.rgb[1][0] = 200;
  recolour_piece(p, warm, {64, 64});
  // A corner of 128 turns into the warm tint itself, while the 200 set above becomes 200 * 140 /
  // 128 = 218.75, so 219.
  EXPECT_EQ(p.prims[0].prim.rgb[0], (Rgb{140, 120, 96}));
  EXPECT_EQ(p.prims[0].prim.rgb[1][0], 219);

  // Lamps: only lit fires whose prop is loaded.
  Inside inside;
  inside.scale = 100;
  // The first piece alone qualifies. The others fail one condition each: not lit, not a fire, no
  // prop loaded, and another storey.
  inside.furniture = {Furniture{0, "hearth", {4, 4}, 0, std::nullopt, true},
                      Furniture{0, "hearth", {8, 8}, 0, std::nullopt, false},
                      Furniture{0, "table-long", {2, 2}, 0, std::nullopt, true},
                      Furniture{0, "fireplace", {2, 2}, 1, std::nullopt, true},
                      Furniture{1, "hearth", {2, 2}, 0, std::nullopt, true}};
  InsideProps props;
  props.emplace("hearth", inside_test::quad_prop(2, 4, 128));
  props.emplace("table-long", inside_test::quad_prop(2, 2, 128));
  const InsideGrid grid{1, 1, 2};
  const auto lamps = storey_lamps(inside, grid, props, 0);
  ASSERT_EQ(lamps.size(), 1u);
  // Corner 32 (4 - 2) + 32, plus half the footprint.
  EXPECT_EQ(lamps[0].at.x, 32.0f * 2 + 16 * 2 + 32);
  EXPECT_EQ(lamps[0].at.z, 32.0f * 2 + 16 * 4 + 32);
  // From the centre rule with k 2: (4 + 1) / 2 = 2 along x and (4 + 2) / 2 = 3 along z.
  EXPECT_EQ(lamps[0].cell, (HalfModule{2, 3}));
  EXPECT_EQ(prop_extent(props.at("hearth"), 1), (PieceExtent{4, 2}));
}

TEST(InsideLighting, WindowPoints) {
  HouseDesign d;
  d.storeys = 2;
  // The door on the ground storey must give no point, and the West window must show up on the
  // upper storey alone.
  d.walls = {WallSet{0, {3, 4}, Side::North, WallKind::Window}, WallSet{1, {3, 4}, Side::West, WallKind::Window},
             WallSet{0, {3, 4}, Side::East, WallKind::Door}};
  const InsideGrid grid{6, 8, 2};
  const auto ground = storey_window_points(d, grid, 0);
  ASSERT_EQ(ground.size(), 1u);
  // Cells A (6, 9) and B (7, 9): first cells (1, 3) and (3, 3).
  EXPECT_EQ(ground[0].x, 16.0f * (1 + 3 + 2));
  EXPECT_EQ(ground[0].z, 32.0f * (3 + 2));
  const auto upper = storey_window_points(d, grid, 1);
  ASSERT_EQ(upper.size(), 1u);
  // A West window sits on the near edge of its first column, so k is not added.
  EXPECT_EQ(upper[0].x, 32.0f * 1);
  EXPECT_TRUE(storey_window_points(d, grid, -1).empty());
}

}  // namespace
}  // namespace tw::core::house
