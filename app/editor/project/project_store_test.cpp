// The road of one edit over the editor's state: the project, its files on
// disk and the overlay every editor reads stay in agreement, whatever fails.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "editor/project/project_store.hpp"
#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/file_identity.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/project_overlay.hpp"

namespace tw::editor::project {
namespace {

namespace cp = core::project;
using core::Bytes;
using cp::test::text_bytes;

// Flattens an overlay to plain bytes by id, so two overlays compare by what they serve and not by
// which buffers they point to. A null handle and an empty file both come out as empty bytes.
std::map<std::string, Bytes> contents(const state::Overlay& overlay) {
  std::map<std::string, Bytes> out;
  for (const auto& [id, bytes] : overlay) out.emplace(id, bytes ? *bytes : Bytes{});
  return out;
}

// Each test passes `state.lock_edits()` as a temporary, which lives to the end of the full
// expression. The edit lock is therefore held for the whole staging call and free again before the
// next statement takes it.
class EditRoad : public ::testing::Test {
 protected:
  // The overlay is not filled by putting a project into the slot, so the reload comes last, once
  // both the disc and the project are in place.
  void SetUp() override {
    install_project_hooks();
    state.set_disc(p.disc);
    put_project(p.project);
    ASSERT_TRUE(reload_overlay(state));
  }
  // The area hooks are one set for the whole process, and a test may install lambdas that capture
  // its own locals by reference. Emptying them here keeps a later test from calling into a frame
  // that is gone.
  void TearDown() override { set_project_area_hooks({}); }

  // Replaces only the slot's project. The overlay still serves the previous one until
  // `reload_overlay` runs, so a caller that swaps projects must do both.
  void put_project(cp::Project project) { *state.project().lock() = state::ProjectPtr(new cp::Project(std::move(project))); }

  // The slot's lock is let go on return, so the reference is good only while no other thread
  // changes the project, and it must not be kept across `put_project`.
  cp::Project& project() { return **state.project().lock(); }

  std::map<std::string, Bytes> served() { return contents(state.overlay_file_source()->files); }

  // Memory, disk and overlay agree: the manifest in memory is the one on
  // disk, and the overlay is what a fresh open of the folder would serve.
  void expect_agreement() {
    // Checks three copies against each other: the manifest in memory, the one read back from the
    // folder, and the overlay. A staging that updated only one or two of them fails here.
    cp::Project& held = project();
    auto opened = cp::open_project(held.folder);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->manifest, held.manifest);
    // Built from the reopened project and not from the held one, so an object missing on disk
    // shows up even when the bytes are still served from memory.
    const cp::ProjectOverlay fresh = cp::build_project_overlay(opened->objects_dir(), opened->manifest);
    EXPECT_EQ(served(), contents(fresh.files));
    // Damaged objects are compared too, so agreement can hold for a project with a bad object as
    // long as both sides report the same errors.
    EXPECT_EQ(state.overlay_file_source()->errors, fresh.broken);
  }

  // A gtest ASSERT can't be used in a function that returns a value, so a failed read is recorded
  // as a test failure and answered with empty bytes.
  Bytes read(std::string_view id) {
    auto bytes = state.read_file_overlay_first(*p.disc, id);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? *bytes : Bytes{};
  }

  cp::test::ProjectOnDisc p;
  // Declared after the fixture data, so it is destroyed first, while the disc and project folder
  // it was set up with still exist.
  state::AppState state;
};

TEST_F(EditRoad, AnEditIsServedUnderEveryIdOfItsGroup) {
  // npc/12, npc/13 and npc/40 are ids of one alias group. The edit goes in through the last of
  // them and is recorded once, under npc/12, which is why `changed_files` is 1 while three ids
  // answer the new bytes.
  auto summary = stage_project_file(state, state.lock_edits(), "npc/40", Bytes(700, 4), "editor");
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  ASSERT_TRUE(summary->has_value());
  EXPECT_EQ((*summary)->manifest_rev, 1u);
  EXPECT_EQ((*summary)->changed_files, 1u);
  ASSERT_FALSE((*summary)->history.empty());
  // The log already has one line before any edit, so finding the autosave at the front shows that
  // the summary lists the newest line first.
  EXPECT_EQ((*summary)->history.front().kind, "autosave");
  for (const char* id : {"npc/12", "npc/13", "npc/40"}) EXPECT_EQ(read(id), Bytes(700, 4)) << id;
  EXPECT_EQ(read("sys/3"), p.disc_file("sys/3"));
  expect_agreement();

  // Staging the disc's bytes again (through another id) drops the file everywhere.
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "npc/13", p.disc_file("npc/13"), "editor"));
  // Bytes equal to the disc's remove the entry instead of storing a copy of them, so the overlay
  // ends empty and reads fall through to the disc.
  EXPECT_TRUE(served().empty());
  EXPECT_EQ(read("npc/40"), p.disc_file("npc/40"));
  expect_agreement();
}

