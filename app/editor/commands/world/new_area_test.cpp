/*
 * Tests new-area creation from the bare id search up to whole edits against a built disc and a
 * temporary project. The id cases call pick_new_area_id with plain lists. The fixture's tests run
 * edits_new_area_run, then compare the overlay's bytes, the manifest's revision or its file count,
 * so they check what was staged as well as the reply. Each of them must call open_project first,
 * because SetUp only opens the disc.
 */
#include "editor/commands/world/new_area.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/project/project_store.hpp"
#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace tt = core::testing;
using core::Bytes;
using core::CommandError;

TEST(NewAreaIds, FirstFreeIdInTheSourcesSlot) {
  std::vector<std::uint32_t> slot2_full;
  // Fills the slot completely: 1330, 1334 and so on up to 2498, which is 293 ids.
  for (std::uint32_t id = 1330; id <= 2498; id += 4) slot2_full.push_back(id);
  std::vector<std::uint32_t> slot3_but_last;
  // The strict bound stops at 2495, so 2499 is the one free id of its slot.
  for (std::uint32_t id = 1331; id < 2499; id += 4) slot3_but_last.push_back(id);
  const struct {
    const char* what;
    std::uint32_t first;
    std::optional<std::uint32_t> source;
    std::vector<std::uint32_t> used;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"nothing used", 1328, std::nullopt, {}, 1328},
      {"the first ids used", 1328, std::nullopt, {1328, 1329, 1331}, 1330},
      {"chunk 39 is in slot 3", 1328, 39, {}, 1331},
      {"1331 used", 1328, 39, {1331}, 1335},
      {"slot 2 used up; 2499 is slot 3", 1328, 2, slot2_full, std::nullopt},
      {"slot 3 receives 2499", 1328, 3, slot3_but_last, 2499},
      {"a first id past the range", 2500, std::nullopt, {}, std::nullopt},
      {"a first id past the range, with a source", 2500, 3, {}, std::nullopt},
  };
  // The streamed text names the failing row, since all rows share one check.
  for (const auto& c : cases) EXPECT_EQ(pick_new_area_id(c.first, c.source, c.used), c.want) << c.what;
}

class NewAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    tt::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    // Chunk 39 gets other heights than chunk 38, so a copy can be told by its bytes.
    chunk39 = tt::walk_layer_chunk(tt::height_layer(-100, 10, 10, 20, 20, -300));
    built = tt::DiscBuilder().chunk(38, tt::walk_layer_chunk(tt::height_layer(-120))).chunk(39, chunk39).build();
    disc = tt::open_built_disc(built);
    app.set_disc(disc);
  }
  // The project must be in the app before the overlay is reloaded from it. The inner scope of the
  // app's project lock is the single assignment, so it is released before the reload.
  void open_project() {
    auto made = cp::create_project({dir.path(), "Areas", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Replaces the project's whole base reference. A high first id leaves a handful of ids, so a
  // slot fills after one edit.
  void set_first_new_area(std::uint32_t first) {
    auto project = app.project().lock();
    cp::BaseRef base;
    base.new_area_first = first;
    (*project)->file.base = base;
  }
  // Returns 0 on failure, which is no new-area id. The error is streamed only when the check
  // fails, so error() isn't read on a good reply.
  std::uint32_t made(std::optional<std::uint32_t> from) {
    auto reply = edits_new_area_run(app, from);
    EXPECT_TRUE(reply.has_value()) << reply.error().code << ": " << reply.error().message;
    if (!reply) return 0;
    EXPECT_TRUE(reply->project.has_value());
    return reply->chunk;
  }
  // A chunk missing from the overlay gives empty bytes, which match no real chunk.
  Bytes staged(std::uint32_t chunk) {
    const core::SharedBytes bytes = app.overlay_lookup("chunk/" + std::to_string(chunk));
    return bytes ? *bytes : Bytes{};
  }

  // Members are destroyed in reverse order, so the app goes before the disc and the project's
  // directory.
  tt::TempDir dir;
  Bytes chunk39;
  tt::BuiltDisc built;
  state::DiscHandle disc;
  state::AppState app;
};

TEST_F(NewAreas, FlatGroundOrACopyOfAChunkAsTheProjectHasIt) {
  open_project();
  ASSERT_EQ(app.first_new_area_id(), 1328u);
  EXPECT_EQ(made(std::nullopt), 1328u);
  EXPECT_EQ(staged(1328), core::edit::encode_chunk(core::edit::new_flat_ground_chunk(1328)).value());
  EXPECT_EQ(made(39), 1331u);
  EXPECT_EQ(staged(1331), chunk39);
  EXPECT_EQ(made(39), 1335u);
  // A new area copied with the project's edits: the copy of 1331 is 1331's bytes, in slot 3.
  EXPECT_EQ(made(1331), 1339u);
  EXPECT_EQ(staged(1339), chunk39);
  // Copies took 1331, 1335 and 1339, and the first flat area took 1328, so a search without a slot
  // goes on at 1329.
  EXPECT_EQ(made(std::nullopt), 1329u);

  // Chunk 38 is in slot 2 (38 % 4), whose first id, 1330, is still free.
  auto reply = edits_new_area_run(app, 38);
  ASSERT_TRUE(reply.has_value());
  const std::string text = core::json::to_text(*reply);
  EXPECT_TRUE(text.starts_with(R"({"chunk":1330,"project":{)")) << text;
}

TEST_F(NewAreas, RefusalsStageNothing) {
  open_project();
  // Leaves 2496 to 2499, one id for each slot. Once 2498 and 2499 are taken, copies of 38 and 39
  // are refused although 2496 and 2497 are free.
  set_first_new_area(2496);
  EXPECT_EQ(made(38), 2498u);
  EXPECT_EQ(made(39), 2499u);
  // Taken after the two good edits; an equal revision at the end shows that no refusal staged
  // anything.
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;
  const struct {
    std::optional<std::uint32_t> from;
    CommandError error;
  } cases[] = {
      {524, {"CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"}},
      {1327, {"CHUNK_RANGE", "chunk/1327 is out of range (0–523, new areas 1328–2499)"}},
      {38, {"AREA_FULL", "Every new-area id (2496–2499) in that slot is taken."}},
      {39, {"AREA_FULL", "Every new-area id (2496–2499) in that slot is taken."}},
  };
  for (const auto& c : cases) {
    auto got = edits_new_area_run(app, c.from);
    ASSERT_FALSE(got.has_value()) << got->chunk;
    EXPECT_EQ(got.error().code, c.error.code);
    EXPECT_EQ(got.error().message, c.error.message);
  }
  set_first_new_area(2500);
  auto none = edits_new_area_run(app, std::nullopt);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message, "Every new-area id (2500–2499) in that slot is taken.");
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev);
}

// Two new areas asked for at once get two ids: the search and the staging
// of each are one step under the edit lock.
TEST_F(NewAreas, TwoAtOnceGetTwoIds) {
  open_project();
  for (int round = 0; round < 3; ++round) {
    std::uint32_t a = 0, b = 0;
    tt::run_at_once([&] { a = made(std::nullopt); }, [&] { b = made(39); });
    EXPECT_NE(a, b);
    EXPECT_EQ(staged(b), chunk39);
    EXPECT_EQ(b % 4, 3u);
  }
  // Three rounds of two areas make six files, so no staging replaced another's.
  EXPECT_EQ(project::list_manifest(app).size(), 6u);
}

}  // namespace
}  // namespace tw::editor::commands
