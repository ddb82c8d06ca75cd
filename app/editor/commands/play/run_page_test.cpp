#include "editor/commands/play/run_page.hpp"

#include <gtest/gtest.h>

#include "editor/commands/play/fake_game_testing.hpp"
#include "editor/commands/play/flags.hpp"
#include "tw-core/testing/chunks.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;

constexpr std::uint32_t kScriptState = 0x801FD628;
constexpr std::uint32_t kPackRequest = 0x801D7338;
constexpr std::uint32_t kCharacters = 0x80146600;
constexpr std::uint32_t kScriptByte = 0x1F8000DE;
constexpr std::uint32_t kProgramBase = 0x80120000;

std::uint32_t u32_of(const core::Bytes& b) {
  return b.size() < 4 ? 0 : static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
}

core::Bytes u32_bytes(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

TEST(RunPage, RefusedWithoutAGame) {
  testing::IdleEditor editor;
  const struct {
    const char* args;
    const char* answer;
  } cases[] = {
      {R"({"req":{"pack":7,"slot":0,"chunk":524}})", "CHUNK_RANGE"},
      {R"({"req":{"pack":7,"slot":0,"chunk":1327}})", "CHUNK_RANGE"},
      {R"({"req":{"pack":7,"slot":0,"chunk":78}})", R"({"code":"NO_DISC","message":"No disc is open."})"},
      {R"({"req":[7,null,78,null,true,[5],[]]})", R"({"code":"NO_DISC","message":"No disc is open."})"},
  };
  for (const auto& c : cases) {
    const Answer a = editor.call("inproc_run_page", c.args);
    EXPECT_NE(a.text.find(c.answer), std::string::npos) << c.args << " → " << a.text;
  }
  // The array form needs its first four values; a key given twice is refused.
  for (const char* args : {R"({"req":[7,null,78]})", R"({"req":{"slot":0,"chunk":78}})"}) {
    const Answer a = editor.call("inproc_run_page", args);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << args;
    EXPECT_NE(a.text.find("BAD_ARGUMENTS"), std::string::npos) << a.text;
  }
  EXPECT_EQ(editor.call("inproc_run_page", R"({"req":{"pack":7,"pack":8,"slot":0,"chunk":78}})").kind,
            Answer::Kind::RejectText);
}

class RunPageOnFakeGame : public testing::FakeGame {
 protected:
  bool start_with_pack() {
    auto disc = testing::fake_game_disc();
    if (!disc) return false;
    const core::Bytes flat = core::testing::walk_layer_chunk(core::testing::height_layer(-8));
    disc->chunk(78, flat).chunk(79, flat).file("npc/7", pack.bytes).file("npc/12", pack.bytes).file("npc/13", big.bytes);
    if (!start(*disc)) return false;
    knobs(testing::kFakeGameGoField);
    return wait_for([&] { return field_chunk() == std::optional<std::uint32_t>(78); });
  }
  Answer run(const std::string& req) { return call("inproc_run_page", R"({"req":)" + req + "}"); }
  RunPageResult ran(const std::string& req) {
    const Answer a = run(req);
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << req << " → " << a.text;
    return core::json::from_text<RunPageResult>(a.text).value_or(RunPageResult{});
  }
  // The program the game's script runs (its entry).
  std::uint32_t script_entry() { return u32_of(peek(kScriptState + 12, 4)); }
  void script_byte(bool on) { poke(kScriptByte, {static_cast<std::uint8_t>(on ? 0x80 : 0)}); }
  bool flag_set(std::uint16_t flag) {
    const core::Bytes w = peek(0x801CE810 + 4 * (flag >> 5), 4);
    return (u32_of(w) >> (flag & 31)) & 1;
  }

  core::testing::BuiltPack pack = testing::fake_game_story_pack();
  core::testing::BuiltPack big = testing::fake_game_story_pack(70);  // seventy actors
};

TEST_F(RunPageOnFakeGame, TheKnightRunsAPageNoCharacterHoldsAndRunsItAgainFromItsRunPoint) {
  SKIP_WITHOUT_FAKE_GAME(start_with_pack());
  // A script runs and no run point exists yet.
  script_byte(true);
  EXPECT_EQ(run(R"({"pack":7,"slot":2,"chunk":78})").text,
            R"({"code":"INPROC_SCRIPT_BUSY","message":"A script is running in the game. Let it finish, then run the page."})");
  script_byte(false);

  RunPageResult r = ran(R"({"pack":7,"slot":2,"chunk":79,"setFlags":[65]})");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.how, "knight");
  EXPECT_FALSE(r.restored);
  EXPECT_TRUE(r.flags.empty());  // setFlags never appear in flags
  EXPECT_TRUE(r.changed.empty());
  EXPECT_EQ(script_entry(), pack.program_at[2]) << "the Knight ran the slot's entry";
  EXPECT_EQ(field_chunk().value_or(0), 79u);
  EXPECT_TRUE(flag_set(65));
  EXPECT_EQ(peek(kPackRequest, 2), (core::Bytes{0, 0})) << "a retail chunk asks for no pack";

  // The same page again: back to the run point first, which also stops the
  // script that still runs; its flag was set after the run point was taken.
  script_byte(true);
  r = ran(R"({"pack":7,"slot":2,"chunk":79})");
  EXPECT_TRUE(r.restored);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(flag_set(65));
  // Fresh: no restore, and a new run point.
  r = ran(R"([7,2,79,null,true,[66],[]])");
  EXPECT_FALSE(r.restored);
  EXPECT_TRUE(r.started);
  EXPECT_TRUE(flag_set(66));
  // Another page while a script runs: the run point (taken with 66 clear)
  // is loaded back, not refused, and a new one is taken from it.
  script_byte(true);
  r = ran(R"({"pack":7,"slot":3,"chunk":79,"clearFlags":[66]})");
  EXPECT_FALSE(r.restored);
  EXPECT_TRUE(r.started);
  EXPECT_FALSE(flag_set(66));
}

