// The field camera's sight: the camera's placement, hidden cells behind
// walls, and the whole trace against an independent one in Python.

#include "tw-core/house/sight.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::house {
namespace {

constexpr std::array<std::uint8_t, 4> kMiddle{40, 40, 90, 90};

// Floor 16 units up (a walk height of -16); 0 has no floor.
edit::ChunkModel flat_chunk(std::uint16_t height = 0xFFF0) {
  edit::ChunkModel chunk;
  chunk.heights.assign(128 * 128, height);
  return chunk;
}

std::uint16_t add_vertex(edit::ChunkModel& chunk, int x, int y, int z) {
  chunk.vertices.push_back(
      {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)});
  return static_cast<std::uint16_t>(chunk.vertices.size() - 1);
}

world::ChunkPolygon quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  world::ChunkPolygon p;
  p.indices = {a, b, c, d};
  p.corners = 4;
  return p;
}

// A wall across x0..x1 at z, from the floor up to `top` (y up is negative),
// facing both ways, in a group of its own.
void add_wall(edit::ChunkModel& chunk, int x0, int x1, int z, int top) {
  const auto a = add_vertex(chunk, x0, 0, z), b = add_vertex(chunk, x1, 0, z);
  const auto c = add_vertex(chunk, x0, top, z), d = add_vertex(chunk, x1, top, z);
  edit::DrawGroup group;
  group.polygons = {quad(a, b, c, d), quad(b, a, d, c)};
  chunk.groups.push_back(group);
}

// A closed box (four walls and a roof), one winding throughout, in a group of its own.
void add_box(edit::ChunkModel& chunk, int x0, int z0, int x1, int z1, int top) {
  std::array<std::uint16_t, 8> v{};
  for (int i = 0; i < 8; ++i)
    v[i] = add_vertex(chunk, (i & 1) ? x1 : x0, (i & 4) ? top : 0, (i & 2) ? z1 : z0);
  edit::DrawGroup group;
  group.polygons = {quad(v[4], v[5], v[0], v[1]), quad(v[5], v[7], v[1], v[3]), quad(v[7], v[6], v[3], v[2]),
                    quad(v[6], v[4], v[2], v[0]), quad(v[6], v[7], v[4], v[5])};
  chunk.groups.push_back(group);
}

bool hidden_at(const HiddenCells& sight, int col, int row, std::uint32_t* group = nullptr) {
  for (const auto& cell : sight.cells) {
    if (cell.column == col && cell.row == row) {
      if (group != nullptr) *group = cell.group;
      return true;
    }
  }
  return false;
}

TEST(FieldCamera, EyeAndRotation) {
  struct Case {
    std::int16_t yaw;
    SightPoint eye;
  };
  // Yaw 0 looks north from the south; a quarter turn looks east from the west.
  const Case cases[] = {{0, {0.0F, -1428.4F, -1400.1F}},
                        {1024, {-1400.1F, -1428.4F, 0.0F}},
                        {4096, {0.0F, -1428.4F, -1400.1F}}};
  for (const auto& c : cases) {
    const SightPoint eye = orbit_offset({512, c.yaw, 2000, 20, 892});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(eye[k], c.eye[k], 0.1F) << "yaw " << c.yaw << " axis " << k;
  }
  const SightRotation r = camera_rotation({});
  EXPECT_FLOAT_EQ(r[0][0], 1.0F);
  EXPECT_FLOAT_EQ(r[0][1], 0.0F);
  EXPECT_FLOAT_EQ(r[0][2], 0.0F);
}

TEST(FieldCamera, PolygonPointsSkipIndicesPastThePool) {
  edit::ChunkModel chunk = flat_chunk();
  add_vertex(chunk, 1, -2, 3);
  add_vertex(chunk, 4, 5, 6);
  const auto points = polygon_points(quad(0, 7, 1, 0), chunk);
  ASSERT_EQ(points.size(), 3U);
  EXPECT_EQ(points[1], (SightPoint{4.0F, 5.0F, 6.0F}));
}

TEST(FieldCamera, EmptyScenes) {
  // No triangles: every cell is counted, none hidden.
  const HiddenCells open = find_hidden_cells(flat_chunk(), {}, kMiddle);
  EXPECT_EQ(open.standable, 51U * 51U);
  EXPECT_TRUE(open.cells.empty());
  // No floor anywhere: nothing is counted.
  edit::ChunkModel none = flat_chunk(0);
  add_wall(none, -100, 100, 0, -400);
  const HiddenCells nothing = find_hidden_cells(none, {}, kMiddle);
  EXPECT_EQ(nothing.standable, 0U);
  EXPECT_TRUE(nothing.cells.empty());
  // Bounds past the grid stop at cell 127.
  EXPECT_EQ(find_hidden_cells(flat_chunk(), {}, {100, 100, 255, 255}).standable,
            find_hidden_cells(flat_chunk(), {}, {100, 100, 127, 127}).standable);
  EXPECT_GT(find_hidden_cells(flat_chunk(), {}, {100, 100, 127, 127}).standable, 0U);
}

