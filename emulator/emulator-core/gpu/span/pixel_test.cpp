/*
 * Checks the scalar pixel rules against hand-worked tables first, then takes those same scalar
 * functions as the expected results for the eight-lane group operations. The order of trust
 * matters: a wrong scalar rule would also make the lane comparison wrong, so the tables hold
 * literal answers rather than computed ones. The texel tests share a fixture of zeroed VRAM and a
 * palette whose entries reveal which index was read. The lane comparison is one template run per
 * backend on random pixels, colours, blend modes and dither positions.
 */
#include "emulator-core/gpu/span/pixel.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "emulator-core/gpu/span/lane_pixel.hpp"

namespace corvane {
namespace {

TEST(SpanPixel, ModulationTable) {
    struct Case {
        std::uint32_t t, c, want;
    };
    // The result is t * c / 128 rounded down and capped at 31: 16 x 255 = 4080 gives 31 without
    // the cap, 31 x 255 would give 61, and 1 x 127 rounds down to 0.
    const Case cases[] = {
        {31, 255, 31}, {16, 255, 31}, {10, 64, 5}, {1, 127, 0}, {20, 64, 10}, {31, 128, 31}, {7, 128, 7}, {0, 255, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(modulate_channel(k.t, k.c), k.want) << k.t << " x " << k.c;
}

TEST(SpanPixel, DitheredModulationTable) {
    struct Case {
        std::uint32_t t, c;
        int d;
        std::uint32_t want;
    };
    // The product is kept at eight bits until the offset is in: 31 x 8 x 128 / 128 = 248, and 248
    // - 4 = 244 gives 30. A black texel with -4 must clamp to 0 rather than wrap.
    const Case cases[] = {
        {31, 128, +3, 31}, {31, 128, -4, 30}, {0, 128, +3, 0},  {0, 200, -4, 0},
        {31, 255, -4, 31}, {31, 255, +3, 31}, {10, 128, -4, 9},  // (80 - 4) >> 3
    };
    for (const Case& k : cases)
        EXPECT_EQ(modulate_channel_dithered(k.t, k.c, k.d), k.want) << k.t << "," << k.c << "," << k.d;
}

TEST(SpanPixel, UntexturedDitherTable) {
    // Channel 101: (101 - 4) >> 3 at (0, 0), (101 + 3) >> 3 at (2, 1); 2 clamps to 0, 255 stays 255.
    EXPECT_EQ(pack15_dithered(101, 0, 0, dither_offset(0, 0)) & 0x1F, 12);
    EXPECT_EQ(pack15_dithered(101, 0, 0, dither_offset(2, 1)) & 0x1F, 13);
    // Without an offset 101 gives 12, the same as with -4 (97 >> 3); only +3 reaches 104 and so
    // the next step, 13.
    EXPECT_EQ(pack15(101, 0, 0) & 0x1F, 12);
    EXPECT_EQ(pack15_dithered(2, 0, 0, dither_offset(0, 0)) & 0x1F, 0);
    EXPECT_EQ(pack15_dithered(255, 0, 0, dither_offset(2, 1)) & 0x1F, 31);
}

TEST(SpanPixel, DitherMatrixAndRows) {
    const int matrix[4][4] = {{-4, 0, -3, 1}, {2, -2, 3, -1}, {-3, 1, -4, 0}, {3, -1, 2, -2}};
    // Adding 8 and 4 checks that the matrix repeats every four pixels both ways.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dither_offset(x + 8, y + 4), matrix[y][x]);
    // Row 1: matrix row 0 read from column 1 onward.
    const std::int16_t row1[8] = {0, -3, 1, -4, 0, -3, 1, -4};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(kDitherRows.lanes[1][k], row1[k]);
    for (int y = 0; y < 4; ++y)
        for (int x0 = 0; x0 < 4; ++x0)
            for (int k = 0; k < 8; ++k) EXPECT_EQ(dither_row(x0, y)[k], dither_offset(x0 + k, y));
}

TEST(SpanPixel, BlendTable) {
    struct Case {
        BlendMode mode;
        std::uint16_t back, front, want;
    };
    // Small values sit in the lowest channel alone. The full-word cases show that channels neither
    // carry nor borrow into each other: averaging 0x7FFF with 0 gives 15 in each channel, 0x3DEF.
    const Case cases[] = {
        {BlendMode::Average, 31, 30, 30},
        {BlendMode::Sub, 2, 3, 0},
        {BlendMode::Sub, 5, 10, 0},
        {BlendMode::AddQuarter, 10, 3, 10},
        {BlendMode::AddQuarter, 10, 31, 17},
        {BlendMode::Add, 20, 20, 31},
        {BlendMode::Average, 0x7FFF, 0x0000, 0x3DEF},
        {BlendMode::Add, 0x0421, 0x7FFF, 0x7FFF},
        {BlendMode::Sub, 0x0000, 0x7FFF, 0x0000},
        {BlendMode::Sub, 0x7FFF, 0x0001, 0x7FFE},
        {BlendMode::Add, 0x1234, 0x8000, 0x9234},      // bit 15 is front's
        {BlendMode::Average, 0x8000, 0x001F, 0x000F},  // back's bit 15 dropped
        {BlendMode::Opaque, 0x7FFF, 0x0123, 0x0123},
    };
    for (const Case& k : cases)
        EXPECT_EQ(blend_pixel(k.mode, k.back, k.front), k.want)
            << static_cast<int>(k.mode) << " " << k.back << " " << k.front;
}

TEST(SpanPixel, StoreRules) {
    std::uint16_t protected_pixel = 0x8001;
    EXPECT_FALSE(store_pixel(protected_pixel, 0x1234, 0, true));
    EXPECT_EQ(protected_pixel, 0x8001);
    // With the check off, the same pixel is overwritten although its bit 15 is set, and the set
    // mask turns 0x1234 into 0x9234.
    EXPECT_TRUE(store_pixel(protected_pixel, 0x1234, 0x8000, false));
    EXPECT_EQ(protected_pixel, 0x9234);
}

struct TexelFixture {
    std::vector<std::uint16_t> vram = std::vector<std::uint16_t>(kVramWords, 0);
    std::uint16_t clut[256];
    TexelFixture() {
        // Entry i holds 0x100 + i, so a fetched value names the palette index that was used.
        for (int i = 0; i < 256; ++i) clut[i] = static_cast<std::uint16_t>(0x100 + i);
    }
};

TEST(SpanPixel, DepthFieldNamesTheTextureDepth) {
    const TextureDepth expected[] = {TextureDepth::Clut4, TextureDepth::Clut8, TextureDepth::Direct15,
                                     TextureDepth::Direct15};
    // Field 3 is capped to 2, so it yields Direct15 and not Reserved.
    for (std::uint32_t field = 0; field < 4; ++field) EXPECT_EQ(texture_depth_from(field), expected[field]) << field;
}

TEST(SpanPixel, TexelFetchByDepth) {
    TexelFixture f;
    TextureParams t = make_texture_params(0, 0, 0, 0, 64, 256);
    f.vram[(256 + 5) * 1024 + 64 + 2] = 0xABCD;
    // 4-bit: u = 11 is nibble 3 of word 2.
    EXPECT_EQ(fetch_texel(TextureDepth::Clut4, t, f.clut, f.vram.data(), 11, 5), 0x100 + 0xA);
    EXPECT_EQ(fetch_texel(TextureDepth::Clut4, t, f.clut, f.vram.data(), 8, 5), 0x100 + 0xD);
    // 8-bit: odd u is the high byte.
    EXPECT_EQ(fetch_texel(TextureDepth::Clut8, t, f.clut, f.vram.data(), 5, 5), 0x100 + 0xAB);
    EXPECT_EQ(fetch_texel(TextureDepth::Clut8, t, f.clut, f.vram.data(), 4, 5), 0x100 + 0xCD);
    EXPECT_EQ(fetch_texel(TextureDepth::Direct15, t, f.clut, f.vram.data(), 2, 5), 0xABCD);
    EXPECT_EQ(fetch_texel(TextureDepth::Reserved, t, f.clut, f.vram.data(), 2, 5), 0xABCD);
    // Pages near the right edge continue at column 0; rows wrap at 512.
    t.page_x = 960;
    // Column 960 + (200 >> 1) = 1060 wraps to 36, and the even u takes the low byte, 0x77.
    f.vram[(256 + 5) * 1024 + 36] = 0x0077;
    EXPECT_EQ(fetch_texel(TextureDepth::Clut8, t, f.clut, f.vram.data(), 200, 5), 0x100 + 0x77);
    // Row 256 + 257 = 513 wraps to row 1.
    f.vram[1 * 1024 + 960 + 3] = 0x4321;
    EXPECT_EQ(fetch_texel(TextureDepth::Direct15, t, f.clut, f.vram.data(), 3, 257), 0x4321);
}

TEST(SpanPixel, TextureWindow) {
    // Mask x 31 (x8 = 248) and offset x 2 (x8 = 16): u -> (u AND 7) OR 16.
    const TextureParams t = make_texture_params(248, 0, 16, 0, 0, 0);
    EXPECT_TRUE(t.windowed);
    for (std::uint32_t u = 0; u < 256; ++u) {
        std::uint32_t uu = u, vv = u;
        apply_window(t, uu, vv);
        EXPECT_EQ(uu, (u & 7) | 16);
        EXPECT_EQ(vv, u);
    }
    // Offset bits count only where the mask is set, so an offset with a zero mask leaves the
    // window off.
    EXPECT_FALSE(make_texture_params(0, 0, 16, 8, 0, 0).windowed);
    EXPECT_EQ(make_texture_params(0, 0, 16, 8, 0, 0).u_or_value, 0u);
}

// Every group operation of both backends matches the scalar pixel rules
// on random inputs.
template <class L>
void lanes_match_pixel_rules() {
    using P = LanePixel<L>;
    // The fixed seed gives each run the same inputs, so a failure can be repeated.
    std::mt19937 rng(99);
    // Mode numbers are cast straight to BlendMode below, so this range has to follow that enum's
    // values.
    std::uniform_int_distribution<int> word(0, 0xFFFF), byte(0, 255), mode(0, 4);
    for (int trial = 0; trial < 4000; ++trial) {
        alignas(16) std::uint16_t t[8], b[8], r[8], g[8], bl[8], out[8];
        for (int k = 0; k < 8; ++k) {
            t[k] = static_cast<std::uint16_t>(word(rng));
            b[k] = static_cast<std::uint16_t>(word(rng));
            r[k] = static_cast<std::uint16_t>(byte(rng));
            g[k] = static_cast<std::uint16_t>(byte(rng));
            bl[k] = static_cast<std::uint16_t>(byte(rng));
        }
        // Sixteen trials in a row cover every column and row phase of the dither matrix; trial 6
        // gives x0 = 2, y = 1.
        const int x0 = trial & 3, y = (trial >> 2) & 3;
        const auto d = L::from_i16(dither_row(x0, y));
        const auto m = static_cast<BlendMode>(mode(rng));
        const auto vt = L::load(t), vb = L::load(b), vr = L::load(r), vg = L::load(g), vbl = L::load(bl);

        L::store(out, P::modulate(vt, vr, vg, vbl));
        for (int k = 0; k < 8; ++k) ASSERT_EQ(out[k], modulate_texel(t[k], r[k], g[k], bl[k]));
        L::store(out, P::modulate_dithered(vt, vr, vg, vbl, d));
        for (int k = 0; k < 8; ++k)
            ASSERT_EQ(out[k], modulate_texel_dithered(t[k], r[k], g[k], bl[k], dither_offset(x0 + k, y)));
        L::store(out, P::pack15_dithered(vr, vg, vbl, d));
        for (int k = 0; k < 8; ++k) ASSERT_EQ(out[k], pack15_dithered(r[k], g[k], bl[k], dither_offset(x0 + k, y)));
        L::store(out, P::pack15(vr, vg, vbl));
        for (int k = 0; k < 8; ++k) ASSERT_EQ(out[k], pack15(r[k], g[k], bl[k]));
        // The background goes before the foreground; swapping them would change Sub, AddQuarter
        // and the source of bit 15.
        L::store(out, P::blend(m, vb, vt));
        for (int k = 0; k < 8; ++k) ASSERT_EQ(out[k], blend_pixel(m, b[k], t[k]));
        EXPECT_EQ(L::bits(P::mask_bit_set(vt)) & 1u, (t[0] >> 15) & 1u);
    }
}

TEST(SpanLanes, ScalarMatchesPixelRules) { lanes_match_pixel_rules<ScalarLanes>(); }
TEST(SpanLanes, NativeMatchesPixelRules) { lanes_match_pixel_rules<NativeLanes>(); }

}  // namespace
}  // namespace corvane
