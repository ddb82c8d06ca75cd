// GPUSTAT, GPUREAD and the GP1 commands with their delayed effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {
namespace {

// Exercises the GPU through its two ports and checks both what reads return and the state left
// behind. Two clocks run side by side: the `now` given to a port access decides when delayed GP1
// and interrupt effects land, while gpu_advance spends the GPU's own busy time, so a test that
// needs both must move both. The tests also stand in for the bus by clearing the interrupt flags
// themselves. The last test replays random writes against a simple reference queue and compares
// the two after every operation.
Gpu fifo_model_gpu() {
    Gpu g = new_gpu();
    g.fifo_model = true;
    return g;
}

// Not a passive look: the read first applies the effects due at `now`, so where a test calls this
// changes what later checks see. Checks that must not trigger this read g.status directly.
std::uint32_t stat(Gpu& g, std::uint64_t now) { return *gpu_read_register(g, kGpuGp1, now); }
void gp1(Gpu& g, std::uint32_t w, std::uint64_t now = 0) { gpu_write_register(g, kGpuGp1, w, now); }
// Takes the CPU store path, where 0x1F follows the interrupt-request rule. Words meant to come
// from DMA go through gpu_gp0_write instead.
void gp0(Gpu& g, std::uint32_t w, std::uint64_t now = 0) { gpu_write_register(g, kGpuGp0, w, now); }

TEST(GpuStatus, AfterConstructionAndReset) {
    for (bool fifo : {true, false}) {
        Gpu g = new_gpu();
        g.fifo_model = fifo;
        // Bits 26 and 28 are computed as 1 here because the GPU is idle and its FIFO empty; bit 25
        // is 0 because the DMA direction is 0.
        EXPECT_EQ(stat(g, 0), 0x94802000u) << "fifo " << fifo;
        EXPECT_EQ(g.draw_area_right, 1023);
        EXPECT_EQ(g.draw_area_bottom, 511);
        EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0u);
        gp1(g, 0x00000000);
        EXPECT_EQ(stat(g, 0), 0x94802000u);
        // A GP1 reset is not the same as construction: it shrinks the drawing area to 0,0 and
        // leaves a different word in GPUREAD.
        EXPECT_EQ(g.draw_area_right, 0);
        EXPECT_EQ(g.draw_area_bottom, 0);
        EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0x400u);
        // Still cycle 0, so the reset's acknowledge does not go through the 12-cycle delay of GP1
        // 0x02.
        EXPECT_TRUE(g.irq_ack_pending);
    }
    Gpu g = new_gpu();
    EXPECT_FALSE(gpu_read_register(g, 0x1F801818, 0).has_value());
    EXPECT_FALSE(gpu_write_register(g, 0x1F801818, 0, 0));
}

TEST(GpuStatus, DmaDirectionTakesEffectLater) {
    Gpu g = fifo_model_gpu();
    gp1(g, 0x04000002, 100);
    EXPECT_EQ((stat(g, 100) >> 29) & 3, 0u);
    // The change is due at 100 + 5 = 105. A read at exactly the due cycle already sees it; one at
    // 104 does not.
    EXPECT_EQ((stat(g, 104) >> 29) & 3, 0u);
    const std::uint32_t s = stat(g, 105);
    EXPECT_EQ((s >> 29) & 3, 2u);
    // With direction 2, bit 25 copies bit 28, and both are 1 because nothing is queued.
    EXPECT_EQ((s >> 25) & 1, (s >> 28) & 1);
    EXPECT_EQ((s >> 25) & 1, 1u);

    // Mode 0 takes 12 cycles until mode 3 has been seen, then 5.
    gp1(g, 0x04000000, 200);
    // A 5-cycle delay would already show 0 here. The change is due at 200 + 12 = 212.
    EXPECT_EQ((stat(g, 205) >> 29) & 3, 2u);
    EXPECT_EQ((stat(g, 212) >> 29) & 3, 0u);
    gp1(g, 0x04000003, 300);
    // The flag is set by the write itself, before direction 3 takes effect at 312.
    EXPECT_TRUE(g.dma_read_direction_seen);
    EXPECT_EQ((stat(g, 312) >> 29) & 3, 3u);
    gp1(g, 0x04000000, 400);
    EXPECT_EQ((stat(g, 405) >> 29) & 3, 0u);
    // After a DMA start with direction 3 seen, every change takes 12.
    g.dma_after_read_direction = true;
    gp1(g, 0x04000002, 500);
    // Direction 2 would normally land at 505; with the flag set it waits until 500 + 12 = 512.
    EXPECT_EQ((stat(g, 505) >> 29) & 3, 0u);
    EXPECT_EQ((stat(g, 512) >> 29) & 3, 2u);
}

