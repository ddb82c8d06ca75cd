/*
 * Builds one small chunk in memory and drives the export through its stages: chunk bytes to a list
 * of named files, that list to a folder on disk, and the written text back through the importer.
 * Further tests cover failed writes and the packed pair of baked walk heights. Disk work stays
 * inside temporary folders, and the caller's file check is passed in as a function, so a test can
 * accept or refuse a path. The last checks of the round trip run outside tools through the shell
 * and are skipped where these aren't installed.
 */
#include "tw-core/world/map/chunk_export.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/obj_import.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::world {
namespace {

namespace fsys = std::filesystem;

// A textured quad and a flat triangle over raised vertices.
Bytes export_chunk() {
  testing::ChunkSpec spec;
  spec.vertices = {{-500, -40, -500}, {500, -40, -500}, {-500, -40, 500}, {500, -40, 500}, {0, -90, 900}};
  ChunkPolygon quad;
  quad.indices = {0, 1, 2, 3};
  quad.corners = 4;
  quad.kind = 3;
  quad.code = 0x2C;
  quad.uv = {0x0000, 0x0003, 0x0300, 0x0303};
  // The row goes above six bits of column counted in sixteens: 480 << 6 is 30720 and 32 >> 4 is 2,
  // so the word is 30722.
  quad.clut = static_cast<std::uint16_t>((480 << 6) | (32 >> 4));
  quad.tpage = 10;
  quad.colours = {Rgb{128, 128, 128}, {128, 128, 128}, {128, 128, 128}, {128, 128, 128}};
  ChunkPolygon tri;
  tri.indices = {2, 3, 4, 0};
  tri.corners = 3;
  tri.kind = 0;
  tri.code = 0x20;
  tri.colours = {Rgb{10, 200, 30}, {10, 200, 30}, {10, 200, 30}, {10, 200, 30}};
  spec.groups.push_back({{quad, tri}, {0, -40, 0}});
  for (std::size_t i = 0; i < spec.clut_entries.size(); ++i) {
    // The OR comes after the product and bit 15 survives the cast, so no entry is 0 however far i
    // * 1000 wraps: entry 0 is 0x8000, entry 1 is 0x83E8.
    spec.clut_entries[i] = static_cast<std::uint16_t>(0x8000 | i * 1000);
  }
  // 37 is odd, so the bytes run through all 256 values before they repeat; i = 7 gives 259, stored
  // as 3.
  for (std::size_t i = 0; i < spec.image.size(); ++i) spec.image[i] = static_cast<std::uint8_t>(i * 37);
  spec.heights = testing::height_layer(-8, 10, 10, 30, 30, -40);
  return testing::chunk_file(spec);
}

// Binary mode keeps line ends as written, which the byte comparison needs. A file that can't be
// opened reads as an empty string.
std::string read_text(const fsys::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Accepts any path and hands it back unchanged, so the tests that use it see the writer's own
// results.
const ExportFileCheck kAnyFile = [](const fsys::path& p) -> EditResult<fsys::path> { return p; };

TEST(ChunkExport, FolderNames) {
  // The number is padded to at least three digits, and a four-digit id is kept whole.
  for (const auto& [id, name] : std::initializer_list<std::pair<std::uint32_t, const char*>>{
           {7, "chunk-007"}, {39, "chunk-039"}, {323, "chunk-323"}, {1328, "chunk-1328"}}) {
    EXPECT_EQ(chunk_export_folder_name(id), name);
  }
}

TEST(ChunkExport, WritesTheFilesInOrderAndReadsBack) {
  const Bytes chunk = export_chunk();
  auto files = chunk_export_files(chunk, 7);
  ASSERT_TRUE(files) << files.error().message;
  // Stops the test here on a short list, since entry 3 is read at the end.
  ASSERT_GE(files->size(), 4u);  // and at least one page picture
  EXPECT_EQ((*files)[0].first, "map.obj");
  EXPECT_EQ((*files)[1].first, "map.mtl");
  EXPECT_EQ((*files)[2].first, "meta.json");

  testing::TempDir dir;
  // Neither "not" nor "yet" exists, so the writer has to make the parent folders too.
  const fsys::path folder = dir / "not/yet" / chunk_export_folder_name(7);
  auto reply = write_chunk_export(folder, *files, kAnyFile);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(reply->dir, folder.string());
  std::vector<std::string> names;
  for (const auto& [name, bytes] : *files) names.push_back(name);
  EXPECT_EQ(reply->files, names);

  // Written again over the old files, the same bytes stand.
  std::ofstream(folder / "map.obj") << "old";
  // The temporary stream above closes at the end of its statement, so "old" is on disk before this
  // second write.
  ASSERT_TRUE(write_chunk_export(folder, *files, kAnyFile));
  const std::string obj = read_text(folder / "map.obj");
  EXPECT_EQ(obj, std::string((*files)[0].second.begin(), (*files)[0].second.end()));

  // Read back by the importer...
  auto model = edit::parse_chunk(chunk);
  ASSERT_TRUE(model);
  auto imported = edit::import_chunk_obj(*model, obj, read_text(folder / "meta.json"));
  ASSERT_TRUE(imported) << imported.error().message;
  std::size_t polygons = 0;
  for (const auto& g : imported->model.groups) polygons += g.polygons.size();
  // One quad and one triangle went out. A quad split into triangles on the way would make this 3.
  EXPECT_EQ(polygons, 2u);
  // ... by a 3D tool and a PNG checker.
  if (std::system("command -v assimp >/dev/null 2>&1 && command -v pngcheck >/dev/null 2>&1") != 0) {
    // Skipping leaves the test at this point; the checks above have already run.
    GTEST_SKIP() << "assimp or pngcheck is not installed";
  }
  EXPECT_EQ(std::system(("assimp info '" + (folder / "map.obj").string() + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(std::system(("pngcheck -q '" + (folder / (*files)[3].first).string() + "' >/dev/null").c_str()), 0);
}

TEST(ChunkExport, FailuresNameTheFolder) {
  auto files = chunk_export_files(export_chunk(), 7);
  ASSERT_TRUE(files);
  testing::TempDir dir;
  const fsys::path folder = dir / "chunk-007";
  // The list has map.obj before map.mtl, so the write fails with an earlier file in play, which is
  // what the check on map.obj below is about.
  fsys::create_directories(folder / "map.mtl");  // a folder where map.mtl goes
  auto failed = write_chunk_export(folder, *files, kAnyFile);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "IO");
  EXPECT_TRUE(failed.error().message.starts_with("could not write " + folder.string() + ": "))
      << failed.error().message;
  EXPECT_FALSE(fsys::exists(folder / "map.obj"));  // what it had made went again

  // The refusal must reach the caller with code and message unchanged, and before the target
  // folder is made.
  const ExportFileCheck refuse = [](const fsys::path&) -> EditResult<fsys::path> {
    return std::unexpected(EditError{"OUTPUT_REFUSED", "no"});
  };
  auto refused = write_chunk_export(dir / "other", *files, refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), (EditError{"OUTPUT_REFUSED", "no"}));
  EXPECT_FALSE(fsys::exists(dir / "other"));

  // A plain file can't hold a subfolder, so making the target folder fails.
  std::ofstream(dir / "file") << "x";
  auto not_a_folder = write_chunk_export(dir / "file" / "chunk-007", *files, kAnyFile);
  ASSERT_FALSE(not_a_folder);
  EXPECT_EQ(not_a_folder.error().code, "IO");
}

TEST(ChunkExport, BakedHeightsPair) {
  const Bytes good = export_chunk();
  const Bytes flat = testing::walk_layer_chunk(testing::height_layer(-8));
  auto pair = baked_heights_pair(good, flat);
  ASSERT_TRUE(pair) << pair.error().message;
  // Two chunks of 128 × 128 heights at two bytes each: 2 × 16384 × 2 = 65536.
  ASSERT_EQ(pair->size(), 65536u);
  auto model = edit::parse_chunk(good);
  const auto heights = edit::bake_walk_heights(*model);
  EXPECT_EQ(static_cast<std::int16_t>((*pair)[0] | ((*pair)[1] << 8)), heights[0]);
  // Byte offset of row 64, column 64: 2 × 8256 = 16512. That is below 32768, so it falls in the
  // half of the first chunk.
  const std::size_t mid = 2 * (64 * 128 + 64);
  EXPECT_EQ(static_cast<std::int16_t>((*pair)[mid] | ((*pair)[mid + 1] << 8)), heights[64 * 128 + 64]);

  const Bytes short_chunk(1000, 0);
  // The short chunk takes each place in turn, so both arguments have their size checked.
  EXPECT_EQ(baked_heights_pair(short_chunk, good).error().code, "CHUNK_SIZE");
  EXPECT_EQ(baked_heights_pair(good, short_chunk).error().code, "CHUNK_SIZE");  // a bad retail chunk fails too
  EXPECT_EQ(chunk_export_files(short_chunk, 7).error().code, "CHUNK_SIZE");
}

}  // namespace
}  // namespace tw::core::world
