// A project folder comes from anyone: the ids its manifest and its snapshots
// hold are taken only when they name files of the project's disc. The others
// are left out and named, at the open and at Recover, and the project still
// plans a build and stages on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "tw-core/build/plan.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/manifest_recovery.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/project_overlay.hpp"
#include "tw-core/project/release_files.hpp"
#include "tw-core/project/snapshots.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;
using ::testing::HasSubstr;
using ::testing::UnorderedElementsAreArray;

const std::string kLongId = "sys/" + std::string(300000, '7');

// Ids a hand-made manifest can hold that are no files of the disc: a path,
// nothing, another spelling of a file, a 300,000-character name, and names
// holding a NUL or a line break.
const std::vector<std::string>& crafted_ids() {
  static const std::vector<std::string> ids = {"../x",  "",      "SYS/3",  "sys/03",
                                               kLongId, std::string("sys/3\0x", 7), "sys/3\nx"};
  return ids;
}

// Every crafted id staged as sys/3's object, and "../y" put in npc/12's alias group.
Manifest crafted_manifest(Manifest m) {
  for (const std::string& id : crafted_ids()) m.entries.insert_or_assign(id, m.entries.at("sys/3"));
  m.entries.at("npc/12").alias_group.push_back("../y");
  return m;
}

std::vector<std::string> every_crafted_id() {
  std::vector<std::string> ids = crafted_ids();
  ids.push_back("../y");
  return ids;
}

std::vector<std::string> manifest_keys(const Manifest& m) {
  std::vector<std::string> out;
  for (const auto& [key, _] : m.entries) out.push_back(key);
  return out;
}

// A plan of the build from the manifest's objects, as the build gathers them.
build::BuildPlan plan_of(const Project& project, const fs::OpenDisc& disc) {
  std::vector<build::StagedFile> staged;
  for (const auto& [id, entry] : project.manifest.entries) {
    auto bytes = read_blob(project.objects(), entry.current.sha256);
    EXPECT_TRUE(bytes.has_value()) << id;
    staged.push_back({id, entry.base.sha256, shared(bytes ? *bytes : Bytes{})});
  }
  return build::preview_session_build_plan(disc, staged, build::kFirstNewArea);
}

class CraftedIds : public ::testing::Test {
 protected:
  void SetUp() override {
    p.stage_text("sys/3", "three");
    ASSERT_TRUE(stage_into_project(p.project, "npc/12", std::vector<std::string>{"npc/12", "npc/13", "npc/40"},
                                   p.disc_file("npc/12"), shared(text_bytes("twelve")), "editor"));
    folder = p.project.folder;
  }

  void expect_only_disc_files(const Project& project) {
    EXPECT_EQ(manifest_keys(project.manifest), (std::vector<std::string>{"npc/12", "sys/3"}));
    EXPECT_EQ(project.manifest.entries.at("npc/12").alias_group, (std::vector<std::string>{"npc/12", "npc/13", "npc/40"}));
    const ProjectOverlay served = build_project_overlay(project.objects(), project.manifest);
    std::vector<std::string> ids;
    for (const auto& [id, _] : served.files) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<std::string>{"npc/12", "npc/13", "npc/40", "sys/3"}));
    std::vector<std::string> rows;
    for (const ManifestRow& row : manifest_rows(project.manifest)) rows.push_back(row.id);
    EXPECT_EQ(rows, (std::vector<std::string>{"npc/12", "sys/3"}));
    const build::BuildPlan plan = plan_of(project, *p.disc);
    ASSERT_EQ(plan.items.size(), 2u);
    for (const build::PlanItem& item : plan.items) EXPECT_NE(item.verdict, build::Verdict::Blocked) << item.id;
  }

  ProjectOnDisc p;
  fsys::path folder;
};

TEST(ReleaseFiles, AnEmptyIdIsQuotedVisiblyAndALongOneShortened) {
  EXPECT_EQ(left_out_sentence("the history", {}), "");
  EXPECT_EQ(left_out_sentence("the history", {""}),
            "A name in the history that is no file of this disc was left out: (an empty name).");
  EXPECT_EQ(left_out_sentence("the staged edits", {kLongId, std::string("a\0b", 3), "c\nd"}),
            "Names in the staged edits that are no files of this disc were left out: sys/" + std::string(36, '7') +
                "\xE2\x80\xA6, a?b, c?d.");
}

