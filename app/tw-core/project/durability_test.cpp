// What writers that fail or stop half-way leave behind, and how the store
// gets a project back from it: temporary files, a torn history line, a
// manifest that no longer reads.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/platform/file.hpp"
#include "tw-core/platform/file_lock.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/leftovers.hpp"
#include "tw-core/project/manifest_recovery.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/recent.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/project/summary.hpp"
#include "tw-core/testing/file_size_limit.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using test::ProjectOnDisc;
using test::shared;
using test::temp_files_below;
using test::text_bytes;
using ::testing::HasSubstr;
using ::testing::Not;

void write_raw(const fsys::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string read_raw(const fsys::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets the entry's modification time `seconds` into the past.
void age(const fsys::path& path, int seconds) {
  const timespec now = {::time(nullptr) - seconds, 0};
  const timespec times[2] = {now, now};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(FailedWrites, LeaveNoTemporaryFile) {
  const Bytes bytes(4096, 0x5a);
  struct Case {
    const char* what;
    std::function<bool(const fsys::path& dir)> write;  // true when it failed as it should
  };
  const std::vector<Case> cases = {
      {"write_file_atomic on a full disk",
       [&](const fsys::path& dir) {
         testing::FileSizeLimit full(100);
         return !disc::write_file_atomic(dir / "data.json", bytes).has_value();
       }},
      {"write_file_atomic whose rename fails",
       [&](const fsys::path& dir) {
         fsys::create_directories(dir / "data.json" / "inside");
         return !disc::write_file_atomic(dir / "data.json", bytes).has_value();
       }},
      {"a durable write on a full disk",
       [&](const fsys::path& dir) {
         testing::FileSizeLimit full(100);
         return !platform::write_file_durable(dir / "base.bin.tmp-18b2c3d4e5f6a0b1000a", bytes).has_value();
       }},
      {"a project document on a full disk",
       [&](const fsys::path& dir) {
         testing::FileSizeLimit full(100);
         return !write_bytes_atomic(ProjectPath{dir, "manifest.json"}, bytes).has_value();
       }},
      {"an object put on a full disk",
       [&](const fsys::path& dir) {
         testing::FileSizeLimit full(100);
         return !put_blob(dir / "objects", bytes).has_value();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir dir;
    EXPECT_TRUE(c.write(dir.path()));
    EXPECT_EQ(temp_files_below(dir.path()), std::set<std::string>{});
  }
}

TEST(FolderSync, FlushesAFolderAndNamesAMissingOne) {
  testing::TempDir dir;
  EXPECT_TRUE(platform::sync_folder(dir.path()).has_value());
  auto missing = platform::sync_folder(dir / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
  // Renames still rename (and flush both folders).
  fsys::create_directories(dir / "a");
  fsys::create_directories(dir / "b");
  write_raw(dir / "a" / "x", "x");
  ASSERT_TRUE(platform::rename_over(dir / "a" / "x", dir / "b" / "y").has_value());
  EXPECT_EQ(read_raw(dir / "b" / "y"), "x");
  ASSERT_TRUE(platform::rename_no_replace(dir / "b" / "y", dir / "a" / "z").has_value());
  EXPECT_EQ(read_raw(dir / "a" / "z"), "x");
}

TEST(HistoryAppend, EndsATornLastLineFirst) {
  ProjectOnDisc p;
  const fsys::path history = p.project.history_jsonl();
  // A writer killed mid-line: the last line has no line feed.
  {
    std::ofstream out(history, std::ios::binary | std::ios::app);
    out << R"({"v":1,"t":"2026-12-16T19:17:34Z","kind":"autos)";
  }
  ASSERT_TRUE(append_history(p.project, "snapshot.created", {{"name", json::Value("after")}}).has_value());
  ASSERT_TRUE(append_history(p.project, "autosave", {{"rev", json::Value(std::uint64_t{7})}}).has_value());
  const HistoryTail tail = read_history_file(history, 10);
  ASSERT_EQ(tail.events.size(), 3u);
  EXPECT_EQ(tail.events[0].kind, "autosave");
  EXPECT_EQ(tail.events[1].kind, "snapshot.created");
  EXPECT_EQ(tail.events[2].kind, "project.created");
  EXPECT_EQ(tail.skipped, 1u);  // the torn line alone
  EXPECT_TRUE(read_raw(history).ends_with("}\n"));
}

TEST(EditingOpen, ClearsWhatStoppedWritersLeft) {
  ProjectOnDisc p;
  const fsys::path folder = p.project.folder;
  const fsys::path parent = folder.parent_path();
  ASSERT_TRUE(stage_into_project(p.project, "sys/3", std::vector<std::string>{"sys/3"}, p.disc_file("sys/3"),
                                 shared(text_bytes("changed")), "editor"));
  const std::string digest = p.project.manifest.entries.at("sys/3").current.sha256;
  const fsys::path object_dir = folder / "edits" / "objects" / digest.substr(0, 2);

  // Left by killed writers.
  const std::vector<fsys::path> stale = {
      folder / "project.tmp-18b2c3d4e5f6a0b1c2d3",  folder / "edits" / "manifest.tmp-18b2c3d4e5f6a0b1000a",
      object_dir / (digest.substr(2) + ".tmp-18b2c3d4e5f6a0b1000a"),
      folder / "snapshots" / "2026-12-16T19-17-34Z--a.tmp-18b2c3d4e5f6a0b1000a",
      folder / "builds" / "2" / "build.tmp-18b2c3d4e5f6a0b1000a",
      folder / "scenes" / "chunk-007.tmp-18b2c3d4e5f6a0b1000a",
      folder / "prefabs" / "old-mill.tmp-18b2c3d4e5f6a0b1000a1f"};
  for (const auto& f : stale) {
    fsys::create_directories(f.parent_path());
    write_raw(f, "half");
  }
  write_raw(folder / "builds" / "2" / "build.json", "{}");
  // A build killed before its record: only its owner file.
  fsys::create_directories(folder / "builds" / "3");
  write_raw(folder / "builds" / "3" / "owner", "4242");
  // A build folder without a record that holds more: kept and listed.
  fsys::create_directories(folder / "builds" / "4");
  write_raw(folder / "builds" / "4" / "owner", "4242");
  write_raw(folder / "builds" / "4" / "image.bin", "image");
  // Not of the store's naming, or not a plain file: kept.
  const std::vector<fsys::path> kept = {folder / "notes.tmp-hello", folder / "edits" / "manifest.tmp-ABCDEF0123",
                                        folder / "edits" / "manifest.tmp-1234", folder / "cache" / "x.tmp-18b2c3d4e5f6a0b1",
                                        folder / "scenes" / "chunk-007.json", folder / "prefabs" / "old-mill.json"};
  for (const auto& f : kept) write_raw(f, "mine");
  write_raw(parent / "outside.txt", "outside");
  fsys::create_symlink(parent / "outside.txt", folder / "link.tmp-18b2c3d4e5f6a0b1000a");
  // Creations that never finished, in the parent: an old one whose lock is
  // free goes; a young one, one without a lock file and one whose lock is
  // held stay.
  const auto creation = [&](std::string id, bool lock_file, int seconds_old) {
    const fsys::path f = parent / (".twproj-new-" + id);
    fsys::create_directories(f / "edits" / "objects");
    write_raw(f / "project.json", "{}");
    if (lock_file) write_raw(f / ".lock", "");
    age(f, seconds_old);
    return f;
  };
  const fsys::path old_creation = creation("18b2c3d4e5f6a0b1000a", true, 7200);
  const fsys::path young_creation = creation("18b2c3d4e5f6a0b1000b", true, 60);
  const fsys::path unlocked_creation = creation("18b2c3d4e5f6a0b1000c", false, 7200);
  const fsys::path busy_creation = creation("18b2c3d4e5f6a0b1000d", true, 7200);
  auto busy = platform::FileLock::try_lock(busy_creation, ".lock");
  ASSERT_TRUE(busy.has_value());
  age(busy_creation, 7200);

  p.project = Project{};  // lets the lock go
  auto opened = open_project_for_editing(folder);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();

  for (const auto& f : stale) EXPECT_FALSE(fsys::exists(fsys::symlink_status(f))) << f;
  EXPECT_FALSE(fsys::exists(folder / "builds" / "3"));
  EXPECT_TRUE(fsys::exists(folder / "builds" / "4" / "image.bin"));
  EXPECT_EQ(unrecorded_build_folders(folder), std::vector<fsys::path>{fsys::path("builds") / "4"});
  for (const auto& f : kept) EXPECT_EQ(read_raw(f), "mine") << f;
  EXPECT_TRUE(fsys::is_symlink(folder / "link.tmp-18b2c3d4e5f6a0b1000a"));
  EXPECT_EQ(read_raw(parent / "outside.txt"), "outside");
  EXPECT_FALSE(fsys::exists(old_creation));
  EXPECT_TRUE(fsys::exists(young_creation / "project.json"));
  EXPECT_TRUE(fsys::exists(unlocked_creation / "project.json"));
  EXPECT_TRUE(fsys::exists(busy_creation / "project.json"));
  // The project itself is whole.
  EXPECT_TRUE(read_blob(opened->objects(), digest).has_value());
  EXPECT_EQ(opened->manifest.entries.size(), 1u);
}

TEST(EditingOpen, ATemporaryFileNewerThanTheLockStays) {
  ProjectOnDisc p;
  const fsys::path folder = p.project.folder;
  p.project = Project{};
  write_raw(folder / "edits" / "manifest.tmp-18b2c3d4e5f6a0b1000a", "half");
  // Written "after" the lock was taken, as far as its time shows.
  const timespec later = {::time(nullptr) + 3600, 0};
  const timespec times[2] = {later, later};
  ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "edits" / "manifest.tmp-18b2c3d4e5f6a0b1000a").c_str(), times, 0), 0);
  ASSERT_TRUE(open_project_for_editing(folder).has_value());
  EXPECT_TRUE(fsys::exists(folder / "edits" / "manifest.tmp-18b2c3d4e5f6a0b1000a"));
  // Reading a project to describe it never removes anything.
  write_raw(folder / "project.tmp-18b2c3d4e5f6a0b1000a", "half");
  ASSERT_TRUE(open_project(folder).has_value());
  EXPECT_TRUE(fsys::exists(folder / "project.tmp-18b2c3d4e5f6a0b1000a"));
}

TEST(TempNames, OnlyTheStoresOwn) {
  EXPECT_TRUE(is_temp_file_name("manifest.tmp-18b2c3d4e5f6a0b1000a"));
  EXPECT_TRUE(is_temp_file_name("abcdef.tmp-12345678"));
  EXPECT_FALSE(is_temp_file_name("manifest.tmp-1234567"));
  EXPECT_FALSE(is_temp_file_name("manifest.tmp-1234567G"));
  EXPECT_FALSE(is_temp_file_name("manifest.json"));
  EXPECT_FALSE(is_temp_file_name("tmp-12345678"));
  EXPECT_TRUE(is_creation_folder_name(".twproj-new-18b2c3d4e5f6a0b1000a"));
  EXPECT_FALSE(is_creation_folder_name(".twproj-new-"));
  EXPECT_FALSE(is_creation_folder_name(".twproj-new-../x"));
  EXPECT_FALSE(is_creation_folder_name("Demo.twproj"));
}

class BadManifest : public ::testing::Test {
 protected:
  // sys/3 staged and snapshotted, then npc/12 staged and sys/3 staged again.
  void SetUp() override {
    ASSERT_TRUE(stage("sys/3", "first"));
    ASSERT_TRUE(create_snapshot(p.project, "Before npc", "named"));
    ASSERT_TRUE(stage("npc/12", "npc"));
    ASSERT_TRUE(stage("sys/3", "second"));
    folder = p.project.folder;
  }
  bool stage(std::string id, std::string text) {
    return stage_into_project(p.project, id, std::vector<std::string>{id}, p.disc_file(id), shared(text_bytes(text)),
                              "editor")
        .has_value();
  }

  // What the manifest held before it was lost: the snapshot's sys/3, then
  // npc/12 and sys/3 again, each back from the history.
  void expect_everything_back(const Manifest& m) {
    ASSERT_EQ(m.entries.size(), 2u);
    EXPECT_EQ(m.entries.at("sys/3").current.sha256, digest::sha256_hex(text_bytes("second")));
    EXPECT_EQ(m.entries.at("npc/12").current.sha256, digest::sha256_hex(text_bytes("npc")));
  }

  ProjectOnDisc p;
  fsys::path folder;
};

TEST_F(BadManifest, OpenRefusesThenRecoveryKeepsTheBadFileAndRestoresTheSnapshot) {
  const std::uint64_t last_rev = p.project.manifest.rev;
  for (const std::string& bad : {std::string(), std::string("{\n  \"entries\": {\n    \"sys/3\": {")}) {
    SCOPED_TRACE(bad.empty() ? "empty" : "cut short");
    p.project = Project{};
    write_raw(folder / "edits" / "manifest.json", bad);
    auto refused = open_project_for_editing(folder);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code(), "PROJECT_BAD_FILE");

    auto recovered = open_project_recovering(folder);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
    ASSERT_TRUE(recovered->recovery.has_value());
    const ManifestRecovery& r = *recovered->recovery;
    EXPECT_EQ(read_raw(folder / r.bad_file), bad);
    EXPECT_THAT(r.snapshot.value_or(""), HasSubstr("before-npc"));
    EXPECT_EQ(r.brought_back, (std::vector<std::string>{"npc/12", "sys/3"}));
    EXPECT_EQ(r.not_restored, std::vector<FileNotRestored>{});
    EXPECT_THAT(r.message, HasSubstr("kept as " + r.bad_file));
    EXPECT_THAT(r.message, HasSubstr("restored from the snapshot \"Before npc\""));
    EXPECT_THAT(r.message,
                HasSubstr("These files were staged after that snapshot and came back from the history: npc/12, sys/3."));
    EXPECT_THAT(r.message, Not(HasSubstr("could not be brought back")));

    const Manifest& m = recovered->project.manifest;
    expect_everything_back(m);
    EXPECT_GT(m.rev, last_rev);
    EXPECT_EQ(recovered->project.manifest.rev, r.rev);
    const auto history = read_history_file(folder / kHistoryName, 1).events;
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, "manifest.recovered");
    p.project = std::move(recovered->project);
  }
  // Both bad files were kept, under their own names.
  EXPECT_TRUE(fsys::exists(folder / "edits" / "manifest.json.bad"));
  EXPECT_TRUE(fsys::exists(folder / "edits" / "manifest.json.bad-2"));
}

