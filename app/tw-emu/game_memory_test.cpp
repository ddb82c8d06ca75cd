/*
 * Checks the code that reads and changes the running game's memory, mostly with hand-made bytes
 * and no emulator. One helper builds a field state from raw bytes, and the tests compare the text,
 * the idle flag and the write batches made from it with exact expected values. The program
 * searches run on byte buffers filled the same way. The last test starts a fake host and checks
 * that a game that is not idle refuses warps, placements and program starts.
 */
#include "game_memory.hpp"

#include <gtest/gtest.h>

namespace tw::emu {
namespace {

namespace batch = protocol::batch;
using protocol::BatchItem;
using protocol::Bytes;

constexpr std::uint32_t kSlots = 0x801CE800;

// A scratchpad and slot table holding the given state.
FieldRead field_read(std::array<std::uint16_t, 4> ids, std::array<std::uint8_t, 4> loaded, std::uint16_t cur = 0,
                std::uint8_t warp = 0, std::uint8_t transition = 0, std::uint8_t mode = 0, std::uint8_t script = 0) {
  // The state is decoded from raw bytes and not filled in by hand, so the tests that use this
  // helper run decode_scratchpad too.
  FieldRead r;
  r.scratchpad.assign(kScratchpadRead, 0);
  r.scratchpad[0xE8] = static_cast<std::uint8_t>(cur);
  r.scratchpad[0xE9] = static_cast<std::uint8_t>(cur >> 8);
  r.scratchpad[0x51] = warp;
  r.scratchpad[0xDF] = transition;
  r.scratchpad[0x43] = mode;
  r.scratchpad[0xDE] = script;
  // The slot table is four ids of two bytes, low byte first, and then four loaded bytes, 12 bytes
  // in all. Id 0x012C would go in as 2C 01.
  for (std::size_t i = 0; i < 4; ++i) {
    r.slots.push_back(static_cast<std::uint8_t>(ids[i]));
    r.slots.push_back(static_cast<std::uint8_t>(ids[i] >> 8));
  }
  r.slots.insert(r.slots.end(), loaded.begin(), loaded.end());
  r.state = decode_scratchpad(r.scratchpad, r.slots);
  return r;
}

TEST(GameMemory, FieldStateTextAndIdle) {
  // Ids print in decimal, so 0xFFFF shows as 65535; the 1 in front is cur and the 2 at the end is
  // the mode byte.
  EXPECT_EQ(field_state_text(field_read({0, 1, 65535, 3}, {1, 1, 0, 1}, 1, 0, 0, 2).state), "1 0,1,65535,3 1,1,0,1 0 0 2");
  struct Case {
    const char* what;
    FieldRead read;
    bool idle;
  };
  // Each busy row has one cause, with the rest idle. An empty slot (0xFFFF) needs no loaded flag,
  // but id 5 with flag 0 counts as loading. Warp byte 0x80 blocks and 0x7F doesn't, so bit 7
  // decides.
  const Case cases[] = {
      {"all slots empty", field_read({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}), true},
      {"loaded and empty", field_read({4, 0xFFFF, 6, 7}, {1, 0, 1, 1}), true},
      {"a chunk still loading", field_read({4, 5, 6, 7}, {1, 0, 1, 1}), false},
      {"a warp waiting", field_read({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}, 0, 0x80), false},
      {"warp byte 0x7F", field_read({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}, 0, 0x7F), true},
      {"a transition", field_read({0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0, 0}, 0, 0, 0x80), false},
  };
  for (const auto& c : cases) EXPECT_EQ(raw_field_state_idle(c.read.state), c.idle) << c.what;
}

TEST(GameMemory, GuardedBatches) {
  // Warp 1 and transition 2 are non-zero so that the guard has to carry the bytes that were read;
  // fixed zeros would fail.
  const FieldRead read = field_read({8, 9, 0xFFFF, 11}, {1, 1, 0, 1}, 9, 0x01, 0x02);
  // Each expected batch opens with these three compares, in this order and ahead of its pokes.
  const std::vector<BatchItem> guard = {
      {batch::Compare{0x1F800051, {0x01}}},
      {batch::Compare{0x1F8000DF, {0x02}}},
      {batch::Compare{kSlots, read.slots}},
  };
  const auto with = [&](std::vector<BatchItem> tail) {
    auto all = guard;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<BatchItem> batch;
    std::vector<BatchItem> expected;
  };
  // The slots hold 8, 9, empty and 11. Id 5 is in none of them, while 9 is in slot 1, so its poke
  // lands two bytes into the table.
  const std::uint32_t reload_absent[] = {5};
  const std::uint32_t reload_present[] = {9, 5};
  // 300 is 0x012C and is poked as 2C 81: low byte first, with bit 7 of the high byte set, which
  // falls on the warp byte at 0x51. In the place row -2 becomes FE FF. A program start checks the
  // byte at record + 0x12, writes the pointer to record + 0x28 if one is given, and pokes the byte
  // at + 0x12 last. There 0x40 becomes 0x41 and 0x41 stays 0x41, so bit 0 is set, not added.
  const Case cases[] = {
      {"warp to 300", warp_batch(read, kSlots, 300, {}), with({{batch::Poke{0x1F800050, {0x2C, 0x81}}}})},
      {"a reload not in its slot adds nothing", warp_batch(read, kSlots, 300, reload_absent),
       with({{batch::Poke{0x1F800050, {0x2C, 0x81}}}})},
      {"a reload in its slot empties it", warp_batch(read, kSlots, 2, reload_present),
       with({{batch::Poke{kSlots + 2, {0xFF, 0xFF}}}, {batch::Poke{0x1F800050, {0x02, 0x80}}}})},
      {"place", place_batch(read, kSlots, 0x80146600, -2, 0x102, 3),
       with({{batch::Poke{0x80146600, {0xFE, 0xFF, 0x02, 0x01, 0x03, 0x00}}}})},
      {"a record's program", start_program_batch(read, kSlots, 0x80146600, 0x40, 0x80123456u),
       with({{batch::Compare{0x1F8000DE, {0x00}}},
             {batch::Compare{0x80146612, {0x40}}},
             {batch::Poke{0x80146628, {0x56, 0x34, 0x12, 0x80}}},
             {batch::Poke{0x80146612, {0x41}}}})},
      {"an actor's own program", start_program_batch(read, kSlots, 0x80146638, 0x41, std::nullopt),
       with({{batch::Compare{0x1F8000DE, {0x00}}},
             {batch::Compare{0x8014664A, {0x41}}},
             {batch::Poke{0x8014664A, {0x41}}}})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.batch, c.expected) << c.what;
}

// Gives one zeroed record per program, with the program stored low byte first at kProgramOffset.
Bytes records_with_programs(const std::vector<std::uint32_t>& programs) {
  Bytes records(programs.size() * kCharacterRecordBytes, 0);
  for (std::size_t n = 0; n < programs.size(); ++n) {
    for (int b = 0; b < 4; ++b) {
      records[n * kCharacterRecordBytes + kProgramOffset + b] = static_cast<std::uint8_t>(programs[n] >> (8 * b));
    }
  }
  return records;
}

TEST(GameMemory, ProgramSearches) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> programs;
    std::vector<std::uint32_t> offsets;
    std::optional<std::uint32_t> delta;
  };
  // Record n pairs with offset n, and a delta is program minus offset. In the second row the
  // skipped pairs would both give 0x9000; the third gives 0x1300 - 0x300 = 0x1000. In the tie row
  // 0x1000 and 0x2000 come up twice each.
  const Case cases[] = {
      {"fewer than three pairs", {0x1100, 0x1200}, {0x100, 0x200}, std::nullopt},
      {"the first two pairs are skipped", {0x9100, 0x9200, 0x1300}, {0x100, 0x200, 0x300}, 0x1000},
      {"zero offsets and low programs ignored", {0, 0, 0x1300, 0x50, 0x2500}, {1, 1, 0, 0x100, 0x500}, 0x2000},
      {"a tie goes to the larger", {0, 0, 0x1100, 0x1200, 0x2300, 0x2400}, {1, 1, 0x100, 0x200, 0x300, 0x400}, 0x2000},
      {"records run out first", {0, 0, 0x1100}, {1, 1, 0x100, 0x200}, 0x1000},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(most_common_delta(records_with_programs(c.programs), c.offsets), c.delta) << c.what;
  }
  // Records 1 and 2 share a program, and the lower index must be returned.
  const Bytes records = records_with_programs({0x80120000, 0x80130000, 0x80130000});
  EXPECT_EQ(find_actor_by_program(records, 0x80120000), 0u);
  EXPECT_EQ(find_actor_by_program(records, 0x80130000), 1u);
  EXPECT_EQ(find_actor_by_program(records, 0x80140000), std::nullopt);

