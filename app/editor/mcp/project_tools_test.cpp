/*
 * Checks the project tools first with nothing open and then with a small built disc. Both tests
 * call the tool functions straight on the app held by a fixture; the helpers turn literal JSON
 * into arguments and a result into one comparable string. The file list is checked against the
 * disc's own table, so the full count isn't written down here.
 */
#include "editor/mcp/project_tools.hpp"

#include <gtest/gtest.h>

#include "editor/mcp/test_fixture.hpp"
#include "tw-core/project/project_fixture_test.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// Folds success and failure into one string, so that a single comparison covers both the code and
// the message.
std::string answer(core::CommandResult<ToolOutput> r) {
  if (!r) return r.error().code + ": " + r.error().message;
  return json::to_text(std::get<json::Value>(*r));
}

json::Value args(std::string_view text) { return *json::parse(text); }

TEST(ProjectTools, WithoutDiscOrProject) {
  Fixture f;
  EXPECT_EQ(answer(list_changes_tool(*f.app, args("{}"))), "[]");
  EXPECT_EQ(answer(snapshot_project_tool(*f.app, args(R"({"name":"x"})"))), "NO_PROJECT: No project is open.");
  EXPECT_EQ(answer(snapshot_project_tool(*f.app, args("{}"))), "BAD_ARGUMENTS: missing field `name`");
  EXPECT_EQ(answer(revert_file_tool(*f.app, args(R"({"id":"npc/7"})"))), "NO_DISC: No disc is open.");
  EXPECT_EQ(answer(list_files_tool(*f.app, args("{}"))), "NO_DISC: No disc is open.");
  // The first 15 characters are just the code, colon and space; the wording after them isn't
  // pinned. The kind is rejected before the lack of a disc is reported.
  EXPECT_EQ(answer(list_files_tool(*f.app, args(R"({"kind":5})"))).substr(0, 15), "BAD_ARGUMENTS: ");
}

TEST(ProjectTools, ListFilesFiltersByPrefixAndNamesAliases) {
  Fixture f;
  core::testing::place_tables_by_builtin_layouts();
  auto disc = core::project::test::open_built(core::project::test::small_disc());
  f.files->set_disc(disc);
  auto count = [&](std::string_view a) {
    json::Value v = std::get<json::Value>(*list_files_tool(*f.app, args(a)));
    EXPECT_EQ(*v.find("count")->as_u64(), v.find("files")->as_array()->size());
    return *v.find("count")->as_u64();
  };
  EXPECT_EQ(count("{}"), disc->table->entries.size());
  const std::uint64_t npc = count(R"({"kind":"npc"})");
  EXPECT_GT(npc, 0u);
  EXPECT_EQ(count(R"({"kind":"npc/"})"), npc);
  EXPECT_EQ(count(R"({"kind":"npc//"})"), npc);
  EXPECT_EQ(count(R"({"kind":"exe"})"), 0u);
  // An empty kind matches nothing, unlike a missing one, which lists every entry.
  EXPECT_EQ(count(R"({"kind":""})"), 0u);
  EXPECT_EQ(count(R"({"kind":"NPC"})"), 0u);

  json::Value all = std::get<json::Value>(*list_files_tool(*f.app, args("{}")));
  for (const json::Value& row : *all.find("files")->as_array()) {
    const auto global = *row.find("global")->as_u64();
    const auto& entry = disc->table->entries[global];
    const json::Value* alias_of = row.find("aliasOf");
    // Of two aliased entries, say 3 and 20, only 20 names the other: aliasOf points to the lower
    // number.
    if (!entry.aliases.empty() && entry.aliases.front() < entry.global) {
      ASSERT_NE(alias_of, nullptr) << entry.id;
      EXPECT_EQ(*alias_of->as_string(), disc->table->entries[entry.aliases.front()].id);
    } else {
      EXPECT_EQ(alias_of, nullptr) << entry.id;
    }
    EXPECT_EQ(row.find("changed"), nullptr);
  }
}

}  // namespace
}  // namespace tw::editor::mcp
