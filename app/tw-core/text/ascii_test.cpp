#include "tw-core/text/ascii.hpp"

#include <gtest/gtest.h>

namespace tw::core::text {
namespace {

// Only A to Z change: the bytes of other letters (UTF-8 or not) stay as they
// are, so a lowered query still finds itself in lowered text.
TEST(AsciiLowered, OnlyAsciiCapitalsChange) {
  struct Case {
    std::string_view text;
    std::string_view lowered;
  };
  const Case cases[] = {
      {"Doze Village", "doze village"},
      {"AZ@[`{az09", "az@[`{az09"},
      {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\x89"},  // "ÉTÉ": only the T
      {"\xC0\xDA\xFF", "\xC0\xDA\xFF"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ascii_lowered(c.text), c.lowered) << c.text;
  EXPECT_TRUE(equal_ignoring_ascii_case("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(equal_ignoring_ascii_case("\xC3\x89", "\xC3\xA9"));
  EXPECT_FALSE(equal_ignoring_ascii_case("abc", "ab"));
}

}  // namespace
}  // namespace tw::core::text
