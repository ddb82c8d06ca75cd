/*
 * Checks the helpers that tool bodies share: percent encoding, reading arguments into a record,
 * and the project summary. The encoder is compared with a table, with itself over the whole byte
 * range, and with Node's encoder when that is installed. The small record types stand for a tool's
 * arguments, one with a required field and one with an optional field.
 */
#include "editor/mcp/replies.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::mcp {
namespace {

struct IdArgs {
  std::string id;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<IdArgs>("IdArgs", field("id", &IdArgs::id));
  }
};

struct KindArgs {
  std::optional<std::string> kind;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<KindArgs>("KindArgs", field("kind", &KindArgs::kind));
  }
};

// Only for text known to be JSON, since the result is dereferenced without a check.
json::Value parse_reply(std::string_view text) { return *json::parse(text); }

TEST(ToolReplies, PercentEncoding) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"Doze town", "Doze%20town"},
      {"a/b?c=d&e", "a%2Fb%3Fc%3Dd%26e"},
      {"\xc3\xbc", "%C3%BC"},
      {"~*'()!-._", "~*'()!-._"},
      {"AZaz09", "AZaz09"},
      {"#%+\"", "%23%25%2B%22"},
      {"6.11", "6.11"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
  // The length is given because a zero byte would otherwise end the text.
  EXPECT_EQ(percent_encode(std::string_view("\0\x7f", 2)), "%00%7F");
  // Every byte: kept as one character or three, the same as the whole text's encoding.
  std::size_t kept = 0;
  for (int b = 0; b < 256; ++b) {
    const std::string one = percent_encode_byte(static_cast<std::uint8_t>(b));
    EXPECT_EQ(one, percent_encode(std::string(1, static_cast<char>(b)))) << b;
    if (one.size() == 1) ++kept;
    else EXPECT_EQ(one.size(), 3u) << b;
  }
  // Upper case, lower case, digits and the nine marks make 71 bytes kept; the other 185 take three
  // characters each.
  EXPECT_EQ(kept, 26u + 26u + 10u + 9u);
}

// Node's encodeURIComponent, the page side's own encoder, reads every ASCII
// character and a few longer UTF-8 sequences the same way.
TEST(ToolReplies, PercentEncodingAgreesWithTheBrowsersEncoder) {
  namespace ct = tw::core::testing;
  if (ct::run_program_quietly({"/usr/bin/env", "node", "--version"}) != 0) GTEST_SKIP() << "node is not installed";
  std::string text;
  // Starts at 1, so the zero byte is left to the test above.
  for (int c = 1; c < 128; ++c) text += static_cast<char>(c);
  text += "\xc3\xa9 \xc3\x89 \xe2\x82\xac \xf0\x9f\x98\x80 Doze town/\xe2\x80\x93";
  ct::TempDir dir;
  {
    // The temporary stream closes at the end of the statement, so the bytes are on disk before
    // node reads them.
    std::ofstream(dir / "in.txt", std::ios::binary) << text;
  }
  // With -e there is no script path in argv, so the first extra argument is argv[1].
  const std::string script =
      "const fs = require('fs'); fs.writeFileSync(process.argv[2], encodeURIComponent(fs.readFileSync(process.argv[1], "
      "'utf8')));";
  ASSERT_EQ(ct::run_program_quietly({"/usr/bin/env", "node", "-e", script, (dir / "in.txt").string(),
                                     (dir / "out.txt").string()}),
            0);
  EXPECT_EQ(percent_encode(text), ct::file_text(dir / "out.txt"));
}

TEST(ToolReplies, ArgumentsFitTheRecordOrAnswerBadArguments) {
  EXPECT_EQ(read_arguments<IdArgs>(parse_reply(R"({"id":"npc/7","other":1})"))->id, "npc/7");
  EXPECT_EQ(read_arguments<IdArgs>(parse_reply(R"(["npc/7"])"))->id, "npc/7");
  EXPECT_FALSE(read_arguments<KindArgs>(parse_reply("{}"))->kind.has_value());
  EXPECT_FALSE(read_arguments<KindArgs>(parse_reply(R"({"kind":null})"))->kind.has_value());
  // None fits a record with one required string: "[]" has too few values and ["a","b"] too many,
  // and null does not count as a string.
  for (const char* bad : {"{}", "[]", R"(["a","b"])", R"({"id":null})", R"({"id":5})", "5", R"("npc/7")", "true"}) {
    auto r = read_arguments<IdArgs>(parse_reply(bad));
    ASSERT_FALSE(r.has_value()) << bad;
    EXPECT_EQ(r.error().code, "BAD_ARGUMENTS") << bad;
    EXPECT_FALSE(r.error().message.empty()) << bad;
  }
  // No ToolCallScope is alive here, so the message is the reader's own sentence.
  EXPECT_EQ(read_arguments<IdArgs>(parse_reply("{}")).error().message, "missing field `id`");
  EXPECT_EQ(read_arguments<KindArgs>(parse_reply(R"({"kind":3})")).error().code, "BAD_ARGUMENTS");
}

TEST(ToolReplies, ProjectSummary) {
  EXPECT_TRUE(project_summary_json(std::nullopt).is_null());
  core::project::ProjectSummary s;
  s.name = "Hard mode";
  s.path = "/p/hard";
  // Set to show that the id does not reach the reply.
  s.id = "ignored";
  s.changed_files = 3;
  EXPECT_EQ(json::to_text(project_summary_json(s)),
            R"({"changedFiles":3,"name":"Hard mode","path":"/p/hard","snapshots":[]})");
  // Of the five snapshot values only the name and the creation time may appear.
  s.snapshots.push_back({"f.json", "Before", "named", "2026-01-02T03:04:05Z", 7});
  EXPECT_EQ(json::to_text(project_summary_json(s)),
            R"({"changedFiles":3,"name":"Hard mode","path":"/p/hard",)"
            R"("snapshots":[{"created":"2026-01-02T03:04:05Z","name":"Before"}]})");
}

}  // namespace
}  // namespace tw::editor::mcp