// The open leaves every crafted id out of the manifest it holds, the overlay
// and the listing, names each once, and the build plans only the disc's
// files; the next staging writes the manifest without them.
TEST_F(CraftedIds, AnOpenLeavesOutAndNamesWhatIsNoFileOfTheDisc) {
  p.project.manifest = crafted_manifest(p.project.manifest);
  ASSERT_TRUE(save_manifest(p.project));
  p.project = Project{};  // lets the lock go

  auto opened = open_project_for_editing(folder);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  EXPECT_THAT(opened->left_out, UnorderedElementsAreArray(every_crafted_id()));
  expect_only_disc_files(*opened);

  auto staged = stage_into_project(*opened, "sys/3", std::vector<std::string>{"sys/3"}, p.disc_file("sys/3"),
                                   shared(text_bytes("three again")), "editor");
  ASSERT_TRUE(staged.has_value()) << staged.error().message();
  auto on_disk = read_json_document<Manifest>(ProjectPath{folder, kManifestRel});
  ASSERT_TRUE(on_disk.has_value());
  EXPECT_EQ(manifest_keys(*on_disk), (std::vector<std::string>{"npc/12", "sys/3"}));
  opened = Project{};
  auto again = open_project_for_editing(folder);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->left_out, std::vector<std::string>{});
}

// Recover takes only the disc's files from the snapshot it restores (under a
// manifest that doesn't read) and from a manifest that reads, writes the
// manifest without the others, and names them, shortened, in its sentence
// and in its history line; a second Recover finds nothing to do.
TEST_F(CraftedIds, RecoverLeavesThemOutOfTheSnapshotAndOfAManifestThatReads) {
  struct Case {
    const char* what;
    bool in_snapshot;  // else in the manifest, which reads
  };
  const Manifest good = p.project.manifest;
  const fsys::path pristine = p.dir / "pristine.twproj";
  p.project.manifest = crafted_manifest(good);
  ASSERT_TRUE(create_snapshot(p.project, "Crafted", kSnapshotNamed));
  p.project.manifest = good;
  p.project = Project{};
  fsys::copy(folder, pristine, fsys::copy_options::recursive);
  for (const Case c : {Case{"the snapshot under a bad manifest", true}, Case{"a manifest that reads", false}}) {
    SCOPED_TRACE(c.what);
    fsys::remove_all(folder);
    fsys::copy(pristine, folder, fsys::copy_options::recursive);
    if (c.in_snapshot) {
      std::ofstream(folder / "edits" / "manifest.json", std::ios::binary | std::ios::trunc) << "{";
    } else {
      for (const auto& e : fsys::directory_iterator(folder / "snapshots")) fsys::remove(e.path());
      auto read = open_project_documents(folder);
      ASSERT_TRUE(read.has_value());
      read->manifest = crafted_manifest(good);
      ASSERT_TRUE(save_manifest(*read));
    }

    auto recovered = open_project_recovering(folder);
    ASSERT_TRUE(recovered.has_value()) << recovered.error().message();
    ASSERT_TRUE(recovered->recovery.has_value());
    const ManifestRecovery& r = *recovered->recovery;
    EXPECT_THAT(r.left_out_entries, UnorderedElementsAreArray(every_crafted_id()));
    EXPECT_THAT(r.message, HasSubstr("Names in the staged edits that are no files of this disc were left out: "));
    for (const char* shown : {"(an empty name)", "../x", "SYS/3", "sys/03", "sys/3?x", "../y"}) {
      EXPECT_THAT(r.message, HasSubstr(shown));
    }
    EXPECT_THAT(r.message, HasSubstr("sys/" + std::string(36, '7') + "\xE2\x80\xA6"));
    EXPECT_LT(r.message.size(), 1000u);
    if (!c.in_snapshot) {
      EXPECT_EQ(r.message.rfind("Names in the staged edits", 0), 0u) << r.message;
    }
    expect_only_disc_files(recovered->project);
    auto on_disk = read_json_document<Manifest>(ProjectPath{folder, kManifestRel});
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_EQ(manifest_keys(*on_disk), (std::vector<std::string>{"npc/12", "sys/3"}));

    // The history keeps the names as the sentence shows them: a short line.
    const auto newest = read_history_file(folder / kHistoryName, 1).events;
    ASSERT_EQ(newest.size(), 1u);
    const auto line = read_own_fields<RecoveredFields>(newest[0]);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->left_out.size(), every_crafted_id().size());
    EXPECT_EQ(line->rev, r.rev);

    recovered->project = Project{};
    auto second = open_project_recovering(folder);
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->recovery.has_value());
  }
}

}  // namespace
}  // namespace tw::core::project
