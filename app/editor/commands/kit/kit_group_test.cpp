/*
 * Exercises saving chosen placements and pieces of a chunk as one new stored prefab, and cutting a
 * rectangle of cells out of a chunk as another. The fixture puts a known chunk 20 on the test
 * disc; `open_with_posts` then opens a project, writes the `post` prefab and stages two placements
 * of it. The tests save through `save` or `kit_harvest`, check the summary or the refusal, and
 * read the result back with `stored`. Placements must be staged before a group can name them, so
 * each test that saves some stages a scene first.
 */
#include "editor/commands/kit/kit_group.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/kit/kit.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/plain_prefab_test.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace kit = core::kit;
namespace cedit = core::edit;
using core::Bytes;

cedit::ScenePlacement post_at(std::string id, std::uint8_t col, std::uint8_t row, std::int16_t ground) {
  cedit::ScenePlacement p;
  p.id = std::move(id);
  p.prefab = "post";
  p.col = col;
  p.row = row;
  p.ground = ground;
  return p;
}

// Chunk 20: two 40 × 40 boxes (5 quads each) on level ground at cells 40, 40
// and 42, 40.
class KitGroupTest : public edits::test::AreaEditsTest {
 protected:
  void SetUp() override {
    AreaEditsTest::SetUp();
    install_kit_run_hooks();
  }
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b = AreaEditsTest::disc_builder();
    // Replaces the base disc's chunk 20; `value()` throws if the chunk can't be encoded, so a
    // broken sample stops the set-up.
    b.chunk(20, cedit::encode_chunk(core::testing::kit_source_chunk(2, 1)).value());
    return b;
  }
  // The prefab file goes first because the placements staged after it name `post`. The stream is a
  // temporary, so the file is flushed and closed by the end of its statement. A failed ASSERT
  // leaves only this helper: the calling test runs on.
  void open_with_posts() {
    open_project();
    const fs::path prefabs = kit::prefabs_folder(project_folder());
    fs::create_directories(prefabs);
    std::ofstream(prefabs / "post.json") << kit::write_prefab_json(kit::place_test::plain_prefab(1, 1));
    kit::SceneOverrides placing;
    placing.placements = std::vector{post_at("low", 10, 10, -128), post_at("high", 20, 10, -192)};
    auto staged = stage_chunk_kit(app, cache, 20, placing);
    ASSERT_TRUE(staged) << staged.error().code << " " << staged.error().message;
  }
  // On a failed load the test is marked failed and an empty prefab comes back, so the caller's
  // comparisons fail in turn instead of reading a missing value.
  kit::Prefab stored(const std::string& id) {
    auto prefab = kit::load_prefab(kit::prefabs_folder(project_folder()), id);
    EXPECT_TRUE(prefab) << prefab.error().message;
    return prefab.value_or(kit::Prefab{});
  }
  core::CommandResult<kit::PrefabSummary> save(std::vector<std::string> placements, std::vector<std::uint32_t> pieces,
                                               std::string name = "Old Mill #2", std::uint32_t chunk = 20) {
    // The category is passed with spaces round it on purpose: the summary is expected to hold
    // "Buildings".
    return kit_group_save(app, cache, chunk, placements, pieces, name, "  Buildings ");
  }
};

