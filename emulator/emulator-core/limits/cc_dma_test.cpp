/*
 * Exercises the cache-control DMA checker at two levels. The first tests call the predicates,
 * texts and cc_dma_check directly on a Bus whose DMA channels are set busy by hand. The guest
 * tests run small programs or a BIOS call on a TestMachine, so the change reaches the checker
 * through the processor and its effect on registers, pc and blocks can be seen. Standard error is
 * captured around the calls because the report texts and their absence are part of what is
 * checked.
 */
#include "emulator-core/limits/cc_dma.hpp"

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/block_cache.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using switches::CcDmaCheck;
using testing::TestMachine;

// The CHCR bit the tests set to mark a channel as busy.
constexpr std::uint32_t kBusy = 1u << 24;

// Sets the channel registers directly instead of starting a transfer through guest writes. kBusy
// is ORed in, so a chcr given without it still counts as busy: 0x10000002 shows up as 0x11000002
// in the expected text.
void make_busy(Bus& bus, unsigned c, std::uint32_t madr, std::uint32_t bcr = 0x10, std::uint32_t chcr = 0x01000201) {
    bus.dma.channels[c] = DmaChannel{madr, bcr, chcr | kBusy};
}

// The tail shared by the expected hazard messages. It is compared character for character, so the
// text in cc_dma_hazard_message and this copy have to change together.
const std::string kAdvice =
    ". On silicon the next instruction fetch returns the DMA's word (Ostrel PSX console freeze, 2026-10-22). "
    "Idle every DMA channel and mask interrupts before changing cache_control bits 13..16/7/3 or setting SR.IsC.";

// The predicate looks at the change alone, so no Bus is needed; whether a channel is busy is
// decided later, in cc_dma_check.
TEST(CcDma, WhichChangesAreCandidates) {
    struct Case {
        CacheChange change;
        bool candidate;
    };
    // The first row writes back a value that has all the bus bits set: it is the difference that
    // counts, not the level of the bits.
    const Case cases[] = {
        {{CacheChangeKind::CacheControlWrite, 0x1E988, 0x1E988}, false},
        {{CacheChangeKind::CacheControlWrite, 0x00000, 0x00800}, false},  // bit 11 only
        {{CacheChangeKind::CacheControlWrite, 0x00000, 0x20004}, false},  // bits 17 and 2
        {{CacheChangeKind::CacheControlWrite, 0x00000, 0x00008}, true},   // bit 3
        {{CacheChangeKind::CacheControlWrite, 0x00080, 0x00000}, true},   // bit 7 cleared
        {{CacheChangeKind::CacheControlWrite, 0x1E988, 0x00804}, true},
        {{CacheChangeKind::CacheControlWrite, 0x00000, 0x10000}, true},   // bit 16
        {{CacheChangeKind::SrWrite, 0x40000000, 0x40010000}, true},
        {{CacheChangeKind::SrWrite, 0x00010000, 0x00010001}, false},      // IsC already set
        {{CacheChangeKind::SrWrite, 0x00010000, 0x00000000}, false},      // IsC cleared
        {{CacheChangeKind::SrWrite, 0x00000000, 0x00000001}, false},
        {{CacheChangeKind::HleFlushCache, 0, 0}, true},
    };
    for (const Case& c : cases) {
        // A scoped enum has no stream output of its own, hence the cast in the failure text.
        EXPECT_EQ(is_cc_dma_candidate(c.change), c.candidate)
            << static_cast<int>(c.change.kind) << std::hex << " " << c.change.a << " -> " << c.change.b;
    }
}

