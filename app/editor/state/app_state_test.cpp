/*
 * Tests the shared state on small discs built in memory: the defaults, the order overlay, error,
 * disc for reads, the stamps, and the separation between a sandbox view and the state it was taken
 * from. Discs come from open_built and staged bytes from text, and the tests pass them to an
 * AppState of their own. The engine profile and the counter for view stamps belong to the whole
 * process, so checks on those can't assume a fresh start.
 */
#include "editor/state/app_state.hpp"

#include <gtest/gtest.h>

#include "tw-core/engine/engine_profile.hpp"
#include "tw-core/fs/open_disc.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/iso9660/volume.hpp"
#include "tw-core/release/open_release.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"

namespace tw::editor::state {
namespace {

using core::Bytes;
using core::release::ReleaseId;
using core::testing::DiscBuilder;

// Puts together an OpenDisc as the state expects it, without a fingerprint. The parts are read
// from the image before it is moved into the result, since the volume, executable and table are
// all derived from it.
DiscHandle open_built(const core::testing::BuiltDisc& built) {
  auto image = built.memory_image();
  auto volume = core::iso9660::read_pvd(*image);
  auto exe = core::release::open_release(*image);
  auto table = core::fs::read_file_table(*exe, image->sector_count());
  EXPECT_TRUE(table.has_value());
  return std::make_shared<const core::fs::OpenDisc>(core::fs::OpenDisc{
      std::move(*image), std::move(*volume), std::move(*exe),
      std::make_shared<const core::fs::FileTable>(std::move(*table)), std::nullopt});
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

class AppStateTest : public ::testing::Test {
 protected:
  void SetUp() override { core::testing::place_tables_by_builtin_layouts(); }
};

TEST_F(AppStateTest, StartsEmpty) {
  AppState app;
  EXPECT_EQ(app.current_disc(), nullptr);
  EXPECT_EQ(app.current_base(), nullptr);
  EXPECT_EQ(*app.project().lock(), nullptr);
  EXPECT_EQ(app.change_stamp(), 0u);
  EXPECT_EQ(app.sandbox(), nullptr);
  EXPECT_EQ(app.overlay_file_source()->files.size(), 0u);
}

TEST_F(AppStateTest, FirstNewAreaIdFollowsTheOpenDiscsRelease) {
  AppState app;
  // Neither project nor disc is open, so this is the built-in default.
  EXPECT_EQ(app.first_new_area_id(), 1328u);
  // All three are multiples of 4 because of the final rounding. 1332, for instance, stands for
  // 1329 to 1332 slots of 125 sectors, an archive start to image end of 166001 to 166500 sectors.
  // The first value equals the default, so the other two are the ones that prove the disc is
  // asked.
  const std::pair<ReleaseId, std::uint32_t> expected[] = {
      {ReleaseId::Usa, 1328}, {ReleaseId::Eu, 1332}, {ReleaseId::Jp, 1220}};
  for (auto [release, first] : expected) {
    EXPECT_EQ(release_new_area_first(release), first);
    app.set_disc(open_built(DiscBuilder(release).build()));
    EXPECT_EQ(app.first_new_area_id(), first);
  }
  app.take_disc();
  EXPECT_EQ(app.first_new_area_id(), 1328u);
}

TEST_F(AppStateTest, ReadsTheOverlayBeforeTheDisc) {
  AppState app;
  const DiscHandle disc = open_built(DiscBuilder().file("sys/3", text("on disc")).alias("bgm/0", "sys/3").build());
  auto from_disc = app.read_file_overlay_first(*disc, "sys/3");
  ASSERT_TRUE(from_disc);
  // Compares just the 7 bytes that were put in, and so claims nothing about what the disc read
  // returns after them.
  EXPECT_EQ(Bytes(from_disc->begin(), from_disc->begin() + 7), text("on disc"));

  Overlay staged;
  auto bytes = std::make_shared<const Bytes>(text("staged"));
  for (const char* id : {"sys/3", "bgm/0"}) staged.emplace(id, bytes);
  app.replace_overlay(std::move(staged));
  EXPECT_EQ(app.change_stamp(), 1u);
  // Compares the handles, not the contents: both ids must share the one buffer.
  EXPECT_EQ(app.overlay_lookup("bgm/0"), bytes);
  // Ids are matched exactly, letter case included.
  EXPECT_EQ(app.overlay_lookup("SYS/3"), nullptr);
  EXPECT_EQ(app.read_file_overlay_first(*disc, "sys/3").value(), text("staged"));
  // An id the overlay doesn't know goes on to the disc reader, whose own error comes back.
  EXPECT_EQ(app.read_file_overlay_first(*disc, "nope/1").error().code, "TABLE_UNKNOWN_ENTRY");

  app.replace_overlay({});
  // Each replacement counts, even one by an empty overlay.
  EXPECT_EQ(app.change_stamp(), 2u);
  EXPECT_EQ(app.overlay_lookup("sys/3"), nullptr);
}

TEST_F(AppStateTest, AStagedFileThatCannotBeServedReadsAsItsErrorNotAsTheDisc) {
  AppState app;
  const DiscHandle disc = open_built(
      DiscBuilder().file("npc/7", text("pack")).file("sys/1", text("other")).alias("npc/8", "npc/7").build());
  app.set_disc(disc);
  const auto bad = core::CoreError::blob_corrupt(std::string(64, 'a'));
  OverlayErrors errors;
  for (const char* id : {"npc/7", "npc/8"}) errors.emplace(id, bad);
  // Passed as a copy, because the original is compared with the overlay's errors further down.
  app.replace_overlay({}, errors);

  for (const char* id : {"npc/7", "npc/8"}) {
    auto read = app.read_file_overlay_first(*disc, id);
    ASSERT_FALSE(read.has_value()) << id;
    EXPECT_EQ(read.error(), core::to_command_error(bad));
    // The plain look-up knows nothing of errors and answers as if the file weren't staged.
    EXPECT_EQ(app.overlay_lookup(id), nullptr);
  }
  // An error affects just the ids it is stored under; other files still come from the disc.
  EXPECT_TRUE(app.read_file_overlay_first(*disc, "sys/1").has_value());
  EXPECT_EQ(app.overlay_file_source()->errors, errors);

  // A view inherits the errors; staging the file there mends it in the view only.
  auto view = app.capture_game_view({});
  EXPECT_FALSE(view->read_file_overlay_first(*disc, "npc/8").has_value());
  const std::vector<std::string> ids = {"npc/7", "npc/8"};
  // Old and new bytes are equal, so no entry is stored, but the errors of both ids are erased and
  // the view reads the disc again.
  view->overlay_put_file(ids, text("pack"), text("pack"));
  EXPECT_EQ(view->read_file_overlay_first(*disc, "npc/8").value(), core::fs::read_disc_file(*disc, "npc/8").value());
  EXPECT_FALSE(app.read_file_overlay_first(*disc, "npc/8").has_value());

  // Replacing the overlay replaces its errors with it.
  app.replace_overlay({});
  EXPECT_TRUE(app.read_file_overlay_first(*disc, "npc/7").has_value());
  EXPECT_TRUE(app.overlay_file_source()->errors.empty());
}

TEST_F(AppStateTest, OpenedDiscIdentityIsTheDiscsOwnOrNoneWithoutAProject) {
  AppState app;
  const DiscHandle plain = open_built(DiscBuilder().build());
  // With no fingerprint and no project, the answer is none before any hook is consulted.
  EXPECT_EQ(app.opened_disc_identity(*plain), std::nullopt);
  // The handle points to a const disc, so a copy is made to carry the fingerprint.
  core::fs::OpenDisc hashed = *plain;
  hashed.fingerprint = core::identity::DiscIdentity{"cdc72c62", std::string(40, 'a'), 1, 2, true, ReleaseId::Usa, false};
  EXPECT_EQ(app.opened_disc_identity(hashed), hashed.fingerprint);
}

TEST_F(AppStateTest, ClearBaseForgetsTheBaseAndRestoresTheRetailProfile) {
  AppState app;
  // The base record arrives with the bases area; any shared object stands in for it.
  app.set_base(std::static_pointer_cast<const MountedBase>(std::shared_ptr<const void>(std::make_shared<int>(3))));
  // The pointer may only be compared here; the object behind it is an int and must not be read as
  // a base.
  ASSERT_NE(app.current_base(), nullptr);
  auto profile = std::make_shared<core::engine::EngineProfile>();
  profile->flag_count = 600;
  // Set for the process, not on `app`, so clear_base has to reach beyond the state's own fields to
  // undo it.
  core::engine::set_engine_profile(profile);
  app.clear_base();
  EXPECT_EQ(app.current_base(), nullptr);
  EXPECT_EQ(core::engine::engine_profile()->flag_count, core::engine::default_engine_profile().flag_count);
}

TEST_F(AppStateTest, SandboxViewStagesIntoItsOwnOverlay) {
  AppState app;
  const DiscHandle disc = open_built(DiscBuilder().file("npc/7", text("pack")).build());
  app.set_disc(disc);
  Overlay staged;
  staged.emplace("sys/1", std::make_shared<const Bytes>(text("main")));
  app.replace_overlay(std::move(staged));

  // Staging outside a view changes nothing.
  const std::vector<std::string> ids = {"npc/7", "npc/8"};
  app.overlay_put_file(ids, text("pack"), text("edited"));
  EXPECT_EQ(app.overlay_lookup("npc/7"), nullptr);

  auto view = app.capture_game_view({{1400, 7}});
  ASSERT_NE(view->sandbox(), nullptr);
  EXPECT_EQ(view->sandbox()->chunk_packs.at(1400), 7u);
  // At least, not equal: views captured by earlier tests in the same process have already drawn
  // from the counter.
  EXPECT_GE(view->change_stamp(), kSandboxStampBase);
  EXPECT_EQ(view->current_disc(), disc);
  EXPECT_NE(view->overlay_lookup("sys/1"), nullptr);

  view->overlay_put_file(ids, text("pack"), text("edited"));
  const std::uint64_t first_stamp = view->change_stamp();
  // Capturing the view took one stamp and this staging a later one, so even in a fresh process it
  // is above the base value.
  EXPECT_GT(first_stamp, kSandboxStampBase);
  EXPECT_EQ(*view->overlay_lookup("npc/8"), text("edited"));
  EXPECT_EQ(app.overlay_lookup("npc/7"), nullptr);

  // Bytes equal to the disc's drop the id and its aliases; the id stays listed once.
  view->overlay_put_file(ids, text("pack"), text("pack"));
  EXPECT_EQ(view->overlay_lookup("npc/7"), nullptr);
  EXPECT_EQ(view->overlay_lookup("npc/8"), nullptr);
  // Dropping the entries changes what the view reads, so it needs a new stamp just as adding them
  // did.
  EXPECT_GT(view->change_stamp(), first_stamp);
  EXPECT_EQ(*view->sandbox()->files.lock(), (std::vector<std::string>{"npc/7"}));

  // Later changes of the registered state are not seen by the view.
  app.replace_overlay({});
  app.take_disc();
  EXPECT_NE(view->overlay_lookup("sys/1"), nullptr);
  // take_disc emptied the state's slot only; the view's own handle keeps the disc open.
  EXPECT_EQ(view->current_disc(), disc);
  // Two replacements make 2: the staging tried outside a view and those made in the view left this
  // count alone.
  EXPECT_EQ(app.change_stamp(), 2u);
  EXPECT_EQ(view->pack_refs(), app.pack_refs());
}

}  // namespace
}  // namespace tw::editor::state