TEST(GpuStatus, AcknowledgeIsDelayedAndCancelsWaitingRequests) {
    Gpu g = fifo_model_gpu();
    gp1(g, 0x1F000000, 0);
    // GP1 0x1F acts within the write, with no status read needed to apply it.
    EXPECT_TRUE(g.irq_raise_pending);
    g.irq_raise_pending = false;
    gp1(g, 0x02000000, 10);
    // Written at 10, the acknowledge is due at 22. Both the bit and the flag for the bus must hold
    // until then.
    EXPECT_NE(stat(g, 21) & (1u << 24), 0u);
    EXPECT_FALSE(g.irq_ack_pending);
    EXPECT_EQ(stat(g, 22) & (1u << 24), 0u);
    EXPECT_TRUE(g.irq_ack_pending);

    // A GP0 0x1F still waiting is removed by an acknowledge while bit 24 is clear.
    Gpu h = fifo_model_gpu();
    gp0(h, 0x1F000000, 0);
    EXPECT_EQ(h.delayed_writes.size(), 1u);
    EXPECT_NE(stat(h, 1) & (1u << 25), 0u);  // a request waiting shows as DMA request
    // The request would be due at 12. Bit 24 is still clear at cycle 2, so the acknowledge removes
    // the request and remembers that it did.
    gp1(h, 0x02000000, 2);
    EXPECT_TRUE(h.irq_cancelled_by_ack);
    EXPECT_EQ(stat(h, 100) & (1u << 24), 0u);
    EXPECT_FALSE(h.irq_raise_pending);
    // The next request at a command boundary then acts at once.
    gpu_advance(h, 100);
    gp0(h, 0x1F000000, 200);
    // The cancellation counts for one request only. Reading h.status directly proves the bit was
    // set by the store and not by a due effect applied on a read.
    EXPECT_FALSE(h.irq_cancelled_by_ack);
    EXPECT_NE(h.status & (1u << 24), 0u);
}

