/*
 * Drives the importer with small OBJ texts and compares the resulting polygons, centres, report
 * and error messages with values worked out by hand. Most cases start from the same blank chunk,
 * whose 512-row page settles the expected texture rows and tpage bits. Material decoding is tested
 * on its own first, then failures, then the conversions of successful imports. The last test
 * confirms that the rest of the chunk comes through unchanged.
 */
#include "tw-core/edit/area/obj_import.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {
namespace {

// A blank chunk whose page has 512 rows from y 0 (normalised).
ChunkModel base() {
  auto m = new_blank_chunk(7);
  normalise_texture_page(m);
  return m;
}

const std::string kQuad = "v 0 0 0\nv 10 0 0\nv 10 0 10\nv 0 0 10\nvt 0 1\nvt 1 0\n";

// Runs an import that must fail and hands back its error. An unexpected success is recorded as a
// test failure and yields an empty error, since error() may not be called on a result that holds a
// value.
EditError import_error(std::string_view obj, std::optional<std::string_view> meta = std::nullopt) {
  auto r = import_chunk_obj(base(), obj, meta);
  EXPECT_FALSE(r) << obj;
  return r ? EditError{} : r.error();
}

TEST(ObjImport, Materials) {
  const auto m = [](std::string_view s) { return decode_obj_material(s); };
  EXPECT_EQ(m("flat"), ObjMaterial{});
  EXPECT_EQ(m("flat_g"), (ObjMaterial{false, false, 0, 0, 0, true, 0}));
  // The initialisers follow the field order: textured, explicit page, tpage, clut, mode, gouraud,
  // flags. Flags 3 is 2 for _st plus 1 for _raw.
  EXPECT_EQ(m("c7800_st_raw"), (ObjMaterial{true, false, 0, 0x7800, 0, false, 3}));
  // The leading letter must be lower case, although the hex digits may be of either case.
  EXPECT_EQ(m("C7800"), std::nullopt);
  EXPECT_EQ(m("cABcd_a1_a3_g_g"), (ObjMaterial{true, false, 0, 0xabcd, 3, true, 0}));
  EXPECT_EQ(m("t001f_c7c00_raw"), (ObjMaterial{true, true, 0x1f, 0x7c00, 0, false, 1}));
  // Covers modes on forms that do not take them, modes outside 1 to 3, a t form without its clut,
  // empty parts, and hex of the wrong length or with a wrong digit.
  for (std::string_view bad : {"t0012_c7800_a1", "flat_a1", "c7800_a0", "t0012", "t0012_st", "c7800_", "c7800__st",
                               "c780", "c78000", "c78g0", "", "x", "c7800_a4", "_flat"}) {
    EXPECT_FALSE(m(bad)) << bad;
  }
}

TEST(ObjImport, ErrorTable) {
  struct Case {
    std::string obj;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"v 32767.6 0 0\nv 0 0 0\nv 1 0 0\nf 1 2 3\n", "CHUNK_OBJ_RANGE", "coordinate 32767.6 is outside \u221232768\u202632767"},
      {"v 0 32768.5 0\nv 0 0 0\nv 1 0 0\nf 1 2 3\n", "CHUNK_OBJ_RANGE", "coordinate -32768.5 is outside \u221232768\u202632767"},
      {"v 0 0 inf\nv 0 0 0\nv 1 0 0\nf 1 2 3\n", "CHUNK_OBJ_RANGE", "coordinate inf is outside \u221232768\u202632767"},
      {"v 0 inf 0\nv 0 0 0\nv 1 0 0\nf 1 2 3\n", "CHUNK_OBJ_RANGE", "coordinate -inf is outside \u221232768\u202632767"},
      {"v nan 0 0\nv 0 0 0\nv 1 0 0\nf 1 2 3\n", "CHUNK_OBJ_RANGE", "coordinate NaN is outside \u221232768\u202632767"},
      {kQuad + "usemtl c7800_a0\nf 1 2 3\nusemtl flat\nf 1 2 3\nusemtl c7800_a0\nf 1 2 3\n", "CHUNK_OBJ_MATERIAL",
       "map.obj line 8: unknown material \u201cc7800_a0\u201d (use cXXXX, tYYYY_cXXXX or flat, with _aN, _st, _raw, _g)"},
      {kQuad + "usemtl c7800\nf 1/1 2 3/2\n", "CHUNK_OBJ_NO_UV",
       "map.obj line 8: a face with material c7800 has no texture coordinates"},
      // Rows 250 and 260 of the 512-row page.
      {"v 0 0 0\nv 1 0 0\nv 0 0 1\nvt 0 0.51171875\nvt 0 0.4921875\nusemtl c7800\nf 1/1 2/2 3/1\n",
       "CHUNK_OBJ_PAGE_ROW", "map.obj line 7: a face spans rows 255 and 256 of the texture page; split it there"},
      {"v 0 0 0\n", "CHUNK_OBJ_EMPTY", "map.obj has no faces"},
  };
  for (const auto& c : cases) {
    const auto e = import_error(c.obj);
    EXPECT_EQ(e.code, c.code) << c.obj;
    EXPECT_EQ(e.message, c.message) << c.obj;
  }
  // The OBJ text is valid here, so the error can come only from the metadata.
  EXPECT_EQ(import_error(kQuad + "f 1 2 3\n", "{}").code, "CHUNK_OBJ_META");
  // A vertex no face names is neither tested nor placed; -32768.4 rounds into range.
  auto ok = import_chunk_obj(base(), "v 99999 0 0\nv -32768.4 0 0\nv 0 0 0\nv 1 0 0\nf 2 3 4\n", std::nullopt);
  ASSERT_TRUE(ok) << ok.error().message;
  // The unused 99999 vertex comes first in the text, so finding -32768 at the front shows that it
  // took no place in the pool.
  EXPECT_EQ(ok->model.vertices.front(), (Vertex{-32768, 0, 0}));
  EXPECT_EQ(ok->report.vertices, 3u);
}

