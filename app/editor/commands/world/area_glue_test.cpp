// The area edit commands as the pages call them: the arguments read from the
// call's JSON by the table's types, a bad one (or a name the command doesn't
// take, or a required one left out) refused naming its key before any body
// runs, and NO_DISC before anything else.

#include <gtest/gtest.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/common/errors.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"

namespace tw::editor::commands {
namespace {

TEST(AreaEditGlue, ArgumentsAreReadByTheirTypes) {
  const shell::CommandHandler handler = make_command_handler(make_app({}));
  const std::string no_disc = dispatch::testing::error_json(kNoDisc.code, kNoDisc.message);
  struct Case {
    const char* command;
    const char* args;
    const char* refused_key;  // none: the body ran and answered NO_DISC
  };
  const Case cases[] = {
      {"edits_place_stage", R"({"pack":12,"writes":[]})", nullptr},
      {"edits_place_stage", R"({"pack":70000,"writes":[]})", "pack"},
      {"edits_place_stage", R"({"pack":-1,"writes":[]})", "pack"},
      {"edits_place_stage", R"({"pack":1.5,"writes":[]})", "pack"},
      // Null rungs put the reference ladder back: the key must be given.
      {"edits_ladder_stage", R"({"pack":12,"slot":2})", "rungs"},
      {"edits_ladder_stage", R"({"pack":12,"slot":2,"rungs":null})", nullptr},
      {"edits_ladder_stage", R"({"pack":12})", "slot"},
      {"edits_trigger_stage", R"({"pack":12,"writes":[]})", nullptr},
      {"edits_trigger_stage", R"({"pack":12,"writes":[],"places":null})", nullptr},
      {"edits_trigger_stage", R"({"pack":65536,"writes":[]})", "pack"},
      {"edits_spot_add", R"({"chunk":2,"col":1,"row":1,"dir":0,"preset":{"kind":"bed"},"flags":[5,5]})", nullptr},
      {"edits_spot_add", R"({"chunk":2,"col":1,"row":1,"dir":0,"preset":{"kind":"bed"},"flags":null})", nullptr},
      {"edits_spot_add", R"({"chunk":2,"col":1,"row":1,"dir":4096.5,"preset":{"kind":"bed"}})", "dir"},
      {"edits_spot_add", R"({"chunk":2,"col":1,"row":1,"dir":0,"preset":{"kind":"door"}})", "preset"},
      {"edits_spot_add", R"({"chunk":2,"col":1,"row":1,"dir":0,"preset":{"kind":"bed"},"flags":[70000]})", "flags"},
      {"blank_apply", R"({"scope":{"kind":"game"},"options":[true,true,true,true,true],"starter":true})", nullptr},
      {"blank_apply",
       R"({"scope":{"kind":"pack","pack":12},"options":[true,true,true,true,true],"starter":false,)"
       R"("emptyCatalogue":null})",
       nullptr},
      {"blank_apply", R"({"scope":{"kind":"game"},"options":[true,true,true,true,true]})", "starter"},
      {"blank_apply", R"({"scope":{"kind":"pack"},"options":[true,true,true,true,true],"starter":true})", "scope"},
      {"blank_restore", R"({"scope":{"kind":"chunk","chunk":326}})", nullptr},
      {"blank_status", R"({})", nullptr},
      {"blank_status", R"({"anything":[1,2]})", "anything"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    const dispatch::testing::Answer a = testing::call_command(handler, c.command, c.args);
    if (c.refused_key == nullptr) {
      EXPECT_EQ(a.kind, dispatch::testing::Answer::Kind::Reject);
      EXPECT_EQ(a.text, no_disc);
    } else {
      EXPECT_NE(a.kind, dispatch::testing::Answer::Kind::Resolve);
      EXPECT_NE(a.text.find(c.refused_key), std::string::npos) << a.text;
      EXPECT_NE(a.text.find(c.command), std::string::npos) << a.text;
    }
  }
}

}  // namespace
}  // namespace tw::editor::commands
