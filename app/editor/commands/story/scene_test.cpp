/*
 * Runs the catalogue, the project's scene list, the text-box pictures and scene playback against
 * small discs built in memory. The commands that take a runner get one that does the job at once
 * on the calling thread and counts it in `runs`, so a test can tell a refusal made before the job
 * from one made inside it. Project edits are imitated by replacing the overlay with staged bytes,
 * without a project being opened.
 */
#include "editor/commands/story/scene.hpp"

#include <gtest/gtest.h>

#include "tw-core/edit/placement/removals.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/scene/scene_fixture_test.hpp"
#include "tw-core/testing/byte_reads.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/font_tim.hpp"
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
  void open_disc() {
    disc = core::testing::open_built_disc(
        core::testing::DiscBuilder().file("npc/3", pack).file("npc/8", pack).build(), "game.bin");
    app.set_disc(disc);
  }
  // The outer result stands for the runner's own failure, which this runner never reports.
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
  // The missing disc is noticed before the runner is called.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(scene_project_list_body(app, 3).error(), no_disc);
}

TEST_F(SceneCommands, TheCatalogueListsEveryReadablePackInOrder) {
  open_disc();
  auto listed = catalog();
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_EQ(runs, 1);
  // Filler rows are left out without an error, so two packs remain and the list index is not the
  // pack number.
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].pack, 3u);
  EXPECT_EQ((*listed)[1].pack, 8u);
  ASSERT_FALSE((*listed)[0].scenes.empty());
  // Nothing is staged, so the project's copy and the reference copy have the same actors and no
  // scene can count as added.
  for (const auto& scene : (*listed)[0].scenes) EXPECT_FALSE(scene.added) << scene.slot;
  const std::string text = core::json::to_text(*listed);
  // Pins the names and the order of the JSON fields as well as the first scene.
  EXPECT_TRUE(text.starts_with(R"([{"pack":3,"scenes":[{"kind":"trigger","slot":2,)")) << text;

  // A staged copy that is no pack is left out; the other pack stays.
  app.replace_overlay({{"npc/3", std::make_shared<const Bytes>(Bytes(64, 0xFF))}});
  listed = catalog();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].pack, 8u);
}

// A scene counts as added when its slot is not below the reference copy's actor count. The pack's
// scenes all belong to actor 2: with a count of 3 it is a reference actor, with 2 or 0 it is
// added.
TEST(SceneCatalogue, ScenesPastTheReferenceActorsAreAdded) {
  const Bytes pack = core::testing::dialogue_pack().bytes;
  struct Case {
    std::size_t retail_actors;
    std::vector<std::uint32_t> added;
  };
  for (const Case& c : {Case{3, {}}, Case{2, {2}}, Case{0, {2}}}) {
    SCOPED_TRACE(c.retail_actors);
    const auto listed = list_catalogue({{7, pack, c.retail_actors}, {9, Bytes(10, 0), 0}});
    ASSERT_EQ(listed.size(), 1u) << "a pack without a header is left out";
    EXPECT_EQ(listed[0].pack, 7u);
    std::vector<std::uint32_t> added;
    for (const auto& scene : listed[0].scenes) {
      if (scene.added) added.push_back(scene.slot);
    }
    // One actor can have several scenes, so slots may repeat. They are sorted first because
    // `unique` drops only neighbouring repeats.
    std::ranges::sort(added);
    added.erase(std::unique(added.begin(), added.end()), added.end());
    EXPECT_EQ(added, c.added);
  }
}

// No edits is an empty list and a success; only a pack number that can't be read is an error.
TEST_F(SceneCommands, AnUneditedPackHasNoProjectScenes) {
  open_disc();
  auto listed = scene_project_list_body(app, 3);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(scene_project_list_body(app, 60).has_value()) << "a pack the table lacks";
}

