/*
 * Checks both mesh decoders on small inputs built in memory. TMD files come from the testing
 * builders and are sometimes patched byte by byte to reach limits the builders do not produce. Two
 * independent readings serve as references: the codec's packet reader for the fields of each
 * class, and a tally of the decoded polygons for the counting pass. The chunk test fills its
 * geometry by hand.
 */
#include "tw-core/model/mesh/view_mesh.hpp"

#include <gtest/gtest.h>

#include "tw-core/model/tmdcodec/tmd_codec.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::core::model {
namespace {

using testing::PacketSpec;
using testing::TmdObjectSpec;

// The object gets as many normals as vertices, so indices below that number are in range for lit
// packets too.
Bytes one_packet(const testing::TmdPrimitive& p, std::uint32_t vertices = 4) {
  return testing::tmd_file({false, {TmdObjectSpec{vertices, vertices, {p}, 0}}});
}

// The length field follows from the words given, so a test can make a packet too short by passing
// fewer of them.
testing::TmdPrimitive raw(std::uint8_t mode, std::uint8_t flag, std::vector<std::uint32_t> words) {
  testing::TmdPrimitive p;
  p.mode = mode;
  p.flag = flag;
  p.input_words = static_cast<std::uint8_t>(words.size());
  p.words = std::move(words);
  return p;
}

// The codec's packet reader and the view decoder read every class alike.
TEST(ViewMesh, AgreesWithTheCodecOnEveryClass) {
  for (bool absolute : {false, true}) {
    const Bytes file = testing::tmd_every_class(absolute);
    auto mesh = decode_tmd_mesh(file);
    auto model = parse_tmd(file);
    ASSERT_TRUE(mesh && model);
    ASSERT_EQ(mesh->polygons.size(), 20u);
    EXPECT_EQ(mesh->skipped, 0u);
    for (const ViewPolygon& poly : mesh->polygons) {
      // Polygons are sorted by class, so prim is what leads back to the source packet.
      const TmdPrimitive& prim = model->objects[0].primitives[poly.prim];
      const TmdFace face = decode_tmd_primitive(prim);
      SCOPED_TRACE(poly.slot);
      EXPECT_EQ(poly.slot, poly.prim);  // one packet per class, in class order
      ASSERT_NE(face.kind, TmdFaceKind::Undecodable);
      EXPECT_EQ(poly.n, face.vertex_count);
      EXPECT_EQ(bool(poly.flags & kPolyLit), face.kind == TmdFaceKind::Lit);
      EXPECT_EQ(bool(poly.flags & kPolyTextured), face.textured);
      EXPECT_EQ(bool(poly.flags & kPolyGouraud), face.gouraud);
      EXPECT_EQ(poly.tpage, face.tpage);
      EXPECT_EQ(poly.clut, face.clut);
      for (std::size_t k = 0; k < poly.n; ++k) {
        EXPECT_EQ(poly.vertex[k], face.vertex_index[k]);
        if (face.kind == TmdFaceKind::Lit) EXPECT_EQ(poly.normal[k], face.normal_index[k]);
        else EXPECT_EQ(poly.normal[k], kNoNormal);
        EXPECT_EQ(poly.u[k], face.uv[k][0]);
        EXPECT_EQ(poly.v[k], face.uv[k][1]);
        // Only three bytes are compared for packets with colours; without any, the fourth byte
        // must be the mode.
        if (face.colour_count > 0)
          for (int c = 0; c < 3; ++c) EXPECT_EQ(poly.colour[k][c], face.colours[k][c]);
        else
          EXPECT_EQ(poly.colour[k], (std::array<std::uint8_t, 4>{128, 128, 128, prim.mode}));
      }
      if (poly.n == 3) {
        EXPECT_EQ(poly.vertex[3], poly.vertex[2]);
        EXPECT_EQ(poly.u[3], poly.u[2]);
      }
    }
  }
}

TEST(ViewMesh, PacketRules) {
  PacketSpec semi;
  semi.semi = true;
  semi.tpage = 0x0068;  // rate 3
  auto mesh = decode_tmd_mesh(one_packet(testing::tmd_packet(semi)));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->polygons.size(), 1u);
  const ViewPolygon& p = mesh->polygons[0];
  EXPECT_EQ(p.slot, 0);
  // Mode 0x24 with the semi bit 0x02 gives 0x26, and flag 0 fills the low byte.
  EXPECT_EQ(p.cls, 0x2600);
  EXPECT_EQ(p.flags, kPolyTextured | kPolySemi | kPolyLit);
  EXPECT_EQ(p.abr, 3);
  EXPECT_EQ(p.tile, kNoTile);

