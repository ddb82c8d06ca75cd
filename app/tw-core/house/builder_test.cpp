// The house mesh builder and its parts on a synthetic page: walls by corner
// and window kind, roof faces and gable ends, crack closing, the frame
// shift, footprint and doors, the vertex limit, the budget, and every
// preset's counts against golden numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tw-core/house/builder.hpp"
#include "tw-core/house/cracks.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/house/synthetic_page_test.hpp"
#include "tw-core/house/walls.hpp"
#include "tw-core/kit/place.hpp"

namespace tw::core::house {
namespace {

using page_test::synthetic_pages;

HouseDesign one_wing(std::uint8_t length, Axis along = Axis::X, std::uint8_t storeys = 1) {
  HouseDesign d;
  d.name = "Test";
  d.storeys = storeys;
  d.wings = {Wing{{0, 0}, length, along, {}}};
  return d;
}

// The builder's lookups for one design, kept together for the part tests.
struct Frame {
  explicit Frame(const HouseDesign& d)
      : design(d), map(map_wing_modules(design)), grid(map), roof(*plan_roof(design, grid)),
        settings(wall_setting_map(design)), mesh(pages.style) {
    paints = *resolve_house_paints(mesh, design, **find_house_style(design.style), pages);
    frame = make_house_frame(design, grid, roof, settings, paints);
  }
  HouseDesign design;
  ModuleMap map;
  ModuleGrid grid;
  RoofPlan roof;
  WallSettings settings;
  StylePages pages = synthetic_pages();
  HouseMesh mesh;
  HousePaints paints;
  HouseFrame frame;
};

// The rectangle of the tile a polygon shows, found back from its pixels by
// the style's references (the synthetic page's texels differ by place).
TEST(HouseWalls, CornersChooseTheBandTexture) {
  Frame f(one_wing(3));
  const StyleDef& log = *f.paints.style;
  std::vector<OutsideDoor> doors;
  // South side of (0, 0): its left end (west) turns the wing's corner, its
  // right end runs on into (1, 0): corner_one, mirrored.
  ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {0, 0}, Side::South, doors));
  // South of (1, 0): both ends run on: plain. South of (2, 0): right end at
  // the corner: corner_one, not mirrored. West of (0, 0): the wing is two
  // deep, so its left end (south) is a corner and its right end runs on.
  ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {1, 0}, Side::South, doors));
  ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {2, 0}, Side::South, doors));
  // The side between two modules of the wing has no wall.
  ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {0, 0}, Side::North, doors));
  ASSERT_EQ(f.mesh.polygons.size(), 9u);  // two bands and the top course, three times
  EXPECT_TRUE(doors.empty());

  auto tile_of = [&](std::size_t polygon) { return f.mesh.tiles[*f.mesh.polygons[polygon].tile]; };
  HouseMesh probe(f.pages.style);
  auto cut = [&](const TextureRef& ref) { return probe.tiles[cut_ref_tile(probe, ref, f.paints)->number]; };
  EXPECT_EQ(tile_of(0), cut(*log.ground_bands[0].corner_one));
  EXPECT_EQ(tile_of(2), cut(log.top_courses[0].texture));
  EXPECT_EQ(tile_of(3), cut(log.ground_bands[0].plain));
  EXPECT_EQ(tile_of(6), cut(*log.ground_bands[0].corner_one));
  // Mirrored: the left end of the band's first row maps to the tile's last
  // column.
  const auto& first = f.mesh.polygons[0].prim;
  const auto& third_module = f.mesh.polygons[6].prim;
  EXPECT_EQ(first.uv[0][0], 63);
  EXPECT_EQ(third_module.uv[0][0], 0);
  // Heights 0-64, 64-128 and the course 128-160.
  EXPECT_EQ(f.mesh.vertices[first.idx[0]][1], -64);
  EXPECT_EQ(f.mesh.vertices[f.mesh.polygons[2].prim.idx[0]][1], -160);
}

