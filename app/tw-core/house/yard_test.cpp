// The yard pieces (ground, fence, posts, hatch, the plot's cells) and the
// house prefab with its yard and props, on the synthetic page.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tw-core/house/builder.hpp"
#include "tw-core/house/synthetic_page_test.hpp"
#include "tw-core/house/yard.hpp"
#include "tw-core/kit/place.hpp"

namespace tw::core::house {
namespace {

using page_test::synthetic_pages;

// A one-storey log house of one 2-long wing at `at` in a plot.
HouseDesign yard_house(Cell house_at, Cell plot_at, std::array<std::uint8_t, 2> size, bool fence) {
  HouseDesign d;
  d.name = "Yard";
  d.storeys = 1;
  d.wings = {Wing{house_at, 2, Axis::X, {}}};
  d.yard = Yard{plot_at, size, fence, {}, {}, {}};
  return d;
}

YardPieces pieces_of(const HouseDesign& d, const vram::Vram* vram = nullptr) {
  static const StylePages pages = synthetic_pages();
  auto built = build_yard_pieces(d, pages.village, ModuleGrid(d), vram);
  EXPECT_TRUE(built) << built.error().message;
  return std::move(*built);
}

std::size_t blocked_cells(const std::vector<kit::CellHeight>& grid) {
  return static_cast<std::size_t>(std::count_if(grid.begin(), grid.end(), [](const auto& h) { return h.is_blocked(); }));
}

TEST(YardPieces, EmptyYard) {
  const auto p = pieces_of(yard_house({1, 1}, {0, 0}, {4, 4}, false));
  EXPECT_TRUE(p.mesh.polygons.empty());
  EXPECT_TRUE(p.mesh.vertices.empty());
  EXPECT_EQ(p.grid.size(), 256u);
  EXPECT_EQ(blocked_cells(p.grid), 0u);
}

TEST(YardPieces, FencedPlot) {
  // 6 × 4 modules, the house clear of the edge: 20 runs of two rails (three
  // faces each) and 20 posts (five faces each).
  const auto p = pieces_of(yard_house({2, 1}, {0, 0}, {6, 4}, true));
  EXPECT_EQ(p.mesh.polygons.size(), 20u * 2 * 3 + 20u * 5);
  // Every edge module blocks its four cells along the fence: the ring of the
  // 24 × 16 grid.
  EXPECT_EQ(blocked_cells(p.grid), 2u * 24 + 2u * 16 - 4);
  // The north run over module (1, 3) spans it whole: rails from 8 to 120
  // units into it, U = 55. The plot starts at the origin, so stored x is
  // the house frame's.
  bool middle = false;
  for (const auto& poly : p.mesh.polygons) {
    const auto& v0 = p.mesh.vertices[poly.prim.idx[0]];
    const auto& v1 = p.mesh.vertices[poly.prim.idx[1]];
    if (v0[2] == 4 * 128 - 12 && v0[0] == 128 + 8 && v1[0] == 256 - 8) {
      middle = true;
      EXPECT_EQ(poly.prim.uv[1][0], 55);
      EXPECT_EQ(poly.prim.rgb[0][0], 88);
    }
  }
  EXPECT_TRUE(middle);
  // The run in the corner module starts 8 units in from the corner: its
  // rails from 16.
  bool corner = false;
  for (const auto& poly : p.mesh.polygons) {
    const auto& v0 = p.mesh.vertices[poly.prim.idx[0]];
    corner = corner || (v0[2] == 4 * 128 - 12 && v0[0] == 16);
  }
  EXPECT_TRUE(corner);
}

TEST(YardPieces, GatesHouseEdgesAndPatches) {
  // A gate in the south edge at module (2, 0); the house's wing on the
  // north edge; patches: water, grass, one under the house, one off the plot.
  HouseDesign d = yard_house({1, 2}, {0, 0}, {4, 4}, true);
  d.yard->gates = {PlotEdge{{2, 0}, Side::South}};
  d.yard->patches = {Patch{{0, 1}, 5}, Patch{{3, 1}, 1}, Patch{{1, 2}, 5}, Patch{{9, 9}, 5}};
  const auto p = pieces_of(d);
  const int cols = 16;
  auto blocked = [&](int c, int r) { return p.grid[static_cast<std::size_t>(c + cols * r)].is_blocked(); };
  // The gate's module has no blocked cells on its south row; its
  // neighbours do.
  for (int c = 8; c < 12; ++c) EXPECT_FALSE(blocked(c, 0)) << c;
  EXPECT_TRUE(blocked(7, 0));
  EXPECT_TRUE(blocked(12, 0));
  // The house modules (1..2, 2..3) on the north edge carry no fence.
  for (int c = 4; c < 12; ++c) EXPECT_FALSE(blocked(c, 15)) << c;
  EXPECT_TRUE(blocked(0, 15));
  // Water at (0, 1) blocks its 16 cells; grass and the patch under the
  // house block none of theirs.
  for (int c = 0; c < 4; ++c) {
    for (int r = 4; r < 8; ++r) EXPECT_TRUE(blocked(c, r)) << c << "," << r;
  }
  EXPECT_FALSE(blocked(13, 5));
  EXPECT_FALSE(blocked(5, 9));
  // Ground quads: none under the house.
  std::size_t ground = 0;
  for (const auto& poly : p.mesh.polygons) {
    if (poly.prim.code != 0x2C) continue;
    ++ground;
    const auto& v = p.mesh.vertices[poly.prim.idx[2]];  // C, the south-west corner
    EXPECT_FALSE(v[0] >= 128 && v[0] < 384 && v[2] >= 256) << v[0] << "," << v[2];
    // Without video memory: page texel positions, no tile.
    EXPECT_FALSE(poly.tile);
    EXPECT_EQ(poly.prim.tpage, 8);
  }
  EXPECT_GT(ground, 0u);
  EXPECT_TRUE(p.mesh.tiles.size() == 2u);  // the rail and the post
  // Posts on both sides of the gate's gap: at x 256 and 384 on the south line.
  std::set<std::int16_t> south_posts;
  for (const auto& v : p.mesh.vertices) {
    if (v[1] == -54 && v[2] == 0) south_posts.insert(static_cast<std::int16_t>(v[0] + 8));
  }
  EXPECT_TRUE(south_posts.contains(256));
  EXPECT_TRUE(south_posts.contains(384));
}

TEST(YardPieces, GroundFromVideoMemory) {
  HouseDesign d = yard_house({1, 1}, {0, 0}, {4, 4}, false);
  d.yard->patches = {Patch{{0, 0}, 1}, Patch{{0, 3}, 1}};
  vram::Vram vram;
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 512; x < 576; ++x) vram.set(x, y, static_cast<std::uint16_t>(x * 7 + y));
  }
  const auto p = pieces_of(d, &vram);
  ASSERT_FALSE(p.mesh.tiles.empty());
  for (const auto& t : p.mesh.tiles) {
    EXPECT_EQ(t.w, 32);
    EXPECT_EQ(t.pixels.size(), 1024u);
    ASSERT_TRUE(t.origin);
    EXPECT_EQ(t.origin->page, 8);
  }
  // Equal textures are shared: fewer tiles than ground quads.
  std::size_t quads = 0;
  for (const auto& poly : p.mesh.polygons) quads += poly.tile ? 1 : 0;
  EXPECT_LT(p.mesh.tiles.size(), quads);
}

