/*
 * Checks that markup encodes to the expected bytes, that refused markup gives the exact code and
 * message, and that decoding and encoding undo each other. Two tables hold hand-picked spellings.
 * The random test joins units from append_unit, which yields only forms that survive the round
 * trip, and the last test shows which stored bytes come back changed. The round trips go through
 * decode_game_text with its wide flag off.
 */
#include "tw-core/text/markup.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tw-core/text/game_text.hpp"

namespace tw::core::text {
namespace {

// Each tail starts at the closing quote. Its braces are single because it is compared with the
// finished message, not used as a format string.
const std::string kBadCodeTail = "\u201D is not a control code (use {box:n}, {wait}, {nl} or {XX}).";
const std::string kBadCharTail = "\u201D has no glyph in the dialogue font; use printable ASCII or a font-mapped character.";

TEST(EncodeGameText, Accepted) {
  struct Case {
    std::string markup;
    Bytes bytes;
  };
  // Several spellings may give one code: {box:3}, {box:+3} and {box:003} encode to the same three
  // bytes. {81}{00} passes although it holds a zero, since a high byte takes the next byte into
  // its unit.
  const std::vector<Case> cases = {
      {"", {}},
      {"{box:3}", {0x05, 0x03, 0x00}},
      {"{brk:3}", {0x04, 0x05, 0x03, 0x00}},
      {"{brk}", {0x04}},
      {"{wait}", {0x06}},
      {"{nl}", {0x07}},
      {"{0a}", {0x0A}},
      {"{0A}", {0x0A}},
      {"{box:+3}", {0x05, 0x03, 0x00}},
      {"{box:003}", {0x05, 0x03, 0x00}},
      {"{box:255}", {0x05, 0xFF, 0x00}},
      {"{box:0}", {0x05, 0x00, 0x00}},
      {"{81}{00}", {0x81, 0x00}},
      {"#12", {'#', '1', '2'}},
      {"$a$I", {'$', 'a', '$', 'I'}},
      {"~5", {'~', '5'}},
      {"#007~05$C", {'#', '0', '0', '7', '~', '0', '5', '$', 'C'}},
      {"a}b", {'a', '}', 'b'}},
      {"Hi{nl}there", {'H', 'i', 0x07, 't', 'h', 'e', 'r', 'e'}},
  };
  for (const auto& c : cases) {
    auto bytes = encode_game_text(c.markup);
    ASSERT_TRUE(bytes.has_value()) << c.markup << ": " << bytes.error().message;
    EXPECT_EQ(*bytes, c.bytes) << c.markup;
  }
  EXPECT_EQ(parse_text_markup("{box:+3}").value(), (Toks{tok::Box{3}}));
  EXPECT_EQ(parse_text_markup("A{wait}B").value(), (Toks{tok::Text{"A"}, tok::Wait{}, tok::Text{"B"}}));
  EXPECT_TRUE(parse_text_markup("").value().empty());
}

// A row with an empty code is markup that must be accepted. Those rows follow the 00 rows to mark
// where refusal begins: {05} passes, {05}{00} does not.
TEST(EncodeGameText, Refused) {
  struct Case {
    std::string markup;
    std::string code;
    std::string message;
  };
  auto bad_code = [&](std::string quoted) { return "\u201C" + quoted + kBadCodeTail; };
  auto bad_char = [&](std::string quoted) { return "\u201C" + quoted + kBadCharTail; };
  const std::vector<Case> cases = {
      {"{box:-3}", "TEXT_BAD_CODE", bad_code("{box:-3}")},
      {"{box:256}", "TEXT_BAD_CODE", bad_code("{box:256}")},
      {"{box:}", "TEXT_BAD_CODE", bad_code("{box:}")},
      {"{brk:}", "TEXT_BAD_CODE", bad_code("{brk:}")},
      {"{box:3 }", "TEXT_BAD_CODE", bad_code("{box:3 }")},
      {"{box:+}", "TEXT_BAD_CODE", bad_code("{box:+}")},
      {"{NL}", "TEXT_BAD_CODE", bad_code("{NL}")},
      {"{WAIT}", "TEXT_BAD_CODE", bad_code("{WAIT}")},
      {"{BRK}", "TEXT_BAD_CODE", bad_code("{BRK}")},
      {"{}", "TEXT_BAD_CODE", bad_code("{}")},
      {"{x}", "TEXT_BAD_CODE", bad_code("{x}")},
      {"{0g}", "TEXT_BAD_CODE", bad_code("{0g}")},
      {"ok {box:3", "TEXT_BAD_CODE", bad_code("{box:3")},
      {"a{b{c}d", "TEXT_BAD_CODE", bad_code("{b{c}")},
      {"caf\u00E9", "TEXT_BAD_CHAR", bad_char("\u00E9")},
      {"a\tb", "TEXT_BAD_CHAR", bad_char("\t")},
      {"a\nb", "TEXT_BAD_CHAR", bad_char("\n")},
      {"\u3042", "TEXT_BAD_CHAR", bad_char("\u3042")},
      {"{00}", "TEXT_NUL", "A {00} byte would end the line early."},
      {"A{00}B", "TEXT_NUL", "A {00} byte would end the line early."},
      {"{05}{00}", "TEXT_NUL", "A {00} byte would end the line early."},  // a box code running past the end
      {"{05}", "", ""},  // no 00 at all: taken as it is
      {"{81}", "", ""},
  };
  for (const auto& c : cases) {
    auto bytes = encode_game_text(c.markup);
    if (c.code.empty()) {
      EXPECT_TRUE(bytes.has_value()) << c.markup;
      continue;
    }
    ASSERT_FALSE(bytes.has_value()) << c.markup;
    EXPECT_EQ(bytes.error().code, c.code) << c.markup;
    EXPECT_EQ(bytes.error().message, c.message) << c.markup;
  }
  EXPECT_EQ(parse_box_number("300", "{box:300}").error().code, "TEXT_BAD_CODE");
  EXPECT_EQ(parse_box_number("0007", "{box:0007}").value(), 7);
}

// One unit of game text that decodes and reads back to the same bytes.
void append_unit(Bytes& out, std::mt19937& rng) {
  // Styles and second bytes range over all values, 00 and 05 included, to show that a byte inside
  // a unit is not read as a code.
  std::uniform_int_distribution<int> any(0, 255);
  switch (std::uniform_int_distribution<int>(0, 9)(rng)) {
    case 0:
      out.insert(out.end(), {0x05, static_cast<std::uint8_t>(any(rng)), 0x00});
      return;
    case 1:
      out.insert(out.end(), {0x04, 0x05, static_cast<std::uint8_t>(any(rng)), 0x00});
      return;
    case 2:
      out.push_back(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(6, 7)(rng)));
      return;
    case 3: {
      // 06 and 07 have a case of their own. A lone 05 would take in the two bytes after it, and a
      // bare 00 would be refused as TEXT_NUL, so neither is in the list.
      const std::uint8_t controls[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0x0A, 0x1F, 0x7F};
      out.push_back(controls[std::uniform_int_distribution<int>(0, 7)(rng)]);
      if (out.back() == 0x04) out.push_back('x');  // a lone 04 never meets a 05
      return;
    }
    case 4:
      out.push_back(static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0x80, 0xFF)(rng)));
      out.push_back(static_cast<std::uint8_t>(any(rng)));
      return;
    case 5: {
      // Real inserts are mixed with near misses. A '#' may meet digits from later units and form
      // an item after all, which still encodes to the same bytes.
      const char* inserts[] = {"$A", "$H", "#123", "~42", "#", "$", "~", "$Z"};
      for (const char* s = inserts[std::uniform_int_distribution<int>(0, 7)(rng)]; *s; ++s) out.push_back(*s);
      return;
    }
    default: {
      std::uint8_t c = 0;
      // '{' is drawn again because decoded text shows it unescaped, and the parser would take it
      // for the start of a code.
      do c = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng));
      while (c == '{');
      out.push_back(c);
    }
  }
}