// Compares the two ways an overlay comes about: `serve_changes` applying each staging to the
// overlay it finds, and `reload_overlay` building it afresh from the manifest. Any difference that
// piles up over the edits is caught at the edit that caused it.
TEST_F(EditRoad, KeptOverlayEqualsAFullReloadAfterManyEdits) {
  const char* ids[] = {"sys/3", "npc/12", "npc/13", "npc/40", "chunk/5", "chunk/1400"};
  for (int i = 0; i < 40; ++i) {
    // As 7 leaves remainder 1 when divided by 6, the ids are taken in order: edit 8 gives 56 % 6 =
    // 2, npc/13. Three of the six share one group, so edits through different ids keep replacing
    // the same entry.
    const char* id = ids[(i * 7) % 6];
    // Each fifth edit stages the disc's bytes, which drops the file; edits 0, 5, 10 and so on
    // reach all six ids, some with nothing staged yet. The others vary in size and value: edit 13
    // writes 1 + 13 % 9 = 5 bytes of value 1.
    Bytes bytes = i % 5 == 0 ? p.disc_file(id) : Bytes(static_cast<std::size_t>(1 + i % 9), static_cast<std::uint8_t>(i % 4));
    ASSERT_TRUE(stage_project_file(state, state.lock_edits(), id, std::move(bytes), "editor"));
    // Taken before the reload, which replaces the overlay that is under test.
    const auto kept = served();
    ASSERT_TRUE(reload_overlay(state));
    ASSERT_EQ(kept, served()) << "edit " << i;
  }
  expect_agreement();
}

TEST_F(EditRoad, RefusalsChangeNothing) {
  state::AppState empty;
  auto no_disc = stage_project_file(empty, empty.lock_edits(), "sys/3", {}, "editor");
  ASSERT_FALSE(no_disc.has_value());
  EXPECT_EQ(no_disc.error(), (core::CommandError{"NO_DISC", "No disc is open."}));

  // With a disc set the same call gets one step further and stops at the missing project: the disc
  // is checked first, so a state with neither answers NO_DISC.
  empty.set_disc(p.disc);
  auto no_project = stage_project_file(empty, empty.lock_edits(), "sys/3", {}, "editor");
  ASSERT_FALSE(no_project.has_value());
  EXPECT_EQ(no_project.error(), (core::CommandError{"NO_PROJECT", "Open or create a project to save edits."}));

  // The id fails when its disc bytes are read, before the project slot is even locked, so the
  // revision can't have moved.
  auto unknown = stage_project_file(state, state.lock_edits(), "npc/9999", {1}, "editor");
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().code, "TABLE_UNKNOWN_ENTRY");
  EXPECT_EQ(project().manifest.rev, 0u);
}

