#include "tw-core/house/inside/shell.hpp"

#include <gtest/gtest.h>

#include "tw-core/house/inside/fixtures_test.hpp"

namespace tw::core::house {
namespace {

using inside_test::interior_pages;

// A one-storey house of the modules given, all of wing 0.
struct Fixture {
  HouseDesign design;
  ModuleMap map;
  InsidePages pages = interior_pages();
  std::vector<OutsideDoor> doors;

  explicit Fixture(std::vector<Module> modules, std::uint8_t storeys = 1) {
    design.name = "T";
    design.storeys = storeys;
    design.wings = {Wing{{0, 0}, 1, Axis::X, std::nullopt}};
    design.inside = Inside{};
    design.inside->scale = 100;
    for (const Module& m : modules) map.emplace(m, 0);
  }

  // The storey's shell, with the counts of flat and textured quads.
  HouseMesh build(std::int8_t storey) {
    const FinishPages finish_pages(pages);
    HouseMesh mesh(finish_pages.any());
    std::vector<StoreyCells> all;
    for (const std::int8_t s : inside_storey_list(design)) all.push_back(storey_cells(design, map, s));
    const InsideGrid grid = inside_grid_of(all, design.inside->scale);
    const StoreyCells cells = storey_cells(design, map, storey);
    std::vector<InsideRoom> rooms;
    for (InsideRoom& room : inside_rooms(design, map))
      if (room.storey == storey) rooms.push_back(std::move(room));
    const auto windows = storey_window_points(design, grid, storey);
    StoreyShell shell{&design, grid, storey, &cells, doors, rooms, windows, {}};
    auto r = add_storey_shell(mesh, shell, finish_pages);
    EXPECT_TRUE(r.has_value()) << r.error().message;
    return mesh;
  }
};

std::size_t count_colour(const HouseMesh& mesh, Rgb colour, bool textured) {
  std::size_t n = 0;
  for (const auto& p : mesh.polygons)
    if (p.tile.has_value() == textured && p.prim.rgb[0] == colour) ++n;
  return n;
}

TEST(InsideShell, OneModuleRoom) {
  Fixture f({{0, 0}});
  const HouseMesh mesh = f.build(0);
  EXPECT_EQ(mesh.polygons.size(), 4u + 24u);
  EXPECT_EQ(count_colour(mesh, {128, 128, 128}, true), 4u);  // floors
  EXPECT_EQ(count_colour(mesh, {100, 100, 100}, true), 12u);  // north and south bands
  EXPECT_EQ(count_colour(mesh, {110, 110, 110}, true), 12u);
  EXPECT_EQ(count_colour(mesh, kBlackTop, false), 0u);
  for (const auto& p : mesh.polygons) EXPECT_EQ(p.prim.code, 0x2C);  // flat: unlit room
}

TEST(InsideShell, LitRoomsAndTwoPages) {
  // Window light: every textured face Gouraud shaded; the rug's floor on
  // chunk 324's page and the plaster walls on chunk 330's.
  Fixture f({{0, 0}});
  f.design.walls = {WallSet{0, {0, 0}, Side::North, WallKind::Window}};
  f.design.inside->rooms = {RoomSet{0, {0, 0}, "", "rug-red", "plaster", Tint{}, true, std::nullopt}};
  const HouseMesh mesh = f.build(0);
  ASSERT_EQ(mesh.polygons.size(), 28u);
  for (const auto& p : mesh.polygons) EXPECT_EQ(p.prim.code, 0x3C);
  ASSERT_EQ(mesh.tiles.size(), 2u);
  EXPECT_EQ(mesh.tiles[0].w, 64);  // the rug
  EXPECT_EQ(mesh.tiles[1].h, 64);  // plaster
}

TEST(InsideShell, InnerWallsAndDoors) {
  // Two modules along x; a wall along z at half-module (2, 0) parts [1, 0]
  // from [2, 0].
  for (const bool door : {false, true}) {
    Fixture f({{0, 0}, {1, 0}});
    f.design.inside->walls = {InnerWall{0, {2, 0}, Axis::Z, door}};
    f.design.inside->walls.push_back(InnerWall{0, {2, 1}, Axis::Z, door});
    const HouseMesh mesh = f.build(0);
    // Outer faces: 4 north + 4 south + 2 west + 2 east = 12 × 3 bands.
    const std::size_t inner_bands = door ? 0 : 4 * 2;
    EXPECT_EQ(mesh.polygons.size(), 8u + 36u + inner_bands + (door ? 0u : 4u)) << door;
    EXPECT_EQ(count_colour(mesh, kBlackTop, false), door ? 0u : 4u);
  }

  // A front door on the north of module (0, 0): its two cells get band 2
  // and a dark panel; upstairs the wall is whole.
  Fixture f({{0, 0}}, 2);
  f.design.walls = {WallSet{0, {0, 0}, Side::North, WallKind::Door}};
  f.doors = design_outside_doors(f.design, f.map);
  ASSERT_EQ(f.doors.size(), 1u);
  const HouseMesh ground = f.build(0);
  EXPECT_EQ(count_colour(ground, kDarkPanel, false), 2u);
  EXPECT_EQ(ground.polygons.size(), 4u + 6u * 3 + 2u * 2);
  const HouseMesh upper = f.build(1);
  EXPECT_EQ(upper.polygons.size(), 4u + 24u);
}

TEST(InsideShell, StairsAndLadder) {
  EXPECT_EQ(stair_cuts(0, 128, 1), (std::array<std::int16_t, 5>{0, 32, 64, 96, 128}));
  EXPECT_EQ(stair_cuts(0, 192, 1), (std::array<std::int16_t, 5>{0, 48, 96, 144, 192}));
  EXPECT_EQ(stair_cuts(500, 128, -1), (std::array<std::int16_t, 5>{500, 468, 436, 404, 372}));

  const Tint custom{CustomTint{{200, 100, 50}}};
  EXPECT_EQ(ladder_colour(&custom), (Rgb{175, 60, 17}));
  EXPECT_EQ(ladder_colour(nullptr), (Rgb{73, 51, 31}));
  const Tint warm{WarmTint{}};
  EXPECT_EQ(ladder_colour(&warm), (Rgb{122, 73, 34}));

  Fixture f({{0, 0}, {0, 1}}, 2);
  f.design.inside->stairs = {Stair{0, {0, 1}, Side::South}};
  const HouseMesh ground = f.build(0);
  // 8 floors, 8 outer faces... plus 4 treads and 4 risers.
  std::size_t risers = count_colour(ground, tinted_vertex_rgb({128, 128, 128}, kRiserLight, {1, 1, 1}), true);
  EXPECT_EQ(risers, 4u);
  // Rises south from foot (0, 1): the footprint covers half-modules (0, 0)
  // and (0, 1), x 32..96 and z 32..160; the lowest tread at the north end.
  const auto& first_tread = ground.polygons[ground.polygons.size() - 8];
  const auto& v = ground.vertices[first_tread.prim.idx[0]];
  EXPECT_EQ(v[1], -48);
  EXPECT_EQ(v[2], 160);
  const HouseMesh upper = f.build(1);
  EXPECT_EQ(count_colour(upper, kDarkPanel, false), 1u);

  Fixture c({{0, 0}});
  c.design.inside->cellar = Cellar{{{0, 0, 1, 1}}, Hatch{{0, 0}, Side::North}};
  c.design.inside->rooms = {RoomSet{-1, {0, 0}, "", "earth", "panels-dark", custom, false, std::nullopt}};
  const HouseMesh cellar = c.build(-1);
  EXPECT_EQ(count_colour(cellar, {175, 60, 17}, false), 7u);
}

TEST(InsideShell, FinishFailures) {
  Fixture f({{0, 0}});
  f.design.inside->rooms = {RoomSet{0, {0, 0}, "", "rug-red", "nope", Tint{}, false, std::nullopt}};
  const FinishPages pages(f.pages);
  HouseMesh mesh(pages.any());
  const StoreyCells cells = storey_cells(f.design, f.map, 0);
  const auto rooms = inside_rooms(f.design, f.map);
  StoreyShell shell{&f.design, inside_grid_of(std::vector{cells}, 100), 0, &cells, {}, rooms, {}, {}};
  auto r = add_storey_shell(mesh, shell, pages);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "ROOM_FINISH");
  EXPECT_EQ(r.error().message, "No finish nope.");

  f.design.inside->rooms[0].walls = "plaster";
  InsidePages only324;
  only324.emplace(324, f.pages.at(324));
  const FinishPages few(only324);
  HouseMesh mesh2(few.any());
  r = add_storey_shell(mesh2, shell, few);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "INSIDE_FINISH");
  EXPECT_EQ(r.error().message, "Finish \u201cplaster\u201d isn't on chunk 330's page.");
}

}  // namespace
}  // namespace tw::core::house
