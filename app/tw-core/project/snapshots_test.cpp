// Snapshots, the project summary built from memory and the folder, and the
// recent projects list.

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/ids.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/recent.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"
#include "tw-core/project/summary.hpp"

namespace tw::core::project {
namespace {

using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;

// The fixed id "id" names no time, so read_info gives such a snapshot taken_ns 0. Among these, the
// order is settled by manifest_rev first and `created` next. The revision is set apart from the
// manifest, which stays default, so a test can pick any order without staging.
Snapshot snapshot_named(std::string name, std::string created, std::uint64_t rev) {
  Snapshot s;
  s.id = "id";
  s.name = std::move(name);
  s.kind = "named";
  s.created = std::move(created);
  s.manifest_rev = rev;
  return s;
}

// The first alias serves as the key and the whole group goes in as the entry's aliases. Each
// successful call raises manifest.rev by one and logs one autosave line, which tests below count
// on. A failed ASSERT here ends only this helper, not the test that called it.
void stage(ProjectOnDisc& p, std::string_view id, Bytes bytes) {
  const auto group = fs::file_alias_ids(*p.disc, id);
  ASSERT_TRUE(stage_into_project(p.project, group.front(), group, p.disc_file(id), shared(std::move(bytes)), "editor"));
}

TEST(Snapshots, WrittenWithTheManifestAndLogged) {
  ProjectOnDisc p;
  stage(p, "sys/3", text_bytes("changed"));
  auto info = create_snapshot(p.project, "Before font swap!", "named");
  ASSERT_TRUE(info.has_value()) << info.error().message();
  // The first 22 characters are the 20 of the timestamp and the two dashes after it, and the name
  // in the call doesn't touch them. "x" is therefore enough to get the prefix, and only the slug
  // is spelled out.
  EXPECT_EQ(info->file, snapshot_file_name(info->created, "x").substr(0, 22) + "before-font-swap.json");
  // The one staging above took the revision from 0 to 1; taking a snapshot copies the revision and
  // doesn't raise it.
  EXPECT_EQ(info->manifest_rev, 1u);
  auto stored = read_json_document<Snapshot>(p.project.snapshots_dir() / info->file);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->manifest, p.project.manifest);
  EXPECT_EQ(stored->name, "Before font swap!");
  EXPECT_EQ(stored->kind, "named");

  // A tail of one is the last line. The staging logged its own line earlier, so this also shows
  // the snapshot's line comes after it.
  const auto events = read_history_file_tail(p.project.history_jsonl(), 1);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, "snapshot.created");
  EXPECT_EQ(events[0].fields.at("id"), json::Value(stored->id));
  EXPECT_EQ(events[0].fields.at("name"), json::Value("Before font swap!"));
  EXPECT_EQ(events[0].fields.at("snapshotKind"), json::Value("named"));
}

TEST(Snapshots, ANameOfAnyLengthMakesAFileTheDiskTakes) {
  ProjectOnDisc p;
  // 300 letters, or letters whose cut would end on a separator.
  for (const std::string& name : {std::string(300, 'a'), std::string(159, 'b') + " c" + std::string(100, 'd')}) {
    auto info = create_snapshot(p.project, name, "named");
    ASSERT_TRUE(info.has_value()) << info.error().message();
    // 22 for the timestamp and its dashes, then the slug at its longest, then 5 for ".json".
    EXPECT_LE(info->file.size(), 22 + kMaxSnapshotSlug + 5);
    EXPECT_FALSE(info->file.ends_with("-.json")) << info->file;
    // Only the file name is shortened; the snapshot and its info keep the whole name.
    EXPECT_EQ(info->name, name);
    auto stored = read_json_document<Snapshot>(p.project.snapshots_dir() / info->file);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->name, name);
  }
  // A write that fails names the snapshot, never the temporary file.
  std::filesystem::remove_all(p.project.snapshots_dir());
  // With the folder gone, stamp_of finds no entry, so the search for an unused name ends at once
  // and the failure comes from the write itself.
  auto failed = create_snapshot(p.project, "gone", "named");
  ASSERT_FALSE(failed.has_value());
  // rfind with position 0 can match only at the start, so this asks whether the message begins
  // with the text.
  EXPECT_EQ(failed.error().message().rfind("could not write " + p.project.snapshots_dir().string() + "/", 0), 0u)
      << failed.error().message();
  EXPECT_EQ(failed.error().message().find(".tmp-"), std::string::npos) << failed.error().message();
}