TEST_F(EditRoad, FilesOfOneEditAreServedTogetherOrNotAtAll) {
  std::vector<FileBytes> files;
  files.push_back({"npc/40", Bytes(60, 9)});
  files.push_back({"sys/3", text_bytes("together")});
  auto summary = stage_project_files(state, state.lock_edits(), std::move(files), "editor");
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  ASSERT_TRUE(summary->has_value());
  // Two files but one manifest write, so the revision goes from 0 to 1 while two files count as
  // changed.
  EXPECT_EQ((*summary)->manifest_rev, 1u);
  EXPECT_EQ((*summary)->changed_files, 2u);
  EXPECT_EQ(read("npc/13"), Bytes(60, 9));
  EXPECT_EQ(read("sys/3"), text_bytes("together"));
  expect_agreement();

  // A file that can't be read refuses the whole edit, even after one that can.
  const auto before = served();
  // The vector was moved from, which leaves it valid but with unspecified contents; clearing makes
  // it known to be empty before it is filled again.
  files.clear();
  files.push_back({"sys/3", text_bytes("lost")});
  files.push_back({"npc/9999", Bytes(3, 1)});
  auto refused = stage_project_files(state, state.lock_edits(), std::move(files), "editor");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "TABLE_UNKNOWN_ENTRY");
  EXPECT_EQ(project().manifest.rev, 1u);
  EXPECT_EQ(served(), before);

  // A manifest that can't be written: neither file changes.
  const auto path = project().manifest_json();
  std::filesystem::rename(path, project().folder / "manifest.keep");
  // A directory with something in it now stands where the manifest belongs, so the manifest can't
  // be written there. The real one waits under another name.
  std::filesystem::create_directories(path / "blocker");
  files.clear();
  files.push_back({"chunk/5", text_bytes("new")});
  // The disc's bytes here mean a drop of the staged "together". Half an edit would show either
  // way: chunk/5 appearing, or sys/3 vanishing from the overlay.
  files.push_back({"sys/3", p.disc_file("sys/3")});
  auto failed = stage_project_files(state, state.lock_edits(), std::move(files), "editor");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "IO");
  EXPECT_EQ(served(), before);
  // The manifest has to be back in place before the agreement check, which opens the project from
  // its folder.
  std::filesystem::remove_all(path);
  std::filesystem::rename(project().folder / "manifest.keep", path);
  expect_agreement();
}

// Every edit writes one mark into two files, in the project or in a sandbox
// view. A reader copying the overlay while they land finds both files with
// one mark, or neither: the overlay moves one whole edit at a time.
TEST_F(EditRoad, AReaderNeverSeesHalfAnEdit) {
  constexpr std::uint8_t kEdits = 40;
  const std::unique_ptr<state::AppState> view = state.capture_game_view({});
  // The two passes take different roads through the staging: the project one ends in
  // `serve_changes`, the sandbox one in `overlay_put_files`. Both must replace the overlay once
  // per edit.
  for (state::AppState* edited : {&state, view.get()}) {
    const bool sandbox = edited->sandbox() != nullptr;
    SCOPED_TRACE(sandbox ? "sandbox view" : "project");
    const std::uint64_t stamp = edited->change_stamp();
    std::atomic<bool> done{false};
    std::atomic<int> copies{0};
    std::vector<std::string> torn;
    std::thread reader([&] {
      // The second condition makes the reader take at least one copy, even if all edits land
      // before its thread gets to run.
      while (!done.load() || copies.load() == 0) {
        // Both ids are looked up in this one copy. Asking the state twice could straddle an edit
        // and report a tear that no single copy had.
        const std::map<std::string, Bytes> now = contents(edited->overlay_file_source()->files);
        ++copies;
        const auto pack = now.find("npc/40");
        const auto sys = now.find("sys/3");
        // Both files missing is the state before the first edit. The edits write 60 and 61 bytes,
        // so neither file is empty when `front()` is read.
        const bool whole = (pack == now.end() && sys == now.end()) ||
                           (pack != now.end() && sys != now.end() && pack->second.front() == sys->second.front());
        if (!whole) torn.push_back(fmt::format("npc/40 {} sys/3 {}", pack != now.end(), sys != now.end()));
      }
    });
    for (std::uint8_t mark = 1; mark <= kEdits; ++mark) {
      std::vector<FileBytes> files;
      files.push_back({"npc/40", Bytes(60, mark)});
      files.push_back({"sys/3", Bytes(61, mark)});
      auto staged = stage_project_files(*edited, edited->lock_edits(), std::move(files), "editor");
      // An ASSERT would leave the test while the reader is still joinable, and destroying a
      // joinable `std::thread` ends the process. A failed edit is only recorded, so the join below
      // is reached.
      EXPECT_TRUE(staged.has_value()) << staged.error().message;
    }
    done.store(true);
    reader.join();
    // Only the reader writes `torn`, so it may be read without a lock once the thread is joined.
    // The message, with its `front()`, is evaluated only when the list isn't empty.
    EXPECT_TRUE(torn.empty()) << torn.front();
    // A view's stamps come from a count all views share.
    if (!sandbox) EXPECT_EQ(edited->change_stamp(), stamp + kEdits);
  }
  expect_agreement();
}

