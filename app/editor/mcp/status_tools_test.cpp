/*
 * Checks the status tool's reply as the App's state changes: nothing open, an emulator attached, a
 * disc, then a mounted base. Apart from the last test, which calls the two text helpers directly,
 * each test builds its own Fixture and sets state through `files`, `mcp` or the App's `states`
 * before asking for the status. Most replies come straight from get_status_tool, while one goes
 * through call_tool to see the result wrapper and the activity log as well.
 */
#include "editor/mcp/status_tools.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "editor/mcp/call.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "editor/redux/records.hpp"
#include "editor/state/app_state.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/project/project_fixture_test.hpp"
#include "tw-core/release/release.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// Serialises the whole reply, so a comparison with it also fixes the key order and shows which
// keys are null rather than left out.
std::string status_text(Fixture& f) {
  auto out = get_status_tool(*f.app, json::Object{});
  EXPECT_TRUE(out.has_value());
  return json::to_text(std::get<json::Value>(*out));
}

TEST(GetStatus, NothingOpen) {
  Fixture f;
  // The Fixture starts with edits allowed. With them off and no disc, `next` must still speak of
  // the disc, which shows that the missing disc is tested first.
  f.mcp->allow_edits = false;
  EXPECT_EQ(status_text(f),
            R"({"agentEdits":false,"app":{"name":"Tarnwick","version":"0.1.27"},"disc":null,"emulator":null,)"
            R"("next":"No disc is open. Ask the user to open their Guardian's Crusade disc image in Tarnwick.",)"
            R"("project":null})");
}

// An attached emulator the editor didn't launch: its port, not launched.
TEST(GetStatus, AnAttachedEmulator) {
  Fixture f;
  auto& connection = f.app->states.manage(std::make_shared<redux::EmuConnection>());
  f.app->states.manage(std::make_shared<redux::Launcher>());
  // A connection that is managed but not yet attached must read as null.
  EXPECT_NE(status_text(f).find(R"("emulator":null)"), std::string::npos);
  redux::attach_redux(connection, 8123);
  EXPECT_NE(status_text(f).find(R"("emulator":{"launched":false,"port":8123})"), std::string::npos) << status_text(f);
}

TEST(GetStatus, RunsWithAgentEditsOffAndLogs) {
  Fixture f;
  f.mcp->allow_edits = false;
  json::Value r = *call_tool(*f.app, "C", *json::parse(R"({"name":"get_status"})"));
  EXPECT_EQ(*r.find("isError")->as_bool(), false);
  EXPECT_TRUE(f.mcp->activity.lock()->front().ok);
}

TEST(GetStatus, OpenRetailDisc) {
  Fixture f;
  core::testing::place_tables_by_builtin_layouts();
  // One Fixture serves both releases, so the second pass also checks that the status follows a
  // replaced disc.
  for (auto release : {core::release::ReleaseId::Usa, core::release::ReleaseId::Eu}) {
    f.files->set_disc(core::project::test::open_built(core::project::test::small_disc(release)));
    // Kept in a named value because find returns pointers into it; `disc` below refers to its
    // contents.
    json::Value status = std::get<json::Value>(*get_status_tool(*f.app, json::Object{}));
    const json::Value& disc = *status.find("disc");
    const bool usa = release == core::release::ReleaseId::Usa;
    EXPECT_EQ(*disc.find("game")->as_string(),
              usa ? "Guardian's Crusade (USA, SLUS-00811)" : "Guardian's Crusade (Europe, SLES-01793)");
    EXPECT_EQ(*disc.find("release")->as_string(), usa ? "usa" : "eu");
    EXPECT_EQ(*disc.find("readOnly")->as_bool(), !usa);
    EXPECT_TRUE(disc.find("base")->is_null());
    // The test asks just for a whole number here, not for a particular count.
    EXPECT_TRUE(disc.find("files")->as_u64().has_value());
    EXPECT_EQ(*status.find("next")->as_string(),
              "A disc is open but no project. You can read everything; ask the user to open or create a project "
              "before editing.");
  }
}

// A mounted base is shown only when the open image is its own; reserved ids
// list packs only when it has some.
TEST(GetStatus, MountedBase) {
  Fixture f;
  core::testing::place_tables_by_builtin_layouts();
  f.files->set_disc(core::project::test::open_built(core::project::test::small_disc(core::release::ReleaseId::Usa)));
  // Taken from the open disc itself, so that the base's image path matches it exactly.
  const std::string image = f.files->current_disc()->image.path().string();
  // Mounts a fresh base on every call, replacing the one before, and returns just the `base` part
  // of the reply.
  auto base_text = [&](std::vector<std::string> packs, std::string at) {
    auto base = std::make_shared<state::MountedBase>();
    base->image.tag = "brimvale-1";
    base->image.image = std::move(at);
    base->manifest.name = "Brimvale";
    base->manifest.layout.new_area_first = 1400;
    base->manifest.reserved.flags = {"0x1F0"};
    base->manifest.reserved.packs = std::move(packs);
    f.files->set_base(base);
    json::Value status = std::get<json::Value>(*get_status_tool(*f.app, json::Object{}));
    return json::to_text(*status.find("disc")->find("base"));
  };
  // Empty `battles` and `chunks` stay as empty arrays, while an empty `packs` drops its key.
  EXPECT_EQ(base_text({}, image),
            R"({"name":"Brimvale","newAreaFirst":1400,"reserved":{"battles":[],"chunks":[],"flags":["0x1F0"]},)"
            R"("tag":"brimvale-1"})");
  EXPECT_EQ(base_text({"npc/7"}, image),
            R"({"name":"Brimvale","newAreaFirst":1400,)"
            R"("reserved":{"battles":[],"chunks":[],"flags":["0x1F0"],"packs":["npc/7"]},"tag":"brimvale-1"})");
  // A base is still mounted here, but its image path differs from the open disc's.
  EXPECT_EQ(base_text({}, "/elsewhere/base.bin"), "null");
}

TEST(GetStatus, NextTextsAndGameNames) {
  // The cases show the order of the tests: a missing disc wins even with a project open, and edits
  // being off wins over "Ready".
  EXPECT_EQ(status_next(false, true, true),
            "No disc is open. Ask the user to open their Guardian's Crusade disc image in Tarnwick.");
  EXPECT_EQ(status_next(true, true, false), "Read-only: the user turned off agent edits in Settings → AI agents.");
  EXPECT_EQ(status_next(true, true, true),
            "Ready. Edits are staged into the open project, show up in the app at once, and can be reverted.");
  const std::pair<core::release::ReleaseId, const char*> games[] = {
      {core::release::ReleaseId::Usa, "Guardian's Crusade (USA, SLUS-00811)"},
      {core::release::ReleaseId::Eu, "Guardian's Crusade (Europe, SLES-01793)"},
      {core::release::ReleaseId::Jp, "Knight & Baby (Japan, SLPS-01531)"},
  };
  for (const auto& [id, text] : games) {
    auto v = core::release::release_view(id);
    EXPECT_EQ(release_game_text(v.title, v.serial), text);
  }
  // All closing brackets at the end of the title go before the serial is added: "A))" becomes "A",
  // then "A, S)".
  EXPECT_EQ(release_game_text("A))", "S"), "A, S)");
}

}  // namespace
}  // namespace tw::editor::mcp
