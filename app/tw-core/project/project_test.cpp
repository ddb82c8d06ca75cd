// Creating and opening project folders.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <set>

#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/manifest_recovery.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/testing/file_size_limit.hpp"
#include "tw-core/testing/pipe_wait.hpp"

namespace tw::core::project {
namespace {

using test::ProjectOnDisc;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Folders end in "/", so an empty folder can't pass for a file. Names are collected, not contents.
std::set<std::string> folder_contents(const std::filesystem::path& root) {
  std::set<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    out.insert(std::filesystem::relative(e.path(), root).string() + (e.is_directory() ? "/" : ""));
  }
  return out;
}

TEST(ProjectFolder, NewProjectHoldsExactlyItsDocumentsAndEmptyFolders) {
  // The ":" and "?" each become "-" in the folder's name, while project.json keeps the name as
  // typed.
  ProjectOnDisc p(release::ReleaseId::Usa, "My: Quest?");
  const auto folder = p.dir / "My- Quest-.twproj";
  EXPECT_EQ(p.project.folder, folder);
  // The sets must be equal, so a leftover temporary file fails this as surely as a missing
  // document.
  EXPECT_EQ(folder_contents(folder),
            (std::set<std::string>{".gitignore", ".lock", "builds/", "cache/", "edits/", "edits/manifest.json",
                                   "edits/objects/", "history.jsonl", "local.json", "project.json", "snapshots/"}));

  auto gitignore = read_file_text(folder / ".gitignore");
  ASSERT_TRUE(gitignore.has_value());
  EXPECT_EQ(gitignore->size(), 79u);
  // Spelled out instead of using `kGitignore`, so that a change to the constant shows up here.
  EXPECT_EQ(*gitignore, "local.json\n.lock\nedits/journal.jsonl\nemu/\ncache/\nbuilds/*/*.bin\nbuilds/*/*.cue\n");

  auto file = read_json_document<ProjectFile>(folder / "project.json");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->name, "My: Quest?");
  EXPECT_EQ(file->kind, "tarnwick.project");
  EXPECT_EQ(file->app, (AppVersions{"0.1.27", "0.1.27"}));
  EXPECT_FALSE(file->base.has_value());
  EXPECT_EQ(file->disc.verified, "unverified");  // opened without a fingerprint
  EXPECT_FALSE(file->disc.fingerprint.has_value());
  EXPECT_EQ(file->disc.serial, "SLUS-00811");
  EXPECT_EQ(file->disc.hint_path, "game.bin");

  auto local = read_json_document<LocalFile>(folder / "local.json");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(local->disc_path, std::optional<std::string>("game.bin"));

  auto manifest = read_json_document<Manifest>(folder / "edits" / "manifest.json");
  ASSERT_TRUE(manifest.has_value());
  EXPECT_EQ(manifest->rev, 0u);
  // Both documents of a new project carry the same time, unlike the history line below.
  EXPECT_EQ(manifest->updated, file->created);
  EXPECT_TRUE(manifest->entries.empty());

  auto history = read_file_text(folder / "history.jsonl");
  ASSERT_TRUE(history.has_value());
  // The line takes its own time, which may be a second past `created`.
  const auto events = read_history_file_tail(folder / "history.jsonl", 5);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_GE(events[0].t, file->created);
  // Compares the raw line, which pins the order of its keys, the lack of spaces and the closing
  // line feed. Its time can't be foreseen, so it's taken from the parsed event.
  EXPECT_EQ(*history, R"({"v":1,"t":")" + events[0].t + R"(","kind":"project.created","verified":"unverified"})" "\n");
}

TEST(ProjectFolder, SomethingAtThePathRefusesAndWritesNothing) {
  ProjectOnDisc p;
  // A plain file blocks the name as well as a project does, and must still be there after the
  // refusal.
  ASSERT_TRUE(write_text_atomic(p.dir / "Taken.twproj", "a file").has_value());
  auto made = create_project({p.dir.path(), "Taken", p.project.file.disc, std::nullopt, "0.1.27"});
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().code(), "PROJECT_EXISTS");
  EXPECT_EQ(made.error().message(), "a project already exists at " + (p.dir / "Taken.twproj").string());
  EXPECT_TRUE(std::filesystem::is_regular_file(p.dir / "Taken.twproj"));

  // The fixture holds the lock on Demo, yet the answer is that the project exists, not that it's
  // locked.
  auto again = create_project({p.dir.path(), "Demo", p.project.file.disc, std::nullopt, "0.1.27"});
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code(), "PROJECT_EXISTS");
}

