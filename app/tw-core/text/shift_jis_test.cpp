/*
 * Tests decode_wide_char first on hand-picked pairs, then against a JavaScript decoder run under
 * node for all 32768 pairs whose lead is 0x80 or above. The script goes into a temporary directory
 * and its output comes back through a pipe. Both sides walk lead first and trail second, so a
 * line's position alone says which pair it answers.
 */
#include "tw-core/text/shift_jis.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::text {
namespace {

TEST(DecodeWideChar, KnownCharacters) {
  EXPECT_EQ(decode_wide_char(0x81, 0x40), U'\u3000');
  EXPECT_EQ(decode_wide_char(0x82, 0xA0), U'\u3042');
  // Pointer (0x88 - 0x81) * 188 + 0x9F - 0x41 = 1410, looked up in the index.
  EXPECT_EQ(decode_wide_char(0x88, 0x9F), U'\u4E9C');
  EXPECT_EQ(decode_wide_char(0xF0, 0x40), U'\uE000');  // user-defined rows
  // The last user-defined pointer: (0xF9 - 0xC1) * 188 + 0xFC - 0x41 = 10715, which is 1879
  // (0x757) past the first one, 8836.
  EXPECT_EQ(decode_wide_char(0xF9, 0xFC), U'\uE757');
  EXPECT_EQ(decode_wide_char(0x81, 0x7F), std::nullopt);  // no such trail byte
  EXPECT_EQ(decode_wide_char(0x85, 0x40), std::nullopt);  // a hole in the index
  EXPECT_EQ(decode_wide_char(0xA1, 0x40), std::nullopt);  // half-width: two characters
  EXPECT_EQ(decode_wide_char(0x80, 0x41), std::nullopt);
  EXPECT_EQ(decode_wide_char(0xFD, 0x40), std::nullopt);
}

bool node_available() { return std::system("node --version >/dev/null 2>&1") == 0; }

// Every high lead byte with every trail byte, decoded by the text-encoding
// package's own decoder under node: one line per pair, the code point in hex
// or "-" when the pair gives no single character of U+0080 or above.
TEST(DecodeWideChar, MatchesThePackageDecoderOnEveryPair) {
  if (!node_available()) {
    // Under CI a missing node is a failure, since a skip there would drop the whole comparison
    // unnoticed.
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string_view(ci) == "true") {
      FAIL() << "node is needed for this check";
    }
    GTEST_SKIP() << "node is not installed";
  }
  const std::string encoding_js = TW_TEXT_ENCODING_JS;
  ASSERT_TRUE(std::filesystem::exists(encoding_js)) << encoding_js;
  testing::TempDir dir;
  const auto script = dir.path() / "pairs.js";
  std::ofstream(script) << R"(
const { TextDecoder } = require(process.argv[2]);
const out = [];
for (let lead = 0x80; lead <= 0xff; lead++) {
  for (let trail = 0; trail <= 0xff; trail++) {
    let r = "-";
    try {
      const d = new TextDecoder("shift_jis", { fatal: true, ignoreBOM: true });
      const cps = [...d.decode(new Uint8Array([lead, trail]))];
      if (cps.length === 1 && cps[0].codePointAt(0) >= 128) r = cps[0].codePointAt(0).toString(16);
    } catch (e) {}
    out.push(r);
  }
}
process.stdout.write(out.join("\n") + "\n");
)";
  const std::string cmd = "node \"" + script.string() + "\" \"" + encoding_js + "\"";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buf[65536];
  while (std::size_t n = fread(buf, 1, sizeof buf, pipe)) output.append(buf, n);
  // The pipe has been read to its end by now, so node can't block on a full pipe while pclose
  // waits for it.
  ASSERT_EQ(pclose(pipe), 0) << output.substr(0, 500);
  std::istringstream lines(output);
  std::string line;
  int pairs = 0;
  int characters = 0;
  for (int lead = 0x80; lead <= 0xFF; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      // Output that is too short stops here, and the message gives the number of pairs already
      // matched.
      ASSERT_TRUE(std::getline(lines, line)) << pairs;
      const auto mine = decode_wide_char(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail));
      const std::optional<char32_t> theirs =
          line == "-" ? std::nullopt : std::optional<char32_t>(static_cast<char32_t>(std::stoul(line, nullptr, 16)));
      ASSERT_EQ(mine, theirs) << std::hex << lead << " " << trail;
      ++pairs;
      characters += mine.has_value();
    }
  }
  EXPECT_EQ(pairs, 32768);
  // Guards against an empty agreement, where both decoders answer "none" for nearly every pair.
  EXPECT_GT(characters, 7000);
}

}  // namespace
}  // namespace tw::core::text
