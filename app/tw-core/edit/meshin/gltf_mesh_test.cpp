/*
 * Checks read_gltf_mesh and decode_base64 with small glTF assets built in memory. A test takes a
 * GltfBuilder, often the one-triangle asset with parts of its JSON changed, writes it as text or
 * GLB, and compares the resulting mesh or the error. Assets are read without a folder except in
 * the external-buffer test, which writes to a temporary directory. Messages are compared word for
 * word, so rewording an error in the reader fails here too.
 */
#include <fstream>
#include <limits>

#include <gtest/gtest.h>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/testing/meshes.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit::meshin {
namespace {

using testing::GltfBuilder;
using testing::primitive;

// A view, not a copy: the string must live until the read that uses it returns.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

EditResult<ImportedMesh> read_text(const std::string& s) { return read_gltf_mesh(bytes_of(s), std::nullopt); }

// A triangle asset: accessor 0 positions; one mesh, one node; `edit` shapes it.
GltfBuilder triangle(const std::function<void(GltfBuilder&)>& edit = {}) {
  GltfBuilder g;
  const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  json::Array prims;
  prims.emplace_back(primitive(g.floats(tri, "VEC3")));
  json::Object node;
  node.insert_or_assign("mesh", g.mesh(std::move(prims)));
  g.scene({g.node(std::move(node))});
  // Runs last, on a complete asset, so an edit can replace or break what is already there.
  if (edit) edit(g);
  return g;
}

// Neither this nor the two helpers below check for null, so the array and the entry must exist in
// the built document. The references point into the builder's JSON, and writing through them
// changes the asset.
json::Value& at(json::Object& doc, const char* array, std::size_t i) { return (*doc.find(array)->as_array())[i]; }
json::Object& obj(json::Value& v) { return *v.as_object(); }
json::Object& prim0(GltfBuilder& g) {
  return obj((*obj(at(g.doc, "meshes", 0)).find("primitives")->as_array())[0]);
}

TEST(GltfMesh, RefusesWithTheSentences) {
  auto glb_of = [](std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> chunks) {
    return testing::glb_container(chunks);
  };
  // An empty code marks a case that must be accepted.
  struct Case {
    std::string name;
    std::vector<std::uint8_t> input;
    std::string code, message;
  };
  auto text = [](const GltfBuilder& g) {
    auto t = g.gltf_data_uri();
    return std::vector<std::uint8_t>(t.begin(), t.end());
  };
  std::vector<std::uint8_t> short_chunk = glb_of({{testing::kGlbJson, {'{', '}'}}});
  // Byte 12 is the low byte of the first chunk's length, right after the 12-byte header. Set to
  // 200, it claims more bytes than the container has left.
  short_chunk[12] = 200;
  const std::string bad_json = "{\"a\":}";
  std::vector<Case> cases = {
      {"chunk past end", short_chunk, "GLTF_BAD", "A GLB chunk runs past the end."},
      {"no json chunk", glb_of({{testing::kGlbBin, {1, 2, 3, 4}}}), "GLTF_BAD", "The GLB has no JSON chunk."},
      {"glb json", glb_of({{testing::kGlbJson, {bad_json.begin(), bad_json.end()}}}), "GLTF_BAD",
       "GLB JSON: expected value at line 1 column 6."},
      {"gltf json", {bad_json.begin(), bad_json.end()}, "GLTF_BAD", "glTF JSON: expected value at line 1 column 6."},
      {"no data", [&] { auto t = triangle().gltf_without_uri(); return std::vector<std::uint8_t>(t.begin(), t.end()); }(),
       "GLTF_BAD", "Buffer 0 has no data."},
      {"separate file", [&] { auto t = triangle().gltf_external("tri.bin"); return std::vector<std::uint8_t>(t.begin(), t.end()); }(),
       "GLTF_BAD", "Buffer tri.bin is a separate file; open the .gltf from disk."},
      {"second buffer", text(triangle([](GltfBuilder& g) { g.doc.insert_or_assign("extra", 1); })), "", ""},
      {"loop", text(testing::gltf_cyclic_nodes()), "GLTF_BAD", "The node tree loops."},
      {"no node", text(triangle([](GltfBuilder& g) { g.scene({7}); })), "GLTF_BAD", "No node 7."},
      {"no mesh", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "nodes", 0)).insert_or_assign("mesh", 3); })),
       "GLTF_BAD", "No mesh 3."},
      {"strip", text(triangle([](GltfBuilder& g) { prim0(g).insert_or_assign("mode", 5); })), "GLTF_BAD",
       "Only triangle primitives can become a model (export triangles, not lines or strips)."},
      {"no position", text(triangle([](GltfBuilder& g) { prim0(g).insert_or_assign("attributes", json::Object{}); })),
       "GLTF_BAD", "A primitive has no POSITION."},
      {"no accessor", text(triangle([](GltfBuilder& g) { prim0(g).insert_or_assign("indices", 9); })), "GLTF_BAD",
       "No accessor 9."},
      {"mat4", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "accessors", 0)).insert_or_assign("type", "MAT4"); })),
       "GLTF_BAD", "Accessor type MAT4 is not supported."},
      {"int32", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "accessors", 0)).insert_or_assign("componentType", 5124); })),
       "GLTF_BAD", "Component type 5124 is not supported."},
      {"sparse", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "accessors", 0)).insert_or_assign("bufferView", "x"); })),
       "GLTF_BAD", "Sparse or empty accessors are not supported."},
      {"no view", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "accessors", 0)).insert_or_assign("bufferView", 4); })),
       "GLTF_BAD", "No buffer view 4."},
      {"missing buffer", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "bufferViews", 0)).insert_or_assign("buffer", 1); })),
       "GLTF_BAD", "Missing buffer."},
      {"past buffer", text(triangle([](GltfBuilder& g) { obj(at(g.doc, "accessors", 0)).insert_or_assign("count", 4); })),
       "GLTF_BAD", "An accessor runs past its buffer."},
      // A count no buffer could hold is refused before any memory is taken for it.
      {"vast count", text(triangle([](GltfBuilder& g) {
         // 2^60 elements of 12 bytes come to 12 * 2^60, which still fits in 64 bits. So the
         // comparison with the buffer's size refuses this case, not an overflow check.
         obj(at(g.doc, "accessors", 0)).insert_or_assign("count", std::uint64_t{1} << 60);
       })),
       "GLTF_BAD", "An accessor runs past its buffer."},
      {"offset overflow", text(triangle([](GltfBuilder& g) {
         // The largest 64-bit value, to make a checked addition wrap. With a view that starts at
         // 0, start + 24 would wrap to 23 and the end to 35, which would seem to fit the
         // triangle's 36 bytes.
         obj(at(g.doc, "accessors", 0)).insert_or_assign("byteOffset", ~std::uint64_t{0});
       })),
       "GLTF_BAD", "An accessor runs past its buffer."},
      {"all out of range", text(triangle([](GltfBuilder& g) {
         // Three vertices allow indices 0 to 2, so the single triangle is skipped, not refused,
         // and the read ends without faces.
         const std::int64_t idx[] = {0, 1, 3};
         prim0(g).insert_or_assign("indices", g.integers(idx, 5121));
       })),
       "MESH_EMPTY", "The glTF has no triangles."},
  };
  for (const auto& c : cases) {
    auto r = read_gltf_mesh(c.input, std::nullopt);
    if (c.code.empty()) {
      EXPECT_TRUE(r) << c.name << ": " << r.error().message;
      continue;
    }
    // Must stop the test on failure, because the next line reads the error, which a successful
    // result does not have.
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), (EditError{c.code, c.message})) << c.name;
  }
}