TEST_F(BadManifest, WithoutASnapshotTheProjectOpensEmptyAndSaysSo) {
  p.project = Project{};
  for (const auto& e : fsys::directory_iterator(folder / "snapshots")) write_raw(e.path(), "{");
  write_raw(folder / "edits" / "manifest.json", "");
  auto recovered = open_project_recovering(folder);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
  ASSERT_TRUE(recovered->recovery.has_value());
  EXPECT_FALSE(recovered->recovery->snapshot.has_value());
  expect_everything_back(recovered->project.manifest);
  EXPECT_THAT(recovered->recovery->message,
              HasSubstr("No snapshot could be read, so the staged edits were rebuilt from the history. These files "
                        "were staged after the project was created and came back from the history: npc/12, sys/3."));
}

TEST_F(BadManifest, AManifestThatReadsIsLeftAlone) {
  p.project = Project{};
  const std::string before = read_raw(folder / "edits" / "manifest.json");
  auto opened = open_project_recovering(folder);
  ASSERT_TRUE(opened.has_value());
  EXPECT_FALSE(opened->recovery.has_value());
  EXPECT_EQ(read_raw(folder / "edits" / "manifest.json"), before);
  EXPECT_FALSE(fsys::exists(folder / "edits" / "manifest.json.bad"));
  // A folder that isn't a project is refused with nothing moved.
  testing::TempDir other;
  fsys::create_directories(other / "edits");
  write_raw(other / "edits" / "manifest.json", "");
  EXPECT_FALSE(open_project_recovering(other.path()).has_value());
  EXPECT_FALSE(fsys::exists(other / "edits" / "manifest.json.bad"));
}