TEST_F(EditRoad, ASandboxViewStagesIntoItsOverlayOnly) {
  auto view = state.capture_game_view({});
  auto answer = stage_project_file(*view, view->lock_edits(), "sys/3", text_bytes("sandboxed"), "editor");
  ASSERT_TRUE(answer.has_value());
  // The outer result is a success and the inner optional is empty: a sandbox edit has no project
  // summary to give.
  EXPECT_FALSE(answer->has_value());
  EXPECT_EQ(view->read_file_overlay_first(*p.disc, "sys/3"), text_bytes("sandboxed"));
  // The view has a project of its own, copied through the `copy_project` hook, so both projects
  // are checked for an unchanged revision.
  EXPECT_EQ((**view->project().lock()).manifest.rev, 0u);
  EXPECT_EQ(project().manifest.rev, 0u);
  // The one line is the one the log had before any edit, so the sandbox edit added none.
  EXPECT_EQ(cp::read_history_file_tail(project().history_jsonl(), 5).size(), 1u);
  EXPECT_TRUE(served().empty());
}

TEST_F(EditRoad, AMissingHistoryLineAfterTheManifestStillServesTheEdit) {
  std::filesystem::rename(project().history_jsonl(), project().folder / "history.keep");
  // A directory at the log's path makes appending to it fail, while the manifest can still be
  // written. The failure comes after the edit is recorded, so it is told on stderr and the call
  // still answers a summary.
  std::filesystem::create_directories(project().history_jsonl());
  auto summary = stage_project_file(state, state.lock_edits(), "sys/3", text_bytes("after the manifest"), "editor");
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ((*summary)->manifest_rev, 1u);
  EXPECT_EQ(read("sys/3"), text_bytes("after the manifest"));
  expect_agreement();
}

TEST_F(EditRoad, AFailedManifestWriteIsAFailureThatChangedNothing) {
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "sys/3", text_bytes("first"), "editor"));
  const auto before = served();
  // A copy, since `project()` gives a reference that would follow any change and make the later
  // comparison prove nothing.
  const cp::Manifest manifest = project().manifest;
  const auto path = project().manifest_json();
  std::filesystem::rename(path, project().folder / "manifest.keep");
  std::filesystem::create_directories(path / "blocker");

  auto failed = stage_project_file(state, state.lock_edits(), "sys/3", text_bytes("second"), "editor");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "IO");
  EXPECT_EQ(served(), before);
  EXPECT_EQ(project().manifest, manifest);

  std::filesystem::remove_all(path);
  std::filesystem::rename(project().folder / "manifest.keep", path);
  expect_agreement();
  EXPECT_EQ(read("sys/3"), text_bytes("first"));
}

TEST_F(EditRoad, ASummaryThatCannotBeBuiltRefusesTheEditBeforeIt) {
  // The snapshot list is read before anything is staged. Without its folder the listing fails
  // while the manifest is still at revision 0, so there is nothing to undo.
  std::filesystem::remove_all(project().snapshots_dir());
  auto failed = stage_project_file(state, state.lock_edits(), "sys/3", text_bytes("edit"), "editor");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "IO");
  EXPECT_EQ(project().manifest.rev, 0u);
  EXPECT_TRUE(served().empty());
  expect_agreement();
}

