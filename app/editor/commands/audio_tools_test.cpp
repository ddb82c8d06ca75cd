/*
 * Pins down the order in which the audio tools refuse a call when no disc is open: the edits
 * switch first, then the arguments, then the missing disc. One table of calls runs twice, with
 * agent edits allowed and then turned off, and the whole answer text is compared. The list tools
 * must answer alike in both rounds.
 */
#include "editor/commands/audio_tools.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "editor/commands/startup.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"

namespace tw::editor::commands {
namespace {

// The music and sound tools through tools/call with no disc open: the list
// tools take any arguments, the removals read theirs first, and the removals
// wait for agent edits to be on.
TEST(AudioTools, ArgumentsAndRefusalsWithoutADisc) {
  const auto app = make_app({});
  auto& agents = *app->states.find<mcp::McpState>();
  // Pastes `arguments` in as raw JSON, so a case can send null, an array or a bare string. A
  // refusal also comes back as a result with text content, which is why the answer is dereferenced
  // without a check.
  const auto said = [&](std::string_view name, std::string_view arguments) {
    auto params = core::json::parse(R"({"name":")" + std::string(name) + R"(","arguments":)" +
                                    std::string(arguments) + "}");
    EXPECT_TRUE(params) << arguments;
    const core::json::Value result = *mcp::call_tool(*app, "test", *params);
    return *(*result.find("content")->as_array())[0].find("text")->as_string();
  };
  struct Case {
    std::string_view tool, arguments, edits_on, edits_off;
  };
  const std::string no_disc = "No disc is open. (NO_DISC)";
  const std::string off =
      "The user turned off agent edits in Tarnwick (Settings \u2192 AI agents \u2192 Let agents change the project). "
      "Reading still works; ask them to turn it on. (AGENT_EDITS_OFF)";
  // 256 is one above the largest u8, so reading fails. The unknown key `note` is ignored: that
  // call gets as far as the disc check.
  const Case cases[] = {
      {"list_music", "null", no_disc, no_disc},
      {"list_music", R"([1,"x"])", no_disc, no_disc},
      {"list_sounds", R"("anything")", no_disc, no_disc},
      {"remove_music", "null", "missing field `bgm` (BAD_ARGUMENTS)", off},
      {"remove_music", R"({"bgm":"3","cue":1})", R"(invalid type: string "3", expected u8 (BAD_ARGUMENTS))", off},
      {"remove_music", R"({"bgm":256,"cue":1})", "invalid value: integer `256`, expected u8 (BAD_ARGUMENTS)", off},
      {"remove_music", "[3]", "invalid length 1, expected struct A with 2 elements (BAD_ARGUMENTS)", off},
      {"remove_music", R"({"bgm":3,"cue":1,"note":"x"})", no_disc, off},
      {"remove_sound", R"({"bank":"bgm/1","cue":1})", no_disc, off},
      {"remove_sound", R"({"bank":1,"cue":1})", "invalid type: integer `1`, expected a string (BAD_ARGUMENTS)", off},
  };
  for (bool allow : {true, false}) {
    agents.allow_edits = allow;
    for (const Case& c : cases) {
      EXPECT_EQ(said(c.tool, c.arguments), allow ? c.edits_on : c.edits_off) << c.tool << " " << c.arguments;
    }
  }
}

}  // namespace
}  // namespace tw::editor::commands
