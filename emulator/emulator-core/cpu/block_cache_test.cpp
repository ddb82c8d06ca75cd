// The block cache: what a block holds, when it is reused, rebuilt or
// refused, and how the step replays it.

#include "emulator-core/cpu/block_cache.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/fast_path.hpp"
#include "emulator-core/cpu/fetch.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

constexpr std::uint32_t kBlockCode = 0x80001000;
constexpr std::uint32_t kSyscall = syscall;
constexpr std::uint32_t kBreak = 0x0000000D;

// A machine with the instruction cache on and `words` at `at`, every line
// they touch filled from RAM the way a fetch miss fills it.
struct CachedCode {
    TestMachine m;
    explicit CachedCode(const std::vector<std::uint32_t>& words, std::uint32_t at = kBlockCode) {
        m.cpu.cache_control = kCacheEnable | 0x300;  // long refills: whole lines
        m.cpu.block_cache_enabled = true;
        put(words, at);
        m.cpu.pc = at;
    }
    void put(const std::vector<std::uint32_t>& words, std::uint32_t at) {
        for (std::size_t k = 0; k < words.size(); ++k) {
            poke_word(m.bus, at + 4 * static_cast<std::uint32_t>(k), words[k]);
        }
        for (std::size_t k = 0; k < words.size(); k += 4) {
            fill(at + 4 * static_cast<std::uint32_t>(k));
        }
        fill(at + 4 * static_cast<std::uint32_t>(words.size() - 1));
    }
    void fill(std::uint32_t at) {
        // A miss on the line's first word fills all four (long refill).
        IcacheLine& line = m.cpu.icache[(at >> 4) & 0xFF];
        if (line.tag == (at & 0x1FFFF000) && line.valid == 0xF) {
            return;
        }
        line.tag = 0;
        (void)icache_fill_line(m.cpu, (at & kPhysMask & ~0xFu), true, m.bus);
    }
    bool enter(std::uint32_t pc) { return enter_block(m.cpu, m.bus, pc); }
    const Block& current() const { return m.cpu.block_cache.blocks[m.cpu.replay_cursor->block - 1]; }
};