TEST(FieldCamera, WallHidesTheCellsBehindIt) {
  edit::ChunkModel chunk = flat_chunk();
  add_wall(chunk, -100, 100, 0, -400);    // group 0, between rows 63 and 64
  add_wall(chunk, -100, 100, -64, -400);  // group 1, further from the cells north of group 0
  struct Case {
    std::int16_t yaw;
    int col, row;
    bool hidden;
    std::uint32_t group;
  };
  const Case cases[] = {
      {0, 64, 64, true, 0},      // just north of the wall, the camera to the south
      {0, 61, 70, true, 0},      // the nearer wall wins over the one behind it
      {0, 64, 80, false, 0},     // far enough north to be seen over the wall
      {0, 70, 64, false, 0},     // past the wall's end
      {0, 64, 62, true, 1},      // between the walls, behind the southern one
      {0, 64, 55, false, 0},     // south of both, nothing between it and the eye
      {2048, 64, 64, false, 0},  // the camera north: the cell north of the walls is in sight
      {2048, 64, 62, true, 0},   // and the one between them is behind the northern wall
      {2048, 64, 61, true, 1},   // south of both, the nearer wall hides it
  };
  for (const auto& c : cases) {
    const HiddenCells sight = find_hidden_cells(chunk, {512, c.yaw, 2000, 20, 892}, kMiddle);
    std::uint32_t group = 99;
    EXPECT_EQ(hidden_at(sight, c.col, c.row, &group), c.hidden) << "yaw " << c.yaw << " cell " << c.col << "," << c.row;
    if (c.hidden) {
      EXPECT_EQ(group, c.group) << "cell " << c.col << "," << c.row;
    }
  }
}

TEST(FieldCamera, CrossingAtTheKnightDoesNotHide) {
  // A floor sheet at the Knight's head height, under every segment's start.
  edit::ChunkModel chunk = flat_chunk();
  const auto a = add_vertex(chunk, -2000, -80, -2000), b = add_vertex(chunk, 2000, -80, -2000);
  const auto c = add_vertex(chunk, -2000, -80, 2000), d = add_vertex(chunk, 2000, -80, 2000);
  edit::DrawGroup group;
  group.polygons = {quad(a, b, c, d), quad(b, a, d, c)};
  chunk.groups.push_back(group);
  EXPECT_TRUE(find_hidden_cells(chunk, {}, kMiddle).cells.empty());
}

TEST(CameraSightTrace, EmptyBoundsGiveNothing) {
  const CameraScene scene{flat_chunk(0), {}, kMiddle};
  const CameraSight sight = trace_camera_sight(scene, {}, false, 0);
  EXPECT_EQ(sight.cells, 0U);
  EXPECT_TRUE(sight.hidden.empty());
  EXPECT_TRUE(sight.blockers.empty());
  EXPECT_EQ(sight.floor, 0);
  EXPECT_EQ(sight.centre, (std::array<std::int16_t, 2>{0, 0}));
}

