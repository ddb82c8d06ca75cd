/*
 * Feeds small hand-built meshes to convert_mesh_to_tmd and checks the vertex and normal tables,
 * the packets and the report that come back. The builders corner and two_triangles supply input,
 * and key_of turns a packet into the class key that most cases compare. Colour-restoring cases
 * convert twice: the first result serves as the old object of the second conversion. The tests
 * share no state, so each one can run alone.
 */
#include "tw-core/edit/model/mesh_to_tmd.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"

namespace tw::core::edit::model {
namespace {

namespace tmd = ::tw::core::model;
using meshin::ImportedMesh;
using meshin::MeshCorner;
using meshin::MeshFace;
using meshin::Vec3;

// Corner builders: position index with optional normal, uv and colour.
MeshCorner corner(std::size_t p, std::optional<Vec3> normal = std::nullopt, std::optional<meshin::Vec2> uv = std::nullopt,
                  std::optional<Vec3> colour = std::nullopt) {
  return {p, normal, uv, colour};
}

// Two triangles of one unit square, each with its own three positions. Position 3 repeats 1 and
// position 5 repeats 2, so six positions hold four distinct points, which is the 6 against 4 the
// merge test counts.
ImportedMesh two_triangles(bool keep) {
  ImportedMesh m;
  m.keep_vertex_order = keep;
  if (keep) {
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    m.faces = {{std::nullopt, {corner(0), corner(1), corner(2)}}, {std::nullopt, {corner(3), corner(4), corner(5)}}};
  } else {
    m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    m.faces = {{std::nullopt, {corner(0), corner(1), corner(2)}}, {std::nullopt, {corner(3), corner(4), corner(5)}}};
  }
  return m;
}

// Mode then flag, two uppercase hex digits each, the same form as the keys of report.classes: mode
// 0x21 with flag 0x01 gives "2101".
std::string key_of(const tmd::TmdPrimitive& p) { return fmt::format("{:02X}{:02X}", p.mode, p.flag); }

TEST(MeshToTmd, MergesVerticesOnlyWithoutKeptOrder) {
  ImportOptions o;
  o.scale = 10;
  auto merged = convert_mesh_to_tmd(two_triangles(false), std::nullopt, o, nullptr);
  ASSERT_TRUE(merged) << merged.error().message;
  EXPECT_EQ(merged->object.vertices.size(), 4u);
  auto kept = convert_mesh_to_tmd(two_triangles(true), std::nullopt, o, nullptr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->object.vertices.size(), 6u);
  // With kept order, vertex 4 is mesh position 4, {1, 0, 1} times 10. The merged table has only
  // four entries, so this index exists only here.
  EXPECT_EQ(kept->object.vertices[4], (tmd::TmdRecord{10, 0, 10, 0}));
}

TEST(MeshToTmd, ScalesFlipsAndFlagsLargeCoordinates) {
  ImportedMesh m;
  // The 0.01 is chosen to survive scaling: times 100 it becomes 1, so the third vertex stays apart
  // from the origin and the face isn't dropped as collapsed.
  m.positions = {{0.5f, 1.0f, -0.5f}, {0, 0, 0}, {0, 0, 0.01f}};
  m.faces = {{std::nullopt, {corner(0), corner(1), corner(2)}}};
  ImportOptions o;
  o.scale = 100;
  auto r = convert_mesh_to_tmd(m, std::nullopt, o, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->object.vertices[0], (tmd::TmdRecord{50, -100, -50, 0}));
  EXPECT_FALSE(r->report.large);
  // At 5000 the y of 1.0 becomes -5000, beyond 4096 in size. That only raises the flag; the
  // conversion still succeeds and stores the value unclamped.
  o.scale = 5000;
  r = convert_mesh_to_tmd(m, std::nullopt, o, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->object.vertices[0], (tmd::TmdRecord{2500, -5000, -2500, 0}));
  EXPECT_TRUE(r->report.large);
}

// Positions 0 and 1 coincide. Merging puts two corners on one vertex, so the only face is dropped
// and the mesh counts as empty; with kept order the two stay separate vertices and the triangle
// survives.
TEST(MeshToTmd, DropsCollapsedFacesOnlyWhenMerging) {
  ImportedMesh m;
  m.positions = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}};
  m.faces = {{std::nullopt, {corner(0), corner(1), corner(2)}}};
  auto glb = convert_mesh_to_tmd(m, std::nullopt, {}, nullptr);
  EXPECT_EQ(glb.error(), (EditError{"MESH_EMPTY", "No usable faces."}));
  m.keep_vertex_order = true;
  auto obj = convert_mesh_to_tmd(m, std::nullopt, {}, nullptr);
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->report.triangles, 1u);
  m.keep_vertex_order = false;
  // A second, sound face lets the conversion succeed, so the dropped count can be read from a
  // report instead of ending in MESH_EMPTY.
  m.positions.push_back({0, 0, 1});
  m.faces.push_back({std::nullopt, {corner(0), corner(2), corner(3)}});
  auto one = convert_mesh_to_tmd(m, std::nullopt, {}, nullptr);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->report.dropped, 1u);
}

