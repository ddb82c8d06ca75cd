/*
 * Runs blank_apply, blank_restore and blank_status on a small built disc and checks their replies,
 * the manifest, the served pack bytes and catalogue.json. The fixture opens the disc but no
 * project, so a test opens one itself where it needs it, and may swap in a disc with one pack that
 * can't be parsed. Successful applies are undone with a restore that must leave the manifest
 * empty. Refused applies are checked against the manifest revision, pack bytes and catalogue bytes
 * read beforehand.
 */
#include "editor/commands/world/blank.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "editor/commands/world/area_edit_testing.hpp"
#include "editor/commands/world/pack_records.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/flags/catalogue.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/trigger/trigger_table.hpp"

namespace tw::editor::commands {
namespace {

namespace ce = core::edit;
namespace stdfs = std::filesystem;
using core::Bytes;
using core::CommandError;

// A pack of the story: four people (three on chunk `chunk`, one on 13), an
// examine spot, and on `chunk` a door, a set-flag record and a talk record.
Bytes story_pack(std::uint16_t chunk) {
  core::testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = core::testing::Table2Place::AfterTable1;
  // The order of these records counts: EditsAtOnceBothLand moves the one at index 1, just after
  // the door.
  spec.table1 = {{chunk,
                  {{0, {core::testing::door_words(10, 20, 2, 300, 5, 6), core::testing::short_words(1, 2, 8, 4),
                        core::testing::short_words(3, 4, 10, 2)}}}}};
  spec.table2 = {{13, {{0, {core::testing::short_words(5, 6, 10, 3), core::testing::short_words(7, 8, 0x30, 1)}}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // For chunk 12 the homes are 12, 12, 12 and 13. All four actors share model 0, program 0 and
  // ladder 0, so the pack needs just one of each.
  for (std::uint16_t home : {chunk, chunk, chunk, std::uint16_t{13}}) {
    spec.actors.push_back({.home = home, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  }
  // The examine spot differs from the people above in that it names no model and leaves its ladder
  // empty.
  spec.actors.push_back({.home = chunk, .d = 0x0400, .program = 0, .ladder = {}});
  return core::testing::build_npc_pack(spec).bytes;
}

// Every NPC pack of the table a story pack: npc/7 on chunk 326, the others on
// 12; `bad` (when given) a pack whose header doesn't parse.
core::testing::BuiltDisc story_disc(std::optional<std::uint32_t> bad = std::nullopt) {
  core::testing::DiscBuilder b;
  const Bytes on_12 = story_pack(12);
  const Bytes on_326 = story_pack(326);
  for (std::uint32_t n = 0; n < 50; ++n) {
    Bytes bytes = n == 7 ? on_326 : on_12;
    // An empty optional equals no number, so without `bad` this never holds and each pack stays a
    // story pack.
    if (bad == n) bytes = Bytes(4096, 0xEE);
    try {
      b.file("npc/" + std::to_string(n), std::move(bytes));
    } catch (const std::exception&) {
      // a number the table has no row for
    }
  }
  return b.build();
}

class BlankSlate : public testing::AreaEditTest {
 protected:
  void SetUp() override { use_disc(story_disc()); }
  // Call after open_project(): the project behind the lock is dereferenced as it stands.
  stdfs::path folder() { return (*app.project().lock())->folder; }
  stdfs::path catalogue_file() { return folder() / std::string(core::flags::kCatalogueFile); }
  core::flags::CatalogueBase catalogue_base() {
    return core::flags::read_project_catalogue(**app.project().lock()).base;
  }
  std::vector<std::string> manifest_ids() {
    std::vector<std::string> ids;
    for (const auto& e : project::list_manifest(app)) ids.push_back(e.id);
    return ids;
  }
  // A catalogue.json with one name, so that a change to it shows.
  void name_a_flag() {
    core::flags::Catalogue named;
    named.flags.emplace("0x010", core::flags::CatalogueEntry{"Met the king", "", ""});
    ASSERT_TRUE(core::flags::save_flag_catalogue(**app.project().lock(), named).has_value());
  }
};

const ce::Options kEverything{.actors = true, .objects = true, .scenes = true, .flags = true, .doors = true};
const ce::Scope kGame{ce::GameScope{}};
ce::Scope pack_scope(std::uint32_t n) { return ce::Scope{ce::PackScope{n}}; }
ce::Scope chunk_scope(std::uint32_t c) { return ce::Scope{ce::ChunkScope{c}}; }

TEST_F(BlankSlate, NoDiscComesBeforeNoProject) {
  const CommandError no_project{"NO_PROJECT", "Open or create a project to save edits."};
  EXPECT_EQ(blank_apply(app, kGame, kEverything, true, true).error(), no_project);
  EXPECT_EQ(blank_restore(app, kGame).error(), no_project);
  // The status needs no project: nothing is out.
  const BlankStatus none = testing::succeeded(blank_status(app));
  EXPECT_EQ(none.report.actors + none.report.triggers_left + none.report.actors_left, 0u);
  EXPECT_TRUE(none.packs.empty());
  EXPECT_EQ(none.starter, std::nullopt);
  // Now both the disc and the project are missing, so the NO_DISC answers below show that the disc
  // is checked first.
  app.take_disc();
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(blank_apply(app, kGame, kEverything, true, true).error(), no_disc);
  EXPECT_EQ(blank_restore(app, kGame).error(), no_disc);
  EXPECT_EQ(blank_status(app).error(), no_disc);
}

// A pack whose header doesn't parse: the status names it, as the apply does.
TEST_F(BlankSlate, TheStatusNamesThePackWithoutAHeader) {
  const std::string sentence = ": The retail pack has no header.";
  // The start scene's pack.
  use_disc(story_disc(7));
  // No project is open and npc/7 is still read, because the status looks there for the start
  // scene. A pack there without a header therefore fails the whole call.
  auto seven = blank_status(app);
  ASSERT_FALSE(seven.has_value());
  EXPECT_EQ(seven.error(), (CommandError{"NPC_BAD_HEADER", "npc/7" + sentence}));
  // Another pack, once the project holds a copy that differs from the disc's.
  use_disc(story_disc(4));
  open_project();
  {
    // The block lets go of the edit lock before the calls below; blank_apply takes that lock
    // itself.
    const state::EditLock edit = app.lock_edits();
    // The disc's npc/4 is filled with 0xEE and this copy with 0xEF. Neither has a header, but the
    // bytes differ, so the project's copy counts as a change the status has to read.
    ASSERT_TRUE(project::stage_project_files(app, edit, {{"npc/4", Bytes(4096, 0xEF)}}, "test").has_value());
  }
  auto four = blank_status(app);
  ASSERT_FALSE(four.has_value());
  EXPECT_EQ(four.error(), (CommandError{"NPC_BAD_HEADER", "npc/4" + sentence}));
  EXPECT_EQ(blank_apply(app, pack_scope(4), kEverything, false, std::nullopt).error().message, "npc/4" + sentence);
}

TEST_F(BlankSlate, TheScopeDecidesThePacksAndTheStartScene) {
  open_project();
  name_a_flag();
  const Bytes catalogue = core::testing::file_bytes(catalogue_file());
  struct Case {
    const char* what;
    ce::Scope scope;
    std::vector<std::uint32_t> packs;
    bool starter;
  };
  const Case cases[] = {
      {"pack 12: no start scene", pack_scope(12), {12}, false},
      {"pack 7: the start scene", pack_scope(7), {7}, true},
      {"chunk 326: npc/7's records on it and the start scene", chunk_scope(326), {7}, true},
  };
  // The cases share one project. Each ends with a restore that empties the manifest, so the next
  // one starts from the disc's packs again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case asks for the start scene and an empty catalogue. If no start scene comes or the
    // catalogue stays, that is due to the scope and not to the arguments.
    const BlankReply out = testing::succeeded(blank_apply(app, c.scope, kEverything, true, true));
    EXPECT_EQ(out.packs, c.packs);
    EXPECT_EQ(out.starter.has_value(), c.starter);
    EXPECT_GT(out.report.actors, 0u);
    ASSERT_TRUE(out.project.has_value());
    // Only the whole game empties the catalogue.
    EXPECT_EQ(core::testing::file_bytes(catalogue_file()), catalogue);
    const BlankReply back = testing::succeeded(blank_restore(app, c.scope));
    EXPECT_EQ(back.packs, c.packs);
    EXPECT_EQ(back.starter, std::nullopt);
    // The restore stages packs too, yet nothing may be left in the manifest: a pack that equals
    // the disc's again keeps no entry.
    EXPECT_TRUE(project::list_manifest(app).empty());
  }
  EXPECT_EQ(blank_apply(app, pack_scope(999), kEverything, false, std::nullopt).error(),
            (CommandError{"TABLE_UNKNOWN_ENTRY", "no npc/999"}));
  // Pins the JSON form: an unset optional is written as null, and actors_left becomes actorsLeft.
  EXPECT_EQ(core::json::to_text(BlankReply{std::nullopt, {}, {12}, std::nullopt}),
            R"({"project":null,"report":{"actors":0,"objects":0,"scenes":0,"flags":0,"doors":0,"actorsLeft":0,)"
            R"("triggersLeft":0},"packs":[12],"starter":null})");
}

TEST_F(BlankSlate, TheWholeGameOutAndBackGivesThePacksBack) {
  open_project();
  name_a_flag();
  const BlankReply out = testing::succeeded(blank_apply(app, kGame, kEverything, true, true));
  EXPECT_FALSE(out.packs.empty());
  ASSERT_TRUE(out.starter.has_value());
  EXPECT_EQ(catalogue_base(), core::flags::CatalogueBase::Empty);
  const auto snapshots = core::project::list_snapshots(**app.project().lock());
  ASSERT_TRUE(snapshots.has_value());
  ASSERT_EQ(snapshots->size(), 1u);
  EXPECT_EQ(snapshots->front().name, "Before blank slate");
  // The status works its answer out from the packs as they are now, so it must agree with what the
  // apply reported about the same scope.
  const BlankStatus status = testing::succeeded(blank_status(app));
  EXPECT_EQ(status.packs, out.packs);
  EXPECT_EQ(status.report, out.report);
  EXPECT_EQ(status.starter, out.starter);

  const BlankReply back = testing::succeeded(blank_restore(app, kGame));
  EXPECT_EQ(back.packs, out.packs);
  EXPECT_EQ(back.starter, std::nullopt);
  EXPECT_TRUE(project::list_manifest(app).empty());
  // An empty manifest alone doesn't show what is served, so each pack the apply had staged is
  // compared byte for byte with the disc's.
  for (std::uint32_t n : out.packs) {
    const std::string id = "npc/" + std::to_string(n);
    EXPECT_EQ(project_file(id), core::fs::read_disc_file(*disc, id).value()) << id;
  }
  // The names stay; only the base comes back.
  EXPECT_EQ(catalogue_base(), core::flags::CatalogueBase::Retail);
  EXPECT_EQ(core::flags::read_project_catalogue(**app.project().lock()).flags.size(), 1u);
  EXPECT_TRUE(testing::succeeded(blank_status(app)).packs.empty());
}

// A failure anywhere leaves the manifest, the served packs and catalogue.json
// as they were and answers the error.
TEST_F(BlankSlate, WholeOrNothing) {
  use_disc(story_disc(4));
  open_project();
  name_a_flag();
  const Bytes catalogue = core::testing::file_bytes(catalogue_file());
  // Pack 12 loses only its actors here, while the refused calls below ask for everything. A call
  // that staged something before failing would show in the revision and could show in the bytes of
  // npc/12.
  testing::succeeded(blank_apply(app, pack_scope(12), {.actors = true}, false, std::nullopt));
  const std::uint64_t rev = manifest_rev();
  const Bytes served = project_file("npc/12");

  // The fifth pack of the table doesn't parse: none of the four before it is staged.
  const auto fifth = blank_apply(app, kGame, kEverything, true, true);
  ASSERT_FALSE(fifth.has_value());
  EXPECT_EQ(fifth.error().code, "NPC_BAD_HEADER");
  EXPECT_TRUE(fifth.error().message.starts_with("npc/4: ")) << fifth.error().message;
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_EQ(core::testing::file_bytes(catalogue_file()), catalogue);
  EXPECT_EQ(project_file("npc/12"), served);

  // The staging itself fails (the object store can't be written): the
  // catalogue written with it is put back.
  use_disc(story_disc());
  // This disc has no broken pack, so the refusal has to come from the store: with a plain file
  // where the objects folder belongs, no object can be written under it.
  const stdfs::path objects = folder() / "edits" / "objects";
  // The real folder is set aside, not deleted, because it goes back below and npc/12 is read from
  // the project again at the end.
  stdfs::rename(objects, folder() / "objects.kept");
  // The stream is a temporary, so the file is written and closed before the apply runs.
  std::ofstream(objects) << "not a folder";
  const auto staging = blank_apply(app, kGame, kEverything, true, true);
  ASSERT_FALSE(staging.has_value());
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_EQ(core::testing::file_bytes(catalogue_file()), catalogue);
  stdfs::remove(objects);
  stdfs::rename(folder() / "objects.kept", objects);

  // A project folder that can't be written (root writes past the mode bits,
  // so its folders are made immutable where the file system allows it).
  const bool root = ::getuid() == 0;
  std::vector<std::pair<int, int>> locked;  // descriptor, flags before
  for (const stdfs::path& d : {folder(), folder() / "edits", objects, folder() / "snapshots"}) {
    if (!stdfs::is_directory(d)) continue;
    if (!root) {
      // Without the write bit no entry can be made, renamed or removed in the folder, while read
      // and execute still let the project's files be found and read.
      stdfs::permissions(d, stdfs::perms::owner_read | stdfs::perms::owner_exec);
      continue;
    }
    const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY);
    int before = 0;
    if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &before) != 0) break;
    // The immutable flag is added to the flags the folder already has. The old value is kept
    // beside the open descriptor so that the loop after the check can put it back exactly.
    int set = before | FS_IMMUTABLE_FL;
    if (::ioctl(fd, FS_IOC_SETFLAGS, &set) != 0) {
      ::close(fd);
      break;
    }
    locked.emplace_back(fd, before);
  }
  // If root could lock no folder, nothing would stop the write and the apply would succeed, so the
  // check is passed over.
  if (!root || !locked.empty()) {
    const auto refused = blank_apply(app, kGame, kEverything, true, true);
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(manifest_rev(), rev);
    EXPECT_EQ(core::testing::file_bytes(catalogue_file()), catalogue);
    EXPECT_EQ(project_file("npc/12"), served);
  }
  // The locks come off even when a check above has failed, since EXPECT_ macros don't end the
  // test. Left immutable, the folders couldn't be deleted afterwards.
  for (auto& [fd, before] : locked) {
    ::ioctl(fd, FS_IOC_SETFLAGS, &before);
    ::close(fd);
  }
  if (!root) {
    for (const stdfs::path& d : {folder(), folder() / "edits", objects, folder() / "snapshots"}) {
      if (stdfs::is_directory(d)) stdfs::permissions(d, stdfs::perms::owner_all);
    }
  }
}

// A blank slate of a pack while a trigger of it moves: both land.
TEST_F(BlankSlate, EditsAtOnceBothLand) {
  open_project();
  const Bytes retail = core::fs::read_disc_file(*disc, "npc/12").value();
  const auto header = core::npc::parse_npc_pack_header(retail);
  // The record's place in the retail pack is what stage_triggers knows it by. It is read from the
  // disc once and holds for all rounds, whatever the project has staged.
  const std::uint32_t set_record = core::trigger::pack_trigger_tables(*header, retail).at(0).lists.at(0).records.at(1).at;
  // Several rounds give the two calls more chances to overlap. Each ends with an empty manifest,
  // so the next starts from the same state.
  for (std::int16_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    // Both calls rewrite npc/12. If one read the pack before the other staged it and wrote
    // afterwards, the other's change would be lost; holding the edit lock from the first read
    // rules that out.
    core::testing::run_at_once(
        [&] { testing::succeeded(blank_apply(app, pack_scope(12), {.actors = true}, false, std::nullopt)); },
        [&] { testing::succeeded(stage_triggers(app, 12, {{set_record, round, round}}, std::nullopt)); });
    const BlankStatus status = testing::succeeded(blank_status(app));
    EXPECT_GT(status.report.actors, 0u);
    // One rewrite and some actors out means that neither call overwrote the other, whichever came
    // first.
    EXPECT_EQ(testing::succeeded(pack_trigger_rewrites(app, *disc, 12)).size(), 1u);
    // Empty values in place of the coordinates take the move back. Both undos must land as well,
    // in either order, or the manifest would keep npc/12.
    core::testing::run_at_once([&] { testing::succeeded(blank_restore(app, pack_scope(12))); },
                               [&] { testing::succeeded(stage_triggers(app, 12, {{set_record, {}, {}}}, std::nullopt)); });
    EXPECT_TRUE(project::list_manifest(app).empty());
  }
}

}  // namespace
}  // namespace tw::editor::commands
