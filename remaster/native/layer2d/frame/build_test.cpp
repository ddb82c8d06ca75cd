/*
 * Checks build_layer2d and fetch_texel on small hand-made frames. Helpers wrap raw drawing
 * commands into packets and packets into a 320 x 240 frame, which is then built with different
 * call flags so that vertices, draws and counters can be compared. Vertices are looked up by
 * index, so the checks also fix the order in which packets, copies and strips are written.
 */
#include "native/layer2d/frame/build.hpp"

#include <gtest/gtest.h>

#include "emulator-core/gpu/raster/raster_test_support.hpp"

namespace tw::remaster::layer2d {
namespace {

using corvane::raster_testing::command;
using corvane::raster_testing::rgb;
using corvane::raster_testing::uv;
using corvane::raster_testing::xy;

// The drawing area runs from (0, 0) to (1023, 511) with a zero offset and no texture window, so
// command coordinates come out unshifted. A test that depends on texel values fills `vram` itself.
takeover::TakeoverFrame frame_of(std::vector<takeover::CapturedPacket> packets) {
    takeover::TakeoverFrame f;
    f.packets = std::move(packets);
    f.display_width = 320;
    f.visible_height = 240;
    f.draw_env = {0xE1000000, 0xE2000000, 0xE3000000, 0xE4000000 | 511u << 10 | 1023u, 0xE5000000, 0xE6000000};
    return f;
}

// `words` leaves out the tag word that sits at `address`, so the first command word lies at
// address + 4. The flag comes before the bucket here but after it in the captured packet.
takeover::CapturedPacket packet(std::vector<std::uint32_t> words, std::uint32_t address = 0x80100000,
                                std::uint8_t flag = 0, std::uint32_t bucket = 5) {
    return {std::move(words), address, bucket, flag};
}

const std::vector<std::uint32_t> kTile{command(0x60, rgb(10, 20, 30)), xy(4, 4), 0x00080008u};
// A textured rectangle reads the page of the last page word.
const std::vector<std::uint32_t> kTexturedRect{command(0x64, rgb(128, 128, 128)), xy(0, 0), uv(0, 0), 0x00100010u};

TEST(BuildLayer2d, PacketsAndCounters) {
    const Layer2dOutput empty = build_layer2d(frame_of({}), {}, 1, 0);
    EXPECT_TRUE(empty.vertices.empty());
    EXPECT_TRUE(empty.draws.empty());
    EXPECT_EQ(empty.counters, (std::array<std::uint32_t, kLayer2dCounterCount>{}));

    // Two commands in one packet: a page word then a tile, in bucket 5.
    const Layer2dOutput two = build_layer2d(frame_of({packet({0xE1000000 | 9u, kTile[0], kTile[1], kTile[2]})}), {}, 1, 0);
    EXPECT_EQ(two.counters[kCommandsTranslated], 2u);
    EXPECT_EQ(two.counters[kCommandsWithoutVertices], 1u);
    ASSERT_EQ(two.vertices.size(), 6u);
    EXPECT_EQ(two.vertices[0].bucket, 5.0f);
    EXPECT_EQ(two.vertices[0].fpos_x, 4.0f);
    ASSERT_EQ(two.draws.size(), 1u);
    EXPECT_EQ(two.draws[0].side, 2);
    EXPECT_EQ(two.draws[0].count, 6u);
    // Two tiles in a row are one draw.
    EXPECT_EQ(build_layer2d(frame_of({packet(kTile), packet(kTile)}), {}, 1, 0).draws.size(), 1u);

    // A replaced packet draws nothing, but its page word holds for the next.
    const Layer2dOutput replaced = build_layer2d(
        frame_of({packet({0xE1000000 | 9u, kTile[0], kTile[1], kTile[2]}, 0x80100000, takeover::kPacketReplaced),
                  packet(kTexturedRect)}),
        {}, 1, 0);
    // Had the replaced tile been drawn there would be 12 vertices. The low four flag bits carry
    // the page column, 9, taken from the packet that drew nothing.
    ASSERT_EQ(replaced.vertices.size(), 6u);
    EXPECT_EQ(replaced.vertices[0].flags & 15u, 9u);

    // Hidden packets: drawn and counted unless asked to leave them out.
    const auto hidden = frame_of({packet(kTile, 0x80100000, takeover::kPacketHidden)});
    const Layer2dOutput shown = build_layer2d(hidden, {}, 1, 0);
    EXPECT_EQ(shown.vertices.size(), 6u);
    EXPECT_EQ(shown.counters[kHiddenCommandsDrawn], 1u);
    const Layer2dOutput left_out = build_layer2d(hidden, {}, 1, kLeaveOutHidden);
    EXPECT_TRUE(left_out.vertices.empty());
    EXPECT_EQ(left_out.counters[kHiddenCommandsDrawn], 0u);
}

TEST(BuildLayer2d, MarginPacketsOnlyInAWidenedViewAndInPlace) {
    auto f = frame_of({packet(kTile, 0x80100000), packet(kTile, 0x80100010)});
    std::vector<std::uint32_t> early{command(0x60, rgb(1, 2, 3)), xy(100, 4), 0x00020002u};
    std::vector<std::uint32_t> late{command(0x60, rgb(4, 5, 6)), xy(200, 4), 0x00020002u};
    // The first number is the place among the main packets: 0 comes before the first, and 9, past
    // the end of the two, still draws after the last. At six vertices a tile, the early one starts
    // at index 0, the main ones at 6 and 12, the late one at 18.
    f.margin_packets = {{0, early, 0x80200000, 1, 0}, {9, late, 0x80200040, 1, 0}};
    const Layer2dOutput plain = build_layer2d(f, {}, 1, 0);
    EXPECT_EQ(plain.vertices.size(), 12u);
    const Layer2dOutput wide = build_layer2d(f, {}, 1, kWidenedView);
    ASSERT_EQ(wide.vertices.size(), 24u);
    EXPECT_EQ(wide.vertices[0].x, 100);   // before the first main packet
    EXPECT_EQ(wide.vertices[6].x, 4);
    EXPECT_EQ(wide.vertices[18].x, 200);  // after the last
}

TEST(BuildLayer2d, FullScreenQuadsAreRepeatedIntoTheMargins) {
    const auto fade = [](std::int32_t width) {
        return std::vector<std::uint32_t>{command(0x28, rgb(0, 0, 0)), xy(0, 0), xy(width, 0), xy(0, 240),
                                          xy(width, 240)};
    };
    const Layer2dOutput out = build_layer2d(frame_of({packet(fade(320), 0x80100100), packet(fade(320), 0x80100100)}),
                                            {}, 1, kWidenedView);
    // Copies count per packet, 2 x 4 = 8, while an address shared by both packets is listed once.
    EXPECT_EQ(out.counters[kFullScreenCopies], 8u);
    EXPECT_EQ(out.extended_packets, std::vector<std::uint32_t>{0x80100100});
    // The first packet: its own vertices, then its four copies; the copies'
    // draws (one a side, the copies next to each other) before its own.
    const std::size_t n = out.vertices.size() / 10;
    // Two packets of one original and four copies make ten equal blocks, so `n` holds however many
    // vertices a quad yields. The shifts are whole display widths, two on each side.
    const std::int32_t want_shift[] = {-640, -320, 320, 640};
    for (std::size_t k = 0; k < 4; ++k) {
        const Layer2dVertex& v = out.vertices[(k + 1) * n];
        EXPECT_EQ(v.x - out.vertices[0].x, want_shift[k]) << k;
        EXPECT_EQ(v.flags & CORNER_SAMPLED, 0u) << k;
    }
    ASSERT_GE(out.draws.size(), 3u);
    // Vertex order and drawing order differ: blocks 1 and 2 fill the left margin, 3 and 4 the
    // right, and block 0, written first, is drawn third.
    EXPECT_EQ(out.draws[0].side, 0);
    EXPECT_EQ(out.draws[0].first, n);
    EXPECT_EQ(out.draws[0].count, 2 * n);
    EXPECT_EQ(out.draws[1].side, 1);
    EXPECT_EQ(out.draws[1].first, 3 * n);
    EXPECT_EQ(out.draws[2].side, 2);
    EXPECT_EQ(out.draws[2].first, 0u);
    EXPECT_EQ(out.draws[2].count, n);

    EXPECT_EQ(build_layer2d(frame_of({packet(fade(319))}), {}, 1, kWidenedView).counters[kFullScreenCopies], 0u);
    EXPECT_EQ(build_layer2d(frame_of({packet(fade(320))}), {}, 1, 0).counters[kFullScreenCopies], 0u);

    // A textured quad mixing two texels is not repeated; one of a single texel is.
    const std::vector<std::uint32_t> textured{command(0x2C, rgb(128, 128, 128)), xy(0, 0), uv(0, 0, 0), xy(320, 0),
                                              uv(7, 0, 2u << 7), xy(0, 240), uv(0, 7), xy(320, 240), uv(7, 7)};
    auto f = frame_of({packet(textured)});
    f.vram.assign(1024 * 512, 0x1234);
    EXPECT_EQ(build_layer2d(f, {}, 1, kWidenedView).counters[kFullScreenCopies], 4u);
    // At depth 2 each VRAM word is one texel and the quad samples columns and rows 0 to 7. Texel
    // (5, 3) lies inside that block, so one differing word is enough to stop the copies.
    f.vram[3 * 1024 + 5] = 0x4321;
    EXPECT_EQ(build_layer2d(f, {}, 1, kWidenedView).counters[kFullScreenCopies], 0u);
}

// The band is only 30 pixels high, so it cannot pass for a full-screen quad; its reach into the
// margins comes from its address and `sky_seen` together.
TEST(BuildLayer2d, EdgePacketsSpanTheWidenedView) {
    const std::vector<std::uint32_t> band{command(0x28, rgb(90, 90, 90)), xy(0, 0), xy(320, 0), xy(0, 30),
                                          xy(320, 30)};
    auto f = frame_of({packet(band, kEdgePacketA)});
    f.sky_seen = true;
    const Layer2dOutput out = build_layer2d(f, {}, 1, kWidenedView);
    ASSERT_FALSE(out.vertices.empty());
    for (const Layer2dVertex& v : out.vertices) {
        // Both edges are pushed 1024 pixels outward: 0 becomes -1024 and 320 becomes 1344.
        EXPECT_TRUE(v.x == -1024 || v.x == 1344) << v.x;
        EXPECT_EQ(v.fpos_x, static_cast<float>(v.x));
        EXPECT_NE(v.flags & CORNER_SAMPLED, 0u);
    }
    EXPECT_EQ(out.draws.back().unclipped, 1);
    f.sky_seen = false;
    EXPECT_EQ(build_layer2d(f, {}, 1, kWidenedView).vertices[0].x, 320);
}

// The quad also fills the screen, so the zero count of full-screen copies shows that a frozen
// address takes the strip path instead.
TEST(BuildLayer2d, FrozenFrameQuadsAndTheirStrips) {
    const std::vector<std::uint32_t> picture{command(0x2C, rgb(128, 128, 128)), xy(0, 0), uv(0, 0, 0), xy(320, 0),
                                             uv(255, 0, 2u << 7), xy(0, 240), uv(0, 239), xy(320, 240), uv(255, 239)};
    auto f = frame_of({packet(picture, 0x80180000)});
    f.frozen_addresses = {0x80180000};
    const Layer2dOutput plain = build_layer2d(f, {}, 1, 0);
    EXPECT_EQ(plain.counters[kFrozenCommands], 1u);
    EXPECT_EQ(plain.counters[kFrozenStrips], 0u);
    EXPECT_EQ(plain.vertices[0].frozen, 1u);
    const Layer2dOutput wide = build_layer2d(f, {}, 1, kWidenedView);
    EXPECT_EQ(wide.counters[kFrozenStrips], 2u);
    EXPECT_EQ(wide.counters[kFullScreenCopies], 0u);
    const std::size_t own = plain.vertices.size();
    ASSERT_EQ(wide.vertices.size(), 3 * own);
    // Three equal blocks: the quad, the left strip, the right strip. A strip keeps the picture's
    // edge, 0 or 320, and moves its other vertices 1024 pixels beyond it.
    for (std::size_t k = own; k < 3 * own; ++k) {
        const Layer2dVertex& v = wide.vertices[k];
        EXPECT_EQ(v.frozen, 2u);
        if (k < 2 * own) EXPECT_TRUE(v.x == 0 || v.x == -1024) << v.x;
        else EXPECT_TRUE(v.x == 320 || v.x == 1344) << v.x;
    }
}

// A quad whose screen words the game's billboard call wrote: drawn at the
// capture's sub-pixel corners, plane flags off, counted and recorded.
TEST(BuildLayer2d, MatchedBillboardsSitAtTheirSubPixelCorners) {
    constexpr std::uint32_t kAddress = 0x80120000;
    const std::array<std::pair<std::int32_t, std::int32_t>, 4> at{{{10, 10}, {20, 10}, {10, 20}, {20, 20}}};
    std::vector<std::uint32_t> quad{command(0x38, rgb(200, 0, 0))};
    smoke::BillboardCapture capture;
    capture.routine = "Dust_DrawPuffs";
    for (std::size_t k = 0; k < 4; ++k) {
        if (k > 0) quad.push_back(rgb(0, 200, 0));
        quad.push_back(xy(at[k].first, at[k].second));
        // For corner 0 the list holds two words, so its position word is at +8, behind the tag at
        // +0 and the colour at +4. Corner 1 follows at +16.
        capture.out_addr[k] = kAddress + 4 * static_cast<std::uint32_t>(quad.size());  // after the tag word
        // The third value repeats the packed position word of the packet. Offsets of 0.25 and 0.5
        // are exact in binary, so the checks below can compare floats for equality.
        capture.corner[k] = {at[k].first + 0.25f, at[k].second - 0.5f, xy(at[k].first, at[k].second), 100};
    }
    const auto f = frame_of({packet(quad, kAddress)});
    const std::vector<smoke::BillboardCapture> billboards{capture};
    const Layer2dOutput out = build_layer2d(f, billboards, 1, kSubPixelBillboards);
    EXPECT_EQ(out.counters[kBillboardMatches], 1u);
    ASSERT_EQ(out.billboard_matches.size(), 1u);
    EXPECT_EQ(out.billboard_matches[0].corners.size(), 4u);
    ASSERT_FALSE(out.vertices.empty());
    for (const Layer2dVertex& v : out.vertices) {
        EXPECT_EQ(v.fpos_x, static_cast<float>(v.x) + 0.25f);
        EXPECT_EQ(v.fpos_y, static_cast<float>(v.y) - 0.5f);
        EXPECT_EQ(v.flags & (PLANE_RGB | PLANE_UV | AXIS_UV), 0u);
        EXPECT_NE(v.flags & CORNER_SAMPLED, 0u);
    }
    // Without the call flag the quad keeps its whole-pixel corners and planes.
    const Layer2dOutput plain = build_layer2d(f, billboards, 1, 0);
    EXPECT_EQ(plain.counters[kBillboardMatches], 0u);
    EXPECT_EQ(plain.vertices[0].fpos_x, static_cast<float>(plain.vertices[0].x));
    EXPECT_NE(plain.vertices[0].flags & PLANE_RGB, 0u);
}

TEST(BuildLayer2d, FetchTexelThroughTheWindowAndCluts) {
    std::vector<std::uint16_t> vram(1024 * 512, 0);
    // Four texels share a word, lowest bits first: u 11 is word 64 + 2, digit 3, whose value 3
    // picks column 16 + 3 of the CLUT row.
    vram[10 * 1024 + 64 + 2] = 0x3210;        // 4-bit page at (64, 0): texels 8..11 of row 10
    vram[500 * 1024 + 16 + 3] = 0x7C1F;       // CLUT at (16, 500), entry 3
    vram[10 * 1024 + 64 + 5] = 0xAB00;        // 8-bit: texel 11 of row 10 is 0xAB
    vram[500 * 1024 + ((16 + 0xAB) & 1023)] = 0x0421;
    // Read twice at 15-bit depth: directly at u 200, and through the window from u 0, where (0 &
    // ~0xF8) | 200 = 200.
    vram[10 * 1024 + 64 + 200] = 0x1111;
    EXPECT_EQ(fetch_texel(0, 64, 0, 16, 500, 0, vram, 11, 10), 0x7C1F);
    EXPECT_EQ(fetch_texel(0, 64, 0, 16, 500, 1, vram, 11, 10), 0x0421);
    EXPECT_EQ(fetch_texel(0, 64, 0, 16, 500, 2, vram, 200, 10), 0x1111);
    // The window: u 7 with mask 0xF8 and offset 200 reads u 207 & ~0xF8... = 200 | 7.
    EXPECT_EQ(fetch_texel(0xF8 | 200u << 16, 64, 0, 0, 0, 2, vram, 0, 10), 0x1111);
}

}  // namespace
}  // namespace tw::remaster::layer2d
