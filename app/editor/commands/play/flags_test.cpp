/*
 * Checks the flag word lookup and the flags report on plain values, then the flag and script
 * commands with no game, then the same commands against a fake game. The fake-game tests start it
 * on a field map, change its memory through a command or straight through the host, and read the
 * change back as a JSON report or as raw bytes.
 */
#include "editor/commands/play/flags.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "editor/commands/play/fake_game_testing.hpp"
#include "tw-core/flags/flag_key.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;
using core::savestate::GameAddresses;

TEST(GameFlags, WordsReportsAndChapters) {
  const GameAddresses retail;
  GameAddresses upper;
  upper.upper_flags = core::savestate::FlagArea{0x801F0000, 3};
  // A flag's word lies at base + 4 * (flag / 32): 0x1FF is 511, so word 15, byte offset 60.
  // Without an upper area the lookup ends there; with one of 3 words, flags 512 to 607 resolve,
  // 607 to (607 - 512) / 32 = word 2, offset 8.
  const struct {
    const GameAddresses* addresses;
    std::uint16_t flag;
    std::optional<std::uint32_t> word;
  } words[] = {
      {&retail, 1, 0x801CE810},       {&retail, 0x1FF, 0x801CE810 + 60}, {&retail, 0x200, std::nullopt},
      {&retail, 0x2A0, std::nullopt}, {&upper, 0x200, 0x801F0000},       {&upper, 607, 0x801F0008},
      {&upper, 608, std::nullopt},
  };
  for (const auto& c : words) EXPECT_EQ(flag_word_address(*c.addresses, c.flag), c.word) << c.flag;

  // The chapter doesn't follow the highest flag number: 0x0F9 alone gives 1, but with the lower
  // 0x09D beside it the answer is 3. Flags that mark no chapter, such as 5, give 0.
  const struct {
    std::vector<std::uint16_t> set;
    std::uint32_t chapter;
  } chapters[] = {{{0x086, 0x0AB}, 4}, {{0x0F9}, 1}, {{0x09D, 0x0F9}, 3}, {{0x086}, 2}, {{5}, 0}, {{}, 0}};
  for (const auto& c : chapters) {
    std::vector<std::uint32_t> w(16, 0);
    // Flag 0x086 is 134: word 4, bit 6.
    for (const std::uint16_t f : c.set) w[f >> 5] |= 1u << (f & 31);
    EXPECT_EQ(flags_report(w, 512, std::nullopt).chapter, c.chapter);
  }
  // 19 words hold 608 flags, so `read` is 608 while `count` keeps the 640 passed in. Bit 31 of
  // word 18 is flag 18 * 32 + 31 = 607.
  std::vector<std::uint32_t> nineteen(19, 0);
  nineteen[0] = 0b101;
  nineteen[18] = 1u << 31;
  const redux::LiveFlags r = flags_report(nineteen, 640, 78);
  EXPECT_EQ(r.read, 608u);
  EXPECT_EQ(r.flags, (std::vector<std::uint32_t>{0, 2, 607}));
  EXPECT_EQ(r.count, 640u);
  EXPECT_EQ(r.chunk, std::optional<std::uint32_t>(78));
}

TEST(GameFlags, WithoutAGame) {
  testing::IdleEditor editor;
  auto call = [&](const std::string& command, const std::string& args) { return editor.call(command, args); };
  EXPECT_EQ(call("inproc_script", "{}").text, "null");
  EXPECT_EQ(call("inproc_flags", "{}").text,
            R"({"code":"INPROC_NOT_RUNNING","message":"Start the game on the Play screen first."})");
  // Flag 0 would be refused with a game running; here the disc is asked for first, so NO_DISC
  // wins.
  EXPECT_EQ(call("inproc_flag_set", R"({"flag":0,"on":true})").text, R"({"code":"NO_DISC","message":"No disc is open."})");
  // 70000 doesn't fit the 16-bit flag argument, so the call ends before the command's own checks,
  // the disc's included.
  EXPECT_EQ(call("inproc_flag_set", R"({"flag":70000,"on":true})").text,
            R"({"code":"BAD_ARGUMENTS","message":"inproc_flag_set's “flag” takes a whole number from 0 to 65535, not 70000."})");
}

class FlagsOnFakeGame : public testing::FakeGame {
 protected:
  // An answer that doesn't parse becomes an empty report, so the caller's comparisons fail instead
  // of reading a missing value.
  redux::LiveFlags flags() {
    const Answer a = call("inproc_flags");
    EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
    return core::json::from_text<redux::LiveFlags>(a.text).value_or(redux::LiveFlags{});
  }
};

TEST_F(FlagsOnFakeGame, SetReadAndClear) {
  SKIP_WITHOUT_FAKE_GAME(start_on_field());
  EXPECT_EQ(call("inproc_flag_set", R"({"flag":0,"on":true})").text,
            R"({"code":"FLAG_ALWAYS","message":"Flag 0 is always set: the game reads it as \"always\"."})");
  EXPECT_EQ(call("inproc_flag_set", R"({"flag":672,"on":true})").text,
            R"({"code":"FLAG_RANGE","message":"This game has no flag 0x2A0."})");
  // 249 and 134 are the chapter flags 0x0F9 and 0x086; 511 is the last bit of the sixteenth word.
  for (const char* flag : {"249", "134", "511"}) {
    EXPECT_EQ(call("inproc_flag_set", std::string(R"({"on":true,"flag":)") + flag + "}").text, "null") << flag;
  }
  redux::LiveFlags f = flags();
  EXPECT_EQ(f.flags, (std::vector<std::uint32_t>{134, 249, 511}));
  EXPECT_EQ(f.read, 512u);
  EXPECT_EQ(f.count, core::flags::event_flag_count());
  EXPECT_EQ(f.chunk, std::optional<std::uint32_t>(78));
  EXPECT_EQ(f.chapter, 2u);
  // Set again: still set; cleared.
  EXPECT_EQ(call("inproc_flag_set", R"({"flag":134,"on":true})").text, "null");
  EXPECT_EQ(call("inproc_flag_set", R"({"flag":134,"on":false})").text, "null");
  // With 134 gone only 249 still marks a chapter, so the chapter falls from 2 to 1.
  f = flags();
  EXPECT_EQ(f.flags, (std::vector<std::uint32_t>{249, 511}));
  EXPECT_EQ(f.chapter, 1u);
  knobs(testing::kFakeGameOffField);
  // The game takes the knob up in its own time, so the test waits for the byte to change before it
  // expects a report without a chunk.
  ASSERT_TRUE(wait_for([&] { return peek(0x1F800043, 1) == core::Bytes{2}; }));
  EXPECT_EQ(flags().chunk, std::nullopt);
}