// Floats with no conversion to the game's integers are refused with the
// accessor and the element that hold them; so is a position that only its
// node's transform takes past any float.
TEST(GltfMesh, NonFiniteValuesNameTheirAccessorAndElement) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Builds a triangle under a uniformly scaled node, with normals if any are given. The positions
  // are added first, so they are accessor 0 and the normals accessor 1, the numbers that the
  // messages below name.
  const auto asset = [](std::span<const float> positions, std::span<const float> normals, float scale) {
    GltfBuilder g;
    json::Array prims;
    prims.emplace_back(primitive(g.floats(positions, "VEC3")));
    if (!normals.empty()) {
      json::Object attributes = *prims[0].as_object()->find("attributes")->as_object();
      attributes.insert_or_assign("NORMAL", g.floats(normals, "VEC3"));
      prims[0].as_object()->insert_or_assign("attributes", std::move(attributes));
    }
    json::Object node;
    node.insert_or_assign("mesh", g.mesh(std::move(prims)));
    node.insert_or_assign("scale", json::Array{double{scale}, double{scale}, double{scale}});
    g.scene({g.node(std::move(node))});
    const auto t = g.gltf_data_uri();
    return std::vector<std::uint8_t>(t.begin(), t.end());
  };
  const float tri[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // All three components of vertex 1 are bad, but the message counts elements, not floats: it
  // names 1, not 3.
  const float with_nan[] = {0, 0, 0, kNan, kNan, kNan, 0, 1, 0};
  const float with_inf[] = {0, 0, 0, 1, 0, 0, 0, -kInf, 0};
  const float up[] = {0, 0, 1, 0, 0, 1, kInf, 0, 1};
  // 3e38 is just under the largest float, about 3.4e38. Scaled by 10 it overflows in the node's
  // transform, although the accessor itself holds only finite values.
  const float vast[] = {0, 0, 0, 3e38f, 0, 0, 0, 1, 0};
  const struct {
    const char* name;
    std::vector<std::uint8_t> input;
    std::string message;
  } cases[] = {
      {"nan position", asset(with_nan, {}, 1), "Accessor 0 holds nan at element 1, not a finite number."},
      {"infinite position", asset(with_inf, {}, 1), "Accessor 0 holds -inf at element 2, not a finite number."},
      {"infinite normal", asset(tri, up, 1), "Accessor 1 holds inf at element 2, not a finite number."},
      {"placed past floats", asset(vast, {}, 10),
       "Accessor 0 element 1 lies beyond any finite position once its node is placed."},
  };
  for (const auto& c : cases) {
    auto r = read_gltf_mesh(c.input, std::nullopt);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error(), (EditError{"GLTF_BAD", c.message})) << c.name;
  }
  // The same positions pass at scale 1, which shows that the refusal above comes from the
  // placement and not from the size of the value.
  EXPECT_TRUE(read_gltf_mesh(asset(vast, {}, 1), std::nullopt)) << "large but finite reads";
}

