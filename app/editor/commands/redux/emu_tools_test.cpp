/*
 * Checks the emulator tools from the inside out. The choice of image and boot state is tested by
 * direct calls on a bare AppState; the refusals, the calls to an attached emulator and the
 * launches go through mcp::call_tool, as an agent's call would. call_emu_tool flattens each reply
 * to one text and a failed flag, so whole answers can be compared in one line. The launch tests
 * are built only when TW_FAKE_REDUX_PROGRAM is defined.
 */
#include "editor/commands/redux/emu_tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "editor/commands/redux/emu_commands_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/project/project_store.hpp"
#include "editor/state/mounted_base.hpp"
#include "tw-core/json/record.hpp"

namespace tw::editor::commands {
namespace {

namespace json = core::json;

// The text of a tools/call's content items, joined by " | " (an image item
// as "image {mimeType} {data}"), and whether it failed.
std::pair<std::string, bool> call_emu_tool(dispatch::App& app, std::string_view tool, std::string_view arguments) {
  // The arguments are pasted in as raw JSON, unquoted, so a test can also pass a bare string, a
  // number or an array where an object is expected.
  auto params = json::parse(R"({"name":")" + std::string(tool) + R"(","arguments":)" + std::string(arguments) + "}");
  // EXPECT and a return instead of ASSERT, because GoogleTest's ASSERT macros need a function
  // returning void. The empty pair then fails the caller's comparison too.
  EXPECT_TRUE(params) << arguments;
  if (!params) return {};
  // A tool's refusal arrives inside the result, as a text item with isError set, so refusals and
  // successes are read by the same loop.
  const json::Value result = *mcp::call_tool(app, "test", *params);
  std::string text;
  for (const json::Value& item : *result.find("content")->as_array()) {
    if (!text.empty()) text += " | ";
    if (*item.find("type")->as_string() == "image") {
      text += "image " + *item.find("mimeType")->as_string() + " " + *item.find("data")->as_string();
    } else {
      text += *item.find("text")->as_string();
    }
  }
  return {text, *result.find("isError")->as_bool()};
}

// The launch's image and boot state as the tool chooses them, with no
// project open: a given build always, else the mounted base's image; the
// boot state only from a base that ships one.
TEST(EmuToolChoices, LaunchImageAndBootState) {
  // One AppState serves all cases. With no project open, a launch without a build or base finds no
  // folder to search and ends in the error.
  state::AppState app;
  // Folds both outcomes into one string, the image as JSON or the error's code and message, so a
  // single comparison covers either.
  const auto image_of = [&](std::optional<std::uint32_t> build) -> std::string {
    auto image = emulator_launch_image(app, build);
    return image ? json::to_text(*image) : image.error().code + " " + image.error().message;
  };
  const std::string no_image =
      "BUILD_NO_IMAGE This project isn't on a base and has no built image yet: run build_image first.";
  struct Case {
    const char* base;  // none, plain, ships (a boot state)
    std::optional<bool> asked;
    bool boot_state;
  };
  // The plain base asked with true still expects false, as does no base at all: asking can't bring
  // in a boot state that isn't shipped. Only the shipping base makes the answer depend on asked.
  const Case cases[] = {
      {"none", std::nullopt, false}, {"none", true, false},        {"plain", std::nullopt, false},
      {"plain", true, false},        {"ships", std::nullopt, true}, {"ships", true, true},
      {"ships", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + (c.asked ? (*c.asked ? "true" : "false") : "absent"));
    std::shared_ptr<state::MountedBase> base;
    // Compared as string_view, since == on two const char pointers would compare addresses and not
    // text.
    if (std::string_view(c.base) != "none") {
      base = std::make_shared<state::MountedBase>();
      if (std::string_view(c.base) == "ships") base->manifest.savestates.boot = "boot.sav";
    }
    // For "none" this sets a null base, which also clears whatever an earlier case left mounted.
    app.set_base(base);
    EXPECT_EQ(emulator_launch_boot_state(app, c.asked), c.boot_state);
    EXPECT_EQ(image_of(std::nullopt), base ? R"({"kind":"base"})" : no_image);
    // No build 7 exists here; the choice passes the number on regardless of the base.
    EXPECT_EQ(image_of(7), R"({"kind":"build","number":7})");
  }
}

// Every emulator tool reads its arguments first and answers its refusals
// before any emulator is reached; only emulator_push waits for agent edits.
class EmuToolRefusals : public testing::EmuHomeFixture {};

TEST_F(EmuToolRefusals, ArgumentsAndRefusalsWithoutAnEmulator) {
  const auto app = make_app({});
  auto& agents = *app->states.find<mcp::McpState>();
  const std::string not_connected = "Connect to PCSX-Redux first. (EMU_NOT_CONNECTED)";
  const std::string pairing = "Give both x and z, or neither. (BAD_ARGUMENTS)";
  const std::string nothing = "The project has no changed files. (NOTHING_TO_PUSH)";
  const std::string off = std::string(mcp::kEditsOffMessage) + " (AGENT_EDITS_OFF)";
  struct Case {
    std::string_view tool, arguments;
    std::string answer;
  };
  // The numbers sit outside the allowed range: 70000 above 65535, -1 below 0, 32768 just past
  // 32767. A null counts as absent, so force null gets past the reading and meets BASE_NONE. An
  // array is read by position: [40,null,5] is chunk 40 with one coordinate of two. A warp with
  // both coordinates meets the missing disc first, one with neither the missing connection.
  const Case cases[] = {
      {"emulator_connect", "{}", "emulator_connect needs port: a whole number. (BAD_ARGUMENTS)"},
      {"emulator_connect", R"({"port":"8080"})",
       R"(emulator_connect's port takes a whole number from 0 to 65535, not "8080". (BAD_ARGUMENTS))"},
      {"emulator_connect", R"({"port":70000})",
       "emulator_connect's port takes a whole number from 0 to 65535, not 70000. (BAD_ARGUMENTS)"},
      {"emulator_launch", "{}",
       "This project isn't on a base and has no built image yet: run build_image first. (BUILD_NO_IMAGE)"},
      {"emulator_launch", R"({"build":-1})",
       "emulator_launch's build takes a whole number from 0 to 4294967295, not -1. (BAD_ARGUMENTS)"},
      {"emulator_launch", R"({"headless":"yes"})",
       R"(emulator_launch's headless takes true or false, not "yes". (BAD_ARGUMENTS))"},
      {"emulator_load_base_state", R"({"force":1})",
       "emulator_load_base_state's force takes true or false, not 1. (BAD_ARGUMENTS)"},
      {"emulator_load_base_state", R"({"force":null})", "This project isn't built on a base. (BASE_NONE)"},
      {"emulator_stop", R"("anything")", R"({"stopped":true})"},
      {"emulator_stop", "[1,2]", R"({"stopped":true})"},
      {"emulator_screenshot", "7", not_connected},
      {"emulator_push", R"({"ids":[]})", nothing},
      {"emulator_push", "{}", nothing},
      {"emulator_push", R"({"ids":null,"reload":false})", nothing},
      {"emulator_push", R"({"reload":"yes"})",
       R"(emulator_push's reload takes true or false, not "yes". (BAD_ARGUMENTS))"},
      {"emulator_push", R"({"ids":["npc/7"]})", "No disc is open. (NO_DISC)"},
      {"emulator_warp", R"({"chunk":40,"x":1})", pairing},
      {"emulator_warp", R"({"chunk":40,"z":-1,"x":null})", pairing},
      {"emulator_warp", R"([40,null,5])", pairing},
      {"emulator_warp", R"({"chunk":40,"x":null,"z":null})", not_connected},
      {"emulator_warp", R"({"chunk":40,"x":1,"z":2})", "No disc is open. (NO_DISC)"},
      {"emulator_warp", R"({"x":1,"z":1})", "emulator_warp needs chunk: a whole number. (BAD_ARGUMENTS)"},
      {"emulator_warp", R"({"chunk":40,"x":32768,"z":0})",
       "emulator_warp's x takes a whole number from -32768 to 32767, not 32768. (BAD_ARGUMENTS)"},
  };
  // The whole table runs twice. With edits off, only emulator_push changes its answer, and even
  // its bad reload then gives AGENT_EDITS_OFF: the gate comes before the tool reads its arguments.
  for (bool allow : {true, false}) {
    agents.allow_edits = allow;
    for (const Case& c : cases) {
      const std::string want = !allow && c.tool == "emulator_push" ? off : c.answer;
      // The failed flag is derived from the text: a record starts with a brace and a refusal is a
      // sentence. In this table only emulator_stop's replies count as successes.
      EXPECT_EQ(call_emu_tool(*app, c.tool, c.arguments), std::pair(want, !want.starts_with("{")))
          << c.tool << " " << c.arguments;
    }
  }
}

// The stand-in web server attached through the tools, the project's changes
// pushed, the game warped and photographed, and the tools' stop.
class EmuToolCalls : public testing::EmuDiscFixture {
 protected:
  std::pair<std::string, bool> tool(std::string_view name, std::string_view arguments) {
    return call_emu_tool(*app_, name, arguments);
  }
  // Returned as text because it is pasted into both the JSON arguments and the expected replies.
  std::string port() const { return std::to_string(fake_.port()); }
};

TEST_F(EmuToolCalls, ConnectPushWarpPhotographAndStop) {
  // Without this the pushes below would be refused before their bodies ran.
  app_->states.find<mcp::McpState>()->allow_edits = true;
  open_disc();
  EXPECT_EQ(tool("emulator_connect", R"({"port":)" + port() + "}"),
            std::pair(R"({"chunk":39,"launched":false,"lua":true,"port":)" + port() + R"(,"running":true})", false));

  // Nothing changed: nothing is sent.
  const std::size_t asked = fake_.requests().size();
  EXPECT_EQ(tool("emulator_push", "{}"), std::pair(std::string("The project has no changed files. (NOTHING_TO_PUSH)"), true));
  ASSERT_EQ(call("project_create", R"({"name":"Demo","parent":)" + testing::json_quoted((home_ / "p").string()) + "}").kind,
            testing::Answer::Kind::Resolve);
  EXPECT_EQ(tool("emulator_push", "{}"), std::pair(std::string("The project has no changed files. (NOTHING_TO_PUSH)"), true));
  EXPECT_EQ(fake_.requests().size(), asked);

  // Every changed file by default, and the game walks in again.
  auto& files = *app_->states.find<state::AppState>();
  // The staged bytes fill one sector of 2048, yet the push is expected to cover three: 3 * 2048 =
  // 6144, the size checked in patches().
  ASSERT_TRUE(project::stage_project_file(files, files.lock_edits(), "npc/7", core::Bytes(2048, 0x77), "editor"));
  // Taken from the disc's own file table, so the reply and the recorded patch are both held to the
  // file's real place.
  const std::uint32_t npc = disc_.game_files.at("npc/7").lba;
  auto [pushed, failed] = tool("emulator_push", "{}");
  EXPECT_FALSE(failed) << pushed;
  // The time in ms differs from run to run, so the text before and after it is checked instead of
  // the whole reply.
  EXPECT_TRUE(pushed.starts_with(R"({"ms":)")) << pushed;
  EXPECT_TRUE(pushed.ends_with(R"(,"pushed":[{"id":"npc/7","lba":)" + std::to_string(npc) +
                               R"(,"sectors":3,"staged":true}],"reloaded":39,"skipped":[]})"))
      << pushed;
  EXPECT_EQ(patches(), (std::vector<std::pair<std::uint32_t, std::size_t>>{{npc, 6144}}));
  {
    // The game's record is read under its mutex, and the block ends the lock before the next tool
    // call.
    const std::lock_guard lock(game_.mutex);
    ASSERT_FALSE(game_.warps.empty());
    // The push was given no reload, so this warp shows the default of true. Chunk 39 is the one
    // emulator_connect reported.
    EXPECT_TRUE(game_.warps.back().ends_with("&chunk=39&reload=")) << game_.warps.back();
  }

  // The warp answers its body's record.
  auto [warped, warp_failed] = tool("emulator_warp", R"({"chunk":39})");
  EXPECT_FALSE(warp_failed) << warped;
  // No coordinates were given, so at is null.
  EXPECT_EQ(warped, R"({"arrived":true,"at":null,"chunk":39})");

  // The screenshot is the emulator's bytes as a picture with its caption.
  {
    const std::lock_guard lock(game_.mutex);
    // Six bytes make eight base64 characters without padding: 89 50 4E gives iVBO and 47 0D 0A
    // gives Rw0K, the data expected below.
    game_.still = std::string("\x89PNG\r\n", 6);
  }
  EXPECT_EQ(tool("emulator_screenshot", "null"),
            std::pair(std::string("image image/png iVBORw0K | The emulator's current frame."), false));

  // A Redux the user started stays attached after a stop.
  EXPECT_EQ(tool("emulator_stop", "{}"), std::pair(std::string(R"({"stopped":true})"), false));
  EXPECT_EQ(take_events(), std::vector<std::string>{"emu://changed null"});
  // A screenshot that still succeeds is the proof that the stop left the connection in place.
  EXPECT_FALSE(tool("emulator_screenshot", "{}").second);
}

#ifdef TW_FAKE_REDUX_PROGRAM

class EmuToolLaunches : public testing::EmuLaunchFixture {
 protected:
  std::pair<std::string, bool> tool(std::string_view name, std::string_view arguments) {
    return call_emu_tool(*app_, name, arguments);
  }
  // The image and window of the launch the reply tells.
  static std::string launched(const std::string& reply) {
    // A reply that isn't JSON, or has no launched record, is returned as it is, so a failed
    // comparison prints what the tool really said.
    auto v = json::parse(reply);
    if (!v || v->find("launched") == nullptr) return reply;
    const json::Value& l = *v->find("launched");
    return json::to_text(*l.find("image")) + " headless " + json::to_text(*l.find("headless")) + " state " +
           json::to_text(*v->find("state"));
  }
};

// Without a base the newest build whose image is still there is launched,
// with no boot state whatever the agent asks; a given build is launched as
// it is.
TEST_F(EmuToolLaunches, TheNewestBuildWithItsImageOrTheGivenOne) {
  choose_emulator();
  open_project();
  const auto one = add_build(1);
  const auto two = add_build(2);
  const auto three = add_build(3);
  // Only the image file goes; the record of build 3 stays. The tool has to pass over it for its
  // missing image and take build 2.
  std::filesystem::remove(three / "game.bin");
  const auto cue = [](const std::filesystem::path& dir) { return testing::json_quoted((dir / "game.cue").string()); };

  // The boot state is asked for, but no base is mounted, so the reply's state must be null.
  auto [reply, failed] = tool("emulator_launch", R"({"bootState":true})");
  ASSERT_FALSE(failed) << reply;
  EXPECT_EQ(launched(reply), cue(two) + " headless false state null");
  EXPECT_EQ(take_events(), std::vector<std::string>{"emu://changed null"});

  // Build 1 is launched although build 2 is newer and has its image: a given number bypasses the
  // search.
  std::tie(reply, failed) = tool("emulator_launch", R"({"build":1,"headless":true})");
  ASSERT_FALSE(failed) << reply;
  EXPECT_EQ(launched(reply), cue(one) + " headless true state null");
  // Empties the collected events, so that the check after the stop sees the stop's own event
  // alone.
  take_events();

  EXPECT_EQ(tool("emulator_stop", "{}"), std::pair(std::string(R"({"stopped":true})"), false));
  // Unlike an emulator that was merely attached, a launched one is gone after the stop, so the
  // launcher has no port left.
  EXPECT_EQ(redux::launched_port(launcher()), std::nullopt);
  EXPECT_EQ(take_events(), std::vector<std::string>{"emu://changed null"});

  // A missing build reaches the launch, which names it; without any image
  // nothing is launched.
  EXPECT_EQ(tool("emulator_launch", R"({"build":7})"),
            std::pair(std::string("The project has no build #7. (BUILD_NOT_FOUND)"), true));
  // Drops whatever the failed launch left behind; otherwise the final check for no events could
  // not be trusted to speak of the last call.
  take_events();
  // Build 3 lost its image above, so removing these two leaves three records and no image to
  // launch.
  std::filesystem::remove(one / "game.bin");
  std::filesystem::remove(two / "game.bin");
  EXPECT_EQ(tool("emulator_launch", "{}"),
            std::pair(std::string("This project isn't on a base and has no built image yet: run build_image first. "
                                  "(BUILD_NO_IMAGE)"),
                      true));
  // The refusal came while choosing the image, before the launch, so nothing was announced.
  EXPECT_TRUE(take_events().empty());
}

#endif

}  // namespace
}  // namespace tw::editor::commands