  // The pointers sit at offsets 0, 4 and 12. The 9s fill the word between, so a decoder reading
  // the wrong offset gives a wrong address. Running follows bit 7 of the second argument.
  const Bytes script = {0x10, 0x00, 0x12, 0x80, 0x00, 0x00, 0x12, 0x80, 9, 9, 9, 9, 0x40, 0x00, 0x12, 0x80};
  EXPECT_EQ(decode_script_state(script, 0x80), (ScriptState{0x80120010, 0x80120000, 0x80120040, true}));
  EXPECT_EQ(decode_script_state(script, 0x7F).running, false);
}

// The fake host answers byte i of a read with its address + i: the transition
// byte reads 0xDF, so the game is never idle and no second batch is sent.
TEST(GameMemory, AGameNotIdleIsLeftAlone) {
  auto client = start_emu_host(TW_FAKE_EMU_HOST, {"normal"}, [](HostEvent&&) {});
  ASSERT_TRUE(client) << client.error();
  auto read = read_field_state(*client, kSlots);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->state.transition_byte, 0xDF);
  EXPECT_EQ(read->slots.size(), kSlotTableBytes);
  EXPECT_EQ(request_warp(*client, kSlots, 300, {}), false);
  EXPECT_EQ(place_knight(*client, kSlots, 0x80146600, 1, 2, 3), false);
  auto script = read_script_state(*client, 0x801FD628);
  ASSERT_TRUE(script) << script.error();
  EXPECT_EQ(script->running, true);  // 0xDE has bit 7 set
  EXPECT_EQ(start_actor_program(*client, kSlots, 0x80146600, 1), false);
  (void)client->stop_host();
}

}  // namespace
}  // namespace tw::emu
