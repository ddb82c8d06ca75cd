// A project folder shared by someone else may hold symbolic links to
// anywhere. Nothing the store reads or writes may go through one: each case
// plants a link to a folder or file outside the project that would be
// accepted if it were followed.

#include <gtest/gtest.h>

#include "tw-core/digest/digest.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/snapshots.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;

// Everything below `dir`, as relative path and content.
std::map<std::string, std::string> tree(const fsys::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fsys::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    auto text = read_file_text(entry.path());
    out.emplace(fsys::relative(entry.path(), dir).string(), text ? *text : "?");
  }
  return out;
}

class LinkedProject : public ::testing::Test {
 protected:
  const fsys::path& root() const { return p.project.folder; }
  const fsys::path& away() const { return outside.path(); }

  // Stages `bytes` for sys/3 and answers their digest.
  std::string stage(const Bytes& bytes) {
    const auto group = fs::file_alias_ids(*p.disc, "sys/3");
    auto change = stage_into_project(p.project, group.front(), group, p.disc_file("sys/3"), shared(bytes), "editor");
    EXPECT_TRUE(change.has_value());
    return digest::sha256_hex(bytes);
  }

  // Moves `rel` out of the project and leaves a link to it in its place.
  void swap_for_link(const fsys::path& rel) {
    const fsys::path target = away() / rel.filename();
    fsys::rename(root() / rel, target);
    fsys::create_symlink(target, root() / rel);
  }

  ProjectOnDisc p;
  testing::TempDir outside;
};

TEST_F(LinkedProject, ObjectsAreNeverReadThroughALink) {
  const Bytes bytes = text_bytes("staged elsewhere");
  const std::string digest = stage(bytes);
  const fsys::path sub = fsys::path("edits/objects") / digest.substr(0, 2);
  const fsys::path file = sub / digest.substr(2);

  struct Case {
    const char* what;
    fsys::path linked;
  };
  for (const Case& c : {Case{"object file", file}, Case{"objects sub-folder", sub},
                        Case{"objects folder", "edits/objects"}}) {
    SCOPED_TRACE(c.what);
    swap_for_link(c.linked);
    // The refusal names the link, wherever on the way it is.
    auto read = read_blob(p.project.objects(), digest);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), link_refused(root(), c.linked)) << read.error().message();
    EXPECT_EQ(read.error().code(), "IO");
    // The overlay records it against the file, naming it; storing the same
    // bytes again refuses instead of taking the outside copy for the object.
    const ProjectOverlay overlay = build_project_overlay(p.project.objects(), p.project.manifest);
    EXPECT_TRUE(overlay.files.empty());
    EXPECT_EQ(overlay.broken.at("sys/3"),
              CoreError::staged_object_unreadable("sys/3", (root() / c.linked).string() + " " + std::string(kLinkRefused)));
    auto put = put_blob(p.project.objects(), bytes);
    ASSERT_FALSE(put.has_value());
    EXPECT_EQ(put.error().code(), "IO");
    // Undo for the next case.
    fsys::remove(root() / c.linked);
    fsys::rename(away() / c.linked.filename(), root() / c.linked);
    ASSERT_TRUE(read_blob(p.project.objects(), digest).has_value());
  }
}

TEST_F(LinkedProject, ObjectsAreNeverWrittenThroughALink) {
  const Bytes bytes = text_bytes("new edit");
  const std::string digest = digest::sha256_hex(bytes);
  fsys::create_symlink(away(), root() / "edits/objects" / digest.substr(0, 2));
  const auto group = fs::file_alias_ids(*p.disc, "sys/3");
  auto change = stage_into_project(p.project, group.front(), group, p.disc_file("sys/3"), shared(bytes), "editor");
  ASSERT_FALSE(change.has_value());
  EXPECT_EQ(change.error(), link_refused(root(), fsys::path("edits/objects") / digest.substr(0, 2), true))
      << change.error().message();
  EXPECT_TRUE(tree(away()).empty());
  EXPECT_EQ(p.project.manifest.rev, 0u);
}