TEST_F(EditRoad, ABadObjectCostsOnlyItsFile) {
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "sys/3", text_bytes("good"), "editor"));
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "npc/12", Bytes(50, 5), "editor"));
  const std::string digest = project().manifest.entries.at("npc/12").current.sha256;
  // The object keeps its file name, the digest of the good bytes, but its contents no longer match
  // that digest.
  ASSERT_TRUE(cp::write_text_atomic(*cp::blob_path(project().objects_dir(), digest), "tampered"));

  // Reopening serves the rest and answers the bad file's error for it.
  auto reopened = cp::open_project(project().folder);
  ASSERT_TRUE(reopened.has_value());
  put_project(std::move(*reopened));
  // Needed to meet the damage at all: the overlay in memory still holds the good bytes from the
  // staging until it is rebuilt from the objects.
  ASSERT_TRUE(reload_overlay(state));
  EXPECT_EQ(read("sys/3"), text_bytes("good"));
  for (const char* id : {"npc/12", "npc/13", "npc/40"}) {
    auto bytes = project_file_bytes(state, id, false);
    ASSERT_FALSE(bytes.has_value()) << id;
    EXPECT_EQ(bytes.error().code, "BLOB_CORRUPT");
    // The sentence names the file the project stages, whichever id is asked.
    EXPECT_EQ(bytes.error().message, core::CoreError::staged_object_damaged("npc/12", digest).message()) << id;
    // Every editor's read answers the same, never the disc's bytes.
    EXPECT_EQ(state.read_file_overlay_first(*p.disc, id), bytes) << id;
  }
  // With `retail` set the overlay is passed by, so the disc's bytes stay readable while the staged
  // object is damaged.
  EXPECT_EQ(project_file_bytes(state, "npc/12", true), p.disc_file("npc/12"));
  expect_agreement();

  // Other edits go on; editing the bad file mends it.
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "sys/3", text_bytes("better"), "editor"));
  expect_agreement();
  // Staged through npc/13, yet it replaces the entry of the whole group, which clears the error
  // for npc/12 and npc/40 as well.
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "npc/13", Bytes(50, 6), "editor"));
  EXPECT_EQ(project_file_bytes(state, "npc/40", false), Bytes(50, 6));
  EXPECT_TRUE(state.overlay_file_source()->errors.empty());
  expect_agreement();
}

TEST_F(EditRoad, RevertDropsTheFileThroughAnyAlias) {
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "npc/12", Bytes(80, 8), "import"));
  auto reverted = project_revert(state, state.lock_edits(), "npc/40");
  ASSERT_TRUE(reverted.has_value());
  EXPECT_EQ((*reverted)->changed_files, 0u);
  // A revert is a staging like any other, so it adds a revision: 1 for the import, 2 for taking it
  // away.
  EXPECT_EQ((*reverted)->manifest_rev, 2u);
  EXPECT_TRUE(served().empty());
  // A file without changes still counts a revision and a history line.
  auto again = project_revert(state, state.lock_edits(), "sys/3");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)->manifest_rev, 3u);
  EXPECT_EQ((*again)->history.front().fields.at("assets"), core::json::Value(core::json::Array{core::json::Value("sys/3")}));
  expect_agreement();

  state::AppState no_disc;
  auto refused = project_revert(no_disc, no_disc.lock_edits(), "sys/3");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "NO_DISC");
}

TEST_F(EditRoad, ADroppedFileLeavesInTheSameWriteAsTheEditsBesideIt) {
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "npc/12", Bytes(80, 8), "import"));
  std::vector<FileBytes> files;
  files.push_back({"sys/3", text_bytes("beside")});
  files.push_back(FileBytes::dropped("npc/40"));
  auto summary = stage_project_files(state, state.lock_edits(), std::move(files), "editor");
  ASSERT_TRUE(summary.has_value()) << summary.error().message;
  EXPECT_EQ((*summary)->manifest_rev, 2u);
  // Only sys/3 is left. The drop named npc/40 and took away the entry recorded under npc/12.
  EXPECT_EQ((*summary)->changed_files, 1u);
  EXPECT_EQ(read("npc/12"), p.disc_file("npc/12"));
  EXPECT_EQ(read("sys/3"), text_bytes("beside"));
  expect_agreement();

  // A drop whose id the disc lacks refuses the edits beside it too.
  files.clear();
  files.push_back({"sys/3", text_bytes("lost")});
  files.push_back(FileBytes::dropped("npc/9999"));
  auto refused = stage_project_files(state, state.lock_edits(), std::move(files), "editor");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, "TABLE_UNKNOWN_ENTRY");
  EXPECT_EQ(read("sys/3"), text_bytes("beside"));
}

