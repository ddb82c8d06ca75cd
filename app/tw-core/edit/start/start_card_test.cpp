/*
 * Runs check_start_card over a table of cards, each with the code and message it should give, and
 * then tests the flag limit on its own. Most limits are tried from both sides, and some cards mix
 * kinds of items to show which ones count toward which total.
 */
#include "tw-core/edit/start/start_card.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tw::core::edit::start {
namespace {

std::vector<std::uint16_t> ordinary_items(std::size_t n) {
  // Gives the numbers 1 to n, without repeats; they are ordinary items as long as n is at most
  // 197.
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint16_t>(1 + i));
  return out;
}

TEST(StartCard, Checks) {
  struct Case {
    std::string name;
    StartCardContent card;
    std::uint32_t flag_count;
    std::string code;     // empty: passes
    std::string message;  // checked when not empty
  };
  // Twenty entries in all, but only 16 are ordinary items, so the card passes: key items and toys
  // take none of that room.
  std::vector<std::uint16_t> sixteen_and_more = ordinary_items(16);
  sixteen_and_more.insert(sixteen_and_more.end(), {500, 501, 1000, 1071});
  // Nineteen entries, while the expected message says 17: the key item and the toy must not be
  // counted.
  std::vector<std::uint16_t> seventeen = ordinary_items(17);
  seventeen.insert(seventeen.end(), {502, 1003});
  // The refused item numbers lie right beside the ranges: 0 and 198, 499 and 517, 1072. 0xFA is
  // 250, the last-but-five flag of 256 but the first one past an engine with 250. 0xF9 is tried
  // with 200 flags to show that its own reason comes before the range.
  const std::vector<Case> cases = {
      {"empty", {}, 256, "", ""},
      {"rubies at the cap", {false, 999999, {}, {}}, 256, "", ""},
      {"rubies past the cap", {false, 1000000, {}, {}}, 256, "START_RUBIES",
       "1000000 rubies is past the game's cap of 999999."},
      {"sixteen items with key items and toys", {false, {}, sixteen_and_more, {}}, 256, "", ""},
      {"seventeen items", {false, {}, seventeen, {}}, 256, "START_ITEMS_FULL",
       "17 items don't fit: a new game has room for 16 (20 slots, 4 hold the Knight's equipment)."},
      {"item 0", {false, {}, {0}, {}}, 256, "START_ITEM",
       "Item 0 doesn't exist. Items are 1\u2013197, key items 500\u2013516 and Quinder Toys 1000\u20131071."},
      {"item 198", {false, {}, {198}, {}}, 256, "START_ITEM", ""},
      {"item 499", {false, {}, {499}, {}}, 256, "START_ITEM", ""},
      {"item 517", {false, {}, {517}, {}}, 256, "START_ITEM", ""},
      {"item 1072", {false, {}, {1072}, {}}, 256, "START_ITEM",
       "Item 1072 doesn't exist. Items are 1\u2013197, key items 500\u2013516 and Quinder Toys 1000\u20131071."},
      {"toy twice", {false, {}, {1005, 3, 1005}, {}}, 256, "START_ITEM",
       "Quinder Toy 5 is in the list twice; a toy is owned once."},
      {"nineteen key items", {false, {}, {500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514,
                                          515, 516, 500, 501},
                              {}},
       256, "START_ITEMS_FULL", "19 key items don't fit: a new game has room for 18."},
      {"flag 0xFD", {false, {}, {}, {0x10, 0xFD}}, 256, "START_FLAG",
       "Flag 0x0FD isn't a flag to SET: SET 0xFD wipes flags 0\u201363."},
      {"flag 0", {false, {}, {}, {0}}, 256, "START_FLAG", "Flag 0x000 is always set."},
      {"flag 0xF9", {false, {}, {}, {0xF9}}, 200, "START_FLAG", "Flag 0x0F9 goes with the Baby switch."},
      {"flag 0xFF", {false, {}, {}, {0xFF}}, 256, "START_FLAG", "Flag 0x0FF is the starter scene's own (it clears it)."},
      {"flag 0xFA on a 256-flag engine", {false, {}, {}, {0xFA}}, 256, "", ""},
      {"flag 0xFA on a 250-flag engine", {false, {}, {}, {0xFA}}, 250, "START_FLAG",
       "Flag 0x0FA is past the flags this engine has."},
  };
  for (const Case& c : cases) {
    const std::optional<EditError> got = check_start_card(c.card, c.flag_count);
    if (c.code.empty()) {
      // The message is only read when the check fails, and then got holds an error.
      EXPECT_FALSE(got) << c.name << ": " << got->message;
      continue;
    }
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(got->code, c.code) << c.name;
    // An empty message means that only the code matters for this case.
    if (!c.message.empty()) EXPECT_EQ(got->message, c.message) << c.name;
  }
}

TEST(StartCard, SixtyFiveFlagsAreTooMany) {
  StartCardContent card;
  // Flags 1 to 65 are ordinary ones and far below 2048, so their number is the only thing that can
  // be refused.
  for (std::uint16_t f = 1; f <= 65; ++f) card.flags.push_back(f);
  const auto got = check_start_card(card, 2048);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code, "START_FLAGS");
  EXPECT_EQ(got->message, "65 flags is more than a start sets (64).");
  // One flag fewer makes 64, which is still allowed.
  card.flags.pop_back();
  EXPECT_FALSE(check_start_card(card, 2048));
}

}  // namespace
}  // namespace tw::core::edit::start
