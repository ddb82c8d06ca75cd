#include "emulator-core/timers/timers.hpp"

#include <gtest/gtest.h>

#include "emulator-core/irq/interrupt_controller.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t counter_reg(unsigned i) {
    return kTimersBase + 16 * i;
}
constexpr std::uint32_t mode_reg(unsigned i) {
    return kTimersBase + 16 * i + 4;
}
constexpr std::uint32_t target_reg(unsigned i) {
    return kTimersBase + 16 * i + 8;
}

// Timers with a clock and no vertical blank (timer 1's window plays no part).
struct Fixture {
    RootCounters t;
    InterruptController irq;
    TimerClock clock;
    Cycle now = 0;

    void write(std::uint32_t reg, std::uint32_t value) { timer_write(t, irq, reg, value, now, clock); }
    void run_to(Cycle c) {
        now = c;
        timers_catch_up(t, irq, now, clock);
    }
    void run(Cycle n) { run_to(now + n); }
    std::uint32_t read(std::uint32_t reg) {
        timers_catch_up(t, irq, now, clock);
        return timer_read_register(t, reg);
    }
};

TEST(RootCounters, NewRecord) {
    const RootCounters t;
    EXPECT_EQ(t.vblank_offset_lines, 26);
    EXPECT_EQ(t.last_update, 0u);
    EXPECT_EQ(t.next_timer_event, 0u);
    for (const RootCounter& c : t.counters) {
        EXPECT_EQ(c.mode, 0u);
        EXPECT_EQ(c.counter, 0u);
        EXPECT_EQ(c.target, 0u);
    }
}

TEST(RootCounters, DotDividerByWidth) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {256, 10}, {320, 8}, {368, 7}, {384, 7}, {512, 5}, {640, 4}, {0, 10}, {321, 10},
    };
    for (auto [width, divider] : cases) {
        EXPECT_EQ(dot_divider_for_width(width), divider) << width;
    }
}

