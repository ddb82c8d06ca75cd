#include "editor/redux/live.hpp"

#include <gtest/gtest.h>

#include "editor/redux/attach.hpp"
#include "editor/redux/testing/fake_redux.hpp"

namespace tw::editor::redux {
namespace {

using core::release::ReleaseId;
using testing::FakeGame;
using testing::FakeRedux;
using testing::game_handler;

// Waits that end when the game answers (a minute at most); a limit is short
// only for what the stand-in never does (frees its warp handler, arrives).
constexpr LiveWaits kPatient{std::chrono::milliseconds(1), std::chrono::minutes(1), std::chrono::minutes(1)};
// The short busy limit serves both the warp that is never taken and the placement that never
// settles.
constexpr LiveWaits kNeverFree{std::chrono::milliseconds(1), std::chrono::milliseconds(50), std::chrono::minutes(1)};
constexpr LiveWaits kNeverThere{std::chrono::milliseconds(1), std::chrono::minutes(1), std::chrono::milliseconds(50)};

std::vector<std::string> live_targets(FakeRedux& fake, std::string_view prefix) {
  std::vector<std::string> out;
  for (const auto& r : fake.requests()) {
    if (r.target.starts_with(prefix)) out.push_back(r.method + " " + r.target);
  }
  return out;
}

TEST(ReduxLiveTest, FlagWordsAndTheStoryChapter) {
  EXPECT_EQ(story_chapter({}), 0u);
  // The chapter isn't the number of flags set: two flags give 2 below, yet three others give 4.
  EXPECT_EQ(story_chapter({0x0F9}), 1u);
  EXPECT_EQ(story_chapter({0x0F9, 0x086}), 2u);
  EXPECT_EQ(story_chapter({0x09D, 0x0AB, 0x0F9}), 4u);
  // A word is eight hex digits in either case, so 0000000a is 10; a final line feed and a leading
  // plus are let through. Too few words or seven digits give none.
  EXPECT_EQ(parse_flag_words("0000000a FFFFFFFF\n", 2), (std::vector<std::uint32_t>{10, 0xFFFFFFFF}));
  EXPECT_EQ(parse_flag_words("+0000000a", 1), (std::vector<std::uint32_t>{10}));
  EXPECT_EQ(parse_flag_words("0000000a", 2), std::nullopt);
  EXPECT_EQ(parse_flag_words("000000a", 1), std::nullopt);
  EXPECT_EQ(parse_flag_words("0000000g", 1), std::nullopt);
  // Asking for no words gives an empty list, which is a valid reply and not the same as none.
  EXPECT_EQ(parse_flag_words("", 0), (std::vector<std::uint32_t>{}));
}

TEST(ReduxLiveTest, ReadsTheFlagsWithTheChapter) {
  FakeGame game;
  std::vector<std::uint32_t> words(16, 0);
  // Flag n is bit n % 32 of word n / 32: 0x086 (134) is bit 6 of word 4, and 0x0F9 (249) is bit 25
  // of word 7.
  words[0x086 / 32] |= 1u << (0x086 % 32);
  words[0x0F9 / 32] |= 1u << (0x0F9 % 32);
  words[0] |= 1u;
  game.flag_areas->emplace_back("0x801CE810", words);
  FakeRedux fake(game_handler(game));
  forget_redux_addresses(fake.port());

  auto live = read_redux_flags(fake.port(), ReleaseId::Usa, 512);
  ASSERT_TRUE(live.has_value()) << live.error().message;
  // The flags come back in rising order, with 512 read of 512 asked for; flags 0x0F9 and 0x086
  // together make chapter 2.
  EXPECT_EQ(*live, (LiveFlags{{0, 0x086, 0x0F9}, 512, 512, 39u, 2}));
  // 512 flags at 32 to a word make the 16 words asked for, all in a single request.
  EXPECT_EQ(live_targets(fake, "/api/v1/lua/tw_flags"),
            std::vector<std::string>{"GET /api/v1/lua/tw_flags?flags=0x801CE810&words=16"});

  std::string fifteen_words = "00000000";
  for (int i = 1; i < 15; ++i) fifteen_words += " 00000000";
  struct Case {
    const char* name;
    std::optional<std::string> reply;  // forced tw_flags text
    bool flags_handler;
    bool field_handler;
    // With an empty message, only the code and the opening of the message are compared.
    core::CommandError error;
  };
  const Case cases[] = {
      {"15 words for 16", fifteen_words, true, true, {"EMU_UNREACHABLE", ""}},
      {"five digits", "0000a", true, true, {"EMU_UNREACHABLE", "PCSX-Redux didn't answer: tw_flags answered 0000a"}},
      {"an older script", std::nullopt, false, true,
       {"EMU_LUA_OLD",
        "Redux runs an older tarnwick-redux.lua that can't read the event flags. Restart Redux with the current file "
        "(Copy Redux command in the emulator chip)."}},
      {"no script", std::nullopt, false, false,
       {"EMU_NO_LUA", "Redux runs without tarnwick-redux.lua, so Tarnwick can't read the game's event flags."}},
  };
  // A handler taken away is not given back by a later case, so the cases that lose one stand last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard lock(game.mutex);
      game.flags_reply = c.reply;
      if (!c.flags_handler) game.flag_areas.reset();
      if (!c.field_handler) game.field.reset();
    }
    const auto failed = read_redux_flags(fake.port(), ReleaseId::Usa, 512);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code, c.error.code);
    if (!c.error.message.empty()) {
      EXPECT_EQ(failed.error().message, c.error.message);
    } else {
      EXPECT_TRUE(failed.error().message.starts_with("PCSX-Redux didn't answer: tw_flags answered ")) << failed.error().message;
    }
  }
  {
    const std::lock_guard lock(game.mutex);
    game.id = "SLES01793";
  }
  // Both handlers are gone by now, yet the error is the wrong disc: the game check comes before
  // the handlers are asked.
  const auto other_game = read_redux_flags(fake.port(), ReleaseId::Usa, 512);
  ASSERT_FALSE(other_game.has_value());
  EXPECT_EQ(other_game.error().code, "EMU_WRONG_DISC");
  forget_redux_addresses(fake.port());
}