// Several cases break more than one rule at once, and the expected code shows which check comes
// first: name, then selection, then chunk range, then project. An empty `message` means that only
// the code is compared.
TEST_F(KitGroupTest, RefusalsComeInTheirOrder) {
  struct Case {
    std::string what;
    std::vector<std::string> placements;
    std::vector<std::uint32_t> pieces;
    std::string name;
    std::uint32_t chunk;
    std::string code;
    std::string message;
  };
  const std::vector<Case> before_project = {
      {"blank name", {"low"}, {}, " \t ", 20, "GROUP_NAME", "Give the kit item a name."},
      {"empty name, nothing chosen", {}, {}, "", 20, "GROUP_NAME", "Give the kit item a name."},
      {"a name of 5,000 characters", {"low"}, {}, std::string(5'000, 'm'), 20, "GROUP_NAME",
       "The kit item's name is too long: keep it to 100 characters."},
      {"a line break in the name", {"low"}, {}, "Mill\nRace", 20, "GROUP_NAME",
       "The kit item's name can't hold a line break (U+000A)."},
      {"a text-direction override in the name", {"low"}, {}, "Mill\u202Egnp.exe", 20, "GROUP_NAME",
       "The kit item's name can't hold a text-direction control (U+202E)."},
      {"nothing chosen", {}, {}, "Mill", 20, "GROUP_EMPTY",
       "Select the buildings or pieces to save first (⇧-click or a ⇧-drag box)."},
      {"past the world", {"low"}, {}, "Mill", 900, "CHUNK_RANGE", ""},
      {"no project", {"low"}, {}, "Mill", 20, "NO_PROJECT", ""},
  };
  // Chunk 20 splits into pieces 0 and 1, so in {0, 2} the first is valid and the refusal must name
  // 2.
  const std::vector<Case> with_project = {
      {"a placement not saved", {"low", "new-one"}, {}, "Mill", 20, "GROUP_PLACEMENT",
       "No placement \u201cnew-one\u201d in chunk 20: save the chunk's edits first."},
      {"a piece past the split", {}, {0, 2}, "Mill", 20, "GROUP_PIECE", "Chunk 20 has no piece 2."},
  };
  // The ASSERT returns from the lambda alone, so a case that fails doesn't keep the later ones
  // from running.
  auto check = [&](const Case& c) {
    SCOPED_TRACE(c.what);
    auto refused = save(c.placements, c.pieces, c.name, c.chunk);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(refused.error().message, c.message);
    }
  };
  for (const Case& c : before_project) check(c);
  open_with_posts();
  for (const Case& c : with_project) check(c);
  // With a project open, a name too long for a file name is still told as
  // the name's fault, never as a failed write.
  for (const Case& c : before_project) {
    // Skips the empty and the blank name; the emptiness test also has to come before `front()`.
    // Three cases remain: the 5,000 characters, the line break and the direction control.
    if (c.code == "GROUP_NAME" && !c.name.empty() && c.name.front() != ' ') check(c);
  }
  EXPECT_EQ(kit_prefabs(app).size(), 1u);  // only the post: nothing saved
  // The limit itself is allowed: 100 characters pass.
  auto longest = save({"low"}, {}, std::string(100, 'm'));
  ASSERT_TRUE(longest) << longest.error().code << " " << longest.error().message;
  EXPECT_EQ(longest->id, std::string(100, 'm'));

  // A prefab of the scene that no longer loads fails even when not chosen.
  kit::SceneOverrides more;
  more.placements = std::vector{post_at("low", 10, 10, -128), post_at("gone", 30, 30, -128)};
  more.placements->back().prefab = "gone";
  // The posts staged above guarantee that chunk 20 has a scene to load. It is changed and written
  // straight to the store, without a staging run, so that it names a prefab with no file.
  kit::Scene scene = kit::load_chunk_scene(project_folder(), 20).value()->scene;
  scene.placements = *more.placements;
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 20, scene, disc_chunk(20)));
  auto missing = save({"low"}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "PREFAB_MISSING");
}