TEST(YardPieces, FenceColourAndHatch) {
  struct Case {
    const char* style;
    bool custom;
    bool custom_fence;
  };
  for (const auto& c : std::vector<Case>{{"log-village", true, true}, {"log-village", false, false},
                                         {"stone-amos", true, false}}) {
    HouseDesign d = yard_house({1, 1}, {0, 0}, {4, 4}, true);
    d.style = c.style;
    if (c.custom) d.colours.walls = custom_paint(std::vector<std::uint16_t>(16, 0x0421));
    const auto p = pieces_of(d);
    ASSERT_FALSE(p.mesh.tiles.empty());
    const bool custom_fence = p.mesh.tiles[0].palette == std::vector<std::uint16_t>(16, 0x0421);
    EXPECT_EQ(custom_fence, c.custom_fence) << c.style << c.custom;
    EXPECT_EQ(p.mesh.custom_palettes.size(), c.custom_fence ? 1u : 0u);
  }
  // A hatch in the plot: the dark square and three planks; one off the plot
  // draws nothing.
  for (const auto& [hatch, polygons] : std::vector<std::pair<Cell, std::size_t>>{{{3, 3}, 4}, {{7, 3}, 0}}) {
    HouseDesign d = yard_house({1, 1}, {0, 0}, {4, 4}, false);
    Inside inside;
    inside.cellar = Cellar{{}, Hatch{hatch, Side::South}};
    d.inside = inside;
    EXPECT_EQ(pieces_of(d).mesh.polygons.size(), polygons) << int(hatch[0]);
  }
}

// A stock-like prop: one quad over a cols × rows area, its first cell solid.
kit::Prefab prop_prefab(std::uint8_t cols, std::uint8_t rows) {
  kit::Prefab p;
  p.name = "prop";
  p.source_chunk = 78;
  p.area = {0, 0, static_cast<std::uint8_t>(cols - 1), static_cast<std::uint8_t>(rows - 1)};
  p.pool = {{0, 0, 0}, {32, 0, 0}, {0, -32, 0}, {32, -32, 0}};
  kit::PrefabPrim q;
  q.prim = {2, 0x28, 4, {0, 1, 2, 3}, {}, {}, 0, 0};
  p.prims = {q};
  p.heights.assign(std::size_t{cols} * rows, kit::CellHeight::rel(0));
  p.heights[0] = kit::CellHeight::blocked();
  return p;
}

