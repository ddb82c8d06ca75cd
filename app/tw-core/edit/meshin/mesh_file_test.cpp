#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/testing/meshes.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit::meshin {
namespace {

void write(const std::filesystem::path& p, std::span<const std::uint8_t> bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
void write(const std::filesystem::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

TEST(MeshFile, PicksTheReaderByExtensionAfterReading) {
  testing::TempDir dir;
  auto g = testing::gltf_grid(1, 1);
  write(dir / "model.GLB", g.glb());
  write(dir / "json.glb", g.gltf_data_uri());   // text in a .glb
  write(dir / "box.gltf", g.glb());             // container in a .gltf
  write(dir / "grid.Obj", testing::obj_grid(1, 1));
  write(dir / "model.fbx", "x");
  write(dir / "model", "x");
  for (const char* ok : {"model.GLB", "json.glb", "box.gltf", "grid.Obj"}) {
    auto r = read_mesh_file(dir / ok);
    ASSERT_TRUE(r) << ok << ": " << r.error().message;
    EXPECT_EQ(r->faces.size(), 2u) << ok;
  }
  EXPECT_TRUE(read_mesh_file(dir / "grid.Obj")->keep_vertex_order);
  const EditError format{"MESH_FORMAT", "Open an .obj, .gltf or .glb file."};
  EXPECT_EQ(read_mesh_file(dir / "model.fbx").error(), format);
  EXPECT_EQ(read_mesh_file(dir / "model").error(), format);
  const auto missing = (dir / "missing.fbx").string();
  EXPECT_EQ(read_mesh_file(dir / "missing.fbx").error(), (EditError{"IO", missing + ": No such file or directory"}));
  EXPECT_EQ(read_mesh_file(dir.path()).error().code, "IO");
}

TEST(MeshFile, RefusesFilesPastTheCapBeforeReadingThem) {
  testing::TempDir dir;
  {
    std::ofstream(dir / "huge.glb", std::ios::binary) << "glTF";
  }
  std::filesystem::resize_file(dir / "huge.glb", kMeshFileCap + 1);  // sparse: costs no disk
  EXPECT_EQ(read_mesh_file(dir / "huge.glb").error(),
            (EditError{"IO", (dir / "huge.glb").string() + ": File too large"}));
}

TEST(MeshFile, ObjBytesThatAreNotUtf8ReadWithReplacements) {
  testing::TempDir dir;
  write(dir / "a.obj", std::string("o caf\xE9\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl m\xFF\nf 1 2 3\n"));
  auto r = read_mesh_file(dir / "a.obj");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->materials[0].name, "m\xEF\xBF\xBD");
  write(dir / "b.obj", std::string("v 0 0 \xE9\n"));
  EXPECT_EQ(read_mesh_file(dir / "b.obj").error().message, "Line 1: \u201c\xEF\xBF\xBD\u201d is not a number.");
}

TEST(MeshFile, ExternalGltfBufferBesideTheFile) {
  testing::TempDir dir;
  auto g = testing::gltf_grid(2, 1);
  write(dir / "grid.bin", g.bin());
  write(dir / "grid.gltf", g.gltf_external("grid.bin"));
  auto r = read_mesh_file(dir / "grid.gltf");
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->faces.size(), 4u);
}

// The reference converter (a test skips without it).
const char* reference_converter() {
#ifdef TW_ASSIMP_PROGRAM
  return TW_ASSIMP_PROGRAM;
#else
  return nullptr;
#endif
}

// Runs the reference converter's export with the given format id.
int convert(const std::filesystem::path& from, const std::filesystem::path& to, std::string_view format = {}) {
  std::string cmd = std::string("\"") + reference_converter() + "\" export \"" + from.string() + "\" \"" + to.string() + "\"";
  if (!format.empty()) cmd += std::string(" -f") + std::string(format);
  return std::system((cmd + " > /dev/null 2>&1").c_str());
}

long rounded(float f) { return std::lround(f * 1000.0f); }

// One triangle corner: position, then texture coordinates, normal and colour
// when asked for (rounded to 1/1000; an absent attribute is a value no
// rounding gives).
using Corner = std::array<long, 11>;
using Triangle = std::array<Corner, 3>;
constexpr long kAbsent = std::numeric_limits<long>::min();

// Each face as triangles (a quad fanned from its first corner), each with its
// corners sorted, so two readers agree whatever order they keep vertices and
// faces in.
std::vector<Triangle> triangles(const ImportedMesh& m, bool with_attributes = false) {
  std::vector<Triangle> out;
  for (const auto& f : m.faces) {
    for (std::size_t i = 1; i + 1 < f.corners.size(); ++i) {
      Triangle t;
      std::size_t k = 0;
      for (std::size_t c : {std::size_t{0}, i, i + 1}) {
        const MeshCorner& corner = f.corners[c];
        t[k].fill(kAbsent);
        const auto& p = m.positions[corner.position];
        for (int a = 0; a < 3; ++a) t[k][a] = rounded(p[a]);
        if (with_attributes && corner.uv) {
          for (int a = 0; a < 2; ++a) t[k][3 + a] = rounded((*corner.uv)[a]);
        }
        if (with_attributes && corner.normal) {
          for (int a = 0; a < 3; ++a) t[k][5 + a] = rounded((*corner.normal)[a]);
        }
        if (with_attributes && corner.colour) {
          for (int a = 0; a < 3; ++a) t[k][8 + a] = rounded((*corner.colour)[a]);
        }
        ++k;
      }
      std::sort(t.begin(), t.end());
      out.push_back(t);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(MeshFile, GltfReaderAgreesWithTheReferenceConverter) {
  if (reference_converter() == nullptr) GTEST_SKIP() << "assimp not found";
  testing::TempDir dir;
  // A node tree: a turned, moved root over a scaled child with the grid, and
  // a second node placing the same mesh elsewhere.
  auto g = testing::gltf_grid(4, 3);
  json::Object& grid_node = *(*g.doc.find("nodes")->as_array())[0].as_object();
  grid_node.insert_or_assign("scale", json::Array{1.0, 2.0, 0.5});
  json::Object root;
  root.insert_or_assign("children", json::Array{json::Value(0)});
  root.insert_or_assign("rotation", json::Array{0.0, 0.38268343236, 0.0, 0.92387953251});
  root.insert_or_assign("translation", json::Array{5.0, -3.0, 8.0});
  const auto r = g.node(std::move(root));
  json::Object other;
  other.insert_or_assign("mesh", 0);
  json::Array m;
  for (double f : {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 40, 0, 0, 1}) m.emplace_back(f);
  other.insert_or_assign("matrix", std::move(m));
  const auto o = g.node(std::move(other));
  g.scene({r, o});
  write(dir / "x.glb", g.glb());
  ASSERT_EQ(convert(dir / "x.glb", dir / "x.obj"), 0);
  auto ours = read_mesh_file(dir / "x.glb");
  auto theirs = read_mesh_file(dir / "x.obj");
  ASSERT_TRUE(ours) << ours.error().message;
  ASSERT_TRUE(theirs) << theirs.error().message;
  EXPECT_EQ(ours->faces.size(), 48u);
  EXPECT_EQ(triangles(*ours), triangles(*theirs));
}

// The distinct positions a mesh uses (rounded to 1/1000).
std::size_t distinct_positions(const ImportedMesh& m) {
  std::set<std::array<long, 3>> seen;
  for (const auto& p : m.positions) seen.insert({rounded(p[0]), rounded(p[1]), rounded(p[2])});
  return seen.size();
}

// The materials faces name, each with whether it is textured.
std::set<std::pair<std::string, bool>> face_materials(const ImportedMesh& m) {
  std::set<std::pair<std::string, bool>> out;
  for (const auto& f : m.faces) {
    if (f.material && *f.material < m.materials.size()) {
      out.emplace(m.materials[*f.material].name, m.materials[*f.material].textured);
    }
  }
  return out;
}

// Meshes written as OBJ, exported by the reference converter to glTF 2 (text
// with its .bin) and GLB, read back by our reader: the same geometry as our
// own read of the OBJ, corner attributes and materials included. What the
// converter changes: it splits a position into one vertex per distinct
// (position, texture coordinates, normal) corner, writes each quad as two
// triangles (fanned from the quad's first corner, as `triangles` splits our
// OBJ read), writes colours with an alpha of 1, and gives faces without a
// material its untextured "DefaultMaterial".
TEST(MeshFile, ObjMeshesConvertedToGltfAndGlbReadTheSame) {
  if (reference_converter() == nullptr) GTEST_SKIP() << "assimp not found";
  const std::string fan =
      "v 0 0 0\nv 10 0 0\nv 5 0 8\nv -5 0 8\nv -10 0 0\nv -5 0 -8\nv 5 0 -8\n"
      "f 1 2 3\nf 1 3 4\nf 1 4 5\nf 1 5 6\nf 1 6 7\nf 1 7 2\n";
  std::string quads;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) quads += fmt::format("v {} {} 0\n", x * 16, y * 16);
  }
  quads += "f 1 2 5 4\nf 2 3 6 5\nf 4 5 8 7\nf 5 6 9 8\n";
  // Eight corners, each face with its own normal and the four texture corners.
  const std::string cube =
      "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "vn 0 0 -1\nvn 0 0 1\nvn -1 0 0\nvn 1 0 0\nvn 0 -1 0\nvn 0 1 0\n"
      "f 1/1/1 4/4/1 3/3/1 2/2/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1/1/3 5/2/3 8/3/3 4/4/3\n"
      "f 2/1/4 3/4/4 7/3/4 6/2/4\nf 1/1/5 2/2/5 6/3/5 5/4/5\nf 4/1/6 8/4/6 7/3/6 3/2/6\n";
  // A quad with a colour on each corner.
  const std::string coloured = "v 0 0 0 1 0 0\nv 8 0 0 0 1 0\nv 8 8 0 0 0 1\nv 0 8 0 0.5 0.25 0.75\nf 1 2 3 4\n";
  struct Case {
    const char* name;
    std::string obj;
    std::size_t positions, triangles, converted_vertices;
    bool attributes;  // texture coordinates and normals on every corner
    bool colours;     // a colour on every corner
  };
  const Case cases[] = {
      {"fan", fan, 7, 6, 7, false, false},
      {"quads", quads, 9, 8, 9, false, false},
      {"grid", testing::obj_grid(3, 2), 12, 12, 12, true, false},  // one textured material
      {"cube", cube, 8, 12, 24, true, false},
      {"coloured", coloured, 4, 2, 4, false, true},
  };
  testing::TempDir dir;
  const std::pair<std::string, bool> grid_material{"t010_c7fc0", true};
  write(dir / "grid.mtl", testing::mtl_text(std::span(&grid_material, 1)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto obj = dir / (std::string(c.name) + ".obj");
    write(obj, c.obj);
    const auto own = read_mesh_file(obj);
    ASSERT_TRUE(own) << own.error().message;
    ASSERT_EQ(own->positions.size(), c.positions);
    ASSERT_EQ(triangles(*own).size(), c.triangles);
    for (const char* format : {"gltf2", "glb2"}) {
      SCOPED_TRACE(format);
      const auto out = dir / (std::string(c.name) + (std::string_view(format) == "glb2" ? ".glb" : ".gltf"));
      ASSERT_EQ(convert(obj, out, format), 0);
      const auto read = read_mesh_file(out);
      ASSERT_TRUE(read) << read.error().message;
      EXPECT_EQ(read->positions.size(), c.converted_vertices);
      EXPECT_EQ(distinct_positions(*read), c.positions);
      EXPECT_EQ(read->faces.size(), c.triangles);
      for (const auto& f : read->faces) {
        EXPECT_EQ(f.corners.size(), 3u);
        for (const auto& corner : f.corners) {
          EXPECT_EQ(corner.uv.has_value(), c.attributes);
          EXPECT_EQ(corner.normal.has_value(), c.attributes);
          EXPECT_EQ(corner.colour.has_value(), c.colours);
        }
      }
      EXPECT_EQ(triangles(*read, true), triangles(*own, true));
      auto materials = face_materials(*read);
      materials.erase({"DefaultMaterial", false});
      EXPECT_EQ(materials, face_materials(*own));
    }
  }
}

}  // namespace
}  // namespace tw::core::edit::meshin
