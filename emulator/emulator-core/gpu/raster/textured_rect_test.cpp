// Textured rectangles (sprites) and axis-aligned textured quadrilaterals.

#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/raster.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"

namespace corvane {
namespace {

using namespace raster_testing;

// Modulation by 128 in each channel leaves a texel unchanged, so these tests can compare drawn
// pixels with the page directly.
constexpr Rgb kNeutral{128, 128, 128};

std::uint16_t at(const Gpu& gpu, int x, int y) {
    return gpu.vram[static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)];
}

// Texel u of row y of a drawn coordinate-page primitive, columns x0..x0+n-1.
std::vector<std::uint32_t> row_u(const Gpu& gpu, int x0, int y, int n) {
    std::vector<std::uint32_t> u;
    for (int x = x0; x < x0 + n; ++x) u.push_back(texel_u(at(gpu, x, y)));
    return u;
}

// Texels of the coordinate page are never 0, so a 0 beside or below the sprite shows that the
// pixel was not written.
TEST(RasterTexturedRect, SingleTexel) {
    Gpu gpu = drawing_gpu();
    coordinate_page(gpu);
    draw_textured_rect(gpu, 10, 20, 1, 1, 7, 9, 0, false, kNeutral);
    EXPECT_EQ(texel_u(at(gpu, 10, 20)), 7u);
    EXPECT_EQ(texel_v(at(gpu, 10, 20)), 9u);
    EXPECT_EQ(at(gpu, 11, 20), 0);
    EXPECT_EQ(at(gpu, 10, 21), 0);
}

TEST(RasterTexturedRect, Flips) {
    Gpu gpu = drawing_gpu();
    coordinate_page(gpu);
    draw_textured_rect(gpu, 0, 0, 16, 16, 0, 0, 0, false, kNeutral);
    std::vector<std::uint32_t> plain;
    for (std::uint32_t k = 0; k < 16; ++k) plain.push_back(k);
    EXPECT_EQ(row_u(gpu, 0, 3, 16), plain);

    gpu.rect_flip_x = true;
    draw_textured_rect(gpu, 0, 0, 16, 16, 0, 0, 0, false, kNeutral);
    // With u = 0 the x flip starts one texel to the right and then walks down, wrapping past 0:
    // column k shows (1 - k) mod 256.
    const std::vector<std::uint32_t> flipped{1,   0,   255, 254, 253, 252, 251, 250,
                                             249, 248, 247, 246, 245, 244, 243, 242};
    EXPECT_EQ(row_u(gpu, 0, 3, 16), flipped);

    gpu.rect_flip_x = false;
    gpu.rect_flip_y = true;
    // The y flip has no such extra texel: it starts at v = 16 itself, and row y shows 16 - y.
    draw_textured_rect(gpu, 0, 0, 16, 16, 0, 16, 0, false, kNeutral);
    for (int y = 0; y < 16; ++y) EXPECT_EQ(texel_v(at(gpu, 5, y)), static_cast<std::uint32_t>(16 - y)) << y;
}

TEST(RasterTexturedRect, ClippingKeepsTheTexturePlace) {
    Gpu gpu = drawing_gpu();
    coordinate_page(gpu);
    gpu.draw_area_left = 10;
    gpu.draw_area_top = 20;
    // The sprite starts 6 columns left of the draw area and 3 rows above it, so its first visible
    // pixel must be 6 texels along and 3 down from (30, 2).
    draw_textured_rect(gpu, 4, 17, 16, 16, 30, 2, 0, false, kNeutral);
    EXPECT_EQ(at(gpu, 9, 20), 0);
    EXPECT_EQ(texel_u(at(gpu, 10, 20)), 30u + 6);
    EXPECT_EQ(texel_v(at(gpu, 10, 20)), 2u + 3);

    // Sizes are taken whole: 2000 columns are cut by the draw area.
    Gpu wide = drawing_gpu();
    coordinate_page(wide);
    wide.draw_area_right = 300;
    draw_textured_rect(wide, 0, 0, 2000, 1, 0, 0, 0, false, kNeutral);
    EXPECT_NE(at(wide, 300, 0), 0);
    EXPECT_EQ(texel_u(at(wide, 260, 0)), 4u);  // wraps every 256 texels
    EXPECT_EQ(at(wide, 301, 0), 0);

    // A size of 0 in either direction draws nothing; it is not taken as a full-size sprite.
    Gpu empty = drawing_gpu();
    coordinate_page(empty);
    draw_textured_rect(empty, 0, 0, 0, 16, 0, 0, 0, false, kNeutral);
    draw_textured_rect(empty, 0, 0, 16, 0, 0, 0, 0, false, kNeutral);
    EXPECT_EQ(at(empty, 0, 0), 0);
}

TEST(RasterTexturedRect, ModulationBlendAndMaskBit) {
    Gpu gpu = drawing_gpu();
    gpu.texture_page_x = 512;
    gpu.texture_page_y = 256;
    gpu.texture_depth = 2;
    gpu.semi_transparency = BlendMode::Add;
    gpu.vram[256 * 1024 + 512] = 20 | 10 << 5 | 31 << 10;  // opaque texel
    gpu.vram[256 * 1024 + 513] = 0x8000 | 4;               // semi-transparent texel
    gpu.vram[256 * 1024 + 514] = 0;                        // transparent
    for (int x = 0; x < 3; ++x) gpu.vram[static_cast<std::size_t>(x)] = 1;
    // Modulation by 64 halves each channel, rounding down: 20, 10, 31 become 10, 5, 15. Although
    // the sprite is semi-transparent, only the texel with bit 15 set is blended: its 4 becomes 2
    // and the 1 already there is added, giving 3. The zero texel leaves the 1 beneath it in place.
    draw_textured_rect(gpu, 0, 0, 3, 1, 0, 0, 0, true, Rgb{64, 64, 64});
    EXPECT_EQ(at(gpu, 0, 0), 10 | 5 << 5 | 15 << 10);  // halved, not blended
    EXPECT_EQ(at(gpu, 1, 0), 0x8000 | (1 + 2));        // halved, then added
    EXPECT_EQ(at(gpu, 2, 0), 1);

    // With mask_set on, a texel without bit 15 is stored with that bit set; row 1 keeps this draw
    // apart from the first.
    gpu.mask_set = true;
    draw_textured_rect(gpu, 0, 1, 1, 1, 0, 0, 0, false, kNeutral);
    EXPECT_EQ(at(gpu, 0, 1), 0x8000 | 20 | 10 << 5 | 31 << 10);
}

TEST(RasterTexturedRect, OwnPageIsReadAfterEachWrite) {
    // A rectangle one column right of its own 15-bit texture: each pixel
    // reads the one just written at its left, so the row repeats the first.
    Gpu gpu = drawing_gpu();
    gpu.texture_depth = 2;
    for (int x = 0; x < 8; ++x) gpu.vram[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(100 + x);
    // Reading the whole row before writing it would give 100 to 105 instead of 100 throughout.
    draw_textured_rect(gpu, 1, 0, 6, 1, 0, 0, 0, false, kNeutral);
    for (int x = 1; x <= 6; ++x) EXPECT_EQ(at(gpu, x, 0), 100) << x;
}

TEST(RasterTexturedRect, DisabledPageStillLoadsThePalette) {
    Gpu gpu = drawing_gpu();
    gpu.texture_depth = 0;
    // A page starting at row 768 lies below the 512 rows of VRAM, and the test expects it to count
    // as disabled.
    gpu.texture_page_y = 768;
    gpu.vram[300 * 1024 + 32] = 0x1234;
    // The low bits count steps of 16 columns and the row starts at bit 6, so 2 and 300 point at
    // column 32 of row 300, where the test put its palette entry.
    const auto clut = static_cast<std::uint16_t>(2 | 300 << 6);
    draw_textured_rect(gpu, 0, 0, 8, 8, 0, 0, clut, false, kNeutral);
    EXPECT_EQ(gpu.clut_cache[0], 0x1234);
    EXPECT_EQ(gpu.clut16_id, clut);
    EXPECT_EQ(at(gpu, 0, 0), 0);
}

TEST(RasterTexturedRect, CommandWordsAndOwnerMarks) {
    Gpu gpu = drawing_gpu();
    coordinate_page(gpu);
    // An allocated owner buffer forces the per-pixel loop, which stores owner_mark for the pixels
    // it writes.
    gpu.pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
    gpu.owner_mark = 3;
    gpu.draw_offset_x = 5;
    // The draw offset of 5 cancels x = -5, so the 8 x 8 sprite covers columns 0 to 7 and rows 2 to
    // 9. Its last pixel (7, 9) is 7 rows down, at v = 7 + 7 = 14, and row 10 keeps the owner value
    // 0.
    const std::uint32_t words[3] = {command(0x75, rgb(1, 2, 3)), xy(-5, 2), uv(40, 7)};  // raw: colour ignored
    gp0_textured_rect_fixed(gpu, words, 8);
    EXPECT_EQ(texel_u(at(gpu, 0, 2)), 40u);
    EXPECT_EQ(texel_v(at(gpu, 7, 9)), 14u);
    EXPECT_EQ(gpu.pixel_owner[9 * 1024 + 7], 3u);
    EXPECT_EQ(gpu.pixel_owner[10 * 1024 + 7], 0u);

    Gpu var = drawing_gpu();
    coordinate_page(var);
    // The size word holds the width 3 in its lower half and the height 2 in its upper half, which
    // makes (2, 1) the last pixel drawn.
    const std::uint32_t sized[4] = {command(0x65, 0), xy(0, 0), uv(0, 0), 3u | 2u << 16};
    gp0_textured_rect(var, sized);
    EXPECT_NE(at(var, 2, 1), 0);
    EXPECT_EQ(at(var, 3, 1), 0);
    EXPECT_EQ(at(var, 2, 2), 0);
}

// ---- quadrilaterals ----------------------------------------------------------

struct Quad {
    std::int32_t x[4], y[4];
    std::uint32_t u[4], v[4];
};

// Vertices go in the order top-left, top-right, bottom-left, bottom-right for an unmirrored quad.
// Only vertex 1's texture word carries a page attribute, because gp0_textured_quad takes the page
// from w[4] and would otherwise replace the one coordinate_page set.
void draw_quad(Gpu& gpu, const Quad& q, std::uint32_t colour = rgb(128, 128, 128), std::uint32_t op = 0x2C) {
    std::uint32_t w[9];
    w[0] = command(op, colour);
    for (int i = 0; i < 4; ++i) {
        w[1 + 2 * i] = xy(q.x[i], q.y[i]);
        w[2 + 2 * i] = uv(q.u[i], q.v[i], i == 1 ? 0x118u : 0u);
    }
    gp0_textured_quad(gpu, w);
}

TEST(RasterTexturedQuad, BilinearColumns) {
    struct Case {
        std::uint32_t u_left, u_right;
        std::vector<std::uint32_t> columns;
    };
    // The value at the right corner is never reached, since that column is not drawn: 0 to 16 over
    // 16 columns ends at 15. With 0 to 15 the step is 15 * 4096 / 16 = 3840; columns 8 and 9 give
    // 32768 and 36608 with the half added, and both floor to 8.
    const Case cases[] = {
        {0, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {16, 0, {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
        {0, 15, {0, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10, 11, 12, 13, 14}},  // du = 3840
    };
    for (const Case& c : cases) {
        Gpu gpu = drawing_gpu();
        coordinate_page(gpu);
        draw_quad(
            gpu,
            Quad{{100, 116, 100, 116}, {50, 50, 66, 66}, {c.u_left, c.u_right, c.u_left, c.u_right}, {0, 0, 16, 16}});
        EXPECT_EQ(row_u(gpu, 100, 55, 16), c.columns) << c.u_left << " -> " << c.u_right;
        // Column 116 and row 66 are the right and bottom sides, which stay undrawn so that
        // adjoining quads do not overlap.
        EXPECT_EQ(at(gpu, 116, 55), 0);
        EXPECT_EQ(at(gpu, 100, 66), 0);
        EXPECT_EQ(texel_v(at(gpu, 100, 55)), 5u);
    }
}

TEST(RasterTexturedQuad, CornersByPositionAndClipping) {
    // Vertices listed right to left: the left edge takes vertices 1 and 3.
    Gpu gpu = drawing_gpu();
    coordinate_page(gpu);
    draw_quad(gpu, Quad{{16, 0, 16, 0}, {0, 0, 16, 16}, {0, 16, 0, 16}, {0, 0, 16, 16}});
    EXPECT_EQ(row_u(gpu, 0, 0, 3), (std::vector<std::uint32_t>{16, 15, 14}));

    // Clipped left by 5 columns and top by 3 rows: the first pixel keeps its texel.
    Gpu clipped = drawing_gpu();
    coordinate_page(clipped);
    clipped.draw_area_left = 105;
    clipped.draw_area_top = 53;
    // The first visible pixel is 5 columns and 3 rows inside the quad, so the texel steps must be
    // counted from its unclipped corner (100, 50).
    draw_quad(clipped, Quad{{100, 116, 100, 116}, {50, 50, 66, 66}, {0, 16, 0, 16}, {0, 0, 16, 16}});
    EXPECT_EQ(at(clipped, 104, 53), 0);
    EXPECT_EQ(texel_u(at(clipped, 105, 53)), 5u);
    EXPECT_EQ(texel_v(at(clipped, 105, 53)), 3u);
}

TEST(RasterTexturedQuad, OversizedAndEmptyDrawNothing) {
    // The two oversized cases are one past the limits of 1023 columns and 511 rows.
    const Quad cases[] = {
        {{0, 10, 0, 10}, {0, 0, 0, 0}, {0, 10, 0, 10}, {0, 0, 0, 0}},        // no height
        {{-512, 512, -512, 512}, {0, 0, 8, 8}, {0, 9, 0, 9}, {0, 0, 8, 8}},  // width 1024
        {{0, 8, 0, 8}, {-256, -256, 256, 256}, {0, 8, 0, 8}, {0, 0, 8, 8}},  // height 512
    };
    for (const Quad& q : cases) {
        Gpu gpu = drawing_gpu();
        coordinate_page(gpu);
        gpu.draw_offset_x = 512;
        gpu.draw_offset_y = 256;
        draw_quad(gpu, q);
        std::size_t drawn = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 512; ++x) drawn += at(gpu, x, y) != 0 ? 1 : 0;
        EXPECT_EQ(drawn, 0u) << q.x[1] << "," << q.y[2];
    }
}

TEST(RasterTexturedQuad, DitherOnlyWhenModulated) {
    // The second colour differs from neutral in red alone, which is enough to switch on modulation
    // and with it dithering.
    for (const std::uint32_t colour : {rgb(128, 128, 128), rgb(100, 128, 128)}) {
        Gpu gpu = drawing_gpu();
        coordinate_page(gpu);
        gpu.dither = true;
        draw_quad(gpu, Quad{{0, 16, 0, 16}, {0, 0, 16, 16}, {0, 16, 0, 16}, {0, 0, 16, 16}}, colour);
        // The quad maps texels one to one, so pixel (2, 1) takes texel (2, 1) of the page at (512,
        // 256); the dither offset is chosen by the screen position.
        const std::uint16_t texel = gpu.vram[(256 + 1) * 1024 + 512 + 2];
        const std::uint16_t want =
            colour == rgb(128, 128, 128) ? texel : modulate_texel_dithered(texel, 100, 128, 128, dither_offset(2, 1));
        EXPECT_EQ(at(gpu, 2, 1), want);
    }
}

TEST(RasterTexturedQuad, OwnPageUsesThePerPixelLoop) {
    // The quad sits on its own 15-bit page one column right of the texels
    // it reads, so every pixel sees the one written at its left.
    Gpu gpu = drawing_gpu();
    gpu.texture_depth = 2;
    for (int x = 0; x < 8; ++x) gpu.vram[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(200 + x);
    // The quad is 6 columns wide and one row high, with u running from 0 to 6, so column x reads
    // texel x - 1. Its box lies on the page it samples, which makes fill_textured_quad_rect return
    // false.
    std::uint32_t w[9] = {command(0x2C, rgb(128, 128, 128)),
                          xy(1, 0),
                          uv(0, 0),
                          xy(7, 0),
                          uv(6, 0, 0x100),
                          xy(1, 1),
                          uv(0, 0),
                          xy(7, 1),
                          uv(6, 0)};
    gp0_textured_quad(gpu, w);
    for (int x = 1; x < 7; ++x) EXPECT_EQ(at(gpu, x, 0), 200) << x;
}

TEST(RasterTexturedQuad, WireframeDrawsTriangleOutlines) {
    Gpu gpu = drawing_gpu();
    coordinate_page(gpu);
    gpu.wireframe = true;
    draw_quad(gpu, Quad{{0, 4, 0, 4}, {0, 0, 4, 4}, {0, 4, 0, 4}, {0, 0, 4, 4}}, rgb(255, 0, 0));
    // Two triangles of three edges with 5 pixels each make 30. The shared diagonal and the corners
    // count each time they are plotted, as the journal keeps repeats.
    EXPECT_EQ(gpu.wireframe_pixels.size(), 30u);
    // The diagonal joins vertices 1 and 2, from (4, 0) to (0, 4), so it passes (2, 2) and misses
    // (1, 2).
    EXPECT_EQ(at(gpu, 2, 2), 0x001F);  // the diagonal, opaque in the modulation colour
    EXPECT_EQ(at(gpu, 1, 2), 0);
}

}  // namespace
}  // namespace corvane
