/*
 * Drives rung_from_edit through a table of single requests against one fixed ladder of three
 * branches, then rungs_from_edits once for its stop at the first failure. A row with an empty
 * `code` must yield its `words`; the other rows must yield exactly their code and message.
 */
#include "tw-core/edit/text/ladder_rungs.hpp"

#include <gtest/gtest.h>

namespace tw::core::edit::text {
namespace {

using W = std::vector<std::uint16_t>;

// The height is fixed at 5, so a row that sets a spot shows 5 as its second word.
NewBody place(std::int16_t x, std::int16_t z, std::uint16_t dir = 0) { return {PlaceBody{x, 5, z, dir}}; }
NewBody hide() { return {HiddenBody{}}; }

TEST(LadderRungs, RequestsAgainstTheCurrentBranches) {
  // Branch 1 places the actor and walks; branch 2 hides it; branch 3 is an arrival.
  const std::vector<LadderRung> base{{0x12, {10, 0, 20, 1024, 0x3005, 0}}, {0x34, {0x7FFF}}, {0, {10000, 0, 0, 0}}};
  // `look` ends up in the actor record and tells a chest from other actors; `words` is compared
  // only when `code` is empty.
  struct Case {
    const char* what;
    RungEdit edit;
    std::uint8_t look;
    W words;             // when it passes
    std::string code;    // when it fails
    std::string message;
  };
  // The first field of a request counts branches from 0 while the messages count from 1, so 3 is
  // reported as branch 4. Coordinates are stored as u16, so x = -5 reads back as 0xFFFB.
  const Case cases[] = {
      {"a copy as it is", {0, 7, std::nullopt, std::nullopt}, 0, {10, 0, 20, 1024, 0x3005, 0}, "", ""},
      {"a copied spot moved keeps its walk", {0, 7, place(-5, 6, 100), std::nullopt}, 0, {0xFFFB, 5, 6, 100, 0x3005, 0}, "", ""},
      {"a new spot", {std::nullopt, 0, place(1, 2), std::nullopt}, 0, {1, 5, 2, 0, 0}, "", ""},
      {"a new walk replaces the old", {0, 7, std::nullopt, W{0x3001, 0x1002}}, 0, {10, 0, 20, 1024, 0x3001, 0x1002, 0}, "", ""},
      {"hidden", {0, 7, hide(), std::nullopt}, 0, {0x7FFF}, "", ""},
      {"a chest keeps its opened shape", {1, 7, hide(), std::nullopt}, 3, {0x7FFF}, "", ""},
      {"no branch 4", {3, 7, std::nullopt, std::nullopt}, 0, {}, "LADDER_FROM", "The ladder has no branch 4."},
      {"a new branch needs a body", {std::nullopt, 7, std::nullopt, std::nullopt}, 0, {}, "LADDER_BODY",
       "A new branch needs a spot, or to hide the actor."},
      {"a chest can't be newly hidden", {0, 7, hide(), std::nullopt}, 0x13, {}, "LADDER_CHEST",
       "A chest's hidden branch is its opened shape; it can't get a new one."},
      {"a hidden branch can't walk", {1, 7, std::nullopt, W{0x3001}}, 0, {}, "WALK_STANDS",
       "Only a branch that places the actor can walk from its spot."},
      {"an arrival can't walk", {2, 7, std::nullopt, W{0x3001}}, 0, {}, "WALK_STANDS",
       "Only a branch that places the actor can walk from its spot."},
      {"outside the chunk", {std::nullopt, 7, place(2048, 0), std::nullopt}, 0, {}, "ACTOR_OUTSIDE",
       "(2048, 0) is outside the chunk (−2048…2047)."},
      {"facing 4096", {std::nullopt, 7, place(0, -2048, 4096), std::nullopt}, 0, {}, "PLACE_DIR",
       "Facing 4096 is out of range (0–4095)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The look belongs in bits 8 to 15 of `d`: 0x13 becomes 0x1300.
    auto got = rung_from_edit(c.edit, base, npc::ActorRecord{.d = std::uint32_t{c.look} << 8});
    if (c.code.empty()) {
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->words, c.words);
      EXPECT_EQ(got->cond, c.edit.cond);
    } else {
      ASSERT_FALSE(got.has_value());
      // Compares the message along with the code, so a change of wording fails here too.
      EXPECT_EQ(got.error(), EditError(c.code, c.message));
    }
  }
  // The first failure ends a list.
  auto list = rungs_from_edits({{0, 1, std::nullopt, std::nullopt}, {9, 2, std::nullopt, std::nullopt}}, base, {});
  // The first request is a valid copy and the second asks for index 9 of three branches, so one
  // good rung must not save the list.
  ASSERT_FALSE(list.has_value());
  EXPECT_EQ(list.error().code, "LADDER_FROM");
}

}  // namespace
}  // namespace tw::core::edit::text