TEST(Snapshots, SameNameInOneSecondKeepsBothFiles) {
  // Two takes in one second, tried again on a run that crosses one; each try
  // starts from an empty project, so files of an earlier try take no names.
  std::optional<ProjectOnDisc> project;
  std::optional<SnapshotInfo> a, b, c;
  for (int attempt = 0; attempt < 5; ++attempt) {
    project.reset();
    project.emplace();
    ProjectOnDisc& p = *project;
    a = create_snapshot(p.project, "Same", "named").value();
    b = create_snapshot(p.project, "Same", "pre-build").value();
    c = create_snapshot(p.project, "***", "named").value();
    auto d = create_snapshot(p.project, "***", "named").value();
    // The two pairs are compared apart: a second may pass between b and c without harm, since c is
    // checked against its own timestamp below.
    if (a->created == b->created && c->created == d.created) break;
  }
  ProjectOnDisc& p = *project;
  ASSERT_EQ(a->created, b->created);
  // The first take gets the plain name. For the second, stamp_of finds that file, and as the stem
  // "...--same" doesn't end in a dash, one is added before the number: "same-2".
  EXPECT_EQ(a->file, snapshot_file_name(a->created, "Same").substr(0, 22) + "same.json");
  EXPECT_EQ(b->file, snapshot_file_name(a->created, "Same").substr(0, 22) + "same-2.json");
  // "***" leaves an empty slug, so what follows the 20 characters of the timestamp is just the two
  // dashes and the extension.
  EXPECT_EQ(c->file.substr(20), "--.json");
  auto listed = list_snapshots(p.project);
  ASSERT_TRUE(listed.has_value());
  std::set<std::string> files;
  for (const auto& info : *listed) files.insert(info.file);
  // The set folds equal names together, so equal sizes mean no file was listed twice.
  EXPECT_EQ(files.size(), listed->size());
  EXPECT_TRUE(files.contains(a->file) && files.contains(b->file));
  // Here the stem already ends in a dash, so the number follows directly: "--2.json", not
  // "---2.json".
  EXPECT_TRUE(files.contains(c->file.substr(0, 20) + "--2.json"));
  // The differing kinds tell the two files apart: had the second take replaced the first, both
  // reads couldn't match.
  auto second = read_json_document<Snapshot>(p.project.snapshots_dir() / b->file);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->kind, "pre-build");
  EXPECT_EQ(read_json_document<Snapshot>(p.project.snapshots_dir() / a->file)->kind, "named");
}

TEST(Snapshots, ListingKeepsReadableJsonFilesNewestFirst) {
  ProjectOnDisc p;
  const auto dir = p.project.snapshots_dir();
  ASSERT_TRUE(write_json_document(dir / "b.json", snapshot_named("older", "2026-01-01T00:00:00Z", 1)));
  ASSERT_TRUE(write_json_document(dir / "a.json", snapshot_named("newer", "2026-02-01T00:00:00Z", 2)));
  // The extension is compared exactly, so ".JSON" is passed over. This file and the text file hold
  // the highest revision, so either would head the list if it were let in.
  ASSERT_TRUE(write_json_document(dir / "c.JSON", snapshot_named("capitals", "2027-01-01T00:00:00Z", 3)));
  ASSERT_TRUE(write_json_document(dir / "d.txt", snapshot_named("text", "2027-01-01T00:00:00Z", 3)));
  ASSERT_TRUE(write_text_atomic(dir / "e.json", "{ not a snapshot"));
  // A folder named like a snapshot passes the extension filter and is dropped only when reading it
  // as text fails.
  std::filesystem::create_directories(dir / "f.json");
  auto listed = list_snapshots(p.project);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0], (SnapshotInfo{"a.json", "newer", "named", "2026-02-01T00:00:00Z", 2}));
  EXPECT_EQ((*listed)[1].name, "older");
  EXPECT_EQ(*listed, *list_snapshots_in(dir));

  std::filesystem::remove_all(dir);
  // A missing folder is an error, not an empty list, and the summary, which needs the listing,
  // fails with it.
  auto missing = list_snapshots(p.project);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code(), "IO");
  EXPECT_FALSE(project_summary(p.project, 20).has_value());
  auto write = create_snapshot(p.project, "x", "named");
  ASSERT_FALSE(write.has_value());
  // create_snapshot returns on the failed write before it reaches append_history, so the log still
  // holds only the line it had before.
  EXPECT_EQ(read_history_file_tail(p.project.history_jsonl(), 5).size(), 1u);  // no event
}

