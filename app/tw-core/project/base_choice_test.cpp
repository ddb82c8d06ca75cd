// Choosing a project's base before its first edit.

#include <gtest/gtest.h>

#include <algorithm>

#include "tw-core/project/base_choice.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

using test::ProjectOnDisc;

// Passing nullopt stands for a manifest that gives no new-area start. The name is left unset,
// which is why the recorded BaseRef is expected to hold nullopt there.
base::BaseManifest manifest_with_first(std::optional<std::uint32_t> first) {
  base::BaseManifest m;
  m.id = "gc-plus";
  m.version = "2.0";
  m.patch.target_sha1 = "abc";
  m.layout.new_area_first = first;
  return m;
}

// Copies nothing but a marker file, as a base copy would leave files behind.
CopyBase copy_giving(base::BaseManifest m) {
  // The manifest is captured by value, so the returned function stays valid after the helper's
  // argument is gone.
  return [m](const std::filesystem::path& dest) -> CommandResult<base::BaseManifest> {
    std::filesystem::create_directories(dest);
    (void)write_text_atomic(dest / "base.json", "{}");
    return m;
  };
}

// Follows a successful choice through its effects: the folder, project.json, the history and a
// later load.
TEST(BaseChoice, RecordsTheBaseAndKeepsTheRestOfProjectJson) {
  ProjectOnDisc p;
  p.project.file.app.last_written = "0.0.9";  // as read from an older editor's file
  // A `base` folder that no record mentions, with content the new copy lacks, so a merge of the
  // two folders would show.
  std::filesystem::create_directories(p.project.base_dir() / "stale");
  auto chosen = set_project_base(p.project, copy_giving(manifest_with_first(1000)));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_FALSE(std::filesystem::exists(p.project.base_dir() / "stale"));
  auto file = read_json_document<ProjectFile>(p.project.project_json());
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->base.has_value());
  // The manifest asked for 1000, which is below the default, so 1328 is what gets recorded.
  EXPECT_EQ(*file->base, (BaseRef{"gc-plus", "2.0", std::nullopt, "abc", 1328}));
  // Saving the base must write this field back as it was read and not stamp it with the running
  // editor's version.
  EXPECT_EQ(file->app.last_written, "0.0.9");
  EXPECT_EQ(new_area_first(*file), 1328u);
  const auto events = read_history_file_tail(p.project.history_jsonl(), 1);
  EXPECT_EQ(events[0].kind, "base.set");
  EXPECT_EQ(events[0].fields.at("base"), json::Value("gc-plus@2.0"));

  // The loader stands in for reading a real base folder. It checks that it is handed the project's
  // own `base` path, and its manifest need not match the recorded one.
  auto loaded = load_project_base(p.project, [](const std::filesystem::path& f) -> CommandResult<base::BaseManifest> {
    EXPECT_EQ(f.filename(), "base");
    return manifest_with_first(1400);
  });
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->has_value());
}

// A choice that fails after the copy leaves the folder, project.json and
// the project in memory as they were, and a second try is not BASE_ALREADY.
TEST(BaseChoice, AFailureAfterTheCopyChangesNothing) {
  ProjectOnDisc p;
  const std::filesystem::path stale = p.project.base_dir() / "stale";
  std::filesystem::create_directories(stale);
  // Paths are taken relative to the project and sorted, because directory iteration has no fixed
  // order. The listing is recursive, so it catches a leftover `.base-new-` or `.base-old-` folder
  // as well as a missing `stale`.
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(p.project.folder)) {
      names.push_back(e.path().lexically_relative(p.project.folder).string());
    }
    std::ranges::sort(names);
    return names;
  };
  const auto before = listing();
  const auto json_before = read_file_bytes(p.project.project_json());
  ASSERT_TRUE(json_before);

  // What the caller writes with the choice fails.
  auto refused = set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt)),
                                  [](const base::BaseManifest&) -> CommandResult<void> {
                                    // At this point the copy already stands at `base` and the old
                                    // folder is set aside, so the refusal forces put_back to undo
                                    // a completed swap.
                                    return std::unexpected(CommandError{"IO", "catalogue.json: disk full"});
                                  });
  // The callback's error must come through unchanged, not wrapped as BASE_IO.
  EXPECT_EQ(refused.error(), (CommandError{"IO", "catalogue.json: disk full"}));
  EXPECT_FALSE(p.project.file.base);
  EXPECT_EQ(listing(), before);

  // project.json can't be written (a folder has taken its name).
  const std::filesystem::path json = p.project.project_json();
  std::filesystem::rename(json, p.project.folder / "kept.json");
  // This makes a non-empty folder named project.json, so the save fails after the swap, the last
  // point at which the choice can still be undone.
  std::filesystem::create_directories(json / "in-the-way");
  auto unsaved = set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt)));
  ASSERT_FALSE(unsaved);
  EXPECT_EQ(unsaved.error().code, "BASE_IO");
  EXPECT_FALSE(p.project.file.base);
  std::filesystem::remove_all(json);
  std::filesystem::rename(p.project.folder / "kept.json", json);
  // The real project.json is back under its name before the comparison, so a difference here could
  // only come from the failed choice.
  EXPECT_EQ(listing(), before);
  EXPECT_EQ(read_file_bytes(json), json_before);

  // With the obstacle gone the same call succeeds, which shows that the failures left nothing in
  // the way of a retry. Now `stale` does disappear.
  auto chosen = set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt)));
  ASSERT_TRUE(chosen) << chosen.error().message;
  EXPECT_TRUE(p.project.file.base);
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(p.project.base_dir() / "base.json"));
}