TEST(RootCounters, ResetAtTargetRunsThroughTargetPlusTwoPositions) {
    RootCounter c;
    c.mode = 0x0408;  // reset at target, system clock
    c.target = 4;
    struct Step {
        std::uint32_t counter;
        bool at_wrap;
        bool reached;
    };
    const Step steps[] = {
        {1, false, false}, {2, false, false}, {3, false, false}, {4, false, true},
        {0, true, true},   {0, false, true},  {1, false, true},  {2, false, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_FALSE(timer_add_ticks(c, 1));
        EXPECT_EQ(c.counter, steps[i].counter);
        EXPECT_EQ(c.at_wrap, steps[i].at_wrap);
        EXPECT_EQ((c.mode & kTimerReachedTarget) != 0, steps[i].reached);
    }
    // Many ticks at once land on the same position as one at a time.
    RootCounter bulk;
    bulk.mode = 0x0408;
    bulk.target = 4;
    (void)timer_add_ticks(bulk, 6 * 1000 + 5);
    EXPECT_EQ(bulk.counter, 0u);
    EXPECT_TRUE(bulk.at_wrap);
    EXPECT_EQ(bulk.mode & kTimerReachedMax, 0u);  // this mode never reports 0xFFFF
}

TEST(RootCounters, FreeRunningTargetAndWrapFlags) {
    struct Case {
        std::uint32_t counter;
        std::uint16_t target;
        std::uint64_t ticks;
        std::uint32_t expect_counter;
        bool target_hit;
        bool max_hit;
    };
    const Case cases[] = {
        {0, 10, 9, 9, false, false},
        {0, 10, 10, 10, true, false},
        {9, 10, 5, 14, true, false},
        {10, 10, 5, 15, false, false},  // already past it
        {0xFFF0, 10, 0x10, 0, false, true},
        {0xFFF0, 10, 0x20, 0x10, false, true},  // wrapped past the target: low bits only
        {0, 0, 0x10000, 0, false, true},
        {5, 0, UINT64_MAX, 4, false, true},
    };
    for (const Case& c : cases) {
        RootCounter r;
        r.mode = 0x0400;
        r.counter = c.counter;
        r.target = c.target;
        (void)timer_add_ticks(r, c.ticks);
        EXPECT_EQ(r.counter, c.expect_counter) << c.counter << "+" << c.ticks;
        EXPECT_EQ((r.mode & kTimerReachedTarget) != 0, c.target_hit) << c.counter << "+" << c.ticks;
        EXPECT_EQ((r.mode & kTimerReachedMax) != 0, c.max_hit) << c.counter << "+" << c.ticks;
    }
}

TEST(RootCounters, CounterWriteFreezesTwoOrThreeCycles) {
    for (bool reset_at_target : {true, false}) {
        Fixture f;
        f.run_to(1000);
        f.t.counters[2].mode = reset_at_target ? 0x0408 : 0x0400;  // target 0: free running
        f.write(counter_reg(2), 100);
        f.run(10);
        EXPECT_EQ(f.read(counter_reg(2)), reset_at_target ? 108u : 107u);
    }
}

TEST(RootCounters, ModeWriteSetsBit10AndReadClearsTheReachedBitsOnce) {
    Fixture f;
    f.write(target_reg(0), 3);
    f.write(mode_reg(0), 0xFFFF1FFF & ~0x1u);  // no sync
    const RootCounter& c = f.t.counters[0];
    EXPECT_EQ(c.mode & 0x1C00, 0x0400u);     // bits 11-12 kept (0), 10 set
    EXPECT_EQ(c.mode & 0xFFFF0000, 0xFFFF0000u);  // upper bits from a word write
    EXPECT_EQ(c.freeze, 2);
    EXPECT_EQ(c.mode_writes, 1u);

    f.write(mode_reg(0), 0x0008);  // reset at target, system clock
    f.run(2 + 3);                  // reaches the target
    const std::uint32_t first = f.read(mode_reg(0));
    EXPECT_EQ(first & kTimerReachedTarget, kTimerReachedTarget);
    EXPECT_EQ(first & kTimerNoRequest, kTimerNoRequest);
    EXPECT_EQ(f.read(mode_reg(0)) & 0x1800, 0u);
    // A mode write keeps bits 11-12 that were set since the last read.
    f.run(5);
    f.write(mode_reg(0), 0x0008);
    EXPECT_EQ(f.t.counters[0].mode & kTimerReachedTarget, kTimerReachedTarget);
    EXPECT_EQ(f.t.counters[0].counter, 0u);
}

TEST(RootCounters, RegisterReadsByWidth) {
    RootCounters t;
    t.counters[1].counter = 0x1234;
    t.counters[1].mode = 0xABCD1C58;
    t.counters[1].target = 0x5678;
    t.next_timer_event = 99;
    EXPECT_EQ(timer_read32(t, counter_reg(1), 0xDEAD0000), 0xDEAD1234u);
    EXPECT_EQ(t.next_timer_event, 0u);
    EXPECT_EQ(timer_read16(t, target_reg(1) + 2), 0x5678u);
    EXPECT_EQ(timer_read8(t, counter_reg(1) + 1), 0x12u);
    EXPECT_EQ(timer_read8(t, mode_reg(1) + 3), 0xABu);  // and clears bits 11-12
    EXPECT_EQ(timer_read32(t, mode_reg(1), 0xDEAD0000), 0xDEAD0458u);
    EXPECT_EQ(timer_read32(t, kTimersBase + 16 + 12, 0xDEAD0000), 0xDEAD0000u);
    EXPECT_EQ(timer_read_register(t, kTimersEnd + 1), 0u);
}

TEST(RootCounters, OneShotPulseInterruptsOnce) {
    Fixture f;
    f.write(target_reg(0), 10);
    f.write(mode_reg(0), 0x0018);  // reset at target, IRQ at target, one-shot, pulse
    f.run(2 + 10);
    EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer0], 1u);
    EXPECT_EQ(f.irq.irq_status, 1u << kIrqTimer0);
    (void)f.read(mode_reg(0));
    f.run(12);  // hits again
    EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer0], 1u);
    EXPECT_NE(f.t.counters[0].mode & kTimerReachedTarget, 0u);
    EXPECT_NE(f.t.counters[0].mode & kTimerNoRequest, 0u);
    f.write(mode_reg(0), 0x0018);
    f.run(2 + 10);
    EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer0], 2u);
}