// The game sets a bit of flag word 2 every frame: a change of that word
// keeps every bit the game set, however the two meet. The guarded writes
// take a clock whose second is a minute of the machine's, so the game
// rewriting the word every frame never outlasts the retries however slowly
// this machine runs the two programs.

TEST_F(FlagsOnFakeGame, TheGamesOwnWritesStay) {
  SKIP_WITHOUT_FAKE_GAME(start_on_field());
  knobs(testing::kFakeGameFlagWriter);
  for (int i = 0; i < 20; ++i) {
    const core::Bytes before = peek(0x801CE818, 4);
    // Flags 64 to 83 are bits 0 to 19 of word 2, at 0x801CE810 + 8.
    const std::uint16_t set[] = {static_cast<std::uint16_t>(64 + i)};
    ASSERT_TRUE(apply_flag_changes(running().host, set, {}, testing::minute_per_second_clock()));
    const core::Bytes after = peek(0x801CE818, 4);
    // Bits may be added between the two reads, so only those set before are compared.
    for (std::size_t b = 0; b < 4; ++b) EXPECT_EQ(after[b] & before[b], before[b]) << "a bit the game set was lost";
    // For i = 13, flag 77, this reads byte 1, bit 5.
    EXPECT_TRUE((after[i / 8] >> (i % 8)) & 1);
  }
  // Clearing a bit the game sets every 32 frames still lands, once.
  knobs(0);
  // Flag 70 is bit 6 of word 2, the 0x40 of its first byte.
  const std::uint16_t both[] = {70};
  ASSERT_TRUE(apply_flag_changes(running().host, {}, both));
  EXPECT_EQ(peek(0x801CE818, 1)[0] & 0x40, 0);
}

TEST_F(FlagsOnFakeGame, TheScriptThatRuns) {
  SKIP_WITHOUT_FAKE_GAME(start_on_field());
  auto report = [&] { return core::json::from_text<ScriptReport>(call("inproc_script").text); };
  auto idle = report();
  ASSERT_TRUE(idle);
  EXPECT_FALSE(idle->running);
  EXPECT_EQ(idle->pack, 7u);
  EXPECT_EQ(idle->chunk, 78u);
  EXPECT_EQ(idle->flags.size(), 16u);
  auto started = emu::start_record_program(running().host, 0x801CE800, 0x80146600 + 56, 0x80123456);
  ASSERT_TRUE(started && *started);
  ASSERT_TRUE(wait_for([&] { return report() && report()->running; }));
  auto runs = report();
  // The program was started at 0x80123456; the report gives it less 0x80120000.
  EXPECT_EQ(runs->entry, std::optional<std::uint32_t>(0x3456));
  EXPECT_EQ(runs->at, std::optional<std::uint32_t>(0x3456));
  // A warp request waiting: not counted as a running script.
  knobs(testing::kFakeGameBusy);
  // Low byte first, the two bytes make 0x804F: 79 with bit 15 set.
  poke(0x1F800050, {79, 0x80});
  EXPECT_FALSE(report()->running);
  // A booting session answers null, as having no session does, though its memory could be read.
  running().session->booting = true;
  EXPECT_EQ(call("inproc_script").text, "null");
  running().session->booting = false;
}

}  // namespace
}  // namespace tw::editor::commands