TEST(HouseWalls, WindowsAndDoors) {
  struct Case {
    const char* name;
    const char* style;
    WallKind kind;
    std::uint8_t storey;
    std::size_t polygons;  // on the south side of module (1, 0), storeys 2
    std::size_t doors;
  };
  const std::vector<Case> cases = {
      // Whole-band window: the second band shows the window picture; two
      // storeys of two bands and the course.
      {"log window", "log-village", WallKind::Window, 0, 5, 0},
      // Cut-out window in the upper 96-high band: four frame pieces and five
      // reveal quads in place of one band.
      {"half-timber window upstairs", "timber-trisken", WallKind::Window, 1, 13, 0},
      // Pasted window: one polygon with the picture in its tile.
      {"plaster window", "plaster-claria", WallKind::Window, 0, 6, 0},
      // Doorway: five wall pieces, twice back and jambs, soffit, threshold.
      {"door", "log-village", WallKind::Door, 0, 5 + 6 + 2 + 3, 1},
      // A door upstairs is built as logs.
      {"door upstairs", "log-village", WallKind::Door, 1, 5, 0},
  };
  for (const auto& c : cases) {
    HouseDesign d = one_wing(3, Axis::X, 2);
    d.style = c.style;
    const StyleDef& s = **find_house_style(c.style);
    d.colours = Colours{retail_paint(std::string(s.roof_swatches[0].key)), retail_paint(std::string(s.trim_swatches[0].key)),
                        retail_paint(std::string(s.wall_swatches[0].key))};
    d.walls = {WallSet{c.storey, {1, 0}, Side::South, c.kind}};
    Frame f(d);
    std::vector<OutsideDoor> doors;
    ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {1, 0}, Side::South, doors)) << c.name;
    EXPECT_EQ(f.mesh.polygons.size(), c.polygons) << c.name;
    EXPECT_EQ(doors.size(), c.doors) << c.name;
  }
}

TEST(HouseWalls, LowerNeighbourClipsTheTallerWall) {
  // A one-storey wing north of a two-storey one: the taller wing's north
  // side starts at storey 1, clipped along the lower roof; the lower wing's
  // south side has none.
  HouseDesign d;
  d.name = "Two heights";
  d.storeys = 2;
  d.wings = {Wing{{0, 0}, 2, Axis::X, {}}, Wing{{0, 2}, 2, Axis::X, 1}};
  Frame f(d);
  std::vector<OutsideDoor> doors;
  ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {0, 2}, Side::South, doors));
  EXPECT_TRUE(f.mesh.polygons.empty());
  ASSERT_TRUE(build_side_walls(f.mesh, f.frame, {0, 1}, Side::North, doors));
  ASSERT_FALSE(f.mesh.polygons.empty());
  for (const auto& p : f.mesh.polygons) {
    for (int i = 0; i < p.prim.n; ++i) EXPECT_LE(f.mesh.vertices[p.prim.idx[i]][1], -128);
  }
}