TEST_F(RunPageOnFakeGame, TheCharacterBoundToThePageTakesItsProgram) {
  SKIP_WITHOUT_FAKE_GAME(start_with_pack());
  // The game placed the pack's actors 1 to 5 as characters 1 to 5 with
  // their programs at one base.
  for (std::uint32_t n = 1; n < 6; ++n) poke(kCharacters + 56 * n + 40, u32_bytes(kProgramBase + pack.program_at[n]));
  const RunPageResult r = ran(R"({"pack":7,"slot":4,"chunk":78})");
  EXPECT_EQ(r.how, "character");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(script_entry(), kProgramBase + pack.program_at[4]);
  EXPECT_EQ(peek(kCharacters + 40, 4), u32_bytes(0)) << "the Knight's own program was left alone";
}

TEST_F(RunPageOnFakeGame, OnlyTheFirst64CharactersAreLookedAt) {
  SKIP_WITHOUT_FAKE_GAME(start_with_pack());
  // Characters 2 to 5 and 66 hold their actors' programs at one base: the
  // page of actor 66 finds no character among the first 64, so the Knight
  // runs it; actor 5's page is taken by its character.
  for (const std::uint32_t n : {2u, 3u, 4u, 5u, 66u}) {
    poke(kCharacters + 56 * n + 40, u32_bytes(kProgramBase + big.program_at[n]));
  }
  RunPageResult r = ran(R"({"pack":13,"slot":66,"chunk":78})");
  EXPECT_EQ(r.how, "knight");
  EXPECT_EQ(script_entry(), kProgramBase + big.program_at[66]);
  r = ran(R"({"pack":13,"slot":5,"chunk":78,"fresh":true})");
  EXPECT_EQ(r.how, "character");
}

TEST_F(RunPageOnFakeGame, StepPagesNewAreasAndRefusals) {
  SKIP_WITHOUT_FAKE_GAME(start_with_pack());
  // A step page without its spot is refused only after the flags and the warp.
  EXPECT_EQ(run(R"({"pack":7,"slot":null,"chunk":79,"spot":null,"setFlags":[70]})").text,
            R"({"code":"PAGE_NO_SPOT","message":"A step page needs its spot."})");
  EXPECT_EQ(field_chunk().value_or(0), 79u);
  EXPECT_TRUE(flag_set(70));
  // With its spot, the Knight is put on the ground there.
  RunPageResult r = ran(R"({"pack":7,"slot":null,"chunk":78,"spot":[40,-30]})");
  EXPECT_EQ(r.how, "step");
  EXPECT_TRUE(r.started);
  EXPECT_EQ(knight()[0], 40);
  EXPECT_EQ(knight()[2], -30);

  // A new area asks the game for the page's pack before the warp.
  r = ran(R"({"pack":12,"slot":1,"chunk":1400})");
  EXPECT_EQ(peek(kPackRequest, 2), (core::Bytes{0x0C, 0x80}));
  EXPECT_EQ(field_chunk().value_or(0), 1400u);

  const struct {
    const char* req;
    const char* answer;
  } refused[] = {
      {R"({"pack":7,"slot":40,"chunk":78})", R"({"code":"ACTOR_RANGE","message":"npc/7 has no actor 40"})"},
      {R"({"pack":9,"slot":0,"chunk":78})", R"({"code":"NPC_BAD","message":"npc/9 did not parse"})"},
  };
  for (const auto& c : refused) {
    const Answer a = run(c.req);
    EXPECT_NE(a.text.find(c.answer), std::string::npos) << c.req << " → " << a.text;
  }
  ASSERT_EQ(call("inproc_pause", R"({"paused":true})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(run(R"({"pack":7,"slot":1,"chunk":78})").text,
            R"({"code":"INPROC_PAUSED","message":"Resume the game first: the page runs while it does."})");
}

}  // namespace
}  // namespace tw::editor::commands