TEST(RootCounters, ToggleWithRepeatInterruptsEverySecondHit) {
    Fixture f;
    f.write(target_reg(1), 5);
    f.write(mode_reg(1), 0x00D8);  // reset at target, IRQ at target, repeat, toggle
    f.run(2);
    std::uint32_t expected_irqs = 0;
    for (int hit = 1; hit <= 6; ++hit) {
        f.run(hit == 1 ? 5 : 7);  // 5 ticks to the first hit, then t + 2
        if (hit % 2 == 1) {
            ++expected_irqs;
        }
        EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer1], expected_irqs) << hit;
        EXPECT_EQ((f.t.counters[1].mode & kTimerNoRequest) != 0, hit % 2 == 0) << hit;
    }
}

TEST(RootCounters, OverflowInterruptAndTimer2Statistics) {
    Fixture f;
    f.write(mode_reg(2), 0x0060);  // IRQ at 0xFFFF, repeat
    f.write(counter_reg(2), 0xFFF0);
    f.run(3 + 0x10);
    EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer2], 1u);
    EXPECT_EQ(f.t.timer2_irqs, 1u);
    EXPECT_NE(f.t.counters[2].mode & kTimerReachedMax, 0u);
}

TEST(RootCounters, Timer2DividedByEightKeepsTheRemainder) {
    Fixture f;
    f.write(mode_reg(2), 0x0200);
    f.run(2 + 20);
    EXPECT_EQ(f.t.counters[2].counter, 2u);
    EXPECT_EQ(f.t.counters[2].prescale, 4u);
    f.run(4);
    EXPECT_EQ(f.t.counters[2].counter, 3u);
    EXPECT_EQ(f.t.counters[2].prescale, 0u);
}

TEST(RootCounters, Timer2SyncModesZeroAndThreeStopIt) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x0001, 0}, {0x0003, 100}, {0x0005, 100}, {0x0007, 0},
    };
    for (auto [mode, expected] : cases) {
        Fixture f;
        f.write(mode_reg(2), mode);
        f.run(2 + 100);
        EXPECT_EQ(f.t.counters[2].counter, expected) << mode;
    }
}

TEST(RootCounters, Timer0HorizontalBlankSynchronisation) {
    // One whole line from position 0, after the 2-cycle freeze of the mode
    // write: active part [386, 2016), blank [0, 386) and [2016, 2172).
    struct Case {
        std::uint32_t mode;
        std::uint32_t counter;
        bool latched;
    };
    const Case cases[] = {
        {0x0001, 2016 - 386, false},  // count in the active part only
        {0x0003, 2172 - 386, false},  // always, reset when the blank ends
        {0x0005, 2172 - 2016, false}, // blank only, reset when it ends
        {0x0007, 2172 - 386, true},   // nothing until the blank ends, then free
    };
    for (const Case& c : cases) {
        Fixture f;
        f.write(mode_reg(0), c.mode);
        f.run(2172);
        EXPECT_EQ(f.t.counters[0].counter, c.counter) << c.mode;
        EXPECT_EQ(f.t.counters[0].latched, c.latched) << c.mode;
    }
    // Mode 2 counts [2, 386) too, and reads 0 once the blank has ended.
    Fixture f;
    f.write(mode_reg(0), 0x0005);
    f.run(386);
    EXPECT_EQ(f.t.counters[0].counter, 0u);
    Fixture g;
    g.write(mode_reg(0), 0x0005);
    g.run(385);
    EXPECT_EQ(g.t.counters[0].counter, 385u - 2);
    g.run_to(2015);
    EXPECT_EQ(g.t.counters[0].counter, 0u);
}

