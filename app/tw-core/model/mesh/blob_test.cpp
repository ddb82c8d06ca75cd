/*
 * Writes meshes and poses as blobs and decodes them with a separate reader, so a mistake in the
 * writer's layout can't cancel itself out. Reader walks the bytes, read_tw3d rebuilds a mesh and
 * atlas from them, and the tests compare the result with what went in. Sizes and a few fixed
 * offsets are checked directly as well.
 */
#include "tw-core/model/mesh/blob.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

// A reader written from the reply tables alone, as the page reads it.
struct Reader {
  ByteSpan b;
  std::size_t at = 0;
  // Advances first and then steps back for the address, so the value comes from the old position
  // and the next read starts after it.
  std::uint16_t u16() { return load_u16le(b.data() + (at += 2) - 2); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::uint32_t u32() { return load_u32le(b.data() + (at += 4) - 4); }
  std::uint8_t u8() { return b[at++]; }
};

struct ReadMesh {
  std::uint16_t kind = 0;
  std::uint32_t flags = 0, skipped = 0, width = 0, height = 0;
  std::array<std::int16_t, 6> bbox{};
  ViewMesh mesh;
  MeshAtlas atlas;
};

// Throws on a wrong magic or a length that doesn't match, and reads the version without checking
// it.
ReadMesh read_tw3d(ByteSpan bytes) {
  Reader r{bytes};
  ReadMesh out;
  if (r.u32() != load_u32le(reinterpret_cast<const std::uint8_t*>("TW3D"))) throw std::runtime_error("not an TW3D mesh");
  r.u16();  // version
  out.kind = r.u16();
  const std::uint32_t V = r.u32(), N = r.u32(), P = r.u32(), T = r.u32(), G = r.u32();
  out.width = r.u32();
  out.height = r.u32();
  for (auto& c : out.bbox) c = r.i16();
  out.skipped = r.u32();
  out.flags = r.u32();
  // The reads so far end at 56; this skips the two zero words that close the header.
  r.at = 64;
  // Values in a braced list are evaluated left to right, so the three reads land in x, y, z order.
  // The same reads as function arguments would have no fixed order. The extra read passes the
  // padding word.
  for (std::uint32_t i = 0; i < V; ++i) out.mesh.vertices.push_back({r.i16(), r.i16(), r.i16()}), r.i16();
  for (std::uint32_t i = 0; i < N; ++i) out.mesh.normals.push_back({r.i16(), r.i16(), r.i16()}), r.i16();
  for (std::uint32_t i = 0; i < G; ++i) {
    ViewGroup g;
    g.centre = {r.i16(), r.i16(), r.i16()};
    r.i16();
    g.first = r.u32();
    g.count = r.u32();
    out.mesh.groups.push_back(g);
  }
  for (std::uint32_t i = 0; i < T; ++i)
    out.atlas.tiles.push_back({r.u16(), r.u16(), r.u16(), r.u16(), r.u16(), r.u16(), r.u16(), r.u16()});
  for (std::uint32_t i = 0; i < P; ++i) {
    ViewPolygon p;
    p.n = r.u8(), p.flags = r.u8(), p.abr = r.u8(), p.slot = r.u8();
    p.cls = r.u16(), p.prim = r.u16(), p.tpage = r.u16(), p.clut = r.u16(), p.group = r.u16(), p.tile = r.u16();
    for (auto& x : p.vertex) x = r.u16();
    for (auto& x : p.normal) x = r.u16();
    for (auto& c : p.colour) c = {r.u8(), r.u8(), r.u8(), r.u8()};
    for (std::size_t k = 0; k < 4; ++k) p.u[k] = r.u16(), p.v[k] = r.u16();
    out.mesh.polygons.push_back(p);
  }
  out.atlas.rgba.assign(bytes.begin() + r.at, bytes.begin() + r.at + 4ull * out.width * out.height);
  // The pixels must end exactly at the end of the blob, so a record of the wrong size anywhere
  // before them shows up here even if its values looked right.
  if (r.at + 4ull * out.width * out.height != bytes.size()) throw std::runtime_error("length");
  return out;
}

TEST(MeshBlob, ReadsBackThroughAnIndependentReader) {
  auto mesh = decode_tmd_mesh(testing::tmd_every_class(false));
  ASSERT_TRUE(mesh);
  // Negative values and one above 255 show that both the sign and the high byte survive.
  mesh->vertices[1] = {-5, 7, 300};
  mesh->vertices[3] = {9, -8, -2};
  // A nonzero count, so that a header field left at zero would be noticed.
  mesh->skipped = 3;
  auto image = std::make_unique<vram::MarkedVram>();
  MeshAtlas atlas = build_mesh_atlas(*mesh, *image);
  const Bytes blob = write_mesh_blob(*mesh, atlas);
  const ReadMesh back = read_tw3d(blob);
  EXPECT_EQ(back.kind, 0);
  EXPECT_EQ(back.flags, 0u);
  EXPECT_EQ(back.skipped, 3u);
  EXPECT_EQ(back.mesh.vertices, mesh->vertices);
  EXPECT_EQ(back.mesh.normals, mesh->normals);
  EXPECT_EQ(back.mesh.groups, mesh->groups);
  EXPECT_EQ(back.mesh.polygons, mesh->polygons);
  EXPECT_EQ(back.atlas.tiles, atlas.tiles);
  EXPECT_EQ(back.atlas.rgba, atlas.rgba);
  EXPECT_EQ(back.width, atlas.width);
  // The box covers only vertices the polygons use (indices 0 to 3).
  std::array<std::int16_t, 6> box{32767, 32767, 32767, -32768, -32768, -32768};
  // Recomputes the box from the four used vertices, apart from the writer's own loop.
  for (std::size_t i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) {
      box[c] = std::min(box[c], mesh->vertices[i][c]);
      box[3 + c] = std::max(box[3 + c], mesh->vertices[i][c]);
    }
  EXPECT_EQ(back.bbox, box);
  EXPECT_EQ(blob.size() % 2, 0u);
}

TEST(MeshBlob, EmptyAndChunkMeshes) {
  ViewMesh mesh;
  mesh.vertices = {{1, 2, 3}};
  mesh.groups = {ViewGroup{}};
  auto image = std::make_unique<vram::MarkedVram>();
  MeshAtlas atlas = build_mesh_atlas(mesh, *image);
  Bytes blob = write_mesh_blob(mesh, atlas);
  // Header 64, one vertex 8, one group 16 and the empty atlas of 16 by 1 pixels at 4 bytes, 152 in
  // all.
  EXPECT_EQ(blob.size(), 64u + 8 + 16 + 64);
  // The single vertex is used by no polygon, so the box stays zero instead of becoming 1, 2, 3.
  EXPECT_EQ(read_tw3d(blob).bbox, (std::array<std::int16_t, 6>{}));
  mesh.kind = 1;
  ViewPolygon out_of_range;
  out_of_range.vertex = {0, 1, 0, 0};  // vertex 1 of 1 does not widen the box
  mesh.polygons = {out_of_range};
  // The earlier atlas still fits, because the added polygon is not textured.
  blob = write_mesh_blob(mesh, atlas);
  EXPECT_EQ(load_u16le(blob.data() + 6), 1);
  EXPECT_EQ(load_u32le(blob.data() + 52), 1u);
  EXPECT_EQ(read_tw3d(blob).bbox, (std::array<std::int16_t, 6>{1, 2, 3, 1, 2, 3}));
  // Breaks the magic, which the reader must refuse before using any count.
  blob[0] = 'X';
  EXPECT_THROW(read_tw3d(blob), std::runtime_error);
}

TEST(PoseBlob, RecordsPadToFourBytes) {
  // The counts 3, 4 and 0 cover a padded record, one that ends on a 4-byte boundary and one that
  // is only its 8-byte head.
  std::vector<Pose> poses{{7, {{1, -2, 3}, {4, 5, 6}, {-7, 8, 9}}, 0, {}}, {0, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, -400}}, 0, {}},
                          {2, {}, 0, {}}};
  const Bytes blob = write_pose_blob(poses, 99);
  ASSERT_EQ(blob.size(), 16u + (8 + 18 + 2) + (8 + 24) + 8);
  // The page's pose decoder, from the table.
  Reader r{blob};
  ASSERT_EQ(r.u32(), load_u32le(reinterpret_cast<const std::uint8_t*>("TWPS")));
  ASSERT_EQ(r.u32(), 3u);
  EXPECT_EQ(r.u32(), 99u);
  // Passes the zero word at offset 12, the last of the 16-byte header.
  r.at = 16;
  for (const Pose& p : poses) {
    const std::size_t start = r.at;
    EXPECT_EQ(r.u32(), p.first);
    const std::uint32_t count = r.u32();
    ASSERT_EQ(count, p.deltas.size());
    for (const Delta& d : p.deltas) EXPECT_EQ((Delta{r.i16(), r.i16(), r.i16()}), d);
    // Rounds up to the next multiple of 4. The first record starts at 16 and has 3 deltas: 16 + 8
    // + 18 + 3 = 45, which rounds down to 44, just past its 2 padding bytes.
    r.at = (start + 8 + 6 * count + 3) / 4 * 4;
  }
  EXPECT_EQ(r.at, blob.size());
}

}  // namespace
}  // namespace tw::core::model
