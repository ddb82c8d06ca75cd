/*
 * Checks what an instruction fetch costs in cycles and what it leaves in the instruction cache, on
 * a fresh TestMachine for each test. The tests set cpu.cache_control and the bus clock by hand,
 * then call cpu_fetch for a timed fetch or icache_fill_line for the fill rules. A fetch also moves
 * the clock, ram_busy_until and the stream state, so the order of fetches within a test matters.
 */
#include "emulator-core/cpu/fetch.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/timing.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using testing::TestMachine;

Cycle fetch_cost(TestMachine& m, std::uint32_t address) {
    const Cycle before = m.bus.cycle;
    (void)cpu_fetch(m.cpu, address, m.bus);
    return m.bus.cycle - before;
}

TEST(Fetch, UncachedCosts) {
    TestMachine m;
    m.bus.cycle = 100;
    EXPECT_EQ(fetch_cost(m, 0xBFC00000), 32u);
    EXPECT_FALSE(m.bus.fetch_was_uncached_ram);
    EXPECT_EQ(fetch_cost(m, 0xA0000000), 5u);
    EXPECT_TRUE(m.bus.fetch_was_uncached_ram);
    // The cache disabled: the same RAM word pays every time.
    EXPECT_EQ(fetch_cost(m, 0x80000000), 5u);
    EXPECT_EQ(fetch_cost(m, 0x80000000), 5u);
    // RAM stays busy for 3 more cycles, so the fetch waits 3 and then pays its usual 5.
    m.bus.ram_busy_until = m.bus.cycle + 3;
    EXPECT_EQ(fetch_cost(m, 0x80000000), 8u);
}

TEST(Fetch, LineFillRule) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable;  // refill size 0: short fills
    IcacheFill f = icache_fill_line(m.cpu, 0x00001000, false, m.bus);
    EXPECT_EQ(f.words_read, 2u);  // a miss at word 0 reads words 0 and 1
    EXPECT_EQ(m.cpu.icache[0].valid, 0x3);
    f = icache_fill_line(m.cpu, 0x00001028, false, m.bus);
    EXPECT_EQ(f.words_read, 2u);  // word 2: words 2 and 3
    EXPECT_EQ(m.cpu.icache[2].valid, 0xC);
    f = icache_fill_line(m.cpu, 0x00001020, false, m.bus);
    EXPECT_EQ(f.words_read, 4u);  // tag matches, word invalid: all four
    EXPECT_EQ(f.refill_start, 0u);
    EXPECT_EQ(m.cpu.icache[2].valid, 0xF);
    f = icache_fill_line(m.cpu, 0x00002030, true, m.bus);
    EXPECT_EQ(f.words_read, 4u);  // long refill at word 0
    EXPECT_EQ(m.cpu.icache_line_fills[3], 1u);
    EXPECT_EQ(m.cpu.icache_generation, 4u);
    f = icache_fill_line(m.cpu, 0x00002030, true, m.bus);
    EXPECT_EQ(f.words_read, 0u);  // hit
}

TEST(Fetch, SegmentsShareLinesAndKseg1BypassesThem) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable;
    poke_word(m.bus, 0x1000, 0x12345678);
    EXPECT_EQ(cpu_fetch(m.cpu, 0x80001000, m.bus), 0x12345678u);
    std::uint32_t w = 0;
    EXPECT_TRUE(icache_hit(m.cpu, 0x00001000, &w));
    // The line still holds this word, so a lookup by the next fetch would hit; no hit and no new
    // fill show the bypass.
    const std::uint64_t fills = m.cpu.icache_generation;
    (void)cpu_fetch(m.cpu, 0xA0001000, m.bus);
    EXPECT_EQ(m.cpu.icache_generation, fills);
    EXPECT_FALSE(m.bus.fetch_was_cache_hit);
}

TEST(Fetch, CachedRamFillTimesAndStream) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable;
    m.bus.cycle = 100;
    // Word 0 of a new line, short fill: n = 2, s = 0, cost 2, busy 4.
    EXPECT_EQ(fetch_cost(m, 0x80001000), 2u);
    EXPECT_TRUE(m.bus.fetch_stream_active);
    EXPECT_EQ(m.bus.ram_busy_until, 104u);
    EXPECT_EQ(m.bus.fetch_stream_ready_at, 104u);
    // The next word comes from the stream: waits until it is ready.
    EXPECT_EQ(fetch_cost(m, 0x80001004), 2u);
    EXPECT_FALSE(m.bus.fetch_was_cache_hit);
}

TEST(Fetch, UnrelatedFetchWaitsForTheFill) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable;
    m.bus.cycle = 100;
    (void)fetch_cost(m, 0x80001000);
    // The first fetch ended at 102; setting the clock to 101 starts the second one inside the busy
    // time, which ends at 104.
    m.bus.cycle = 101;
    // Elsewhere: waits until ram_busy_until + 2 (106), then fills (cost 2 + odd 1).
    const Cycle c = fetch_cost(m, 0x80002008);
    EXPECT_EQ(c, 5u + 3u);
}

TEST(Fetch, NoStreamingCostsBusyPlusOne) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable | kCacheNoStream | 0x100;
    m.bus.cycle = 100;
    EXPECT_EQ(fetch_cost(m, 0x80001000), 9u);
    EXPECT_FALSE(m.bus.fetch_stream_active);
}

TEST(Fetch, FillWaitsForQueuedWrites) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable;
    m.bus.cycle = 100;
    // The queued write finishes at 110, so the fill starts 10 cycles late.
    m.bus.write_queue[0] = 110;
    EXPECT_EQ(fetch_cost(m, 0x80001000), 10u + 2u);
}

TEST(Fetch, OverrideFlushAndIsolatedInvalidation) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable;
    poke_word(m.bus, 0x1000, 0x11111111);
    m.cpu.fetch_override = 0xAAAAAAAA;
    EXPECT_EQ(cpu_fetch(m.cpu, 0x80001000, m.bus), 0xAAAAAAAAu);
    EXPECT_EQ(m.bus.cycle, 0u);
    // The override served one fetch and cost no cycles; this fetch reads RAM and fills the line.
    EXPECT_EQ(cpu_fetch(m.cpu, 0x80001000, m.bus), 0x11111111u);
    std::uint32_t w;
    ASSERT_TRUE(icache_hit(m.cpu, 0x80001000, &w));
    icache_flush(m.cpu);
    // The tag still matches, so the cleared valid bit alone makes this a miss.
    EXPECT_FALSE(icache_hit(m.cpu, 0x80001000, &w));
    EXPECT_EQ(m.cpu.icache[0].tag, 0x1000u);  // the tag stays
}

}  // namespace
}  // namespace corvane
