/*
 * Checks what export_chunk_obj produces in three ways: against exact text, by importing it again,
 * and by letting the assimp tool count the faces. Hand-made polygons pin down line numbers,
 * material names and texture coordinates, while variety_chunk and the ready-made scenes go through
 * the import and the tool. Polygons come back sorted by kind and without empty groups, so the
 * round trip compares polygon contents and not whole models. The exports use chunk number 7, which
 * the expected header also names.
 */
#include "tw-core/edit/area/obj_export.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/obj_import.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit {
namespace {

using testing::ChunkMeshBuilder;
using testing::MeshStyle;

constexpr std::string_view kHeader =
    "# Guardian's Crusade chunk 7 -- edit, then import it in Tarnwick's world editor\n"
    "# units: chunk-local, Y up (negated from PSX), 32 units = one walk cell\n"
    "mtllib map.mtl\n";

// Leaves colours, texture and flags at zero. The code is 0x20 plus the kind times 4, so kind 6
// gives 0x38, and its low two bits stay free for the flags that material names spell as _raw and
// _st.
ChunkPolygon polygon(std::uint8_t kind, std::array<std::uint16_t, 4> indices) {
  ChunkPolygon p{};
  p.kind = kind;
  p.code = static_cast<std::uint8_t>(0x20 | kind << 2);
  p.corners = world::kind_corners(kind);
  p.indices = indices;
  return p;
}

// A chunk of every kind: flat and gouraud, own page (with and without a
// picture, with a semi-transparency mode), shared page, raw and semi-transparent.
ChunkModel variety_chunk() {
  ChunkMeshBuilder b;
  auto& m = b.model();
  normalise_texture_page(m);  // 512 rows from y 0; CLUT block at (128, 480), 32 x 16
  // 0x421 is one step in each of the three 5-bit channels, so the palette is a grey ramp. Entry 0
  // holds 0, which the export draws as transparent.
  for (std::size_t i = 0; i < 16; ++i) m.page.clut->entries[i] = static_cast<std::uint16_t>(i == 0 ? 0 : 0x8000 | i * 0x421);
  for (std::size_t i = 0; i < m.page.image.size(); ++i) m.page.image[i] = static_cast<std::uint8_t>(i * 37);
  const std::uint16_t own = b.own_tpage();
  const auto g = b.group();
  const MeshStyle pictured{true, 0x7808, own, {10, 20, 30}};
  // Palette 0x7800 starts at entry 0 of its row, left of the block at 128, so its faces get a
  // material without a picture. The 0x10 selects the page's second 256 rows.
  const MeshStyle unpictured{true, 0x7800, static_cast<std::uint16_t>(own | 0x10 | 1 << 5), {40, 50, 60}, 2};
  const MeshStyle shared{true, 0x7c00, 0x001f, {255, 255, 255}, 1};
  b.quad(g, {Vertex{0, 0, 0}, Vertex{100, 0, 0}, Vertex{0, 0, 100}, Vertex{100, 0, 100}});
  b.box(g, Vertex{200, -100, 200}, Vertex{300, 0, 300}, pictured);
  b.triangle(g, {Vertex{0, -50, 0}, Vertex{50, -50, 0}, Vertex{0, -60, 50}}, unpictured);
  b.triangle(g, {Vertex{0, -70, 0}, Vertex{50, -70, 0}, Vertex{0, -80, 50}}, shared);
  const auto h = b.group();
  b.quad(h, {Vertex{-500, 7, -500}, Vertex{-400, 7, -500}, Vertex{-500, 7, -400}, Vertex{-400, 7, -400}},
         MeshStyle{true, 0x7808, own, {1, 2, 3}, 3});
  // Gouraud quads: equal colours, and differing ones; a gouraud textured triangle.
  auto& polygons = m.groups[h].polygons;
  // Taken before the insert, so the new vertices are base to base + 3.
  const auto base = static_cast<std::uint16_t>(m.vertices.size());
  m.vertices.insert(m.vertices.end(), {{-300, 0, -300}, {-200, 0, -300}, {-300, 0, -200}, {-200, -5, -200}});
  auto g6 = polygon(6, {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                        static_cast<std::uint16_t>(base + 3)});
  // With equal colours this quad needs the _g mark to come back as gouraud. push_back stores a
  // copy, so the later change to g6 affects just the second quad.
  g6.colours = {Rgb{9, 9, 9}, Rgb{9, 9, 9}, Rgb{9, 9, 9}, Rgb{9, 9, 9}};
  polygons.push_back(g6);
  g6.colours[2] = {200, 0, 0};
  polygons.push_back(g6);
  auto gt3 = polygon(5, {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 3), 0});
  gt3.colours = {Rgb{1, 1, 1}, Rgb{2, 2, 2}, Rgb{3, 3, 3}, Rgb{}};
  gt3.uv = {0x1020, 0x3040, 0x5060, 0};
  gt3.clut = 0x7808;
  gt3.tpage = static_cast<std::uint16_t>(own | 3 << 5);
  polygons.push_back(gt3);
  // Comes last because growing the group list can invalidate the polygons reference.
  b.group();  // an empty group: no faces, not recreated
  return b.take();
}