TEST(GltfMesh, Base64) {
  // AAEC holds 24 bits, the bytes 0, 1 and 2. In /w the values 63 and 48 give 12 bits: 255 and
  // four spare zeros.
  EXPECT_EQ(*decode_base64("AAEC/w=="), (std::vector<std::uint8_t>{0, 1, 2, 255}));
  // The same bytes with a line break inside, the URL alphabet's _ for / and no padding.
  EXPECT_EQ(*decode_base64("AA\r\nEC_w"), (std::vector<std::uint8_t>{0, 1, 2, 255}));
  EXPECT_EQ(*decode_base64("+-/_"), *decode_base64("++//"));
  EXPECT_EQ(*decode_base64("QQ"), (std::vector<std::uint8_t>{'A'}));
  EXPECT_TRUE(decode_base64("")->empty());
  EXPECT_EQ(decode_base64("AA*A").error(), (EditError{"GLTF_BAD", "A data: URI is not base64."}));
  // Through a buffer: line breaks and "=" inside the URI are accepted; the
  // media type is not examined; no comma gives an empty buffer.
  auto g = triangle();
  std::string t = g.gltf_data_uri();
  const auto comma = t.find("base64,") + 7;
  // Inserted as the two characters of a JSON escape, since a raw line break is not allowed inside
  // a JSON string. The parser turns it into a line break before the decoder sees it.
  t.insert(comma + 4, "\\n");
  EXPECT_TRUE(read_text(t));
  auto bad = g.gltf_data_uri();
  bad.insert(bad.find("base64,") + 9, "*");
  EXPECT_EQ(read_text(bad).error().message, "A data: URI is not base64.");
}