// Two snapshots of one second: whichever of their files the folder lists
// first, Recover restores the one taken later and the list shows it first.
TEST(SnapshotOrder, OfTwoInOneSecondRecoverTakesTheLaterWhateverTheFolderOrder) {
  ProjectOnDisc p;
  const auto stage = [&](std::string_view text) {
    ASSERT_TRUE(stage_into_project(p.project, "sys/3", std::vector<std::string>{"sys/3"}, p.disc_file("sys/3"),
                                   shared(text_bytes(text)), "editor"));
  };
  stage("version one");
  const auto older = create_snapshot(p.project, "older", "named");
  stage("version two");
  const auto newer = create_snapshot(p.project, "newer", "named");
  ASSERT_TRUE(older && newer);
  const fsys::path folder = p.project.folder;
  const fsys::path snapshots = folder / kSnapshotsDir;
  // Both of one second, whatever second each was taken in.
  for (const auto* info : {&*older, &*newer}) {
    auto snapshot = read_json_document<Snapshot>(snapshots / info->file);
    ASSERT_TRUE(snapshot.has_value());
    snapshot->created = "2026-10-01T17:20:05Z";
    ASSERT_TRUE(write_json_document(snapshots / info->file, *snapshot));
  }
  p.project = Project{};  // lets the lock go
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "files swapped" : "files as written");
    if (swapped) {
      const std::string a = read_raw(snapshots / older->file);
      write_raw(snapshots / older->file, read_raw(snapshots / newer->file));
      write_raw(snapshots / newer->file, a);
    }
    const std::string later_file = swapped ? older->file : newer->file;
    auto listed = list_snapshots_in(snapshots);
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->front().name, "newer");
    EXPECT_EQ(listed->front().file, later_file);

    write_raw(folder / "edits" / "manifest.json", "{\n  \"entries\": {");
    auto recovered = open_project_recovering(folder);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
    ASSERT_TRUE(recovered->recovery.has_value());
    EXPECT_EQ(recovered->recovery->snapshot, std::optional<std::string>(later_file));
    EXPECT_THAT(recovered->recovery->message, HasSubstr("from the snapshot \"newer\""));
    EXPECT_EQ(recovered->project.manifest.entries.at("sys/3").current.sha256,
              digest::sha256_hex(text_bytes("version two")));
    auto summary = project_summary(recovered->project, 5);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->snapshots.at(0).name, "newer");
  }
}