TEST_F(KitGroupTest, PartsKeepTheirHeightsAgainstTheHighestGround) {
  open_with_posts();
  auto saved = save({"low", "high"}, {});
  ASSERT_TRUE(saved) << saved.error().code << " " << saved.error().message;
  // Lower case, with the space and the "#" folded into a single hyphen.
  EXPECT_EQ(saved->id, "old-mill-2");
  EXPECT_EQ(saved->category, "Buildings");
  const kit::Prefab group = stored("old-mill-2");
  EXPECT_EQ(group.name, "Old Mill #2");
  // Heights grow downwards, so of −128 and −192 the larger number is the lower ground, and that
  // one becomes the group's.
  EXPECT_EQ(group.ground_y, -128);
  EXPECT_EQ(group.source_chunk, 20u);
  // The post on −192 stood 64 higher: its corners are 64 above the other's.
  std::int32_t low_top = 0, high_top = 0;
  // Columns 10 and 20 lie 320 units apart, which is also the dividing x: 160 + 160. The smallest y
  // on each side is that post's top.
  for (const auto& v : group.pool) {
    auto& top = v[0] < 10 * 32 / 2 + 5 * 32 ? low_top : high_top;
    top = std::min<std::int32_t>(top, v[1]);
  }
  EXPECT_EQ(low_top - high_top, 64);

  // The same name again: a second item beside the first.
  auto again = save({"low"}, {});
  ASSERT_TRUE(again);
  // The suffix is added to the whole id, so the "2" from the name stays.
  EXPECT_EQ(again->id, "old-mill-2-1");
  EXPECT_EQ(stored("old-mill-2-1").ground_y, -128);
}

TEST_F(KitGroupTest, PiecesJoinThePlacements) {
  open_with_posts();
  auto saved = save({"low"}, {1}, "Box and post");
  ASSERT_TRUE(saved) << saved.error().code << " " << saved.error().message;
  EXPECT_EQ(saved->polygons, 1u + 5u);  // the post's quad and box 1's five

  // A new area has no pieces, but its placements save.
  {
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(
        app, edit, {{"chunk/1400", cedit::encode_chunk(cedit::new_blank_chunk(1400)).value()}}, "editor"));
  }
  kit::SceneOverrides placing;
  placing.placements = std::vector{post_at("p", 5, 5, -128)};
  ASSERT_TRUE(stage_chunk_kit(app, cache, 1400, placing));
  // The same chunk and placement are used twice, so the piece alone decides between refusal and
  // success.
  auto refused = save({"p"}, {0}, "Mill", 1400);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "UNBAKE_NEW_AREA");
  EXPECT_TRUE(save({"p"}, {}, "Mill", 1400));
}

TEST_F(KitGroupTest, HarvestCapturesTheChunkAsItIs) {
  auto refused = kit_harvest(app, cache, 20, {40, 40, 41, 41}, "Box", {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "NO_PROJECT");
  open_project();
  // A box 40 units wide reaches over two cells of 32, so cells 40 to 41 hold the first box whole
  // and stop short of the second at 42.
  auto box = kit_harvest(app, cache, 20, {40, 40, 41, 41}, "  Box ", {});
  ASSERT_TRUE(box) << box.error().code << " " << box.error().message;
  EXPECT_EQ(box->id, "box");
  EXPECT_EQ(box->polygons, 5u);
  EXPECT_EQ(box->category, "");
  EXPECT_EQ(stored("box").name, "Box");
  // A name no kit item can have is refused before anything is read.
  const std::pair<std::string, std::string> bad_names[] = {
      {std::string(5'000, 'b'), "The kit item's name is too long: keep it to 100 characters."},
      {std::string("Box\0", 4), "The kit item's name can't hold a control character (U+0000)."},
  };
  // The second name is built with an explicit length of 4; without it the string would end before
  // the null character and be a valid "Box".
  for (const auto& [name, message] : bad_names) {
    auto bad = kit_harvest(app, cache, 20, {40, 40, 41, 41}, name, {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().code, "HARVEST_NAME");
    EXPECT_EQ(bad.error().message, message);
  }
  // Not checked against the chunk ranges: the read refuses it.
  auto outside = kit_harvest(app, cache, 3000, {0, 0, 1, 1}, "x", {});
  ASSERT_FALSE(outside);
  EXPECT_NE(outside.error().code, "CHUNK_RANGE");
}

}  // namespace
}  // namespace tw::editor::commands
