// Project files of an edit that aren't game files, written in the same
// staging as its game files: a stop after any disk step leaves both old or
// both new once the project opens again.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "tw-core/digest/digest.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/side_files.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

namespace fsys = std::filesystem;
using test::ProjectOnDisc;
using test::shared;
using test::text_bytes;

struct StoppedHere {};

std::optional<std::string> side_text(const fsys::path& file) {
  std::error_code ec;
  if (!fsys::exists(file, ec)) return std::nullopt;
  auto text = read_file_text(file);
  return text ? std::optional<std::string>(*text) : std::nullopt;
}

TEST(SideFilePaths, OnlyPlainNamesBelowTheKitAndLibraryFolders) {
  const std::pair<const char*, bool> cases[] = {
      {"scenes/chunk-012.json", true}, {"houses/cottage.json", true}, {"prefabs/house-a.thumb.png", true},
      {"scenes", false},               {"edits/manifest.json", false}, {"project.json", false},
      {"/tmp/x", false},               {"scenes/../project.json", false}, {"scenes/./a", false},
      {"houses//a", true},             {"prefabs/a\\b", false},        {"", false},
  };
  for (const auto& [path, ok] : cases) EXPECT_EQ(is_side_file_path(fsys::path(path)), ok) << path;
}

// Version 1 of a chunk and its scene are staged whole; version 2 is stopped
// after each of its disk steps in turn. Opened again, the project holds the
// chunk and the scene (written, or removed for the base) of one version.
TEST(SideFiles, AStagingStoppedAfterAnyStepLeavesOneVersionWhole) {
  const auto stage = [](ProjectOnDisc& p, int version, const StagingWatch& watch) {
    const Bytes chunk = text_bytes("chunk five v" + std::to_string(version));
    const std::vector<FileToStage> files = {
        FileToStage{"chunk/5", {"chunk/5"}, p.disc_file("chunk/5"), shared(chunk)}};
    std::vector<SideFile> side = {{"scenes/chunk-005.json", shared(text_bytes("scene v" + std::to_string(version)))}};
    side.push_back({"houses/cottage.json", shared(text_bytes("design v" + std::to_string(version)))});
    // Version 2 takes the first version's extra file away.
    if (version == 1) side.push_back({"prefabs/extra.json", shared(text_bytes("extra"))});
    if (version == 2) side.push_back({"prefabs/extra.json", std::nullopt});
    return stage_files_into_project(p.project, files, side, "editor", watch);
  };
  std::size_t steps = 0;
  {
    ProjectOnDisc p;
    ASSERT_TRUE(stage(p, 1, {}));
    ASSERT_TRUE(stage(p, 2, [&](const DiskStep&) { ++steps; }));
  }
  ASSERT_GT(steps, 5u);
  for (std::size_t stop = 0; stop < steps; ++stop) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop));
    ProjectOnDisc p;
    ASSERT_TRUE(stage(p, 1, {}));
    std::size_t seen = 0;
    EXPECT_THROW(stage(p, 2,
                       [&](const DiskStep&) {
                         if (seen++ == stop) throw StoppedHere{};
                       }),
                 StoppedHere);
    const fsys::path folder = p.project.folder;
    p.project = Project{};  // the stopped editor's lock goes with it
    auto opened = open_project_for_editing(folder);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    const auto entry = opened->manifest.entries.find("chunk/5");
    ASSERT_NE(entry, opened->manifest.entries.end());
    const std::string staged = entry->second.current.sha256;
    const bool landed = staged == digest::sha256_hex(text_bytes("chunk five v2"));
    if (!landed) EXPECT_EQ(staged, digest::sha256_hex(text_bytes("chunk five v1")));
    const std::string v = landed ? "v2" : "v1";
    EXPECT_EQ(side_text(folder / "scenes/chunk-005.json"), "scene " + v);
    EXPECT_EQ(side_text(folder / "houses/cottage.json"), "design " + v);
    EXPECT_EQ(side_text(folder / "prefabs/extra.json").has_value(), !landed);
    EXPECT_FALSE(fsys::exists(folder / kSideJournalRel));
    // The last steps come after the manifest: those stops land the edit.
    if (stop + 1 == steps) EXPECT_TRUE(landed);
  }
}

TEST(SideFiles, SideFilesAloneLandThroughTheJournal) {
  ProjectOnDisc p;
  const std::vector<SideFile> side = {{"houses/cottage.json", shared(text_bytes("design"))},
                                      {"prefabs/house-cottage.json", shared(text_bytes("prefab"))}};
  const std::uint64_t rev = p.project.manifest.rev;
  auto staged = stage_files_into_project(p.project, {}, side, "editor");
  ASSERT_TRUE(staged.has_value()) << staged.error().message();
  EXPECT_FALSE(staged->side_error);
  EXPECT_EQ(p.project.manifest.rev, rev);
  EXPECT_EQ(side_text(p.project.folder / "houses/cottage.json"), "design");
  EXPECT_EQ(side_text(p.project.folder / "prefabs/house-cottage.json"), "prefab");
  EXPECT_FALSE(fsys::exists(p.project.folder / kSideJournalRel));
}

// A journal the project opens with: one naming the manifest on the disk is
// finished from its objects; one naming another, or a file outside the kit
// and library folders, goes without writing anything.
TEST(SideFiles, AnOpenSettlesTheJournalItFinds) {
  struct Case {
    const char* what;
    std::int64_t rev_offset;
    const char* path;
    bool written;
  };
  const Case cases[] = {
      {"the manifest it names", 0, "houses/a.json", true},
      {"a manifest never written", 1, "houses/a.json", false},
      {"a path outside the side folders", 0, "project.json", false},
      {"a path climbing out", 0, "houses/../project.json", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjectOnDisc p;
    const fsys::path folder = p.project.folder;
    const std::string before = *side_text(folder / "project.json");
    auto digest = put_blob(p.project.objects(), text_bytes("from the journal"));
    ASSERT_TRUE(digest.has_value());
    SideJournal journal;
    journal.rev = p.project.manifest.rev + static_cast<std::uint64_t>(c.rev_offset);
    journal.files = {{c.path, *digest}};
    ASSERT_TRUE(write_side_journal(p.project, journal));
    p.project = Project{};
    auto opened = open_project_for_editing(folder);
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    EXPECT_FALSE(fsys::exists(folder / kSideJournalRel));
    EXPECT_EQ(side_text(folder / "houses/a.json").has_value(), c.written);
    EXPECT_EQ(side_text(folder / "project.json"), before);
  }
}

}  // namespace
}  // namespace tw::core::project