// A CPU-to-VRAM load that still waits for words keeps bit 26 at 0, however
// long it waits and whatever brought its words; bit 28 goes on following
// the FIFO's room, since DMA blocks are what it waits for. Its last word
// makes the GPU ready for a command again.
TEST(GpuStatus, AnImageLoadWaitingForWordsIsNotReadyForACommand) {
    // Two 16-bit pixels travel in one word, so 64 x 64 pixels take 2048 words.
    constexpr std::uint32_t kWords = 64 * 64 / 2;
    struct Case {
        const char* what;
        std::uint32_t sent;  // of kWords
        bool by_dma;
    };
    // 682 blocks of 3 words make 2046, leaving the load two words short, which is the narrowest
    // miss whole blocks of 3 can give.
    const Case cases[] = {
        {"100 words by stores", 100, false},
        {"682 DMA blocks of 3 words", 682 * 3, true},
        {"every word by DMA", kWords, true},
        {"every word by stores", kWords, false},
    };
    for (bool fifo : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", fifo " << fifo);
        Gpu g = new_gpu();
        g.fifo_model = fifo;
        gp1(g, 0x04000002, 0);
        gpu_advance(g, 100);
        ASSERT_NE(stat(g, 100) & (1u << 26), 0u);
        gp0(g, 0xA0000000, 100);
        // Destination x = 256, y = 0, with x in the low half; the next word gives the size the
        // same way, width low and height high.
        gp0(g, 0x00000100, 100);
        gp0(g, (64u << 16) | 64u, 100);
        std::uint64_t now = 100;
        for (std::uint32_t i = 0; i < c.sent; ++i) {
            if (c.by_dma) {
                gpu_gp0_write(g, 0x7C1F03E0u ^ i);
            } else {
                gp0(g, 0x7C1F03E0u ^ i, now);
            }
            // The GPU keeps up with the words, as it does between DMA blocks.
            gpu_advance(g, 8);
            now += 8;
        }
        // Long enough for ordinary busy time to run out, so a 0 in bit 26 can only come from the
        // unfinished load.
        gpu_advance(g, 20000);
        now += 20000;
        const std::uint32_t later = stat(g, now);
        if (c.sent < kWords) {
            EXPECT_EQ(later & (1u << 26), 0u);
            EXPECT_NE(later & (1u << 28), 0u);
            EXPECT_TRUE(g.vram_write.has_value());
            // The words still owed end the load; then a command is welcome.
            for (std::uint32_t i = c.sent; i < kWords; ++i) {
                // The rest arrives by CPU stores even where DMA began the load, so one load may
                // mix both sources.
                gp0(g, 0, now);
                gpu_advance(g, 8);
                now += 8;
            }
            gpu_advance(g, 1000);
            now += 1000;
        }
        EXPECT_FALSE(g.vram_write.has_value());
        EXPECT_NE(stat(g, now) & (1u << 26), 0u);
    }
}

// While the GPU draws, bit 26 reads 0; bit 28 (and bit 25 with DMA
// direction 2) too while what it draws came by DMA. The DMA request that
// paces channel 2 keeps following the FIFO's room.
TEST(GpuStatus, DrawingShowsInTheReadyBits) {
    // A flat quadrilateral of 64 x 64 pixels.
    const std::uint32_t quad[] = {0x28FFFFFF, 0x00000000, 0x00000040, 0x00400000, 0x00400040};
    struct Case {
        bool from_dma;
        std::uint32_t direction;
        std::uint32_t drawing_bits;  // bits 25-28 while drawing
    };
    // Stores leave bit 28 at 1 during drawing, DMA words clear it. Bit 25 copies bit 28 for
    // direction 2, but stays 1 for direction 1 even when bit 28 is 0.
    const Case cases[] = {
        {false, 0, 1u << 28},
        {false, 2, (1u << 28) | (1u << 25)},
        {true, 2, 0},
        {true, 1, 1u << 25},
    };
    for (bool fifo : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "fifo " << fifo << " dma " << c.from_dma << " direction " << c.direction);
        Gpu g = new_gpu();
        g.fifo_model = fifo;
        gp0(g, 0xE3000000);
        gp0(g, 0xE4000000 | (511u << 10) | 1023u);
        gp1(g, 0x04000000 | c.direction, 0);
        gpu_advance(g, 100);
        const std::uint32_t ready = (1u << 26) | (1u << 28) | (c.direction != 0 ? 1u << 25 : 0u);
        EXPECT_EQ(stat(g, 100) & (0xFu << 25), ready);
        for (std::uint32_t w : quad) {
            if (c.from_dma) {
                gpu_gp0_write(g, w);
            } else {
                gp0(g, w, 100);
            }
        }
        // Guards the later check: after 50 more cycles the GPU must still be drawing, or the bits
        // read then would prove nothing.
        ASSERT_GT(g.busy_cycles, 100u);
        EXPECT_EQ(stat(g, 100) & (0xFu << 25), c.drawing_bits);
        // Past the short delay after every command: still drawing.
        gpu_advance(g, 50);
        EXPECT_EQ(stat(g, 150) & (0xFu << 25), c.drawing_bits);
        // Matters most for DMA with direction 2, where GPUSTAT bit 25 reads 0 while the pacing
        // request must stay on. Direction 0 and runs without the FIFO model are exempt.
        EXPECT_TRUE(gpu_dma_request(g) || c.direction == 0 || !fifo);
        gpu_advance(g, g.busy_cycles);
        EXPECT_EQ(stat(g, 100) & (0xFu << 25), ready);
    }
}