TEST(HouseRoof, GableAndHipFaces) {
  Frame f(one_wing(3));
  for (const auto& [m, entry] : f.roof) ASSERT_TRUE(build_roof_faces(f.mesh, f.frame, m, entry));
  ASSERT_EQ(f.mesh.polygons.size(), 6u);
  // Plan order: (0, 0), (0, 1), (1, 0), ... (0, 0) slopes south, corners
  // c2, c3, c0, c1 with the eave 160 and the ridge 224.
  const auto& south = f.mesh.polygons[0].prim;
  EXPECT_EQ(south.rgb[0][0], 150);
  EXPECT_EQ(f.mesh.vertices[south.idx[0]], (Vertex16{0, -224, 128}));
  EXPECT_EQ(f.mesh.vertices[south.idx[1]], (Vertex16{128, -224, 128}));
  EXPECT_EQ(f.mesh.vertices[south.idx[2]], (Vertex16{0, -160, 0}));
  EXPECT_EQ(f.mesh.vertices[south.idx[3]], (Vertex16{128, -160, 0}));
  EXPECT_EQ(south.uv[0][1], 0);
  EXPECT_EQ(south.uv[2][1], 63);
  EXPECT_EQ(f.mesh.polygons[1].prim.rgb[0][0], 100);

  f.mesh.polygons.clear();
  for (const auto& [m, entry] : f.roof) ASSERT_TRUE(build_gable_ends(f.mesh, f.frame, m, entry));
  std::vector<std::uint8_t> shades;
  for (const auto& p : f.mesh.polygons) shades.push_back(p.prim.rgb[0][0]);
  EXPECT_EQ(shades, (std::vector<std::uint8_t>{110, 110, 72, 72}));

  HouseDesign hip = one_wing(3);
  hip.roof = RoofShape::Hip;
  Frame h(hip);
  EXPECT_EQ(h.roof.at({0, 0}).heights, (std::array<std::int32_t, 4>{0, 0, 0, 64}));
  for (const auto& [m, entry] : h.roof) ASSERT_TRUE(build_gable_ends(h.mesh, h.frame, m, entry));
  EXPECT_TRUE(h.mesh.polygons.empty());
}

TEST(HouseRoof, UvStaysInTheTile) {
  const RoofPlane plane{0, 0, 1, Side::South, 1};
  for (std::int32_t z = -4096; z <= 4096; z += 512) {
    const auto uv = roof_uv(300, z, {0, 0}, plane, 64, 63);
    EXPECT_LE(uv[0], 63);
  }
  EXPECT_EQ(roof_uv(0, 4096 * 8, {0, 0}, plane, 64, 255)[1], 255);
}

TEST(HouseCracks, EdgeTolerance) {
  struct Case {
    const char* name;
    Vertex16 b, c;
    bool on;
  };
  const std::vector<Case> cases = {
      {"0.74 units off", {0, 64, 100}, {0, 6, 8}, true},
      {"0.76 units off", {0, 12, 35}, {0, 4, 14}, false},
      {"0.8 units off", {0, 30, 40}, {0, 1, 0}, false},
      {"on the line", {0, 30, 40}, {0, 15, 20}, true},
      {"past the end", {0, 30, 40}, {0, 60, 80}, false},
  };
  for (const auto& c : cases) {
    const std::vector<Vertex16> vertices = {{0, 0, 0}, c.b, c.c};
    const std::vector<std::uint16_t> candidates = {0, 1, 2};
    EXPECT_EQ(vertices_on_edge(candidates, vertices, 0, 1).size(), c.on ? 1u : 0u) << c.name;
  }
}

TEST(HouseCracks, SplitQuadBecomesAFan) {
  // A band quad whose neighbour along the wall stops at half height.
  std::vector<Vertex16> v = {{0, 0, 0}, {128, 0, 0}, {0, 64, 0}, {128, 64, 0}, {128, 32, 0}, {256, 0, 0},
                             {256, 32, 0}, {256, 64, 0}};
  kit::PrefabPrim band;
  band.tile = 0;
  band.prim = {7, 0x3C, 4, {0, 1, 2, 3}, {}, {}, 0, 0};
  band.prim.uv = {{{0, 0}, {63, 0}, {0, 31}, {63, 31}}};
  band.prim.rgb = {{{88, 88, 88}, {88, 88, 88}, {88, 88, 88}, {88, 88, 88}}};
  kit::PrefabPrim low = band, high = band;
  low.prim.idx = {1, 5, 4, 6};
  high.prim.idx = {4, 6, 3, 7};
  const std::vector<kit::PrefabPrim> polys = {band, low, high};
  const auto out = close_cracks(v, polys);
  ASSERT_EQ(out.size(), 5u);  // the band as three triangles, the other two kept
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].prim.n, 3);
    EXPECT_EQ(out[i].prim.code, 0x34);
    EXPECT_EQ(out[i].prim.list, 5);
  }
  bool found = false;
  for (int i = 0; i < 3; ++i) {
    for (int c = 0; c < 3; ++c) {
      if (out[i].prim.idx[c] == 4) {
        found = true;
        EXPECT_EQ(out[i].prim.uv[c], (std::array<std::uint8_t, 2>{63, 16}));  // halfway, 15.5 rounded up
        EXPECT_EQ(out[i].prim.rgb[c], (std::array<std::uint8_t, 3>{88, 88, 88}));
      }
    }
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(out[3], low);
  EXPECT_EQ(out[4], high);
  // Without T-junctions the list comes back as it was.
  const std::vector<kit::PrefabPrim> plain = {low, high};
  EXPECT_EQ(close_cracks(v, plain), plain);
}