TEST(EncodeGameText, RoundTripsDecodedMarkup) {
  // The fixed seed lets a failing line come up again on the next run.
  std::mt19937 rng(18);
  for (int line = 0; line < 2000; ++line) {
    Bytes bytes;
    const int units = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int u = 0; u < units; ++u) append_unit(bytes, rng);
    // With the flag off high bytes print as {XX}; a decoded Japanese character would be refused as
    // TEXT_BAD_CHAR on the way back.
    const std::string markup = game_text_markup(decode_game_text(bytes, false));
    auto again = encode_game_text(markup);
    ASSERT_TRUE(again.has_value()) << markup << ": " << again.error().message;
    EXPECT_EQ(*again, bytes) << markup;
    EXPECT_EQ(game_text_markup(decode_game_text(*again, false)), markup);
  }
}

TEST(EncodeGameText, BoxCodesComeBackCanonical) {
  // The last byte of a box code is written as 00, and a 05 at the end gains
  // the two bytes of a full box code.
  const Bytes stored = {0x05, 0x03, 0x09, 'A', 0x04, 0x05, 0x01, 0x07, 0x05};
  // The stored bytes read as {box:3}A{brk:1}{box:0}: the 09 and the 07 that end their codes are
  // not kept in the tokens, and the final 05 has style 0, so nine bytes become eleven.
  auto bytes = encode_game_text(game_text_markup(decode_game_text(stored, false)));
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, (Bytes{0x05, 0x03, 0x00, 'A', 0x04, 0x05, 0x01, 0x00, 0x05, 0x00, 0x00}));
}

}  // namespace
}  // namespace tw::core::text
