/*
 * Checks the sector difference on hand-made maps, then runs the sync commands against a fake game
 * playing a staged project. The fixture builds a disc, starts the project and sends commands with
 * their arguments as JSON text. Within a test the steps build on one another: a sync is measured
 * against the patches left by the step before, so reordering them changes the expected counts and
 * names.
 */
#include "editor/commands/play/sync.hpp"

#include <gtest/gtest.h>

#include "editor/commands/play/fake_game_testing.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/testing/chunks.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;

TEST(LiveSync, TheDifferenceOfTwoSectorMaps) {
  core::cdrom::RawSector a{};
  core::cdrom::RawSector b{};
  // One differing byte is enough for LBA 12 to be sent again; LBA 11 is equal in both maps and
  // appears in neither list, and 10 is withdrawn because the wanted map lacks it.
  b[100] = 1;
  const SectorMap laid{{10, a}, {11, a}, {12, a}};
  const SectorMap wanted{{11, a}, {12, b}, {13, a}};
  const SectorDifference d = sector_difference(laid, wanted);
  ASSERT_EQ(d.set.size(), 2u);
  EXPECT_EQ(d.set[0].lba, 12u);
  EXPECT_EQ(d.set[1].lba, 13u);
  EXPECT_EQ(d.clear, (std::vector<std::uint32_t>{10}));
  EXPECT_TRUE(sector_difference(wanted, wanted).empty());
}

class SyncOnFakeGame : public testing::FakeGame {
 protected:
  bool start_project() {
    auto disc = testing::fake_game_disc();
    if (!disc) return false;
    // Chunks 78 and 79 start on the same flat floor at height -8, so a later edit to -24 is a real
    // change.
    const core::Bytes flat = core::testing::walk_layer_chunk(core::testing::height_layer(-8));
    disc->chunk(78, flat).chunk(79, flat);
    return start_project_on_field(*disc, "Sync");
  }
  void stage(const std::string& id, core::Bytes bytes) {
    state::AppState& s = *app->states.find<state::AppState>();
    auto staged = project::stage_project_file(s, s.lock_edits(), id, std::move(bytes), "editor");
    ASSERT_TRUE(staged) << staged.error().message;
  }
  SyncResult sync(const char* args = R"({"reload":true})") {
    const Answer a = call("inproc_sync", args);
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    return core::json::from_text<SyncResult>(a.text).value_or(SyncResult{});
  }
};

