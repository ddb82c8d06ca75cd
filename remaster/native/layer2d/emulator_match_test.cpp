// The translation against the emulator's own software rasteriser at scale
// 1: the same GP0 stream drawn by the emulator and translated here. What
// the translation decides alone is checked pixel by pixel: the rectangles
// of fills, plain and textured rectangles (coverage, colour and, for
// textured ones, the texel each pixel takes from its piece) and the colour
// planes of shaded triangles.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"
#include "native/layer2d/translator.hpp"

namespace tw::remaster::layer2d {
namespace {

using corvane::raster_testing::uv;
using corvane::raster_testing::xy;

using PixelMap = std::map<std::pair<int, int>, std::uint16_t>;

// Page at (512, 256), 15-bit, texel (u, v) encoding u and v & 63.
constexpr std::uint32_t kCoordinatePageE1 = 0xE1000000 | 8 | 0x10 | 2 << 7;

// One emulator GPU and one translator, both new for each case, so neither VRAM nor drawing state
// carries over from the case before.
struct SideBySide {
    corvane::Gpu gpu = corvane::new_gpu();
    Translator translator = new_translator();
    std::vector<std::pair<int, int>> texture_pixels;

    // The page is drawn into the emulator's VRAM alone. The translation is judged by the
    // coordinates it puts out, from which the tests work out the texel themselves.
    explicit SideBySide(bool coordinate_page) {
        if (coordinate_page) corvane::raster_testing::coordinate_page(gpu);
    }

    // Both sides take the stream; the translation's result is that of the
    // last packet.
    Translation feed(const std::vector<std::vector<std::uint32_t>>& stream) {
        // Each list becomes one packet, named by its first word, while the emulator takes the same
        // words one at a time. The result is overwritten on each turn, so the drawing command has
        // to come last in a stream; state set by earlier lists or earlier calls stays in force on
        // both sides.
        Translation last;
        for (const auto& words : stream) {
            for (const std::uint32_t w : words) corvane::gp0_process_word(gpu, w, false);
            const Gp0Packet packet = make_packet(words);
            last = translate_packets(translator, std::span<const Gp0Packet>(&packet, 1));
        }
        return last;
    }

    // Pixels outside the texture page that the emulator changed.
    PixelMap drawn() const {
        // A pixel counts as drawn when it is not 0, so a command that draws pure black would go
        // unseen here. Texels of the coordinate page have 0x4000 set and so are never 0.
        PixelMap out;
        for (int y = 0; y < 512; ++y)
            for (int x = 0; x < 1024; ++x) {
                if (x >= 512 && x < 768 && y >= 256) continue;
                if (const std::uint16_t p = gpu.vram.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)); p != 0)
                    out[{x, y}] = p;
            }
        return out;
    }
};

// Drops the low three bits of each channel, with red lowest: colour 0xF08040 has red 0x40, green
// 0x80 and blue 0xF0, which gives 0x7A08.
std::uint16_t to_15(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>(r >> 3 | (g >> 3) << 5 | (b >> 3) << 10);
}

// The clip's right and bottom edges belong to it, unlike the far corner of a rectangle.
bool inside(const ClipRect& c, int x, int y) { return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom; }

// Each group of six vertices is one rectangle (x0, y0)-(x4, y4), end
// exclusive; a texel is taken at the pixel's centre between the corners'
// coordinates.
PixelMap rectangles(const Translation& r, bool textured) {
    // Later rectangles overwrite earlier ones at the same pixel, so the map ends as a framebuffer
    // would after opaque draws in batch order.
    PixelMap out;
    for (const DrawBatch& b : r.batches) {
        for (std::uint32_t i = b.first; i + 6 <= b.first + b.count; i += 6) {
            const HwVertex& a = r.vertices[i];
            const HwVertex& far = r.vertices[i + 4];
            for (int y = a.y; y < far.y; ++y)
                for (int x = a.x; x < far.x; ++x) {
                    if (!inside(b.clip, x, y)) continue;
                    if (!textured) {
                        // A plain rectangle is flat, so its first vertex speaks for all six.
                        out[{x, y}] = to_15(a.colour[0], a.colour[1], a.colour[2]);
                        continue;
                    }
                    // With u from 3 to 35 over 32 pixels, the first pixel gives 3 + 32 * 0.5 / 32
                    // = 3.5 and so texel 3. When the far coordinate is the smaller one the same
                    // formula walks backwards, as flipped pieces need: from 11 to 7 over four
                    // pixels starts at 10.5, texel 10.
                    const auto sample = [](double from, double to, double t) {
                        return static_cast<std::uint32_t>(std::floor(from + (to - from) * t)) & 0xFF;
                    };
                    const std::uint32_t u = sample(a.u, far.u, (x + 0.5 - a.x) / (far.x - a.x));
                    const std::uint32_t v = sample(a.v, far.v, (y + 0.5 - a.y) / (far.y - a.y));
                    // Rebuilds what the coordinate page holds at (u, v), for example 0x4503 at (3,
                    // 5). Rows 64 apart look the same.
                    out[{x, y}] = static_cast<std::uint16_t>(0x4000 | (v & 0x3F) << 8 | u);
                }
        }
    }
    return out;
}

