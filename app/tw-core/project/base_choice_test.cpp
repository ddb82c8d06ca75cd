// Choosing a project's base before its first edit.

#include <gtest/gtest.h>

#include "tw-core/project/base_choice.hpp"
#include "tw-core/project/document_io.hpp"
#include "tw-core/project/history.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/project/staging.hpp"

namespace tw::core::project {
namespace {

using test::ProjectOnDisc;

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
  return [m](const std::filesystem::path& dest) -> CommandResult<base::BaseManifest> {
    std::filesystem::create_directories(dest);
    (void)write_text_atomic(dest / "base.json", "{}");
    return m;
  };
}

TEST(BaseChoice, RecordsTheBaseAndKeepsTheRestOfProjectJson) {
  ProjectOnDisc p;
  p.project.file.app.last_written = "0.0.9";  // as read from an older editor's file
  std::filesystem::create_directories(p.project.base_dir() / "stale");
  auto chosen = set_project_base(p.project, copy_giving(manifest_with_first(1000)));
  ASSERT_TRUE(chosen.has_value());
  EXPECT_FALSE(std::filesystem::exists(p.project.base_dir() / "stale"));
  auto file = read_json_document<ProjectFile>(p.project.project_json());
  ASSERT_TRUE(file.has_value());
  ASSERT_TRUE(file->base.has_value());
  EXPECT_EQ(*file->base, (BaseRef{"gc-plus", "2.0", std::nullopt, "abc", 1328}));
  EXPECT_EQ(file->app.last_written, "0.0.9");
  EXPECT_EQ(new_area_first(*file), 1328u);
  const auto events = read_history_file_tail(p.project.history_jsonl(), 1);
  EXPECT_EQ(events[0].kind, "base.set");
  EXPECT_EQ(events[0].fields.at("base"), json::Value("gc-plus@2.0"));

  auto loaded = load_project_base(p.project, [](const std::filesystem::path& f) -> CommandResult<base::BaseManifest> {
    EXPECT_EQ(f.filename(), "base");
    return manifest_with_first(1400);
  });
  ASSERT_TRUE(loaded.has_value());
  EXPECT_TRUE(loaded->has_value());
}

TEST(BaseChoice, NewAreaFirstAboveTheRetailStartOnly) {
  const std::pair<std::optional<std::uint32_t>, std::uint32_t> cases[] = {
      {std::nullopt, 1328}, {1000, 1328}, {1328, 1328}, {1329, 1329}, {2000, 2000}};
  for (const auto& [given, recorded] : cases) EXPECT_EQ(base_new_area_first(manifest_with_first(given)), recorded);
}

TEST(BaseChoice, Refusals) {
  ProjectOnDisc europe(release::ReleaseId::Eu);
  auto eu = set_project_base(europe.project, copy_giving(manifest_with_first(std::nullopt)));
  ASSERT_FALSE(eu.has_value());
  EXPECT_EQ(eu.error(), (CommandError{"RELEASE_READ_ONLY", "Bases apply to the USA release only."}));

  ProjectOnDisc p;
  const auto group = fs::file_alias_ids(*p.disc, "sys/3");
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
  auto failed_copy = set_project_base(q.project, [](const std::filesystem::path&) -> CommandResult<base::BaseManifest> {
    return std::unexpected(CommandError{"BASE_IO", "copying base.json: No space left on device"});
  });
  ASSERT_FALSE(failed_copy.has_value());
  EXPECT_EQ(failed_copy.error().code, "BASE_IO");
  EXPECT_FALSE(q.project.file.base.has_value());
  auto none = load_project_base(q.project, [](const std::filesystem::path&) -> CommandResult<base::BaseManifest> {
    ADD_FAILURE() << "no base to load";
    return base::BaseManifest{};
  });
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace tw::core::project