// history.jsonl rewritten as an editor that kept no entries on its lines
// wrote it.
void drop_entries_from_history(const fsys::path& folder) {
  std::istringstream in(read_raw(folder / kHistoryName));
  std::string out;
  for (std::string line; std::getline(in, line);) {
    auto event = parse_history_line(line);
    ASSERT_TRUE(event.has_value()) << line;
    event->fields.erase("entries");
    out += history_line(event->t, event->kind, event->fields) + "\n";
  }
  write_raw(folder / kHistoryName, out);
}

fsys::path object_of(const fsys::path& folder, std::string_view text) {
  return *blob_path(folder / "edits" / "objects", digest::sha256_hex(text_bytes(text)));
}

// After the newest snapshot, Recover brings back every later staging whose
// object is whole, in the order of the history (a file put back to the
// disc's bytes is dropped again); a file whose newest object is missing or
// damaged keeps the newest earlier staging whose object is whole (a line's,
// or the snapshot's), else the disc's copy, and the sentence says which.
TEST(ManifestRecovery, BringsBackLaterStagingsAndFallsBackPastDamagedObjects) {
  using enum FileHoldsNow;
  struct Case {
    const char* what;
    std::function<void(const fsys::path& folder)> spoil;
    std::map<std::string, std::string> staged;  // file: its text after the recovery
    std::vector<std::string> back;
    std::vector<FileNotRestored> lost;
    const char* sentence;
  };
  const Case cases[] = {
      {"every object whole", [](const fsys::path&) {},
       {{"sys/3", "sys two"}, {"npc/12", "npc two"}},
       {"npc/12", "sys/3", "chunk/5"},
       {},
       " These files were staged after that snapshot and came back from the history: npc/12, sys/3, chunk/5."},
      {"the newest object missing, an earlier line's whole",
       [](const fsys::path& f) { fsys::remove(object_of(f, "npc two")); },
       {{"sys/3", "sys two"}, {"npc/12", "npc one"}},
       {"sys/3", "chunk/5"},
       {{"npc/12", earlier_staging}},
       " These files were staged after that snapshot and came back from the history: sys/3, chunk/5. One file could "
       "not be brought back as last staged: npc/12 keeps an earlier staging. Its later edits must be made again."},
      {"the newest object damaged, the snapshot's whole",
       [](const fsys::path& f) { write_raw(object_of(f, "sys two"), "sys tw0"); },
       {{"sys/3", "sys one"}, {"npc/12", "npc two"}},
       {"npc/12", "chunk/5"},
       {{"sys/3", earlier_staging}},
       " These files were staged after that snapshot and came back from the history: npc/12, chunk/5. One file could "
       "not be brought back as last staged: sys/3 keeps an earlier staging. Its later edits must be made again."},
      {"every staging of a file cut short",
       [](const fsys::path& f) {
         write_raw(object_of(f, "npc two"), "");
         fsys::remove(object_of(f, "npc one"));
       },
       {{"sys/3", "sys two"}},
       {"sys/3", "chunk/5"},
       {{"npc/12", disc_copy}},
       " These files were staged after that snapshot and came back from the history: sys/3, chunk/5. One file could "
       "not be brought back as last staged: npc/12 reads as the disc's copy. Its later edits must be made again."},
      {"the reverted file's own object gone", [](const fsys::path& f) { fsys::remove(object_of(f, "chunk changed")); },
       {{"sys/3", "sys two"}, {"npc/12", "npc two"}},
       {"npc/12", "sys/3", "chunk/5"},
       {},
       nullptr},
      {"lines that name no entries", drop_entries_from_history,
       {{"sys/3", "sys one"}},
       {},
       {{"npc/12", disc_copy}, {"sys/3", earlier_staging}, {"chunk/5", disc_copy}},
       " Some files could not be brought back as last staged: sys/3 keeps an earlier staging; npc/12 and chunk/5 read "
       "as the disc's copy. Their later edits must be made again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectOnDisc p;
    const auto stage = [&](const std::string& id, Bytes bytes) {
      ASSERT_TRUE(stage_into_project(p.project, id, std::vector<std::string>{id}, p.disc_file(id),
                                     shared(std::move(bytes)), "editor"));
    };
    stage("sys/3", text_bytes("sys one"));
    const auto safe = create_snapshot(p.project, "Safe", "named");
    ASSERT_TRUE(safe.has_value());
    stage("npc/12", text_bytes("npc one"));
    stage("npc/12", text_bytes("npc two"));
    stage("sys/3", text_bytes("sys two"));
    stage("chunk/5", text_bytes("chunk changed"));
    stage("chunk/5", p.disc_file("chunk/5"));  // reverted
    const fsys::path folder = p.project.folder;
    p.project = Project{};  // lets the lock go
    c.spoil(folder);
    write_raw(folder / "edits" / "manifest.json", "");

    auto recovered = open_project_recovering(folder);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
    ASSERT_TRUE(recovered->recovery.has_value());
    const ManifestRecovery& r = *recovered->recovery;
    std::map<std::string, std::string> staged;  // by file: the case's text whose object it names
    for (const auto& [id, entry] : recovered->project.manifest.entries) {
      staged[id] = entry.current.sha256;
      for (const auto& [_, text] : c.staged) {
        if (entry.current.sha256 == digest::sha256_hex(text_bytes(text))) staged[id] = text;
      }
    }
    EXPECT_EQ(staged, c.staged);
    EXPECT_EQ(r.brought_back, c.back);
    EXPECT_EQ(r.not_restored, c.lost);
    // Every object the recovered manifest names is whole.
    const auto overlay = build_project_overlay(recovered->project.objects(), recovered->project.manifest);
    EXPECT_TRUE(overlay.broken.empty());
    if (c.sentence) {
      EXPECT_EQ(r.message, "The list of staged edits (edits/manifest.json) could not be read; it was kept as "
                           "edits/manifest.json.bad. The staged edits were restored from the snapshot \"Safe\" of " +
                               safe->created + "." + c.sentence);
    }
  }
}

// Stage sys/3, take a snapshot, stage sys/4, cut sys/3's object short and
// tear the manifest: Recover says sys/3 reads as the disc's copy (it was the
// snapshot's own object) and sys/4 came back, and sys/3 is served as the
// disc has it, with no error.
TEST(ManifestRecovery, ASnapshotsDamagedObjectIsNamedWithWhatTheFileHoldsNow) {
  ProjectOnDisc p;
  p.stage_text("sys/3", "three");
  const auto safe = create_snapshot(p.project, "Safe", "named");
  ASSERT_TRUE(safe.has_value());
  p.stage_text("sys/4", "four");
  const fsys::path folder = p.project.folder;
  p.project = Project{};
  write_raw(object_of(folder, "three"), "thr");
  write_raw(folder / "edits" / "manifest.json", "{\n  \"entr");

  auto recovered = open_project_recovering(folder);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
  const ManifestRecovery& r = *recovered->recovery;
  EXPECT_EQ(r.brought_back, std::vector<std::string>{"sys/4"});
  EXPECT_EQ(r.not_restored, (std::vector<FileNotRestored>{{"sys/3", FileHoldsNow::disc_copy}}));
  EXPECT_THAT(r.message, HasSubstr("This file was staged after that snapshot and came back from the history: sys/4. "
                                   "One file could not be brought back as last staged: sys/3 reads as the disc's "
                                   "copy. Its later edits must be made again."));
  const Manifest& m = recovered->project.manifest;
  EXPECT_FALSE(m.entries.contains("sys/3"));
  ASSERT_TRUE(m.entries.contains("sys/4"));
  EXPECT_EQ(m.entries.at("sys/4").current.sha256, digest::sha256_hex(text_bytes("four")));
  EXPECT_TRUE(build_project_overlay(recovered->project.objects(), m).broken.empty());
}

// The history's own copy of its last line for `id`, naming `crafted` in
// its place: a hand-made line of a shared project.
void append_crafted_line(const fsys::path& folder, const std::string& id, const std::string& crafted) {
  std::istringstream in(read_raw(folder / kHistoryName));
  std::string last;
  for (std::string line; std::getline(in, line);) {
    if (line.find("\"autosave\"") != std::string::npos && line.find("\"" + id + "\"") != std::string::npos) last = line;
  }
  ASSERT_FALSE(last.empty());
  for (std::size_t at = 0; (at = last.find("\"" + id + "\"", at)) != std::string::npos; at += crafted.size() + 2) {
    last.replace(at, id.size() + 2, "\"" + crafted + "\"");
  }
  std::ofstream(folder / kHistoryName, std::ios::binary | std::ios::app) << last << "\n";
}

// History lines naming what is no file of the disc (a path out of the
// project, a row past the release's table, an alias group holding a path)
// are left out and named; nothing is written outside the project, and the
// files of the disc the lines name come back.
TEST(ManifestRecovery, LinesNamingNoFileOfTheDiscAreLeftOutAndNamed) {
  ProjectOnDisc p;
  p.stage_text("sys/3", "three");
  ASSERT_TRUE(stage_into_project(p.project, "sys/4", std::vector<std::string>{"sys/4", "sys/5"}, p.disc_file("sys/4"),
                                 shared(text_bytes("four")), "editor"));
  const fsys::path folder = p.project.folder;
  p.project = Project{};
  append_crafted_line(folder, "sys/3", "../../../../outside/x");
  append_crafted_line(folder, "sys/3", "sys/99999");
  append_crafted_line(folder, "sys/5", "../aside");  // sys/4's alias group
  write_raw(folder / "edits" / "manifest.json", "");

  auto recovered = open_project_recovering(folder);
  ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
  const ManifestRecovery& r = *recovered->recovery;
  EXPECT_EQ(r.left_out, (std::vector<std::string>{"../../../../outside/x", "sys/99999", "../aside"}));
  EXPECT_EQ(r.brought_back, (std::vector<std::string>{"sys/3", "sys/4"}));
  EXPECT_THAT(r.message, HasSubstr(" Names in the history that are no files of this disc were left out: "
                                   "../../../../outside/x, sys/99999, ../aside."));
  const Manifest& m = recovered->project.manifest;
  EXPECT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries.at("sys/4").alias_group, (std::vector<std::string>{"sys/4", "sys/5"}));
  EXPECT_FALSE(fsys::exists(folder.parent_path() / "outside"));
  EXPECT_FALSE(fsys::exists(folder / "../../../../outside"));
  EXPECT_FALSE(fsys::exists(folder.parent_path() / "aside"));
}

