/*
 * Pins the reference texts from three sides: the composed script language text, the first and last
 * lines of the fixed ones, and the replies of the whole tool call. The first two read the strings
 * directly, while the last goes through run_tool and so sees the escaped JSON of a reply. A change
 * to a text's opening or ending, or to the number of statements, has to be matched here.
 */
#include "editor/mcp/reference.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "editor/mcp/call.hpp"
#include "editor/mcp/test_fixture.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// A final newline gives no extra empty line: a text with one and the same text without it yield
// equal lists. That's why the fixed texts are checked for a trailing newline separately.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::string line;
  std::istringstream in{std::string(text)};
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

TEST(ReferenceTexts, ScriptLanguageIsComposedFromTheInstructionTable) {
  const std::string text = script_dsl_reference();
  auto lines = lines_of(text);
  auto at = std::find(lines.begin(), lines.end(), "Statements (opcode: name operands):");
  ASSERT_NE(at, lines.end());
  std::vector<std::string> statements;
  // The blank line that the closing notes begin with ends the list; without it the notes would be
  // counted as statements.
  for (auto it = at + 1; it != lines.end() && !it->empty(); ++it) statements.push_back(*it);
  // Opcodes 00 to 4A make 75, and the nine left out below bring that to 66.
  ASSERT_EQ(statements.size(), 66u);
  EXPECT_EQ(statements.front(), "  00  end ");
  EXPECT_EQ(statements[1], "  01  say text:text");
  EXPECT_EQ(statements.back(), "  4A  ext sub:u8 a:u16 b:s16");
  for (const char* line : {"  06  inn chunk:chunk/n x:s16 z:s16 f:u8", "  19  warp facing:s16 chunk:chunk/n x:s16 z:s16 flags:u16"}) {
    EXPECT_NE(std::find(statements.begin(), statements.end(), line), statements.end()) << line;
  }
  for (const char* left_out : {"  0A", "  0B", "  0C", "  0D", "  0E", "  0F", "  1D", "  1E", "  3A"}) {
    for (const std::string& s : statements) EXPECT_FALSE(s.starts_with(left_out)) << s;
  }
  EXPECT_TRUE(text.starts_with("Event script DSL (screen 11). One statement per line;"));
  // The last row's own newline plus the one that opens the closing notes make the blank line.
  EXPECT_NE(text.find("b:s16\n\nIf cards (written with `if`): 0A yes,"), std::string::npos);
  EXPECT_TRUE(text.ends_with("and only a project on a Brimvale base may use it."));
}

TEST(ReferenceTexts, FixedTextsAndTopics) {
  struct Case {
    std::string_view text;
    const char* first;
    const char* last;
  };
  const Case cases[] = {
      {kReference_ids, "Ids and coordinates.", "Facing: door facing 0–7 in 45° steps (0 = +z, 2 = +x); actor dir 0–4095 for a full turn."},
      {kReference_text_markup,
       "Dialogue text markup (screen 12, Text & dialogue). Lines are plain ASCII with these codes:",
       "Example: {box:3}Good morning, $A!{nl}Did you sleep well?{wait}{box:3}The Mayor wants to see you."},
      {kReference_house_design,
       "House designs (screen 23, the House workbench). A design is JSON; save_design builds it into the World "
       "editor's library (My houses), place_design stands it in a chunk. Start from a preset (get_design with "
       "preset) or a saved design, change it, check_design until it has no errors, then save.",
       "Budgets: check_design reports polygons, texture tiles and palettes. place_design tries the placement on a "
       "copy of the chunk first and refuses it, with the reason, when the chunk's mesh or texture page can't take "
       "it. The village (chunk 78) is nearly full, so a big house goes in a new area (new_area, then link_door from "
       "the village). A house more than two storeys tall can hide the Knight from the field camera behind it."},
  };
  for (const Case& c : cases) {
    auto lines = lines_of(c.text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), c.first);
    EXPECT_EQ(lines.back(), c.last);
    EXPECT_FALSE(c.text.ends_with('\n'));
  }
}

TEST(ReferenceTexts, TheToolAnswersByTopic) {
  Fixture f;
  auto call = [&](std::string_view args) {
    return json::to_text(run_tool(*f.app, "C", *find_tool("get_reference"), *json::parse(args)));
  };
  std::string ids = call(R"({"topic":"ids"})");
  EXPECT_TRUE(ids.starts_with(R"({"content":[{"text":"{\"text\":\"Ids and coordinates.\\n\\nFiles: )")) << ids.substr(0, 80);
  EXPECT_TRUE(ids.ends_with(R"(\",\"topic\":\"ids\"}","type":"text"}],"isError":false})"));
  // An array gives the fields by position. The newline is escaped once inside the tool's JSON and
  // again when that JSON becomes a string in the reply, hence two backslashes before the n.
  EXPECT_NE(call(R"(["script_dsl"])").find(R"(  01  say text:text\\n)"), std::string::npos);
  // The j delimiter is needed because the text holds a closing bracket followed by a quote, which
  // would end a plain raw string.
  EXPECT_EQ(call(R"({"topic":"IDS"})"),
            R"j({"content":[{"text":"No topic “IDS”: text_markup, script_dsl, ids or house_design. (BAD_ARGUMENTS)",)j"
            R"("type":"text"}],"isError":true})");
  // A missing topic gets a message of its own, not the one for an unknown topic.
  EXPECT_EQ(call("{}"),
            R"j({"content":[{"text":"get_reference needs topic: one of text_markup, script_dsl, ids or house_design. )j"
            R"j((BAD_ARGUMENTS)","type":"text"}],"isError":true})j");
  EXPECT_EQ(f.mcp->activity.lock()->back().summary, "ids");
}

}  // namespace
}  // namespace tw::editor::mcp
