#include "tw-core/disc/utf8.hpp"

#include <gtest/gtest.h>

namespace tw::core::disc {
namespace {

ByteSpan span_of(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST(Utf8, ValidityAndLossyDecoding) {
  struct Case {
    std::string_view in;
    bool valid;
    std::string_view lossy;
  };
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
  EXPECT_EQ(trim_ascii(" \t x y \r\n"), "x y");
  EXPECT_EQ(trim_ascii("   "), "");
}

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

}  // namespace
}  // namespace tw::core::disc
