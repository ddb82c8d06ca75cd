#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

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

#ifdef TW_ASSIMP_PROGRAM
using Triangle = std::array<std::array<long, 3>, 3>;

// Each face as its three corner positions (rounded to 1/1000), sorted, so
// two readers agree whatever order they keep vertices and faces in.
std::vector<Triangle> triangles(const ImportedMesh& m) {
  std::vector<Triangle> out;
  for (const auto& f : m.faces) {
    for (std::size_t i = 1; i + 1 < f.corners.size(); ++i) {
      Triangle t;
      std::size_t k = 0;
      for (std::size_t c : {std::size_t{0}, i, i + 1}) {
        const auto& p = m.positions[f.corners[c].position];
        for (int a = 0; a < 3; ++a) t[k][a] = std::lround(p[a] * 1000.0f);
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
  const std::string cmd = std::string("\"") + TW_ASSIMP_PROGRAM + "\" export \"" + (dir / "x.glb").string() + "\" \"" +
                          (dir / "x.obj").string() + "\" > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  auto ours = read_mesh_file(dir / "x.glb");
  auto theirs = read_mesh_file(dir / "x.obj");
  ASSERT_TRUE(ours) << ours.error().message;
  ASSERT_TRUE(theirs) << theirs.error().message;
  EXPECT_EQ(ours->faces.size(), 48u);
  EXPECT_EQ(triangles(*ours), triangles(*theirs));
}
#endif

}  // namespace
}  // namespace tw::core::edit::meshin