TEST(GpuStatus, GpuInfoAndDisplayMode) {
    Gpu g = new_gpu();
    gp0(g, 0xE2012345);
    gp0(g, 0xE3054321);
    gp0(g, 0xE4FABCDE);
    gp0(g, 0xE5123456);
    struct Case {
        std::uint32_t word;
        std::uint32_t latch;
    };
    // The order matters: queries 7 and 0 leave the latch alone, so they must still show the E5
    // value from query 5. The E4 word's bits 20-23 are dropped, giving 0xABCDE from 0xFABCDE.
    for (const Case c : {Case{0x10000002, 0x12345}, Case{0x10000003, 0x54321}, Case{0x10000004, 0xABCDE},
                         Case{0x10000005, 0x123456}, Case{0x10000007, 0x123456}, Case{0x10000000, 0x123456}}) {
        gp1(g, c.word);
        EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), c.latch) << std::hex << c.word;
    }
    gp1(g, 0x08000047);
    EXPECT_EQ(g.display_width, 640);
    EXPECT_TRUE(g.vertical_480);
    // Mode bits 0-5 land in status bits 17-22 and mode bit 6 in bit 16, so 0x47 becomes (0x07 <<
    // 1) | 1 = 0x0F.
    EXPECT_EQ((g.status >> 16) & 0x7F, 0x0Fu);
    struct Width {
        std::uint32_t word;
        std::uint16_t width;
    };
    // Bit 6 turns 256 into 368 and 320 into 384, yet the 0x47 above still gives 640.
    for (const Width w : {Width{0x08000000, 256}, Width{0x08000001, 320}, Width{0x08000002, 512},
                          Width{0x08000003, 640}, Width{0x08000040, 368}, Width{0x08000041, 384}}) {
        gp1(g, w.word);
        EXPECT_EQ(g.display_width, w.width);
    }
    gp1(g, 0x03000001);
    EXPECT_NE(g.status & (1u << 23), 0u);
    // Unlike 0x02 and 0x04, the display commands act within the write, so the fields are checked
    // without a read or a later clock.
    gp1(g, 0x05000000 | (100u << 10) | 200u);
    EXPECT_EQ(g.display_start_x, 200);
    EXPECT_EQ(g.display_start_y, 100);
    gp1(g, 0x06000000 | (0xC60u << 12) | 0x260u);
    EXPECT_EQ(g.display_range_x1, 0x260);
    EXPECT_EQ(g.display_range_x2, 0xC60);
    gp1(g, 0x07000000 | (256u << 10) | 16u);
    EXPECT_EQ(g.display_range_y1, 16);
    EXPECT_EQ(g.display_range_y2, 256);
}

TEST(GpuStatus, VramReadOfOddPixelCountEndsOnItsLastWord) {
    Gpu g = new_gpu();
    for (std::uint32_t i = 0; i < 3; ++i) {
        g.vram.at(10 + i, 20) = static_cast<std::uint16_t>(0x100 + i);
    }
    gp0(g, 0xC0000000);
    gp0(g, (20u << 16) | 10u);
    gp0(g, (1u << 16) | 3u);
    EXPECT_NE(stat(g, 0) & (1u << 27), 0u);
    // The first pixel sits in the low half: 0x0100 and 0x0101 make 0x01010100. Three pixels round
    // up to two words, and the spare upper half of the second reads 0.
    EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0x01010100u);
    EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0x00000102u);
    EXPECT_EQ(stat(g, 0) & (1u << 27), 0u);
    EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0u);  // the latch again
}

