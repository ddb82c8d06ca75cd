/*
 * Runs the UTF-8 helpers over tables of inputs with known answers: decoding and lossy replacement,
 * trimming, and the checks on names and free text. Each test walks its table with EXPECT macros,
 * which don't stop at a failure, so one run reports every wrong row. Special characters are
 * written as escaped bytes, which lets the tables hold ill-formed sequences too. The tests share
 * no state and can run in any order.
 */
#include "tw-core/disc/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <string>

namespace tw::core::disc {
namespace {

// Takes the length from the view, not from a terminator, so a zero byte inside the text would
// still count. The cast only changes how the same bytes are read.
ByteSpan span_of(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

// The number of U+FFFD in a row follows maximal_subpart. E2 80 x is a good start cut short, so
// both bytes give one replacement and x survives. In ED A0 80 the second byte is above the 9F
// allowed after ED, so ED is replaced alone, then A0 and 80 as stray bytes: three in all.
TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string_view in;
    bool valid;
    std::string_view lossy;
  };
  // Some literals are split, as in "a\xFF" "b", because a hex escape swallows every hex digit
  // after it, and b would be read as part of the number.
  const Case cases[] = {
      {"plain", true, "plain"},
      {"caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80", true, "caf\xC3\xA9 \xE2\x80\x99 \xF0\x9F\x98\x80"},
      {"a\xFF" "b", false, "a\xEF\xBF\xBD" "b"},
      {"\xC0\xAF", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong: each byte replaced
      {"\xED\xA0\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xE2\x80", false, "\xEF\xBF\xBD"},                       // cut sequence: one replacement
      {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xE2\x80x", false, "\xEF\xBF\xBDx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_valid_utf8(c.in), c.valid) << c.in;
    EXPECT_EQ(utf8_lossy(span_of(c.in)), c.lossy) << c.in;
  }
  // The first kept character is at index 3 and the last at 5, so three characters remain, with the
  // inner space among them.
  EXPECT_EQ(trim_ascii(" \t x y \r\n"), "x y");
  // With nothing but space the search finds no first character, and the function must return
  // before it uses that position in substr.
  EXPECT_EQ(trim_ascii("   "), "");
}

// The scan runs forward once, noting where the first non-space starts and where the latest one
// ends. For the row with U+2003 on both sides of a, those are 3 and 8: a, the inner space and b. A
// stray byte counts as a one-byte non-space, so C2 and A0 at the ends stop the trim.
TEST(Utf8, TrimsUnicodeWhiteSpace) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {" \t x y \r\n", "x y"},
      {"                                ", ""},
      {"\xE3\x80\x80GC\xC2\xA0", "GC"},                 // ideographic and no-break space
      {"\xE2\x80\x83" "a\xE2\x80\x83" "b\xC2\x85", "a\xE2\x80\x83" "b"},  // inner space stays
      {"\xE2\x80\x8B" "x", "\xE2\x80\x8B" "x"},               // a zero-width space is no white space
      {"\xC2" " x \xA0", "\xC2" " x \xA0"},                     // ill-formed bytes are never space
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(trim_unicode_space(in), out) << in;
}

// Problems have a rank: length first, then the first unfit character, then blankness. So the row
// of a million letters is refused at its eleventh character, before its line feed is reached, and
// " \n " is told of the line break although it is all white space.
TEST(Utf8, NameTextProblems) {
  // The texts are std::string so that a row can give its length, which keeps the zero byte in
  // "a\0b"; from the bare literal the text would end at a.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"Old well", std::nullopt},
      {"", "can't be blank"},
      {"   ", "can't be blank"},
      {"\xE3\x80\x80\xC2\xA0", "can't be blank"},  // an ideographic and a no-break space
      {" a ", std::nullopt},
      {"Caf\xC3\xA9 \xE6\x9D\x91 \xF0\x9F\x8F\xA0", std::nullopt},  // letters outside ASCII, an emoji
      {std::string(10, 'a'), std::nullopt},
      {std::string(4, 'a') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", std::nullopt},  // ten characters, 16 bytes
      {std::string(11, 'a'), "is too long: keep it to 10 characters"},
      {std::string(1'000'000, 'a') + '\n', "is too long: keep it to 10 characters"},
      {std::string("a\0b", 3), "can't hold a control character (U+0000)"},
      {"a\tb", "can't hold a control character (U+0009)"},
      {"a\x1B[31m", "can't hold a control character (U+001B)"},
      {"a\x7F", "can't hold a control character (U+007F)"},
      {"a\xC2\x9B", "can't hold a control character (U+009B)"},
      {"one\ntwo", "can't hold a line break (U+000A)"},
      {"one\rtwo", "can't hold a line break (U+000D)"},
      {"one\xE2\x80\xA8two", "can't hold a line break (U+2028)"},
      {"one\xE2\x80\xA9two", "can't hold a line break (U+2029)"},
      {"one\xC2\x85two", "can't hold a line break (U+0085)"},
      {" \n ", "can't hold a line break (U+000A)"},
      {"a\xD8\x9C", "can't hold a text-direction control (U+061C)"},
      {"a\xE2\x80\x8E", "can't hold a text-direction control (U+200E)"},
      {"a\xE2\x80\x8F", "can't hold a text-direction control (U+200F)"},
      {"evil\xE2\x80\xAEgnp", "can't hold a text-direction control (U+202E)"},
      {"a\xE2\x80\xAA", "can't hold a text-direction control (U+202A)"},
      {"a\xE2\x81\xA6", "can't hold a text-direction control (U+2066)"},
      {"a\xE2\x81\xA9", "can't hold a text-direction control (U+2069)"},
      {"a\xFF", "can't hold the byte 0xFF, which is no UTF-8 character"},
      // Nothing that shows is blank; the first such character is named.
      {"\xE2\x80\x8B", "can't be blank: none of it shows (U+200B draws as nothing)"},
      {" \xE2\x81\xA0 \xEF\xBB\xBF", "can't be blank: none of it shows (U+2060 draws as nothing)"},
      {"\xC2\xAD\xCD\x8F", "can't be blank: none of it shows (U+00AD draws as nothing)"},
      {"\xEF\xB8\x8F\xE1\x85\x9F\xEF\xBE\xA0", "can't be blank: none of it shows (U+FE0F draws as nothing)"},
      {"\xE2\xA0\x80", "can't be blank: none of it shows (U+2800 draws as nothing)"},
      {"\xF3\xA0\x80\x81", "can't be blank: none of it shows (U+E0001 draws as nothing)"},
      // A mark with nothing that shows before it has nothing to sit on.
      {"\xCC\x81", "can't be blank: none of it shows (U+0301 is a mark with no letter to sit on)"},
      {"\xCC\x81\xCC\x81\xCC\x81", "can't be blank: none of it shows (U+0301 is a mark with no letter to sit on)"},
      {"\xE2\x80\x8B\xCC\x81", "can't be blank: none of it shows (U+200B draws as nothing)"},
      {" \xCC\x81", "can't be blank: none of it shows (U+0301 is a mark with no letter to sit on)"},
      {"\xE2\x83\x9D", "can't be blank: none of it shows (U+20DD is a mark with no letter to sit on)"},
      {"\xE0\xA4\x83", "can't be blank: none of it shows (U+0903 is a mark with no letter to sit on)"},
      {"\xF3\xA0\x84\x80", "can't be blank: none of it shows (U+E0100 draws as nothing)"},
      {"e\xCC\x81", std::nullopt},
      {"\xE0\xA4\x95\xE0\xA4\xBF", std::nullopt},
      // ... with anything that shows it is a name; a direction control stays
      // refused either way.
      {"a\xE2\x80\x8B", std::nullopt},
      {"\xE2\x80\x8D\xE2\x80\x8Bx", std::nullopt},
      {"\xE2\x80\x8B\xE2\x80\xAE", "can't hold a text-direction control (U+202E)"},
      {"\xE2\x80\x8B\xFF", "can't hold the byte 0xFF, which is no UTF-8 character"},
      // The first unfit character is told.
      {"a\nb\xE2\x80\xAE", "can't hold a line break (U+000A)"},
  };
  // A limit of 10 in place of the default keeps the boundary rows short. The failure message is
  // cut to 20 bytes because of the million-letter row.
  for (const auto& [text, problem] : cases) EXPECT_EQ(name_text_problem(text, 10), problem) << text.substr(0, 20);
}

TEST(Utf8, ShowsNothingAndShownNames) {
  for (const char32_t c : {0x00ADu, 0x034Fu, 0x115Fu, 0x1160u, 0x17B4u, 0x180Eu, 0x200Bu, 0x200Du, 0x2060u, 0x2064u,
                           0x206Fu, 0x3164u, 0xFE00u, 0xFE0Fu, 0xFEFFu, 0xFFA0u, 0x1BCA0u, 0x1D173u, 0xE0001u, 0xE0FFFu}) {
    EXPECT_TRUE(shows_nothing(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  // Several values sit just outside a range: 0x2065 + 0x0B is 0x2070, one past 0x206F, and 0xFE10
  // is one past 0xFE0F. Spaces such as U+3000 belong here too, since name_text_problem recognizes
  // them separately as white space.
  for (const char32_t c : {0x20u, 0x41u, 0xA0u, 0x00ACu, 0x00AEu, 0x2010u, 0x2065u + 0x0Bu, 0x3000u, 0xFE10u, 0xFFFDu,
                           0x1F600u, 0xE1000u}) {
    EXPECT_FALSE(shows_nothing(c)) << std::hex << static_cast<std::uint32_t>(c);
  }
  // A decoded character that is replaced becomes U+ and at least four hex digits, while an
  // ill-formed byte becomes 0x and two, so the reader can tell a code point from a raw byte.
  const std::pair<std::string, std::string> shown[] = {
      {"Old well", "Old well"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"evil\xE2\x80\xAEgnp", "evilU+202Egnp"},
      {std::string("a\0b", 3), "aU+0000b"},
      {"x\ny", "xU+000Ay"},
      {"\xE2\x80\x8B", "U+200B"},
      {"a\xFF", "a0xFF"},
  };
  for (const auto& [in, out] : shown) EXPECT_EQ(shown_name(in), out);
}

// Free text is held to less than a name: it may be empty, has no length limit and may consist of
// characters that show nothing.
TEST(Utf8, TextCharProblems) {
  // Columns are the text, the `lines` flag and the expected problem. The flag excuses only line
  // feed and tab, so "a\r\nb" is still refused for its carriage return.
  const std::tuple<std::string, bool, std::optional<std::string>> cases[] = {
      {"Opens the gate.", false, std::nullopt},
      {"", false, std::nullopt},
      {"Two\nlines\tand a tab", true, std::nullopt},
      {"Two\nlines", false, "can't hold a line break (U+000A)"},
      {"a\tb", false, "can't hold a control character (U+0009)"},
      {std::string("a\0b", 3), true, "can't hold a control character (U+0000)"},
      {"a\r\nb", true, "can't hold a line break (U+000D)"},
      {"evil\xE2\x80\xAEgnp", true, "can't hold a text-direction control (U+202E)"},
      {"a\xFF", false, "can't hold the byte 0xFF, which is no UTF-8 character"},
      {"\xE2\x80\x8B", false, std::nullopt},  // free text may hold what shows nothing
  };
  for (const auto& [text, lines, problem] : cases) EXPECT_EQ(text_char_problem(text, lines), problem) << text;
}

}  // namespace
}  // namespace tw::core::disc