TEST(ReduxLiveTest, WarpsWaitsAndPlaces) {
  FakeGame game;
  FakeRedux fake(game_handler(game));
  const Port port = fake.port();
  forget_redux_addresses(port);
  // Negative coordinates must survive the trip through the query text. The last field, true, isn't
  // sent, but must come back in the result.
  const KnightSpot spot{-1, -20, 300, true};

  // A warp to the chunk shown is still posted; it arrives.
  EXPECT_EQ(warp_in_redux(port, ReleaseId::Usa, 39, std::nullopt, kPatient), (WarpResult{39u, true, std::nullopt}));
  EXPECT_EQ(live_targets(fake, "/api/v1/lua/tw_warp"),
            std::vector<std::string>{"POST /api/v1/lua/tw_warp?slots=0x801CE800&chunk=39&reload="});

  // Busy twice, then taken; the Knight is placed.
  {
    const std::lock_guard lock(game.mutex);
    game.busy_warps = 2;
    game.busy_places = 1;
  }
  EXPECT_EQ(warp_in_redux(port, ReleaseId::Usa, 120, spot, kPatient), (WarpResult{120u, true, spot}));
  // One post from the first warp and three from this one: two turned away as busy, then the one
  // taken.
  EXPECT_EQ(live_targets(fake, "/api/v1/lua/tw_warp").size(), 4u);
  EXPECT_EQ(live_targets(fake, "/api/v1/lua/tw_place").back(),
            "POST /api/v1/lua/tw_place?slots=0x801CE800&knight=0x80146600&x=-1&h=-20&z=300");

  // On that chunk already, with a spot: no warp, only the placement.
  EXPECT_EQ(warp_in_redux(port, ReleaseId::Usa, 120, spot, kPatient), (WarpResult{120u, true, spot}));
  EXPECT_EQ(live_targets(fake, "/api/v1/lua/tw_warp").size(), 4u);

  struct Case {
    const char* name;
    // None takes the warp handler away, 0 accepts at once, and a larger number is how many posts
    // are turned away first; busy_places works the same way.
    std::optional<int> busy_warps;
    bool arrives;
    std::optional<int> busy_places;
    LiveWaits waits;
    core::CommandResult<WarpResult> expected;
  };
  // A warp that isn't taken or doesn't arrive is a plain result naming the chunk the game is still
  // on, 120. A placement that fails after the arrival is an error instead, since the game has
  // already moved to chunk 7.
  const Case cases[] = {
      {"no warp handler", std::nullopt, true, 0, kPatient, WarpResult{120u, false, std::nullopt}},
      {"busy for ever", 1'000'000, true, 0, kNeverFree, WarpResult{120u, false, std::nullopt}},
      {"never arrives", 0, false, 0, kNeverThere, WarpResult{120u, false, std::nullopt}},
      {"never settles", 0, true, 1'000'000, kNeverFree,
       std::unexpected(core::CommandError{
           "EMU_PLACE_TIMEOUT", "The game is on chunk 7, but it didn't settle for 6 s, so the Knight wasn't moved."})},
      {"no place handler", 0, true, std::nullopt, kPatient,
       std::unexpected(core::CommandError{
           "EMU_LUA_OLD",
           "Redux runs an older tarnwick-redux.lua that can't move the Knight. Restart Redux with the current file "
           "(Copy Redux command in the emulator chip)."})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const std::lock_guard lock(game.mutex);
      // Each case starts from chunk 120 again. Left on chunk 7 by an earlier arrival, the command
      // would skip the warp, as a spot is given.
      game.field = "120 120,65535,65535,65535 1,1,1,1 0 0 1";
      game.busy_warps = c.busy_warps;
      game.warp_arrives = c.arrives;
      game.busy_places = c.busy_places;
    }
    EXPECT_EQ(warp_in_redux(port, ReleaseId::Usa, 7, spot, c.waits), c.expected);
  }

  // Not on a field map, another game, no script.
  {
    const std::lock_guard lock(game.mutex);
    // Only the last number differs from the on-field text set further down: 2 in place of 1 is
    // enough for the refusal.
    game.field = "39 36,37,38,39 1,1,1,1 0 0 2";
  }
  const auto off_field = warp_in_redux(port, ReleaseId::Usa, 7, std::nullopt, kPatient);
  ASSERT_FALSE(off_field.has_value());
  EXPECT_EQ(off_field.error(), (core::CommandError{"EMU_NOT_ON_FIELD", "The game isn't on a field map (or Redux runs without tarnwick-redux.lua)."}));
  {
    const std::lock_guard lock(game.mutex);
    game.field.reset();
  }
  const auto no_script = warp_in_redux(port, ReleaseId::Usa, 7, std::nullopt, kPatient);
  ASSERT_FALSE(no_script.has_value());
  EXPECT_EQ(no_script.error().code, "EMU_NOT_ON_FIELD");
  // Counted before the game is changed, so the comparison at the end shows that no warp was posted
  // to the other game.
  const std::size_t warps = live_targets(fake, "/api/v1/lua/tw_warp").size();
  {
    const std::lock_guard lock(game.mutex);
    // The field state is put back to a good one, which leaves the disc id as the sole cause of the
    // refusal.
    game.field = "39 36,37,38,39 1,1,1,1 0 0 1";
    game.id = "SLPS01531";
  }
  const auto other_game = warp_in_redux(port, ReleaseId::Usa, 7, std::nullopt, kPatient);
  ASSERT_FALSE(other_game.has_value());
  EXPECT_EQ(other_game.error().code, "EMU_WRONG_DISC");
  EXPECT_EQ(live_targets(fake, "/api/v1/lua/tw_warp").size(), warps);
  forget_redux_addresses(port);
}

}  // namespace
}  // namespace tw::editor::redux