TEST(GpuStatus, ResetCommandBufferLeavesDrawingState) {
    Gpu g = new_gpu();
    gp0(g, 0xE1000210);
    gp0(g, 0x20FFFFFF);  // a polygon half gathered
    gp0(g, 0);
    gp1(g, 0x01000000);
    EXPECT_EQ(g.command_length, 0u);
    EXPECT_TRUE(g.command_words.empty());
    EXPECT_TRUE(g.dither);
    // The triangle needs four words and has two. If the buffer had survived, this word would be
    // swallowed as a vertex and the mask bit would stay clear.
    gp0(g, 0xE6000003);  // a command word again
    EXPECT_TRUE(g.mask_set);
}

TEST(GpuStatus, RepeatedAcknowledgesKeepThePendingQueueSmall) {
    // A guest that writes GP1 0x02 in a loop and never reads GPUSTAT: at a
    // moving clock, at a standing one, and with a clock that runs backwards.
    struct Case {
        const char* name;
        std::int64_t step;
        std::size_t bound;
        int writes;
    };
    // Going forwards, a write every 3 cycles with a 12-cycle delay leaves about four waiting.
    // Standing still, all share one due cycle and must collapse into one entry. Backwards, none
    // ever comes due, so only the queue's fixed limit holds it.
    for (const Case c : {Case{"forwards", 3, 8, 50'000}, Case{"standing", 0, 1, 50'000},
                         Case{"backwards", -1, kPendingStatusLimit, 1'000}}) {
        Gpu g = fifo_model_gpu();
        g.status |= 1u << 24;
        std::uint64_t now = 1'000'000;
        std::size_t longest = 0;
        for (int i = 0; i < c.writes; ++i) {
            // The low byte varies, so merging repeated acknowledges cannot rely on the words being
            // identical.
            gp1(g, 0x02000000 | static_cast<std::uint32_t>(i & 0xFF), now);
            longest = std::max(longest, g.delayed_writes.size());
            now = static_cast<std::uint64_t>(static_cast<std::int64_t>(now) + c.step);
        }
        EXPECT_LE(longest, c.bound) << c.name;
        // The acknowledge still acts, 12 cycles after the last one.
        if (c.step >= 0) {
            // The loop has already moved `now` one step past the last write, so that step is taken
            // back.
            const std::uint64_t last = now - static_cast<std::uint64_t>(c.step);
            (void)stat(g, last + 11);
            // The read just before applied the older acknowledges. Setting bit 24 again and
            // clearing the flag leaves the last acknowledge as the only thing that can change
            // either, at last + 12.
            gp1(g, 0x1F000000, last + 11);
            g.irq_ack_pending = false;
            EXPECT_NE(stat(g, last + 11) & (1u << 24), 0u) << c.name;
            EXPECT_FALSE(g.irq_ack_pending) << c.name;
            EXPECT_EQ(stat(g, last + 12) & (1u << 24), 0u) << c.name;
            EXPECT_TRUE(g.irq_ack_pending) << c.name;
            EXPECT_TRUE(g.delayed_writes.empty()) << c.name;
        }
    }
}

// The pending queue as a plain list that never drops anything: random GP1
// 0x02, 0x04, 0x1F and GP0 0x1F writes with reads in between must give the
// same interrupt bit, DMA direction, flags and waiting requests.
struct PlainQueue {
    std::uint32_t status = kGpuStatusReset;
    bool raise = false;
    bool ack = false;
    bool cancelled = false;
    bool direction3_seen = false;
    std::vector<PendingStatus> queue;

    void apply(std::uint32_t word) {
        switch (word >> 24) {
            case 0x1F:
                status |= 1u << 24;
                raise = true;
                break;
            case 0x02:
                status &= ~(1u << 24);
                ack = true;
                break;
            // Only 0x04 words get here, since nothing else is queued or passed in.
            default:
                status = (status & ~(3u << 29)) | ((word & 3) << 29);
                break;
        }
    }
    // Due entries act in the order written, not by due cycle. A direction change due at 12
    // followed by one due at 8 ends differently if a read falls between 8 and 12, so the model
    // must apply at the same moments as the GPU.
    void apply_due(std::uint64_t now) {
        std::vector<PendingStatus> rest;
        for (const PendingStatus& p : queue) {
            if (p.due_cycle <= now) {
                apply(p.word);
            } else {
                rest.push_back(p);
            }
        }
        queue = rest;
    }
    bool request_waiting() const {
        return std::any_of(queue.begin(), queue.end(), [](const PendingStatus& p) { return (p.word >> 24) == 0x1F; });
    }
};

TEST(GpuStatus, PendingQueueMatchesAPlainList) {
    std::mt19937 rng(20261217);
    Gpu g = new_gpu();
    PlainQueue ref;
    std::uint64_t now = 0;
    std::size_t longest = 0;
    for (int i = 0; i < 200'000; ++i) {
        // The clock moves on about one operation in four, by 0 to 5 cycles, so many writes share a
        // cycle and the delays of 5 and 12 overlap heavily.
        now += rng() % 4 == 0 ? rng() % 6 : 0;
        const std::uint32_t pick = rng() % 16;
        const std::uint32_t low = rng() & 0xFFFF;
        if (pick < 5) {
            gp1(g, 0x02000000 | low, now);
            // Bit 24 is judged as last applied, with no apply_due first. A request already due but
            // not yet applied therefore still counts as waiting and is removed.
            if ((ref.status & (1u << 24)) == 0) {
                const auto before = ref.queue.size();
                std::erase_if(ref.queue, [](const PendingStatus& p) { return (p.word >> 24) == 0x1F; });
                ref.cancelled = ref.cancelled || ref.queue.size() != before;
            }
            ref.queue.push_back(PendingStatus{now + 12, 0x02000000 | low});
        } else if (pick < 9) {
            gp1(g, 0x04000000 | low, now);
            // A direction write applies what is due before queueing its own change, which the
            // interrupt writes here do not.
            ref.apply_due(now);
            std::uint64_t delay = 12;
            switch (low & 3) {
                case 0:
                    delay = ref.direction3_seen ? 5 : 12;
                    break;
                case 2:
                    delay = 5;
                    break;
                case 3:
                    // Remembered from the write on, so a later change to 0 takes 5 cycles; this
                    // change to 3 itself takes 12.
                    ref.direction3_seen = true;
                    break;
                default:
                    break;
            }
            ref.queue.push_back(PendingStatus{now + delay, 0x04000000 | low});
        } else if (pick < 10) {
            gp1(g, 0x1F000000, now);
            // Acts at once but leaves the queue alone, so an acknowledge already waiting will
            // still clear the bit when it is applied.
            ref.apply(0x1F000000);
        } else if (pick < 13) {
            gp0(g, 0x1F000000, now);
            if (ref.cancelled) {
                ref.cancelled = false;
                ref.apply(0x1F000000);
            } else {
                ref.queue.push_back(PendingStatus{now + 12, 0x1F000000});
            }
        } else {
            const std::uint32_t s = stat(g, now);
            ref.apply_due(now);
            // The mask keeps bits 24, 29 and 30, the only status bits the model tracks.
            ASSERT_EQ(s & 0x61000000u, ref.status & 0x61000000u) << "op " << i;
            ASSERT_EQ(g.irq_raise_pending, ref.raise) << "op " << i;
            ASSERT_EQ(g.irq_ack_pending, ref.ack) << "op " << i;
            g.irq_raise_pending = g.irq_ack_pending = ref.raise = ref.ack = false;
        }
        ASSERT_EQ(g.irq_cancelled_by_ack, ref.cancelled) << "op " << i;
        const bool waiting = std::any_of(g.delayed_writes.begin(), g.delayed_writes.end(),
                                         [](const PendingStatus& p) { return (p.word >> 24) == 0x1F; });
        // Queue lengths are not compared, because the GPU may drop entries the model keeps;
        // whether a request waits must still agree.
        ASSERT_EQ(waiting, ref.request_waiting()) << "op " << i;
        longest = std::max(longest, g.delayed_writes.size());
    }
    // Staying well under the limit of 128 shows that the comparison never depended on what happens
    // when the queue is full.
    EXPECT_LT(longest, 80u);
}

}  // namespace
}  // namespace corvane