// Clearing a base forgets it on disc and in memory; a project.json that
// can't be written leaves the base recorded and its folder in place.
TEST(BaseChoice, ClearingTheBaseIsAllOrNothing) {
  ProjectOnDisc p;
  // A fresh project has no base, and that is refused before the folder or project.json is touched.
  EXPECT_EQ(clear_project_base(p.project).error(), (CommandError{"BASE_NONE", "This project is on the retail disc."}));
  ASSERT_TRUE(set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt))));
  const std::filesystem::path json = p.project.project_json();
  const auto recorded = read_file_bytes(json);
  ASSERT_TRUE(recorded);

  // With the real file moved away and a folder in its place, clearing gets as far as setting
  // `base` aside and then fails to save.
  std::filesystem::rename(json, p.dir / "project.json.kept");
  std::filesystem::create_directories(json / "in-the-way");
  auto unsaved = clear_project_base(p.project);
  ASSERT_FALSE(unsaved.has_value());
  EXPECT_EQ(unsaved.error().code, "BASE_IO");
  EXPECT_TRUE(p.project.file.base.has_value());
  // The marker file is found again because the folder set aside was renamed back, not copied anew.
  EXPECT_TRUE(std::filesystem::exists(p.project.base_dir() / "base.json"));
  std::filesystem::remove_all(json);
  std::filesystem::rename(p.dir / "project.json.kept", json);

  ASSERT_TRUE(clear_project_base(p.project)) << "cleared";
  EXPECT_FALSE(p.project.file.base.has_value());
  // symlink_status is used so that a dangling link left at `base` would also fail the check.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(p.project.base_dir())));
  auto file = read_json_document<ProjectFile>(json);
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(file->base.has_value());
  const auto events = read_history_file_tail(p.project.history_jsonl(), 1);
  EXPECT_EQ(events[0].kind, "base.clear");
  // The record is already gone when the event is written, so id and version must come from the
  // copy kept beforehand.
  EXPECT_EQ(events[0].fields.at("base"), json::Value("gc-plus@2.0"));
  // The folder set aside must be deleted once the clear has succeeded.
  for (const auto& e : std::filesystem::directory_iterator(p.project.folder)) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".base-")) << e.path();
  }
  // A base can be chosen again.
  EXPECT_TRUE(set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt))).has_value());
}

TEST(BaseChoice, NewAreaFirstAboveTheRetailStartOnly) {
  // The pairs sit on both sides of the limit: 1328 itself gives the default, and 1329 is the first
  // value kept as given.
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> cases[] = {
      {std::nullopt, 1328}, {1000, 1328}, {1328, 1328}, {1329, 1329}, {2000, 2000}};
  for (const auto& [given, recorded] : cases) EXPECT_EQ(base_new_area_first(manifest_with_first(given)), recorded);
}

// Covers the refusals made before any copying, then a copy that fails by itself, and last a load
// without a base.
TEST(BaseChoice, Refusals) {
  ProjectOnDisc europe(release::ReleaseId::Eu);
  auto eu = set_project_base(europe.project, copy_giving(manifest_with_first(std::nullopt)));
  ASSERT_FALSE(eu.has_value());
  EXPECT_EQ(eu.error(), (CommandError{"RELEASE_READ_ONLY", "Bases apply to the USA release only."}));

  ProjectOnDisc p;
  const auto group = fs::file_alias_ids(*p.disc, "sys/3");
  // One staged file is enough to give the project's manifest an entry, which blocks the choice.
  ASSERT_TRUE(stage_into_project(p.project, "sys/3", group, p.disc_file("sys/3"), test::shared({1}), "editor"));
  auto edited = set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt)));
  ASSERT_FALSE(edited.has_value());
  EXPECT_EQ(edited.error(),
            (CommandError{"BASE_PROJECT_HAS_EDITS", "A base can only be chosen before the project's first edit."}));
  // Reverted, the project has no entries again though `rev` moved on.
  ASSERT_TRUE(stage_into_project(p.project, "sys/3", group, p.disc_file("sys/3"), test::shared(p.disc_file("sys/3")),
                                 "editor"));
  EXPECT_TRUE(set_project_base(p.project, copy_giving(manifest_with_first(std::nullopt))).has_value());

  ProjectOnDisc q;
  // This copy fails without creating its folder, so the clean-up of the staging folder must cope
  // with a path that does not exist.
  auto failed_copy = set_project_base(q.project, [](const std::filesystem::path&) -> CommandResult<base::BaseManifest> {
    return std::unexpected(CommandError{"BASE_IO", "copying base.json: No space left on device"});
  });
  ASSERT_FALSE(failed_copy.has_value());
  EXPECT_EQ(failed_copy.error().code, "BASE_IO");
  EXPECT_FALSE(q.project.file.base.has_value());
  // No base was recorded, so the load must answer an empty optional as a success. The loader fails
  // the test if it is called at all.
  auto none = load_project_base(q.project, [](const std::filesystem::path&) -> CommandResult<base::BaseManifest> {
    ADD_FAILURE() << "no base to load";
    return base::BaseManifest{};
  });
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace tw::core::project