TEST(GltfMesh, GlbTakesBufferZeroFromTheBinChunk) {
  auto g = testing::gltf_grid(2, 2);
  // The asset is read through both containers, as the geometry must not depend on where buffer 0's
  // bytes came from.
  auto glb = read_gltf_mesh(g.glb(), std::nullopt);
  ASSERT_TRUE(glb) << glb.error().message;
  auto data = read_text(g.gltf_data_uri());
  ASSERT_TRUE(data);
  EXPECT_EQ(glb->positions, data->positions);
  EXPECT_EQ(glb->faces, data->faces);
  EXPECT_EQ(glb->faces.size(), 8u);
  EXPECT_FALSE(glb->keep_vertex_order);
  EXPECT_TRUE(glb->materials[0].textured);
  // v counts upwards in the mesh: the top row's v = 1 in the file becomes 0.
  EXPECT_EQ(glb->faces[0].corners[0].uv, (Vec2{0.0f, 1.0f}));
}

// Only buffer 0 may take the BIN chunk: a later buffer without a uri has no
// data, in a .glb as in a .gltf.
TEST(GltfMesh, OnlyBufferZeroTakesTheBinChunk) {
  const auto g = testing::gltf_grid(2, 2);
  const std::vector<std::uint8_t> glb = g.glb();
  auto u32 = [&](std::size_t at) {
    return std::uint32_t{glb[at]} | std::uint32_t{glb[at + 1]} << 8 | std::uint32_t{glb[at + 2]} << 16 |
           std::uint32_t{glb[at + 3]} << 24;
  };
  // 20 is the 12-byte file header plus the JSON chunk's 8-byte header, and u32(12) is that chunk's
  // length, so bin_at is where the BIN chunk's own header starts.
  const std::size_t bin_at = 20 + u32(12);
  const std::vector<std::uint8_t> bin(glb.begin() + static_cast<std::ptrdiff_t>(bin_at + 8),
                                      glb.begin() + static_cast<std::ptrdiff_t>(bin_at + 8 + u32(bin_at)));
  std::string text = g.gltf_without_uri();
  const std::size_t buffers = text.find("\"buffers\":[");
  ASSERT_NE(buffers, std::string::npos);
  // The first closing brace after the key is taken as the end of buffer 0, and a second buffer
  // without a uri goes in behind it. This holds only while buffer 0 has no nested object.
  text.insert(text.find('}', buffers) + 1, ",{\"byteLength\":4}");
  const std::pair<std::uint32_t, std::vector<std::uint8_t>> chunks[] = {
      {testing::kGlbJson, {text.begin(), text.end()}}, {testing::kGlbBin, bin}};
  // One JSON text in two wrappings. With a BIN chunk buffer 0 is filled and the read stops at
  // buffer 1; as plain text it already stops at buffer 0, because buffers are loaded in order.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {testing::glb_container(chunks), "Buffer 1 has no data."},
      {{text.begin(), text.end()}, "Buffer 0 has no data."},
  };
  for (const auto& [input, message] : cases) {
    auto r = read_gltf_mesh(input, std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, "GLTF_BAD");
    EXPECT_EQ(r.error().message, message);
  }
}

