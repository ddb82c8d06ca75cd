/*
 * Runs the content-pack commands end to end against a disc built in memory, a project in a
 * temporary folder and a local HTTPS server. The fixture computes real patches from the disc's own
 * files, pins their sizes and digests in a manifest, and puts that manifest in place of the
 * built-in pack list. A test then serves the patches or stores them on disk, calls a command, and
 * judges it by the pack's listed state and by the bytes the project now shows. The environment
 * variables and the pack list are shared by the whole process, so setup has to come before the
 * first command, and a manifest changed later only counts once the list is replaced.
 */
#include "editor/commands/bases/packs.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <future>
#include <fstream>
#include <thread>

#include "editor/project/project_store.hpp"
#include "test-tools/https/fake_https_server.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/content_packs.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace t = core::testing;
namespace pk = core::pack;
using core::Bytes;
using core::CommandError;

// Keeps the top byte of each step of a linear congruential generator, whose unsigned arithmetic
// wraps at 32 bits. Equal arguments give equal bytes on each run: with seed 1 the state becomes
// 0x41C67EA6, so the first byte is 0x41. Two files made with one seed share their beginning, so
// the files on the disc each have their own.
Bytes seeded_bytes(std::size_t n, std::uint32_t seed) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
  return b;
}

// Two seam packs over a built disc: "seam" patches ovr/3 (made from ovr/3
// and npc/1) and ovr/4 (which carries a flyover) and writes twice into the
// executable; "other" is for another release.
class PackCommands : public ::testing::Test {
 protected:
  // These must name the same addresses as the text in `exe_writes`. The first write covers four
  // bytes, 0x801B5554 to 0x801B5557, and the second one byte, so the bytes between them are free
  // for other edits.
  static constexpr std::uint32_t kWriteA = 0x801B5554;
  static constexpr std::uint32_t kWriteB = 0x801B557C;

  void SetUp() override {
    project::install_project_hooks();
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
    server.write_certificate(temp / "ca.pem");
    setenv("TW_TLS_CA_FILE", (temp / "ca.pem").c_str(), 1);
    // The trailing slash is dropped when a patch address is made, so requests go to
    // /packs/seam/3/ovr3.bps, the path serve_patches fills.
    set_packs_url(server.base_url() + "/packs/");
    // The executable bytes given here are the ones the pack's two writes expect to find before
    // they change them. If they differed, the pack could not be listed as available. ovr/5 belongs
    // to neither pack of this fixture and serves as the unrelated file.
    disc = t::open_built_disc(t::DiscBuilder()
                                  .file("ovr/3", seeded_bytes(4096, 1))
                                  .file("npc/1", seeded_bytes(2048, 2))
                                  .file("ovr/4", seeded_bytes(2048, 3))
                                  .file("ovr/5", seeded_bytes(2048, 4))
                                  .exe_bytes_at(kWriteA, {0xA0, 0xA1, 0xA2, 0xA3})
                                  .exe_bytes_at(kWriteB, {0x11})
                                  .build());
    ASSERT_TRUE(disc);
    app.set_disc(disc);

    targets["ovr/3"] = seeded_bytes(3000, 9);
    Bytes fly = t::flyover_block_file("TWFY", 4, 2, 64, 100, 30);
    targets["ovr/4"] = fly;
    seam.id = "seam";
    seam.version = 3;
    seam.title = "Seam pack";
    seam.summary = "For tests.";
    seam.source = "made at run time";
    seam.flyover = pk::TableSpec{"ovr/4", "TWFY"};
    // Each entry holds an address, the bytes expected there, the bytes to write and a label for
    // messages. The second has no label, so an error about it names the address instead, as in
    // "bytes at 0x801B557C".
    seam.exe_writes = {{"0x801B5554", "a0a1a2a3", "b0b1b2b3", "greeting"}, {"0x801B557C", "11", "22", ""}};
    Bytes src3 = disc_file("ovr/3");
    Bytes npc1 = disc_file("npc/1");
    // The patch source is ovr/3 followed by npc/1, 4096 + 2048 = 6144 bytes. The order matters,
    // because the pinned CRC-32 covers the joined bytes.
    src3.insert(src3.end(), npc1.begin(), npc1.end());
    // The order of these two calls fixes `seam.files[0]` as ovr/3 and `seam.files[1]` as ovr/4.
    // Tests index them that way and count on patches being fetched in that order.
    add_file("ovr/3", "ovr3.bps", src3, targets["ovr/3"], {"npc/1"});
    add_file("ovr/4", "ovr4.bps", disc_file("ovr/4"), targets["ovr/4"], {});
    // Copied once the files are in, so both packs list the same patches and differ in id, title,
    // release and play-as pair. The release alone makes this one unavailable, since its sources do
    // match the disc.
    other = seam;
    other.id = "other";
    other.title = "Other pack";
    other.release = pk::PackRelease::Jp;
    other.play_as = pk::PlayAs{"Darkbeat", "Ibkee"};
    // The list holds copies, so a later change to `seam` stays unseen by the commands until `over`
    // is filled again. The order here is the order packs_list answers in.
    over.emplace(pk::PackList{std::make_shared<const pk::PackManifest>(seam),
                              std::make_shared<const pk::PackManifest>(other)});
  }

  // Turns a memory address into an index into the executable's bytes. The result is dereferenced
  // unchecked, so the address must lie inside the executable.
  std::size_t exe_at(std::uint32_t address) { return *core::release::exe_offset_of(disc->exe, address); }

  // Reads the disc itself and passes over the project, so it gives the untouched bytes even while
  // a pack is applied. Compare it with current(), which sees staged files first.
  Bytes disc_file(const std::string& id) { return *core::fs::read_disc_file(*disc, id); }