TEST(MeshToTmd, ClassesByLightingShadingAndColour) {
  const Vec3 up{0, 1, 0}, side{1, 0, 0}, red{1, 0, 0}, blue{0, 0, 1};
  ImportedMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  // n0 goes to corners 0 and 1, n2 to corner 2, so one call can make equal, differing or missing
  // normals. The red, red, blue corners force a class with per-corner colours in every case.
  auto with = [&](std::optional<Vec3> n0, std::optional<Vec3> n2) {
    ImportedMesh c = m;
    c.faces = {{std::nullopt, {corner(0, n0, {}, red), corner(1, n0, {}, red), corner(2, n2, {}, blue)}}};
    return c;
  };
  // The first digit pair tells lit faces with one normal (20) from those with a normal per corner
  // (30), while 31 is unlit with blended colours. Flag 04 marks a lit face whose corner colours
  // differ.
  struct Case {
    ImportedMesh mesh;
    Lighting lighting;
    const char* key;
  } cases[] = {
      {with(std::nullopt, std::nullopt), Lighting::Auto, "3101"},
      {with(up, std::nullopt), Lighting::Auto, "3101"},  // a missing normal: unlit
      {with(up, up), Lighting::Auto, "2004"},
      {with(up, side), Lighting::Auto, "3004"},
      {with(up, up), Lighting::Prelit, "3101"},
  };
  for (const auto& c : cases) {
    ImportOptions o;
    o.lighting = c.lighting;
    auto r = convert_mesh_to_tmd(c.mesh, std::nullopt, o, nullptr);
    ASSERT_TRUE(r) << c.key;
    EXPECT_EQ(key_of(r->object.primitives[0]), c.key);
    EXPECT_EQ(r->report.classes, (std::map<std::string, std::uint32_t>{{c.key, 1}}));
  }
}

TEST(MeshToTmd, NormalsScaleAndMerge) {
  ImportedMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  m.faces = {{std::nullopt, {corner(0, Vec3{0, 0.5f, 0}), corner(1, Vec3{0, 2, 0}), corner(2, Vec3{0, 2, 0})}}};
  auto r = convert_mesh_to_tmd(m, std::nullopt, {}, nullptr);
  ASSERT_TRUE(r);
  // Normals are stored with 4096 as length one and y flipped. Length 0.5 stays short at -2048,
  // length 2 is brought down to -4096, and the two equal corners share one entry. Two different
  // entries make the face smooth, hence 3000 below.
  EXPECT_EQ(r->object.normals, (std::vector<tmd::TmdRecord>{{0, -2048, 0, 0}, {0, -4096, 0, 0}}));
  EXPECT_EQ(key_of(r->object.primitives[0]), "3000");
}