TEST(BlockCache, ClassifiesEveryKindOfWord) {
    struct Case {
        std::uint32_t word;
        std::uint8_t cls;
        const char* what;
    };
    const Case cases[] = {
        {addiu(1, 2, 3), kOpRegister, "ADDIU"},
        {lui(1, 2), kOpRegister, "LUI"},
        {r(0x27, 1, 2, 3), kOpRegister, "NOR"},
        {j(0x02, 0x1000), kOpBranch, "J"},
        {jr(31), kOpBranch, "JR"},
        {i(0x01, 1, 0x11, 4), kOpBranch, "BGEZAL"},
        {i(0x01, 1, 0x02, 4), kOpReserved, "REGIMM rt 2"},
        {lwl(1, 2, 0), kOpLoad, "LWL"},
        {i(0x32, 1, 2, 0), kOpLoad, "LWC2"},
        {swr(1, 2, 0), kOpStore, "SWR"},
        {i(0x3A, 1, 2, 0), kOpStore, "SWC2"},
        {i(0x08, 1, 2, 3), kOpOther, "ADDI"},
        {r(0x1A, 1, 2, 0), kOpOther, "DIV"},
        {mfc2(1, 2), kOpOther, "MFC2"},
        {mfc0(1, 12), kOpOther, "MFC0"},
        {gte(0x01), kOpGte, "RTPS"},
        {kSyscall, kOpEnds, "SYSCALL"},
        {kBreak, kOpEnds, "BREAK"},
        {mtc0(1, 12), kOpEnds, "MTC0"},
        {rfe, kOpEnds, "RFE"},
        {i(0x31, 1, 2, 0), kOpEnds, "LWC1"},
        {i(0x13, 0, 0, 0), kOpEnds, "COP3"},
        {i(0x14, 0, 0, 0), kOpReserved, "primary 0x14"},
        {i(0x2F, 0, 0, 0), kOpReserved, "primary 0x2F"},
        {r(0x05, 0, 0, 0), kOpReserved, "SPECIAL 0x05"},
        {r(0x28, 0, 0, 0), kOpReserved, "SPECIAL 0x28"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(block_op_class(c.word), c.cls) << c.what;
    }
}

TEST(BlockCache, BuildsStraightRunsEndingAtBranchesAndTraps) {
    // A branch with its delay slot ends the block; flags mark the slot, the
    // last op, memory ops, the op before a GTE command and fast ops.
    {
        CachedCode c({addiu(1, 1, 1), lw(2, 16, 0), gte(0x06), i(0x32, 16, 0, 0), beq(1, 2, 4), sw(2, 16, 4),
                      addiu(9, 9, 9)});
        ASSERT_TRUE(c.enter(kBlockCode));
        const Block& b = c.current();
        ASSERT_EQ(b.ops.size(), 6u);
        EXPECT_EQ(b.ops[1].flags, kOpMemory | kOpFast | kOpBeforeGte);
        EXPECT_EQ(b.ops[2].cls, kOpGte);
        EXPECT_EQ(b.ops[3].flags & kOpFast, 0) << "LWC2 never runs in the fast loop";
        EXPECT_EQ(b.ops[5].flags, kOpDelaySlot | kOpLast | kOpMemory | kOpFast);
        EXPECT_EQ(b.ops[5].op, 0x2B);
        EXPECT_EQ(b.ops[0].op, 0x09);
        EXPECT_EQ(b.line_count, 2u);
    }
    // A SYSCALL in a delay slot is the last op; a BREAK ends a run after it.
    {
        CachedCode c({addiu(1, 1, 1), jr(31), kSyscall, addiu(2, 2, 2)});
        ASSERT_TRUE(c.enter(kBlockCode));
        EXPECT_EQ(c.current().ops.size(), 3u);
        EXPECT_EQ(c.current().ops[2].flags & (kOpDelaySlot | kOpLast), kOpDelaySlot | kOpLast);
        CachedCode d({addiu(1, 1, 1), kBreak, addiu(2, 2, 2)});
        ASSERT_TRUE(d.enter(kBlockCode));
        EXPECT_EQ(d.current().ops.size(), 2u);
    }
    // A branch whose delay slot is a branch: never the first op of a block,
    // and later in a block the block ends before it.
    {
        CachedCode c({beq(0, 0, 4), beq(0, 0, 4), nop, nop});
        EXPECT_FALSE(c.enter(kBlockCode));
        EXPECT_TRUE(c.m.cpu.block_cache.blocks.empty());
        CachedCode d({addiu(1, 1, 1), addiu(2, 2, 2), beq(0, 0, 4), jr(31), nop});
        ASSERT_TRUE(d.enter(kBlockCode));
        EXPECT_EQ(d.current().ops.size(), 2u);
    }
    // A reserved word ends the block before it and refuses a block at it.
    {
        CachedCode c({addiu(1, 1, 1), i(0x14, 0, 0, 0)});
        ASSERT_TRUE(c.enter(kBlockCode));
        EXPECT_EQ(c.current().ops.size(), 1u);
        EXPECT_FALSE(c.enter(kBlockCode + 4));
    }
}

TEST(BlockCache, HoldsAtMostSixtyFourOps) {
    // 63 plain ops and a branch as the 64th: the branch starts the next block.
    std::vector<std::uint32_t> code(63, addiu(1, 1, 1));
    code.push_back(beq(0, 0, 4));
    code.push_back(nop);
    CachedCode c(code);
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().ops.size(), 63u);
    EXPECT_EQ(c.current().line_count, 16u);
    // 64 plain ops from the middle of a line span 17 lines.
    std::vector<std::uint32_t> plain(70, addiu(1, 1, 1));
    CachedCode d(plain, kBlockCode + 8);
    ASSERT_TRUE(d.enter(kBlockCode + 8));
    EXPECT_EQ(d.current().ops.size(), 64u);
    EXPECT_EQ(d.current().line_count, 17u);
}

TEST(BlockCache, RefusesWhatItCannotServe) {
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2)});
    EXPECT_FALSE(c.enter(kBlockCode + 2)) << "misaligned";
    EXPECT_FALSE(c.enter(kBlockCode | 0x20000000)) << "KSEG1 is uncached";
    EXPECT_FALSE(c.enter(0x9F000000)) << "not RAM";
    EXPECT_FALSE(c.enter(kBlockCode + 0x100)) << "not in the instruction cache";
    EXPECT_TRUE(c.m.cpu.block_cache.blocks.empty());
    EXPECT_TRUE(c.enter(kBlockCode));
}

TEST(BlockCache, MirrorsShareOneSlotAndRebuildIt) {
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2), jr(31), nop});
    ASSERT_TRUE(c.enter(0x80001000));
    const std::uint32_t first = c.m.cpu.replay_cursor->block;
    ASSERT_TRUE(c.enter(0x00001000));
    EXPECT_EQ(c.m.cpu.replay_cursor->block, first);
    EXPECT_EQ(c.current().start, 0x00001000u);
    ASSERT_TRUE(c.enter(0x80001000));
    EXPECT_EQ(c.current().start, 0x80001000u);
    EXPECT_EQ(c.m.cpu.block_cache.blocks.size(), 1u);
}