// npc/12: actor 2 in chunk 6 says "Hi" from its program; actor 3 is the
// same actor taken out of the game in the project's copy (its ladder the
// removal marker), actor 4 a torch flame. The executable holds the
// preview's tables.
// The preview's text-box pictures: the frame alone, or the speaker's name
// drawn where the game draws it, each behind its width and height.
TEST_F(SceneCommands, UiPicturesComeFromTheSystemFont) {
  const core::CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(scene_ui_image_body(app, 0, std::nullopt).error(), no_disc);
  // The file is there and can be read but its bytes are no picture, which separates NOT_A_TIM from
  // a read error.
  app.set_disc(core::testing::open_built_disc(
      core::testing::DiscBuilder().file("npc/3", pack).file("sys/2", Bytes(600, 7)).build(), "game.bin"));
  EXPECT_EQ(scene_ui_image_body(app, 0, std::nullopt).error(),
            (core::CommandError{"NOT_A_TIM", "sys/2 (SYS14) is not the font TIM"}));

  app.set_disc(core::testing::open_built_disc(
      core::testing::DiscBuilder().file("npc/3", pack).file("sys/2", core::testing::font_tim()).build(), "game.bin"));
  auto frame = scene_ui_image_body(app, 3, std::nullopt);
  ASSERT_TRUE(frame.has_value()) << frame.error().message;
  EXPECT_EQ(core::testing::u32_at(*frame, 0), 232u);
  EXPECT_EQ(core::testing::u32_at(*frame, 4), 56u);
  // Two 32-bit sizes come first, then four bytes for each pixel: 8 + 232 * 56 * 4 = 51976.
  EXPECT_EQ(frame->size(), 8u + 232u * 56u * 4u);

  auto named = scene_ui_image_body(app, 0, std::string("Sam"));
  ASSERT_TRUE(named.has_value()) << named.error().message;
  ASSERT_EQ(core::testing::u32_at(*named, 0), 320u);
  ASSERT_EQ(core::testing::u32_at(*named, 4), 240u);
  ASSERT_EQ(named->size(), 8u + 320u * 240u * 4u);
  // The plate and name lie in the 12 rows from y 155, from x 51 (its left
  // end slants 12 pixels further out at the bottom); the rest is empty.
  std::size_t drawn = 0;
  for (std::uint32_t y = 0; y < 240; ++y) {
    for (std::uint32_t x = 0; x < 320; ++x) {
      // Pixel (51, 155) starts at 8 + (155 * 320 + 51) * 4 = 198612. Only the first three bytes
      // decide whether a pixel is drawn; the fourth is not looked at.
      const std::size_t at = 8 + (y * 320 + x) * 4;
      if ((*named)[at] == 0 && (*named)[at + 1] == 0 && (*named)[at + 2] == 0) continue;
      ++drawn;
      EXPECT_GE(x, 51u - 12u);
      EXPECT_GE(y, 155u);
      EXPECT_LT(y, 155u + 12u);
    }
  }
  // Without this an entirely empty picture would pass, as the loop checks only pixels that are
  // drawn.
  EXPECT_GT(drawn, 0u);
}

// Five actors of chunk 6 share one program; the last one, slot 4, differs only in `d`, which makes
// it the torch that has nothing to play.
class ScenePlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    core::testing::PackSpec spec;
    spec.texts = {Bytes{'H', 'i'}};
    spec.programs = {Bytes(4, 0)};
    core::testing::PackActor person;
    person.home = 6;
    person.program = 0;
    core::testing::PackActor torch = person;
    torch.d = 0x0400;
    spec.actors = {person, person, person, person, torch};
    spec.table2_place = core::testing::Table2Place::None;
    // The program has to hold the text's address, which is known only once the pack is laid out.
    // The four zero bytes above keep its place, and the real program is four bytes too, so the
    // address stays right. A text at 0x0120 would give 01 20 01 00.
    pack = core::testing::build_with_programs(spec, [](const core::testing::BuiltPack& first) {
      const auto at = first.text_at[0];
      return std::vector<Bytes>{{0x01, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8), 0x00}};
    });
  }
  void open_disc() {
    disc = core::testing::open_built_disc(
        core::scene::test::scene_exe(*core::scene::test::make_tables())
            .table_address(core::testing::DiscBuilder::default_table_address(core::release::ReleaseId::Usa))
            .table_offset(0x801B4304 - 0x8016F000)
            .file("npc/12", pack.bytes)
            .chunk(6, core::testing::walk_layer_chunk(core::testing::height_layer(-8)))
            .build());
    ASSERT_TRUE(disc);
    app.set_disc(disc);
  }
  // Takes the request as JSON so that its decoding is covered too. Of the two nested results the
  // outer is the runner's, the inner the job's.
  core::CommandResult<Bytes> play(std::string_view req) {
    auto read = core::json::from_text<core::scene::PlayRequest>(req);
    EXPECT_TRUE(read.has_value()) << req;
    return scene_play_body(app, *read, [&](const PlayJob& job) {
      ++runs;
      return core::CommandResult<core::CommandResult<Bytes>>(job());
    });
  }
  // The report of a playback document.
  static std::string report_of(const Bytes& doc) {
    return std::string(doc.begin() + 12, doc.begin() + 12 + core::testing::u32_at(doc, 8));
  }

  core::testing::BuiltPack pack;
  state::DiscHandle disc;
  state::AppState app;
  int runs = 0;
};