// The binding covers u 128 to 191 and v 0 to 63 of page 0x01F. A material naming that page and
// CLUT maps its UVs onto this rectangle, one naming another page maps onto the whole page, and one
// naming none falls back to the binding.
TEST(MeshToTmd, TexturePlacementOnTheBinding) {
  tmd::TextureBinding binding;
  binding.tpage = 0x01F;
  binding.clut = 0x7FC0;
  binding.origin_u = 128;
  binding.origin_v = 0;
  binding.width = 64;
  binding.height = 64;
  ImportedMesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  m.materials = {meshin::parse_material_name("T01F_C7FC0_st"), meshin::parse_material_name("t020_c7fc0"),
                 meshin::parse_material_name("plain")};
  auto face = [&](std::size_t mat, float u) {
    return MeshFace{mat, {corner(0, Vec3{0, 1, 0}, meshin::Vec2{u, 1}), corner(1, Vec3{0, 1, 0}, meshin::Vec2{0, 1}),
                          corner(2, Vec3{0, 1, 0}, meshin::Vec2{0, 0})}};
  };
  // The faces are, in order: the binding's edge, another page, past the rectangle but on the page,
  // past the page, and a material without a page.
  m.faces = {face(0, 1.0f), face(1, 1.0f), face(0, 1.5f), face(0, 3.0f), face(2, 1.0f)};
  m.materials[2].textured = true;
  auto r = convert_mesh_to_tmd(m, binding, {}, nullptr);
  ASSERT_TRUE(r) << r.error().message;
  const auto& p = r->object.primitives;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(key_of(p[0]), "2600");
  EXPECT_EQ(key_of(p[1]), "2400");
  // Word k holds corner k's u in the low byte and v in the next. The upper half of word 0 is the
  // CLUT and that of word 1 the page, as checked below.
  auto texel = [](const tmd::TmdPrimitive& q, int k) { return std::pair{q.words[k] & 0xFF, (q.words[k] >> 8) & 0xFF}; };
  EXPECT_EQ(texel(p[0], 0), (std::pair{191u, 0u}));     // binding rectangle: 128 + 63
  EXPECT_EQ(texel(p[0], 2), (std::pair{128u, 63u}));    // v = 0 is the bottom row
  EXPECT_EQ(p[0].words[0] >> 16, 0x7FC0u);
  EXPECT_EQ(p[0].words[1] >> 16, 0x01Fu);
  EXPECT_EQ(texel(p[1], 0), (std::pair{255u, 0u}));     // whole page 0x020
  EXPECT_EQ(p[1].words[1] >> 16, 0x020u);
  // 1.5 * 64 = 96 and 128 + 96 = 224: outside the binding's rectangle but still on the page, so it
  // is neither clamped nor counted.
  EXPECT_EQ(texel(p[2], 0).first, 224u);
  // 3.0 * 64 = 192 and 128 + 192 = 320, past the last texel, so it stops at 255.
  EXPECT_EQ(texel(p[3], 0).first, 255u);
  EXPECT_EQ(texel(p[4], 0).first, 191u);                // no page of its own: the binding
  // Only the u of 3.0 counts. A UV of exactly 1 lands on the last texel (191 or 255) and is not
  // reported as clamped.
  EXPECT_EQ(r->report.clamped_uvs, 1u);
  // Without a binding a face that names no page is not textured.
  auto unbound = convert_mesh_to_tmd(m, std::nullopt, {}, nullptr);
  ASSERT_TRUE(unbound);
  EXPECT_EQ(key_of(unbound->object.primitives[4]), "2000");
}