// Counts the places where prefix begins a line, so an f inside another word isn't taken for a
// face. The prefix must not be empty, or the search would never move on.
std::size_t count_of(std::string_view text, std::string_view prefix) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string_view::npos; at += prefix.size()) {
    if (at == 0 || text[at - 1] == '\n') ++n;
  }
  return n;
}

TEST(ObjExport, EmptyChunk) {
  ChunkMeshBuilder b;
  b.vertex(1, 2, 3);
  b.vertex(1, 2, 3);
  b.vertex(-4, -32768, 6);
  const auto out = export_chunk_obj(b.model(), 7);
  // The repeated vertex collapses into one line, and unused vertices get 128 / 255 = 0.5020. y
  // -32768 comes out as 32768, which a signed 16-bit value can't hold.
  EXPECT_EQ(out.obj, std::string(kHeader) + "v 1 -2 3 0.5020 0.5020 0.5020\nv -4 32768 6 0.5020 0.5020 0.5020\n");
  EXPECT_EQ(out.mtl, "");
  EXPECT_TRUE(out.pictures.empty());
  EXPECT_EQ(out.meta,
            "{\n  \"chunk\": 7,\n  \"groups\": [],\n  \"notes\": \"Group centres are culling spheres. A group moved or "
            "reshaped since the export (its bbox differs) or missing here gets the middle of its bounding box on "
            "import.\"\n}");
}

TEST(ObjExport, LinesNamesAndPictures) {
  ChunkModel m = new_blank_chunk(7);  // page at x 832, y 0, 256 rows; CLUT block (128, 480) 16 x 16
  m.vertices = {{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}, {0, 0, 0}};
  auto flat = polygon(2, {0, 1, 2, 3});
  flat.colours = {Rgb{0, 0, 0}, Rgb{0, 0, 0}, Rgb{0, 0, 0}, Rgb{0, 0, 0}};
  auto gouraud = polygon(4, {4, 1, 2, 0});  // pool entry 4 shares entry 0's position, another colour
  gouraud.colours = {Rgb{255, 255, 255}, Rgb{255, 255, 255}, Rgb{255, 255, 255}, Rgb{}};
  auto off_rows = polygon(1, {0, 1, 2, 0});
  off_rows.tpage = 13 | 0x10;  // x matches, y base 256 is outside rows 0..255
  off_rows.clut = 0x7808;
  auto own = polygon(1, {0, 1, 2, 0});
  own.tpage = 13 | 1 << 5;
  own.code |= 2;
  own.clut = 0x7808;  // inside the CLUT block
  // u is the low byte and v the high one, so the corners are pixels 0, 0 then 1, 0 then 0, 1. They
  // give 1.5 / 256 = 0.005859 and 1 - 1.5 / 256 = 0.994141.
  own.uv = {0x0000, 0x0001, 0x0100, 0};
  auto outside = polygon(3, {0, 1, 2, 3});
  outside.tpage = 13;
  outside.clut = 0x7848;  // row 481 - 480 = 1, first entry 8 * 16 - 128 = 0: inside
  auto missing = polygon(3, {0, 1, 2, 3});
  missing.tpage = 13;
  missing.clut = 0x7800;  // first entry 0 - 128 < 0: no picture
  m.groups.resize(101);
  m.groups[0].polygons = {gouraud, flat, off_rows, own, outside, missing};
  m.groups[100].polygons = {flat};
  const auto out = export_chunk_obj(m, 7);
  const std::string expected_vertices =
      "v 0 0 0 0.0000 0.0000 0.0000\n"
      "v 10 0 0 0.0000 0.0000 0.0000\n"
      "v 0 0 10 0.0000 0.0000 0.0000\n"
      "v 10 0 10 0.0000 0.0000 0.0000\n"
      "v 0 0 0 1.0000 1.0000 1.0000\n"
      "v 10 0 0 1.0000 1.0000 1.0000\n"
      "v 0 0 10 1.0000 1.0000 1.0000\n";
  ASSERT_TRUE(out.obj.starts_with(std::string(kHeader) + expected_vertices)) << out.obj;
  // Kind order within the group; a quad's corners a b c d go out as a b d c.
  EXPECT_NE(out.obj.find("vt 0.001953 0.998047\nvt 0.005859 0.998047\nvt 0.001953 0.994141\n"
                         "g group00\nusemtl t001d_c7808\nf 1/1 2/1 3/1\nusemtl c7808_a1_st\nf 1/1 2/2 3/3\n"
                         "usemtl flat\nf 1 2 4 3\nusemtl c7848\nf 1/1 2/1 4/1 3/1\n"
                         "usemtl c7800\nf 1/1 2/1 4/1 3/1\nusemtl flat_g\nf 5 6 7\n"),
            std::string::npos)
      << out.obj;
  // Group numbers are padded to two digits but not cut, so 100 follows 99 with three.
  EXPECT_NE(out.obj.find("g group99\ng group100\nusemtl flat\nf 1 2 4 3\n"), std::string::npos);
  EXPECT_EQ(out.mtl,
            "newmtl t001d_c7808\nKd 1 1 1\n# texture page 0x001d is shared, not in this chunk\n"
            "newmtl c7808_a1_st\nKd 1 1 1\nmap_Kd c7808.png\n"
            "newmtl flat\nKd 1 1 1\n"
            "newmtl c7848\nKd 1 1 1\nmap_Kd c7848.png\n"
            "newmtl c7800\nKd 1 1 1\n"
            "newmtl flat_g\nKd 1 1 1\n");
  // Palettes are drawn only for polygons on the chunk's own page, and 0x7800 lies outside the
  // block, which leaves two in ascending order.
  ASSERT_EQ(out.pictures.size(), 2u);
  EXPECT_EQ(out.pictures[0].first, "c7808.png");
  EXPECT_EQ(out.pictures[1].first, "c7848.png");
  EXPECT_TRUE(out.meta.find("\"name\": \"group100\"") != std::string::npos);
  EXPECT_TRUE(out.meta.find("\"bbox\": null") != std::string::npos);  // empty groups
}