  // Makes the patch and pins it the way a shipped manifest would: patch size and SHA-256, then
  // size and CRC-32 of source and target. `source` must already include the extra sources, joined
  // in the order of `extra`. The entry always goes to `seam`, and the patch bytes are moved away
  // only after their size and digest have been read.
  void add_file(const std::string& id, const std::string& name, const Bytes& source, const Bytes& target,
                std::vector<std::string> extra) {
    Bytes patch = t::content_pack_patch(source, target);
    seam.files.push_back({id, name, patch.size(), core::digest::sha256_hex(patch), source.size(),
                          core::digest::crc32_hex(core::digest::crc32(source)), target.size(),
                          core::digest::crc32_hex(core::digest::crc32(target)), std::move(extra)});
    patches[name] = std::move(patch);
  }

  // Left out of SetUp because fetching and listing work without a project; tests that stage files
  // call it first. The overlay is reloaded after the project is put in place, so reads through the
  // app go to the new project.
  void open_project() {
    namespace cp = core::project;
    auto made = cp::create_project(
        {temp.path() / "p", "Packs", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
  }

  fs::path packs() { return *packs_dir(); }
  fs::path seam_dir() { return pack_download_dir(packs(), seam); }

  void serve_patches() {
    for (const auto& [name, bytes] : patches) server.put("/packs/seam/3/" + name, bytes);
  }

  // Leaves the download folder as a finished fetch would, so a pack can be added without the
  // server. Existing files are overwritten, which also repairs a spoiled patch, but a folder
  // sitting at a patch's path has to be removed first.
  void store_patches() {
    fs::create_directories(seam_dir());
    for (const auto& [name, bytes] : patches) {
      std::ofstream(seam_dir() / name, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
  }

  Bytes current(const std::string& id) { return *app.read_file_overlay_first(*disc, id); }

  // Gives the state as JSON text, so one comparison covers the kind, the file and the reason. An
  // id that isn't listed gives an empty text, which equals no expected state.
  std::string state_of(const std::string& id) {
    auto list = packs_list(app);
    EXPECT_TRUE(list) << list.error().message;
    for (const PackListEntry& e : *list) {
      if (e.id == id) return core::json::to_text(e.state);
    }
    return "";
  }

  // Declared first and therefore destroyed last, so the folder outlives the server, the disc and
  // the app that use files in it.
  t::TempDir temp;
  // An empty address still sets the variable. That means "no server" and keeps the build's own
  // default from being used.
  static void set_packs_url(const std::string& url) { setenv("TW_PACKS_URL", url.c_str(), 1); }

  // Built before SetUp runs, so the values it saves are those from before the setenv calls.
  core::testing::SavedEnv saved_env{"HOME", "XDG_DATA_HOME", "TW_TLS_CA_FILE", "TW_PACKS_URL"};
  tw::testing::FakeHttpsServer server;
  state::DiscHandle disc;
  state::AppState app;
  pk::PackManifest seam;
  pk::PackManifest other;
  std::map<std::string, Bytes> patches;
  std::map<std::string, Bytes> targets;
  // While this holds a value, the commands see its list in place of the built-in packs. Resetting
  // it without filling it again brings the built-in list back.
  std::optional<pk::BuiltinPacksOverride> over;
};

TEST_F(PackCommands, UnknownPacksAndNoDisc) {
  const CommandError unknown{"PACK_UNKNOWN", "no content pack nope"};
  EXPECT_EQ(pack_fetch("nope").error(), unknown);
  EXPECT_EQ(add_pack_to_project(app, "nope").error(), unknown);
  EXPECT_EQ(pack_remove(app, "nope").error(), unknown);
  EXPECT_EQ(pack_flyover_set(app, "nope", {}).error(), unknown);
  // This app has no disc, while "seam" is a listed pack, so the missing disc is what stops these
  // calls.
  state::AppState empty;
  EXPECT_EQ(packs_list(empty).error(), (CommandError{"NO_DISC", "No disc is open."}));
  EXPECT_EQ(pack_remove(empty, "seam").error().code, "NO_DISC");
  EXPECT_EQ(add_pack_to_project(empty, "seam").error().code, "NO_DISC");
}

TEST_F(PackCommands, ListsEveryPackWithItsState) {
  auto list = packs_list(app);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 2u);
  const PackListEntry& s = (*list)[0];
  // No project is open here, so the states come from the disc alone. The two patched files come
  // first and "exe" is added because the pack has executable writes.
  EXPECT_EQ(s.files, (std::vector<std::string>{"ovr/3", "ovr/4", "exe"}));
  EXPECT_EQ(s.download_bytes, patches["ovr3.bps"].size() + patches["ovr4.bps"].size());
  EXPECT_FALSE(s.downloaded);
  EXPECT_EQ(core::json::to_text(s.state), R"({"kind":"available"})");
  EXPECT_FALSE(s.flyover);
  // The beginning and the end of the record are compared separately. Between them stands the
  // download size, which depends on how large the generated patches turn out.
  const std::string text = core::json::to_text((*list)[1]);
  EXPECT_TRUE(text.starts_with(R"({"id":"other","title":"Other pack","summary":"For tests.","release":"jp",)"
                               R"("files":["ovr/3","ovr/4","exe"],"state":{"kind":"unavailable",)"
                               R"("reason":"This pack is for the Japan release."},"downloaded":false,)"))
      << text;
  EXPECT_TRUE(text.ends_with(R"("flyover":null,"playAs":{"hero":"Darkbeat","partner":"Ibkee"}})")) << text;

  // Downloaded counts every file; a stored patch one byte short is not one.
  store_patches();
  EXPECT_TRUE((*packs_list(app))[0].downloaded);
  // The pinned size no longer fits, so this one file counts as missing and the pack as not
  // downloaded, while the other patch is still handed out.
  fs::resize_file(seam_dir() / "ovr4.bps", patches["ovr4.bps"].size() - 1);
  EXPECT_FALSE((*packs_list(app))[0].downloaded);
  EXPECT_FALSE(downloaded_pack_file(packs(), seam, seam.files[1]));
  EXPECT_TRUE(downloaded_pack_file(packs(), seam, seam.files[0]));
}

TEST_F(PackCommands, ThePatchSourceAnswersOnlyIntactStoredPatches) {
  store_patches();
  const Bytes& stored = patches["ovr3.bps"];
  // The loader keeps a reference to its manifest, so it is given `seam` and later the named
  // `newer`, which both outlive it. A temporary manifest would leave it dangling.
  const pk::PatchLoader patch = pack_patch_source(packs(), seam);
  pk::PackManifest newer = seam;
  newer.version = 4;  // another version's folder holds nothing
  const pk::PatchLoader elsewhere = pack_patch_source(packs(), newer);
  EXPECT_EQ(patch(seam.files[0]), stored);
  EXPECT_EQ(patch(seam.files[1]), patches["ovr4.bps"]);
  EXPECT_EQ(elsewhere(newer.files[0]), std::nullopt);

  struct Case {
    const char* what;
    std::function<void(const fs::path&)> spoil;
  };
  // Three of these change the size or remove the file. "One byte changed" keeps the size, so only
  // the SHA-256 can tell, and "one byte over" is noticed because reading goes one byte past the
  // pinned size.
  const Case cases[] = {
      {"missing", [](const fs::path& p) { fs::remove(p); }},
      {"one byte over",
       [](const fs::path& p) { std::ofstream(p, std::ios::binary | std::ios::app).put('\0'); }},
      {"one byte short", [&](const fs::path& p) { fs::resize_file(p, stored.size() - 1); }},
      {"one byte changed",
       [&](const fs::path& p) {
         Bytes b = stored;
         b[b.size() / 2] ^= 1;
         std::ofstream(p, std::ios::binary | std::ios::trunc)
             .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
       }},
      {"a folder in its place",
       [](const fs::path& p) {
         fs::remove(p);
         fs::create_directory(p);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = seam_dir() / "ovr3.bps";
    c.spoil(file);
    EXPECT_EQ(patch(seam.files[0]), std::nullopt);
    EXPECT_EQ(patch(seam.files[1]), patches["ovr4.bps"]);  // the other file stays readable
    // The last case leaves a folder at this path, which store_patches could not open as a file.
    // remove_all also accepts the first case, where nothing is there.
    fs::remove_all(file);
    store_patches();
    EXPECT_EQ(patch(seam.files[0]), stored);
  }
}

TEST_F(PackCommands, AddsAndTakesOutAPackWhole) {
  open_project();
  // The patches are only on the server, so adding the pack has to download them before it can
  // stage anything.
  serve_patches();
  auto added = add_pack_to_project(app, "seam");
  ASSERT_TRUE(added) << added.error().message;
  ASSERT_TRUE(added->project);
  EXPECT_EQ(current("ovr/3"), targets["ovr/3"]);
  EXPECT_EQ(current("ovr/4"), targets["ovr/4"]);
  EXPECT_EQ(current("exe")[exe_at(kWriteA)], 0xB0);
  EXPECT_EQ(state_of("seam"), R"({"kind":"applied","edited":false})");
  auto list = packs_list(app);
  ASSERT_TRUE((*list)[0].flyover);
  // The room is compared with the block built in SetUp, whose values 4, 2 and 64 come back here in
  // the order 4, 64, 2.
  EXPECT_EQ((*list)[0].flyover->room, (core::flyover::FlyoverRoom{4, 64, 2}));

  // Adding it again stages the same bytes and succeeds.
  ASSERT_TRUE(add_pack_to_project(app, "seam"));
  EXPECT_EQ(state_of("seam"), R"({"kind":"applied","edited":false})");

  auto removed = pack_remove(app, "seam");
  ASSERT_TRUE(removed) << removed.error().message;
  EXPECT_FALSE(removed->notice);
  EXPECT_EQ(current("ovr/3"), disc_file("ovr/3"));
  // Comparing the whole executable shows that both writes were taken back and that no other byte
  // moved.
  EXPECT_EQ(current("exe"), disc_file("exe"));
  EXPECT_EQ(state_of("seam"), R"({"kind":"available"})");
  EXPECT_EQ(pack_remove(app, "seam").error(), (CommandError{"PACK_NOT_APPLIED", "Seam pack isn't in this project"}));
  EXPECT_EQ(add_pack_to_project(app, "other").error(),
            (CommandError{"PACK_UNAVAILABLE", "This pack is for the Japan release."}));
}

TEST_F(PackCommands, AnExecutableThatFailsStagesNothing) {
  open_project();
  store_patches();
  Bytes exe = disc_file("exe");
  // 0x99 is neither the 0x11 the pack expects at this address nor the 0x22 it writes, so the
  // executable can be neither patched nor recognised as already patched.
  exe[exe_at(kWriteB)] = 0x99;
  {
    // The commands take the edit lock themselves, so the block ends its life before the next one
    // is called.
    auto edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_file(app, edit, "exe", exe, "test"));
  }
  EXPECT_EQ(state_of("seam"),
            R"({"kind":"conflict","file":"exe","reason":"The executable's greeting were changed by something else."})");
  // The files could be added again, but the executable refuses after they
  // are planned: nothing at all is staged.
  const auto before = project::list_manifest(app);
  const auto tried = add_pack_to_project(app, "seam");
  ASSERT_FALSE(tried);
  EXPECT_EQ(tried.error(),
            (CommandError{"PACK_EXE", "The executable's bytes at 0x801B557C isn't what this pack expects."}));
  // The number of staged files shows that nothing was added, and the two reads below show that the
  // contents are unchanged too.
  EXPECT_EQ(project::list_manifest(app).size(), before.size());
  EXPECT_EQ(current("ovr/3"), disc_file("ovr/3"));
  EXPECT_EQ(current("exe"), exe);

  // Taking out an added pack whose executable was then changed: the files
  // would go back, but the executable refuses, so the pack stays whole.
  {
    auto edit = app.lock_edits();
    // Staging the disc's own bytes removes the mismatch, so the pack can be added and the
    // executable spoiled again afterwards.
    ASSERT_TRUE(project::stage_project_file(app, edit, "exe", disc_file("exe"), "test"));
  }
  ASSERT_TRUE(add_pack_to_project(app, "seam"));
  Bytes added_exe = current("exe");
  // The added pack left 0x22 here. Taking it out needs to find that byte before it can put 0x11
  // back, so 0x99 makes the removal refuse.
  added_exe[exe_at(kWriteB)] = 0x99;
  {
    auto edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_file(app, edit, "exe", added_exe, "test"));
  }
  const auto applied = project::list_manifest(app);
  const auto removed = pack_remove(app, "seam");
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(),
            (CommandError{"PACK_EXE", "The executable's bytes at 0x801B557C isn't what this pack expects."}));
  EXPECT_EQ(project::list_manifest(app).size(), applied.size());
  EXPECT_EQ(current("ovr/3"), targets["ovr/3"]);
  EXPECT_EQ(current("ovr/4"), targets["ovr/4"]);
  EXPECT_EQ(current("exe"), added_exe);
}

TEST_F(PackCommands, TakingOutKeepsOtherEditsInASnapshot) {
  open_project();
  store_patches();
  ASSERT_TRUE(add_pack_to_project(app, "seam"));
  {
    auto edit = app.lock_edits();
    Bytes changed = targets["ovr/3"];
    // One flipped bit makes the file match neither the disc's copy nor the pack's result, which
    // turns the state into a conflict.
    changed[0] ^= 1;
    ASSERT_TRUE(project::stage_project_file(app, edit, "ovr/3", changed, "test"));
  }
  EXPECT_EQ(state_of("seam"),
            R"({"kind":"conflict","file":"ovr/3","reason":"ovr/3 has other edits; revert it in Files to add this pack."})");
  EXPECT_EQ(add_pack_to_project(app, "seam").error(),
            (CommandError{"PACK_CONFLICT", "ovr/3 has other edits; revert it in Files to add this pack."}));
  // The conflict that blocks adding does not block taking out: the file goes back to the disc's
  // copy, and the edited bytes live on in the snapshot the notice names.
  auto removed = pack_remove(app, "seam");
  ASSERT_TRUE(removed) << removed.error().message;
  ASSERT_TRUE(removed->notice);
  EXPECT_EQ(*removed->notice, "ovr/3 had other edits; the snapshot \u201cBefore taking out Seam pack\u201d keeps them.");
  auto snaps = core::project::list_snapshots(**app.project().lock());
  ASSERT_TRUE(snaps);
  // Exactly one snapshot, so neither adding the pack nor the refused second attempt made one.
  ASSERT_EQ(snaps->size(), 1u);
  EXPECT_EQ(current("ovr/3"), disc_file("ovr/3"));
}

TEST_F(PackCommands, SavesAnEditedFlightAndKeepsItWhenAddedAgain) {
  open_project();
  store_patches();
  core::flyover::Flyover f;
  f.waypoints = {{0, 0, 1, 0, 0, 0, 0, 0, 0}, {3, 1, 2, 10, -20, 30, 1, 2, 3}};
  f.pages = {{"Long ago"}};
  EXPECT_EQ(pack_flyover_set(app, "seam", f).error(), (CommandError{"PACK_NOT_APPLIED", "Add Seam pack first."}));
  ASSERT_TRUE(add_pack_to_project(app, "seam"));
  auto set = pack_flyover_set(app, "seam", f);
  ASSERT_TRUE(set) << set.error().message;
  // A changed flight counts as an edit of an applied pack. A change to ovr/3, which holds no
  // flyover, would be a conflict instead.
  EXPECT_EQ(state_of("seam"), R"({"kind":"applied","edited":true})");
  EXPECT_EQ((*packs_list(app))[0].flyover->flyover, f);

  // Adding again rebuilds the pack's files from its patches, so the saved flight survives only
  // because it is carried over from the project's copy.
  ASSERT_TRUE(add_pack_to_project(app, "seam"));
  EXPECT_EQ((*packs_list(app))[0].flyover->flyover, f);

  core::flyover::Flyover bad = f;
  // Waypoints are counted from zero in the message, so changing `waypoints[1]` is reported as
  // "Waypoint 1".
  bad.waypoints[1].chunk = 324;
  EXPECT_EQ(pack_flyover_set(app, "seam", bad).error(),
            (CommandError{"PACK_FLYOVER", "Waypoint 1: chunk 324 isn't part of the overworld."}));
  // This pack's only file is ovr/3, which the project already holds in its patched form. The
  // refusal therefore comes from the missing flyover and not from the pack being absent.
  pk::PackManifest plain = seam;
  plain.flyover.reset();
  plain.id = "plain";
  plain.files = {seam.files[0]};
  plain.exe_writes.clear();
  over.reset();
  over.emplace(pk::PackList{std::make_shared<const pk::PackManifest>(plain)});
  EXPECT_EQ(pack_flyover_set(app, "plain", f).error(), (CommandError{"PACK_NO_FLYOVER", "This pack has no flyover."}));
}

TEST_F(PackCommands, AddingAndAnotherEditAtOnceKeepsBoth) {
  open_project();
  store_patches();
  const Bytes mine = seeded_bytes(2048, 77);
  core::CommandResult<PackReply> added;
  // Either side may get the edit lock first, and the checks hold for both orders. ovr/5 is no file
  // of the pack, so a lost edit would show up as the disc's bytes.
  t::run_at_once([&] { added = add_pack_to_project(app, "seam"); },
                 [&] {
                   auto edit = app.lock_edits();
                   ASSERT_TRUE(project::stage_project_file(app, edit, "ovr/5", mine, "test"));
                 });
  ASSERT_TRUE(added) << added.error().message;
  EXPECT_EQ(current("ovr/5"), mine);
  EXPECT_EQ(current("ovr/3"), targets["ovr/3"]);
}

TEST_F(PackCommands, FetchesOnlyWhatIsMissing) {
  serve_patches();
  ASSERT_TRUE(pack_fetch("seam"));
  EXPECT_EQ(server.hits("/packs/seam/3/ovr3.bps"), 1u);
  EXPECT_EQ(server.hits("/packs/seam/3/ovr4.bps"), 1u);
  EXPECT_FALSE(fs::exists(seam_dir() / "ovr3.bps.part"));
  // Intact files are not asked for again, a pin in capitals included.
  auto upper = seam;
  // The pin is hex text, so its case must not matter. A case-sensitive comparison would count the
  // stored file as changed and download it again, and the hit count below would pass 2.
  for (char& c : upper.files[0].patch_sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  over.reset();
  over.emplace(pk::PackList{std::make_shared<const pk::PackManifest>(upper)});
  ASSERT_TRUE(pack_fetch("seam"));
  EXPECT_EQ(server.total_hits(), 2u);

  // Another digest of the right size is downloaded again and replaced.
  Bytes wrong = patches["ovr3.bps"];
  // The size stays right, so only the digest can show that this stored file is wrong.
  wrong[0] ^= 1;
  std::ofstream(seam_dir() / "ovr3.bps", std::ios::binary)
      .write(reinterpret_cast<const char*>(wrong.data()), static_cast<std::streamsize>(wrong.size()));
  ASSERT_TRUE(pack_fetch("seam"));
  EXPECT_EQ(server.hits("/packs/seam/3/ovr3.bps"), 2u);
  EXPECT_TRUE(downloaded_pack_file(packs(), seam, seam.files[0]));
}

TEST_F(PackCommands, FetchFailuresSayWhatWentWrong) {
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    std::function<void()> serve;
    CommandError error;
  };
  // Patches are fetched in manifest order and the first failure ends the fetch. In the first case
  // ovr4.bps is on the server and is still not stored, because ovr3.bps failed before it.
  const Case cases[] = {
      {"404 for the first", [&] { server.put("/packs/seam/3/ovr4.bps", patches["ovr4.bps"]); },
       {"PACK_HTTP", host + " answered 404 Not Found for ovr3.bps. Try again later."}},
      {"one byte over",
       [&] {
         Bytes longer = patches["ovr3.bps"];
         longer.push_back(0);
         server.put("/packs/seam/3/ovr3.bps", longer);
       },
       {"PACK_DOWNLOAD_CHANGED", "ovr3.bps from " + host + " isn't the patch this Tarnwick expects."}},
      {"one byte short",
       [&] {
         Bytes shorter = patches["ovr3.bps"];
         shorter.pop_back();
         server.put("/packs/seam/3/ovr3.bps", shorter);
       },
       {"PACK_DOWNLOAD_CHANGED", "ovr3.bps from " + host + " isn't the patch this Tarnwick expects."}},
      {"second fails",
       [&] { server.put("/packs/seam/3/ovr3.bps", patches["ovr3.bps"]); },
       {"PACK_HTTP", host + " answered 404 Not Found for ovr4.bps. Try again later."}},
  };
  for (const Case& c : cases) {
    // Clearing the server paths and the folder gives each case a fresh start. A patch stored by an
    // earlier case would not be requested again, and its failure would never appear.
    server.remove("/packs/seam/3/ovr3.bps");
    server.remove("/packs/seam/3/ovr4.bps");
    fs::remove_all(seam_dir());
    c.serve();
    auto got = pack_fetch("seam");
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error(), c.error) << c.name;
    EXPECT_FALSE(fs::exists(seam_dir() / "ovr4.bps")) << c.name;
  }
  // The first file stayed; the next fetch asks only for the second.
  EXPECT_TRUE(downloaded_pack_file(packs(), seam, seam.files[0]));
  // The server's count runs on through the loop, so it is noted here and compared for no change
  // instead of against a fixed number.
  const std::size_t first_hits = server.hits("/packs/seam/3/ovr3.bps");
  server.put("/packs/seam/3/ovr4.bps", patches["ovr4.bps"]);
  ASSERT_TRUE(pack_fetch("seam"));
  EXPECT_EQ(server.hits("/packs/seam/3/ovr3.bps"), first_hits);

  // A body cut short mid-way stops the download; no server set stops it too.
  fs::remove_all(seam_dir());
  tw::testing::Behaviour cut;
  // The connection ends after five body bytes. The path still serves the right patch from the last
  // case, so the cut is the only thing wrong.
  cut.cut_after = 5;
  server.set_behaviour("/packs/seam/3/ovr3.bps", cut);
  EXPECT_EQ(pack_fetch("seam").error().code, "PACK_NETWORK");
  server.clear_behaviours();
  // The folder is still empty after the cut download, so a patch is needed and the missing address
  // matters. With all patches stored, nothing would be asked of a server.
  set_packs_url("");
  EXPECT_EQ(pack_fetch("seam").error(), (CommandError{"PACK_NETWORK", "No pack server is set for this build."}));
  server.stop();
  set_packs_url(server.base_url() + "/packs");
  EXPECT_EQ(pack_fetch("seam").error(),
            (CommandError{"PACK_OFFLINE", "Couldn\u2019t reach " + host +
                                              " for Seam pack. Check your connection and try again."}));
}

// A server that sends the head and a few bytes of the body, then nothing:
// the fetch gives up once the read limit passes, names the stall and keeps
// nothing of the patch. The limit is shortened, never the wait for the end.
TEST_F(PackCommands, ABodyThatStallsEndsTheFetchAndLeavesNoFile) {
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  serve_patches();
  tw::testing::Behaviour stalled;
  stalled.stall_after = 5;
  server.set_behaviour("/packs/seam/3/ovr3.bps", stalled);
  // The limit holds for the whole process and is set back right after the wait, before any
  // assertion can leave the test early. One minute for the whole fetch leaves ample room beyond
  // the five seconds, which the message gives as 5000 ms.
  set_pack_read_timeout(std::chrono::seconds(5));
  auto fetch = std::async(std::launch::async, [] { return pack_fetch("seam"); });
  const bool ended = fetch.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  set_pack_read_timeout(std::chrono::seconds(30));
  // The future from std::async blocks in its destructor until the fetch returns. Without stopping
  // the server, a failed assertion would hang there instead of being reported.
  if (!ended) server.stop();  // lets the fetch end so the test can report
  ASSERT_TRUE(ended) << "the fetch still waits on a stalled body";
  auto got = fetch.get();
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(),
            (CommandError{"PACK_NETWORK", "The download from " + host + " stopped: no data from the server for 5000 ms."}));
  for (const char* name : {"ovr3.bps", "ovr3.bps.part", "ovr4.bps"}) EXPECT_FALSE(fs::exists(seam_dir() / name)) << name;
  EXPECT_EQ(server.hits("/packs/seam/3/ovr4.bps"), 0u);
}

// Two fetches of one pack at once share its folder and its .part files: the
// second waits for the first, then finds every patch intact and asks for
// nothing.
TEST_F(PackCommands, TwoFetchesOfOnePackDownloadEachPatchOnce) {
  serve_patches();
  tw::testing::Behaviour held;
  // The first fetch is held in the middle of ovr3.bps, after its request was counted, so the
  // second starts while the first is unfinished.
  held.hold_body_after_head = true;
  server.set_behaviour("/packs/seam/3/ovr3.bps", held);
  auto first = std::async(std::launch::async, [] { return pack_fetch("seam"); });
  ASSERT_TRUE(server.wait_for_hits("/packs/seam/3/ovr3.bps", 1, std::chrono::minutes(1)))
      << "the first fetch never asked";
  ASSERT_EQ(server.hits("/packs/seam/3/ovr3.bps"), 1u);
  auto second = std::async(std::launch::async, [] { return pack_fetch("seam"); });
  server.release_held();
  ASSERT_EQ(first.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  ASSERT_EQ(second.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_TRUE(first.get());
  EXPECT_TRUE(second.get());
  // One hit per patch holds however the second fetch is timed, because it can look at the folder
  // only after the first is done.
  EXPECT_EQ(server.hits("/packs/seam/3/ovr3.bps"), 1u);
  EXPECT_EQ(server.hits("/packs/seam/3/ovr4.bps"), 1u);
  for (const pk::PackFile& f : seam.files) {
    EXPECT_TRUE(downloaded_pack_file(packs(), seam, f)) << f.patch;
    EXPECT_FALSE(fs::exists(seam_dir() / (f.patch + ".part"))) << f.patch;
  }
}

// Two play-as packs over the same disc: "seam" (given a pair here) and
// "pair", which patches ovr/5 and writes one byte of the executable.
class PlayAsSet : public PackCommands {
 protected:
  // Runs the base setup first, since `pair` starts as a copy of the finished `seam` and keeps its
  // version 3 and release. The pack list is filled again at the end, because the one from the base
  // setup holds a `seam` without a play-as pair.
  void SetUp() override {
    PackCommands::SetUp();
    seam.play_as = pk::PlayAs{"Darkbeat", "Ibkee"};
    pair = seam;
    pair.id = "pair";
    pair.title = "Pair pack";
    pair.play_as = pk::PlayAs{"Hero", "Friend"};
    pair.flyover.reset();
    pair.files.clear();
    // add_file always appends to `seam.files`, so the two lists are swapped around the call. The
    // first swap parks seam's two entries in the empty `pair.files`, the new entry lands alone in
    // `seam.files`, and the second swap gives each pack its own list.
    std::swap(pair.files, seam.files);
    add_file("ovr/5", "ovr5.bps", disc_file("ovr/5"), seeded_bytes(1000, 5), {});
    std::swap(pair.files, seam.files);
    // This address lies between the two that seam writes, so the packs share the executable
    // without touching the same byte.
    pair.exe_writes = {{"0x801B5560", "00", "44", "partner"}};
    fs::create_directories(pack_download_dir(packs(), pair));
    const Bytes& patch = patches["ovr5.bps"];
    std::ofstream(pack_download_dir(packs(), pair) / "ovr5.bps", std::ios::binary)
        .write(reinterpret_cast<const char*>(patch.data()), static_cast<std::streamsize>(patch.size()));
    store_patches();
    over.reset();
    over.emplace(pk::PackList{std::make_shared<const pk::PackManifest>(seam),
                              std::make_shared<const pk::PackManifest>(pair),
                              std::make_shared<const pk::PackManifest>(other)});
  }
  pk::PackManifest pair;
};

TEST_F(PlayAsSet, RefusesBeforeLookingAtTheDisc) {
  // With no disc open, getting PACK_UNKNOWN and PACK_NOT_PLAY_AS shows that the id and the pair
  // are checked first. Choosing no pack leaves nothing to check, so that call reaches the missing
  // disc.
  state::AppState empty;
  EXPECT_EQ(play_as_set(empty, "nope").error(), (CommandError{"PACK_UNKNOWN", "no content pack nope"}));
  pk::PackManifest plain = seam;
  plain.id = "plain";
  plain.play_as.reset();
  over.reset();
  over.emplace(pk::PackList{std::make_shared<const pk::PackManifest>(plain)});
  EXPECT_EQ(play_as_set(empty, "plain").error(),
            (CommandError{"PACK_NOT_PLAY_AS", "Seam pack doesn't change who you play"}));
  EXPECT_EQ(play_as_set(empty, std::nullopt).error().code, "NO_DISC");
}

TEST_F(PlayAsSet, SwitchesPairsInOneWrite) {
  open_project();
  auto none = play_as_set(app, std::nullopt);
  ASSERT_TRUE(none) << none.error().message;
  // The call succeeded, but the optional inside it is empty: no play-as pack was in the project,
  // so nothing was written.
  EXPECT_FALSE(*none);

  ASSERT_TRUE(play_as_set(app, "seam"));
  EXPECT_EQ(state_of("seam"), R"({"kind":"applied","edited":false})");
  auto again = play_as_set(app, "seam");
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);

  auto switched = play_as_set(app, "pair");
  ASSERT_TRUE(switched) << switched.error().message;
  EXPECT_EQ(state_of("seam"), R"({"kind":"available"})");
  EXPECT_EQ(state_of("pair"), R"({"kind":"applied","edited":false})");
  EXPECT_EQ(current("exe")[exe_at(0x801B5560)], 0x44);
  // Both packs write into the executable, so pair's change has to be made on the copy from which
  // seam's writes were already taken out. Starting from the project's copy would bring 0xB0 and
  // 0x22 back.
  EXPECT_EQ(current("exe")[exe_at(kWriteA)], 0xA0);
  EXPECT_EQ(current("exe")[exe_at(kWriteB)], 0x11);
  EXPECT_EQ(current("ovr/3"), disc_file("ovr/3"));

  ASSERT_TRUE(play_as_set(app, std::nullopt));
  EXPECT_EQ(state_of("pair"), R"({"kind":"available"})");
  EXPECT_EQ(current("exe"), disc_file("exe"));
}

TEST_F(PlayAsSet, AFailingSwitchLeavesEveryPackAsItWas) {
  open_project();
  ASSERT_TRUE(play_as_set(app, "seam"));
  // The chosen pack's patch can't be had: the other pack stays in.
  fs::remove_all(pack_download_dir(packs(), pair));
  // With pair's folder gone and no server set, its patch can't be had. The patches are fetched
  // before anything is taken out, so seam is still applied afterwards.
  set_packs_url("");
  EXPECT_EQ(play_as_set(app, "pair").error(), (CommandError{"PACK_NETWORK", "No pack server is set for this build."}));
  EXPECT_EQ(state_of("seam"), R"({"kind":"applied","edited":false})");
  // Another release: refused before anything is taken out.
  EXPECT_EQ(play_as_set(app, "other").error(),
            (CommandError{"PACK_UNAVAILABLE", "This pack is for the Japan release."}));
  EXPECT_EQ(state_of("seam"), R"({"kind":"applied","edited":false})");
}

// Each pack command and an edit of another part of the executable sent at
// once: each reads what the other staged, so both are in the project.
TEST_F(PlayAsSet, EachPackCommandAndAnotherEditAtOnceKeepBoth) {
  open_project();
  // 0x801B557C + 8 = 0x801B5584, an address neither pack writes, so the pack's change and this one
  // can both stand.
  const std::size_t mine_at = exe_at(kWriteB + 8);
  core::flyover::Flyover f;
  f.waypoints = {{0, 0, 1, 0, 0, 0, 0, 0, 0}, {3, 1, 2, 10, -20, 30, 1, 2, 3}};
  f.pages = {{"Long ago"}};
  // Makes replies of different types comparable: an empty text for success, else the code and the
  // message, which the failing check then prints.
  const auto said = [](const auto& r) { return r ? std::string() : r.error().code + ": " + r.error().message; };
  const std::string applied = R"({"kind":"applied","edited":false})";
  const std::string available = R"({"kind":"available"})";
  struct Case {
    const char* what;
    std::function<std::string()> command;
    std::function<void()> check;
  };
  // The cases build on each other and must run in this order: seam is added, its flight is saved,
  // pair takes its place, and pair is taken out.
  const Case cases[] = {
      {"adding", [&] { return said(add_pack_to_project(app, "seam")); },
       [&] {
         EXPECT_EQ(state_of("seam"), applied);
         EXPECT_EQ(current("exe")[exe_at(kWriteA)], 0xB0);
       }},
      {"saving the flight", [&] { return said(pack_flyover_set(app, "seam", f)); },
       [&] { EXPECT_EQ((*packs_list(app))[0].flyover->flyover, f); }},
      {"choosing who you play", [&] { return said(play_as_set(app, "pair")); },
       [&] {
         EXPECT_EQ(state_of("seam"), available);
         EXPECT_EQ(state_of("pair"), applied);
         EXPECT_EQ(current("exe")[exe_at(kWriteA)], 0xA0);
       }},
      {"taking out", [&] { return said(pack_remove(app, "pair")); },
       [&] {
         EXPECT_EQ(state_of("pair"), available);
         EXPECT_EQ(current("ovr/5"), disc_file("ovr/5"));
       }},
  };
  // Raised before each round, giving 0x51 to 0x54, so a value left over from the round before
  // can't pass for this round's edit.
  std::uint8_t mark = 0x50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++mark;
    std::string failed = "not run";
    t::run_at_once([&] { failed = c.command(); },
                   [&] {
                     auto edit = app.lock_edits();
                     // Read after the lock is taken. A copy read earlier could lack the pack's
                     // writes, and staging it would undo them.
                     Bytes exe = current("exe");
                     exe[mine_at] = mark;
                     ASSERT_TRUE(project::stage_project_file(app, edit, "exe", exe, "test"));
                   });
    EXPECT_EQ(failed, "");
    c.check();
    EXPECT_EQ(current("exe")[mine_at], mark);
  }
}

// Uses no fixture and no replacement list, so packs_list answers with the real built-in packs.
TEST(BuiltInPacks, TheRetailPrologueSourcesListThePrologueAvailable) {
  project::install_project_hooks();
  t::TempDir temp;
  core::testing::SavedEnv saved_env{"XDG_DATA_HOME"};
  setenv("XDG_DATA_HOME", (temp / "data").c_str(), 1);
  const auto disc = t::open_built_disc(t::DiscBuilder()
                                           .file("ovr/1", t::retail_shaped_file(22528, 0x2be418e1))
                                           .file("ovr/25", t::retail_shaped_file(10240, 0xb215c5a1))
                                           .build());
  ASSERT_TRUE(disc);
  // The file is made to have a wanted size and CRC-32. Checking that here separates a fault in the
  // helper from one in the pack's own check.
  EXPECT_EQ(core::digest::crc32(*core::fs::read_disc_file(*disc, "ovr/25")), 0xb215c5a1u);
  state::AppState app;
  app.set_disc(disc);
  auto list = packs_list(app);
  ASSERT_TRUE(list) << list.error().message;
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, "jp-prologue");
  EXPECT_EQ(core::json::to_text((*list)[0].state), R"({"kind":"available"})");
  EXPECT_EQ((*list)[0].download_bytes, 65u + 4015u);
  EXPECT_EQ((*list)[1].id, "darkbeat-ibkee");
  // The disc holds only ovr/1 and ovr/25, so the second pack is refused over sys/6, a file that
  // isn't there.
  EXPECT_TRUE(core::json::to_text((*list)[1].state).starts_with(R"({"kind":"unavailable","reason":"sys/6 )"))
      << core::json::to_text((*list)[1].state);
  EXPECT_EQ((*list)[1].files.back(), "exe");
}

// The pins and fingerprints the packs are checked by, against outside tools:
// each stored patch's SHA-256 (pinned in capitals) against sha256sum, and
// every source and target CRC-32, the retail-shaped prologue sources'
// included, against Python's zlib.crc32.
TEST_F(PackCommands, PinsAndChecksumsAgreeWithOutsideTools) {
  // A missing tool skips the test on a developer's machine but fails it where CI is "true", so the
  // comparison can't drop out there unnoticed.
  for (const char* tool : {"/usr/bin/sha256sum", "/usr/bin/python3"}) {
    if (!fs::exists(tool)) {
      const char* ci = std::getenv("CI");
      if (ci && std::string(ci) == "true") FAIL() << tool << " is missing";
      GTEST_SKIP() << tool << " is not installed";
    }
  }
  auto write = [&](const std::string& name, const Bytes& bytes) {
    const fs::path path = temp / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  };
  // Answers 0 when Python's checksum equals `crc` and 1 when it differs. The given text is lowered
  // first, as '%08x' prints small letters.
  auto zlib_says = [](const std::string& path, const std::string& crc) {
    return t::run_program_quietly({"/usr/bin/python3", "-c",
                                   "import sys, zlib\n"
                                   "crc = '%08x' % zlib.crc32(open(sys.argv[1], 'rb').read())\n"
                                   "sys.exit(0 if crc == sys.argv[2].lower() else 1)",
                                   path, crc});
  };

  store_patches();
  pk::PackManifest capitals = seam;
  for (pk::PackFile& f : capitals.files) {
    std::ranges::transform(f.patch_sha256, f.patch_sha256.begin(), [](char c) { return std::toupper(c); });
  }
  std::ofstream sums(temp / "patches.sha256");
  for (const pk::PackFile& f : capitals.files) {
    // The form sha256sum reads back with -c: the digest, two spaces, then the path.
    sums << f.patch_sha256 << "  " << (seam_dir() / f.patch).string() << "\n";
    EXPECT_TRUE(downloaded_pack_file(packs(), capitals, f)) << f.patch;
  }
  // Closing flushes the list to disk before another program reads it.
  sums.close();
  EXPECT_EQ(t::run_program_quietly({"/usr/bin/sha256sum", "--status", "-c", (temp / "patches.sha256").string()}), 0);
  // A pin sha256sum disagrees with is refused by both.
  std::ofstream(temp / "wrong.sha256") << std::string(64, 'A') << "  " << (seam_dir() / "ovr3.bps").string() << "\n";
  EXPECT_EQ(t::run_program_quietly({"/usr/bin/sha256sum", "--status", "-c", (temp / "wrong.sha256").string()}), 1);
  pk::PackFile wrong = seam.files[0];
  wrong.patch_sha256 = std::string(64, 'A');
  EXPECT_FALSE(downloaded_pack_file(packs(), seam, wrong));

  for (const pk::PackFile& f : seam.files) {
    // Joins the sources in the manifest's order, ovr/3 and then npc/1, as the pinned CRC-32
    // expects.
    Bytes source = disc_file(f.id);
    for (const std::string& extra : f.extra_sources) {
      const Bytes more = disc_file(extra);
      source.insert(source.end(), more.begin(), more.end());
    }
    EXPECT_EQ(zlib_says(write("source", source), f.source_crc32), 0) << f.id;
    EXPECT_EQ(zlib_says(write("target", targets[f.id]), f.target_crc32), 0) << f.id;
    // A wrong checksum has to give 1, which proves that the script can also say no.
    EXPECT_EQ(zlib_says(write("target", targets[f.id]), "00000000"), 1) << f.id;
  }
  // Brings the built-in packs back, so the checks below use the prologue's real manifest.
  over.reset();
  const auto builtin = pk::builtin_packs();
  ASSERT_EQ((*builtin)[0]->id, "jp-prologue");
  for (const pk::PackFile& f : (*builtin)[0]->files) {
    const std::uint32_t crc = static_cast<std::uint32_t>(std::stoul(f.source_crc32, nullptr, 16));
    EXPECT_EQ(zlib_says(write("retail", t::retail_shaped_file(f.source_size, crc)), f.source_crc32), 0) << f.id;
  }
}

TEST(PackAddresses, TrailingSlashesAndFolders) {
  pk::PackManifest m;
  m.id = "jp-prologue";
  m.version = 1;
  pk::PackFile f;
  f.patch = "ovr01.bps";
  // However many slashes end the address, exactly one stands before the id. An empty address still
  // gives a path that begins with "/".
  for (std::string_view server : {"https://h.test/packs", "https://h.test/packs/", "https://h.test/packs///"}) {
    EXPECT_EQ(pack_patch_url(server, m, f), "https://h.test/packs/jp-prologue/1/ovr01.bps") << server;
  }
  EXPECT_EQ(pack_patch_url("", m, f), "/jp-prologue/1/ovr01.bps");
  EXPECT_EQ(pack_download_dir("/d/packs", m), fs::path("/d/packs/jp-prologue-1"));
}

}  // namespace
}  // namespace tw::editor::commands