// Snapshot, then Build: two snapshots of one second and one revision. The
// one taken later lists first, whichever file the folder lists first; a
// higher revision lists before both.
TEST(Snapshots, OfOneSecondTheLaterTakenListsFirstWhateverTheFolderOrder) {
  ProjectOnDisc p;
  const auto dir = p.project.snapshots_dir();
  Snapshot named = snapshot_named("Before the build", "2026-10-01T17:20:05Z", 4);
  // The two ids lie one nanosecond apart while revision and `created` are equal, so only the time
  // in the id can decide.
  named.id = format_id(0x18b2c3d4e5f60000, 7);
  Snapshot build = snapshot_named("pre-build #1", "2026-10-01T17:20:05Z", 4);
  build.id = format_id(0x18b2c3d4e5f60001, 7);
  // The second pass writes each snapshot over the other's file. The names have 16 and 12
  // characters, so each file changes size and the cached listing must read it again, even if the
  // modification time didn't move.
  for (const bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "files swapped" : "files as written");
    ASSERT_TRUE(write_json_document(dir / "a.json", swapped ? build : named));
    ASSERT_TRUE(write_json_document(dir / "b.json", swapped ? named : build));
    auto full = list_snapshots_in(dir);
    auto cached = list_snapshots(p.project);
    ASSERT_TRUE(full && cached);
    ASSERT_EQ(full->size(), 2u);
    EXPECT_EQ((*full)[0].name, "pre-build #1");
    EXPECT_EQ((*full)[1].name, "Before the build");
    EXPECT_EQ(*cached, *full);
  }
  // A later revision is newer, whatever its id or `created` say.
  Snapshot later = snapshot_named("after an edit", "2026-10-01T17:20:04Z", 5);
  // Both the id's time and `created` are earlier than those of the other two, yet revision 5 beats
  // 4 because the revision is compared first.
  later.id = format_id(1, 7);
  ASSERT_TRUE(write_json_document(dir / "c.json", later));
  EXPECT_EQ(list_snapshots(p.project)->at(0).name, "after an edit");
  // Ids made by hand say nothing of when: `created` then decides.
  EXPECT_EQ(id_time_ns(format_id(0x18b2c3d4e5f60001, 7)), std::optional<std::uint64_t>(0x18b2c3d4e5f60001));
  // For each of these read_info falls back to time 0, so such snapshots tie on the time instead of
  // being left out.
  for (const std::string_view id : {"id", "0007", "zz2c3d4e5f60000007", "18b2c3d4e5f600000000000007"}) {
    EXPECT_EQ(id_time_ns(id), std::nullopt) << id;
  }
}

TEST(Snapshots, CachedListingFollowsChangesToTheFolder) {
  ProjectOnDisc p;
  const auto dir = p.project.snapshots_dir();
  // The cached listing runs first and is held against a full parse of the same folder, so a stale
  // entry shows as a difference. A failed ASSERT leaves only the lambda.
  auto check = [&] {
    auto cached = list_snapshots(p.project);
    auto full = list_snapshots_in(dir);
    ASSERT_TRUE(cached && full);
    EXPECT_EQ(*cached, *full);
  };
  // create_snapshot puts its own entry in the cache, so the first check covers an entry that no
  // listing has made.
  ASSERT_TRUE(create_snapshot(p.project, "one", "named"));
  check();
  ASSERT_TRUE(write_json_document(dir / "x.json", snapshot_named("by hand", "2030-01-01T00:00:00Z", 9)));
  check();
  // The longer name and the two-digit revision change the file's size, so the stamp differs even
  // where the clock is too coarse to move the modification time.
  ASSERT_TRUE(write_json_document(dir / "x.json", snapshot_named("rewritten", "2030-01-01T00:00:01Z", 10)));
  check();
  // A file that doesn't parse is cached too, with no info, so later listings skip it without
  // reading it until its stamp changes.
  ASSERT_TRUE(write_text_atomic(dir / "x.json", "broken"));
  check();
  std::filesystem::remove(dir / "x.json");
  check();
  // Each listing replaces the cache with the files it has just seen, so x.json is gone and only
  // "one" is left.
  EXPECT_EQ(p.project.snapshot_cache.size(), 1u);
}