TEST(BlockCache, FollowsTheInstructionCacheNotRam) {
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2), jr(31), nop});
    ASSERT_TRUE(c.enter(kBlockCode));
    // A RAM store over cached code changes nothing the block holds.
    poke_word(c.m.bus, kBlockCode + 4, addiu(3, 3, 3));
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().ops[1].word, addiu(2, 2, 2));
    // A refill that brings back the same words keeps the block as it is (a
    // rebuild would clear its successors).
    const BlockSuccessor marker{0x1234, 1};
    c.m.cpu.block_cache.blocks[0].successors[0] = marker;
    poke_word(c.m.bus, kBlockCode + 4, addiu(2, 2, 2));
    c.m.cpu.icache[(kBlockCode >> 4) & 0xFF].tag = 0;
    c.fill(kBlockCode);
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().successors[0].pc, marker.pc);
    EXPECT_EQ(c.current().validated_at, c.m.cpu.icache_generation);
    // A refill with new code rebuilds it in its slot.
    poke_word(c.m.bus, kBlockCode + 4, addiu(3, 3, 3));
    c.m.cpu.icache[(kBlockCode >> 4) & 0xFF].tag = 0;
    c.fill(kBlockCode);
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.m.cpu.block_cache.blocks.size(), 1u);
    EXPECT_EQ(c.current().successors[0].pc, 0u);
    EXPECT_EQ(c.current().ops[1].word, addiu(3, 3, 3));
    // A cache flush leaves nothing to run from.
    icache_flush(c.m.cpu);
    EXPECT_FALSE(c.enter(kBlockCode));
}

TEST(BlockCache, GrowsAOneOpBlockOnceTheNextWordIsCached) {
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2), jr(31), nop});
    c.m.cpu.icache[(kBlockCode >> 4) & 0xFF].valid = 0x1;  // only the first word
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().ops.size(), 1u);
    EXPECT_TRUE(c.current().grow_when_cached);
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().ops.size(), 1u);
    c.m.cpu.icache[(kBlockCode >> 4) & 0xFF].valid = 0xF;
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().ops.size(), 4u);
    EXPECT_EQ(c.m.cpu.block_cache.blocks.size(), 1u);
}

TEST(BlockCache, KeepsClearOfTheSyntheticKernel) {
    // Under the HLE BIOS, kernel-area code is used only while RAM equals the
    // cached words, and never across a call vector or an HLE trap.
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2), addiu(3, 3, 3), addiu(4, 4, 4), addiu(5, 5, 5), jr(31), nop},
                 0x80000090);
    c.m.bus.hle_booted = true;
    ASSERT_TRUE(c.enter(0x80000090));
    EXPECT_TRUE(c.current().kernel_area);
    EXPECT_EQ(c.current().ops.size(), 4u) << "stops before 0xA0";
    EXPECT_FALSE(c.enter(0x800000A0));
    poke_word(c.m.bus, 0x80000094, addiu(7, 7, 7));
    EXPECT_FALSE(c.enter(0x80000090)) << "RAM differs from the cached words";
    poke_word(c.m.bus, 0x80000094, addiu(2, 2, 2));
    EXPECT_TRUE(c.enter(0x80000090));

    CachedCode t({addiu(1, 1, 1), 0x02C0000D | (5u << 6), addiu(2, 2, 2)}, 0x80000200);
    t.m.bus.hle_booted = true;
    ASSERT_TRUE(t.enter(0x80000200));
    EXPECT_EQ(t.current().ops.size(), 1u) << "stops before the trap";
    // Outside the kernel area the same words make an ordinary block.
    t.m.bus.hle_booted = false;
    ASSERT_TRUE(t.enter(0x80000204));
    EXPECT_FALSE(t.current().kernel_area);
}

TEST(BlockCache, NeverHoldsAHookedWordAfterItsFirst) {
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2), addiu(3, 3, 3), jr(31), nop});
    ASSERT_TRUE(c.enter(kBlockCode));
    ASSERT_EQ(c.m.cpu.block_cache.blocks.size(), 1u);
    const std::uint32_t hooks[] = {kBlockCode + 8};
    set_hook_bitmap(c.m.cpu, hooks);
    EXPECT_TRUE(c.m.cpu.block_cache.blocks.empty()) << "hooks flush the cache";
    EXPECT_FALSE(c.m.cpu.replay_cursor);
    ASSERT_TRUE(c.enter(kBlockCode));
    EXPECT_EQ(c.current().ops.size(), 2u);
    EXPECT_FALSE(c.enter(kBlockCode + 8));
}