TEST(RootCounters, DotClockAndHorizontalBlankClock) {
    Fixture f;
    f.clock.dot_divider = 8;  // 320 pixels: 426 dots a line
    f.write(mode_reg(0), 0x0100);
    f.write(mode_reg(1), 0x0100);
    f.run(3 * 2172);
    EXPECT_EQ(f.t.counters[0].counter, 3u * 426);
    EXPECT_EQ(f.t.counters[1].counter, 3u);  // one tick at position 2016 of each line

    // Part of a line: floor(y * 11 / 56) - floor(x * 11 / 56).
    Fixture g;
    g.clock.dot_divider = 8;
    g.write(mode_reg(0), 0x0100);
    g.run(1002);
    EXPECT_EQ(g.t.counters[0].counter, 1002u * 11 / 56 - 2u * 11 / 56);
}

TEST(RootCounters, DotTotalsPerDividerAndFrameHeight) {
    struct Case {
        std::uint32_t divider;
        Cycle frame;
        std::uint32_t dots;
    };
    const Case cases[] = {
        {4, 571'236, 853}, {5, 571'236, 682}, {7, 571'236, 487}, {8, 571'236, 426}, {10, 571'236, 341},
        {4, 2172 * 314, 851}, {5, 2172 * 314, 681}, {7, 2172 * 314, 486}, {8, 2172 * 314, 426},
        {10, 2172 * 314, 340},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.clock.dot_divider = c.divider;
        f.clock.frame_cycles = c.frame;
        f.run_to(2172 - 2);
        f.write(mode_reg(0), 0x0100);
        f.run(2 + 2172);  // exactly line 1
        EXPECT_EQ(f.t.counters[0].counter, c.dots) << c.divider << " " << c.frame;
    }
}

TEST(RootCounters, Timer1VerticalBlankWindow) {
    // Vertical blank at 2,000,000; the window starts 26 lines later and lasts
    // 20 lines: [1,485,236, 1,528,676) for the frame before it.
    constexpr Cycle kV = 2'000'000;
    constexpr Cycle kStart = kV - 571'236 + 26 * 2172;
    constexpr Cycle kEnd = kStart + 20 * 2172;
    struct Case {
        std::uint32_t mode;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {0x0001, ((kStart - 1'400'000) + (1'600'000 - kEnd)) & 0xFFFF},  // pause inside
        {0x0003, (1'600'000 - kStart) & 0xFFFF},                         // reset at start
        {0x0005, kEnd - kStart},                                         // inside only
        {0x0007, (1'600'000 - kStart) & 0xFFFF},                         // free from start
    };
    for (const Case& c : cases) {
        for (Cycle step : {Cycle{200'000}, Cycle{1000}, Cycle{777}}) {
            Fixture f;
            f.clock.vblank_deadline = kV;
            f.t.last_update = 1'400'000;
            f.t.counters[1].mode = c.mode | 0x400;
            for (Cycle now = 1'400'000; now < 1'600'000;) {
                now = std::min<Cycle>(now + step, 1'600'000);
                f.run_to(now);
            }
            EXPECT_EQ(f.t.counters[1].counter, c.expected) << c.mode << " step " << step;
        }
    }
}

TEST(RootCounters, Timer1WindowOnA314LineFrameIs58Lines) {
    Fixture f;
    f.clock.line_cycles = 2167;
    f.clock.frame_cycles = 2167 * 314;
    const Cycle v = 3'000'000;
    f.clock.vblank_deadline = v;
    const Cycle start = v - 2167 * 314 + 26 * 2167;
    f.t.last_update = start;
    f.t.counters[1].mode = 0x0405;  // count inside the window only
    f.run_to(start + 100 * 2167);
    EXPECT_EQ(f.t.counters[1].counter, 58u * 2167 & 0xFFFF);
}

// What a state saved by an earlier build may hold from that build's reads:
// ticks put off to later catch-ups, which are counted then, none lost, and a
// number in timer 0's prescale, which plays no part (its blanks stay where
// the line has them) and goes with the next restart.
TEST(RootCounters, AnEarlierBuildsReadStateLosesNoTicks) {
    Fixture f;
    f.write(mode_reg(2), 0x0000);
    f.run(2);
    f.t.counters[2].delay = 5;
    f.run(10);
    EXPECT_EQ(f.t.counters[2].counter, 5u);
    f.run(10);
    EXPECT_EQ(f.t.counters[2].counter, 20u);

    Fixture plain;
    Fixture lagged;
    for (Fixture* g : {&plain, &lagged}) {
        g->run_to(2172 * 10 + 100);  // in the horizontal blank
        g->write(mode_reg(0), 0x0003);  // restarts at every blank's end
    }
    lagged.t.counters[0].prescale = 2;
    for (const Cycle at : {Cycle{2172 * 10 + 385}, Cycle{2172 * 10 + 387}, Cycle{2172 * 11 + 1000}}) {
        plain.run_to(at);
        lagged.run_to(at);
        EXPECT_EQ(lagged.t.counters[0].counter, plain.t.counters[0].counter) << "at " << at;
    }
    EXPECT_EQ(plain.t.counters[0].counter, 1000u - 386);
    EXPECT_EQ(lagged.t.counters[0].prescale, 0u);
}

TEST(RootCounters, NextEventIsTheFirstPossibleInterrupt) {
    {
        Fixture f;  // free-running system clock, IRQ at target 100
        f.write(target_reg(2), 100);
        f.write(mode_reg(2), 0x0010);
        f.run(2);
        EXPECT_EQ(f.t.next_timer_event, f.now + 100);
        f.run(100);
        EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer2], 1u);
        EXPECT_EQ(f.t.next_timer_event, kNever);  // one-shot, fired
    }
    {
        Fixture f;  // clock / 8: ticks * 8 - remainder
        f.write(target_reg(2), 10);
        f.write(mode_reg(2), 0x0250);
        f.run(2 + 5);
        EXPECT_EQ(f.t.next_timer_event, f.now + 10 * 8 - 5);
        f.run(10 * 8 - 5);
        EXPECT_EQ(f.irq.irq_raise_counts[kIrqTimer2], 1u);
    }
    {
        Fixture f;  // the freeze from a write forces a look at once
        f.write(mode_reg(1), 0x0010);
        f.run(1);
        EXPECT_EQ(f.t.next_timer_event, 0u);
    }
    {
        Fixture f;  // timer 0 synchronised: always look
        f.write(mode_reg(0), 0x0011);
        f.run(5);
        EXPECT_EQ(f.t.next_timer_event, 0u);
    }
    {
        Fixture f;  // timer 1 gated without an interrupt: half a frame
        f.write(mode_reg(1), 0x0001);
        f.run(5);
        EXPECT_EQ(f.t.next_timer_event, f.now + 571'236 / 2);
    }
    {
        Fixture f;  // timer 1 on the blank clock: (ticks - 1) lines
        f.write(target_reg(1), 4);
        f.write(mode_reg(1), 0x0118);
        f.run(5);
        EXPECT_EQ(f.t.next_timer_event, f.now + 3 * 2172);
    }
}

TEST(RootCounters, NarrowStoreTraceLine) {
    EXPECT_EQ(timer_trace_line(1, 0x12345, 1000, std::nullopt, 571'236),
              "[timers] mode-write t1 value=2345 cycle=1000 next-vblank=18446744073709551615 period=571236");
    EXPECT_EQ(timer_trace_line(2, 0x8, 7, Cycle{527'796}, 680'438),
              "[timers] mode-write t2 value=0008 cycle=7 next-vblank=527796 period=680438");
}

TEST(RootCounters, NarrowStoreWritesTheLaneWord) {
    Fixture f;
    timers_narrow_store(f.t, f.irq, mode_reg(2) + 1, 0x0200, 0, f.clock);  // byte 0x02 at +5
    EXPECT_EQ(f.t.counters[2].mode, 0x0600u);
    timers_narrow_store(f.t, f.irq, target_reg(2), 0x1234, 0, f.clock);
    EXPECT_EQ(f.t.counters[2].target, 0x1234u);
    timers_narrow_store(f.t, f.irq, kTimersBase + 0x2C, 0x1234, 0, f.clock);  // +0xC: ignored
    EXPECT_EQ(f.t.counters[2].counter, 0u);
}

}  // namespace
}  // namespace corvane