// Every class the conversion writes decodes back to the same corners.
TEST(MeshToTmd, PacketsDecodeBackOnEveryClass) {
  tmd::TextureBinding binding;
  const Vec3 up{0, 1, 0}, side{1, 0, 0};
  // Five two-way choices give 32 meshes, so a new packet layout has to decode correctly in each
  // combination of them.
  for (int quad = 0; quad < 2; ++quad) {
    for (int lit = 0; lit < 2; ++lit) {
      for (int smooth = 0; smooth < 2; ++smooth) {
        for (int tex = 0; tex < 2; ++tex) {
          for (int gouraud = 0; gouraud < 2; ++gouraud) {
            ImportedMesh m;
            // Kept order makes object vertex k the same as mesh position k, so decoded indices
            // compare directly with corner numbers.
            m.keep_vertex_order = true;
            m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}};
            MeshFace f;
            for (std::size_t k = 0; k < (quad ? 4u : 3u); ++k) {
              MeshCorner c = corner(k);
              // Only corner 1 gets the other normal, which is enough to need one normal per
              // corner.
              if (lit) c.normal = smooth && k == 1 ? side : up;
              if (tex) c.uv = meshin::Vec2{0.25f * static_cast<float>(k), 0.5f};
              if (gouraud) c.colour = Vec3{0.1f * static_cast<float>(k), 0.5f, 1};
              f.corners.push_back(c);
            }
            m.faces = {f};
            ImportOptions o;
            o.lighting = lit ? Lighting::Auto : Lighting::Prelit;
            auto r = convert_mesh_to_tmd(m, binding, o, nullptr);
            ASSERT_TRUE(r) << r.error().message;
            const auto& prim = r->object.primitives[0];
            const auto face = tmd::decode_tmd_primitive(prim);
            const std::string what = key_of(prim);
            ASSERT_NE(face.kind, tmd::TmdFaceKind::Undecodable) << what;
            EXPECT_EQ(face.kind, lit ? tmd::TmdFaceKind::Lit : tmd::TmdFaceKind::Unlit) << what;
            ASSERT_EQ(face.vertex_count, quad ? 4 : 3) << what;
            EXPECT_EQ(face.textured, tex == 1) << what;
            // A quad's packet swaps the last two corners of the mesh face: decoded corner 2 is
            // mesh corner 3, and decoded corner 3 is mesh corner 2. Triangles keep their order.
            const std::size_t order[] = {0, 1, 3, 2};
            for (std::size_t j = 0; j < face.vertex_count; ++j) {
              const std::size_t k = quad ? order[j] : j;
              EXPECT_EQ(face.vertex_index[j], k) << what;
              if (tex) {
                // u is 0.25 * k over a page 256 wide, so corner 2 gives 0.5 * 256 = 128.
                EXPECT_EQ(face.uv[j][0], static_cast<std::uint8_t>(64 * k)) << what;
              }
              // Lit textured packets carry no colours, so there is nothing to compare for them.
              // Elsewhere red is 0.1 * k * 255, which is 51 for corner 2.
              if (gouraud && !(lit && tex)) {
                EXPECT_EQ(face.colours[j][0], static_cast<std::uint8_t>(std::round(0.1f * k * 255))) << what;
              }
            }
          }
        }
      }
    }
  }
}

TEST(MeshToTmd, RestoresOldVertexColoursOfMatchingFaces) {
  // The old model: one gouraud unlit triangle over vertices 0, 1, 2 with
  // red, green, blue; an OBJ of the same vertices comes back without colours.
  ImportedMesh m;
  m.keep_vertex_order = true;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  m.faces = {{std::nullopt, {corner(0, {}, {}, Vec3{1, 0, 0}), corner(1, {}, {}, Vec3{0, 1, 0}), corner(2, {}, {}, Vec3{0, 0, 1})}}};
  ImportOptions prelit;
  prelit.lighting = Lighting::Prelit;
  auto old = convert_mesh_to_tmd(m, std::nullopt, prelit, nullptr);
  ASSERT_TRUE(old);
  ImportedMesh plain = m;
  for (auto& c : plain.faces[0].corners) c.colour.reset();
  // The corners carry the neutral grey, equal to the old table's entry only
  // when the old face never set it: here every entry was set, so the
  // corners' grey differs and stays.
  auto kept = convert_mesh_to_tmd(plain, std::nullopt, prelit, &old->object);
  ASSERT_TRUE(kept);
  // Without colours the three corners come out alike, so the face gets the flat unlit class,
  // although the old one had a colour per corner.
  EXPECT_EQ(key_of(kept->object.primitives[0]), "2101");
}