TEST(BlockCache, FlushesWhenFullWithoutChangingWhatRuns) {
    // Every entry address gets a block; past the capacity the cache starts
    // over instead of growing.
    CachedCode c({addiu(1, 1, 1), jr(31), nop});
    Cpu& cpu = c.m.cpu;
    for (std::uint32_t k = 0; k <= kBlockCacheCapacity; ++k) {
        const std::uint32_t pc = 0x80000000 + 4 * k;
        IcacheLine& line = cpu.icache[(pc >> 4) & 0xFF];
        line.tag = pc & 0x1FFFF000;
        line.valid = 0xF;
        line.words = {addiu(1, 1, 1), addiu(2, 2, 2), addiu(3, 3, 3), addiu(4, 4, 4)};
        ++cpu.icache_line_fills[(pc >> 4) & 0xFF];
        ++cpu.icache_generation;
        ASSERT_TRUE(c.enter(pc)) << k;
    }
    EXPECT_EQ(cpu.block_cache.flushes, 1u);
    EXPECT_EQ(cpu.block_cache.blocks.size(), 1u);
    EXPECT_EQ(c.current().start, 0x80000000u + 4 * kBlockCacheCapacity);
}

TEST(BlockCache, StepReplaysTheBlockAndStopsAtItsEnd) {
    CachedCode c({addiu(1, 1, 1), sw(1, 16, 0), addiu(2, 2, 2), j(0x02, kBlockCode), nop});
    c.m.cpu.regs[16] = 0x80100000;
    ASSERT_TRUE(cpu_step(c.m.cpu, c.m.bus));
    ASSERT_TRUE(c.m.cpu.replay_cursor);
    EXPECT_EQ(c.m.cpu.replay_cursor->position, 1u);
    EXPECT_EQ(c.m.cpu.replay_cursor->expected_pc, kBlockCode + 4);
    // A word changed in RAM under a running block is not seen: the cache
    // still holds the old one, and so does the block.
    poke_word(c.m.bus, kBlockCode + 8, addiu(2, 2, 0x100));
    for (int k = 0; k < 4; ++k) {
        ASSERT_TRUE(cpu_step(c.m.cpu, c.m.bus));
    }
    EXPECT_EQ(c.m.cpu.regs[2], 2u);
    EXPECT_FALSE(c.m.cpu.replay_cursor) << "cleared after the last op";
    // A store that changes the cache control ends the replay.
    CachedCode s({addiu(1, 0, 0x800), sw(1, 17, 0x130), addiu(2, 2, 2), addiu(3, 3, 3)});
    s.m.cpu.regs[17] = 0xFFFE0000;
    ASSERT_TRUE(cpu_step(s.m.cpu, s.m.bus));
    ASSERT_TRUE(s.m.cpu.replay_cursor);
    ASSERT_TRUE(cpu_step(s.m.cpu, s.m.bus));
    EXPECT_FALSE(s.m.cpu.replay_cursor);
}

TEST(BlockCache, SwitchedOffNothingEntersABlock) {
    // CORVANE_NO_BLOCK_CACHE: neither the step nor the runner use blocks.
    CachedCode c({addiu(1, 1, 1), addiu(2, 2, 2), j(0x02, kBlockCode), nop});
    c.m.cpu.block_cache_enabled = false;
    EXPECT_FALSE(block_path_open(c.m.cpu));
    EXPECT_FALSE(block_runner_ready(c.m.cpu, c.m.bus));
    sched_schedule(c.m.bus.scheduler, EventKind::VBlank, c.m.bus.cycle, 20'000);
    ASSERT_TRUE(cpu_run_frame(c.m.cpu, c.m.bus));
    EXPECT_TRUE(c.m.cpu.block_cache.blocks.empty());
    EXPECT_FALSE(c.m.cpu.replay_cursor);
    c.m.cpu.block_cache_enabled = true;
    sched_schedule(c.m.bus.scheduler, EventKind::VBlank, c.m.bus.cycle, 20'000);
    ASSERT_TRUE(cpu_run_frame(c.m.cpu, c.m.bus));
    EXPECT_FALSE(c.m.cpu.block_cache.blocks.empty());
}

}  // namespace
}  // namespace corvane
