/*
 * Checks polygon drawing in two ways. The first tests make a fresh GPU, draw one or two small
 * shapes and compare single VRAM words with values worked out by hand, so they depend on the VRAM
 * contents before the draw. The differential test at the end has no expected picture. It sends one
 * random command stream to two GPUs that start with equal VRAM and differ only in whether they
 * have a pixel-owner buffer, then compares all their VRAM. Both kinds mix direct calls to the
 * drawers, which take final screen coordinates, with GP0 command words, whose vertices are moved
 * by the draw offset first.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/draw_state.hpp"
#include "emulator-core/gpu/raster/raster.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"

namespace corvane {
namespace {

using namespace raster_testing;

// Counts non-zero words, so it gives the number of drawn pixels only when VRAM was zero before the
// draw and the colour written is not zero.
std::size_t drawn(const Gpu& gpu) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < kVramWords; ++i) n += gpu.vram[i] != 0 ? 1 : 0;
    return n;
}

// The limits are inclusive: a triangle spanning 1023 columns and 511 rows is drawn, and one more
// column or row drops it whole. Each case goes over in one direction only, so a failure tells
// which limit is wrong.
TEST(RasterPolygon, CullsOversizedTriangles) {
    struct Case {
        std::array<ScreenPoint, 3> p;
        bool drawn;
    };
    const Case cases[] = {
        {{{{0, 0}, {1023, 0}, {0, 511}}}, true},
        {{{{0, 0}, {1024, 0}, {0, 511}}}, false},
        {{{{0, 0}, {1023, 0}, {0, 512}}}, false},
    };
    for (const Case& c : cases) {
        Gpu gpu = drawing_gpu();
        draw_flat_triangle(gpu, c.p, 0x7FFF, BlendMode::Opaque);
        EXPECT_EQ(drawn(gpu) > 0, c.drawn) << c.p[1].x << "," << c.p[2].y;
    }
}

// Additive blending makes double coverage visible. Red 8 becomes 8 >> 3 = 1 in five bits, so a
// pixel drawn once over black holds 1, and a pixel on the shared diagonal drawn by both triangles
// would hold 2.
TEST(RasterPolygon, QuadSplitCoversEachPixelOnce) {
    Gpu gpu = drawing_gpu();
    gpu.semi_transparency = BlendMode::Add;
    const std::uint32_t red1 = rgb(8, 0, 0);
    const std::uint32_t words[8] = {command(0x3A, red1), xy(0, 0), red1, xy(4, 0), red1, xy(0, 4), red1, xy(4, 4)};
    gp0_shaded_quad(gpu, words);
    // The loop goes two pixels past the quad to check that the right and bottom edges are left
    // out: vertices at 0 and 4 cover columns and rows 0 to 3.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(gpu.vram[static_cast<std::size_t>(y * 1024 + x)], x < 4 && y < 4 ? 1 : 0) << x << "," << y;
}

// Bit 1 of the command byte (0x30 against 0x32) decides whether the blend mode applies. Red 16
// becomes 2, so over a background of 3 the semi-transparent triangle gives 3 + 2 = 5 and the
// opaque one replaces it with 2.
TEST(RasterPolygon, OnlySemiTransparentCommandsBlend) {
    for (const bool semi : {false, true}) {
        Gpu gpu = drawing_gpu();
        gpu.semi_transparency = BlendMode::Add;
        for (std::size_t i = 0; i < 64; ++i) gpu.vram[i] = 3;
        const std::uint32_t c = rgb(16, 0, 0);
        const std::uint32_t words[6] = {command(semi ? 0x32 : 0x30, c), xy(0, 0), c, xy(40, 0), c, xy(0, 1)};
        gp0_shaded_triangle(gpu, words);
        EXPECT_EQ(gpu.vram[5], semi ? 5 : 2);
    }
}

// The size limit applies to each half of a quad on its own. The half that holds vertex 3 is
// dropped, and the other half must still be drawn in full.
TEST(RasterPolygon, FarVertexDrawsOnlyTheSecondTriangle) {
    Gpu gpu = drawing_gpu();
    gpu.draw_offset_x = 100;
    const std::uint32_t c = rgb(255, 255, 255);
    // Vertex 3 at x = 1000 + 100 lies 1024 columns beyond vertex 1 at 76.
    const std::uint32_t words[8] = {command(0x38, c), xy(-100, 0), c, xy(-24, 0), c, xy(-100, 8), c, xy(1000, 8)};
    gp0_shaded_quad(gpu, words);
    std::size_t n = drawn(gpu);
    Gpu second = drawing_gpu();
    // The reference triangle uses coordinates with the offset already added (-100 + 100 = 0, -24 +
    // 100 = 76), because this call takes screen positions and its GPU is not given the offset of
    // 100.
    draw_shaded_triangle(second, {ScreenPoint{0, 0}, ScreenPoint{76, 0}, ScreenPoint{0, 8}}, {c, c, c},
                         BlendMode::Opaque);
    EXPECT_GT(n, 0u);
    EXPECT_EQ(n, drawn(second));
}

// Without dithering, 101 >> 3 = 12 in each channel. The second draw goes over the same pixels with
// dithering and both mask settings on. It can overwrite them because the first draw ran before
// mask_set was turned on and left bit 15 clear.
TEST(RasterPolygon, GouraudDitherAndMasks) {
    Gpu gpu = drawing_gpu();
    const std::uint32_t c = rgb(101, 101, 101);
    draw_shaded_triangle(gpu, {ScreenPoint{0, 0}, ScreenPoint{16, 0}, ScreenPoint{0, 16}}, {c, c, c},
                         BlendMode::Opaque);
    EXPECT_EQ(gpu.vram[2 * 1024 + 1], 12 | 12 << 5 | 12 << 10);

    gpu.dither = true;
    gpu.mask_set = true;
    gpu.mask_check = true;
    gpu.vram[3] = 0x8000;
    draw_shaded_triangle(gpu, {ScreenPoint{0, 0}, ScreenPoint{16, 0}, ScreenPoint{0, 16}}, {c, c, c},
                         BlendMode::Opaque);
    // The dithered colour here equals the undithered one, since 97 >> 3 is 12 as well, so only bit
    // 15 shows that the second draw reached this pixel. The pixel at (2, 1) is the one that shows
    // dithering at work.
    EXPECT_EQ(gpu.vram[0], 0x8000 | 12 | 12 << 5 | 12 << 10);             // (101 - 4) >> 3 at (0, 0)
    EXPECT_EQ(gpu.vram[1 * 1024 + 2], 0x8000 | 13 | 13 << 5 | 13 << 10);  // (101 + 3) >> 3 at (2, 1)
    EXPECT_EQ(gpu.vram[3], 0x8000);                                       // protected
}

// Red 8 is 1 in five bits, so subtracting it from white leaves red at 31 - 1 = 30, while green and
// blue stay at 31. The 20 white rows cover all 16 rows of the triangle.
TEST(RasterPolygon, SubOverWhite) {
    Gpu gpu = drawing_gpu();
    for (std::size_t i = 0; i < 20 * 1024; ++i) gpu.vram[i] = 0x7FFF;
    const std::uint32_t c = rgb(8, 0, 0);
    draw_shaded_triangle(gpu, {ScreenPoint{0, 0}, ScreenPoint{16, 0}, ScreenPoint{0, 16}}, {c, c, c}, BlendMode::Sub);
    EXPECT_EQ(gpu.vram[3 * 1024 + 3], 30 | 31 << 5 | 31 << 10);
}

TEST(RasterPolygon, TexturedShadingChoice) {
    // (128, 128, 128) is drawn raw and undithered; (128, 128, 127) modulated and dithered.
    for (const std::uint8_t blue : {std::uint8_t{128}, std::uint8_t{127}}) {
        Gpu gpu = drawing_gpu();
        coordinate_page(gpu);
        gpu.dither = true;
        draw_textured_triangle(gpu, {ScreenPoint{0, 0}, ScreenPoint{32, 0}, ScreenPoint{0, 32}},
                               {TexCoord{0, 0}, TexCoord{32, 0}, TexCoord{0, 32}}, 0, false, Rgb{128, 128, blue});
        // Texture coordinates equal screen coordinates here, so pixel (2, 1) samples texel (2, 1)
        // of the page, which starts at column 512, row 256. The texel is read straight from VRAM
        // as a 15-bit colour.
        const std::uint16_t texel = gpu.vram[(256 + 1) * 1024 + 512 + 2];
        const std::uint16_t want =
            blue == 128 ? texel : modulate_texel_dithered(texel, 128, 128, blue, dither_offset(2, 1));
        EXPECT_EQ(gpu.vram[1 * 1024 + 2], want) << int(blue);
    }
}

// The page-disable bit in a polygon's texture attribute counts only while texture_disable_allowed
// is set. If it counts, status bit 15 is set, the page row becomes 256 + 512 = 768, and pixel (1,
// 1) stays zero.
TEST(RasterPolygon, DisabledTexturePage) {
    for (const bool allowed : {false, true}) {
        Gpu gpu = drawing_gpu();
        coordinate_page(gpu);
        gpu.texture_disable_allowed = allowed;
        const std::uint32_t c = rgb(128, 128, 128);
        // The attribute travels with the second vertex. 0x118 is 8 | 1 << 4 | 2 << 7: page column
        // 8 * 64 = 512, row 256, depth 2. 0x800 is the disable bit.
        const std::uint32_t words[9] = {command(0x35, c),         xy(0, 0), uv(0, 0),  c,        xy(16, 0),
                                        uv(16, 0, 0x118 | 0x800), c,        xy(0, 16), uv(0, 16)};
        gp0_shaded_textured_triangle(gpu, words);
        EXPECT_EQ(gpu.vram[1024 + 1] != 0, !allowed);
        EXPECT_EQ((gpu.status >> 15) & 1, allowed ? 1u : 0u);
        EXPECT_EQ(gpu.texture_page_y, allowed ? 768 : 256);
    }
}

// Row 100 holds column + 1 in each word, so a cached entry tells which column it came from and no
// palette word is zero.
struct ClutFixture {
    Gpu gpu = drawing_gpu();
    ClutFixture() {
        gpu.texture_depth = 1;
        for (std::uint32_t i = 0; i < 1024; ++i) gpu.vram[100 * 1024 + i] = static_cast<std::uint16_t>(i + 1);
    }
    // A CLUT word holds the column in units of 16 in its low six bits and the row above them, so x
    // must be a multiple of 16 or its remainder is lost. For (1008, 100) it is 63 | 6400 = 6463.
    static std::uint16_t clut_word(std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint16_t>(x / 16 | y << 6);
    }
};

// The drawers' inline form loads exactly what the entry point loads.
TEST(RasterPolygon, PaletteCacheWrapsAndKeepsItsWords) {
    for (void (*const load)(Gpu&, std::uint16_t) : {&load_palette_cache, &raster_detail::refresh_palette_cache}) {
        SCOPED_TRACE(load == &load_palette_cache ? "entry point" : "inline form");
        ClutFixture f;
        const std::uint16_t w = ClutFixture::clut_word(1008, 100);
        load(f.gpu, w);
        EXPECT_EQ(f.gpu.clut_cache[0], 1009);   // column 1008
        EXPECT_EQ(f.gpu.clut_cache[15], 1024);  // column 1023
        EXPECT_EQ(f.gpu.clut_cache[16], 1);     // column 0
        EXPECT_EQ(f.gpu.clut_cache[255], 240);  // column 239

        // Changed VRAM is not seen until the cached words are forgotten.
        f.gpu.vram[100 * 1024 + 1008] = 0x7777;
        load(f.gpu, w);
        EXPECT_EQ(f.gpu.clut_cache[0], 1009);
        // Entries 0-15 and 16-255 are remembered under separate words, so both must be reset to
        // force a full reload.
        f.gpu.clut16_id = kClutNone;
        f.gpu.clut256_id = kClutNone;
        load(f.gpu, w);
        EXPECT_EQ(f.gpu.clut_cache[0], 0x7777);

        // A 4-bit load of another CLUT between two 8-bit loads reloads entries 0-15 only.
        f.gpu.vram[100 * 1024 + 20] = 0x1111;
        f.gpu.texture_depth = 0;
        load(f.gpu, ClutFixture::clut_word(0, 100));
        EXPECT_EQ(f.gpu.clut_cache[0], 1);
        f.gpu.texture_depth = 1;
        load(f.gpu, w);
        EXPECT_EQ(f.gpu.clut_cache[0], 0x7777);
        EXPECT_EQ(f.gpu.clut_cache[16 + 20], 21);  // stale: the 256-entry word did not change

        // 15-bit pages leave the cache alone.
        f.gpu.texture_depth = 2;
        load(f.gpu, ClutFixture::clut_word(0, 100));
        EXPECT_EQ(f.gpu.clut16_id, w);

        // An 8-bit load after a 4-bit load of the same CLUT loads entries 16-255 too.
        f.gpu.texture_depth = 0;
        load(f.gpu, ClutFixture::clut_word(0, 100));
        f.gpu.texture_depth = 1;
        // The preceding 4-bit load already set the 16-entry word to this CLUT, so a check of that
        // word alone would skip the load and leave entries 16-255 from the earlier palette.
        load(f.gpu, ClutFixture::clut_word(0, 100));
        EXPECT_EQ(f.gpu.clut_cache[20], 0x1111);  // column 20
        EXPECT_EQ(f.gpu.clut256_id, ClutFixture::clut_word(0, 100));
    }
}

// The quad is traced as two triangles, so the diagonal is walked twice and shared corners repeat:
// 6 * 5 = 30 pixels listed. The journal holds each position once: 16 on the border of a 5 by 5
// square plus 3 inside.
TEST(RasterPolygon, WireframeQuadTracesSixEdges) {
    Gpu gpu = drawing_gpu();
    gpu.wireframe = true;
    const std::uint32_t c = rgb(255, 255, 255);
    const std::uint32_t words[8] = {command(0x38, c), xy(0, 0), c, xy(4, 0), c, xy(0, 4), c, xy(4, 4)};
    gp0_shaded_quad(gpu, words);
    EXPECT_EQ(gpu.wireframe_pixels.size(), 30u);   // six edges of five pixels
    EXPECT_EQ(gpu.wireframe_journal.size(), 19u);  // the outline and the diagonal's three inner pixels
}

// A pixel that the mask check refuses must keep its old owner as well as its old colour. The
// buffer starts as zeros, so 0 means never written.
TEST(RasterPolygon, OwnerMarksFollowWrittenPixels) {
    Gpu gpu = drawing_gpu();
    gpu.pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
    gpu.owner_mark = 7;
    gpu.mask_check = true;
    gpu.vram[1] = 0x8000;
    draw_flat_triangle(gpu, {ScreenPoint{0, 0}, ScreenPoint{8, 0}, ScreenPoint{0, 8}}, 0x001F, BlendMode::Opaque);
    for (std::size_t i = 0; i < 16 * 1024; ++i) {
        const bool written = gpu.vram[i] == 0x001F;
        EXPECT_EQ(gpu.pixel_owner[i], written ? 7u : 0u) << i;
    }
    EXPECT_EQ(gpu.pixel_owner[1], 0u);
    // Without this line the loop above would also pass if nothing had been drawn at all.
    EXPECT_EQ(gpu.vram[0], 0x001F);
}

// ---- command streams: fast paths against the per-pixel paths ----------------

// The same random command stream on two GPUs, one with the pixel-owner
// buffer (every primitive on its per-pixel path) and one without (the
// specialised fillers wherever the overlap rules allow): VRAM must match.
class StreamPair {
public:
    explicit StreamPair(unsigned seed) : rng_(seed) {
        for (Gpu* g : {&fast_, &exact_}) *g = drawing_gpu();
        exact_.pixel_owner = std::make_unique<std::uint32_t[]>(kVramWords);
        for (std::size_t i = 0; i < kVramWords; ++i) {
            // One word in six is forced to zero, since a purely random 16-bit word would be zero
            // only once in 65536. Both GPUs get the same word, which the final comparison depends
            // on.
            const auto w = static_cast<std::uint16_t>(coin(6) ? 0 : uniform(0, 0xFFFF));
            fast_.vram[i] = w;
            exact_.vram[i] = w;
        }
    }

    void run(int commands) {
        for (int i = 0; i < commands; ++i) {
            // The state also changes before the first command, so no command runs on the start-up
            // state. 600 commands go through 38 states.
            if (i % 16 == 0) new_state();
            one_command();
        }
    }
    // Gives the lowest differing address, or -1 when VRAM is equal. The column is the result %
    // 1024 and the row is the result / 1024. It need not be the pixel that went wrong first, as
    // later draws can cover a difference or copy it elsewhere through texture reads.
    [[nodiscard]] int first_difference() const {
        for (std::size_t i = 0; i < kVramWords; ++i)
            if (fast_.vram[i] != exact_.vram[i]) return static_cast<int>(i);
        return -1;
    }

private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool coin(int one_in = 2) { return uniform(0, one_in - 1) == 0; }

    // Draw every random value before calling this. The function runs once per GPU, so a random
    // call inside it would advance the generator twice and give the two GPUs different commands.
    template <class F>
    void both(F&& f) {
        f(fast_);
        f(exact_);
    }

    void new_state() {
        const bool full = coin(3);
        const int left = full ? 0 : uniform(0, 700), top = full ? 0 : uniform(0, 400);
        // The lower bound is the left or top edge just chosen, so the drawing area is never
        // inverted, though it can shrink to a single column or row.
        const int right = full ? 1023 : uniform(left, 1023), bottom = full ? 511 : uniform(top, 511);
        const int ox = uniform(-64, 700), oy = uniform(-64, 400);
        const bool dither = coin(), set = coin(4), check = coin(4), fx = coin(), fy = coin();
        const auto window = [&] { return coin(3) ? static_cast<std::uint8_t>(uniform(0, 31) * 8) : std::uint8_t{0}; };
        const std::uint8_t mx = window(), my = window(), wx = static_cast<std::uint8_t>(uniform(0, 31) * 8),
                           wy = static_cast<std::uint8_t>(uniform(0, 31) * 8);
        const bool interlaced = coin(5);
        const std::uint32_t status_bits = interlaced ? (0x480000u | (coin() ? 0x80000000u : 0u)) : 0u;
        both([&](Gpu& g) {
            g.draw_area_left = static_cast<std::uint16_t>(left);
            g.draw_area_top = static_cast<std::uint16_t>(top);
            g.draw_area_right = static_cast<std::uint16_t>(right);
            g.draw_area_bottom = static_cast<std::uint16_t>(bottom);
            g.draw_offset_x = ox;
            g.draw_offset_y = oy;
            g.dither = dither;
            g.mask_set = set;
            g.mask_check = check;
            g.rect_flip_x = fx;
            g.rect_flip_y = fy;
            g.texture_window_mask_x = mx;
            g.texture_window_mask_y = my;
            g.texture_window_offset_x = wx;
            g.texture_window_offset_y = wy;
            // Clears bits 31, 22, 19 and 10, then sets 22 and 19, and sometimes 31, for interlaced
            // states. The other bits keep what earlier commands left there.
            g.status = (g.status & ~0x80480400u) | status_bits;
        });
    }

    // Vertices lie at most 480 columns and 280 rows apart, well inside the size limits, so these
    // triangles are not lost to culling.
    std::uint32_t vertex() { return xy(uniform(-80, 400), uniform(-80, 200)); }
    std::uint32_t colour() {
        return coin(4) ? rgb(128, 128, 128) : rgb(uniform(0, 255), uniform(0, 255), uniform(0, 255));
    }
    std::uint32_t texcoord(std::uint32_t upper = 0) { return uv(uniform(0, 255), uniform(0, 255), upper); }
    // Stays below bit 11, so these streams never ask for a disabled texture page.
    std::uint32_t page() { return static_cast<std::uint32_t>(uniform(0, 0x1FF)); }
    std::uint32_t clut() { return static_cast<std::uint32_t>(uniform(0, 63) | uniform(0, 511) << 6); }
    std::uint32_t op(std::uint32_t base) { return base | static_cast<std::uint32_t>(uniform(0, 3)); }

    // An axis-aligned quad (sometimes not quite) for the quad-rectangle path.
    void textured_quad() {
        const int x = uniform(-60, 400), y = uniform(-60, 200);
        // One size in three comes from the large range, so small quads dominate but long rows
        // still occur.
        const int w = coin(3) ? uniform(1, 300) : uniform(1, 32), h = coin(3) ? uniform(1, 200) : uniform(1, 32);
        const bool mirror_x = coin(), mirror_y = coin();
        // Mirroring swaps the edges, which reverses the order of the corners while the covered
        // area stays the same.
        const int xl = mirror_x ? x + w : x, xr = mirror_x ? x : x + w;
        const int yt = mirror_y ? y + h : y, yb = mirror_y ? y : y + h;
        const std::uint32_t words[9] = {command(op(0x2C), colour()),
                                        xy(xl, yt),
                                        texcoord(clut()),
                                        xy(xr, yt),
                                        texcoord(page()),
                                        xy(xl, yb),
                                        texcoord(),
                                        xy(coin(8) ? xr + 1 : xr, yb),
                                        texcoord()};
        both([&](Gpu& g) { gp0_textured_quad(g, words); });
    }

    // A sprite or quad drawn over its own texture page, reading texels just
    // behind the pixels it writes: only a per-pixel walk sees its own writes.
    void on_own_page() {
        // Reading one GPU's state is enough, because both have received the same commands.
        const int px = fast_.texture_page_x, py = fast_.texture_page_y;
        if (py > 511) return;
        const int x = px + uniform(0, 8), y = py + uniform(0, 4);
        const int w = uniform(1, 64), h = uniform(1, 32);
        const auto u0 = static_cast<std::uint8_t>(uniform(0, 8)), v0 = static_cast<std::uint8_t>(uniform(0, 4));
        const bool semi = coin();
        const Rgb c = coin() ? Rgb{128, 128, 128} : Rgb{90, 200, 128};
        if (coin()) {
            const auto clut_word = static_cast<std::uint16_t>(clut());
            both([&](Gpu& g) {
                draw_textured_rect(g, x, y, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), u0, v0,
                                   clut_word, semi, c);
            });
            return;
        }
        // Names the page already selected, so the quad does not move to another one. A page at
        // (64, 0) with depth 1 gives 1 | 0 | 1 << 7 = 0x81.
        const std::uint32_t attr = static_cast<std::uint32_t>(px / 64 | (py / 256) << 4 | fast_.texture_depth << 7);
        // The command path adds the draw offset, so it is taken off here to land on x and y. A
        // page at column 960 with an offset of -64 can pass 1023, and such a quad is skipped
        // because its vertices would not fit the coordinate range.
        const int vx = x - fast_.draw_offset_x, vy = y - fast_.draw_offset_y;
        if (vx < -1024 || vx + w > 1023 || vy < -1024 || vy + h > 1023) return;
        const std::uint32_t words[9] = {command(semi ? 0x2E : 0x2C, rgb(c.red, c.green, c.blue)),
                                        xy(vx, vy),
                                        uv(u0, v0, clut()),
                                        xy(vx + w, vy),
                                        uv(u0 + static_cast<std::uint32_t>(w), v0, attr),
                                        xy(vx, vy + h),
                                        uv(u0, v0 + static_cast<std::uint32_t>(h)),
                                        xy(vx + w, vy + h),
                                        uv(u0 + static_cast<std::uint32_t>(w), v0 + static_cast<std::uint32_t>(h))};
        both([&](Gpu& g) { gp0_textured_quad(g, words); });
    }

    void one_command() {
        // Values 3 and 4 share a case, so textured quads come up twice as often as each other
        // kind; 7 falls to the default.
        switch (uniform(0, 8)) {
            case 8:
                on_own_page();
                break;
            case 0: {
                const std::uint32_t w[6] = {
                    command(op(0x30), colour()), vertex(), colour(), vertex(), colour(), vertex()};
                both([&](Gpu& g) { gp0_shaded_triangle(g, w); });
                break;
            }
            case 1: {
                // Each vertex brings a colour, a position and a texture coordinate. The CLUT goes
                // in the upper half of the first coordinate word and the page in that of the
                // second.
                const std::uint32_t w[12] = {command(op(0x3C), colour()),
                                             vertex(),
                                             texcoord(clut()),
                                             colour(),
                                             vertex(),
                                             texcoord(page()),
                                             colour(),
                                             vertex(),
                                             texcoord(),
                                             colour(),
                                             vertex(),
                                             texcoord()};
                both([&](Gpu& g) { gp0_shaded_textured_quad(g, w); });
                break;
            }
            case 2: {
                const std::uint32_t w[9] = {command(op(0x34), colour()),
                                            vertex(),
                                            texcoord(clut()),
                                            colour(),
                                            vertex(),
                                            texcoord(page()),
                                            colour(),
                                            vertex(),
                                            texcoord()};
                both([&](Gpu& g) { gp0_shaded_textured_triangle(g, w); });
                break;
            }
            case 3:
            case 4:
                textured_quad();
                break;
            case 5: {
                // The last word holds the width in its low half and the height in its high half.
                // Both ranges include 0, so empty rectangles are sent too.
                const std::uint32_t w[4] = {command(op(0x64), colour()), vertex(), texcoord(clut()),
                                            static_cast<std::uint32_t>(uniform(0, 300) | uniform(0, 200) << 16)};
                both([&](Gpu& g) { gp0_textured_rect(g, w); });
                break;
            }
            case 6: {
                const std::uint32_t w[3] = {command(op(0x7C), colour()), vertex(), texcoord(clut())};
                const std::uint32_t size = coin() ? 8 : 16;
                both([&](Gpu& g) { gp0_textured_rect_fixed(g, w, size); });
                break;
            }
            default: {
                const std::array<ScreenPoint, 3> p{ScreenPoint{uniform(-50, 400), uniform(-50, 300)},
                                                   ScreenPoint{uniform(-50, 400), uniform(-50, 300)},
                                                   ScreenPoint{uniform(-50, 400), uniform(-50, 300)}};
                const auto c = static_cast<std::uint16_t>(uniform(0, 0x7FFF));
                const auto blend = static_cast<BlendMode>(uniform(0, 4));
                both([&](Gpu& g) { draw_flat_triangle(g, p, c, blend); });
                break;
            }
        }
    }

    // One generator makes the whole stream. Some calls take several random arguments whose
    // evaluation order C++ leaves open, so a seed need not give the same stream under another
    // compiler.
    std::mt19937 rng_;
    Gpu fast_;
    Gpu exact_;
};

// VRAM is compared only after all 600 commands. To find the command behind a failure, lower the
// count for that seed: a shorter run is the beginning of the same stream.
TEST(RasterDifferential, CommandStreamsMatchPerPixelPaths) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        StreamPair pair(seed);
        pair.run(600);
        EXPECT_EQ(pair.first_difference(), -1) << "seed " << seed;
    }
}

}  // namespace
}  // namespace corvane
