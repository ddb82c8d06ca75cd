/*
 * Runs project_trash through the command handler on one folder twice: first while another holder
 * has the project's lock, then after its release. Nothing else changes between the calls, so the
 * lock alone accounts for the first refusal.
 */
#include "editor/commands/project/trash.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/project/project_fixture_test.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace cp = core::project;
using dispatch::testing::Answer;

TEST(ProjectTrash, AProjectAnotherEditorHoldsStaysWhereItIs) {
  core::testing::TempDir home;
  // Both variables are set before the app is made, so that paths derived from them fall inside the
  // temporary folder and not in the real home.
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  auto disc = cp::test::open_built(cp::test::small_disc());
  // Another editor has the project open: it holds the project's lock.
  auto other_editor = cp::create_project({home.path(), "Held", cp::disc_ref_for(*disc), std::nullopt, "test"});
  ASSERT_TRUE(other_editor) << other_editor.error().message();
  const fs::path folder = other_editor->folder;

  auto app = make_app({});
  auto handler = make_command_handler(app);
  // Each call gets its own link and id; when no answer comes within a minute, a default Answer is
  // returned instead of waiting on.
  auto trash = [&](std::uint32_t id) {
    auto link = std::make_shared<dispatch::testing::TestLink>();
    std::string args = R"({"path":)";
    core::json::append_quoted(args, folder.string());
    args += "}";
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, "project_trash", args), shell::Responder(link, id)));
    return link->wait(id, std::chrono::minutes(1)).value_or(Answer{});
  };

  const Answer refused = trash(1);
  EXPECT_EQ(refused.kind, Answer::Kind::Reject);
  EXPECT_EQ(refused.text, R"({"code":"PROJECT_LOCKED","message":"the project )" + folder.string() +
                              R"( is already open in another editor; close it there first"})");
  EXPECT_TRUE(fs::exists(folder / "project.json"));
  // `other_editor` still holds the lock here, so this shows that the refused project can still be
  // read.
  EXPECT_TRUE(cp::open_project(folder).has_value());

  // Once that editor has let it go, it moves.
  *other_editor = cp::Project{};
  const Answer moved = trash(2);
  EXPECT_EQ(moved.kind, Answer::Kind::Resolve) << moved.text;
  EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace tw::editor::commands
