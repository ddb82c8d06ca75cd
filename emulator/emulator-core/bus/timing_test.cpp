#include "emulator-core/bus/timing.hpp"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

constexpr std::uint32_t kSrNone = 0;

Cycle load_cost(Bus& bus, std::uint32_t virt, unsigned width) {
    const Cycle before = bus.cycle;
    cpu_load_timing(kSrNone, bus, virt, width);
    return bus.cycle - before;
}

TEST(AccessTiming, LoadCostsByRegionAndWidth) {
    struct Case {
        std::uint32_t virt;
        unsigned width;
        Cycle cost;
    };
    const Case cases[] = {
        {0xBFC00000, 2, 32}, {0xBFC00000, 1, 16}, {0xBFC00000, 0, 8},  // BIOS
        {0x1F801800, 1, 33}, {0x1F801800, 0, 16}, {0x1F801800, 2, 67},  // CD-ROM
        {0x1F801C00, 2, 53}, {0x1F801C00, 0, 26},                       // SPU
        {0x1F000000, 2, 32}, {0x1F802000, 2, 94}, {0x1FA00000, 2, 11},  // expansions
        {0x1F801070, 2, 4},                                             // other I/O
        {0x1F800000, 2, 0},  {0xFFFE0130, 2, 0},                        // scratchpad, cache control
        {0x1E000000, 2, 2},                                             // anything else
    };
    for (const Case& c : cases) {
        Bus bus = new_bus();
        bus.cycle = 100;
        EXPECT_EQ(load_cost(bus, c.virt, c.width), c.cost) << std::hex << c.virt << " width " << c.width;
    }
}

TEST(AccessTiming, RamLoads) {
    Bus bus = new_bus();
    bus.cycle = 20;
    EXPECT_EQ(load_cost(bus, 0x80000000, 2), 6u);
    EXPECT_TRUE(bus.load_may_overlap);
    bus.fetch_was_uncached_ram = true;  // ram_size bit 7 is 1: b + 5
    EXPECT_EQ(load_cost(bus, 0x80000000, 2), 6u);
    bus.mem_control.ram_size = 0;
    EXPECT_EQ(load_cost(bus, 0x80000000, 2), 5u);
    EXPECT_FALSE(bus.load_may_overlap);
    bus.fetch_was_uncached_ram = false;
    bus.ram_busy_until = bus.cycle + 4;
    EXPECT_EQ(load_cost(bus, 0x80000000, 2), 4u + 0 + 6);
    // Isolated cache: nothing is charged.
    const Cycle before = bus.cycle;
    cpu_load_timing(1u << 16, bus, 0x80000000, 2);
    EXPECT_EQ(bus.cycle, before);
}

TEST(AccessTiming, RefreshPenalty) {
    Cycle next = 515;
    EXPECT_EQ(ram_refresh_cycles(515 * 3 + 10, next, 8), 8u);
    EXPECT_EQ(next, 515u * 4);
    next = 515;
    EXPECT_EQ(ram_refresh_cycles(515 * 3 + 11, next, 8), 0u);
    EXPECT_EQ(next, 515u * 4);
    next = 515;
    EXPECT_EQ(ram_refresh_cycles(515 * 8 + 2, next, 8), 9u);  // every 8th boundary
    next = 515;
    EXPECT_EQ(ram_refresh_cycles(515 * 8 + 2, next, 4), 6u);
    next = 515;
    EXPECT_EQ(ram_refresh_cycles(515 * 8 + 2, next, 6), 6u);

    // Through a load: 10 cycles after a boundary pays, the next load after
    // the same boundary does not.
    Bus bus = new_bus();
    bus.cycle = 515 * 3 + 10;
    bus.last_ram_access = bus.cycle - 100;
    EXPECT_EQ(load_cost(bus, 0x80000000, 2), 6u + 8);
    EXPECT_EQ(load_cost(bus, 0x80000000, 2), 6u);
}

TEST(AccessTiming, StoresOnTheEighthBoundary) {
    Bus bus = new_bus();
    bus.cycle = 515 * 8;
    Cycle before = bus.cycle;
    cpu_store32(bus, 0x80000000, 1);
    EXPECT_EQ(bus.cycle - before, 9u);  // refresh 8 + 1; the queue was empty
    bus = new_bus();
    bus.cycle = 515 * 8;
    before = bus.cycle;
    cpu_store32(bus, 0xA0000000, 1);
    EXPECT_EQ(bus.cycle - before, 6u);
}

TEST(AccessTiming, WriteQueueStallsTheFifthStore) {
    Bus bus = new_bus();
    bus.cycle = 100;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(write_queue_push(bus), 0u);
    }
    EXPECT_EQ(bus.write_queue, (std::array<Cycle, 4>{105, 107, 109, 111}));
    EXPECT_EQ(write_queue_push(bus), 5u);  // waits for the first to complete
    EXPECT_EQ(bus.write_queue, (std::array<Cycle, 4>{107, 109, 111, 113}));
    EXPECT_EQ(bus.write_queue_drained_at, 113u);
    bus.cycle = 110;
    EXPECT_EQ(write_queue_push(bus), 0u);
    EXPECT_EQ(bus.write_queue, (std::array<Cycle, 4>{111, 113, 115, 0}));
}

TEST(AccessTiming, StoreCostsOutsideRam) {
    Bus bus = new_bus();
    bus.cycle = 50;
    cpu_store8(bus, 0x1F801C00, 1);
    EXPECT_EQ(bus.cycle, 50u + 13);
    cpu_store32(bus, 0xFFFE0130, 0x800);  // charged (nothing), not sent to the bus
    EXPECT_EQ(bus.cycle, 63u);
    EXPECT_EQ(bus.unmapped_writes.size(), 0u);
    EXPECT_EQ(bus.open_bus, 0x800u);
}