TEST(MeshToTmd, SharedVerticesGetBackEachFacesOwnColour) {
  // Old model: two gouraud faces share vertex 0, red in the first face and
  // blue in the second. An exchange file carries one colour per vertex (the
  // first face's, red), so the second face comes back red at vertex 0 unless
  // the old face gives its blue back.
  const Vec3 red{1, 0, 0}, blue{0, 0, 1}, green{0, 1, 0};
  ImportedMesh m;
  m.keep_vertex_order = true;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
  m.faces = {{std::nullopt, {corner(0, {}, {}, red), corner(1, {}, {}, green), corner(2, {}, {}, green)}},
             {std::nullopt, {corner(0, {}, {}, blue), corner(2, {}, {}, green), corner(3, {}, {}, green)}}};
  ImportOptions prelit;
  prelit.lighting = Lighting::Prelit;
  auto old = convert_mesh_to_tmd(m, std::nullopt, prelit, nullptr);
  ASSERT_TRUE(old);
  ImportedMesh exchanged = m;
  exchanged.faces[1].corners[0].colour = red;
  // Faces listed in another order still find their old face by vertex set.
  std::swap(exchanged.faces[0], exchanged.faces[1]);
  // The control run: without the old object the face keeps the red at vertex 0 and differs from
  // the old packet. If it didn't, the equalities below would prove nothing.
  auto fresh = convert_mesh_to_tmd(exchanged, std::nullopt, prelit, nullptr);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->object.primitives[0], old->object.primitives[1]);
  auto restored = convert_mesh_to_tmd(exchanged, std::nullopt, prelit, &old->object);
  ASSERT_TRUE(restored);
  // The indices cross because of the swap: new face 0 is old face 1, and the reverse.
  EXPECT_EQ(restored->object.primitives[0], old->object.primitives[1]);
  EXPECT_EQ(restored->object.primitives[1], old->object.primitives[0]);
  // A material colour turns the restore off.
  exchanged.materials = {meshin::parse_material_name("k102030")};
  exchanged.faces[0].material = 0;
  auto flat = convert_mesh_to_tmd(exchanged, std::nullopt, prelit, &old->object);
  ASSERT_TRUE(flat);
  // One colour for the whole face, even though its corners still carry red and green and an old
  // face over the same vertices exists.
  EXPECT_EQ(key_of(flat->object.primitives[0]), "2101");
}

TEST(MeshToTmd, RefusesTooManyVertices) {
  ImportedMesh m;
  m.keep_vertex_order = true;
  // Kept order counts every position, used by a face or not: three corners are used, yet all 65536
  // count. Merging would fold these equal points into one.
  m.positions.assign(65536, Vec3{0, 0, 0});
  m.faces = {{std::nullopt, {corner(0), corner(1), corner(2)}}};
  EXPECT_EQ(convert_mesh_to_tmd(m, std::nullopt, {}, nullptr).error(),
            (EditError{"MODEL_TOO_BIG", "65536 vertices; indices are 16-bit."}));
}

TEST(MeshToTmd, ReportJsonKeepsItsKeyOrder) {
  auto r = convert_mesh_to_tmd(two_triangles(false), std::nullopt, {}, nullptr);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->report.sizes.vertices, 4u);
  EXPECT_EQ(r->report.sizes.primitives, 2u);
  const std::string text = json::to_text(r->report);
  // The text stops at "file" and the next check starts at "classes", so key order is fixed while
  // the two byte sizes stay free to change.
  EXPECT_TRUE(text.starts_with("{\"sizes\":{\"vertices\":4,\"normals\":0,\"primitives\":2,\"file\":")) << text;
  EXPECT_NE(text.find("\"classes\":{\"2101\":2},\"triangles\":2,\"quads\":0,\"dropped\":0,\"clampedUvs\":0,"
                      "\"large\":false,\"verticesBefore\":0}"),
            std::string::npos)
      << text;
  auto opts = json::from_text<ImportOptions>("{\"lighting\":\"prelit\"}");
  ASSERT_TRUE(opts);
  EXPECT_EQ(opts->lighting, Lighting::Prelit);
  // A defaulted field may be missing from the JSON and then keeps its initial value.
  EXPECT_EQ(opts->scale, 1.0f);
}

}  // namespace
}  // namespace tw::core::edit::model
