/*
 * Tests the hook layer in two stages: first the table's checks alone, then hooks firing while
 * small MIPS programs run on an emulated machine. The firing tests assemble a caller and a
 * routine, install a table, run one frame and then judge the outcome from the entry counters and
 * from v0. The last two tests cover what a handler can read: call arguments, including loads still
 * in flight, and memory at the edges of its regions.
 */
#include "scene/hooks.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace tw::remaster::scene {
namespace {

using namespace corvane::testing::mips;
using corvane::testing::TestMachine;

constexpr std::uint32_t kRoutine = 0x80002000;

TEST(HookTable, RefusesWhatCannotBeHookedAndSharesWords) {
  struct Case {
    const char* what;
    std::vector<HookEntry> entries;
    std::string error;  // empty: accepted
  };
  // The addresses 0x801E080C, 0x001E080C and 0xA01E080C all name word 0x78203, so replacing
  // entries clash across mirrors as well. The message quotes the later entry's address as it was
  // given, hence 0xa01e080c in one case. Two replacing entries may share a word if their guards
  // differ, because one instruction cannot match both.
  const std::vector<Case> cases{
      {"not word-aligned", {hook_entry("odd", 0x801E080E, std::nullopt, false)},
       "odd: 0x801e080e is not code in main RAM"},
      {"scratchpad", {hook_entry("pad", 0x1F800000, std::nullopt, false)}, "pad: 0x1f800000 is not code in main RAM"},
      {"mirrors share a word",
       {hook_entry("k0", 0x801E080C, std::nullopt, false), hook_entry("ku", 0x001E080C, std::nullopt, false),
        hook_entry("k1", 0xA01E080C, std::nullopt, false)},
       ""},
      {"replacing with different guards",
       {hook_entry("first", 0x801E080C, 0x27BDFFE0, true), hook_entry("second", 0x801E080C, 0x27BDFFB8, true)}, ""},
      {"replacing with one guard",
       {hook_entry("first", 0x801E080C, 0x27BDFFE0, true), hook_entry("second", 0x801E080C, 0x27BDFFE0, true)},
       "first and second would both replace the function at 0x801e080c"},
      {"replacing, the later without a guard",
       {hook_entry("first", 0x801E080C, 0x27BDFFE0, true), hook_entry("second", 0xA01E080C, std::nullopt, true)},
       "first and second would both replace the function at 0xa01e080c"},
      {"replacing, the earlier without a guard",
       {hook_entry("first", 0x801E080C, std::nullopt, true), hook_entry("second", 0x801E080C, 0x27BDFFB8, true)},
       "first and second would both replace the function at 0x801e080c"},
      {"replacing beside a counting entry",
       {hook_entry("count", 0x801E080C, std::nullopt, false), hook_entry("replace", 0x801E080C, std::nullopt, true)},
       ""},
      {"a refusal after good entries",
       {hook_entry("good", 0x80010000, std::nullopt, false), hook_entry("bad", 0x80010002, std::nullopt, false)},
       "bad: 0x80010002 is not code in main RAM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t n = c.entries.size();
    // The case is const, so the table gets a copy and the names can still be compared below.
    auto table = new_hook_table(c.entries);
    if (!c.error.empty()) {
      ASSERT_FALSE(table);
      EXPECT_EQ(table.error(), c.error);
      continue;
    }
    ASSERT_TRUE(table) << table.error();
    ASSERT_EQ(table->entries.size(), n);
    // Adding up the lists shows that no entry was lost or filed twice, whichever words they fell
    // on.
    std::size_t listed = 0;
    for (const auto& [word, indexes] : table->by_word) listed += indexes.size();
    EXPECT_EQ(listed, n);
    for (std::size_t i = 0; i < n; ++i) {
      EXPECT_EQ(table->entries[i].identity, i);
      EXPECT_EQ(table->entries[i].name, c.entries[i].name);
      EXPECT_EQ(table->entries[i].hits + table->entries[i].guard_mismatches + table->entries[i].replacements, 0u);
    }
  }
  // Index 2 is the mirrors case, so moving the cases around means changing this index.
  auto shared = new_hook_table(cases[2].entries);
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->by_word.at((0x801E080Cu >> 2) & 0x7FFFF), (std::vector<std::uint32_t>{0, 1, 2}));
}

// main: calls the routine at kRoutine in a loop, counting passes in r16.
// The routine loads v0 from 0x400 and returns.
struct Machine {
  TestMachine m;
  HookTable table;
  std::vector<HookHandler> handlers;