TEST(CameraSightTrace, BlockersNamedAndOrdered) {
  // Group 0 the house, groups 1 and 2 two pieces of furniture.
  edit::ChunkModel chunk = flat_chunk();
  add_wall(chunk, -100, 100, 0, -400);
  add_wall(chunk, 290, 390, 0, -400);
  add_wall(chunk, 610, 710, 0, -400);
  const std::vector<FurnitureSpan> spans{{1, 1, 2}, {0, 2, 3}};
  CameraScene scene{chunk, spans, kMiddle};
  const CameraSight inside = trace_camera_sight(scene, {"Bed"}, true, 0);
  ASSERT_EQ(inside.blockers.size(), 3U);
  // The house's wall is widest; the two pieces hide as many cells, by index.
  EXPECT_EQ(inside.blockers[0].piece, std::nullopt);
  EXPECT_EQ(inside.blockers[0].name, "the walls");
  EXPECT_EQ(inside.blockers[1].piece, 0U);
  EXPECT_EQ(inside.blockers[1].name, "Bed");
  EXPECT_EQ(inside.blockers[2].piece, 1U);
  EXPECT_EQ(inside.blockers[2].name, "the walls");  // no name for it
  EXPECT_EQ(inside.blockers[1].cells, inside.blockers[2].cells);
  EXPECT_GT(inside.blockers[0].cells, inside.blockers[1].cells);
  EXPECT_EQ(inside.floor, -16);
  EXPECT_EQ(inside.centre, (std::array<std::int16_t, 2>{(40 * 32 - 2032 + 90 * 32 - 2032) / 2,
                                                        (40 * 32 - 2032 + 90 * 32 - 2032) / 2}));
  scene.spans.clear();
  const CameraSight outside = trace_camera_sight(scene, {}, false, 0);
  ASSERT_EQ(outside.blockers.size(), 1U);
  EXPECT_EQ(outside.blockers[0].name, "the house");
  EXPECT_EQ(outside.blockers[0].cells, outside.hidden.size());
  const std::string text = json::to_text(outside);
  const char* keys[] = {"\"camera\"", "\"rotation\"", "\"eye\"", "\"floor\"", "\"centre\"",
                        "\"cells\"", "\"hidden\"", "\"blockers\""};
  std::size_t at = 0;
  for (const char* key : keys) {
    const std::size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in " << text.substr(0, 200);
    at = found;
  }
  EXPECT_NE(text.find("\"piece\":null"), std::string::npos) << text.substr(text.find("blockers"));
}

TEST(FieldCamera, PythonReferenceAgrees) {
  if (testing::run_program_quietly({"/usr/bin/env", "python3", "--version"}) != 0) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true") {
      FAIL() << "python3 is needed for this check";
    }
    GTEST_SKIP() << "python3 is not installed";
  }
  edit::ChunkModel chunk = flat_chunk();
  add_box(chunk, -160, -96, 96, 128, -360);
  add_box(chunk, 200, 40, 260, 300, -900);
  add_wall(chunk, -400, -250, -200, -250);
  add_box(chunk, -300, 250, -200, 330, -150);
  // The scene for the reference: polygons by group, every cell in bounds (all flat floor).
  std::string groups = "[";
  for (std::size_t g = 0; g < chunk.groups.size(); ++g) {
    groups += g ? ",[" : "[";
    for (std::size_t i = 0; i < chunk.groups[g].polygons.size(); ++i) {
      groups += i ? ",[" : "[";
      const auto points = polygon_points(chunk.groups[g].polygons[i], chunk);
      for (std::size_t k = 0; k < points.size(); ++k)
        groups += (k ? "," : "") + std::string("[") + std::to_string(static_cast<int>(points[k][0])) + "," +
                  std::to_string(static_cast<int>(points[k][1])) + "," +
                  std::to_string(static_cast<int>(points[k][2])) + "]";
      groups += "]";
    }
    groups += "]";
  }
  groups += "]";
  std::string cells = "[";
  for (int row = kMiddle[1]; row <= kMiddle[3]; ++row)
    for (int col = kMiddle[0]; col <= kMiddle[2]; ++col)
      cells += (cells.size() > 1 ? "," : "") + std::string("[") + std::to_string(col) + "," + std::to_string(row) + ",-16]";
  cells += "]";
  testing::TempDir dir;
  for (const std::int16_t yaw : {std::int16_t{0}, std::int16_t{512}, std::int16_t{-1536}}) {
    const FieldCamera camera{512, yaw, 2000, 20, 892};
    const HiddenCells sight = find_hidden_cells(chunk, camera, kMiddle);
    ASSERT_EQ(sight.standable, 51U * 51U);
    EXPECT_GT(sight.cells.size(), 20U) << "yaw " << yaw;
    std::string mine = "[";
    for (const auto& cell : sight.cells)
      mine += (mine.size() > 1 ? ", " : "") + std::string("[") + std::to_string(cell.column) + ", " +
              std::to_string(cell.row) + ", " + std::to_string(cell.group) + "]";
    mine += "]";
    const auto scene = dir / ("scene" + std::to_string(yaw) + ".json");
    std::ofstream(scene) << "{\"camera\":{\"pitch\":512,\"yaw\":" << yaw
                         << ",\"distance\":2000,\"lift\":20},\"groups\":" << groups << ",\"cells\":" << cells << "}";
    const auto answer = dir / ("hidden" + std::to_string(yaw) + ".json");
    ASSERT_EQ(testing::run_program_quietly({"/usr/bin/env", "python3", TW_HOUSE_TESTDATA "/sight_check.py",
                                            scene.string(), answer.string()}),
              0);
    std::ifstream in(answer);
    std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    EXPECT_EQ(output, mine) << "yaw " << yaw;
  }
}

}  // namespace
}  // namespace tw::core::house
