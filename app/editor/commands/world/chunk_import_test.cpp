// Importing a chunk's exchange files through edits_chunk_import: its own
// export re-bakes no cell, where map.obj and meta.json are looked for and
// what reading them may answer, heights kept without re-baking, a kit scene
// folded in, refusals staging nothing, two imports at once kept.

#include "editor/commands/world/chunk_import.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/world/kit_seam.hpp"
#include "tw-core/edit/area/obj_export.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::editor::commands::edits {
namespace {

using core::CommandError;
namespace stdfs = std::filesystem;

// Binary mode keeps the line ends as given. The stream is a temporary, so the file is complete and
// closed on return.
void write_exchange_text(const stdfs::path& path, const std::string& text) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class ChunkImport : public test::AreaEditsTest {
 protected:
  // The seam and the hooks outlive a test. AKitSceneIsFoldedIn sets a hook that refers to its own
  // local vector, so a later import would write to a dead object if they weren't cleared here.
  void TearDown() override {
    set_chunk_kit_seam({});
    project::set_project_area_hooks({});
  }
  // The project's chunk as map.obj and meta.json in folder `name`, the OBJ
  // text changed by `edit`.
  stdfs::path export_chunk(std::uint32_t chunk, const std::string& name,
                           const std::function<void(std::string&)>& edit = {}) {
    const core::Bytes bytes = app.read_file_overlay_first(*disc, "chunk/" + std::to_string(chunk)).value();
    core::edit::ChunkObjExport files = core::edit::export_chunk_obj(core::edit::parse_chunk(bytes).value(), chunk);
    // Only the OBJ text is changed; meta.json stays that of the unedited chunk. The check is
    // needed because calling an empty std::function throws.
    if (edit) edit(files.obj);
    const stdfs::path folder = dir.path() / name;
    write_exchange_text(folder / "map.obj", files.obj);
    write_exchange_text(folder / "meta.json", files.meta);
    return folder;
  }
};

TEST_F(ChunkImport, ItsOwnExportRebakesNoCell) {
  open_project();
  const stdfs::path folder = export_chunk(13, "room");
  // Both forms of the path must find the same two files. The second import runs on top of the
  // first one's result and still has no cell to bake.
  for (const stdfs::path& path : {folder, folder / "map.obj"}) {
    SCOPED_TRACE(path.string());
    auto imported = chunk_import_body(app, 13, path.string(), true);
    ASSERT_TRUE(imported.has_value()) << imported.error().message;
    EXPECT_EQ(imported->rebaked, 0u);
    EXPECT_FALSE(imported->scene_folded);
    EXPECT_EQ(imported->report.recentred, 0u);  // every centre came from meta.json
    EXPECT_GT(imported->report.polygons, 0u);
    ASSERT_TRUE(imported->project.has_value());
    EXPECT_EQ(core::world::decode_walk_heights(current("chunk/13")),
              core::world::decode_walk_heights(test::room_chunk_bytes()));
  }
}

TEST_F(ChunkImport, AMovedFloorIsRebakedOnlyWhenAsked) {
  open_project();
  // Every vertex 100 units higher: the floor's walk heights change.
  const auto raise = [](std::string& obj) {
    std::string out;
    std::istringstream lines(obj);
    for (std::string line; std::getline(lines, line);) {
      // The space in "v " leaves other lines such as "vt" and "vn" alone.
      if (line.rfind("v ", 0) == 0) {
        std::istringstream v(line.substr(2));
        double x, y, z;
        v >> x >> y >> z;
        std::string rest;
        std::getline(v, rest);
        // Only y grows: "v 1 2 3" becomes "v 1.000000 102.000000 3.000000". Whatever followed the
        // three numbers is put back as it was.
        line = "v " + std::to_string(x) + " " + std::to_string(y + 100) + " " + std::to_string(z) + rest;
      }
      out += line + "\n";
    }
    obj = out;
  };
  // Exported from chunk 13 but also imported into chunk 12 below: the target is the chunk passed
  // to the call, not the one the files came from.
  const stdfs::path folder = export_chunk(13, "raised", raise);
  // Chunk 12 had no floor: its heights stay as they were without re-baking.
  auto kept = chunk_import_body(app, 12, folder.string(), false);
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  EXPECT_EQ(kept->rebaked, 0u);
  EXPECT_EQ(core::world::decode_walk_heights(current("chunk/12")),
            core::world::decode_walk_heights(disc_chunk(12)));
  // Chunk 13's floor and ceiling are 100 units higher now.
  const std::vector<std::uint16_t> before = core::world::decode_walk_heights(current("chunk/13"));
  auto rebaked = chunk_import_body(app, 13, folder.string(), true);
  ASSERT_TRUE(rebaked.has_value()) << rebaked.error().message;
  EXPECT_GT(rebaked->rebaked, 0u);
  const std::vector<std::uint16_t> after = core::world::decode_walk_heights(current("chunk/13"));
  // Counts the cells whose height really differs. The reply must give the same number, so a cell
  // baked to the height it had before would show up as a mismatch.
  std::uint32_t changed = 0;
  for (std::size_t cell = 0; cell < after.size(); ++cell) changed += after[cell] != before[cell] ? 1 : 0;
  EXPECT_EQ(changed, rebaked->rebaked);
}

TEST_F(ChunkImport, WhatReadingTheFilesAnswers) {
  state::AppState bare;
  // Chunk 600 and the path "x" are both wrong, so the answers show the order of the checks: disc,
  // project, then range, with the path not looked at yet.
  EXPECT_EQ(chunk_import_body(bare, 600, "x", true).error(), (CommandError{"NO_DISC", "No disc is open."}));
  EXPECT_EQ(chunk_import_body(app, 600, "x", true).error().code, "NO_PROJECT");
  open_project();
  EXPECT_EQ(chunk_import_body(app, 600, "x", true).error(),
            (CommandError{"CHUNK_RANGE", "chunk/600 is out of range (0\u2013523, new areas 1328\u20132499)"}));
  const std::string before = manifest_text();

  const stdfs::path empty = dir.path() / "empty";
  stdfs::create_directories(empty);
  const auto no_obj = chunk_import_body(app, 13, empty.string(), true);
  ASSERT_FALSE(no_obj.has_value());
  EXPECT_EQ(no_obj.error().code, "IO");
  EXPECT_TRUE(no_obj.error().message.starts_with("could not read " + (empty / "map.obj").string() + ": "))
      << no_obj.error().message;

  // A meta.json that is there but can't be read is an error, not absent.
  const stdfs::path folder = export_chunk(13, "meta-folder");
  stdfs::remove(folder / "meta.json");
  // A folder named meta.json exists but can't be read as a file. Unlike taking the read permission
  // away, this also works when the tests run as root.
  stdfs::create_directories(folder / "meta.json");
  const auto bad_meta = chunk_import_body(app, 13, folder.string(), true);
  ASSERT_FALSE(bad_meta.has_value());
  EXPECT_EQ(bad_meta.error().code, "IO");
  EXPECT_TRUE(bad_meta.error().message.starts_with("could not read " + (folder / "meta.json").string() + ": "))
      << bad_meta.error().message;
  EXPECT_TRUE(staged("chunk/13").empty());
  EXPECT_EQ(manifest_text(), before);

  // Without meta.json every group's centre is worked out again.
  stdfs::remove(folder / "meta.json");
  auto no_meta = chunk_import_body(app, 13, folder.string(), true);
  ASSERT_TRUE(no_meta.has_value()) << no_meta.error().message;
  // With meta.json in place ItsOwnExportRebakesNoCell expects 0 here; without it the count must
  // reach the number of groups.
  EXPECT_EQ(no_meta->report.recentred, no_meta->report.groups);
}

TEST_F(ChunkImport, AKitSceneIsFoldedIn) {
  open_project();
  std::vector<std::uint32_t> removed;
  // Makes chunk 13 the only one with a kit scene. The seam's other member stays empty.
  set_chunk_kit_seam(ChunkKitSeam{[](state::AppState&, std::uint32_t chunk) { return chunk == 13; }, {}});
  project::ProjectAreaHooks hooks;
  hooks.remove_chunk_scene = [&](state::AppState&, std::uint32_t chunk) { removed.push_back(chunk); };
  project::set_project_area_hooks(hooks);
  const stdfs::path folder = export_chunk(13, "kit");
  // A refusal keeps the scene.
  EXPECT_FALSE(chunk_import_body(app, 13, (dir.path() / "nowhere").string(), true).has_value());
  // map.obj can't be read at that path, so the import returns long before it would call the hook.
  EXPECT_TRUE(removed.empty());
  auto imported = chunk_import_body(app, 13, folder.string(), true);
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  EXPECT_TRUE(imported->scene_folded);
  // Comparing the whole list shows that the hook ran exactly once and for the imported chunk.
  EXPECT_EQ(removed, std::vector<std::uint32_t>{13});
}

TEST_F(ChunkImport, TwoImportsAtOnceAreBothKept) {
  open_project();
  const stdfs::path room = export_chunk(13, "room");
  // Each thread writes its own result, and both are read only after run_at_once has returned.
  core::CommandResult<ChunkImportReply> first, second;
  core::testing::run_at_once([&] { first = chunk_import_body(app, 12, room.string(), true); },
                             [&] { second = chunk_import_body(app, 14, room.string(), true); });
  ASSERT_TRUE(first.has_value()) << first.error().message;
  ASSERT_TRUE(second.has_value()) << second.error().message;
  // The chunks differ but share one manifest. An import that wrote it from an outdated reading
  // would drop the other's entry, though both calls had answered success.
  EXPECT_FALSE(staged("chunk/12").empty());
  EXPECT_FALSE(staged("chunk/14").empty());
}

}  // namespace
}  // namespace tw::editor::commands::edits
