#pragma once
// The disc and project the area edit command tests share: chunks 12, 13 and
// 14 (walk heights at -100, chunk 13 with a furnished room's geometry, 14 at
// -200), a
// project in a temporary folder, and what a test reads back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "editor/project/project_store.hpp"
#include "editor/state/app_state.hpp"
#include "editor/world/world_cache.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands::edits::test {

inline core::Bytes room_chunk_bytes() {
  core::edit::ChunkModel room = core::testing::furnished_room_chunk();
  room.raw = core::testing::walk_layer_chunk(core::testing::height_layer(-100));
  return core::edit::encode_chunk(room).value();
}

// Chunks 12 and 14 as ground with walk layers to place houses in, and the
// village chunk 78 whose page the log house style is cut from.
inline core::testing::DiscBuilder& add_house_ground_chunks(core::testing::DiscBuilder& disc) {
  for (const std::uint32_t chunk : {12u, 14u, 78u}) {
    core::testing::ChunkMeshBuilder b(chunk);
    b.ground(b.group());
    core::edit::ChunkModel model = b.take();
    if (chunk != 78) model.raw = core::testing::walk_layer_chunk(core::testing::height_layer(-100));
    disc.chunk(chunk, core::edit::encode_chunk(model).value());
  }
  return disc;
}

class AreaEditsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    disc = core::testing::open_built_disc(disc_builder().build());
    app.set_disc(disc);
  }
  virtual core::testing::DiscBuilder disc_builder() {
    core::testing::DiscBuilder b;
    b.chunk(12, core::testing::walk_layer_chunk(core::testing::height_layer(-100))).chunk(13, room_chunk_bytes())
        .chunk(14, core::testing::walk_layer_chunk(core::testing::height_layer(-200)));
    return b;
  }
  void open_project() {
    namespace cp = core::project;
    auto made = cp::create_project(
        {dir.path() / "project", "Areas", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    folder = made->folder;
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }
  std::filesystem::path project_folder() const { return folder; }
  std::string manifest_text() const {
    const std::string text = core::testing::file_text(project_folder() / core::project::kManifestRel);
    EXPECT_FALSE(text.empty());
    return text;
  }
  // The project's copy of the file, or nothing when it has none.
  core::Bytes staged(const std::string& id) {
    const core::SharedBytes bytes = app.overlay_lookup(id);
    return bytes ? core::Bytes(bytes->begin(), bytes->end()) : core::Bytes{};
  }
  core::Bytes disc_chunk(std::uint32_t chunk) {
    return core::fs::read_disc_file(*disc, "chunk/" + std::to_string(chunk)).value();
  }
  // The file as the project sees it.
  core::Bytes current(const std::string& id) { return app.read_file_overlay_first(*disc, id).value(); }
  // Objects can no longer be stored: the project's object folder is a link
  // now, which the store never writes through (the tests run as any user,
  // root included, so permissions can't stand for a read-only folder).
  void block_project_writes() {
    const std::filesystem::path objects = project_folder() / "edits" / "objects";
    std::filesystem::remove_all(objects);
    std::filesystem::create_directories(dir.path() / "elsewhere");
    std::filesystem::create_directory_symlink(dir.path() / "elsewhere", objects);
  }

  core::testing::TempDir dir;
  std::filesystem::path folder;  // the open project's
  state::DiscHandle disc;
  state::AppState app;
  world::WorldCache cache;
};

}  // namespace tw::editor::commands::edits::test