TEST(AccessTiming, TimerReadsWaitForQueuedWrites) {
    Bus bus = new_bus();
    bus.cycle = 10;
    cpu_store32(bus, 0x80000000, 1);
    EXPECT_EQ(bus.write_queue_drained_at, 15u);
    (void)bus_read32(bus, 0x1F801100, 0x1F801100);
    EXPECT_EQ(bus.cycle, 15u);
}

// A processor load of a counter N cycles after the processor's store to its
// mode register reads N less the write's 2-cycle freeze plus the load's own
// 2 cycles, 1000 after 1000 cycles, whether the processor stored the mode
// (of any width) or the bus wrote it itself (the synthetic BIOS), in every
// system-clock mode that counts, synchronised or not: the load reads the
// counter as its 3 cycles end, the store takes hold at once. The load costs
// 3 cycles and opens no overlap window.
TEST(AccessTiming, CounterLoadAfterAModeStore) {
    struct Case {
        unsigned timer;
        std::uint32_t mode;
        unsigned width;  // 0 byte, 1 halfword, 2 word; 3 a bus write, not a processor store
    };
    const Case cases[] = {
        {0, 0x0000, 2}, {1, 0x0000, 2}, {2, 0x0000, 2},  // free-running
        {2, 0x0008, 2},                                  // reset at target 0xFFFF
        {2, 0x0003, 2},                                  // sync mode 1 runs freely
        {0, 0x0000, 1}, {0, 0x0000, 0},                  // narrow stores
        {0, 0x0000, 3},                                  // the bus's own write
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.timer) + " mode " + std::to_string(c.mode) + " width " +
                     std::to_string(c.width));
        Bus bus = new_bus();
        bus.cycle = 100;
        const std::uint32_t base = kTimersBase + 16 * c.timer;
        cpu_store32(bus, base + 8, 0xFFFF);
        const Cycle at = bus.cycle;
        switch (c.width) {
            case 0: cpu_store8(bus, base + 4, c.mode); break;
            case 1: cpu_store16(bus, base + 4, c.mode); break;
            case 2: cpu_store32(bus, base + 4, c.mode); break;
            default: bus_write32(bus, base + 4, base + 4, c.mode); break;
        }
        EXPECT_EQ(bus.timers.counters[c.timer].target, 0xFFFFu);
        bus.cycle = at + 1000;
        cpu_load_timing(kSrNone, bus, base, 1);
        EXPECT_EQ(bus.cycle, at + 1000 + kTimerReadCycles);
        EXPECT_FALSE(bus.load_may_overlap);
        EXPECT_EQ(bus_read16(bus, base), 1000u);
    }
}

// Counters read by the processor again and again count exactly what a twin
// machine's unread counters count, from every source and in every mode:
// each read gives the twin's count at the read's cycle, and timer 0 restarts
// and pauses where the line's blanks are, however often it is read. The
// reads come every 7 cycles over three lines, counter and mode registers
// both.
TEST(AccessTiming, CounterReadsLoseNoTicks) {
    struct Case {
        unsigned timer;
        std::uint32_t mode;
    };
    const Case cases[] = {
        {0, 0x0000}, {0, 0x0100},                              // system clock, dot clock
        {0, 0x0001}, {0, 0x0003}, {0, 0x0005}, {0, 0x0007},    // the line's blanks
        {0, 0x0103},                                           // dot clock, restarting at the blanks
        {1, 0x0000}, {1, 0x0100}, {1, 0x0003},                 // system clock, blanks, the frame's blank
        {2, 0x0000}, {2, 0x0200}, {2, 0x0003}, {2, 0x0008},    // system clock, / 8, free, reset at target
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("timer " + std::to_string(c.timer) + " mode " + std::to_string(c.mode));
        const std::uint32_t base = kTimersBase + 16 * c.timer;
        Bus read = new_bus();
        Bus twin = new_bus();
        for (Bus* b : {&read, &twin}) {
            b->cycle = 2172 * 3 + 1500;
            bus_write32(*b, base + 8, base + 8, 1000);
            bus_write32(*b, base + 4, base + 4, c.mode);
        }
        const Cycle end = read.cycle + 3 * 2172;
        std::uint32_t reads = 0;
        while (read.cycle < end) {
            const std::uint32_t reg = reads % 4 == 3 ? base + 4 : base;
            cpu_load_timing(kSrNone, read, reg, 1);
            const std::uint16_t value = bus_read16(read, reg);
            twin.cycle = read.cycle;
            timers_catch_up_bus(twin);
            if (reg == base) {
                ASSERT_EQ(value, twin.timers.counters[c.timer].counter) << "read " << reads << " at " << read.cycle;
            }
            read.cycle += 7;
            ++reads;
        }
        twin.cycle = read.cycle;
        timers_catch_up_bus(read);
        timers_catch_up_bus(twin);
        EXPECT_EQ(read.timers.counters[c.timer].counter, twin.timers.counters[c.timer].counter);
        EXPECT_GT(reads, 600u);
    }
}

TEST(AccessTiming, InstructionBudget) {
    Bus bus = new_bus();
    bus.gpu.fifo_model = false;
    (void)timers_catch_up_bus;  // the counters start due at once
    bus.timers.next_timer_event = kNever;
    // Next deadline: the first SPU sample at 768, so 767 - 0 cycles.
    EXPECT_EQ(instruction_budget(bus, 2, 1'000'000), 383u);
    EXPECT_EQ(instruction_budget(bus, 2, 100), 100u);
    EXPECT_EQ(instruction_budget(bus, 0, 100), 0u);
    bus.limits.requested = kOracleRam;
    EXPECT_EQ(instruction_budget(bus, 2, 100), 0u);
}

}  // namespace
}  // namespace corvane