TEST_F(SyncOnFakeGame, EditsReachTheRunningGame) {
  SKIP_WITHOUT_FAKE_GAME(start_project());
  // Nothing changed since the start: nothing is sent.
  SyncResult r = sync();
  EXPECT_EQ(r.changed, std::vector<std::string>{});
  EXPECT_EQ(r.sectors, 0u);
  EXPECT_EQ(r.reloaded, std::nullopt);
  EXPECT_EQ(r.needs_reset, std::vector<std::string>{});

  // The chunk the game stands on: laid over the disc, and entered again.
  poke(0x80146600, {1, 0, 2, 0, 3, 0});
  stage("chunk/78", core::testing::walk_layer_chunk(core::testing::height_layer(-24)));
  r = sync();
  EXPECT_EQ(r.changed, std::vector<std::string>{"chunk/78"});
  EXPECT_GT(r.sectors, 0u);
  EXPECT_EQ(r.reloaded, std::optional<std::uint32_t>(78));
  EXPECT_EQ(r.needs_reset, std::vector<std::string>{});
  // The position read after the re-entry is 100, 0, 200 and not the 1, 2, 3 poked before the sync.
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{100, 0, 200}));
  EXPECT_EQ(call("inproc_warp", R"({"chunk":78,"at":[64,64]})").text,
            R"({"chunk":78,"arrived":true,"at":{"x":64,"h":-24,"z":64,"moved":false}})")
      << "the Knight stands on the synced floor";
  const std::uint64_t chunk_sectors = r.sectors;

  // Reverted: its sectors are withdrawn, and no file is named.
  ASSERT_EQ(call("project_revert", R"({"id":"chunk/78"})").kind, Answer::Kind::Resolve);
  r = sync(R"({"reload":false})");
  EXPECT_EQ(r.changed, std::vector<std::string>{});
  // Withdrawing touches as many sectors as laying did: the chunk's LBAs go from the patch map to
  // the clear list.
  EXPECT_EQ(r.sectors, chunk_sectors);
  EXPECT_EQ(r.reloaded, std::nullopt);

  // The EXE needs a restart, though the game still enters its chunk again.
  core::Bytes exe = built.exe;
  exe[exe.size() - 1] ^= 0x55;
  stage("exe", exe);
  r = sync();
  EXPECT_EQ(r.changed, std::vector<std::string>{"exe"});
  EXPECT_EQ(r.needs_reset, std::vector<std::string>{"exe: the game reads the EXE once at boot"});
  EXPECT_EQ(r.reloaded, std::optional<std::uint32_t>(78));

  // A file that outgrows its extent moves past the end of the running disc,
  // and the EXE's file table points at it there.
  stage("sys/3", core::Bytes(40'000, 3));
  r = sync(R"({"reload":false})");
  // The EXE is touched once more because its file table now holds the new place of sys/3; sys/3
  // itself is matched at its new extent.
  EXPECT_EQ(r.changed, (std::vector<std::string>{"exe", "sys/3"}));
  ASSERT_EQ(r.needs_reset.size(), 3u);
  // The sector count depends on the built image, so the sentence is checked by its start and by
  // the running disc's size.
  EXPECT_EQ(r.needs_reset[0].rfind("the image grew to ", 0), 0u) << r.needs_reset[0];
  EXPECT_NE(r.needs_reset[0].find(" sectors (the running disc has " + std::to_string(running().session->sectors) + ")"),
            std::string::npos)
      << r.needs_reset[0];
  EXPECT_EQ(r.needs_reset[1], "exe: the game reads the EXE once at boot");
  EXPECT_EQ(r.needs_reset[2], "sys/3: relocated, and the file table is in the EXE the game loaded");
}

TEST_F(SyncOnFakeGame, PausedBuildsAndReentry) {
  SKIP_WITHOUT_FAKE_GAME(start_project());
  // The elapsed time varies, so the answer is matched up to the ms field.
  EXPECT_EQ(call("inproc_reenter").text.find(R"({"chunk":78,"ms":)"), 0u);
  ASSERT_EQ(call("inproc_pause", R"({"paused":true})").kind, Answer::Kind::Resolve);
  stage("chunk/79", core::testing::walk_layer_chunk(core::testing::height_layer(-24)));
  // Pausing stops the re-entry, not the patches: the edit to chunk 79 is still laid and named.
  const SyncResult r = sync();
  EXPECT_EQ(r.changed, std::vector<std::string>{"chunk/79"});
  EXPECT_EQ(r.reloaded, std::nullopt) << "a paused game isn't asked to re-enter";
  EXPECT_EQ(call("inproc_reenter").text,
            R"({"code":"INPROC_PAUSED","message":"Resume the game first: it re-enters the chunk while running."})");
  ASSERT_EQ(call("inproc_pause", R"({"paused":false})").kind, Answer::Kind::Resolve);
  knobs(testing::kFakeGameGoField | testing::kFakeGameOffField);
  ASSERT_TRUE(wait_for([&] { return peek(0x1F800043, 1) == core::Bytes{2}; }));
  EXPECT_EQ(call("inproc_reenter").text, R"({"code":"INPROC_NOT_ON_FIELD","message":"The game isn't on a field map."})");
  // Setting the build number by hand is enough, since the sync refuses on that field before it
  // builds an image.
  running().session->build = 4;
  EXPECT_EQ(call("inproc_sync", R"({"reload":true})").text,
            R"({"code":"INPROC_BUILD_IMAGE","message":"Build #4 runs as it was built. To see the project's changes, stop it and Play the project."})");
  running().session->build.reset();
}

}  // namespace
}  // namespace tw::editor::commands