TEST(CcDma, Texts) {
    struct Case {
        CacheChange change;
        std::string description;
    };
    // The rows also fix the widths: cache_control is printed with five digits, SR and ra with
    // eight.
    const Case cases[] = {
        {{CacheChangeKind::CacheControlWrite, 0x1E988, 0x00804},
         "cache_control 0x1e988 -> 0x00804 (bus bits changed: 0x1e088)"},
        {{CacheChangeKind::CacheControlWrite, 0x00000, 0x00008},
         "cache_control 0x00000 -> 0x00008 (bus bits changed: 0x00008)"},
        {{CacheChangeKind::SrWrite, 0x40000000, 0x40010000}, "SR 0x40000000 -> 0x40010000 (IsC set)"},
        {{CacheChangeKind::HleFlushCache, 0x80012340, 0x1E988},
         "HLE A(44h) FlushCache from ra=0x80012340 (the BIOS routine writes cache_control 0x1e988 -> 0x00804 and "
         "sets SR.IsC)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(describe_cache_change(c.change), c.description);
    }

    Bus bus = new_bus();
    make_busy(bus, 2, 0x00002000);
    make_busy(bus, 6, 0x001FFFFC, 0x00000400, 0x10000002);
    // 0x44 is bits 2 and 6. The text lists the channels of the mask it is given, in ascending
    // order, and does not look at their busy bits itself.
    EXPECT_EQ(cc_dma_hazard_message(bus, 0x80001008, cases[2].change, 0x44),
              "CC_DMA_HAZARD: pc=0x80001008 SR 0x40000000 -> 0x40010000 (IsC set) while a DMA channel is busy: "
              "DMA2[MADR=0x00002000 BCR=0x00000010 CHCR=0x01000201] "
              "DMA6[MADR=0x001ffffc BCR=0x00000400 CHCR=0x11000002]" +
                  kAdvice);
}

// Off: nothing is counted or printed whatever the DMA state; the other
// modes find nothing while every channel is idle or the change is not a
// candidate.
TEST(CcDma, NothingToReport) {
    // This one sets bit 16 of SR from 0; the harmless one changes only bit 11 of cache_control,
    // which lies outside the bus bits.
    const CacheChange hazard{CacheChangeKind::SrWrite, 0, 0x10000};
    const CacheChange harmless{CacheChangeKind::CacheControlWrite, 0, 0x800};
    for (CcDmaCheck mode : {CcDmaCheck::Off, CcDmaCheck::Fail, CcDmaCheck::Warn, CcDmaCheck::Inject}) {
        // A new bus for each mode keeps hits and stops from carrying over.
        Bus bus = new_bus();
        bus.check_cc_dma = mode;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(cc_dma_check(bus, 0x80001000, hazard));  // all idle
        make_busy(bus, 4, 0x1000);
        EXPECT_FALSE(cc_dma_check(bus, 0x80001000, harmless));
        // Only Off may meet a busy channel and a candidate together; the other modes would count a
        // hit and break the zero checks below.
        if (mode == CcDmaCheck::Off) {
            EXPECT_FALSE(cc_dma_check(bus, 0x80001000, hazard));
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // An empty result alone proves little, since fail and warn modes return none on a hazard
        // too. The counter and run_stop show that nothing was found.
        EXPECT_EQ(bus.cc_dma_hits, 0u);
        EXPECT_FALSE(bus.run_stop);
    }
}

TEST(CcDma, WarnPrintsEightFullLinesThenShortOnes) {
    Bus bus = new_bus();
    bus.check_cc_dma = CcDmaCheck::Warn;
    make_busy(bus, 4, 0x1000, 0x00100010, 0x01000201);
    const CacheChange sr{CacheChangeKind::SrWrite, 0, 0x10000};
    ::testing::internal::CaptureStderr();
    // Nine hits cross the limit of eight full reports: i = 7 is hit 8 at pc 0x8000101C, and i = 8
    // is hit 9 at 0x80001020.
    for (int i = 0; i < 9; ++i) {
        EXPECT_FALSE(cc_dma_check(bus, 0x80001000 + 4 * i, sr));
    }
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bus.cc_dma_hits, 9u);
    EXPECT_FALSE(bus.run_stop);
    const std::string eighth = "[cc-dma] hit 8: CC_DMA_HAZARD: pc=0x8000101c SR 0x00000000 -> 0x00010000 (IsC set) "
                               "while a DMA channel is busy: DMA4[MADR=0x00001000 BCR=0x00100010 CHCR=0x01000201]" +
                               kAdvice + "\n";
    const std::string ninth = "[cc-dma] hit 9: pc=0x80001020 SR 0x00000000 -> 0x00010000 (IsC set) busy=0x10\n";
    EXPECT_NE(out.find("[cc-dma] hit 1: CC_DMA_HAZARD: pc=0x80001000 "), std::string::npos) << out;
    // Guards the subtraction below: with a shorter output the unsigned offset would wrap and
    // substr would throw.
    ASSERT_GE(out.size(), eighth.size() + ninth.size());
    // Comparing the tail of the output checks the order of the two lines and that nothing follows
    // the short one.
    EXPECT_EQ(out.substr(out.size() - eighth.size() - ninth.size()), eighth + ninth);
}

TEST(CcDma, InjectTakesTheWordOfTheRightChannel) {
    struct Case {
        std::vector<unsigned> busy;
        std::uint32_t word;
        const char* line;
    };
    // Channel 2 wins when busy, otherwise the lowest one does, whatever order the list has: {6, 0}
    // gives channel 0. Its word is 0, which shows that a zero word still comes back as a value and
    // not as none.
    const Case cases[] = {
        {{2, 6}, 0x22222222, "[cc-dma] injecting DMA2 word 0x22222222 as the next bus fetch\n"},
        {{3, 6}, 0x33333333, "[cc-dma] injecting DMA3 word 0x33333333 as the next bus fetch\n"},
        {{6, 0}, 0x00000000, "[cc-dma] injecting DMA0 word 0x00000000 as the next bus fetch\n"},
    };
    for (const Case& c : cases) {
        Bus bus = new_bus();
        bus.check_cc_dma = CcDmaCheck::Inject;
        for (unsigned ch : c.busy) {
            // MADR bits above the RAM (and the low two) are ignored.
            make_busy(bus, ch, 0xFF000000u | (0x4000 + 0x100 * ch) | 3);
            // Each channel points at its own word, so the value tells which one was read: channel
            // 3 finds 0x33333333 at 0x4300.
            poke_word(bus, 0x4000 + 0x100 * ch, ch == 0 ? 0 : 0x11111111u * ch);
        }
        ::testing::internal::CaptureStderr();
        const auto w = cc_dma_check(bus, 0x80001000, {CacheChangeKind::CacheControlWrite, 0, 0x8});
        const std::string out = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(w);
        EXPECT_EQ(*w, c.word);
        // Skips the first line, the hit report, and leaves only the injection line to compare.
        EXPECT_EQ(out.substr(out.find("\n") + 1), c.line);
    }

    // From the ninth hit on the injection line is gone; the word is not.
    Bus bus = new_bus();
    bus.check_cc_dma = CcDmaCheck::Inject;
    make_busy(bus, 2, 0x4000);
    poke_word(bus, 0x4000, 0xCAFEF00D);
    // Presetting the counter makes the next hit the ninth without printing eight reports first.
    bus.cc_dma_hits = 8;
    ::testing::internal::CaptureStderr();
    // An empty optional compares unequal to a value, so this also checks that a word was returned.
    EXPECT_EQ(cc_dma_check(bus, 0x80001000, {CacheChangeKind::HleFlushCache, 0x80012340, 0x1E988}), 0xCAFEF00Du);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[cc-dma] hit 9: pc=0x80001000 HLE A(44h) FlushCache from ra=0x80012340 (the BIOS routine writes "
              "cache_control 0x1e988 -> 0x00804 and sets SR.IsC) busy=0x04\n");
}

// A guest that writes cache_control while DMA channel 2 runs: the injected
// DMA word is the next instruction, and blocks are off from then on.
TEST(CcDmaGuest, InjectModeRunsTheDmaWord) {
    TestMachine m;
    m.bus.check_cc_dma = CcDmaCheck::Inject;
    make_busy(m.bus, 2, 0x6000);
    // The planted word is itself an instruction, ORI r10 with 0x55, so its execution can be told
    // from the program's own ORI r10 with 0x11.
    poke_word(m.bus, 0x6000, ori(10, 0, 0x55));
    // r8 holds 0xFFFE0000, so offset 0x130 addresses the cache-control register at 0xFFFE0130. The
    // value 0x0808 changes bits 11 and 3, and bit 3 is what makes the write a candidate.
    m.program({lui(8, 0xFFFE), ori(9, 0, 0x0808), sw(9, 8, 0x130), ori(10, 0, 0x11), ori(11, 0, 0x22)});
    ::testing::internal::CaptureStderr();
    // Five steps for five instructions: the injected word takes the place of the fourth, and the
    // fifth comes from the program again.
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cpu_step(m.cpu, m.bus));
    }
    const std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("[cc-dma] hit 1: CC_DMA_HAZARD: pc=0x80001008 cache_control 0x00000 -> 0x00808"),
              std::string::npos)
        << out;
    EXPECT_EQ(m.cpu.cache_control, 0x808u);  // the change itself goes ahead
    EXPECT_EQ(m.cpu.regs[10], 0x55u);        // the DMA word ran in place of the ORI at 0x8000100c
    EXPECT_EQ(m.cpu.regs[11], 0x22u);
    EXPECT_FALSE(m.cpu.block_cache_enabled);
    // The fetch has used up the override. Left set, it would have replaced the next instruction as
    // well, and r11 would not hold 0x22.
    EXPECT_FALSE(m.cpu.fetch_override);
}