TEST(ProjectFolder, ACreationThatFailsHalfWayLeavesNothingAndCanBeRetried) {
  ProjectOnDisc p;
  const NewProject request{p.dir.path(), "Halfway", p.project.file.disc, std::string("game.bin"), "0.1.27"};
  // Taken before the attempt and with the fixture's own project in it, so the later comparison
  // also notices a hidden building folder left beside it.
  const auto before = folder_contents(p.dir.path());
  {
    // .gitignore fits; project.json doesn't.
    const testing::FileSizeLimit limit(100);
    // With a limit of 100 bytes the 79 of .gitignore can be written, so the failure comes after
    // the building folder already holds a file. The limit ends with this block, before the retry.
    auto failed = create_project(request);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code(), "IO");
    // Named as the user will know it: the project's own folder, no hidden
    // building folder or temporary file.
    EXPECT_EQ(failed.error().message(), "could not write " + (p.dir / "Halfway.twproj" / "project.json").string() + ": " +
                                            std::make_error_code(std::errc::file_too_large).message());
  }
  EXPECT_EQ(folder_contents(p.dir.path()), before);

  // The same request again: anything left under the final name would answer PROJECT_EXISTS.
  auto retried = create_project(request);
  ASSERT_TRUE(retried.has_value()) << retried.error().message();
  EXPECT_EQ(retried->folder, p.dir / "Halfway.twproj");
  // `retried` still holds the lock, which plain reading doesn't need.
  EXPECT_TRUE(open_project(retried->folder).has_value());
}

// Follows one lock through its shared holders. Each step depends on who still holds a copy, so the
// order of the assignments matters.
TEST(ProjectFolder, AnOpenProjectIsLockedUntilItGoes) {
  ProjectOnDisc p;
  const auto folder = p.project.folder;
  // The created project holds its folder: no editing open gets in, reading does.
  auto second = open_project_for_editing(folder);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), CoreError::project_locked(folder));
  EXPECT_TRUE(open_project(folder).has_value());

  // The holder's lock can be carried into a fresh open of the same folder.
  auto again = open_project_for_editing(folder, p.project.lock);
  ASSERT_TRUE(again.has_value());
  // Drops the fixture's copy; the one in `again` must keep the folder locked.
  p.project = Project{};
  EXPECT_FALSE(open_project_for_editing(folder).has_value());
  // The right side fails and yields an error, and assigning it destroys the project `again` held,
  // with the last copy of the lock.
  again = open_project_for_editing(p.dir / "elsewhere");  // lets go of the carried lock too
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().code(), "IO");
  EXPECT_FALSE(std::filesystem::exists(p.dir / "elsewhere"));

  // Once every holder has gone, the next editor gets in.
  auto next = open_project_for_editing(folder);
  ASSERT_TRUE(next.has_value()) << next.error().message();
  // `next` has the lock in this very process, so the refusal must also work between two opens of
  // one process.
  EXPECT_FALSE(lock_project_folder(folder).has_value());
}

// Each folder lacks one half of what makes a project: "plain" has edits but no project.json,
// "no-edits" the reverse. Every way of taking a lock must refuse both.
TEST(ProjectFolder, OnlyAProjectFolderGetsALock) {
  ProjectOnDisc p;
  std::filesystem::create_directories(p.dir / "plain" / "edits");
  std::filesystem::create_directories(p.dir / "no-edits");
  ASSERT_TRUE(write_text_atomic(p.dir / "no-edits" / "project.json", "{}"));
  for (const char* name : {"plain", "no-edits"}) {
    const auto folder = p.dir / name;
    auto opened = open_project_for_editing(folder);
    ASSERT_FALSE(opened.has_value()) << name;
    // PROJECT_LOCKED would wrongly tell the user that another editor has the folder open.
    EXPECT_NE(opened.error().code(), "PROJECT_LOCKED") << name;
    EXPECT_FALSE(lock_project_folder(folder).has_value()) << name;
    EXPECT_FALSE(open_project_recovering(folder).has_value()) << name;
    // Looks at the name itself without following it, so even a link to nothing called .lock would
    // be noticed.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / ".lock"))) << name;
    EXPECT_FALSE(is_project_folder(folder)) << name;
  }
  EXPECT_TRUE(is_project_folder(p.project.folder));
}