TEST_F(EditRoad, RevertOfAChunkStagesItsKitSceneInTheSameWrite) {
  using Packs = CommandResult<std::vector<FileBytes>>;
  // The hooks log their calls here, so the test can check their order as well as whether they ran.
  std::vector<std::string> calls;
  std::vector<FileBytes> packs;
  ProjectAreaHooks hooks;
  hooks.restage_chunk_scene = [&](state::AppState&, const state::EditLock&, const core::fs::OpenDisc&,
                                  std::uint32_t chunk) -> Packs {
    calls.push_back("restage " + std::to_string(chunk));
    // Read at the time of the call, so setting `packs` later changes what an installed hook
    // answers.
    return packs;
  };
  // `chunk_scene_removal` is left empty, so the revert has no side files to stage and deletes the
  // scene through this hook instead, after the staging has succeeded.
  hooks.remove_chunk_scene = [&](state::AppState&, std::uint32_t chunk) { calls.push_back("remove " + std::to_string(chunk)); };
  set_project_area_hooks(hooks);
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "chunk/5", text_bytes("edited"), "editor"));
  packs = {{"npc/12", Bytes(40, 7)}};
  auto reverted = project_revert(state, state.lock_edits(), "chunk/5");
  ASSERT_TRUE(reverted) << reverted.error().message;
  // sys/3 is not a chunk name, so its revert must call no hook. It still uses up revision 3.
  ASSERT_TRUE(project_revert(state, state.lock_edits(), "sys/3"));
  EXPECT_EQ(calls, (std::vector<std::string>{"restage 5", "remove 5"}));
  // One revision for the chunk and its packs together.
  EXPECT_EQ((*reverted)->manifest_rev, 2u);
  EXPECT_EQ(read("chunk/5"), p.disc_file("chunk/5"));
  EXPECT_EQ(read("npc/13"), Bytes(40, 7));
  expect_agreement();

  // A scene that can't be read, or a pack that can't be staged, leaves the
  // chunk's changes and its scene as they were.
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "chunk/5", text_bytes("again"), "editor"));
  calls.clear();
  packs = {{"npc/9999", Bytes(3, 1)}};
  auto unstaged = project_revert(state, state.lock_edits(), "chunk/5");
  ASSERT_FALSE(unstaged);
  // The pack fails when its disc bytes are read, so the chunk's drop in the same edit isn't staged
  // and the scene isn't removed.
  EXPECT_EQ(unstaged.error().code, "TABLE_UNKNOWN_ENTRY");
  hooks.restage_chunk_scene = [](state::AppState&, const state::EditLock&, const core::fs::OpenDisc&,
                                 std::uint32_t) -> Packs { return std::unexpected(core::CommandError{"KIT", "no"}); };
  // The store holds its own copy of the hooks, so a changed one counts only after it is set again.
  set_project_area_hooks(hooks);
  auto failed = project_revert(state, state.lock_edits(), "chunk/5");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "KIT");
  // One entry from the revert with the bad pack. The replaced hook logs nothing, and no "remove 5"
  // appears because both reverts returned before that step.
  EXPECT_EQ(calls, (std::vector<std::string>{"restage 5"}));
  // Counted through: the first edit 1, its revert 2, the revert of sys/3 3, the second edit 4. The
  // two failed reverts add nothing.
  EXPECT_EQ(project().manifest.rev, 4u);
  EXPECT_EQ(read("chunk/5"), text_bytes("again"));
  EXPECT_EQ(read("npc/12"), Bytes(40, 7));
  expect_agreement();
}

TEST_F(EditRoad, ManifestListingAndNoProject) {
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "npc/13", Bytes(3, 3), "pack"));
  const auto rows = list_manifest(state);
  ASSERT_EQ(rows.size(), 1u);
  // Staged as npc/13 but listed under the first id of its alias group.
  EXPECT_EQ(rows[0].id, "npc/12");
  EXPECT_EQ(rows[0].origin, "pack");
  state::AppState empty;
  EXPECT_TRUE(list_manifest(empty).empty());
  // Without a project the reload succeeds and leaves an empty overlay.
  ASSERT_TRUE(reload_overlay(empty));
}