TEST(HousePrefab, WithoutAYardIsTheHouse) {
  HouseDesign d = yard_house({1, 1}, {0, 0}, {4, 4}, false);
  d.yard.reset();
  auto built = build_house_prefab(d, synthetic_pages(), YardStock{});
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(*built, *build_house_mesh(d, synthetic_pages()));
}

TEST(HousePrefab, RefusalsBeforeAndAfterTheBuild) {
  YardStock stock;
  stock.props.emplace("barrel", prop_prefab(2, 1));
  struct Case {
    const char* name;
    std::vector<YardProp> props;
    EditError error;
  };
  const std::vector<Case> cases = {
      // A 2-wide prop in the plot's last cell column passes the checks (its
      // module is on the plot) and runs off here.
      {"off the plot", {YardProp{"barrel", {15, 0}, 0}}, {"PROP_OFF_PLOT", "The barrel runs off the plot."}},
      {"turned, it fits", {YardProp{"barrel", {15, 0}, 1}}, {}},
      {"on the house", {YardProp{"barrel", {3, 4}, 0}}, {"PROP_ON_HOUSE", "The barrel stands on the house."}},
      {"not loaded", {YardProp{"well", {0, 0}, 0}}, {"PROP_MISSING", "The well isn't loaded from the disc."}},
  };
  for (const auto& c : cases) {
    HouseDesign d = yard_house({1, 1}, {0, 0}, {4, 4}, false);
    d.yard->props = c.props;
    auto built = build_house_prefab(d, synthetic_pages(), stock);
    if (c.error.code.empty()) {
      EXPECT_TRUE(built) << c.name << ": " << built.error().message;
    } else {
      ASSERT_FALSE(built) << c.name;
      EXPECT_EQ(built.error(), c.error) << c.name;
    }
  }
  // An error problem stops the build with its message.
  HouseDesign bad = yard_house({1, 1}, {0, 0}, {4, 4}, false);
  bad.chimneys = {{9, 9}};
  auto refused = build_house_prefab(bad, synthetic_pages(), stock);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (EditError{"HOUSE_DESIGN", "A chimney stands off the roof."}));
}

TEST(HousePrefab, CellsOfHouseAndProps) {
  // The house's lowest module (5, 3) on a plot at (3, 2) starts at cell
  // (8, 4) of the grid; a prop turned once lays its 2 × 1 cells as 1 × 2.
  HouseDesign d = yard_house({5, 3}, {3, 2}, {6, 4}, false);
  d.walls = {WallSet{0, {5, 3}, Side::South, WallKind::Door}};
  d.yard->props = {YardProp{"barrel", {12, 8}, 1}};
  YardStock stock;
  auto prop = prop_prefab(2, 1);
  prop.heights = {kit::CellHeight::rel(5), kit::CellHeight::blocked()};
  stock.props.emplace("barrel", prop);
  auto built = build_house_prefab(d, synthetic_pages(), stock);
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->area.c1 - built->area.c0 + 1, 24);
  EXPECT_EQ(built->area.r1 - built->area.r0 + 1, 16);
  EXPECT_EQ(built->category, "My houses");
  EXPECT_EQ(built->name, "Yard");
  EXPECT_EQ(built->source_chunk, 78u);
  ASSERT_EQ(built->heights.size(), 24u * 16);
  auto at = [&](int c, int r) { return built->heights[static_cast<std::size_t>(c + 24 * r)]; };
  EXPECT_FALSE(at(7, 4).is_blocked());
  // The door's two middle cells of the south row are open.
  EXPECT_TRUE(at(8, 4).is_blocked());
  EXPECT_FALSE(at(9, 4).is_blocked());
  EXPECT_FALSE(at(10, 4).is_blocked());
  EXPECT_TRUE(at(11, 4).is_blocked());
  EXPECT_TRUE(at(15, 11).is_blocked());
  EXPECT_FALSE(at(16, 11).is_blocked());
  // The prop at plot cell (0, 0) turned once: (a, b) -> (0 - b, a).
  EXPECT_EQ(at(0, 0), kit::CellHeight::rel(5));
  EXPECT_TRUE(at(0, 1).is_blocked());
  EXPECT_TRUE(kit::check_prefab_shape(*built));
  // The prefab holds the house's polygons and the prop's.
  EXPECT_EQ(built->prims.size(), build_house_mesh(d, synthetic_pages())->prims.size() + 1);
  auto budget = compute_house_budget(d, *built, synthetic_pages());
  ASSERT_TRUE(budget);
  EXPECT_EQ(budget->yard, 1u);
  EXPECT_EQ(budget->w, 24u);
}

}  // namespace
}  // namespace tw::core::house