TEST(ProjectFolder, APipeNamedLockIsRefusedAtOnce) {
  ProjectOnDisc p;
  const auto folder = p.project.folder;
  p.project = Project{};  // lets go of the creation's lock
  const auto pipe = folder / ".lock";
  // `mkfifo` fails when the name is taken, so the real lock file has to go first.
  std::filesystem::remove(pipe);
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::optional<Result<Project>> opened;
  // Opening a pipe normally waits for its other end, which would hang the editor. The open
  // therefore runs under a helper that reports waiting, and its result is handed out through
  // `opened`.
  ASSERT_TRUE(testing::ends_without_waiting_on(pipe, [&] { opened = open_project_for_editing(folder); }))
      << "opening the project waited on a pipe";
  ASSERT_FALSE(opened->has_value());
  EXPECT_EQ(opened->error().message(), "could not read " + pipe.string() + ": not a regular file");
}

// The records in memory must equal what reading the written files gives; a field lost in writing
// would show here. The lock isn't compared, since a reading open has none.
TEST(ProjectFolder, OpensWhatWasCreated) {
  ProjectOnDisc p;
  auto opened = open_project(p.project.folder);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_EQ(opened->file, p.project.file);
  EXPECT_EQ(opened->manifest, p.project.manifest);
  EXPECT_EQ(opened->local, p.project.local);
}

TEST(ProjectFolder, LocalFileIsOptionalTheOthersAreNot) {
  ProjectOnDisc p;
  const auto folder = p.project.folder;
  // Two cases of the optional file: one that doesn't parse, then one that is gone.
  ASSERT_TRUE(write_text_atomic(folder / "local.json", "not json").has_value());
  auto bad_local = open_project(folder);
  ASSERT_TRUE(bad_local.has_value());
  EXPECT_FALSE(bad_local->local.has_value());
  std::filesystem::remove(folder / "local.json");
  EXPECT_TRUE(open_project(folder).has_value());

  const auto manifest = folder / "edits" / "manifest.json";
  // Moved aside rather than deleted, so it can be put back.
  std::filesystem::rename(manifest, folder / "manifest.moved");
  auto no_manifest = open_project(folder);
  ASSERT_FALSE(no_manifest.has_value());
  // Plain IO, since PROJECT_MANIFEST_MISSING is kept for a manifest that can be rebuilt.
  EXPECT_EQ(no_manifest.error().code(), "IO");
  EXPECT_THAT(no_manifest.error().message(), StartsWith("could not read " + manifest.string() + ": "));
  // Put back so that project.json is the only thing wrong in the next case.
  std::filesystem::rename(folder / "manifest.moved", manifest);

  auto text = read_file_text(folder / "project.json");
  // A complete document followed by one stray character: reading must not stop at the closing
  // brace and accept it.
  ASSERT_TRUE(write_text_atomic(folder / "project.json", *text + "x").has_value());
  auto stray = open_project(folder);
  ASSERT_FALSE(stray.has_value());
  EXPECT_EQ(stray.error().code(), "PROJECT_BAD_FILE");
  EXPECT_THAT(stray.error().message(), StartsWith((folder / "project.json").string() + " is not a valid project file: trailing characters at line "));
}

TEST(ProjectFolder, DiscRecordIsVerifiedOnlyForTheIdentifiedRelease) {
  auto built = test::small_disc();
  auto opened = test::open_built(built);
  // A copy, because the opened disc is shared as const and the test changes its fingerprint.
  fs::OpenDisc disc = *opened;
  disc.fingerprint = identity::DiscIdentity{"0dc72c62", "5a", 2352 * 10, 10, true, release::ReleaseId::Usa, false, 1234};
  DiscRef ref = disc_ref_for(disc);
  // Here the fingerprint names the same release as the opened disc, which "redump" requires.
  EXPECT_EQ(ref.verified, "redump");
  EXPECT_EQ(ref.title, "Guardian's Crusade (USA)");
  EXPECT_EQ(ref.fingerprint, (DiscFingerprint{"0dc72c62", "5a", 2352 * 10, 10, 1234}));

  // The checksums still count as known, but they belong to a release other than the USA one the
  // disc opened as.
  disc.fingerprint->release = release::ReleaseId::Eu;  // the checksums of another release
  EXPECT_EQ(disc_ref_for(disc).verified, "unverified");
  // An image known to no release at all gives the same answer as a mismatch.
  disc.fingerprint->matches_redump = false;
  disc.fingerprint->release.reset();
  EXPECT_EQ(disc_ref_for(disc).verified, "unverified");
}

}  // namespace
}  // namespace tw::core::project
