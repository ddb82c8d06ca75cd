// The displayed picture and the vertical-blank work.
#include <gtest/gtest.h>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {
namespace {

// Builds the GPU shared by most of these tests. The range end follows x1, so moving x1 shifts the
// picture without changing its 320-column width: 2560 units at 8 units a column.
Gpu display_gpu(std::uint16_t x1, std::uint16_t y1, std::uint16_t y2) {
    Gpu g = new_gpu();
    g.display_range_x1 = x1;
    g.display_range_x2 = static_cast<std::uint16_t>(x1 + 2560);
    g.display_range_y1 = y1;
    g.display_range_y2 = y2;
    for (std::uint32_t x = 0; x < 1024; ++x) {
        // The ramp repeats every 32 columns, so a red value tells the source column only modulo
        // 32.
        g.vram.at(x, 0) = static_cast<std::uint16_t>(x & 0x1F);  // red ramp on row 0
        g.vram.at(x, 1) = static_cast<std::uint16_t>(0x1F << 10);
    }
    return g;
}

// Four bytes a pixel, rows packed without padding. There is no bounds check, and the pointer lasts
// only as long as the picture's buffer.
const std::uint8_t* pixel(const Picture& p, std::uint32_t x, std::uint32_t y) {
    return p.rgba.data() + (std::size_t(y) * p.width + x) * 4;
}

TEST(GpuDisplay, PictureSizeAndShifts) {
    struct Case {
        std::uint16_t x1, y1, y2;
        std::uint32_t width, height;
        std::int32_t first_source_col;  // picture column 0 shows this VRAM column, -1 black
        std::uint32_t black_top_rows;
    };
    // The horizontal shift is (x1 - 608) / 8 columns: 688 gives 10 black columns, 600 drops one
    // column on the left. With 240 lines, y1 = 20 lies 4 lines below the unshifted 16.
    for (const Case c : {Case{608, 16, 256, 320, 240, 0, 0}, Case{688, 16, 256, 320, 240, -1, 0},
                         Case{600, 16, 256, 320, 240, 1, 0}, Case{608, 20, 260, 320, 240, 0, 4},
                         Case{608, 35, 291, 320, 256, 0, 0}}) {
        const Gpu g = display_gpu(c.x1, c.y1, c.y2);
        const Picture p = gpu_display_picture(g, 0);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        const std::uint8_t* top = pixel(p, 0, c.black_top_rows);
        if (c.first_source_col < 0) {
            EXPECT_EQ(top[0], 0);
        } else {
            const std::uint32_t v = static_cast<std::uint32_t>(c.first_source_col) & 0x1F;
            // Widens 5 bits to 8 by repeating the top bits: 1 gives 8 and 31 gives 248 + 7 = 255.
            EXPECT_EQ(top[0], v * 8 + (v >> 2)) << c.x1;
        }
        EXPECT_EQ(top[3], 255);
        if (c.black_top_rows > 0) {
            // Unshifted, column 5 of the ramp would read 41 here, so 0 does mean black.
            EXPECT_EQ(pixel(p, 5, 0)[0], 0);
            EXPECT_EQ(pixel(p, 5, c.black_top_rows - 1)[0], 0);
        }
    }
    // x1 = 688: ten black columns, then VRAM column 0 at picture column 10.
    const Picture shifted = gpu_display_picture(display_gpu(688, 16, 256), 0);
    EXPECT_EQ(pixel(shifted, 9, 0)[0], 0);
    // Column 10 shows ramp value 0, which looks like black, so the check uses column 11.
    EXPECT_EQ(pixel(shifted, 11, 0)[0], 8);
    // x1 = 600: the last column stays black.
    const Picture left = gpu_display_picture(display_gpu(600, 16, 256), 0);
    // This needs the blue row: the ramp is 0 at VRAM column 320 and could not tell black from
    // picture.
    EXPECT_EQ(pixel(left, 319, 1)[2], 0);
    EXPECT_EQ(pixel(left, 318, 1)[2], 255);
}

TEST(GpuDisplay, PictureEdgesAnd24BitColour) {
    Gpu g = display_gpu(608, 16, 256);
    g.display_start_y = 500;
    // VRAM has 512 rows, so starting at 500 leaves 12; the picture is cut there and does not wrap.
    EXPECT_EQ(gpu_display_picture(g, 0).height, 12u);
    Gpu h = display_gpu(608, 16, 256);
    h.colour_24bit = true;
    h.display_width = 640;
    // At three bytes a pixel, pixel 1 takes bytes 3 to 5: the high byte of word 1, then both bytes
    // of word 2, low first.
    h.vram.at(1, 0) = 0xAA00;
    h.vram.at(2, 0) = 0xCCBB;
    const Picture p = gpu_display_picture(h, 0);
    EXPECT_EQ(p.width, 640u);  // 682 available
    EXPECT_EQ(pixel(p, 1, 0)[0], 0xAA);
    EXPECT_EQ(pixel(p, 1, 0)[1], 0xBB);
    EXPECT_EQ(pixel(p, 1, 0)[2], 0xCC);
    Gpu empty = new_gpu();
    EXPECT_EQ(gpu_display_picture(empty, 0).height, 0u);
}

TEST(GpuDisplay, HorizontalOffset) {
    Gpu g = new_gpu();
    g.display_width = 368;
    g.display_range_x1 = 0x260;
    EXPECT_EQ(display_x_offset(g), 0);
    g.display_range_x1 = 0;
    // -608 / 7 is about -86.9, and the expected offset is that rounded toward zero.
    EXPECT_EQ(display_x_offset(g), -86);
}

TEST(GpuDisplay, InterlacedFieldsWeaveFromTheThirdField) {
    Gpu g = display_gpu(608, 35, 275);  // 480 lines, no vertical shift
    g.vertical_480 = true;
    // Bit 31, the field, starts at 0, so the first vertical blank sets it and the second clears it
    // again.
    g.status = (g.status | (1u << 22) | (1u << 19)) & ~(1u << 10) & ~(1u << 31);
    gpu_vblank(g);
    EXPECT_EQ(g.field_count, 1u);
    EXPECT_NE(g.status & (1u << 31), 0u);
    const std::uint16_t row0 = g.vram.at(0, 0);
    gpu_vblank(g);
    EXPECT_EQ(g.field_count, 2u);
    // Now field bit 31 is 0: rows of parity 1 come from the saved field.
    g.vram.at(3, 1) = 0x001F;  // drawn after the field was saved
    g.vram.at(3, 0) = 0x001F;
    const Picture p = gpu_display_picture(g, 0);
    EXPECT_EQ(pixel(p, 3, 1)[0], 0);     // the saved row 1 (blue only)
    EXPECT_EQ(pixel(p, 3, 1)[2], 255);
    // The ramp had left 24 here, so 255 can only be the later write.
    EXPECT_EQ(pixel(p, 3, 0)[0], 255);   // row 0 is live
    (void)row0;
    // Without interlacing the next vertical blank resets the field count, so weaving has to build
    // up again.
    g.status &= ~(1u << 22);
    gpu_vblank(g);
    EXPECT_EQ(g.field_count, 0u);
}

TEST(GpuDisplay, WireframeClearsAndRestores) {
    Gpu g = display_gpu(608, 16, 256);
    g.draw_area_right = 3;
    g.draw_area_bottom = 3;
    g.display_start_x = 100;
    g.display_width = 256;
    g.vram.at(2, 2) = 0x1111;
    // Lies outside both the drawing area and the display area, so the clear must spare it.
    g.vram.at(600, 100) = 0x2222;
    g.wireframe = true;
    gpu_vblank(g);
    EXPECT_EQ(g.vram.at(2, 2), 0);
    EXPECT_EQ(g.vram.at(100, 0), 0);   // display area cleared
    EXPECT_EQ(g.vram.at(600, 100), 0x2222);
    ASSERT_EQ(g.wireframe_cleared_rects.size(), 2u);
    // Corners are inclusive: 100 + 256 - 1 = 355, and 240 lines end at 239.
    EXPECT_EQ(g.wireframe_cleared_rects[1].x2, 355);
    EXPECT_EQ(g.wireframe_cleared_rects[1].y2, 239);
    // A traced pixel plotted this frame, then wireframe goes off.
    g.vram.at(1, 1) = 0x7777;
    g.wireframe_journal[(1u << 16) | 1u] = TracedPixel{0x0042, 0x7777};
    g.wireframe_pixels.push_back(PixelPoint{1, 1});
    g.wireframe = false;
    gpu_vblank(g);
    // This pixel held 0x7C00 before the clear, so 0x0042 shows that the journal's value wins over
    // the backup.
    EXPECT_EQ(g.vram.at(1, 1), 0x0042);
    EXPECT_EQ(g.vram.at(2, 2), 0x1111);  // the cleared pixel comes back from the backup
    EXPECT_FALSE(g.wireframe_vram_backup.has_value());
    EXPECT_TRUE(g.wireframe_journal.empty());
    EXPECT_TRUE(g.wireframe_cleared_rects.empty());
}

}  // namespace
}  // namespace corvane