// The whole of VRAM as the area and no offset, the same values a fresh DrawState starts with.
const std::vector<std::uint32_t> kArea{0xE3000000, 0xE4000000 | 1023 | 511 << 10, 0xE5000000};

TEST(Layer2dEmulatorMatch, FillsAndPlainRectangles) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::uint32_t>> stream;
    };
    // The clipped case leaves x 20 to 40 and y 22 to 30 of a 64 by 32 rectangle, 21 by 9 pixels.
    // The fill in the second case starts at y 16, above the area's top of 40, so obeying the area
    // would lose rows. In the offset case 0x7F0 is -16, which moves x from 30 to 14.
    const Case cases[] = {
        {"fill", {{0x02F08040, 0x0020012F, 0x00100011}}},
        {"fill ignores the area and offset", {{0xE3000000 | 200 | 40 << 10}, {0xE5000000 | 7 | 3 << 11}, {0x02F08040, 0x00100100, 0x00400040}}},
        {"variable rect", {{0x60F08040, xy(10, 20), 0x00250031}}},
        {"rect with offset", {{0xE5000000 | 0x7F0 | 5 << 11}, {0x60FFFFFF, xy(30, 20), 0x00080008}}},
        {"rect clipped by the area", {{0xE3000000 | 20 | 22 << 10}, {0xE4000000 | 40 | 30 << 10}, {0x60FFFFFF, xy(10, 20), 0x00200040}}},
        {"sixteen", {{0x78FF00FF, xy(100, 100)}}},
        {"eight", {{0x7080FF80, xy(3, 4)}}},
        {"one", {{0x6880FF80, xy(3, 4)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideBySide run(false);
        run.feed({kArea});
        const Translation r = run.feed(c.stream);
        const PixelMap expected = run.drawn();
        // Two empty maps would compare equal, so the emulator must have drawn something first.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(rectangles(r, false), expected);
    }
}

TEST(Layer2dEmulatorMatch, TexturedRectanglesTakeTheirPiecesTexels) {
    struct Case {
        const char* name;
        std::uint32_t flips;  // E1 bits 12-13
        std::vector<std::uint32_t> rect;
    };
    // The wrapping cases run past 255: u from 200 over 300 pixels reaches 499 and passes 256 once.
    // With both flips the coordinates count down from (2, 3) over eight pixels and pass below 0.
    const Case cases[] = {
        {"plain", 0, {0x65808080, xy(10, 10), uv(3, 5), 0x00100020}},
        {"wraps in u", 0, {0x65808080, xy(0, 0), uv(200, 0), 0x0004012C}},
        {"wraps in v", 0, {0x65808080, xy(0, 0), uv(0, 250), 0x00140008}},
        {"wraps in both", 0, {0x65808080, xy(5, 5), uv(250, 252), 0x000A000A}},
        {"flip x", 1, {0x65808080, xy(10, 10), uv(10, 10), 0x00040004}},
        {"flip y", 2, {0x65808080, xy(10, 10), uv(10, 10), 0x00040004}},
        {"flip both across wraps", 3, {0x65808080, xy(10, 10), uv(2, 3), 0x00080008}},
        {"sixteen", 0, {0x7D808080, xy(40, 30), uv(248, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideBySide run(true);
        // A rectangle carries no page word of its own, so its page and its flips both come from
        // this E1.
        run.feed({kArea, {kCoordinatePageE1 | c.flips << 12}});
        const Translation r = run.feed({c.rect});
        const PixelMap expected = run.drawn();
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(rectangles(r, true), expected);
    }
}

TEST(Layer2dEmulatorMatch, ShadedTrianglePlanesGiveTheEmulatorsColours) {
    // The third is a quad, which gives two triangles with planes of their own.
    const std::vector<std::vector<std::uint32_t>> triangles{
        {0x30FF0000, xy(0, 0), 0x00FF00, xy(60, 10), 0x0000FF, xy(20, 50)},
        {0x30102030, xy(100, 5), 0xC0B0A0, xy(40, 90), 0x405060, xy(130, 70)},
        {0x38FF8000, xy(200, 200), 0x0080FF, xy(260, 200), 0x808080, xy(200, 240), 0x10F010, xy(260, 240)},
    };
    for (const auto& words : triangles) {
        SideBySide run(false);
        run.feed({kArea});
        const Translation r = run.feed({words});
        const PixelMap drawn = run.drawn();
        ASSERT_FALSE(drawn.empty());
        ASSERT_FALSE(r.vertices.empty());
        // Every pixel the emulator drew takes its colour from the planes
        // of the triangle of the quad that holds it.
        std::size_t matched = 0;
        // Walks the emulator's pixels, so colours are checked here but not which pixels the
        // translation covers. Any triangle whose planes give the right colour is accepted.
        for (const auto& [at, pixel] : drawn) {
            bool found = false;
            for (std::size_t t = 0; t < r.vertices.size() && !found; t += 3) {
                const auto& p = r.vertices[t].planes;
                // Each channel has three plane words: the step per x, the step per y and the value
                // at (0, 0), with the 8-bit colour in the top byte. The sum wraps modulo 2^32,
                // which lets negative steps work as large unsigned numbers.
                const auto channel = [&](int i) {
                    return (p[i * 3 + 2] + p[i * 3] * static_cast<std::uint32_t>(at.first) +
                            p[i * 3 + 1] * static_cast<std::uint32_t>(at.second)) >> 24;
                };
                found = to_15(channel(0), channel(1), channel(2)) == pixel;
            }
            matched += found ? 1 : 0;
        }
        EXPECT_EQ(matched, drawn.size());
    }
}


TEST(Layer2dEmulatorMatch, TexturedPolygonPlanesAndWindowGiveTheEmulatorsTexels) {
    struct Case {
        const char* name;
        std::uint32_t window;  // E2
        std::vector<std::uint32_t> words;
    };
    // The window fields count in eights: mask 8 on both axes, offset 16 in u and 8 in v. Bit 3 of
    // u is therefore cleared and bit 3 of v set, so (12, 4) reads texel (4, 12).
    const Case cases[] = {
        {"flat triangle", 0, {0x25808080, xy(0, 0), uv(0, 0), xy(50, 6), uv(60, 10), xy(8, 40), uv(5, 55)}},
        {"flat triangle across the u wrap", 0, {0x25808080, xy(10, 10), uv(240, 0), xy(60, 10), uv(255, 20), xy(10, 50), uv(200, 40)}},
        {"windowed", 0x01 | 0x01 << 5 | 0x02 << 10 | 0x01 << 15,
         {0x25808080, xy(0, 0), uv(0, 0), xy(50, 6), uv(60, 10), xy(8, 40), uv(5, 55)}},
        {"quad not in standard order", 0,
         {0x2D808080, xy(20, 20), uv(0, 0), xy(60, 25), uv(40, 0), xy(15, 60), uv(0, 40), xy(58, 62), uv(40, 40)}},
        {"shaded triangle", 0,
         {0x35808080, xy(0, 0), uv(1, 2), 0x808080, xy(44, 3), uv(50, 7), 0x808080, xy(5, 30), uv(9, 60)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SideBySide run(true);
        // The page word of each polygon is 0: set the coordinate page there.
        std::vector<std::uint32_t> words = c.words;
        // The page word is the top half of the second vertex's coordinate word: word 4 in a flat
        // polygon, word 5 in a shaded one, where a colour comes before the second vertex.
        const bool shaded = (words[0] >> 28) == 3;
        words[shaded ? 5 : 4] |= (8u | 0x10u | 2u << 7) << 16;
        run.feed({kArea, {kCoordinatePageE1}, {0xE2000000 | c.window}});
        const Translation r = run.feed({words});
        const PixelMap drawn = run.drawn();
        ASSERT_FALSE(drawn.empty());
        ASSERT_FALSE(r.vertices.empty());
        // The window is packed as four bytes, masks below offsets, and one command has one window,
        // so the first vertex's will do.
        const std::uint32_t window = r.vertices[0].tex_window;
        const std::uint32_t mask_x = window & 0xFF, mask_y = (window >> 8) & 0xFF;
        const std::uint32_t offset_x = (window >> 16) & 0xFF, offset_y = window >> 24;
        std::size_t matched = 0;
        for (const auto& [at, pixel] : drawn) {
            bool found = false;
            for (std::size_t t = 0; t < r.vertices.size() && !found; t += 3) {
                const auto& p = r.vertices[t].planes;
                // Without this flag planes 3 and 4 could not be read as u and v.
                ASSERT_NE(r.vertices[t].flags & PLANE_UV, 0u);
                const auto channel = [&](int i) {
                    return ((p[i * 3 + 2] + p[i * 3] * static_cast<std::uint32_t>(at.first) +
                             p[i * 3 + 1] * static_cast<std::uint32_t>(at.second)) >> 24) & 0xFF;
                };
                // The window is applied after interpolation, to the whole-number coordinate of
                // each pixel.
                const std::uint32_t u = (channel(3) & ~mask_x) | (offset_x & mask_x);
                const std::uint32_t v = (channel(4) & ~mask_y) | (offset_y & mask_y);
                found = static_cast<std::uint16_t>(0x4000 | (v & 0x3F) << 8 | u) == pixel;
            }
            matched += found ? 1 : 0;
        }
        EXPECT_EQ(matched, drawn.size());
    }
}

}  // namespace
}  // namespace tw::remaster::layer2d