TEST(GltfMesh, ExternalBuffersOnlyBelowTheFolder) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "in");
  auto g = triangle();
  std::ofstream(dir / "in" / "tri.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(g.bin().data()), static_cast<std::streamsize>(g.bin().size()));
  std::filesystem::copy_file(dir / "in" / "tri.bin", dir / "out.bin");
  // The link has a plain name and lies inside the folder, so the checks on the name let it through
  // and the refusal must come from the file access.
  std::filesystem::create_symlink(dir / "out.bin", dir / "in" / "link.bin");
  auto read = [&](const std::string& uri) {
    auto t = g.gltf_external(uri);
    return read_gltf_mesh(bytes_of(t), dir / "in");
  };
  EXPECT_TRUE(read("tri.bin"));
  EXPECT_EQ(read("none.bin").error().message, "none.bin: No such file or directory.");
  EXPECT_EQ(read("../out.bin").error().message, "../out.bin: leads outside its folder.");
  EXPECT_EQ(read((dir / "out.bin").string()).error().message, (dir / "out.bin").string() + ": leads outside its folder.");
  // The leading backslash alone is enough for a refusal, even on a system where it is an ordinary
  // character in file names.
  EXPECT_EQ(read("\\\\server\\share\\x.bin").error().message, "\\\\server\\share\\x.bin: leads outside its folder.");
  EXPECT_EQ(read("link.bin").error().code, "GLTF_BAD");
  EXPECT_EQ(read("link.bin").error().message, "link.bin: is a symbolic link.");
}

TEST(GltfMesh, NodeTransformsAndTheWalk) {
  // matrix wins over translation; 15 numbers act as the identity.
  auto moved = [](json::Object extra) {
    return triangle([&](GltfBuilder& g) {
      for (auto& [k, v] : extra) obj(at(g.doc, "nodes", 0)).insert_or_assign(k, v);
    });
  };
  json::Object both;
  json::Array m;
  for (float f : {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1}) m.emplace_back(static_cast<double>(f));
  both.insert_or_assign("matrix", m);
  both.insert_or_assign("translation", json::Array{1.0, 1.0, 1.0});
  auto r = read_text(moved(both).gltf_data_uri());
  ASSERT_TRUE(r);
  // This is (1, 0, 0) moved by the matrix's (5, 6, 7). If the translation member were applied too,
  // each number would be 1 higher.
  EXPECT_EQ(r->positions[1], (Vec3{6, 6, 7}));
  m.pop_back();
  json::Object fifteen;
  fifteen.insert_or_assign("matrix", m);
  EXPECT_EQ(read_text(moved(fifteen).gltf_data_uri())->positions[1], (Vec3{1, 0, 0}));

  // T · R · S: a quarter turn about Z, doubled, then moved.
  json::Object trs;
  const double h = 0.70710678118654752;
  trs.insert_or_assign("rotation", json::Array{0.0, 0.0, h, h});
  trs.insert_or_assign("scale", json::Array{2.0, 2.0, 2.0});
  trs.insert_or_assign("translation", json::Array{10.0, 0.0, 0.0});
  auto t = read_text(moved(trs).gltf_data_uri());
  ASSERT_TRUE(t);
  // Vertex 1 goes from (1, 0, 0) to (2, 0, 0) by the scale, to (0, 2, 0) by the turn and to (10,
  // 2, 0) by the move. Were the move done before the scale, its 10 would be doubled too.
  EXPECT_NEAR(t->positions[1][0], 10.0f, 1e-5);
  EXPECT_NEAR(t->positions[1][1], 2.0f, 1e-5);
  json::Object short_t;
  short_t.insert_or_assign("translation", json::Array{1.0});
  EXPECT_EQ(read_text(moved(short_t).gltf_data_uri()).error(),
            (EditError{"GLTF_BAD", "A node's translation needs 3 numbers."}));

  // Two nodes sharing a mesh, each moved: the geometry twice. Roots are
  // walked last first, children last first.
  auto shared = triangle([](GltfBuilder& g) {
    json::Object a, b;
    a.insert_or_assign("mesh", 0);
    a.insert_or_assign("translation", json::Array{100.0, 0.0, 0.0});
    b.insert_or_assign("mesh", 0);
    b.insert_or_assign("translation", json::Array{200.0, 0.0, 0.0});
    const auto na = g.node(std::move(a));
    const auto nb = g.node(std::move(b));
    g.scene({na, nb});
  });
  auto s = read_text(shared.gltf_data_uri());
  ASSERT_TRUE(s);
  // Six and not nine: the triangle's own node is no longer among the scene's roots.
  ASSERT_EQ(s->positions.size(), 6u);
  EXPECT_EQ(s->positions[0], (Vec3{200, 0, 0}));
  EXPECT_EQ(s->positions[3], (Vec3{100, 0, 0}));

  // No scenes: every node is a root, so a child with a mesh is read twice.
  auto no_scene = triangle([](GltfBuilder& g) {
    json::Object parent;
    parent.insert_or_assign("children", json::Array{json::Value(0)});
    parent.insert_or_assign("translation", json::Array{0.0, 50.0, 0.0});
    g.node(std::move(parent));
    // A number in place of the scenes array makes the lookup of the root list fail, and the reader
    // falls back to all nodes.
    g.doc.insert_or_assign("scenes", 3);
  });
  auto n = read_text(no_scene.gltf_data_uri());
  ASSERT_TRUE(n);
  EXPECT_EQ(n->faces.size(), 2u);
  // The parent, node 1, is pushed last and so popped first. Its child goes on top of root 0, so
  // the copy moved by 50 is read before the unmoved one.
  EXPECT_EQ(n->positions[0], (Vec3{0, 50, 0}));
  EXPECT_EQ(n->positions[3], (Vec3{0, 0, 0}));
}