// The summary after a run of edits, snapshots and failures equals the one a
// fresh open of the folder builds.
TEST(Summary, KeptUpToDateItEqualsAFreshBuild) {
  ProjectOnDisc p;
  auto compare = [&] {
    auto kept = project_summary(p.project, kSummaryHistory);
    auto opened = open_project(p.project.folder);
    ASSERT_TRUE(kept.has_value() && opened.has_value());
    auto fresh = project_summary(*opened, kSummaryHistory);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(*kept, *fresh);
  };
  // The first comparison covers a project with no edits or snapshots.
  compare();
  for (int i = 0; i < 30; ++i) {
    // Odd rounds change one file and even rounds the other, with a new length and fill each time.
    // Thirty rounds thus give revision 30 but only two changed files.
    stage(p, i % 2 ? "sys/3" : "npc/13", Bytes(100 + i, static_cast<std::uint8_t>(i)));
    // True for 0, 7, 14, 21 and 28, hence the five snapshots expected below.
    if (i % 7 == 0) {
      ASSERT_TRUE(create_snapshot(p.project, "snap " + std::to_string(i), "named"));
    }
    compare();
  }
  const auto kept = project_summary(p.project, kRecentHistory);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->history.size(), 8u);
  EXPECT_EQ(kept->changed_files, 2u);
  EXPECT_EQ(kept->manifest_rev, 30u);
  EXPECT_EQ(kept->snapshots.size(), 5u);
  EXPECT_EQ(kept->disc_path, std::optional<std::string>("game.bin"));

  // The disc's path goes with this file, but the project still opens and can be summarised without
  // it.
  std::filesystem::remove(p.project.local_json());
  auto reopened = open_project(p.project.folder);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_FALSE(project_summary(*reopened, 20)->disc_path.has_value());
}

// --- recent projects ----------------------------------------------------------

Project named_project(const std::filesystem::path& folder, std::string name) {
  Project p;
  p.folder = folder;
  p.file.name = std::move(name);
  return p;
}

std::vector<std::string> paths(const ProjectsIndex& index) {
  std::vector<std::string> out;
  for (const auto& p : index.projects) out.push_back(p.path);
  return out;
}

TEST(RecentProjects, NewestFirstOnePerPathAtMostFifty) {
  ProjectsIndex index;
  for (const char* path : {"/a", "/b", "/c"}) touch_recent_project(index, named_project(path, "n"));
  EXPECT_EQ(paths(index), (std::vector<std::string>{"/c", "/b", "/a"}));
  touch_recent_project(index, named_project("/a", "renamed"));
  EXPECT_EQ(paths(index), (std::vector<std::string>{"/a", "/c", "/b"}));
  EXPECT_EQ(index.projects[0].name, "renamed");
  // Paths are matched as spelled: "/a/" is a new entry beside "/a", making four.
  touch_recent_project(index, named_project("/a/", "n"));
  EXPECT_EQ(index.projects.size(), 4u);

  // Sixty new paths against a limit of fifty leave /p59 down to /p10; the four earlier entries and
  // /p0 to /p9 fall off the end.
  for (int i = 0; i < 60; ++i) touch_recent_project(index, named_project("/p" + std::to_string(i), "n"));
  EXPECT_EQ(index.projects.size(), 50u);
  EXPECT_EQ(index.projects.front().path, "/p59");
  EXPECT_EQ(index.projects.back().path, "/p10");
}