// Fail mode stops the run before the change: the frame ends with the
// message, pc stays on the instruction, and the machine runs no further.
TEST(CcDmaGuest, FailModeStopsTheRunAsAFrameError) {
    struct Case {
        const char* name;
        std::initializer_list<std::uint32_t> program;
        std::uint32_t pc;
        const char* description;
    };
    // The stores differ in width and lane: the halfword 1 at offset 0x132 lands in the upper half
    // and becomes 0x10000, bit 16. Each program ends in a branch to itself, so a run that was not
    // stopped would stay in that loop. The pc is that of the third instruction, or of the second
    // for mtc0.
    const Case cases[] = {
        {"sw", {lui(8, 0xFFFE), ori(9, 0, 0x0808), sw(9, 8, 0x130), beq(0, 0, -1), nop}, 0x80001008,
         "cache_control 0x00000 -> 0x00808 (bus bits changed: 0x00008)"},
        {"sh", {lui(8, 0xFFFE), ori(9, 0, 0x0001), sh(9, 8, 0x132), beq(0, 0, -1), nop}, 0x80001008,
         "cache_control 0x00000 -> 0x10000 (bus bits changed: 0x10000)"},
        {"sb", {lui(8, 0xFFFE), ori(9, 0, 0x0080), sb(9, 8, 0x130), beq(0, 0, -1), nop}, 0x80001008,
         "cache_control 0x00000 -> 0x00080 (bus bits changed: 0x00080)"},
        {"mtc0", {lui(9, 0x4001), mtc0(9, 12), beq(0, 0, -1), nop}, 0x80001004,
         "SR 0x40000000 -> 0x40010000 (IsC set)"},
    };
    for (const Case& c : cases) {
        TestMachine m;
        m.bus.check_cc_dma = CcDmaCheck::Fail;
        make_busy(m.bus, 4, 0x1000, 0x00100010, 0x01000201);
        m.program(c.program);
        // Kept from before the run, since the mtc0 row must leave SR as it was.
        const std::uint32_t sr = m.cpu.sr();
        ::testing::internal::CaptureStderr();
        auto first = cpu_run_frame(m.cpu, m.bus);
        // Fail mode hands its message over as the frame's error and prints nothing.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << c.name;
        ASSERT_FALSE(first) << c.name;
        char pc[16];
        // Eight zero-padded digits, to match how the message writes the pc.
        std::snprintf(pc, sizeof pc, "0x%08x", c.pc);
        EXPECT_EQ(first.error(), std::string("CC_DMA_HAZARD: pc=") + pc + " " + c.description +
                                     " while a DMA channel is busy: DMA4[MADR=0x00001000 BCR=0x00100010 "
                                     "CHCR=0x01000201]" +
                                     kAdvice)
            << c.name;
        // A stopped instruction has not completed: pc still points at it, and neither register
        // holds the new value.
        EXPECT_EQ(m.cpu.pc, c.pc) << c.name;
        EXPECT_EQ(m.cpu.cache_control, 0u) << c.name;
        EXPECT_EQ(m.cpu.sr(), sr) << c.name;
        EXPECT_EQ(m.bus.cc_dma_hits, 1u) << c.name;

        // The stop persists: a second frame and a single step both give the same message, with no
        // further instruction run and no second hit counted.
        const std::uint64_t ran = m.cpu.instructions;
        auto again = cpu_run_frame(m.cpu, m.bus);
        ASSERT_FALSE(again);
        EXPECT_EQ(again.error(), first.error());
        auto step = cpu_step(m.cpu, m.bus);
        ASSERT_FALSE(step);
        EXPECT_EQ(step.error().kind, StepError::Kind::DiagnosticStop);
        EXPECT_EQ(step_error_text(step.error()), first.error());
        EXPECT_EQ(m.cpu.instructions, ran);
        EXPECT_EQ(m.bus.cc_dma_hits, 1u);
    }
}

