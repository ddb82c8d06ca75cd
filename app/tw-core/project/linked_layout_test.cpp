// A project folder someone sent may hold a symbolic link at any place where
// the project keeps its files. Each case plants one, to a folder or to a
// file outside the project, and then opens the project for editing, stages a
// game file with side files (a kit scene and a house), reads the staged files
// as the build does, takes a snapshot, logs, and recovers a broken manifest.
// Nothing outside may be opened, read, listed or written (the kernel reports
// every such access to a TreeWatch), and every refusal names the link.

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

#include "tw-core/digest/digest.hpp"
#include "tw-core/platform/beneath.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/manifest_recovery.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/side_files.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/testing/tree_watch.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;

std::map<std::string, std::string> listing(const fsys::path& dir) { return testing::tree_listing(dir); }

struct Place {
  fsys::path rel;
  bool folder;
};

// Each case with a link to a folder and to a file, and with the kernel
// checking paths and with the components walked as where it can't.
class LinkedLayout : public ::testing::TestWithParam<std::tuple<bool, bool>> {
 protected:
  void TearDown() override { platform::walk_components_for_testing(false); }
  // The project as someone might send it: a staged game file, a snapshot, a
  // kit scene and a house, and a side-file journal left by a stopped staging
  // naming scenes/probe.json and its object.
  void SetUp() override {
    p.stage_text("sys/3", "staged three");
    ASSERT_TRUE(create_snapshot(p.project, "kept", "named").has_value());
    const std::vector<SideFile> side = {{"scenes/chunk-5.json", shared(text_bytes("{\"scene\":5}"))},
                                        {"houses/cottage.json", shared(text_bytes("{\"house\":1}"))},
                                        {"prefabs/well.json", shared(text_bytes("{\"prefab\":1}"))}};
    ASSERT_TRUE(stage_files_into_project(p.project, {}, side, "editor").has_value());
    const Bytes probe = text_bytes("crafted bytes");
    auto digest = put_blob(p.project.objects(), probe);
    ASSERT_TRUE(digest.has_value());
    SideJournal journal;
    journal.files = {{"scenes/probe.json", *digest}};
    ASSERT_TRUE(write_side_journal(p.project, journal).has_value());
    p.project.lock.reset();  // the editing open below takes it
    fsys::copy(root(), pristine.path() / "project", fsys::copy_options::recursive);
  }

  const fsys::path& root() const { return p.project.folder; }

  // Every folder and file of the layout, as it is now.
  std::vector<Place> layout() const {
    auto snapshots = list_folder(root() / "snapshots");
    const std::string object = p.project.manifest.entries.begin()->second.current.sha256;
    const fsys::path sub = fsys::path("edits/objects") / object.substr(0, 2);
    return {{"project.json", false},
            {"local.json", false},
            {".gitignore", false},
            {".lock", false},
            {"history.jsonl", false},
            {"edits", true},
            {"edits/manifest.json", false},
            {"edits/side-files.json", false},
            {"edits/objects", true},
            {sub, true},
            {sub / object.substr(2), false},
            {"snapshots", true},
            {fsys::path("snapshots") / snapshots.front(), false},
            {"builds", true},
            {"cache", true},
            {"base", true},
            {"scenes", true},
            {"scenes/chunk-5.json", false},
            {"scenes/probe.json", false},
            {"houses", true},
            {"houses/cottage.json", false},
            {"prefabs", true},
            {"prefabs/well.json", false}};
  }

