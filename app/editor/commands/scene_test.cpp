/*
 * Checks the catalogue and the project scene list against a small built disc, and the rule for
 * added scenes on bare bytes with no disc at all. The fixture calls the command bodies directly
 * with a runner that executes the job in place and counts its runs, so a test can tell whether the
 * job was reached.
 */
#include "editor/commands/scene.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::editor::commands {
namespace {

using core::Bytes;

// npc/3 and npc/8 hold the dialogue pack (a talk record starts actor 2);
// every other pack row holds filler bytes that are no pack.
class SceneCommands : public ::testing::Test {
 protected:
  void SetUp() override { core::testing::place_tables_by_builtin_layouts(); }
  // Kept out of SetUp so that a test can also run with no disc open.
  void open_disc() {
    disc = core::testing::open_built_disc(
        core::testing::DiscBuilder().file("npc/3", pack).file("npc/8", pack).build(), "game.bin");
    app.set_disc(disc);
  }
  core::CommandResult<std::vector<PackScenes>> catalog() {
    return scene_catalog_body(app, [&](const CatalogueJob& job) {
      ++runs;
      return core::CommandResult<std::vector<PackScenes>>(job());
    });
  }

  Bytes pack = core::testing::dialogue_pack().bytes;
  state::DiscHandle disc;
  state::AppState app;
  int runs = 0;
};

TEST_F(SceneCommands, WithoutADiscBothAnswerNoDisc) {
  const core::CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(catalog().error(), no_disc);
  // The missing disc is reported before any job is handed to the runner.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(scene_project_list_body(app, 3).error(), no_disc);
}

TEST_F(SceneCommands, TheCatalogueListsEveryReadablePackInOrder) {
  open_disc();
  auto listed = catalog();
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_EQ(runs, 1);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].pack, 3u);
  EXPECT_EQ((*listed)[1].pack, 8u);
  ASSERT_FALSE((*listed)[0].scenes.empty());
  // Nothing is staged yet, so the shown pack has no more actors than its reference.
  for (const auto& scene : (*listed)[0].scenes) EXPECT_FALSE(scene.added) << scene.slot;
  const std::string text = core::json::to_text(*listed);
  EXPECT_TRUE(text.starts_with(R"([{"pack":3,"scenes":[{"kind":"trigger","slot":2,)")) << text;

  // A staged copy that is no pack is left out; the other pack stays.
  app.replace_overlay({{"npc/3", std::make_shared<const Bytes>(Bytes(64, 0xFF))}});
  listed = catalog();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].pack, 8u);
}

TEST(SceneCatalogue, ScenesPastTheReferenceActorsAreAdded) {
  const Bytes pack = core::testing::dialogue_pack().bytes;
  struct Case {
    std::size_t retail_actors;
    std::vector<std::uint32_t> added;
  };
  // The pack's scenes sit at slot 2: a count of 3 covers it, while counts of 2 and 0 leave it at
  // or past the end, so it is added.
  for (const Case& c : {Case{3, {}}, Case{2, {2}}, Case{0, {2}}}) {
    SCOPED_TRACE(c.retail_actors);
    const auto listed = list_catalogue({{7, pack, c.retail_actors}, {9, Bytes(10, 0), 0}});
    ASSERT_EQ(listed.size(), 1u) << "a pack without a header is left out";
    EXPECT_EQ(listed[0].pack, 7u);
    std::vector<std::uint32_t> added;
    for (const auto& scene : listed[0].scenes) {
      if (scene.added) added.push_back(scene.slot);
    }
    std::ranges::sort(added);
    // Several scenes may share a slot, so repeats are dropped; unique only removes neighbours,
    // hence the sort first.
    added.erase(std::unique(added.begin(), added.end()), added.end());
    EXPECT_EQ(added, c.added);
  }
}

TEST_F(SceneCommands, AnUneditedPackHasNoProjectScenes) {
  open_disc();
  auto listed = scene_project_list_body(app, 3);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  // With no edits the reference and the shown pack hold the same bytes, so there is no difference
  // to list.
  EXPECT_TRUE(listed->empty());
  // Pack 60 lies past the catalogue's last pack, but this body makes no range check of its own;
  // the error comes from looking up npc/60.
  EXPECT_FALSE(scene_project_list_body(app, 60).has_value()) << "a pack the table lacks";
}

}  // namespace
}  // namespace tw::editor::commands