// A manifest that reads but names an object that is gone or damaged: Recover
// mends those files alone (the newest earlier staging whose object is whole,
// else the disc's copy), says what each holds now, and leaves the rest; a
// second Recover then finds nothing to do.
TEST(ManifestRecovery, AManifestThatReadsWithDamagedObjectsHasThoseFilesMended) {
  using enum FileHoldsNow;
  struct Case {
    const char* what;
    std::vector<std::string> spoiled;  // texts whose objects are removed
    std::map<std::string, std::string> staged;
    std::vector<FileNotRestored> mended;
    const char* sentence;
  };
  const Case cases[] = {
      {"the newest of two stagings gone", {"sys two"},
       {{"sys/3", "sys one"}, {"sys/4", "four"}},
       {{"sys/3", earlier_staging}},
       "The staged bytes of sys/3 were missing or damaged in edits/objects: sys/3 keeps an earlier staging. Its later "
       "edits must be made again."},
      {"a file staged once, and another's newest", {"four", "sys two"},
       {{"sys/3", "sys one"}},
       {{"sys/3", earlier_staging}, {"sys/4", disc_copy}},
       "The staged bytes of sys/3 and sys/4 were missing or damaged in edits/objects: sys/3 keeps an earlier staging; "
       "sys/4 reads as the disc's copy. Their later edits must be made again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectOnDisc p;
    for (const auto& [id, text] : {std::pair{"sys/3", "sys one"}, {"sys/4", "four"}, {"sys/3", "sys two"}}) {
      p.stage_text(id, text);
    }
    const std::uint64_t rev = p.project.manifest.rev;
    const fsys::path folder = p.project.folder;
    p.project = Project{};
    for (const std::string& text : c.spoiled) fsys::remove(object_of(folder, text));

    auto recovered = open_project_recovering(folder);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
    ASSERT_TRUE(recovered->recovery.has_value());
    const ManifestRecovery& r = *recovered->recovery;
    EXPECT_TRUE(r.objects_mended);
    EXPECT_EQ(r.bad_file, "");
    EXPECT_EQ(r.not_restored, c.mended);
    EXPECT_EQ(r.message, c.sentence);
    std::map<std::string, std::string> staged;
    for (const auto& [id, entry] : recovered->project.manifest.entries) {
      staged[id] = entry.current.sha256;
      for (const char* text : {"sys one", "sys two", "four"}) {
        if (entry.current.sha256 == digest::sha256_hex(text_bytes(text))) staged[id] = text;
      }
    }
    EXPECT_EQ(staged, c.staged);
    EXPECT_GT(recovered->project.manifest.rev, rev);
    EXPECT_FALSE(fsys::exists(folder / "edits" / "manifest.json.bad"));
    const auto entries = recovered->project.manifest.entries;
    recovered->project = Project{};

    const std::string mended = read_raw(folder / "edits" / "manifest.json");
    auto again = open_project_recovering(folder);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(again->recovery.has_value());
    EXPECT_EQ(read_raw(folder / "edits" / "manifest.json"), mended);
    again->project = Project{};

    // A later torn manifest comes back to what the mending made.
    write_raw(folder / "edits" / "manifest.json", "");
    auto torn = open_project_recovering(folder);
    ASSERT_TRUE(torn.has_value()) << torn.error().message();
    EXPECT_EQ(torn->project.manifest.entries, entries);
  }
}

// A recovery logged after the snapshot made the manifest again from its own
// snapshot: the next one starts from what that recovery made, not from the
// newer snapshot it couldn't read then.
TEST(ManifestRecovery, ARecoveryLoggedSinceStartsAgainFromItsOwnSnapshot) {
  ProjectOnDisc p;
  const auto stage = [&](Project& project, const std::string& id, std::string_view text) {
    ASSERT_TRUE(stage_into_project(project, id, std::vector<std::string>{id}, p.disc_file(id),
                                   shared(text_bytes(text)), "editor"));
  };
  stage(p.project, "sys/3", "v1");
  ASSERT_TRUE(create_snapshot(p.project, "A", "named"));
  stage(p.project, "sys/3", "v2");
  const auto b = create_snapshot(p.project, "B", "named");
  ASSERT_TRUE(b.has_value());
  const fsys::path folder = p.project.folder;
  const fsys::path b_file = folder / kSnapshotsDir / b->file;
  p.project = Project{};

  // An older editor's recovery, while B didn't read: A, and sys/3 lost.
  fsys::rename(b_file, folder / "b.aside");
  drop_entries_from_history(folder);
  write_raw(folder / "edits" / "manifest.json", "");
  auto first = open_project_recovering(folder);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->project.manifest.entries.at("sys/3").current.sha256, digest::sha256_hex(text_bytes("v1")));
  EXPECT_EQ(first->recovery->not_restored,
            (std::vector<FileNotRestored>{{"sys/3", FileHoldsNow::earlier_staging}}));
  stage(first->project, "npc/12", "npc");
  first->project = Project{};

  fsys::rename(folder / "b.aside", b_file);
  write_raw(folder / "edits" / "manifest.json", "");
  auto second = open_project_recovering(folder);
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->recovery->snapshot, std::optional<std::string>(b->file));
  const Manifest& m = second->project.manifest;
  ASSERT_EQ(m.entries.size(), 2u);
  EXPECT_EQ(m.entries.at("sys/3").current.sha256, digest::sha256_hex(text_bytes("v1")));
  EXPECT_EQ(m.entries.at("npc/12").current.sha256, digest::sha256_hex(text_bytes("npc")));
  EXPECT_EQ(second->recovery->brought_back, std::vector<std::string>{"npc/12"});
  EXPECT_EQ(second->recovery->not_restored,
            (std::vector<FileNotRestored>{{"sys/3", FileHoldsNow::earlier_staging}}));
}