  Machine() {
    // The nop after the load fills its delay slot, so v0 has its value before the routine returns.
    m.program({lw(2, 0, 0x400), nop, jr(31), nop}, kRoutine);
    // Opcode 0x03 is JAL. A branch offset counts from the branch's delay slot, here word 4, so -4
    // leads back to the call at word 0.
    m.program({j(0x03, kRoutine), nop, addiu(16, 16, 1), beq(0, 0, -4), nop});
    // A v0 of 0x77 after a run is the sign that the routine's own code was executed.
    corvane::poke_word(m.bus, 0x400, 0x77);
  }
  // Must come before run(), which uses the table and handlers stored here. Handlers pair with
  // entries by position. A failed ASSERT leaves just this function, so the calling test carries
  // on.
  void use(std::vector<HookEntry> entries, std::vector<HookHandler> h) {
    auto t = new_hook_table(std::move(entries));
    ASSERT_TRUE(t) << t.error();
    table = std::move(*t);
    handlers = std::move(h);
    install_hook_addresses(table, m.cpu);
  }
  // One frame of a million instructions (the clock stands still, no VBlank).
  void run() {
    m.bus.limits.batching = true;
    (void)corvane::cpu_run_frame(m.cpu, m.bus, table, handlers);
  }
  // The routine's first instruction, which is the word a guard has to equal for its hook to fire.
  std::uint32_t guard_word() const { return corvane::peek_word(m.bus, kRoutine); }
};

TEST(HookFiring, GuardsReplacementAndAnswers) {
  {
    SCOPED_TRACE("a guard that does not match: never called, only its misses counted");
    Machine f;
    int calls = 0;
    // Flipping one bit of the real instruction guarantees a mismatch. The entry may replace the
    // routine, so a handler called by mistake would also change the outcome.
    f.use({hook_entry("guarded", kRoutine, f.guard_word() ^ 1, true)},
          {[&](HookContext&) { return ++calls, HookAnswer{HookAction::Return, 0}; }});
    f.run();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(f.table.entries[0].hits, 0u);
    EXPECT_GT(f.table.entries[0].guard_mismatches, 0u);
    EXPECT_EQ(f.m.cpu.regs[2], 0x77u);
  }
  {
    SCOPED_TRACE("the first replaces and returns: the second is neither called nor counted");
    Machine f;
    int second = 0;
    f.use({hook_entry("replace", kRoutine, f.guard_word(), true), hook_entry("after", kRoutine, std::nullopt, false)},
          {[](HookContext& ctx) {
             EXPECT_EQ(ctx.name, "replace");
             return HookAnswer{HookAction::ReturnWith, 5};
           },
           [&](HookContext&) { return ++second, HookAnswer{}; }});
    f.run();
    EXPECT_EQ(second, 0);
    EXPECT_EQ(f.table.entries[1].hits, 0u);
    EXPECT_GT(f.table.entries[0].replacements, 0u);
    // The handler answers ReturnWith on each call, so each hit has to count as a replacement too.
    EXPECT_EQ(f.table.entries[0].replacements, f.table.entries[0].hits);
    // The value 5 comes from the answer; 0x77 here would mean that the routine had run after all.
    EXPECT_EQ(f.m.cpu.regs[2], 5u);
  }
  {
    SCOPED_TRACE("an entry that does not replace cannot stop the routine");
    Machine f;
    // The handler still asks to return 5, but the entry was made with replaces set to false. The
    // call is counted as a hit and the answer's value must not reach v0.
    f.use({hook_entry("counts", kRoutine, std::nullopt, false)},
          {[](HookContext&) { return HookAnswer{HookAction::ReturnWith, 5}; }});
    f.run();
    EXPECT_GT(f.table.entries[0].hits, 0u);
    EXPECT_EQ(f.table.entries[0].replacements, 0u);
    EXPECT_EQ(f.m.cpu.regs[2], 0x77u);
  }
  {
    SCOPED_TRACE("entries past the handled count are counted and call nothing");
    Machine f;
    // There are two entries and one handler. The first entry's address is not called by the
    // program, and the second has no handler at its position, so it cannot replace anything
    // despite being allowed to.
    f.use({hook_entry("served", 0x80003000, std::nullopt, false), hook_entry("probe", kRoutine, std::nullopt, true)},
          {[](HookContext&) { return HookAnswer{HookAction::Return, 0}; }});
    f.run();
    EXPECT_GT(f.table.entries[1].hits, 0u);
    EXPECT_EQ(f.table.entries[1].replacements, 0u);
    EXPECT_EQ(f.m.cpu.regs[2], 0x77u);
  }
}

TEST(HookFiring, WritesQueuedBeforeContinueReachTheRoutine) {
  Machine f;
  std::uint32_t counter = 0x1000;
  f.use({hook_entry("writes", kRoutine, std::nullopt, false)}, {[&](HookContext& ctx) {
          ++counter;
          const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
                                         static_cast<std::uint8_t>(counter >> 16), static_cast<std::uint8_t>(counter >> 24)};
          // This is the KSEG0 name of address 0x400, the word the routine loads. On the first pass
          // memory still holds 0x77; on the second, with counter at 0x1002, it holds the 0x1001
          // queued the pass before.
          queue_guest_write(ctx, 0x80000400, bytes);
          // Nothing is written while handlers run.
          EXPECT_EQ(hook_read_u32(ctx, 0x80000400), counter == 0x1001 ? 0x77u : counter - 1);
          return HookAnswer{HookAction::Continue, 0};
        }});
  f.run();
  // At least two passes are needed for the check inside the handler to have seen an earlier queued
  // write land.
  EXPECT_GT(counter, 0x1001u);
  EXPECT_EQ(f.m.cpu.regs[2], counter);  // the routine loaded the last write
}