TEST(HouseBuilder, FrameFootprintAndDoors) {
  // A porch south of row 0 makes the plan start at row -1: the house moves
  // 128 north and the grid gains four empty rows on the south.
  HouseDesign d = one_wing(2);
  d.walls = {WallSet{0, {1, 0}, Side::South, WallKind::Window}, WallSet{0, {1, 0}, Side::South, WallKind::Door},
             WallSet{1, {0, 0}, Side::South, WallKind::Door}};
  d.extras = {Extra{ExtraKind::Porch, 0, {1, 0}, Side::South}};
  d.chimneys = {{0, 1}, {9, 9}};
  auto built = build_house_mesh(d, synthetic_pages());
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->area, (kit::CellRect{0, 0, 7, 11}));
  EXPECT_EQ(built->category, "My houses");
  EXPECT_EQ(built->source_chunk, 78u);
  std::int16_t min_z = 32767;
  for (const auto& v : built->pool) min_z = std::min(min_z, v[2]);
  EXPECT_EQ(min_z, 128 - 64);  // the porch roof reaches 64 units out
  auto blocked = [&](int c, int r) { return built->heights[static_cast<std::size_t>(c + 8 * r)].is_blocked(); };
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_FALSE(blocked(c, r)) << c << "," << r;
  }
  // The door's module (1, 0) opens the two middle cells of its south row.
  for (int c = 0; c < 8; ++c) EXPECT_EQ(blocked(c, 4), !(c == 5 || c == 6)) << c;
  for (int r = 5; r < 12; ++r) {
    for (int c = 0; c < 8; ++c) EXPECT_TRUE(blocked(c, r)) << c << "," << r;
  }

  auto budget = compute_house_budget(d, *built, synthetic_pages());
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->cells, 64u - 2u);
  EXPECT_EQ(budget->w, 8u);
  EXPECT_EQ(budget->h, 12u);
  EXPECT_EQ(budget->house, budget->polygons);
  EXPECT_EQ(budget->yard, 0u);
  EXPECT_EQ(budget->height, 224 + 32);  // the chimney's top: eave 160, pitch 64, 32
  EXPECT_EQ(budget->palettes, 0u);
}

TEST(HouseBuilder, Refusals) {
  struct Case {
    const char* name;
    HouseDesign design;
    EditError error;
  };
  HouseDesign misspelt = one_wing(2);
  misspelt.style = "Log-village";
  HouseDesign colour = one_wing(2);
  colour.colours.roof = retail_paint("green");
  HouseDesign custom15 = one_wing(2);
  custom15.colours.walls = custom_paint(std::vector<std::uint16_t>(15, 3));
  // Balconies on every upper storey of every outside side: far more than
  // 65,535 distinct corners, though the kit's polygon budget is not asked.
  HouseDesign tall = one_wing(8, Axis::X, 255);
  for (std::uint8_t t = 1; t < 255; ++t) {
    for (std::uint8_t x = 0; x < 8; ++x) {
      tall.extras.push_back(Extra{ExtraKind::Balcony, t, {x, 0}, Side::South});
      tall.extras.push_back(Extra{ExtraKind::Balcony, t, {x, 1}, Side::North});
    }
  }
  const std::vector<Case> cases = {
      {"misspelt style", misspelt, {"STYLE", "Unknown style \u201cLog-village\u201d."}},
      {"colour the style lacks", colour, {"HOUSE_PALETTE", "No retail roof colour \u201cgreen\u201d in the Log house style."}},
      {"custom colour of 15", custom15, {"HOUSE_PALETTE", "A palette of your own has 16 colours."}},
      {"too many vertices", tall, {"HOUSE_SIZE", "The house has too many vertices."}},
  };
  for (const auto& c : cases) {
    auto built = build_house_mesh(c.design, synthetic_pages());
    ASSERT_FALSE(built) << c.name;
    EXPECT_EQ(built.error(), c.error) << c.name;
  }
  // A page without palettes fails the first cut.
  auto pages = synthetic_pages();
  pages.style.clut.reset();
  auto bare = build_house_mesh(one_wing(2), pages);
  ASSERT_FALSE(bare);
  EXPECT_EQ(bare.error(), (EditError{"HOUSE_TEXTURE", "The page has no palettes."}));
}

