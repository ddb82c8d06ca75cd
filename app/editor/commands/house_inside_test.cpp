/*
 * Sends the inside catalogue and room template commands through the full command handler and
 * checks their JSON answers. The fixture builds a new app for each test under a temporary home,
 * and `call` folds answers and refusals into one string.
 */
#include "editor/commands/house_inside.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/commands/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;

class HouseInsideCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before make_app, so that paths the app takes from these variables fall inside the
    // temporary directory. setenv changes the whole process, not just this test.
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    handler = make_command_handler(make_app({}));
  }
  // The answer's text; a refusal as "ERR " and its JSON.
  std::string call(const std::string& command, std::string args) {
    const Answer a = testing::call_command(handler, command, std::move(args));
    return (a.kind == Answer::Kind::Resolve ? "" : "ERR ") + a.text;
  }
  core::testing::TempDir temp;
  shell::CommandHandler handler;
};

constexpr const char* kDesign =
    R"({"name":"H","storeys":1,"wings":[{"at":[0,0],"length":2,"along":"x"}],)"
    R"("walls":[{"storey":0,"at":[0,0],"side":"south","kind":"door"}],"inside":{"scale":150}})";

TEST_F(HouseInsideCommands, CatalogueAndTemplates) {
  EXPECT_EQ(call("house_inside_catalogue", "{}"), core::house::write_inside_catalogue_json());

  // Left without its closing brace: each request appends a tail that names the template and closes
  // the object.
  const std::string args = std::string(R"({"design":)") + kDesign + R"(,"storey":0,"key":[0,0],"flags":[26])";
  const std::string bedroom = call("house_room_template", args + R"(,"template":"bedroom"})");
  ASSERT_EQ(bedroom.rfind("ERR", 0), std::string::npos) << bedroom;
  EXPECT_NE(bedroom.find(R"("item":"bed-quilt")"), std::string::npos) << bedroom;
  EXPECT_NE(bedroom.find(R"("left":)"), std::string::npos);

  const struct {
    const char* tail;
    const char* code;
    const char* message;
  } refusals[] = {
      {R"(,"template":"attic"})", "ROOM_TEMPLATE", "No template attic."},
      {R"(,"template":"bedroom"})", "ROOM_UNKNOWN", "That room isn't in the design any more."},
  };
  for (const auto& r : refusals) {
    // Each refusal has one wrong input. "attic" is asked for in a room that exists, while the
    // unknown room uses the valid "bedroom" with key [9,9], far from the only wing, which starts
    // at [0,0] with length 2.
    const std::string a = std::string(r.code) == "ROOM_UNKNOWN"
                              ? std::string(R"({"design":)") + kDesign + R"(,"storey":0,"key":[9,9],"flags":[])" + r.tail
                              : args + r.tail;
    const std::string answer = call("house_room_template", a);
    EXPECT_NE(answer.find(r.code), std::string::npos) << answer;
    EXPECT_NE(answer.find(r.message), std::string::npos) << answer;
  }
}

}  // namespace
}  // namespace tw::editor::commands