TEST(HookArguments, RegistersStackAndPendingLoads) {
  struct Case {
    const char* what;
    std::uint32_t delay_slot;  // the instruction in the call's delay slot
    std::uint32_t a1, stack5;  // expected arguments 1 and 5
  };
  // sp = 0x80004000 before the call; 0x300 holds 0x99, 0x304 holds 0x80003000.
  const std::vector<Case> cases{
      {"plain registers", nop, 22, 0x5555},
      {"a load into a1 still pending", lw(5, 0, 0x300), 0x99, 0x5555},
      {"a load into sp still pending", lw(29, 0, 0x304), 22, 0x3333},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestMachine m;
    m.program({jr(31), nop}, kRoutine);
    // The instruction under test sits in the call's delay slot, so a load there is still pending
    // when the hook fires at the routine. The final branch has offset -1 and targets itself, so
    // the call happens once and seen collects a single set of arguments.
    m.program({lui(29, 0x8000), ori(29, 29, 0x4000), ori(4, 0, 11), ori(5, 0, 22), ori(6, 0, 33), ori(7, 0, 44),
               j(0x03, kRoutine), c.delay_slot, beq(0, 0, -1), nop});
    corvane::poke_word(m.bus, 0x300, 0x99);
    corvane::poke_word(m.bus, 0x304, 0x80003000);
    // Argument 5 is at sp + 20. The word here belongs to sp = 0x80004000 and the next one to the
    // 0x80003000 that the pending load brings, so the value read tells which sp was used.
    corvane::poke_word(m.bus, 0x4000 + 20, 0x5555);
    corvane::poke_word(m.bus, 0x3000 + 20, 0x3333);
    auto table = new_hook_table({hook_entry("args", kRoutine, std::nullopt, true)});
    ASSERT_TRUE(table);
    std::vector<std::uint32_t> seen;
    std::vector<HookHandler> handlers{[&](HookContext& ctx) {
      // Index 4 is left out because the test puts no known value in its stack slot.
      for (std::uint8_t n : {0, 1, 2, 3, 5}) seen.push_back(hook_argument(ctx, n));
      if (c.delay_slot != nop) {
        // A load that had already finished would give the same arguments, so this check is what
        // proves the pending path was taken.
        EXPECT_TRUE(ctx.cpu.pending_load.has_value());
      }
      return HookAnswer{HookAction::Return, 0};
    }};
    install_hook_addresses(*table, m.cpu);
    m.bus.limits.batching = true;
    (void)corvane::cpu_run_frame(m.cpu, m.bus, *table, handlers);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{11, c.a1, 33, 44, c.stack5}));
  }
}

TEST(GuestReads, NeverFailAndWrapByteByByte) {
  TestMachine m;
  // Memory is little-endian, so RAM ends with the bytes AA BB CC DD and begins with 11 22 33 44.
  corvane::poke_word(m.bus, 0x801FFFFC, 0xDDCCBBAA);
  corvane::poke_word(m.bus, 0x80000000, 0x44332211);
  // These are the first and last bytes of the 1 KiB scratchpad.
  m.bus.scratchpad[0] = 0x5A;
  m.bus.scratchpad[0x3FF] = 0xA5;
  struct Case {
    std::uint32_t address, length;
    std::vector<std::uint8_t> bytes;
  };
  // The first case has offset 0x1FFFFE and length 4, which passes the end of RAM and forces the
  // byte-by-byte path; the second ends inside RAM and is copied in one go. A length of zero gives
  // an empty result.
  const std::vector<Case> cases{
      {0x801FFFFE, 4, {0xCC, 0xDD, 0x11, 0x22}},  // the RAM's end runs on into the next mirror
      {0x001FFFFC, 2, {0xAA, 0xBB}},
      {0xA0000000, 3, {0x11, 0x22, 0x33}},
      {0x1F8003FF, 2, {0xA5, 0x00}},  // past the scratchpad nothing is readable
      {0x1F800000, 1, {0x5A}},
      {0x80000000, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(read_guest_bytes(m.bus, c.address, c.length), c.bytes);
  }
  // Nothing answers at this address, yet the result keeps its full length of 16, so callers can
  // index it without checking the size.
  const std::vector<std::uint8_t> nowhere = read_guest_bytes(m.bus, 0x1F900000, 16);
  EXPECT_EQ(nowhere, std::vector<std::uint8_t>(16, 0));
}

}  // namespace
}  // namespace tw::remaster::scene