TEST(ObjImport, TooManyPositions) {
  std::string obj;
  obj.reserve(65537 * 16);
  // Position i is (i % 256, i / 256), which differs for each i. The last, 65536, is (0, 256), one
  // more than the pool may hold.
  for (int i = 0; i < 65537; ++i) obj += fmt::format("v {} {} 0\n", i % 256, i / 256);
  // Unused vertices are not counted, so the faces have to name all 65537. The modulo wraps the
  // final face, 65536 65537 1, back to the first vertex instead of running past the end.
  for (int i = 1; i <= 65537; i += 3) obj += fmt::format("f {} {} {}\n", i, i % 65537 + 1, (i + 1) % 65537 + 1);
  const auto e = import_error(obj);
  EXPECT_EQ(e.code, "CHUNK_VERTICES");
  EXPECT_EQ(e.message, "more than 65536 distinct vertex positions");
}

TEST(ObjImport, Conversions) {
  const std::string obj =
      "v 0 10.5 0 1 0 0\n"   // 1: red, y = -11
      "v 10 0 0 1 0 0\n"     // 2
      "v 10 0 10 1 0 0\n"    // 3
      "v 0 0 10 1 0 0\n"     // 4
      "v 0 10.5 0 0 0 1\n"   // 5: same position, blue
      "vt 0 1\n"             // s 0, t 1: u 0, row 0
      "vt 1 0.75\n"          // u 255, row 128
      "vt 0.5 0.25\n"
      "vt 1 0\n"
      "g a\n"
      "f 1 2 3 4\n"          // flat quad: kind 2, corners a b d c
      "usemtl flat_g\n"
      "f 1 2 3 4\n"          // kind 6
      "usemtl c7800_st_raw\n"
      "f 1/1 2/2 3/1 4/1\n"  // kind 3, code 0x2F
      "g b\n"
      "usemtl flat\n"
      "f 5 2 3\n"            // differing colours: gouraud triangle, kind 4
      "usemtl t0012_c7c00\n"
      "f 1/1 2/4 3/3\n"
      "usemtl c7800_a2\n"
      "f 1/3 2/3 3/3\n";
  auto r = import_chunk_obj(base(), obj, std::nullopt);
  ASSERT_TRUE(r) << r.error().message;
  const auto& m = r->model;
  // Five vertices go in and four come out, since the first and fifth share a position and differ
  // only in colour.
  EXPECT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.vertices[0], (Vertex{0, -11, 0}));
  ASSERT_EQ(m.groups.size(), 2u);
  const auto& a = m.groups[0].polygons;
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[0].kind, 2);
  // Kind 2 gives 0x20 + 2 * 4 = 0x28, with no flags added.
  EXPECT_EQ(a[0].code, 0x28);
  EXPECT_EQ(a[0].indices, (std::array<std::uint16_t, 4>{0, 1, 3, 2}));
  EXPECT_EQ(a[0].colours[3], (Rgb{255, 0, 0}));
  // All corners are red, so the gouraud bit comes from _g alone: 2 + 4 = 6.
  EXPECT_EQ(a[1].kind, 6);
  EXPECT_EQ(a[2].kind, 3);
  EXPECT_EQ(a[2].code, 0x2F);
  EXPECT_EQ(a[2].clut, 0x7800);
  // Own page at x 832 (slot 3), rows from 0; t = 1 is row 0, s = 1 is u 255.
  EXPECT_EQ(a[2].uv[0], 0x0000);
  // t = 0.75 gives 0.25 * 512 - 0.5 = 127.5, which rounds to row 128.
  EXPECT_EQ(a[2].uv[1], 255 | 128 << 8);
  EXPECT_EQ(m.groups[1].polygons[0].kind, 4);
  // The blue corner uses the same pooled vertex as a red corner in group a, which shows that
  // colour belongs to the polygon and not to the vertex.
  EXPECT_EQ(m.groups[1].polygons[0].colours[0], (Rgb{0, 0, 255}));
  EXPECT_EQ(m.groups[1].polygons[0].colours[1], (Rgb{255, 0, 0}));
  // A triangle leaves its fourth slot at zero.
  EXPECT_EQ(m.groups[1].polygons[0].colours[3], (Rgb{0, 0, 0}));
  EXPECT_EQ(m.groups[1].polygons[1].tpage, 0x0012);
  EXPECT_EQ(m.groups[1].polygons[1].clut, 0x7c00);
  // Explicit page: 256 rows; t = 0 is row 255.
  EXPECT_EQ(m.groups[1].polygons[1].uv[1] >> 8, 255);
  const auto& own = m.groups[1].polygons[2];
  EXPECT_EQ(own.uv[0], 128 | (384 - 256) << 8);  // s 0.5 -> 127.5 -> 128, t 0.25 -> 383.5 -> row 384
  // Row 384 lies in the second block of 256, which sets bit 4, and 832 >> 6 is 13.
  EXPECT_EQ(own.tpage, (1 << 4) | (832 >> 6) | (2 << 5));
  EXPECT_EQ(r->report.groups, 2u);
  EXPECT_EQ(r->report.polygons, 6u);
  // Without metadata there is no centre to keep, so both groups are recomputed.
  EXPECT_EQ(r->report.recentred, 2u);
}