// The executable's base digest is kept with the disc object whose bytes it
// is of: stagings on one disc record the same, and a disc opened again with
// other bytes (another file at the same path) records its own, never the
// one kept for the disc before it.
TEST_F(EditRoad, TheExecutablesBaseDigestIsOfTheOpenDiscsOwnBytes) {
  const auto base_of_exe = [&] { return project().manifest.entries.at("exe").base; };
  Bytes edited = p.disc->exe.bytes;
  // Flipping all bits of a byte makes it surely differ from the disc's. Equal bytes would drop the
  // entry, and `at("exe")` would then throw.
  edited.at(0x900) ^= 0xFF;
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "exe", edited, "editor"));
  EXPECT_EQ(base_of_exe().sha256, core::digest::sha256_hex(p.disc->exe.bytes));
  EXPECT_EQ(base_of_exe().bytes, p.disc->exe.bytes.size());
  edited.at(0x901) ^= 0xFF;
  // The second staging on the same disc object takes the digest kept from the first, and must
  // record the same base although the staged bytes changed.
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "exe", edited, "editor"));
  EXPECT_EQ(base_of_exe().sha256, core::digest::sha256_hex(p.disc->exe.bytes));
  expect_agreement();

  core::fs::OpenDisc other{p.disc->image, p.disc->volume, p.disc->exe, p.disc->table, std::nullopt};
  // The second disc differs from the first in this one byte, so a digest kept by path or by size
  // instead of by object would be caught below.
  other.exe.bytes.at(0x902) ^= 0xFF;
  const std::string other_digest = core::digest::sha256_hex(other.exe.bytes);
  state.set_disc(std::make_shared<const core::fs::OpenDisc>(std::move(other)));
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "exe", edited, "editor"));
  EXPECT_EQ(base_of_exe().sha256, other_digest);
  EXPECT_NE(other_digest, core::digest::sha256_hex(p.disc->exe.bytes));

  // Back on the first disc object, its own digest again.
  state.set_disc(p.disc);
  edited.at(0x903) ^= 0xFF;
  ASSERT_TRUE(stage_project_file(state, state.lock_edits(), "exe", edited, "editor"));
  EXPECT_EQ(base_of_exe().sha256, core::digest::sha256_hex(p.disc->exe.bytes));
}

TEST_F(EditRoad, TheProjectVouchesForItsDiscOnlyWhileTheFileIsUnchanged) {
  // The disc written out, and a record of it as a verified retail dump.
  const core::testing::WrittenDisc written = cp::test::small_disc().write(p.dir.path(), "retail");
  auto image = core::disc::DiscImage::open(written.bin);
  ASSERT_TRUE(image.has_value());
  const auto opened = std::make_shared<const core::fs::OpenDisc>(
      core::fs::OpenDisc{std::move(*image), p.disc->volume, p.disc->exe, p.disc->table, std::nullopt});
  const auto stamp = core::platform::file_stamp(written.bin).value();
  // A reference into the open project, so the changes made through it further down are seen by the
  // next call without putting the project again.
  cp::DiscRef& record = project().file.disc;
  record.verified = std::string(cp::kVerifiedRedump);
  // Size and time come from the stamp of the file just written, so the record starts out matching
  // it.
  record.fingerprint = cp::DiscFingerprint{"cdc72c62", std::string(40, 'a'), stamp.size,
                                           static_cast<std::uint32_t>(stamp.size / 2352), stamp.modified_ns};

  // The disc object was built without a fingerprint, so the identity answered here can only come
  // from the project's record.
  auto vouched = state.opened_disc_identity(*opened);
  ASSERT_TRUE(vouched.has_value());
  EXPECT_TRUE(vouched->from_project);
  EXPECT_FALSE(project_disc_needs_hashing(state, written.bin));
  // The cue sheet is resolved to its image first, so either path gives the same answer.
  EXPECT_FALSE(project_disc_needs_hashing(state, written.cue));

  // Rewritten with the same size: not vouched for, and hashed at the next open.
  std::filesystem::last_write_time(written.bin, std::filesystem::last_write_time(written.bin) + std::chrono::seconds(1));
  // Only the modification time moved, by one second, and that alone ends the vouching.
  EXPECT_FALSE(state.opened_disc_identity(*opened).has_value());
  EXPECT_TRUE(project_disc_needs_hashing(state, written.bin));
  EXPECT_TRUE(project_disc_needs_hashing(state, written.cue));

  // A record from before times were kept vouches for nothing and asks for a hash.
  record.fingerprint->modified_ns.reset();
  EXPECT_FALSE(state.opened_disc_identity(*opened).has_value());
  EXPECT_TRUE(project_disc_needs_hashing(state, written.bin));
  // An unverified record has nothing to vouch for, so nothing to hash for.
  record.verified = std::string(cp::kUnverified);
  EXPECT_FALSE(project_disc_needs_hashing(state, written.bin));
}

}  // namespace
}  // namespace tw::editor::project