TEST(ObjExport, PageWithoutItsPixelsGetsNoPicture) {
  // A page rectangle far larger than its pixel bytes: drawing it would take
  // gigabytes and read past the bytes; the palette gets no picture instead.
  ChunkModel m = new_blank_chunk(7);
  m.page.image_rect.w = 65535;
  m.page.image_rect.h = 65535;
  m.page.image.resize(16);
  // The page must sit at 13 * 64 = 832, the column that tpage 13 names. Otherwise the polygon
  // would count as using a shared page and no picture would be tried.
  m.page.image_rect.x = 832;
  m.page.image_rect.y = 0;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  auto p = polygon(1, {0, 1, 2, 0});
  p.tpage = 13;
  p.clut = 0x7808;
  m.groups.push_back(DrawGroup{{p}, {}});
  const auto out = export_chunk_obj(m, 7);
  EXPECT_TRUE(out.pictures.empty());
  EXPECT_EQ(out.mtl, "newmtl c7808\nKd 1 1 1\n");
}

// Compares the imported model b with a. The index bg advances only for groups that have polygons,
// since empty ones don't come back. A failed ASSERT leaves this helper but not the calling test.
void expect_same_polygons(const ChunkModel& a, const ChunkModel& b) {
  std::size_t bg = 0;
  for (const auto& group : a.groups) {
    if (group.polygons.empty()) continue;
    ASSERT_LT(bg, b.groups.size());
    // Repeats the export's stable sort, which gives the order in which the polygons return.
    auto expected = group.polygons;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const ChunkPolygon& x, const ChunkPolygon& y) { return x.kind < y.kind; });
    const auto& got = b.groups[bg++].polygons;
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto& e = expected[i];
      const auto& g = got[i];
      SCOPED_TRACE(::testing::Message() << "group " << bg - 1 << " polygon " << i);
      EXPECT_EQ(g.kind, e.kind);
      EXPECT_EQ(g.corners, e.corners);
      EXPECT_EQ(g.code & 3, e.code & 3);
      EXPECT_EQ(g.clut, e.clut);
      const bool own = (e.tpage & 0xF) * 64 == a.page.image_rect.x;
      // An own-page material name holds the mode but not the whole tpage, so just bits 0 to 6 are
      // expected back. A shared page has its full tpage in the name and must match exactly.
      EXPECT_EQ(g.tpage, own ? (e.tpage & 0x7F) : e.tpage);
      for (std::size_t c = 0; c < e.corners; ++c) {
        EXPECT_EQ(g.uv[c], e.uv[c]);
        EXPECT_EQ(g.colours[c], e.colours[c]);
        // Vertices are compared by value, because the import may number its pool differently.
        EXPECT_EQ(b.vertices[g.indices[c]], a.vertices[e.indices[c]]);
      }
    }
  }
  EXPECT_EQ(bg, b.groups.size());
}