TEST_F(ScenePlayCommand, RefusalsInTheirOrder) {
  const core::CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(play(R"({"pack":12,"slot":2,"flags":[]})").error(), no_disc);
  open_disc();
  struct Case {
    std::string_view req;
    core::CommandError error;
  };
  // Slot 4 exists but has no scene, slot 9 is past the five actors, and both get the same answer.
  for (const Case& c : {
           Case{R"({"pack":12,"slot":4,"flags":[]})",
                {"SCENE_UNKNOWN", "Actor 4 of npc/12 has no scene or conversation"}},
           Case{R"({"pack":12,"slot":9,"flags":[]})",
                {"SCENE_UNKNOWN", "Actor 9 of npc/12 has no scene or conversation"}},
       }) {
    SCOPED_TRACE(c.req);
    EXPECT_EQ(play(c.req).error(), c.error);
  }
  EXPECT_FALSE(play(R"({"pack":48,"slot":2,"flags":[]})").has_value()) << "a pack the disc lacks";
  // The disc's copy is still good, but a staged copy that doesn't parse is an error and not a
  // reason to fall back to the disc.
  app.replace_overlay({{"npc/12", std::make_shared<const Bytes>(Bytes(16, 0xFF))}});
  EXPECT_EQ(play(R"({"pack":12,"slot":2,"flags":[]})").error(),
            (core::CommandError{"NPC_BAD", "npc/12 did not parse"}));
  // Each refusal above came before the job was started.
  EXPECT_EQ(runs, 0);
}

TEST_F(ScenePlayCommand, PlaysTheSceneAsTheProjectHasIt) {
  open_disc();
  const auto doc = play(R"({"pack":12,"slot":2,"flags":[65]})");
  ASSERT_TRUE(doc.has_value()) << doc.error().message;
  EXPECT_EQ(runs, 1);
  ASSERT_GE(doc->size(), 16u);
  EXPECT_EQ(std::string(doc->begin(), doc->begin() + 4), "TWSC");
  const std::string report = report_of(*doc);
  EXPECT_TRUE(report.starts_with(R"({"frames":)")) << report;
  EXPECT_NE(report.find(R"("ending":{"kind":"end"})"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("flagsBefore":[65])"), std::string::npos) << report;
  EXPECT_NE(report.find(R"("areaBgm":null,"notes":[],"removed":false})"), std::string::npos) << report;

  // The project took actor 3 out: the scene plays from the disc's copy.
  Bytes taken = pack.bytes;
  const std::uint32_t d = pack.d;
  // Taken before the marker is appended, while the end of the pack is still where the marker will
  // go. It is counted from `d`, not from the start of the file.
  const std::uint32_t marker = static_cast<std::uint32_t>(taken.size() - d);
  taken.insert(taken.end(), core::edit::placement::kRemovalRecord.begin(),
               core::edit::placement::kRemovalRecord.end());
  // The actor records are 16 bytes each from d + 4, so slot 3's value at offset 8 lies at d + 60.
  core::testing::poke_u32(taken, d + 4 + 16 * 3 + 8, marker);
  app.replace_overlay({{"npc/12", std::make_shared<const Bytes>(taken)}});
  const auto from_disc = play(R"({"pack":12,"slot":3,"flags":[]})");
  ASSERT_TRUE(from_disc.has_value()) << from_disc.error().message;
  // The same call on an untouched actor ended with `removed` false, so the flag tells that the
  // disc's copy was played.
  EXPECT_TRUE(report_of(*from_disc).ends_with(R"("removed":true})")) << report_of(*from_disc);
}

}  // namespace
}  // namespace tw::editor::commands
