/*
 * Checks the decoder, the length scan and the renderings of game text against bytes written out by
 * hand, and the tokens' JSON form both ways. Each row of the decoding table is compared as tokens
 * and again as markup, which tells a decoding fault from a rendering one. Direct calls of
 * decode_game_text pass the wide flag; functions that read it from the process need
 * set_text_wide_chars first, and that setting outlives the test that made it.
 */
#include "tw-core/text/game_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/text/wide_chars.hpp"

namespace tw::core::text {
namespace {

Toks decode(std::vector<std::uint8_t> bytes, bool wide = false) { return decode_game_text(bytes, wide); }
std::string markup(std::vector<std::uint8_t> bytes, bool wide = false) { return game_text_markup(decode(bytes, wide)); }

// The rows sit on the edges of each form: one digit too few ("#12x", "~5"), a letter just past H
// ("$I"), a '$' with nothing after it, and codes cut by the end of the line.
TEST(DecodeGameText, WorkedValues) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    Toks toks;
    std::string markup;
  };
  const std::vector<Case> cases = {
      {{}, {}, ""},
      {{0x05, 0x03, 0x00, 0x48, 0x69}, {tok::Box{3}, tok::Text{"Hi"}}, "{box:3}Hi"},
      {{0x04, 0x05, 0x02, 0x00}, {tok::BoxBreak{2}}, "{brk:2}"},
      {{0x04, 'A'}, {tok::Raw{{0x04}}, tok::Text{"A"}}, "{brk}A"},
      {{'#', '1', '2', 'x'}, {tok::Text{"#12x"}}, "#12x"},
      {{'#', '0', '0', '7'}, {tok::Item{7}}, "#007"},
      {{'$', 'I'}, {tok::Text{"$I"}}, "$I"},
      {{'a', '$'}, {tok::Text{"a$"}}, "a$"},
      {{'$', 'A', '$', 'H'}, {tok::Name{'A'}, tok::Name{'H'}}, "$A$H"},
      {{'~', '5'}, {tok::Text{"~5"}}, "~5"},
      {{'~', '0', '5'}, {tok::Toy{5}}, "~05"},
      {{0x81, 0x40}, {tok::Raw{{0x81, 0x40}}}, "{81}{40}"},
      {{'A', 0x81}, {tok::Text{"A"}, tok::Raw{{0x81}}}, "A{81}"},
      {{0x41, 0x06, 0x42}, {tok::Text{"A"}, tok::Wait{}, tok::Text{"B"}}, "A{wait}B"},
      {{0x07, 0x01, 0x1F, 0x7F, 0x00}, {tok::Nl{}, tok::Raw{{1}}, tok::Raw{{0x1F}}, tok::Raw{{0x7F}}, tok::Raw{{0}}},
       "{nl}{01}{1F}{7F}{00}"},
      // A box code at the very end reads its style as 0; a cut box break ends the walk.
      {{'A', 0x05}, {tok::Text{"A"}, tok::Box{0}}, "A{box:0}"},
      {{0x05, 0x09}, {tok::Box{9}}, "{box:9}"},
      {{0x04, 0x05, 0x03}, {tok::BoxBreak{3}}, "{brk:3}"},
      {{0x04, 0x05}, {tok::Raw{{0x04}}, tok::Box{0}}, "{brk}{box:0}"},
      {{'{', '}'}, {tok::Text{"{}"}}, "{}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.toks) << c.markup;
    EXPECT_EQ(markup(c.bytes), c.markup);
  }
}

TEST(DecodeGameText, WideCharactersOnlyWithTheFlag) {
  const std::vector<std::uint8_t> bytes = {'A', 0x82, 0xA0, 0x81, 0x40, 'B', 0x85, 0x40};
  // あ (82 A0) and the ideographic space (81 40) join the run; 85 40 has no character.
  EXPECT_EQ(decode(bytes, true), (Toks{tok::Text{"A\u3042\u3000B"}, tok::Raw{{0x85, 0x40}}}));
  // With the flag off each pair gets a Raw token of its own, and these split the text around them,
  // so "A" and "B" no longer share a run.
  EXPECT_EQ(decode(bytes, false),
            (Toks{tok::Text{"A"}, tok::Raw{{0x82, 0xA0}}, tok::Raw{{0x81, 0x40}}, tok::Text{"B"}, tok::Raw{{0x85, 0x40}}}));
  EXPECT_EQ(game_text_plain(decode({0x81, 0x40}, false)), "");
  // A lone high byte at the end stays raw even with the flag.
  EXPECT_EQ(decode({0x82}, true), (Toks{tok::Raw{{0x82}}}));
}

// Lengths count from `start` and leave out the end byte. In 05 00 00 41 00 the box code covers the
// first two zeros, so the line ends at index 4; in 04 00 05 the lone 04 is one byte and the 00
// after it ends the line.
TEST(GameTextLength, UnitScan) {
  struct Case {
    std::vector<std::uint8_t> buffer;
    std::size_t start;
    std::size_t length;
  };
  const Case cases[] = {
      {{0x05, 0x00, 0x00, 0x41, 0x00}, 0, 4},
      {{0x41, 0x42, 0x00, 0x43}, 0, 2},
      {{0x41, 0x42, 0x00, 0x43}, 3, 1},
      {{0x41, 0x42}, 2, 0},
      {{0x41, 0x42}, 99, 0},
      {{0x04, 0x05, 0x00, 0x00, 0x41, 0x00}, 0, 5},
      {{0x04, 0x00, 0x05}, 0, 1},
      {{0x81, 0x00, 0x41, 0x00}, 0, 3},  // a high byte swallows the 00 after it
      {{'#', 0x00}, 0, 1},
      {{0x41, 0x05}, 0, 2},              // never past the buffer
      {{0x41, 0x04, 0x05, 0x01}, 1, 3},
      {{0x81}, 0, 1},
  };
  for (const auto& c : cases) {
    const ByteSpan line = game_text_length(c.buffer, c.start);
    EXPECT_EQ(line.size(), c.length) << c.start;
    // A start past the end also gives an empty line, and then there is no position in the buffer
    // to compare with.
    if (!line.empty()) {
      EXPECT_EQ(line.data(), c.buffer.data() + c.start);
    }
  }
}

TEST(GameTextPlain, PreviewAndLine) {
  // The box leaves nothing in the preview, and the Wait at the end loses the blank on its right to
  // the trim.
  const Toks toks = {tok::Box{3}, tok::Text{"Hello"}, tok::Nl{}, tok::Text{"there"}, tok::Wait{}};
  EXPECT_EQ(game_text_plain(toks), "Hello|there \u00B6");
  EXPECT_EQ(game_text_plain(Toks{tok::Item{7}, tok::Text{" and "}, tok::Toy{5}, tok::Name{'B'}}), "#007 and ~05$B");
  EXPECT_EQ(game_text_plain(Toks{tok::Text{"\u3000 x\t"}}), "x");
  EXPECT_EQ(game_text_plain({}), "");
  EXPECT_EQ(game_text_markup(Toks{tok::Item{7}, tok::Toy{5}, tok::Raw{}}), "#007~05");

  // game_text_plain_line reads the process's flag, so it is set here and not left to whatever an
  // earlier test chose.
  set_text_wide_chars(false);
  const std::vector<std::uint8_t> bytes = {'o', 'n', 'e', ' ', ' ', ' ', 't', 'w', 'o', 0x06, 'x'};
  EXPECT_EQ(game_text_plain_line(bytes), "one two \u00B6 x");
}

TEST(DecodeGameTextAt, UsesTheProcessFlag) {
  const std::vector<std::uint8_t> pool = {'A', 0x00, 0x82, 0xA0, 0x00, 'Z'};
  set_text_wide_chars(true);
  EXPECT_EQ(decode_game_text_at(pool, 2), "\u3042");
  set_text_wide_chars(false);
  EXPECT_EQ(decode_game_text_at(pool, 2), "{82}{A0}");
  EXPECT_EQ(decode_game_text_at(pool, 0), "A");
  EXPECT_EQ(decode_game_text_at(pool, 6), "");
}

TEST(TokJson, EveryVariant) {
  const Toks toks = {tok::Text{"Hi"}, tok::Box{3},   tok::BoxBreak{2}, tok::Wait{},           tok::Nl{},
                     tok::Name{'A'},  tok::Item{12}, tok::Toy{5},      tok::Raw{{0x81, 0x40}}};
  const std::string text = json::to_text(toks);
  EXPECT_EQ(text,
            R"([{"t":"text","v":"Hi"},{"t":"box","v":3},{"t":"boxBreak","v":2},{"t":"wait"},{"t":"nl"},)"
            R"({"t":"name","v":"A"},{"t":"item","v":12},{"t":"toy","v":5},{"t":"raw","v":[129,64]}])");
  EXPECT_EQ(json::from_text<Toks>(text).value(), toks);
  // A style is one byte, so 256 is refused, and tags are matched by case.
  EXPECT_FALSE(json::from_text<Tok>(R"({"t":"box","v":256})").has_value());
  EXPECT_FALSE(json::from_text<Tok>(R"({"t":"Box","v":1})").has_value());
}

}  // namespace
}  // namespace tw::core::text