TEST(ObjExport, RoundTrip) {
  const ChunkModel m = variety_chunk();
  const auto out = export_chunk_obj(m, 7);
  // With the metadata the stored centres survive and no group is recentred; without it each group
  // is. Two groups return from three, as the last one is empty.
  auto with_meta = import_chunk_obj(m, out.obj, out.meta);
  ASSERT_TRUE(with_meta) << with_meta.error().message;
  expect_same_polygons(m, with_meta->model);
  EXPECT_EQ(with_meta->report.recentred, 0u);
  EXPECT_EQ(with_meta->report.groups, 2u);
  EXPECT_EQ(with_meta->model.groups[0].centre, m.groups[0].centre);
  auto without = import_chunk_obj(m, out.obj, std::nullopt);
  ASSERT_TRUE(without);
  EXPECT_EQ(without->report.recentred, without->report.groups);
  expect_same_polygons(m, without->model);
  // The piece scenes survive the exchange too.
  for (const auto& scene : {testing::stacked_pieces_chunk(65), testing::furnished_room_chunk(),
                            testing::shared_decal_chunk(), testing::t_junction_wall_chunk(),
                            testing::prop_on_grid_chunk()}) {
    const auto e = export_chunk_obj(scene, 7);
    auto r = import_chunk_obj(scene, e.obj, e.meta);
    ASSERT_TRUE(r) << r.error().message;
    expect_same_polygons(scene, r->model);
    EXPECT_EQ(r->report.recentred, 0u);
  }
}

// `assimp info` on the written folder: the face count it reports (quads are
// split in two), or nothing when the tool is missing.
std::optional<std::size_t> assimp_faces(const std::filesystem::path& obj) {
  const std::string command = "assimp info '" + obj.string() + "' 2>/dev/null";
  // pclose runs on each return path after a successful popen and isn't called for a null pipe.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe.get())) output.append(buffer, n);
  // The leading newline ties the match to the start of a line. Adding 7 skips that newline and the
  // six characters of the label, and stoul passes over the spaces before the number.
  const auto at = output.find("\nFaces:");
  if (at == std::string::npos) return std::nullopt;
  return std::stoul(output.substr(at + 7));
}

TEST(ObjExport, ThreeDToolReadsEveryExport) {
  // A missing tool skips the test on an ordinary machine but fails it when CI is true, so a build
  // server can't skip it unnoticed.
  if (std::system("command -v assimp >/dev/null 2>&1") != 0) {
    const char* ci = std::getenv("CI");
    if (ci && std::string(ci) == "true") FAIL() << "assimp is missing (tools/deps.sh installs assimp-utils)";
    GTEST_SKIP() << "assimp is not installed";
  }
  for (const auto& scene : {variety_chunk(), testing::stacked_pieces_chunk(65), testing::furnished_room_chunk(),
                            testing::shared_decal_chunk(), testing::t_junction_wall_chunk(),
                            testing::prop_on_grid_chunk()}) {
    const auto out = export_chunk_obj(scene, 7);
    testing::TempDir dir;
    // Binary mode keeps the PNG bytes unchanged. The stream is a temporary, so each file is closed
    // before assimp reads the folder.
    const auto write = [&](std::string_view name, std::string_view bytes) {
      std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };
    write("map.obj", out.obj);
    write("map.mtl", out.mtl);
    write("meta.json", out.meta);
    for (const auto& [name, png] : out.pictures) {
      write(name, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    }
    std::size_t triangles = 0;
    std::size_t polygons = 0;
    for (const auto& g : scene.groups) {
      for (const auto& p : g.polygons) {
        triangles += p.corners == 4 ? 2 : 1;
        ++polygons;
      }
    }
    // Face lines match polygons one for one, while the tool's count has two triangles for each
    // quad.
    EXPECT_EQ(count_of(out.obj, "f "), polygons);
    EXPECT_EQ(assimp_faces(dir / "map.obj"), triangles);
  }
}

}  // namespace
}  // namespace tw::core::edit