// Every edits/manifest.json.bad* file below the folder, by name, with its bytes.
std::map<std::string, std::string> kept_bad_files(const fsys::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : fsys::directory_iterator(folder / "edits")) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("manifest.json.bad") && !is_temp_file_name(name)) out[name] = read_raw(e.path());
  }
  return out;
}

// Recovers in a child process that stops dead (_exit, as SIGKILL would)
// right after disk step `stop_after`: 0 when it stopped there, 7 when the
// recovery ended first. `steps` gets what the child did, in order.
int recover_in_child_stopping_after(const fsys::path& folder, std::size_t stop_after, std::vector<DiskStep>* steps) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    auto lock = lock_project_folder(folder);
    if (!lock) ::_exit(2);
    std::size_t seen = 0;
    auto recovered = recover_manifest(folder, [&](const DiskStep& step) {
      const std::string line = std::to_string(static_cast<int>(step.kind)) + " " +
                               (step.paths.empty() ? std::string() : step.paths.back().generic_string()) + "\n";
      if (::write(fds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) ::_exit(4);
      if (++seen == stop_after) ::_exit(0);
    });
    ::_exit(recovered && *recovered ? 7 : 3);
  }
  ::close(fds[1]);
  std::string said;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (steps != nullptr) {
    std::istringstream lines(said);
    int kind = 0;
    std::string path;
    while (lines >> kind) {
      std::getline(lines, path);
      steps->push_back(DiskStep{static_cast<DiskStep::Kind>(kind), {fsys::path(path.empty() ? "" : path.substr(1))}});
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A recovery stopped after each of its disk steps in turn: the bad bytes are
// never lost and edits/manifest.json is never missing; the project either
// opens recovered or still reads as a bad manifest, and a second recovery
// then mends it with the bad bytes kept once.
TEST_F(BadManifest, ARecoveryStoppedAfterAnyStepOpensOrIsMended) {
  const std::string bad = "{\n  \"entries\": {\n    \"sys/3\": {";
  write_raw(folder / "edits" / "manifest.json", bad);
  p.project = Project{};  // lets the lock go
  const fsys::path pristine = p.dir / "pristine.twproj";
  fsys::copy(folder, pristine, fsys::copy_options::recursive);
  const auto check_recovered = [&](const Project& project) { expect_everything_back(project.manifest); };
  bool finished = false;
  for (std::size_t stop_after = 1; !finished && stop_after < 40; ++stop_after) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop_after));
    fsys::remove_all(folder);
    fsys::copy(pristine, folder, fsys::copy_options::recursive);
    std::vector<DiskStep> steps;
    const int stopped = recover_in_child_stopping_after(folder, stop_after, &steps);
    ASSERT_TRUE(stopped == 0 || stopped == 7) << stopped;
    finished = stopped == 7;
    ASSERT_TRUE(fsys::exists(folder / "edits" / "manifest.json"));
    const auto kept = kept_bad_files(folder);
    const bool manifest_still_bad = read_raw(folder / "edits" / "manifest.json") == bad;
    EXPECT_TRUE(manifest_still_bad || (kept.size() == 1 && kept.begin()->second == bad));

    auto opened = open_project_for_editing(folder);
    if (opened) {
      EXPECT_FALSE(manifest_still_bad);
      check_recovered(*opened);
      opened = Project{};
    } else {
      ASSERT_TRUE(manifest_still_bad) << opened.error().message();
      EXPECT_EQ(opened.error().code(), "PROJECT_BAD_FILE");
      auto mended = open_project_recovering(folder);
      ASSERT_TRUE(mended.has_value()) << mended.error().message();
      ASSERT_TRUE(mended->recovery.has_value());
      EXPECT_EQ(mended->recovery->bad_file, "edits/manifest.json.bad");
      check_recovered(mended->project);
    }
    EXPECT_EQ(kept_bad_files(folder), (std::map<std::string, std::string>{{"manifest.json.bad", bad}}));
    EXPECT_EQ(temp_files_below(folder), std::set<std::string>{});

    if (finished) {
      // The kept copy's name is flushed into edits/ before the manifest is
      // renamed over the bad file.
      const auto at = [&](DiskStep::Kind kind, std::string_view path) {
        return std::find_if(steps.begin(), steps.end(),
                            [&](const DiskStep& s) { return s.kind == kind && s.paths.at(0) == path; }) -
               steps.begin();
      };
      const auto bad_rename = at(DiskStep::Kind::rename, "edits/manifest.json.bad");
      const auto manifest_rename = at(DiskStep::Kind::rename, "edits/manifest.json");
      ASSERT_LT(manifest_rename, static_cast<std::ptrdiff_t>(steps.size()));
      ASSERT_LT(bad_rename, manifest_rename);
      EXPECT_TRUE(std::any_of(steps.begin() + bad_rename, steps.begin() + manifest_rename,
                              [](const DiskStep& s) { return s.kind == DiskStep::Kind::flush; }));
      EXPECT_GE(stop_after, 6u);
    }
  }
  EXPECT_TRUE(finished);
}