  auto flag2 = testing::tmd_packet({});
  // No row of the class table has flag 2, so the packet is refused whatever its mode.
  flag2.flag = 2;
  mesh = decode_tmd_mesh(one_packet(flag2));
  EXPECT_EQ(mesh->polygons.size(), 0u);
  EXPECT_EQ(mesh->skipped, 1u);

  // Class 11 needs 20 bytes: one colour word and 16 bytes of indices.
  std::vector<std::uint32_t> words{0x102030, 0x00010000, 0x00020001, 0x00030002, 0x00000003};
  // After the colour word, each word holds a normal in its low half and a vertex in its high half:
  // 0x00010000 is normal 0 with vertex 1. All of them stay below the 4 that one_packet provides.
  mesh = decode_tmd_mesh(one_packet(raw(0x38, 0, words)));
  EXPECT_EQ(mesh->polygons.size(), 1u);
  // A single colour for all corners means no kPolyGouraud, even though the normals are smooth.
  EXPECT_EQ(mesh->polygons[0].flags, kPolyLit | kPolySmooth | kPolyQuad);
  // Leaves 16 bytes: 4 of colour and 12 of indices, where a smooth quad needs 16.
  words.pop_back();
  mesh = decode_tmd_mesh(one_packet(raw(0x38, 0, words)));
  EXPECT_EQ(mesh->polygons.size(), 0u);
  EXPECT_EQ(mesh->skipped, 1u);
  // A textured quad of three words is skipped.
  mesh = decode_tmd_mesh(one_packet(raw(0x2C, 0, {0, 0, 0})));
  EXPECT_EQ(mesh->skipped, 1u);
}

TEST(ViewMesh, ObjectsGroupsAndOrder) {
  PacketSpec quad;
  quad.cls = 9;
  PacketSpec tri;
  tri.cls = 0;
  // The quad is put first in the file so that sorting by class has something to move.
  TmdObjectSpec a{4, 4, {testing::tmd_packet(quad), testing::tmd_packet(tri)}, 0};
  PacketSpec far;
  far.cls = 16;
  far.vertex = {0, 0, 0, 0};  // vertex 0 + base 4: the third object's vertex
  TmdObjectSpec b{0, 0, {testing::tmd_packet(far)}, 0};
  TmdObjectSpec c{1, 0, {testing::tmd_packet(tri)}, 0};
  // The last word holds the second and third corners. Zero points them at c's only vertex, which
  // leaves the normal as the reason for the drop.
  c.primitives[0].words.back() = 0;
  auto mesh = decode_tmd_mesh(testing::tmd_file({false, {a, b, c}}));
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->groups.size(), 3u);
  EXPECT_EQ(mesh->polygons[0].slot, 0);  // the triangle moves before the quad
  EXPECT_EQ(mesh->polygons[0].prim, 1);
  EXPECT_EQ(mesh->polygons[1].prim, 0);
  // b's polygon names vertex 4 of 5 and stays; c's lit triangle names normal
  // 0 + base 4 of 4 normals and goes, and the groups are recounted.
  EXPECT_EQ(mesh->vertices.size(), 5u);
  EXPECT_EQ(mesh->groups[0].first, 0u);
  EXPECT_EQ(mesh->groups[0].count, 2u);
  EXPECT_EQ(mesh->groups[1].first, 2u);
  EXPECT_EQ(mesh->groups[1].count, 1u);
  // An emptied group still gets a start, the total of the counts before it.
  EXPECT_EQ(mesh->groups[2].first, 3u);
  EXPECT_EQ(mesh->groups[2].count, 0u);
  EXPECT_EQ(mesh->skipped, 1u);
}

