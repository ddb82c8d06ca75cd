/*
 * Drives the event scheduler and the video timing switch with hand-picked cycle numbers and
 * compares the results with literal values. Tests of whole passes go through a small machine whose
 * hooks log each device call as text, so a single vector comparison checks which calls were made
 * and in what order. The other tests call the scheduler functions directly on a bare scheduler.
 * Apart from the deliberately damaged ones, schedulers start with the first vertical blank
 * pending, which is why bit 14 and cycle 527,796 keep turning up in the expectations.
 */
#include "emulator-core/scheduler/scheduler.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/irq/interrupt_controller.hpp"

namespace corvane {
namespace {

// DueEvent carries a raw number, so a named kind needs this cast before the two can be compared.
constexpr std::uint8_t k(EventKind kind) {
    return static_cast<std::uint8_t>(kind);
}

// Records what a pass asked of the devices.
struct RecordingHooks final : DueEventHooks {
    // Dereferenced only while sio_reschedule is set; the Machine constructor fills it in.
    Scheduler* sched = nullptr;
    std::vector<std::string> calls;
    // The answer given for every completion, whatever its kind.
    bool dma_edges = false;
    std::optional<Cycle> sio_reschedule;  // where the next service_sio puts the port, once

    void catch_up_spu() override { calls.push_back("spu"); }
    void catch_up_timers(Cycle now) override { calls.push_back("timers@" + std::to_string(now)); }
    void vertical_blank() override { calls.push_back("vblank"); }
    void service_sio(Cycle now) override {
        calls.push_back("sio@" + std::to_string(now));
        if (sio_reschedule) {
            // The stored value is an absolute deadline, hence base with a zero delay. It has to be
            // reset after one use: with a deadline at or before `now`, the serial-port loop of
            // run_due_events would otherwise find the port due again forever.
            sched_schedule(*sched, EventKind::SioPort, *sio_reschedule, 0);
            sio_reschedule.reset();
        }
    }
    bool complete_event(EventKind kind) override {
        calls.push_back("event" + std::to_string(static_cast<int>(kind)));
        return dma_edges;
    }
};

// Bundles what one pass needs. The hooks point at this object's own scheduler, so a copy would
// still reschedule into the original.
struct Machine {
    Scheduler sched = new_scheduler();
    InterruptController irq;
    VideoTiming video;
    RecordingHooks hooks;
    Machine() { hooks.sched = &sched; }
    // The log starts empty on each pass, while the interrupt counts in `irq` keep adding up across
    // passes.
    void pass(Cycle now, bool full = true) {
        hooks.calls.clear();
        run_due_events(sched, irq, video, now, full, hooks);
    }
};

TEST(Scheduler, NewMachineHasOnlyTheFirstVerticalBlank) {
    const Scheduler s = new_scheduler();
    // 0x4000 is bit 14, the vertical blank.
    EXPECT_EQ(s.pending, 0x4000u);
    EXPECT_EQ(s.next_due, 527'796u);
    EXPECT_EQ(s.deadline[14], 527'796u);
    EXPECT_EQ(s.scheduled, 1u);
    EXPECT_EQ(s.taken, 0u);
    for (unsigned i = 0; i < kEventKinds; ++i) {
        if (i != 14) {
            EXPECT_EQ(s.deadline[i], 0u) << i;
        }
    }
}

// Written out as plain numbers so that a change to a line length or line count shows up here as
// well as in the products derived from it.
TEST(Scheduler, VideoTimingConstants) {
    struct Row {
        Cycle line, lines, vblank_line, frame, first_vblank;
    };
    const Row ntsc{kNtscLineCycles, kNtscLinesPerFrame, kNtscVBlankLine, kNtscFrameCycles, kNtscFirstVBlank};
    const Row pal{kPalLineCycles, kPalLinesPerFrame, kPalVBlankLine, kPalFrameCycles, kPalFirstVBlank};
    EXPECT_EQ(ntsc.line, 2172u);
    EXPECT_EQ(ntsc.lines, 263u);
    EXPECT_EQ(ntsc.vblank_line, 243u);
    EXPECT_EQ(ntsc.frame, 571'236u);
    EXPECT_EQ(ntsc.first_vblank, 527'796u);
    EXPECT_EQ(pal.line, 2167u);
    EXPECT_EQ(pal.lines, 314u);
    EXPECT_EQ(pal.vblank_line, 256u);
    EXPECT_EQ(pal.frame, 680'438u);
    EXPECT_EQ(pal.first_vblank, 554'752u);
    const VideoTiming v;
    EXPECT_EQ(v.line_cycles_nominal, 2172u);
    EXPECT_EQ(v.line_cycles, 2172u);
    EXPECT_EQ(v.frame_cycles, 571'236u);
}

// The sample step gives the SPU's 44.1 kHz at the CPU clock: a relation of
// two constants, checked where they are compiled rather than run.
static_assert(kCpuClockHz / kSpuSampleCycles == 44'100u && kCpuClockHz % kSpuSampleCycles == 0);

TEST(Scheduler, SpuSampleStepIs768Cycles) {
    struct Case {
        Cycle cycle, next, samples;
    };
    // The sample at `next` itself counts, hence the + 1: at 1535 the quotient 767 / 768 is 0 and
    // one sample is due, at 1536 it is 1 and two are. Equality at cycle 0 also gives one.
    const Case cases[] = {
        {767, 768, 0}, {768, 768, 1}, {1535, 768, 1}, {1536, 768, 2}, {768 + 768 * 10, 768, 11}, {0, 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(spu_samples_due(c.cycle, c.next), c.samples) << c.cycle;
    }
}

TEST(Scheduler, VerticalBlankEveryFrameFromTheFirst) {
    Machine m;
    m.pass(527'795);
    EXPECT_EQ(m.irq.irq_raise_counts[0], 0u);
    EXPECT_EQ(m.hooks.calls, std::vector<std::string>{"spu"});

    m.pass(527'796);  // serviced already at its deadline
    EXPECT_EQ(m.irq.irq_raise_counts[0], 1u);
    EXPECT_EQ(m.irq.irq_status & 1, 1u);
    EXPECT_EQ(m.hooks.calls, (std::vector<std::string>{"spu", "timers@527796", "vblank"}));
    EXPECT_EQ(m.sched.next_due, 527'796u + 571'236u);

    // One cycle short of the second deadline, so the count must stay at 1.
    m.pass(527'796 + 571'235);
    EXPECT_EQ(m.irq.irq_raise_counts[0], 1u);
    m.pass(527'796 + 571'236);
    EXPECT_EQ(m.irq.irq_raise_counts[0], 2u);

    // A late pass catches up every frame it missed, timers once.
    m.pass(527'796 + 4 * 571'236 + 10);
    // Two blanks were already serviced; those at 2, 3 and 4 frames after the first are now due,
    // making five. The pass is only two whole frames behind, far below the 64 beyond which frames
    // are skipped.
    EXPECT_EQ(m.irq.irq_raise_counts[0], 5u);
    EXPECT_EQ(m.hooks.calls.size(), 1u + 1u + 3u);
    EXPECT_EQ(m.sched.deadline[14], 527'796u + 5 * 571'236u);
}

// Kind 8 is scheduled before kind 4 on purpose: the order of service must come from the kind
// number, not from the order of the calls.
TEST(Scheduler, EqualDeadlinesLowestKindFirstAndNotAtEquality) {
    Machine m;
    sched_schedule(m.sched, EventKind::GpuOtc, 100, 0);
    sched_schedule(m.sched, EventKind::GpuDma, 100, 0);
    sched_schedule(m.sched, EventKind::SpuDma, 90, 0);
    EXPECT_EQ(m.sched.next_due, 90u);

    m.pass(100);  // only the one strictly before now
    EXPECT_EQ(m.hooks.calls, (std::vector<std::string>{"spu", "event6"}));
    m.pass(101);
    EXPECT_EQ(m.hooks.calls, (std::vector<std::string>{"spu", "event4", "event8"}));
    EXPECT_EQ(m.sched.pending, 0x4000u);
    EXPECT_EQ(m.sched.next_due, 527'796u);
}

TEST(Scheduler, LightPassLeavesSerialPortAndCdromDmaToTheFullPass) {
    Machine m;
    sched_schedule(m.sched, EventKind::SioPort, 50, 0);
    sched_schedule(m.sched, EventKind::CdrDma, 50, 0);
    sched_schedule(m.sched, EventKind::MdecIn, 50, 0);
    m.pass(60, /*full=*/false);
    EXPECT_EQ(m.hooks.calls, (std::vector<std::string>{"spu", "event7"}));
    EXPECT_TRUE(sched_is_pending(m.sched, EventKind::SioPort));
    EXPECT_TRUE(sched_is_pending(m.sched, EventKind::CdrDma));
    // The excluded kinds still count towards next_due, so the caller keeps seeing that a full pass
    // is needed.
    EXPECT_EQ(m.sched.next_due, 50u);

    m.pass(60, /*full=*/true);
    // At 60 the CD-ROM deadline of 50 is strictly past, so here the pop loop takes it, after the
    // serial port.
    EXPECT_EQ(m.hooks.calls, (std::vector<std::string>{"spu", "sio@60", "event9"}));
    EXPECT_EQ(m.sched.pending, 0x4000u);
}

// The pop loop takes only deadlines strictly before `now`, so at 70 the CD-ROM DMA is reached only
// by the check that follows it.
TEST(Scheduler, FullPassServicesSerialPortAndCdromDmaAtEquality) {
    Machine m;
    sched_schedule(m.sched, EventKind::SioPort, 70, 0);
    sched_schedule(m.sched, EventKind::CdrDma, 70, 0);
    m.hooks.sio_reschedule = 70;  // the port asks for `now` once more ...
    m.hooks.dma_edges = true;
    m.pass(70);
    // ... and is serviced again in the same pass; the CD-ROM DMA completes in
    // the final check and raises IRQ 3 once.
    EXPECT_EQ(m.hooks.calls, (std::vector<std::string>{"spu", "sio@70", "sio@70", "event9"}));
    EXPECT_EQ(m.irq.irq_raise_counts[kIrqDma], 1u);
}

// Edges are gathered over the whole pass and raised once at its end. The second pass completes a
// channel without an edge and must leave the count alone.
TEST(Scheduler, DmaInterruptRaisedOnceForSeveralCompletions) {
    Machine m;
    m.hooks.dma_edges = true;
    sched_schedule(m.sched, EventKind::GpuDma, 10, 0);
    sched_schedule(m.sched, EventKind::SpuDma, 11, 0);
    m.pass(20);
    EXPECT_EQ(m.irq.irq_raise_counts[kIrqDma], 1u);
    m.hooks.dma_edges = false;
    sched_schedule(m.sched, EventKind::GpuDma, 30, 0);
    m.pass(40);
    EXPECT_EQ(m.irq.irq_raise_counts[kIrqDma], 1u);
}

TEST(Scheduler, KindsWithoutHandlersAreRemovedAndKind15NeverTaken) {
    Machine m;
    sched_schedule(m.sched, std::uint8_t{2}, 10, 0);
    sched_schedule(m.sched, std::uint8_t{13}, 12, 0);
    sched_schedule(m.sched, std::uint8_t{15}, 5, 0);
    m.pass(20);
    // The earliest pending kind is 15, which is never taken, so this pass
    // pops nothing at all.
    EXPECT_EQ(m.hooks.calls, std::vector<std::string>{"spu"});
    EXPECT_EQ(m.sched.pending, 0x4000u | 0x2000u | 0x8000u | 0x4u);

    // Without kind 15 pending, the same two kinds come out in deadline order.
    Scheduler s = new_scheduler();
    sched_schedule(s, std::uint8_t{2}, 10, 0);
    sched_schedule(s, std::uint8_t{13}, 12, 0);
    auto a = sched_pop_due(s, 20, 0);
    auto b = sched_pop_due(s, 20, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->kind, 2);
    EXPECT_EQ(b->kind, 13);
    // Only the vertical blank is left, far beyond cycle 20.
    EXPECT_FALSE(sched_pop_due(s, 20, 0));
    EXPECT_EQ(s.taken, 2u);
}

TEST(Scheduler, RescheduleAndCancelKeepNextDue) {
    Scheduler s = new_scheduler();
    sched_schedule(s, EventKind::GpuDma, 100, 0);
    sched_schedule(s, EventKind::SpuDma, 200, 0);
    EXPECT_EQ(s.next_due, 100u);
    // Moving the kind that defines next_due later exposes the next earliest.
    sched_schedule(s, EventKind::GpuDma, 300, 0);
    EXPECT_EQ(s.next_due, 200u);
    // An earlier deadline simply lowers next_due; no rescan of the pending kinds is involved.
    sched_schedule(s, EventKind::GpuDma, 150, 0);
    EXPECT_EQ(s.next_due, 150u);
    sched_cancel(s, EventKind::GpuDma);
    EXPECT_EQ(s.next_due, 200u);
    sched_cancel(s, EventKind::GpuDma);  // not pending: no count
    EXPECT_EQ(s.taken, 1u);
    sched_cancel(s, EventKind::SpuDma);
    sched_cancel(s, EventKind::VBlank);
    EXPECT_EQ(s.next_due, kNever);
    // One from new_scheduler plus the four calls above; cancelling adds to `taken` instead.
    EXPECT_EQ(s.scheduled, 5u);
}

TEST(Scheduler, SaturatedDeadlineIsNeverDue) {
    Scheduler s;
    sched_schedule(s, EventKind::GpuDma, kNever - 5, 100);
    EXPECT_EQ(s.deadline[4], kNever);
    // Even at the largest time next_due is not below `now`, so the pop returns at its first check.
    EXPECT_FALSE(sched_pop_due(s, kNever, 0));
    s.scheduled = UINT64_MAX;
    sched_schedule(s, EventKind::GpuDma, 1, 1);
    EXPECT_EQ(s.scheduled, UINT64_MAX);
}

TEST(Scheduler, RestoredPendingBitsAbove15AreIgnored) {
    Scheduler s;
    // Bit 4 plus all of bits 16-31. Following the upper ones would index past the 16 deadline
    // slots.
    s.pending = 0xFFFF0010;
    s.deadline[4] = 7;
    s.next_due = 7;
    auto e = sched_pop_due(s, 8, 0);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, k(EventKind::GpuDma));
    // The upper bits remain set in `pending`, yet the rescan after the removal finds nothing.
    EXPECT_EQ(s.next_due, kNever);
}

TEST(VideoStandard, PalAtCycleZero) {
    VideoTiming v;
    Scheduler s = new_scheduler();
    set_video_standard(v, s, 0, true);
    EXPECT_EQ(v.line_cycles_nominal, 2167u);
    EXPECT_EQ(v.line_cycles, 2167u);
    EXPECT_EQ(v.frame_cycles, 680'438u);
    // At cycle 0 the first-blank constant is used directly, 256 lines of 2167 cycles, without the
    // 4 extra cycles of a later switch.
    EXPECT_EQ(sched_deadline(s, EventKind::VBlank), 554'752u);
    set_video_standard(v, s, 0, false);
    EXPECT_EQ(v.frame_cycles, 571'236u);
    EXPECT_EQ(sched_deadline(s, EventKind::VBlank), 527'796u);
}

TEST(VideoStandard, SameStandardChangesNothing) {
    VideoTiming v;
    Scheduler s = new_scheduler();
    sched_schedule(s, EventKind::VBlank, 1234, 0);
    const std::uint64_t scheduled = s.scheduled;
    // The early return comes before any scheduling, so the odd deadline 1234 survives.
    set_video_standard(v, s, 999, false);
    EXPECT_EQ(sched_deadline(s, EventKind::VBlank), 1234u);
    EXPECT_EQ(s.scheduled, scheduled);
    EXPECT_EQ(v.frame_cycles, 571'236u);
}

TEST(VideoStandard, LaterSwitchKeepsLineLengthAndPlacesTheBlankFromTheFramePosition) {
    struct Case {
        Cycle now;
        Cycle vblank_pending;  // NTSC deadline before the switch
        Cycle expected_vblank;
    };
    const Case cases[] = {
        // 100 cycles into line 0: 256 lines ahead, minus the 100, plus 4.
        {100, 527'796, 100 + 256 * 2172 - 100 + 4},
        // 7 cycles into line 248 (5 lines after the last blank): 8 lines ahead.
        {527'796 + 5 * 2172 + 7, 527'796 + 571'236, 527'796 + 5 * 2172 + 7 + 8 * 2172 - 7 + 4},
        // Line 260: past PAL's blank line, so the next frame's.
        {527'796 + 17 * 2172, 527'796 + 571'236, 527'796 + 17 * 2172 + (256 + 314 - 260) * 2172 + 4},
    };
    for (const Case& c : cases) {
        VideoTiming v;
        Scheduler s = new_scheduler();
        sched_schedule(s, EventKind::VBlank, c.vblank_pending, 0);
        set_video_standard(v, s, c.now, true);
        EXPECT_EQ(v.line_cycles_nominal, 2167u);
        // Only the nominal length changes to PAL; the real line stays at 2172, and the frame
        // becomes 314 of those.
        EXPECT_EQ(v.line_cycles, 2172u);
        EXPECT_EQ(v.frame_cycles, 682'008u);
        EXPECT_EQ(sched_deadline(s, EventKind::VBlank), c.expected_vblank) << c.now;
    }
}

TEST(VideoStandard, InconsistentTimingTakesTheNominalLineFromLineZero) {
    VideoTiming v;
    v.frame_cycles = 12345;  // matches neither standard
    Scheduler s = new_scheduler();
    set_video_standard(v, s, 5000, true);
    EXPECT_EQ(v.line_cycles, 2167u);
    EXPECT_EQ(v.frame_cycles, 680'438u);
    EXPECT_EQ(sched_deadline(s, EventKind::VBlank), 5000u + 256 * 2167 + 4);
}

}  // namespace
}  // namespace corvane