// A recovery that can't bring sys/3 back as last staged (its newest object
// is gone), stopped after each of its disk steps in turn: whenever its
// manifest stands, an open still tells what sys/3 holds now, until an answer
// carrying it was handed over or the project was changed after it.
TEST_F(BadManifest, ARecoveryStoppedAfterItsManifestLandsIsStillToldAtTheNextOpen) {
  const std::string said = "sys/3 keeps an earlier staging. Its later edits must be made again.";
  ASSERT_TRUE(fsys::remove(*blob_path(folder / "edits" / "objects", digest::sha256_hex(text_bytes("second")))));
  write_raw(folder / "edits" / "manifest.json", "{");
  p.project = Project{};  // lets the lock go
  const fsys::path pristine = p.dir / "pristine.twproj";
  fsys::copy(folder, pristine, fsys::copy_options::recursive);
  bool finished = false;
  std::size_t landed = 0;
  for (std::size_t stop_after = 1; !finished && stop_after < 40; ++stop_after) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop_after));
    fsys::remove_all(folder);
    fsys::copy(pristine, folder, fsys::copy_options::recursive);
    const int stopped = recover_in_child_stopping_after(folder, stop_after, nullptr);
    ASSERT_TRUE(stopped == 0 || stopped == 7) << stopped;
    finished = stopped == 7;
    auto opened = open_project_for_editing(folder);
    if (!opened) {
      // The manifest never landed: Recover says it all itself.
      auto mended = open_project_recovering(folder);
      ASSERT_TRUE(mended.has_value()) << mended.error().message();
      ASSERT_TRUE(mended->recovery.has_value());
      EXPECT_THAT(mended->recovery->message, HasSubstr(said));
      continue;
    }
    ++landed;
    const auto untold = untold_recovery(*opened);
    ASSERT_TRUE(untold.has_value());
    EXPECT_EQ(untold->rev, opened->manifest.rev);
    EXPECT_EQ(untold->sentence,
              "When this project was last recovered, one file could not be brought back as last staged: " + said);
    EXPECT_TRUE(untold_recovery(*opened).has_value());  // told again until handed over
    note_recovery_told(*opened, untold->rev);
    EXPECT_FALSE(untold_recovery(*opened).has_value());
  }
  EXPECT_TRUE(finished);
  EXPECT_GE(landed, 2u);  // stopped after the rename, and after its flush

  // Not handed over, then the project changed: nothing more to tell.
  fsys::remove_all(folder);
  fsys::copy(pristine, folder, fsys::copy_options::recursive);
  ASSERT_EQ(recover_in_child_stopping_after(folder, 1000, nullptr), 7);
  auto opened = open_project_for_editing(folder);
  ASSERT_TRUE(opened.has_value());
  ASSERT_TRUE(untold_recovery(*opened).has_value());
  ASSERT_TRUE(stage_into_project(*opened, "npc/12", std::vector<std::string>{"npc/12"}, p.disc_file("npc/12"),
                                 shared(text_bytes("later")), "editor"));
  EXPECT_FALSE(untold_recovery(*opened).has_value());
}