// The synthetic BIOS's FlushCache: the checker sees it with the caller's
// r31, and the compiled blocks are dropped whether or not it finds a hazard.
TEST(CcDmaGuest, HleFlushCache) {
    for (CcDmaCheck mode : {CcDmaCheck::Off, CcDmaCheck::Warn, CcDmaCheck::Inject, CcDmaCheck::Fail}) {
        TestMachine m;
        m.bus.hle_booted = true;
        m.bus.check_cc_dma = mode;
        m.cpu.cache_control = 0x1E988;
        make_busy(m.bus, 3, 0x5000);
        poke_word(m.bus, 0x5000, ori(12, 0, 0x99));
        // A jump to 0xA0 with 0x44 in r9 is the BIOS call A(44h), FlushCache. r31 holds the return
        // address, which the report shows as ra.
        m.cpu.pc = 0xA0;
        m.cpu.regs[9] = 0x44;
        m.cpu.regs[31] = 0x80012340;
        const std::uint64_t flushes = m.cpu.block_cache.flushes;
        ::testing::internal::CaptureStderr();
        auto r = cpu_step(m.cpu, m.bus);
        const std::string out = ::testing::internal::GetCapturedStderr();
        // Greater than, not exactly one more, because in inject mode the checker invalidates the
        // blocks itself besides the guest's flush. Fail mode must flush as well, although the step
        // then ends in an error.
        EXPECT_GT(m.cpu.block_cache.flushes, flushes);
        // Ends at the opening bracket, so the channel's register values stay out of the
        // comparison.
        const std::string seen = "HLE A(44h) FlushCache from ra=0x80012340 (the BIOS routine writes cache_control "
                                 "0x1e988 -> 0x00804 and sets SR.IsC) while a DMA channel is busy: DMA3[";
        switch (mode) {
            case CcDmaCheck::Off:
                ASSERT_TRUE(r);
                EXPECT_EQ(out, "");
                break;
            case CcDmaCheck::Warn:
            case CcDmaCheck::Inject:
                ASSERT_TRUE(r);
                EXPECT_NE(out.find("[cc-dma] hit 1: CC_DMA_HAZARD: pc=0x000000a0 " + seen), std::string::npos) << out;
                // Warn and inject give the same report; only inject leaves a pending word and
                // turns blocks off.
                EXPECT_EQ(m.cpu.fetch_override.has_value(), mode == CcDmaCheck::Inject);
                EXPECT_EQ(m.cpu.block_cache_enabled, mode != CcDmaCheck::Inject);
                if (mode == CcDmaCheck::Inject) {
                    ASSERT_TRUE(cpu_step(m.cpu, m.bus));  // the caller's first instruction is the DMA word
                    // The test puts no code at 0x80012340, so r12 gets 0x99 from the ORI planted
                    // at 0x5000.
                    EXPECT_EQ(m.cpu.regs[12], 0x99u);
                }
                break;
            case CcDmaCheck::Fail:
                ASSERT_FALSE(r);
                EXPECT_EQ(r.error().kind, StepError::Kind::DiagnosticStop);
                // rfind with position 0 can match only at the start, so this is a prefix test.
                EXPECT_EQ(r.error().message.rfind("CC_DMA_HAZARD: pc=0x000000a0 " + seen, 0), 0u);
                break;
        }
    }
}

}  // namespace
}  // namespace corvane
