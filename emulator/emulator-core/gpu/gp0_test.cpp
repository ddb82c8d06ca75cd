// The GP0 command machine: gathering, drawing-state commands, VRAM fills,
// transfers, copies and monochrome rectangles.
#include <gtest/gtest.h>

#include <initializer_list>

#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/transfer.hpp"

namespace corvane {
namespace {

// Feeds raw GP0 words to a GPU and checks the resulting state fields and VRAM pixels; a few tests
// call helper functions directly instead. Words from send go one by one into gp0_process_word,
// bypassing the register port and its FIFO rule, while GP1 writes go through gpu_write_register at
// cycle 0. Settings and pixels persist between sends on the same Gpu, so later expectations in a
// test often rest on what earlier commands left behind.
void send(Gpu& g, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) {
        gp0_process_word(g, w, false);
    }
}

std::uint16_t px(const Gpu& g, std::uint32_t x, std::uint32_t y) { return g.vram.at(x, y); }

TEST(Gp0Machine, WordCounts) {
    struct Range {
        unsigned first, last, words;
    };
    // The ranges cover all 256 opcodes without a gap. Counts include the command word: a textured
    // quad (0x2C) is 1 + 4 positions + 4 texture words = 9. For 0xA0 only the three header words
    // count, not the pixel data after them.
    for (const Range r : {Range{0x00, 0x01, 1}, Range{0x02, 0x02, 3}, Range{0x03, 0x1F, 1}, Range{0x20, 0x23, 4},
                          Range{0x24, 0x27, 7}, Range{0x28, 0x2B, 5}, Range{0x2C, 0x2F, 9}, Range{0x30, 0x33, 6},
                          Range{0x34, 0x37, 9}, Range{0x38, 0x3B, 8}, Range{0x3C, 0x3F, 12}, Range{0x40, 0x4F, 3},
                          Range{0x50, 0x5F, 4}, Range{0x60, 0x63, 3}, Range{0x64, 0x67, 4}, Range{0x68, 0x6B, 2},
                          Range{0x6C, 0x6F, 3}, Range{0x70, 0x73, 2}, Range{0x74, 0x77, 3}, Range{0x78, 0x7B, 2},
                          Range{0x7C, 0x7F, 3}, Range{0x80, 0x9F, 4}, Range{0xA0, 0xDF, 3}, Range{0xE0, 0xFF, 1}}) {
        // The counter is wider than a byte so that the last range can end: an 8-bit c would wrap
        // from 0xFF to 0 and loop forever.
        for (unsigned c = r.first; c <= r.last; ++c) {
            EXPECT_EQ(gp0_word_count(static_cast<std::uint8_t>(c)), r.words) << std::hex << c;
        }
    }
}

TEST(Gp0Machine, DrawingStateCommands) {
    Gpu g = new_gpu();
    // Row 1023 is asked for, but the top edge comes out as 511, the last row of VRAM.
    send(g, {0xE3000000 | (0x3FFu << 10) | 5u});
    EXPECT_EQ(g.draw_area_top, 0x1FF);
    EXPECT_EQ(g.draw_area_left, 5);
    send(g, {0xE4000000 | (200u << 10) | 300u});
    EXPECT_EQ(g.draw_area_right, 300);
    EXPECT_EQ(g.draw_area_bottom, 200);
    // Each offset is a signed 11-bit field, x in bits 0-10 and y in bits 11-21. Both hold 0x400
    // here, the most negative value, -1024.
    send(g, {0xE5200400});
    EXPECT_EQ(g.draw_offset_x, -1024);
    EXPECT_EQ(g.draw_offset_y, -1024);
    // Texture window fields count in steps of 8 pixels: masks 1 and 31 become 8 and 248, offsets 2
    // and 3 become 16 and 24.
    send(g, {0xE2000000 | (3u << 15) | (2u << 10) | (31u << 5) | 1u});
    EXPECT_EQ(g.texture_window_mask_x, 8);
    EXPECT_EQ(g.texture_window_mask_y, 248);
    EXPECT_EQ(g.texture_window_offset_x, 16);
    EXPECT_EQ(g.texture_window_offset_y, 24);
    send(g, {0xE6000003});
    EXPECT_TRUE(g.mask_set);
    EXPECT_TRUE(g.mask_check);
    EXPECT_EQ((g.status >> 11) & 3, 3u);

    // Draw mode: texture disabling only once GP1 0x09 allows it.
    send(g, {0xE1000000 | (1u << 13) | (1u << 11) | (1u << 9) | (2u << 7) | (3u << 5) | (1u << 4) | 7u});
    EXPECT_EQ(g.texture_page_x, 7 * 64);
    EXPECT_EQ(g.texture_page_y, 256);
    EXPECT_EQ(g.semi_transparency, BlendMode::AddQuarter);
    EXPECT_EQ(g.texture_depth, 2);
    EXPECT_TRUE(g.dither);
    EXPECT_FALSE(g.rect_flip_x);
    EXPECT_TRUE(g.rect_flip_y);
    EXPECT_EQ(g.status & (1u << 15), 0u);
    // 0x200 dither + 0x100 depth + 0x60 blend + 0x10 page y + 7 page x = 0x377. The flip in bit 13
    // has no place in these status bits.
    EXPECT_EQ(g.status & 0x7FF, 0x377u);
    gpu_write_register(g, kGpuGp1, 0x09000001, 0);
    send(g, {0xE1000000 | (1u << 11) | (1u << 4)});
    // Bit 11 now counts as well: it adds 512 to the 256 from bit 4 and sets status bit 15. Before
    // the GP1 write the same bit left the page at 256.
    EXPECT_EQ(g.texture_page_y, 768);
    EXPECT_NE(g.status & (1u << 15), 0u);

    g.clut16_id = 5;
    g.clut256_id = 6;
    send(g, {0x01000000});
    EXPECT_EQ(g.clut16_id, kClutNone);
    EXPECT_EQ(g.clut256_id, kClutNone);
}

TEST(Gp0Machine, ParametersAreNotInspected) {
    Gpu g = new_gpu();
    // An E1 inside a polygon's words is a parameter.
    send(g, {0x20000000, 0, 0xE1000200});
    EXPECT_FALSE(g.dither);
    // The length is the total the command needs, not the words gathered so far: three have arrived
    // and it reads 4. It returns to 0 once the fourth completes the command.
    EXPECT_EQ(g.command_length, 4u);
    send(g, {0});
    EXPECT_EQ(g.command_length, 0u);
    // A fill's position word that looks like a polyline terminator.
    send(g, {0x0200001F, 0x55555555, 0x00010010});
    // The fill masks x to a multiple of 16 and y to nine bits, so 0x5555 gives column 0x150 and
    // row 0x155. Red 0x1F loses its low three bits and becomes 3.
    EXPECT_EQ(px(g, 0x150, 0x155), 0x0003);
}

TEST(Gp0Machine, InterruptRequestCostsTwelve) {
    for (bool dma : {false, true}) {
        Gpu g = new_gpu();
        g.busy_cycles = 5;
        gp0_process_word(g, 0x1F000000, dma);
        EXPECT_EQ(g.busy_cycles, 17u);
        // Both counters end at 5 + 12 = 17, whichever source sent the word, while the ready delay
        // holds only the 12 of this command.
        EXPECT_EQ(g.dma_busy_cycles, 17u);
        EXPECT_EQ(g.ready_delay_cycles, 12u);
        EXPECT_TRUE(g.irq_raise_pending);
    }
    Gpu g = new_gpu();
    g.timing_free = true;
    gp0_process_word(g, 0x1F000000, false);
    EXPECT_EQ(g.busy_cycles, 0u);
    EXPECT_EQ(g.ready_delay_cycles, 0u);
}

TEST(Gp0Machine, CommandCopies) {
    std::uint32_t words[13];
    for (std::uint32_t i = 0; i < 13; ++i) {
        words[i] = i + 1;
    }
    // Twelve words is the inline capacity, enough for the longest fixed-length command (0x3C); one
    // more moves the copy to the heap.
    const Gp0Words twelve = gp0_words_copy(std::span(words, 12));
    EXPECT_FALSE(twelve.on_heap());
    EXPECT_EQ(gp0_words_slice(twelve).size(), 12u);
    const Gp0Words thirteen = gp0_words_copy(std::span(words, 13));
    EXPECT_TRUE(thirteen.on_heap());
    EXPECT_EQ(thirteen.capacity(), 13u);
    Gp0Words pushed = twelve;
    gp0_words_push(pushed, 99);
    EXPECT_TRUE(pushed.on_heap());
    // Growing by a push reserves twice the inline size, 2 * 12 = 24, whereas copying thirteen
    // words allocates exactly 13.
    EXPECT_EQ(pushed.capacity(), 24u);
    const auto s = gp0_words_slice(pushed);
    ASSERT_EQ(s.size(), 13u);
    EXPECT_EQ(s[0], 1u);
    EXPECT_EQ(s[12], 99u);
}

TEST(VramFill, FillRoundsAndWraps) {
    struct Case {
        std::uint32_t x, width;
        std::uint32_t first_col, last_col;  // inclusive, in column order of the row
        bool wraps;
    };
    // The start rounds down to a multiple of 16, 1020 to 1008. A width of 16 then ends at column
    // 1023, and 32 carries on into columns 0 to 15.
    for (const Case c : {Case{1020, 16, 1008, 1023, false}, Case{1020, 32, 1008, 1023, true}}) {
        Gpu g = new_gpu();
        send(g, {0x02F8F8F8, c.x, (1u << 16) | c.width});
        EXPECT_EQ(px(g, c.first_col - 1, 0), 0);
        EXPECT_EQ(px(g, c.first_col, 0), 0x7FFF);
        EXPECT_EQ(px(g, c.last_col, 0), 0x7FFF);
        EXPECT_EQ(px(g, 0, 0), c.wraps ? 0x7FFF : 0);
        EXPECT_EQ(px(g, 15, 0), c.wraps ? 0x7FFF : 0);
        EXPECT_EQ(px(g, 16, 0), 0);
    }
    Gpu g = new_gpu();
    // Fills ignore the mask setting, so pixels come out as 0x001F and not 0x801F. Four rows from
    // 510 wrap round to rows 0 and 1.
    g.mask_set = true;
    send(g, {0x020000F8, (510u << 16) | 0u, (4u << 16) | 1u});  // width 1 rounds to 16
    for (std::uint32_t y : {510u, 511u, 0u, 1u}) {
        EXPECT_EQ(px(g, 15, y), 0x001F) << y;  // bit 15 stays clear
    }
    EXPECT_EQ(px(g, 16, 510), 0);
    EXPECT_EQ(px(g, 0, 2), 0);
    Gpu h = new_gpu();
    send(h, {0x020000F8, 0, 16});  // height 0
    EXPECT_EQ(px(h, 0, 0), 0);
}

TEST(VramFill, FillSkipsTheFieldRowsUnderInterlace) {
    Gpu g = new_gpu();
    // With bits 22 and 19 set, bit 31 picks the rows left alone: set, as here, it protects the odd
    // ones.
    g.status |= (1u << 22) | (1u << 19) | (1u << 31);
    send(g, {0x020000F8, 0, (4u << 16) | 16u});
    EXPECT_EQ(px(g, 0, 0), 0x1F);
    EXPECT_EQ(px(g, 0, 1), 0);
    EXPECT_EQ(px(g, 0, 2), 0x1F);
    EXPECT_EQ(px(g, 0, 3), 0);
}

TEST(VramTransfer, CpuToVramDropsTheOddHalfAndHonoursTheMask) {
    Gpu g = new_gpu();
    // Three pixels need two words, so the upper half of the second, 0x4444, is padding. It must
    // not reach column 1.
    send(g, {0xA0000000, (5u << 16) | 1022u, (1u << 16) | 3u, 0x22221111, 0x44443333, 0xE6000001});
    EXPECT_EQ(px(g, 1022, 5), 0x1111);
    EXPECT_EQ(px(g, 1023, 5), 0x2222);
    EXPECT_EQ(px(g, 0, 5), 0x3333);  // wraps to column 0
    EXPECT_EQ(px(g, 1, 5), 0);
    EXPECT_FALSE(g.vram_write.has_value());
    EXPECT_TRUE(g.mask_set);  // the word after the data is a command again

    Gpu h = new_gpu();
    h.vram.at(1, 0) = 0x8000;
    send(h, {0xE6000002, 0xA0000000, 0, (1u << 16) | 4u, 0x00020001, 0x00040003});
    EXPECT_EQ(px(h, 0, 0), 1);
    EXPECT_EQ(px(h, 1, 0), 0x8000);  // protected, but the column still advanced
    EXPECT_EQ(px(h, 2, 0), 3);
    EXPECT_EQ(px(h, 3, 0), 4);
}

TEST(VramTransfer, CopyWrapsAndReadsEachRowFirst) {
    Gpu g = new_gpu();
    for (std::uint32_t x = 0; x < 1024; ++x) {
        g.vram.at(x, 0) = static_cast<std::uint16_t>(x);
    }
    // Columns 1000 to 1023 supply the first 24 pixels, then the source wraps to column 0, so
    // destination column 47 receives 23.
    send(g, {0x80000000, 1000, 1u << 16, (1u << 16) | 48u});
    EXPECT_EQ(px(g, 0, 1), 1000);
    EXPECT_EQ(px(g, 23, 1), 1023);
    EXPECT_EQ(px(g, 24, 1), 0);
    EXPECT_EQ(px(g, 47, 1), 23);
    EXPECT_EQ(px(g, 48, 1), 0);
    // Within one row, overlapping to the right.
    send(g, {0x80000000, 0, 1, (1u << 16) | 4u});
    // The whole source row is read before any pixel is written. Copying in place from left to
    // right would smear the 0 of column 0 up to column 4.
    EXPECT_EQ(px(g, 1, 0), 0);
    EXPECT_EQ(px(g, 4, 0), 3);
    // Width 0 copies 1024 pixels.
    send(g, {0x80000000, 0, 2u << 16, 1u << 16});
    EXPECT_EQ(px(g, 1023, 2), 1023);
    // Set-mask forces bit 15; check-mask protects.
    g.vram.at(5, 3) = 0x8001;
    send(g, {0xE6000003, 0x80000000, 0, 3u << 16, (1u << 16) | 8u});
    // The overlapping copy above left 3 in column 4 of row 0, hence 0x8003. Column 5 would have
    // become 0x8005 but keeps its protected 0x8001.
    EXPECT_EQ(px(g, 4, 3), 0x8003);
    EXPECT_EQ(px(g, 5, 3), 0x8001);
}

TEST(MonoRect, ClipsToTheDrawArea) {
    Gpu g = new_gpu();
    // Positions are signed 11-bit values, so 0x7F8 is -8 and only the lower right 8x8 quarter
    // lands in VRAM.
    send(g, {0x7800F800, 0x07F807F8});  // 16x16 at (-8, -8), green
    EXPECT_EQ(px(g, 0, 0), 0x03E0);
    EXPECT_EQ(px(g, 7, 7), 0x03E0);
    EXPECT_EQ(px(g, 8, 0), 0);
    EXPECT_EQ(px(g, 0, 8), 0);

    send(g, {0xE3000000 | (10u << 10) | 10u, 0xE4000000 | (20u << 10) | 30u});
    // The draw area cuts this oversized rectangle, and its right and bottom edges are inclusive:
    // column 30 and row 20 are still drawn.
    send(g, {0x600000F8, 0, 0x04000400});
    EXPECT_EQ(px(g, 10, 10), 0x001F);
    EXPECT_EQ(px(g, 30, 20), 0x001F);
    EXPECT_EQ(px(g, 31, 20), 0);
    EXPECT_EQ(px(g, 30, 21), 0);
    EXPECT_EQ(px(g, 9, 10), 0);

    // After GP1 0x00 only pixel (0, 0) is inside the draw area.
    gpu_write_register(g, kGpuGp1, 0, 0);
    send(g, {0x700000F8, 0});
    EXPECT_EQ(px(g, 0, 0), 0x001F);
    // The reset leaves VRAM alone, so this is still the green of the first rectangle.
    EXPECT_EQ(px(g, 1, 0), 0x03E0);
}

TEST(MonoRect, OpaqueMaskSetAndInterlacedRows) {
    Gpu g = new_gpu();
    g.mask_set = true;
    // Bit 31 clear reverses the choice made in the fill test above. The dot on row 4 vanishes, and
    // the one on row 5 is drawn with bit 15 forced on.
    g.status = (g.status | (1u << 22) | (1u << 19)) & ~(1u << 31);  // even rows skipped
    send(g, {0x680000F8, 0x00040004, 0x680000F8, 0x00050004});
    EXPECT_EQ(px(g, 4, 4), 0);
    EXPECT_EQ(px(g, 4, 5), 0x801F);
}

TEST(MonoRect, OwnerMarksWhenTheBufferIsOn) {
    Gpu g = new_gpu();
    // The buffer holds one mark per VRAM pixel, indexed y * 1024 + x, and starts zeroed, so 0
    // means no marked write has touched that pixel.
    g.pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
    g.owner_mark = 7;
    g.vram.at(1, 0) = 0x8000;
    send(g, {0xE6000002, 0x70000000 | 0x0000F8, 0});
    EXPECT_EQ(px(g, 0, 0), 0x001F);
    EXPECT_EQ(g.pixel_owner[0], 7u);
    EXPECT_EQ(px(g, 1, 0), 0x8000);
    EXPECT_EQ(g.pixel_owner[1], 0u);  // not written, not owned
    EXPECT_EQ(g.pixel_owner[7 * 1024 + 7], 7u);
    // Semi-transparent Add against an existing pixel.
    g.semi_transparency = BlendMode::Add;
    g.vram.at(20, 0) = 0x0010;
    send(g, {0x6A000018, 20});  // 1x1, semi, red 3
    // Red 0x18 shrinks to 3 and is added to the 0x10 already there. Mask checking is still on, but
    // this pixel's bit 15 is clear.
    EXPECT_EQ(px(g, 20, 0), 0x0013);
}

TEST(MonoRect, TraceLine) {
    Gpu g = new_gpu();
    MonoRectTrace t;
    t.kind = "var";
    t.command = 0x62112233;
    t.position = 0x00100020;
    t.has_size = true;
    t.size = 0x00080004;
    t.x = 32;
    t.y = 16;
    t.width = 4;
    t.height = 8;
    t.colour = 0x1234;
    t.blend = BlendMode::Average;
    // The trace is filled in by hand, so clipping and formatting are tested without drawing: 4 x 8
    // lies wholly inside the draw area and gives 32.
    EXPECT_EQ(mono_rect_trace_area(g, t), 32);
    EXPECT_EQ(mono_rect_trace_text(g, t, 3),
              "[gpu-trace] mono_rect #3 kind=var op=0x62 cmd=0x62112233 pos=0x00100020 size=0x00080004 xy=(32,16) "
              "wh=4x8 clip=(32,16) 4x8 area=32 color=0x1234 mode=Average draw_area=(0,0..1023, 511) offset=(0, 0)\n");
    t.x = -10;
    t.width = 5;
    // Columns -10 to -6 all lie left of the draw area, which yields no value rather than an area
    // of 0.
    EXPECT_FALSE(mono_rect_trace_area(g, t).has_value());
}

}  // namespace
}  // namespace corvane
