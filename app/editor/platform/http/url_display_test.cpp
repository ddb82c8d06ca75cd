/*
 * Checks the removal of user information, first from single addresses and then from addresses
 * inside running text.
 */
#include "editor/platform/http/url_display.hpp"

#include <gtest/gtest.h>

namespace tw::editor::http {
namespace {

TEST(UrlDisplay, AddressesLoseTheirUserInformation) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://me:pw@h.test/bases/index.json", "https://h.test/bases/index.json"},
      {"https://me:pw@h.test:8443", "https://h.test:8443"},
      {"https://me@h.test?x=a@b", "https://h.test?x=a@b"},    // an "@" after the host stays
      {"https://a@b:c@h.test/x@y", "https://h.test/x@y"},     // up to the last "@" of the authority
      {"me:pw@h.test/x", "h.test/x"},                         // no scheme: from the start
      {"https://h.test/x", "https://h.test/x"},
      {"", ""},
  };
  // Printing the given address names the failing row.
  for (const auto& [given, shown] : cases) EXPECT_EQ(url_without_user(given), shown) << given;
}

// In the first text the quote ends the second address, so the search goes on to the third.
// "me@home" has no "://" before it and stays whole. The last text checks an address that runs up
// to the end.
TEST(UrlDisplay, EveryAddressInAText) {
  EXPECT_EQ(text_without_url_users("Could not fetch https://u:p@a.test/x, then 'http://v@b.test' and ftp://c.test"),
            "Could not fetch https://a.test/x, then 'http://b.test' and ftp://c.test");
  EXPECT_EQ(text_without_url_users("mail me@home, not an address"), "mail me@home, not an address");
  EXPECT_EQ(text_without_url_users("ends with https://u:p@h"), "ends with https://h");
}

}  // namespace
}  // namespace tw::editor::http