TEST(RecentProjects, FileReadingAndWriting) {
  testing::TempDir dir;
  const auto app_data = dir / "app" / "data";
  const auto path = projects_index_path(app_data);
  EXPECT_EQ(read_projects_index(path), ProjectsIndex{});  // missing
  ASSERT_TRUE(touch_recent_in(app_data, named_project("/x", "X")));  // makes the folders
  EXPECT_EQ(paths(read_projects_index(path)), std::vector<std::string>{"/x"});

  // A file that doesn't read is replaced, and kept beside it for mending.
  const auto bad_copy = path.string() + ".bad";
  // The second text is well-formed JSON but still counts as unreadable, as the ".bad" copy below
  // shows.
  for (const char* bad : {"not json", R"({"projects":[]})"}) {
    ASSERT_TRUE(write_text_atomic(path, bad));
    EXPECT_EQ(read_projects_index(path), ProjectsIndex{});
    EXPECT_EQ(*read_file_text(path), bad);  // reading never touches it
    ASSERT_TRUE(touch_recent_in(app_data, named_project("/y", "Y")));
    // "/x" is gone: the new list starts empty and takes nothing over from the text it couldn't
    // read.
    EXPECT_EQ(paths(read_projects_index(path)), std::vector<std::string>{"/y"});
    EXPECT_EQ(*read_file_text(bad_copy), bad);
  }
  // A readable one is replaced in place, with no copy.
  std::filesystem::remove(bad_copy);
  ASSERT_TRUE(touch_recent_in(app_data, named_project("/z", "Z")));
  EXPECT_FALSE(std::filesystem::exists(bad_copy));

  // A plain file where a folder is needed makes creating the folders fail.
  ASSERT_TRUE(write_text_atomic(dir / "file", "in the way"));
  auto blocked = touch_recent_in(dir / "file" / "sub", named_project("/z", "Z"));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().code(), "IO");
  EXPECT_EQ(blocked.error().message().rfind("could not write " + (dir / "file" / "sub").string() + ": ", 0), 0u);
}

TEST(RecentProjects, SummariesLeaveOutWhatNoLongerOpensAndKeepACutManifest) {
  ProjectOnDisc one(release::ReleaseId::Usa, "One");
  const auto two = create_project({one.dir.path(), "Two", one.project.file.disc, std::nullopt, "0.1.27"});
  ASSERT_TRUE(two.has_value());
  const auto app_data = one.dir / "app";
  ASSERT_TRUE(touch_recent_in(app_data, one.project));
  ASSERT_TRUE(touch_recent_in(app_data, *two));
  ASSERT_TRUE(touch_recent_in(app_data, named_project(one.dir / "Gone.twproj", "Gone")));
  Project three = *two;
  three.folder = one.dir / "Three.twproj";
  std::filesystem::copy(two->folder, three.folder, std::filesystem::copy_options::recursive);
  std::filesystem::remove_all(three.snapshots_dir());  // opens, but can't be summarised
  ASSERT_TRUE(touch_recent_in(app_data, three));
  // A manifest a crash cut short still lists the project, with no edits, so it can be recovered.
  Project cut = *two;
  cut.folder = one.dir / "Cut.twproj";
  std::filesystem::copy(two->folder, cut.folder, std::filesystem::copy_options::recursive);
  // Five bytes can't hold a whole manifest, while the other files of the copied project stay
  // intact.
  std::filesystem::resize_file(cut.manifest_json(), 5);
  ASSERT_TRUE(touch_recent_in(app_data, cut));
  Project& p = one.project;
  // Staging comes after the touches and doesn't change the recent order. Twelve edits also log
  // more lines than the eight the summary keeps.
  for (int i = 0; i < 12; ++i) stage(one, "sys/3", Bytes(10, static_cast<std::uint8_t>(i)));

  auto summaries = recent_project_summaries(app_data, kRecentHistory);
  // Five projects were touched; the one with no folder and the one without its snapshots folder
  // are left out.
  ASSERT_EQ(summaries.size(), 3u);
  // It was touched last, so it comes first. The copy still carries the name "Two", so the path
  // tells it apart.
  EXPECT_EQ(summaries[0].path, cut.folder.string());
  EXPECT_EQ(summaries[0].changed_files, 0u);
  summaries.erase(summaries.begin());
  EXPECT_EQ(summaries[0].name, "Two");
  EXPECT_EQ(summaries[1].name, "One");
  EXPECT_EQ(summaries[1].history.size(), 8u);
  EXPECT_EQ(summaries[1].manifest_rev, p.manifest.rev);
  EXPECT_EQ(read_projects_index(projects_index_path(app_data)).projects.size(), 5u);  // the file is untouched
}

}  // namespace
}  // namespace tw::core::project