// What a stopped recovery of an older editor left: no manifest, the bad copy
// and the snapshots. The open tells that Recover can bring it back (the
// recent list keeps it), and Recover does; with nothing to rebuild from, the
// open's IO error stands and Recover writes nothing.
TEST_F(BadManifest, AMissingManifestIsOfferedForRecoveryAndRecovered) {
  struct Case {
    const char* what;
    bool kept_bad;
    bool snapshot;
  };
  const Case cases[] = {
      {"the bad copy and a snapshot", true, true},
      {"a snapshot alone", false, true},
      {"the bad copy alone", true, false},
      {"nothing to rebuild from", false, false},
  };
  p.project = Project{};
  const fsys::path pristine = p.dir / "pristine.twproj";
  fsys::copy(folder, pristine, fsys::copy_options::recursive);
  auto read_described = open_project(folder);
  ASSERT_TRUE(read_described.has_value());
  const Project described = std::move(*read_described);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove_all(folder);
    fsys::copy(pristine, folder, fsys::copy_options::recursive);
    const fsys::path manifest = folder / "edits" / "manifest.json";
    if (c.kept_bad) write_raw(folder / "edits" / "manifest.json.bad", "{\n  \"entr");
    write_raw(folder / "edits" / "manifest.tmp-18b2c3d4e5f6a0b1000a", "{\n  \"rev\": 9");
    age(folder / "edits" / "manifest.tmp-18b2c3d4e5f6a0b1000a", 60);
    if (!c.snapshot) {
      for (const auto& e : fsys::directory_iterator(folder / "snapshots")) write_raw(e.path(), "{");
    }
    fsys::remove(manifest);
    const fsys::path app_data = p.dir / ("app-" + std::string(c.what));
    ASSERT_TRUE(touch_recent_in(app_data, described));

    auto refused = open_project_for_editing(folder);
    ASSERT_FALSE(refused.has_value());
    const bool recoverable = c.kept_bad || c.snapshot;
    EXPECT_EQ(refused.error().code(), recoverable ? "PROJECT_MANIFEST_MISSING" : "IO");
    EXPECT_THAT(refused.error().message(), HasSubstr(manifest.string()));
    if (recoverable) {
      EXPECT_THAT(refused.error().message(),
                  HasSubstr(c.snapshot ? "back from the newest snapshot" : "rebuilds its staged edits from the history"));
    }
    EXPECT_EQ(recent_project_summaries(app_data, kRecentHistory).size(), recoverable ? 1u : 0u);

    auto recovered = open_project_recovering(folder);
    if (!recoverable) {
      ASSERT_FALSE(recovered.has_value());
      EXPECT_EQ(recovered.error().code(), "IO");
      EXPECT_FALSE(fsys::exists(manifest));
      continue;
    }
    ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
    ASSERT_TRUE(recovered->recovery.has_value());
    const ManifestRecovery& r = *recovered->recovery;
    EXPECT_TRUE(r.was_missing);
    EXPECT_EQ(r.bad_file, c.kept_bad ? "edits/manifest.json.bad" : "");
    EXPECT_THAT(r.message, HasSubstr("(edits/manifest.json) was missing"));
    if (c.kept_bad) EXPECT_THAT(r.message, HasSubstr("is kept as edits/manifest.json.bad"));
    expect_everything_back(recovered->project.manifest);
    EXPECT_EQ(read_raw(folder / "edits" / "manifest.json.bad"), c.kept_bad ? "{\n  \"entr" : "");
    EXPECT_EQ(temp_files_below(folder), std::set<std::string>{});
    recovered->project = Project{};  // lets the lock go
    EXPECT_TRUE(open_project_for_editing(folder).has_value());
  }
}

}  // namespace
}  // namespace tw::core::project