TEST(HouseBuilder, CustomColoursAndBudget) {
  HouseDesign d = one_wing(2);
  d.colours.roof = custom_paint(std::vector<std::uint16_t>(16, 0x1F));
  auto built = build_house_mesh(d, synthetic_pages());
  ASSERT_TRUE(built) << built.error().message;
  // Roof tiles carry the custom colours; the chimney word is the first roof
  // swatch's.
  bool custom_roof = false;
  for (const auto& t : built->tiles) custom_roof = custom_roof || t.palette == std::vector<std::uint16_t>(16, 0x1F);
  EXPECT_TRUE(custom_roof);
  auto budget = compute_house_budget(d, *built, synthetic_pages());
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->palettes, 1u);

  // With a yard the house alone is built again; when that build fails the
  // budget says why instead of counting every polygon as yard.
  HouseDesign yard = one_wing(2);
  yard.yard = Yard{{0, 0}, {2, 2}, false, {}, {}, {}};
  auto with_yard = build_house_mesh(yard, synthetic_pages());
  ASSERT_TRUE(with_yard);
  auto b = compute_house_budget(yard, *with_yard, synthetic_pages());
  ASSERT_TRUE(b);
  EXPECT_EQ(b->house, b->polygons);
  auto bare = synthetic_pages();
  bare.style.clut.reset();
  auto failed = compute_house_budget(yard, *with_yard, bare);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "HOUSE_TEXTURE");
}

TEST(HouseBuilder, PresetsBuildWithStableCounts) {
  // polygons, tiles, vertices of each preset on the synthetic page.
  const std::map<std::string, std::array<std::size_t, 3>> golden = {
      {"cottage", {48, 9, 59}},         {"long-house", {72, 10, 86}},   {"l-house", {84, 10, 96}},
      {"t-house", {100, 10, 114}},      {"two-storey", {76, 10, 88}},   {"farm-cottage", {48, 9, 59}},
      {"trisken-house", {152, 11, 200}}, {"trisken-hall", {122, 11, 135}}, {"claria-house", {71, 8, 88}},
      {"stone-cottage", {56, 10, 68}},
  };
  for (const auto& preset : build_house_presets()) {
    auto built = build_house_mesh(preset.design, synthetic_pages());
    ASSERT_TRUE(built) << preset.id << ": " << built.error().message;
    const std::array<std::size_t, 3> counts = {built->prims.size(), built->tiles.size(), built->pool.size()};
    // Every index lands in its list, as placing the prefab requires.
    EXPECT_TRUE(kit::check_prefab_shape(*built)) << preset.id;
    const auto it = golden.find(preset.id);
    EXPECT_TRUE(it != golden.end() && counts == it->second) << preset.id;
    // Twice the same.
    EXPECT_EQ(*build_house_mesh(preset.design, synthetic_pages()), *built) << preset.id;
  }
}

}  // namespace
}  // namespace tw::core::house