TEST(ViewMesh, CountsPastTheLimitEndDecoding) {
  Bytes file = testing::tmd_file({false, {TmdObjectSpec{3, 3, {testing::tmd_packet({})}, 0},
                                          TmdObjectSpec{3, 3, {testing::tmd_packet({})}, 0}}});
  // Skips the 12-byte header and the first 28-byte entry; 4 bytes into the second lies its vertex
  // count.
  store_u32le(file.data() + 12 + 28 + 4, 70000);
  auto mesh = decode_tmd_mesh(file);
  ASSERT_TRUE(mesh);
  // The object over the limit adds no group, while the one before it is kept whole.
  EXPECT_EQ(mesh->groups.size(), 1u);
  EXPECT_EQ(mesh->vertices.size(), 3u);
  // A vertex table past the end reads as zeros and its polygons stay.
  Bytes past = testing::tmd_file({false, {TmdObjectSpec{3, 3, {testing::tmd_packet({})}, 0}}});
  // Overwrites the first object's vertex offset; its count of 3 stays.
  store_u32le(past.data() + 12, 100000);
  mesh = decode_tmd_mesh(past);
  EXPECT_EQ(mesh->vertices[2], (Vec3{0, 0, 0}));
  // Range checks go by the vertex count, not by where the bytes lie, so the triangle survives.
  EXPECT_EQ(mesh->polygons.size(), 1u);
  // One byte short of the 12-byte header.
  EXPECT_FALSE(decode_tmd_mesh(Bytes(11, 0)));
}

// 256 objects sharing one table of 65,536 vertices: the mesh stops at 65,536
// vertices in all instead of building 16 million from a small file.
TEST(ViewMesh, MemoryFollowsTheInput) {
  // Header, 256 object entries and one table of 65,536 records of 8 bytes. The zero fill leaves
  // the flag word 0, so offsets count from byte 12, and the packet counts 0.
  Bytes file(12 + 28 * 256 + 8 * 65536, 0);
  store_u32le(file.data(), 0x41);
  store_u32le(file.data() + 8, 256);
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint8_t* e = file.data() + 12 + 28 * i;
    // Relative to byte 12, this is the first byte after the object entries.
    store_u32le(e, 28 * 256);
    store_u32le(e + 4, 65536);
    // Normals read the same table as the vertices, so both limits are reached from one block of
    // bytes.
    store_u32le(e + 8, 28 * 256);
    store_u32le(e + 12, 65536);
  }
  auto mesh = decode_tmd_mesh(file);
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->vertices.size(), 65536u);
  EXPECT_EQ(mesh->normals.size(), 65536u);
  // The first object fills the mesh exactly to the limit; the second would bring it to 131,072 and
  // ends the loop.
  EXPECT_EQ(mesh->groups.size(), 1u);
}

// The counting pass against the decoder's own polygons, per object and class.
std::optional<std::vector<ClassCounts>> counted_by_decoding(ByteSpan bytes) {
  const auto mesh = decode_tmd_mesh(bytes);
  if (!mesh) return std::nullopt;
  // Sized by groups, not by polygons, so objects that kept nothing still compare as rows of zeros.
  std::vector<ClassCounts> counts(mesh->groups.size());
  for (const ViewPolygon& p : mesh->polygons) ++counts.at(p.group)[p.slot];
  return counts;
}