// The counterpart of the page row error: both rows lie beyond 255 but in the same block, so the
// face is accepted. The first is (1 - 0.4912109375) * 512 - 0.5 = 260.
TEST(ObjImport, RowsOnOnePage) {
  // Rows 260 and 270 of a 512-row page: tpage with y base 256.
  auto r = import_chunk_obj(base(), "v 0 0 0\nv 1 0 0\nv 0 0 1\nvt 0 0.4912109375\nvt 0 0.4716796875\n"
                            "usemtl c7800\nf 1/1 2/2 3/1\n", std::nullopt);
  ASSERT_TRUE(r) << r.error().message;
  const auto& p = r->model.groups[0].polygons[0];
  EXPECT_EQ(p.tpage & 0x10, 0x10);
  EXPECT_EQ(p.uv[0] >> 8, 260 - 256);
  EXPECT_EQ(p.uv[1] >> 8, 270 - 256);
}

TEST(ObjImport, Centres) {
  // The three groups share one triangle. Its y of -20 becomes 20, so the box of each is 0, 0, 0 to
  // 10, 20, 30, and they differ only in their metadata.
  const std::string obj = "v 0 0 0\nv 10 -20 0\nv 0 0 30\ng group00\nf 1 2 3\ng group01\nf 1 2 3\ng group02\nf 1 2 3\n";
  const std::string meta = R"({"chunk": 7, "notes": "", "groups": [
    {"name": "group00", "center": [1, 2, 3], "bbox": [0, 0, 0, 10, 20, 30]},
    {"name": "group01", "center": [4, 5, 6], "bbox": [0, 0, 0, 10, 20, 31]},
    {"name": "group02", "center": [7, 8, 9], "bbox": [0, 0, 0, 10, 20, 99]},
    {"name": "group02", "center": [7, 8, 9]}]})";
  auto r = import_chunk_obj(base(), obj, meta);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->model.groups[0].centre, (std::array<std::int16_t, 3>{1, 2, 3}));  // box unchanged
  // The entry's box ends at 31 where the geometry ends at 30, so its centre 4, 5, 6 is discarded.
  // The new one is the middle of the box.
  EXPECT_EQ(r->model.groups[1].centre, (std::array<std::int16_t, 3>{5, 10, 15}));  // box changed: recomputed
  // The first group02 entry has a box that does not fit and would have led to a recomputed centre.
  EXPECT_EQ(r->model.groups[2].centre, (std::array<std::int16_t, 3>{7, 8, 9}));  // later entry without a box
  EXPECT_EQ(r->report.recentred, 1u);
}

TEST(ObjImport, KeepsEverythingElse) {
  auto existing = base();
  existing.heights[5] = 0xFFF0;
  existing.zones[9] = 3;
  existing.raw[0x3E7FF] = 0xAB;
  // Copied before the import so that a change to the input itself would show, not just a
  // difference in the output.
  const auto before = existing;
  auto r = import_chunk_obj(existing, "v 0 0 0\nv 1 0 0\nv 0 0 1\nf 1 2 3\n", std::nullopt);
  ASSERT_TRUE(r);
  EXPECT_EQ(existing, before);
  EXPECT_EQ(r->model.heights, existing.heights);
  EXPECT_EQ(r->model.zones, existing.zones);
  EXPECT_EQ(r->model.raw, existing.raw);
  EXPECT_EQ(r->model.page, existing.page);
  ASSERT_TRUE(measure_chunk(r->model));
  // Measuring the returned model again must give the reported sizes, which shows they were taken
  // from the finished geometry.
  EXPECT_EQ(r->report.sizes, *measure_chunk(r->model));
}

}  // namespace
}  // namespace tw::core::edit