TEST(GltfMesh, WideCyclesStopAtTheCapWithoutGrowingTheStack) {
  // Node 0 lists itself 5,000 times: each visit would push the list again.
  auto g = triangle([](GltfBuilder& g) {
    // The root is push 1 and the first visit brings the total to 5,001. The second visit reaches
    // the cap of 10,000 partway through the list and is refused.
    json::Array kids(5000, json::Value(0));
    obj(at(g.doc, "nodes", 0)).insert_or_assign("children", std::move(kids));
  });
  EXPECT_EQ(read_text(g.gltf_data_uri()).error().message, "The node tree loops.");
}

TEST(GltfMesh, IndicesAttributesAndConversions) {
  // No indices and 7 vertices: 2 triangles, the 7th vertex kept.
  auto seven = triangle([](GltfBuilder& g) {
    const float p[21] = {};
    prim0(g).insert_or_assign("attributes", json::Object{});
    obj(*prim0(g).find("attributes")).insert_or_assign("POSITION", g.floats(p, "VEC3"));
  });
  auto r = read_text(seven.gltf_data_uri());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->faces.size(), 2u);
  EXPECT_EQ(r->positions.size(), 7u);

  // u8, u16 and u32 indices read alike; trailing indices are dropped.
  for (std::uint32_t type : {5121u, 5123u, 5125u}) {
    auto g = triangle([&](GltfBuilder& g) {
      // The fourth index has no partners and makes no face. The leading 2 shows that the corner
      // order is kept as written.
      const std::int64_t idx[] = {2, 1, 0, 1};
      prim0(g).insert_or_assign("indices", g.integers(idx, type));
    });
    auto t = read_text(g.gltf_data_uri());
    ASSERT_TRUE(t) << type;
    ASSERT_EQ(t->faces.size(), 1u);
    EXPECT_EQ(t->faces[0].corners[0].position, 2u);
  }

  // Normalized u16 texture coordinates, VEC4 colours, renormalised normals
  // under a scale, and the material index as written.
  auto g = triangle([](GltfBuilder& g) {
    // 16384 / 65535 is about 0.25, and the flip of v turns it into the 0.75 expected below.
    const std::int64_t uv[] = {0, 16384, 65535, 0, 0, 65535};
    const float col[] = {1, 0.5f, 0, 0.2f, 0, 0, 0, 1, 0, 0, 0, 1};
    const float nrm[] = {0, 0, 1, 0, 0, 1, 0, 0, 1};
    auto& attrs = obj(*prim0(g).find("attributes"));
    attrs.insert_or_assign("TEXCOORD_0", g.integers(uv, 5123, "VEC2", true));
    attrs.insert_or_assign("COLOR_0", g.floats(col, "VEC4"));
    attrs.insert_or_assign("NORMAL", g.floats(nrm, "VEC3"));
    prim0(g).insert_or_assign("material", 42);
    // Doubles the normals' length, so the unit length expected below shows that they are
    // normalised after the transform.
    obj(at(g.doc, "nodes", 0)).insert_or_assign("scale", json::Array{2.0, 2.0, 2.0});
  });
  auto a = read_text(g.gltf_data_uri());
  ASSERT_TRUE(a) << a.error().message;
  const auto& c = a->faces[0].corners[0];
  EXPECT_NEAR((*c.uv)[1], 0.75f, 1e-4);
  EXPECT_EQ(c.colour, (Vec3{1, 0.5f, 0}));
  EXPECT_EQ(c.normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(a->faces[0].material, 42u);

  // Attributes shorter than the positions are refused, not read past.
  auto short_normal = triangle([](GltfBuilder& g) {
    // One normal for three vertices: without the length check the second corner would read past
    // the list.
    const float nrm[] = {0, 0, 1};
    obj(*prim0(g).find("attributes")).insert_or_assign("NORMAL", g.floats(nrm, "VEC3"));
  });
  EXPECT_EQ(read_text(short_normal.gltf_data_uri()).error().message,
            "A primitive's NORMAL has fewer elements than its POSITION.");
  auto two_colour = triangle([](GltfBuilder& g) {
    // As VEC2 these six floats are three elements, enough for the vertices, so it is the missing
    // third component that is refused.
    const float col[] = {0, 0, 0, 0, 0, 0};
    obj(*prim0(g).find("attributes")).insert_or_assign("COLOR_0", g.floats(col, "VEC2"));
  });
  EXPECT_EQ(read_text(two_colour.gltf_data_uri()).error().message,
            "A primitive's COLOR_0 needs red, green and blue for every vertex.");
}