TEST(ViewMesh, CountingKeepsWhatDecodingKeeps) {
  PacketSpec quad;
  quad.cls = 9;
  PacketSpec tri;
  tri.cls = 0;
  PacketSpec far;
  far.cls = 16;
  far.vertex = {0, 0, 0, 0};  // vertex 0 + base 4: the third object's vertex
  // Two triangles of one class make a count above 1, so a pass that only marked classes as present
  // would fail.
  TmdObjectSpec a{4, 4, {testing::tmd_packet(quad), testing::tmd_packet(tri), testing::tmd_packet(tri)}, 0};
  TmdObjectSpec b{0, 0, {testing::tmd_packet(far)}, 0};
  TmdObjectSpec c{1, 0, {testing::tmd_packet(tri)}, 0};
  c.primitives[0].words.back() = 0;  // a normal past the table: dropped
  Bytes limited = testing::tmd_file({false, {a, a}});
  store_u32le(limited.data() + 12 + 28 + 4, 70000);  // the second object ends decoding
  // Covers relative and absolute offsets, an early stop at the limit, and a file too short to be a
  // TMD, for which both sides must give none.
  const std::vector<Bytes> files{testing::tmd_file({false, {a, b, c}}), testing::tmd_file({true, {a, b}}), limited,
                                 Bytes(11, 0)};
  for (const Bytes& file : files) {
    SCOPED_TRACE(file.size());
    EXPECT_EQ(count_tmd_polygons(file), counted_by_decoding(file));
  }
  const auto counts = count_tmd_polygons(files[0]);
  ASSERT_TRUE(counts);
  ASSERT_EQ(counts->size(), 3u);
  EXPECT_EQ((*counts)[0][0], 2u);
  EXPECT_EQ((*counts)[0][9], 1u);
  EXPECT_EQ((*counts)[1][16], 1u);
  // The third object was decoded but lost its only polygon: its row exists and is all zeros.
  EXPECT_EQ((*counts)[2], ClassCounts{});
  // Every byte of a file changed in turn, to each of four values.
  for (std::size_t at = 0; at < files[0].size(); ++at) {
    for (std::uint8_t v : {0x00, 0x01, 0x7F, 0xFF}) {
      Bytes changed = files[0];
      changed[at] = v;
      ASSERT_EQ(count_tmd_polygons(changed), counted_by_decoding(changed)) << at << " " << int(v);
    }
  }
}

TEST(ViewMesh, ChunkPolygons) {
  world::ChunkGeometry g;
  g.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  world::ChunkPolygon p;
  p.kind = 5;
  // Bit 1 is set and bit 0 clear: semi-transparent but not raw.
  p.code = 0x36;
  p.corners = 3;
  p.indices = {0, 1, 2, 0};
  p.uv = {0x0201, 0x0403, 0x0605, 0};
  p.tpage = 0x0048;
  p.clut = 0x1234;
  p.colours = {world::Rgb{1, 2, 3}, world::Rgb{4, 5, 6}, world::Rgb{7, 8, 9}, world::Rgb{}};
  world::ChunkPolygon bad = p;
  // Index 3 is one past the three vertices.
  bad.indices = {0, 1, 3, 0};
  // The bad polygon goes first, so the kept one must show prim 1 although it is the first in the
  // mesh.
  g.polygons = {bad, p};
  world::DrawGroup group;
  group.first = 0;
  group.count = 2;
  group.centre = {5, 6, 7};
  g.groups = {group};
  ViewMesh mesh = chunk_view_mesh(g);
  EXPECT_EQ(mesh.kind, 1);
  ASSERT_EQ(mesh.polygons.size(), 1u);
  EXPECT_EQ(mesh.skipped, 1u);
  const ViewPolygon& v = mesh.polygons[0];
  EXPECT_EQ(v.flags, kPolyTextured | kPolySemi | kPolyGouraud);
  EXPECT_EQ(v.prim, 1);
  EXPECT_EQ(v.cls, 0x3605);
  // 0x0048 shifted right by 5 is 2.
  EXPECT_EQ(v.abr, 2);
  // The source's fourth index is 0; a triangle must replace it with its third, 2.
  EXPECT_EQ(v.vertex, (std::array<std::uint16_t, 4>{0, 1, 2, 2}));
  // The third corner's colour again, with the polygon's code as fourth byte.
  EXPECT_EQ(v.colour[3], (std::array<std::uint8_t, 4>{7, 8, 9, 0x36}));
  EXPECT_EQ(v.u[3], 5);
  EXPECT_EQ(v.v[3], 6);
  EXPECT_EQ(v.normal[0], kNoNormal);
  // The count is what was kept, 1, not the 2 the source group claims.
  EXPECT_EQ(mesh.groups[0], (ViewGroup{0, 1, {5, 6, 7}}));
  // Bit 0 is now set, which marks a textured polygon as raw.
  p.code = 0x35;
  g.polygons = {p};
  group.count = 1;
  g.groups = {group};
  EXPECT_TRUE(chunk_view_mesh(g).polygons[0].flags & kPolyRaw);
}

}  // namespace
}  // namespace tw::core::model
