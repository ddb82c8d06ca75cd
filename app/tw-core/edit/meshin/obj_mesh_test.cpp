/*
 * Feeds small OBJ texts to the reader and compares the mesh, or the exact error code and sentence,
 * with what is expected. Most texts are built from a shared three-vertex prefix followed by the
 * statement under test. The library tests write MTL files into a temporary folder and pass it to
 * the reader, while the others pass no folder, which turns library reading off.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/testing/meshes.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit::meshin {
namespace {

constexpr const char* kTri = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// Reduces a face to its zero-based position indices, in corner order.
std::vector<std::size_t> positions_of(const MeshFace& f) {
  std::vector<std::size_t> out;
  for (const auto& c : f.corners) out.push_back(c.position);
  return out;
}

// Binary mode keeps line endings exactly as given on each platform.
void write_obj_file(const std::filesystem::path& p, std::string_view text) { std::ofstream(p, std::ios::binary) << text; }

// Each text has to fail with exactly this code and sentence, so rewording a message or changing
// the order of checks in the reader shows up here.
TEST(ObjMesh, RefusesWithTheLineAndTheSentence) {
  struct Case {
    std::string text;
    std::string code, message;
  } cases[] = {
      {"v 1 2\n", "OBJ_BAD", "Line 1: a vertex needs x y z."},
      {"v 1 2 three\n", "OBJ_BAD", "Line 1: \u201cthree\u201d is not a number."},
      {"vt 0 x\n", "OBJ_BAD", "Line 1: \u201cx\u201d is not a number."},
      {"vn 0 1\n", "OBJ_BAD", "Line 1: a normal needs x y z."},
      {std::string(kTri) + "f 1 2 4\n", "OBJ_BAD", "Line 4: index 4 is out of range."},
      {std::string(kTri) + "f 0 1 2\n", "OBJ_BAD", "Line 4: index 0 is out of range."},
      {std::string(kTri) + "f +02 1 -4\n", "OBJ_BAD", "Line 4: index -4 is out of range."},
      {std::string(kTri) + "f 1/x/1 2 3\n", "OBJ_BAD", "Line 4: bad index \u201cx\u201d."},
      {std::string(kTri) + "f 1 2 99999999999999999999\n", "OBJ_BAD", "Line 4: bad index \u201c99999999999999999999\u201d."},
      {std::string(kTri) + "f 1/1 2 3\n", "OBJ_BAD", "Line 4: index 1 is out of range."},
      {std::string(kTri) + "f /2/3 1 2\n", "OBJ_BAD", "Line 4: index 2 is out of range."},
      {"vt 0 0\nvn 0 0 1\n" + std::string(kTri) + "f /1/1 1 2\n", "OBJ_BAD", "Line 6: a face corner needs a vertex."},
      {std::string(kTri) + "f 1 2\n", "OBJ_BAD", "Line 4: a face needs 3 or more corners."},
      {std::string(kTri) + "f\n", "OBJ_BAD", "Line 4: a face needs 3 or more corners."},
      {"v 0 0 0\r\n\r\nv 1 2\r\n", "OBJ_BAD", "Line 3: a vertex needs x y z."},
      {kTri, "MESH_EMPTY", "The OBJ has no faces."},
      {"", "MESH_EMPTY", "The OBJ has no faces."},
      // Numbers with no conversion to the game's integers, and runs of
      // digits too long for any float.
      {"v nan nan nan\n", "OBJ_BAD", "Line 1: \u201cnan\u201d is not a finite number."},
      {"v 0 0 0\nv inf 0 0\n", "OBJ_BAD", "Line 2: \u201cinf\u201d is not a finite number."},
      {"v 1e400 0 0\n", "OBJ_BAD", "Line 1: \u201c1e400\u201d is not a finite number."},
      {"v 0 0 -Infinity\n", "OBJ_BAD", "Line 1: \u201c-Infinity\u201d is not a finite number."},
      {"vt NaN 0\n", "OBJ_BAD", "Line 1: \u201cNaN\u201d is not a finite number."},
      {"vn 0 0 1e39\n", "OBJ_BAD", "Line 1: \u201c1e39\u201d is not a finite number."},
      {"v 0 0 0 1 1 inf\n", "OBJ_BAD", "Line 1: \u201cinf\u201d is not a finite number."},
      {"v 1 " + std::string(1'000'000, '9') + " 0\n", "OBJ_BAD", "Line 1: a number of 1000000 characters is too long."},
      {"v " + std::string(kObjNumberChars + 1, '1') + " 0 0\n", "OBJ_BAD", "Line 1: a number of 101 characters is too long."},
  };
  for (const auto& c : cases) {
    auto r = read_obj_mesh(c.text, std::nullopt);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error(), (EditError{c.code, c.message})) << c.text;
  }
}

// Every OBJ position is a vertex: one past the 16-bit indices is refused
// with the whole count, and the positions past them are never held.
TEST(ObjMesh, PositionsPastSixteenBitIndicesAreCountedNotHeld) {
  // The vertices are identical on purpose: the count must include duplicates, since the reader
  // merges nothing. The closing face keeps a text within the limit from failing as empty.
  const auto obj = [](std::size_t vertices) {
    std::string text;
    for (std::size_t i = 0; i < vertices; ++i) text += "v 0 0 0\n";
    return text + "f 1 2 3\n";
  };
  auto most = read_obj_mesh(obj(kObjMostVertices), std::nullopt);
  ASSERT_TRUE(most) << most.error().message;
  EXPECT_EQ(most->positions.size(), kObjMostVertices);
  // One past the limit and far past it must both report the full count, not the point at which
  // storing stopped.
  for (const std::size_t n : {kObjMostVertices + 1, std::size_t{200'000}}) {
    // The added face names the last vertex, which was not stored. The expected error shows that
    // such faces are skipped instead of failing as out of range.
    auto r = read_obj_mesh(obj(n) + "f 1 2 " + std::to_string(n) + "\n", std::nullopt);
    ASSERT_FALSE(r) << n;
    EXPECT_EQ(r.error(), (EditError{"MODEL_TOO_BIG", std::to_string(n) + " vertices; indices are 16-bit."}));
  }
  // A number fit for a float written out in full still reads.
  auto plain = read_obj_mesh("v 340282346638528859811704183484516925440.000000 -0.0000001 1e-400\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
                             std::nullopt);
  ASSERT_TRUE(plain) << plain.error().message;
  // The third number, 1e-400, is too small for a float and is read as zero, not refused.
  EXPECT_EQ(plain->positions[0][2], 0.0f);
}

TEST(ObjMesh, ReadsFacesFansAndRelativeIndices) {
  auto r = read_obj_mesh(
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0 # corner\nv 2 2 2\n"
      "f 1 2 3 4\nf 1 2 3 4 5\nf -3 -2 -1\nf\t1\u3000+2 3 # tab and ideographic space\n",
      std::nullopt);
  ASSERT_TRUE(r) << r.error().message;
  // One quad, three triangles from the five-cornered face, and the two last triangles make six.
  ASSERT_EQ(r->faces.size(), 6u);
  EXPECT_EQ(positions_of(r->faces[0]), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(positions_of(r->faces[1]), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(positions_of(r->faces[2]), (std::vector<std::size_t>{0, 2, 3}));
  EXPECT_EQ(positions_of(r->faces[3]), (std::vector<std::size_t>{0, 3, 4}));
  // Five positions exist when this face is read, so -3 -2 -1 mean indices 2, 3 and 4.
  EXPECT_EQ(positions_of(r->faces[4]), (std::vector<std::size_t>{2, 3, 4}));
  // The corners are separated by a tab and an ideographic space, and "+2" is accepted as 2.
  EXPECT_EQ(positions_of(r->faces[5]), (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(r->positions.size(), 5u);
  EXPECT_TRUE(r->keep_vertex_order);
  EXPECT_TRUE(r->shape_keys.empty());
  // No `usemtl` came before the face, so it has no material at all, which differs from a material
  // with an empty name.
  EXPECT_FALSE(r->faces[0].material);
}

TEST(ObjMesh, CarriesColoursCoordinatesAndNormals) {
  auto r = read_obj_mesh(
      "v 1 2 3 0.5 0.25 1\nv 0 0 0 1 1\nv 1e1 -.5 +2. 0 0 0 9\nvt 0.5\nvt\nvt 0.1 0.9 7\nvn 0 0 2\n"
      "f 1/1/1 2/2 3//1\nf 1/3 2/-1 3\n",
      std::nullopt);
  ASSERT_TRUE(r) << r.error().message;
  // Covers an exponent, a missing leading digit, and a plus sign with nothing after the point.
  EXPECT_EQ(r->positions[2], (Vec3{10.0f, -0.5f, 2.0f}));
  const auto& f = r->faces[0].corners;
  EXPECT_EQ(f[0].colour, (Vec3{0.5f, 0.25f, 1.0f}));
  // Five numbers are not enough for a colour, so the two extras are dropped.
  EXPECT_EQ(f[1].colour, std::nullopt);
  // The seventh number is ignored; the colour comes from the fourth to sixth.
  EXPECT_EQ(f[2].colour, (Vec3{0, 0, 0}));
  EXPECT_EQ(f[0].uv, (Vec2{0.5f, 0.0f}));
  EXPECT_EQ(f[1].uv, (Vec2{0.0f, 0.0f}));
  // "3//1" leaves the texture part empty, so the corner has a normal but no coordinates.
  EXPECT_EQ(f[2].uv, std::nullopt);
  EXPECT_EQ(f[0].normal, (Vec3{0, 0, 2}));  // as written, not normalised
  EXPECT_EQ(f[2].normal, (Vec3{0, 0, 2}));
  EXPECT_EQ(r->faces[1].corners[0].uv, (Vec2{0.1f, 0.9f}));
  // There are three `vt` statements, so -1 here and 3 in the corner before name the same one.
  EXPECT_EQ(r->faces[1].corners[1].uv, (Vec2{0.1f, 0.9f}));
}

TEST(ObjMesh, MaterialsByFirstUseAndLibrariesBesideTheFile) {
  testing::TempDir dir;
  const std::pair<std::string, bool> mats[] = {{"skin", true}, {"cloth", false}};
  write_obj_file(dir / "a.mtl", testing::mtl_text(mats));
  const std::string obj = std::string("mtllib missing.mtl\nmtllib a.mtl\n") + kTri +
                          "usemtl skin\nf 1 2 3\nusemtl\nf 1 2 3\nusemtl cloth\nf 1 2 3\nusemtl skin\nf 1 2 3\n"
                          "usemtl k102030_st\nf 1 2 3\n";
  auto r = read_obj_mesh(obj, dir.path());
  ASSERT_TRUE(r) << r.error().message;
  // Five `usemtl` statements name four different materials, as the second "skin" reuses the first.
  // The library that does not exist is passed over without an error.
  ASSERT_EQ(r->materials.size(), 4u);
  EXPECT_EQ(r->materials[0].name, "skin");
  EXPECT_TRUE(r->materials[0].textured);
  EXPECT_EQ(r->materials[1].name, "");
  EXPECT_FALSE(r->materials[2].textured);
  // The "_st" ending of "k102030_st" is what the material name parser is expected to turn into
  // this flag.
  EXPECT_TRUE(r->materials[3].semi_transparent);
  std::vector<std::optional<std::size_t>> used;
  for (const auto& f : r->faces) used.push_back(f.material);
  EXPECT_EQ(used, (std::vector<std::optional<std::size_t>>{0, 1, 2, 0, 3}));

  // Without a folder no library is read: skin is not textured.
  auto plain = read_obj_mesh(obj, std::nullopt);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->materials[0].textured);
}

TEST(ObjMesh, LibrariesOutsideTheFolderAreNeverRead) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "in");
  const std::pair<std::string, bool> mats[] = {{"skin", true}};
  write_obj_file(dir / "out.mtl", testing::mtl_text(mats));
  // The link sits inside the folder but leads out of it, so a check on the written path alone
  // would let it through.
  std::filesystem::create_symlink(dir / "out.mtl", dir / "in" / "link.mtl");
  // The outside library is named through the parent folder, by absolute path, through the link,
  // and with a backslash. Each read must succeed with the library ignored.
  for (std::string lib : {std::string("../out.mtl"), (dir / "out.mtl").string(), std::string("link.mtl"), std::string("..\\out.mtl")}) {
    auto r = read_obj_mesh("mtllib " + lib + "\n" + kTri + "usemtl skin\nf 1 2 3\n", dir / "in");
    ASSERT_TRUE(r) << lib;
    EXPECT_FALSE(r->materials[0].textured) << lib;
  }
  // The same library inside the folder is read.
  write_obj_file(dir / "in" / "ok.mtl", testing::mtl_text(mats));
  // Serves as the control: with the same content the flag is set, so the failures above come from
  // where the library lies.
  auto r = read_obj_mesh(std::string("mtllib ok.mtl\n") + kTri + "usemtl skin\nf 1 2 3\n", dir / "in");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->materials[0].textured);
}

TEST(ObjMesh, GridBuilderReadsBack) {
  auto r = read_obj_mesh(testing::obj_grid(4, 3), std::nullopt);
  ASSERT_TRUE(r) << r.error().message;
  // A 4 by 3 grid has 12 cells of two triangles, which gives 24 faces, and 5 times 4 corner
  // points, which gives 20 positions.
  EXPECT_EQ(r->faces.size(), 24u);
  EXPECT_EQ(r->positions.size(), 20u);
  // No folder is given, so the flag can only come from the material name itself.
  EXPECT_TRUE(r->materials[0].textured);
}

}  // namespace
}  // namespace tw::core::edit::meshin