  static std::vector<std::string> list_folder(const fsys::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fsys::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Puts a link at `place`: to a folder outside (holding what was there when
  // it was a folder, and a secret file), or to a file outside (holding what
  // was there when it was a file, else a secret).
  fsys::path plant(const Place& place, bool to_folder) {
    const fsys::path at = root() / place.rel;
    const fsys::path target = to_folder ? away.path() / "folder" : away.path() / "file";
    if (to_folder) {
      if (place.folder && fsys::exists(at)) {
        fsys::rename(at, target);
      } else {
        fsys::create_directory(target);
      }
      std::ofstream(target / "secret") << "not the project's";
    } else {
      if (!place.folder && fsys::exists(at)) {
        fsys::rename(at, target);
      } else {
        std::ofstream(target) << "not the project's";
      }
    }
    fsys::remove_all(at);
    fsys::create_directories(at.parent_path());
    fsys::create_symlink(target, at);
    return place.rel;
  }

  // A refusal names the link, and is the project's IO error.
  void named(const CoreError& error, const fsys::path& link, std::string_view what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(error.code(), "IO") << error.message();
    const std::string& m = error.message();
    const std::string named_link = (root() / link).string();
    EXPECT_TRUE(m.find(named_link + ": " + std::string(kLinkRefused)) != std::string::npos ||
                m.find(named_link + " " + std::string(kLinkRefused)) != std::string::npos)
        << m;
  }
  template <class T>
  void refused_or_done(const Result<T>& result, const fsys::path& link, std::string_view what) {
    if (!result) named(result.error(), link, what);
  }

  ProjectOnDisc p;
  testing::TempDir pristine;  // the project as set up, copied back for each case
  testing::TempDir away;
};

TEST_P(LinkedLayout, NothingOutsideIsReachedAndEveryRefusalNamesTheLink) {
  const auto [to_folder, walked] = GetParam();
  platform::walk_components_for_testing(walked);
  const Project kept = p.project;
  const fsys::path folder = root();
  for (const Place& place : layout()) {
    SCOPED_TRACE(place.rel.string() + (to_folder ? " linked to a folder" : " linked to a file"));
    // Each place from the project as it was, with one link.
    fsys::remove_all(away.path());
    fsys::create_directory(away.path());
    for (const auto& e : fsys::directory_iterator(folder)) fsys::remove_all(e.path());
    fsys::copy(pristine.path() / "project", folder, fsys::copy_options::recursive);
    const fsys::path link = plant(place, to_folder);
    const auto before = listing(away.path());
    testing::TreeWatch watch(away.path());

    // Open for editing: the side files the journal names are written now.
    auto opened = open_project_for_editing(folder);
    refused_or_done(opened, link, "open");
    Project project = opened ? std::move(*opened) : kept;

    // An edit: a game file and side files together, then side files alone.
    const auto group = fs::file_alias_ids(*p.disc, "sys/3");
    const Bytes disc_three = p.disc_file("sys/3");
    const std::vector<FileToStage> files = {
        FileToStage{group.front(), group, disc_three, shared(text_bytes("edited three"))}};
    const std::vector<SideFile> side = {{"scenes/chunk-5.json", shared(text_bytes("{\"scene\":6}"))},
                                        {"houses/cottage.json", shared(text_bytes("{\"house\":2}"))},
                                        {"prefabs/well.json", std::nullopt}};
    auto staged = stage_files_into_project(project, files, side, "editor");
    refused_or_done(staged, link, "edit");
    if (staged && staged->side_error) named(*staged->side_error, link, "edit's side files");
    if (staged && staged->history_error) named(*staged->history_error, link, "edit's history line");
    auto alone = stage_files_into_project(project, {}, side, "editor");
    refused_or_done(alone, link, "side files alone");
    if (alone && alone->side_error) named(*alone->side_error, link, "side files alone");

    // The build's reads of the staged files.
    const ProjectOverlay overlay = build_project_overlay(project.objects(), project.manifest);
    for (const auto& [id, error] : overlay.broken) named(error, link, "staged " + id);
    refused_or_done(list_snapshots(project), link, "snapshot list");
    refused_or_done(create_snapshot(project, "again", "named"), link, "snapshot");
    refused_or_done(append_history(project, "autosave", {}), link, "history");

    // Recover from a manifest that no longer reads.
    (void)write_text_atomic(project.in_folder(kManifestRel), "{");
    auto recovered = recover_manifest(folder);
    refused_or_done(recovered, link, "recover");

    EXPECT_EQ(watch.events(), std::vector<std::string>{});
    EXPECT_EQ(listing(away.path()), before);
    // Nothing put a copy from outside in the link's place: it is still a
    // link, or gone where the edit removed that file (or an unreadable
    // journal was dropped).
    const auto now = fsys::symlink_status(folder / link);
    EXPECT_TRUE(fsys::is_symlink(now) || !fsys::exists(now));
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkedLayout, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "ToAFolder" : "ToAFile") +
                                  (std::get<1>(info.param) ? "Walked" : "Kernel");
                         });

}  // namespace
}  // namespace tw::core::project
