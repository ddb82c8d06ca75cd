/*
 * Feeds hand-written GP0 words to the decoder and compares the primitive and the drawing state
 * that come back. The tests go through one small helper that works on the caller's state, so state
 * words sent first shape what later commands decode to. They cover the state words, the word count
 * each kind needs, the arithmetic of positions, sizes and pages, and where a polyline ends. Short
 * packets are checked to leave the state as it was.
 */
#include "native/layer2d/decode.hpp"

#include <gtest/gtest.h>

#include "emulator-core/gpu/raster/raster_test_support.hpp"

#include <vector>

namespace tw::remaster::layer2d {
namespace {

using corvane::raster_testing::xy;

// The state is taken by reference, so a test can look at what a command did to it even when no
// primitive comes back.
std::optional<DecodedPrimitive> decode(DrawState& s, std::vector<std::uint32_t> words) {
    return decode_packet(s, make_packet(words));
}

TEST(Layer2dDecode, FreshStateCoversVramAndStateWordsSetEveryField) {
    DrawState s;
    EXPECT_EQ(s.area_right, 1023u);
    EXPECT_EQ(s.area_bottom, 511u);
    // Zero payloads change just the area's right and bottom from their defaults of 1023 and 511,
    // so the expected state differs from a fresh one in those two alone.
    apply_state_words(s, {0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000, 0xE5000000, 0xE6000000});
    EXPECT_EQ(s, (DrawState{.area_right = 0, .area_bottom = 0}));

    // In 0x327F the low four bits give page 15, bit 4 the lower page row, bits 5-6 blend mode 3,
    // bit 9 dither and bits 12-13 both flips.
    apply_state_words(s, {0xE100327F, 0xE20FFFFF, 0xE3000000 | 5 | 7 << 10, 0xE4000000 | 300 | 200 << 10,
                          0xE5000000 | 0x7FF | 0x400 << 11, 0xE6000003});
    EXPECT_EQ(s.tpage_x, 15u * 64);
    EXPECT_EQ(s.tpage_y, 256u);
    EXPECT_EQ(s.semi_mode, 3u);
    EXPECT_EQ(s.tex_depth, 0u);  // bits 7-8 of 0x27F: 0
    EXPECT_EQ(s.dither, 1);
    EXPECT_EQ(s.rect_flip_x, 1);
    EXPECT_EQ(s.rect_flip_y, 1);
    EXPECT_EQ(s.window_mask_x, 248u);
    EXPECT_EQ(s.window_offset_y, 248u);
    EXPECT_EQ(s.area_left, 5u);
    EXPECT_EQ(s.area_top, 7u);
    EXPECT_EQ(s.area_right, 300u);
    EXPECT_EQ(s.area_bottom, 200u);
    EXPECT_EQ(s.offset_x, -1);
    EXPECT_EQ(s.offset_y, -1024);
    EXPECT_EQ(s.set_mask, 1);
    EXPECT_EQ(s.check_mask, 1);
    EXPECT_FALSE(decode(s, {0xE1000180}).has_value());
    EXPECT_EQ(s.tex_depth, 3u);
}

TEST(Layer2dDecode, EveryKindFromItsCommandsWithTheWordsItNeeds) {
    struct Case {
        std::uint8_t command;
        std::size_t words;  // needed
        PrimitiveKind kind;
    };
    // Pairs such as 0x20 and 0x23 differ in the low two command bits, which must not change the
    // kind. Variable-size rectangles need one word more than fixed-size ones.
    const Case cases[] = {
        {0x02, 3, PrimitiveKind::Fill},
        {0x20, 4, PrimitiveKind::MonoTriangle},
        {0x23, 4, PrimitiveKind::MonoTriangle},
        {0x28, 5, PrimitiveKind::MonoQuad},
        {0x24, 7, PrimitiveKind::TexturedTriangle},
        {0x2F, 9, PrimitiveKind::TexturedQuad},
        {0x30, 6, PrimitiveKind::ShadedTriangle},
        {0x3A, 8, PrimitiveKind::ShadedQuad},
        {0x34, 9, PrimitiveKind::ShadedTexturedTriangle},
        {0x3E, 12, PrimitiveKind::ShadedTexturedQuad},
        {0x60, 3, PrimitiveKind::MonoRect},
        {0x68, 2, PrimitiveKind::MonoRect},
        {0x70, 2, PrimitiveKind::MonoRect},
        {0x7A, 2, PrimitiveKind::MonoRect},
        {0x64, 4, PrimitiveKind::TexturedRect},
        {0x6C, 3, PrimitiveKind::TexturedRect},
        {0x7E, 3, PrimitiveKind::TexturedRect},
        {0x40, 3, PrimitiveKind::MonoLine},
        {0x4A, 3, PrimitiveKind::MonoLine},
        {0x50, 4, PrimitiveKind::ShadedLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        std::vector<std::uint32_t> words(c.words, 0x00100010);
        words[0] = static_cast<std::uint32_t>(c.command) << 24 | 0x102030;
        DrawState s;
        const auto full = decode(s, words);
        ASSERT_TRUE(full.has_value());
        EXPECT_EQ(full->kind, c.kind);
        words.pop_back();
        // A textured polygon cut short by one word still holds its page word, here 0x0010, which
        // would set blend mode 0 and page row 256. Starting from mode 2 makes such an early change
        // visible.
        DrawState before;
        before.semi_mode = 2;
        DrawState t = before;
        EXPECT_FALSE(decode(t, words).has_value());
        EXPECT_EQ(t, before);
    }
    // Sixteen words are more than the longest case above needs, so these are refused for their
    // command and not for their length.
    for (const std::uint8_t c : {0x00, 0x01, 0x03, 0x1E, 0x1F, 0x80, 0x9F, 0xA0, 0xC0, 0xDF, 0xE0, 0xE7, 0xFF}) {
        DrawState s;
        std::vector<std::uint32_t> words(16, 0x00100010);
        words[0] = static_cast<std::uint32_t>(c) << 24;
        EXPECT_FALSE(decode(s, words).has_value()) << static_cast<int>(c);
        EXPECT_EQ(s, DrawState{});
    }
}

TEST(Layer2dDecode, VerticesFillsRectSizesAndTexturePages) {
    DrawState s;
    apply_state_words(s, {0, 0, 0, 0, 0xE5000000 | 0x7FF | 3 << 11, 0});
    // The offset is added after sign extension and the sum is not wrapped again: 0x400 reads as
    // -1024, and with offset -1 gives -1025.
    auto tri = decode(s, {0x20FFFFFF, xy(0x400, 0), xy(10, 20) | 0xF800, xy(-1, -1)});
    ASSERT_TRUE(tri.has_value());
    EXPECT_EQ(tri->vertices[0], (Point2{-1025, 3}));
    EXPECT_EQ(tri->vertices[1], (Point2{9, 23}));  // bits 11-15 ignored
    EXPECT_EQ(tri->vertices[2], (Point2{-2, 2}));
    EXPECT_EQ(tri->colours[0], 0xFFFFFFu);

    // A fill works in steps of 16 pixels across: x 0x12F goes down to 0x120 and width 0x11 up to
    // 0x20. The height stays exact.
    auto fill = decode(s, {0x02112233, 0x0040012F, 0x00080011});
    ASSERT_TRUE(fill.has_value());
    EXPECT_EQ(fill->vertices[0], (Point2{0x120, 0x40}));  // no drawing offset
    EXPECT_EQ(fill->width, 0x20u);
    EXPECT_EQ(fill->height, 8u);
    EXPECT_EQ(fill->colours[0], 0x112233u);

    DrawState r;
    auto rect = decode(r, {0x60000000, xy(1, 2), 0x00100020});
    EXPECT_EQ(rect->width, 32u);
    EXPECT_EQ(rect->height, 16u);
    EXPECT_EQ(decode(r, {0x60000000, xy(1, 2), 0x00000020})->height, 0u);
    EXPECT_EQ(decode(r, {0x78000000, xy(1, 2)})->width, 16u);
    EXPECT_EQ(decode(r, {0x70000000, xy(1, 2)})->height, 8u);
    EXPECT_EQ(decode(r, {0x68000000, xy(1, 2)})->width, 1u);
    // The halfword 0x7FC1 holds the CLUT: its low six bits are 1, times 16 pixels, and the nine
    // above them are row 0x1FF.
    auto sprite = decode(r, {0x64000000, xy(1, 2), 0x7FC1ABCD, 0x00030004});
    EXPECT_EQ(sprite->coordinates[0], (TexCoord{0xCD, 0xAB}));
    EXPECT_EQ(sprite->clut_x, 1u * 16);
    EXPECT_EQ(sprite->clut_y, 0x1FFu);
    EXPECT_EQ(sprite->width, 4u);

    // A short textured triangle leaves the page alone; a whole one applies
    // its page word over what E1 said.
    DrawState t;
    apply_state_words(t, {0xE1000020, 0, 0, 0, 0, 0});
    ASSERT_EQ(t.semi_mode, 1u);
    // Six of the seven words needed. Page word 0x01DA is already among them: page 10, lower row,
    // blend mode 2, depth 3.
    const std::vector<std::uint32_t> textured{0x24000000, xy(0, 0), 0x00000000, xy(8, 0), 0x01DA0000, xy(0, 8)};
    EXPECT_FALSE(decode(t, textured).has_value());
    EXPECT_EQ(t.semi_mode, 1u);
    std::vector<std::uint32_t> whole = textured;
    whole.push_back(0);
    EXPECT_TRUE(decode(t, whole).has_value());
    EXPECT_EQ(t.semi_mode, 2u);
    EXPECT_EQ(t.tpage_x, 10u * 64);
    EXPECT_EQ(t.tpage_y, 256u);
    EXPECT_EQ(t.tex_depth, 3u);
}

TEST(Layer2dDecode, PolylinesStopAtTheTerminator) {
    DrawState s;
    auto three = decode(s, {0x48FFFFFF, xy(0, 0), xy(1, 1), xy(2, 2), 0x55555555});
    EXPECT_EQ(three->points.size(), 3u);
    // 0x50005000 ends the line as 0x55555555 does, and the point after it is not read.
    auto two = decode(s, {0x48FFFFFF, xy(0, 0), xy(1, 1), 0x50005000, xy(2, 2)});
    EXPECT_EQ(two->points.size(), 2u);
    // A long polyline is held in the packet's heap form.
    std::vector<std::uint32_t> long_line{0x48FFFFFF};
    for (int i = 0; i < 20; ++i) long_line.push_back(xy(i, 2 * i));
    long_line.push_back(0x55555555);
    const auto twenty = decode(s, long_line);
    ASSERT_EQ(twenty->points.size(), 20u);
    EXPECT_EQ(twenty->points[19], (Point2{19, 38}));
    // Words 1 and 2 are points even when they look like the terminator.
    EXPECT_EQ(decode(s, {0x48FFFFFF, 0x55555555, 0x55555555})->points.size(), 2u);

    // Colours and points alternate, the first colour coming from the command word. The terminator
    // stands in a point's place, so the colour 0x40 before it is dropped.
    auto shaded = decode(s, {0x58000010, xy(0, 0), 0x20, xy(1, 0), 0x30, xy(2, 0), 0x40, 0x55555555});
    ASSERT_TRUE(shaded.has_value());
    EXPECT_EQ(shaded->points.size(), 3u);
    EXPECT_EQ(shaded->point_colours, (std::vector<std::uint32_t>{0x10, 0x20, 0x30}));
    // A colour word without its point is dropped.
    EXPECT_EQ(decode(s, {0x58000010, xy(0, 0), 0x20, xy(1, 0), 0x30})->points.size(), 2u);
}

}  // namespace
}  // namespace tw::remaster::layer2d