TEST_F(LinkedProject, DocumentsBehindALinkAreRefused) {
  // A valid manifest outside, linked in: opening must not take it.
  swap_for_link("edits/manifest.json");
  auto opened = open_project(root());
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error(), link_refused(root(), "edits/manifest.json"));
  // Writing replaces nothing outside and doesn't drop the link for a file.
  const auto before = tree(away());
  auto saved = save_manifest(p.project);
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error(), link_refused(root(), "edits/manifest.json", true));
  EXPECT_EQ(tree(away()), before);
  EXPECT_TRUE(fsys::is_symlink(root() / "edits/manifest.json"));
  // No temporary file is left behind either.
  EXPECT_EQ(std::distance(fsys::directory_iterator(root() / "edits"), fsys::directory_iterator()), 2);

  ProjectOnDisc q;
  fsys::rename(q.project.project_json(), away() / "project.json");
  fsys::create_symlink(away() / "project.json", q.project.project_json());
  EXPECT_EQ(open_project(q.project.folder).error(), link_refused(q.project.folder, "project.json"));

  // local.json is optional: a linked one is ignored like an unreadable one.
  ProjectOnDisc r;
  fsys::rename(r.project.local_json(), away() / "local.json");
  fsys::create_symlink(away() / "local.json", r.project.local_json());
  auto without_local = open_project(r.project.folder);
  ASSERT_TRUE(without_local.has_value());
  EXPECT_FALSE(without_local->local.has_value());
}

TEST_F(LinkedProject, SnapshotsBehindALinkAreNeitherListedNorWritten) {
  ASSERT_TRUE(create_snapshot(p.project, "kept", "named").has_value());
  auto listed = list_snapshots(p.project);
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 1u);
  const fsys::path name = fsys::path("snapshots") / (*listed)[0].file;

  // One linked snapshot file: a valid snapshot outside that must not show.
  swap_for_link(name);
  listed = list_snapshots(p.project);
  ASSERT_TRUE(listed.has_value());
  EXPECT_TRUE(listed->empty());
  EXPECT_TRUE(list_snapshots_in(p.project.snapshots_dir())->empty());

  // The whole folder linked: listing and writing both refuse.
  fsys::remove(root() / name);
  fsys::remove(root() / "snapshots");
  fsys::create_directory(away() / "snaps");
  fsys::create_symlink(away() / "snaps", root() / "snapshots");
  auto refused = list_snapshots(p.project);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), link_refused(root(), "snapshots"));
  auto made = create_snapshot(p.project, "again", "named");
  ASSERT_FALSE(made.has_value());
  EXPECT_EQ(made.error().code(), "IO");
  EXPECT_TRUE(fsys::is_empty(away() / "snaps"));
}

TEST_F(LinkedProject, HistoryBehindALinkIsNeitherReadNorAppended) {
  swap_for_link("history.jsonl");
  const auto before = tree(away());
  ASSERT_EQ(before.size(), 1u);  // the outside log holds "project.created"

  auto appended = append_history(p.project, "autosave", {});
  ASSERT_FALSE(appended.has_value());
  EXPECT_EQ(appended.error(), link_refused(root(), "history.jsonl", true));
  EXPECT_EQ(tree(away()), before);
  EXPECT_TRUE(read_history_tail(p.project, 5).events.empty());
  EXPECT_TRUE(read_history_tail(p.project, 50).events.empty());

  // Staging still records the edit; only its log line is refused.
  const auto group = fs::file_alias_ids(*p.disc, "sys/3");
  auto change =
      stage_into_project(p.project, group.front(), group, p.disc_file("sys/3"), shared(text_bytes("x")), "editor");
  ASSERT_TRUE(change.has_value());
  ASSERT_TRUE(change->history_error.has_value());
  EXPECT_EQ(tree(away()), before);
}

}  // namespace
}  // namespace tw::core::project