TEST(GltfMesh, MorphTargetsBecomeShapeKeys) {
  auto r = read_text(testing::gltf_morphs().gltf_data_uri());
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->shape_keys.size(), 2u);
  ASSERT_EQ(r->shape_keys[0].size(), 6u);
  // Both keys have the same length, since the reader fills vertices that a target does not cover
  // with zeros.
  ASSERT_EQ(r->shape_keys[1].size(), 6u);
  EXPECT_EQ(r->shape_keys[0][0], (Vec3{0, 1, 0}));
  EXPECT_EQ(r->shape_keys[0][3], (Vec3{0, 0, 2}));
  EXPECT_EQ(r->shape_keys[1][0], (Vec3{0, 0, 2}));
  EXPECT_EQ(r->shape_keys[1][3], (Vec3{0, 0, 0}));
  EXPECT_EQ(r->shape_key_names, (std::vector<std::string>{"open", "smile"}));
}

TEST(GltfMesh, MaterialsFromNamesTexturesAndBlend) {
  auto g = triangle([](GltfBuilder& g) {
    json::Object a, b, pbr;
    a.insert_or_assign("name", "body_k804020");
    // A JSON null still counts as a texture, because the reader asks only whether the member
    // exists.
    pbr.insert_or_assign("baseColorTexture", nullptr);
    a.insert_or_assign("pbrMetallicRoughness", pbr);
    b.insert_or_assign("alphaMode", "BLEND");
    b.insert_or_assign("name", 7);
    g.material(std::move(a));
    g.material(std::move(b));
  });
  auto r = read_text(g.gltf_data_uri());
  ASSERT_TRUE(r);
  ASSERT_EQ(r->materials.size(), 2u);
  EXPECT_TRUE(r->materials[0].textured);
  // The colour can come only from the name: the asset gives no colour member, and the reader does
  // not look for one.
  EXPECT_TRUE(r->materials[0].colour);
  EXPECT_EQ(r->materials[1].name, "");
  EXPECT_TRUE(r->materials[1].semi_transparent);
}

}  // namespace
}  // namespace tw::core::edit::meshin
