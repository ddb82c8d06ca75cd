// Every grouped filler member against the per-pixel filler on seeded random
// primitives, and every vector member against its scalar twin: each scene
// draws its primitives into three copies of one random VRAM and expects the
// copies identical word for word.

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/general_fill.hpp"
#include "emulator-core/gpu/span/quad_rows.hpp"
#include "emulator-core/gpu/span/rect_rows.hpp"
#include "emulator-core/gpu/span/textured_spans.hpp"
#include "emulator-core/gpu/span/untextured_spans.hpp"

namespace corvane {
namespace {

using Words = std::vector<std::uint16_t>;

int first_difference(const Words& a, const Words& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return -1;
}

// Random VRAM and palette with transparent words and mask bits in the mix,
// and a draw area in one half of VRAM with the texture page in the other,
// so no primitive can read what it writes.
struct Scene {
    std::mt19937 rng;
    Words base = Words(kVramWords);
    std::uint16_t clut[256];

    explicit Scene(unsigned seed) : rng(seed) {
        for (auto& w : base) w = word();
        for (auto& c : clut) c = word();
    }
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool coin(int one_in = 2) { return uniform(0, one_in - 1) == 0; }
    std::uint16_t word() { return coin(6) ? 0 : static_cast<std::uint16_t>(uniform(0, 0xFFFF)); }

    // Draw area and texture page in opposite halves; the lower half reaches
    // row 511 and column 1023 so the end-of-VRAM groups are exercised.
    void layout(bool lower, SpanClip& clip, TextureParams& tex) {
        const int top = lower ? uniform(256, 400) : uniform(0, 100);
        const int bottom = lower ? (coin() ? 511 : uniform(top, 511)) : uniform(top, 255);
        const int left = uniform(0, 900);
        const int right = coin() ? 1023 : uniform(left, 1023);
        clip = SpanClip{top, bottom, left, right, uniform(-1, 1)};
        const auto window = [&] { return coin(3) ? static_cast<std::uint8_t>(uniform(0, 31) * 8) : std::uint8_t{0}; };
        const std::uint8_t mx = window(), my = window();
        tex = make_texture_params(mx, my, static_cast<std::uint8_t>(uniform(0, 31) * 8),
                                  static_cast<std::uint8_t>(uniform(0, 31) * 8),
                                  static_cast<std::uint32_t>(uniform(0, 15) * 64), lower ? 0u : 256u);
    }

    SpanColour colour(bool neutral, bool semi) {
        SpanColour c;
        if (!neutral) {
            c.r = static_cast<std::uint32_t>(uniform(0, 255));
            c.g = static_cast<std::uint32_t>(uniform(0, 255));
            c.b = static_cast<std::uint32_t>(uniform(0, 255));
        }
        c.blend = static_cast<BlendMode>(uniform(1, 4));
        c.semi_transparent = semi ? 1 : 0;
        return c;
    }

    // A triangle around the draw area: mostly small, some large.
    std::optional<TriangleSetup> triangle(const SpanClip& clip) {
        const int reach = coin(4) ? 300 : 24;
        const int cx = uniform(clip.left - 20, clip.right + 20);
        const int cy = uniform(clip.top - 20, clip.bottom + 20);
        std::array<TriangleVertex, 3> v{};
        for (auto& p : v) {
            p = TriangleVertex{cx + uniform(-reach, reach),
                               cy + uniform(-reach, reach),
                               uniform(0, 255),
                               uniform(0, 255),
                               uniform(0, 255),
                               uniform(0, 255),
                               uniform(0, 255)};
        }
        return prepare_triangle(v, true);
    }

    // A tiny triangle, whose vertices lie at most max_reach from its centre
    // (with 4 most rows are one to four pixels wide, which the textured
    // members draw two to a group; with 10 they are up to twenty, in
    // groups of sixteen lanes or rows of five to eight paired), anywhere in
    // the draw area or at its bottom-right corner (always there with
    // at_corner).
    std::optional<TriangleSetup> tiny_triangle(const SpanClip& clip, int max_reach = 4, bool at_corner = false) {
        const int reach = uniform(1, max_reach);
        const bool corner = coin(3) || at_corner;
        const int cx = corner ? clip.right - uniform(0, 6) : uniform(clip.left, clip.right);
        const int cy = corner ? clip.bottom - uniform(0, 3) : uniform(clip.top, clip.bottom);
        std::array<TriangleVertex, 3> v{};
        for (auto& p : v) {
            p = TriangleVertex{cx + uniform(-reach, reach), cy + uniform(-reach, reach), uniform(0, 255),
                               uniform(0, 255),         uniform(0, 255),             uniform(0, 255),
                               uniform(0, 255)};
        }
        return prepare_triangle(v, true);
    }
};

struct Copies {
    Words a, b, c;
    explicit Copies(const Words& base) : a(base), b(base), c(base) {}
    void expect_same(const char* what) const {
        EXPECT_EQ(first_difference(a, b), -1) << what << ": vector and scalar differ";
        EXPECT_EQ(first_difference(a, c), -1) << what << ": grouped and per-pixel differ";
    }
};

constexpr int kPerMember = 160;

// The vector builds of the textured members this machine runs.
std::vector<LaneBackend> textured_vector_backends() {
    std::vector<LaneBackend> out;
    for (const LaneBackend b : {LaneBackend::Sse2, LaneBackend::Avx2})
        if (textured_spans_backend_available(b)) out.push_back(b);
    return out;
}

// Draws through every textured member of one vector build and its scalar
// twin, and through the per-pixel filler; `tiny` draws tiny triangles of
// that reach (0: the scene's mixed sizes), every fourth with the draw area
// reaching the last VRAM word (row 511, column 1023).
// `corner` puts every page at the bottom-right corner of VRAM (its last
// texel the last VRAM word) and the draw area in the upper half.
void check_textured_members(LaneBackend vector, unsigned seed, int count, int tiny, const char* what,
                            bool corner = false) {
    for (const TextureDepth depth : {TextureDepth::Clut4, TextureDepth::Clut8, TextureDepth::Direct15}) {
        for (const ShadeMode shade : {ShadeMode::Raw, ShadeMode::Flat, ShadeMode::Gouraud}) {
            for (const bool dither : {false, true}) {
                if (shade == ShadeMode::Raw && dither) continue;
                for (const bool rmw : {false, true}) {
                    Scene s(seed++);
                    Copies v(s.base);
                    const TexturedSpansFn native = textured_spans_member(depth, shade, dither, rmw, vector);
                    const TexturedSpansFn scalar =
                        textured_spans_member(depth, shade, dither, rmw, LaneBackend::Scalar);
                    for (int i = 0; i < count; ++i) {
                        SpanClip clip;
                        TextureParams tex;
                        s.layout(!corner && i % 2 == 1, clip, tex);
                        if (corner) {
                            const std::uint32_t width = depth == TextureDepth::Clut4   ? 64
                                                        : depth == TextureDepth::Clut8 ? 128
                                                                                       : 256;
                            tex = make_texture_params(0, 0, 0, 0, kVramWidth - width, 256);
                        }
                        const bool last_word = tiny != 0 && !corner && i % 4 == 1;
                        if (last_word) {
                            clip.bottom = 511;
                            clip.right = 1023;
                        }
                        const SpanColour colour = s.colour(shade != ShadeMode::Flat, rmw && s.coin());
                        const std::uint16_t set_mask = s.coin(3) ? kMaskBit : 0;
                        const bool check = rmw && s.coin();
                        const auto setup =
                            tiny != 0 ? s.tiny_triangle(clip, tiny, last_word && tiny > 4) : s.triangle(clip);
                        if (!setup) continue;
                        native(v.a.data(), s.clut, *setup, clip, tex, colour, set_mask, check);
                        scalar(v.b.data(), s.clut, *setup, clip, tex, colour, set_mask, check);
                        fill_textured_triangle_general(v.c.data(), s.clut,
                                                       PixelWriteControl{nullptr, 0, set_mask, check}, *setup, clip,
                                                       tex, depth, shade, dither, colour);
                    }
                    v.expect_same(what);
                    ASSERT_FALSE(::testing::Test::HasFailure())
                        << "backend " << int(vector) << " depth " << int(depth) << " shade " << int(shade)
                        << " dither " << dither << " rmw " << rmw;
                }
            }
        }
    }
}

// Each vector build in turn (the same scenes for each).
TEST(SpanDifferential, TexturedSpanMembersMatchPerPixelFiller) {
    for (const LaneBackend b : textured_vector_backends()) check_textured_members(b, 1, kPerMember, 0, "textured spans");
}

// Short rows paired into one group, including pairs whose second row ends
// at the last VRAM word.
TEST(SpanDifferential, TexturedShortRowPairsMatchPerPixelFiller) {
    for (const LaneBackend b : textured_vector_backends())
        check_textured_members(b, 500, 4 * kPerMember, 4, "short textured rows");
}

// Rows of five to twenty pixels: sixteen-lane groups and pairs of rows of
// five to eight, including those that end at the last VRAM word.
TEST(SpanDifferential, TexturedMidLengthRowsMatchPerPixelFiller) {
    for (const LaneBackend b : textured_vector_backends())
        check_textured_members(b, 700, 4 * kPerMember, 10, "mid-length textured rows");
}

TEST(SpanDifferential, TexturedPagesAtTheVramCornerMatchPerPixelFiller) {
    for (const LaneBackend b : textured_vector_backends()) {
        check_textured_members(b, 900, kPerMember, 0, "textured spans, corner page", true);
        check_textured_members(b, 1300, kPerMember, 4, "short textured rows, corner page", true);
    }
}

// The machine's own choice is one of the vector builds, and a forced build
// it lacks falls back to the SSE2 one, for triangles, sprites and quads.
TEST(SpanDifferential, TexturedNativeBackendIsAVectorBuild) {
    const TexturedSpansFn native = textured_spans_member(TextureDepth::Clut4, ShadeMode::Gouraud, true, false);
    const TexturedSpansFn avx2 =
        textured_spans_member(TextureDepth::Clut4, ShadeMode::Gouraud, true, false, LaneBackend::Avx2);
    const TexturedSpansFn sse2 =
        textured_spans_member(TextureDepth::Clut4, ShadeMode::Gouraud, true, false, LaneBackend::Sse2);
    EXPECT_EQ(native, avx2);
    EXPECT_EQ(avx2 != sse2, textured_spans_backend_available(LaneBackend::Avx2));
    // The drawing paths' table gives the same members.
    for (const TextureDepth depth :
         {TextureDepth::Clut4, TextureDepth::Clut8, TextureDepth::Direct15, TextureDepth::Reserved})
        for (const ShadeMode shade : {ShadeMode::Raw, ShadeMode::Flat, ShadeMode::Gouraud})
            for (const bool dither : {false, true})
                for (const bool rmw : {false, true})
                    EXPECT_EQ(native_textured_spans_member(depth, shade, dither, rmw),
                              textured_spans_member(depth, shade, dither, rmw))
                        << int(depth) << " " << int(shade) << " " << dither << " " << rmw;
    // The sprite and quad row fillers choose the same way.
    const bool has_avx2 = textured_spans_backend_available(LaneBackend::Avx2);
    const auto rect = [](LaneBackend b) { return rect_rows_member(TextureDepth::Clut4, true, false, b); };
    EXPECT_EQ(rect(LaneBackend::Native), rect(has_avx2 ? LaneBackend::Avx2 : LaneBackend::Sse2));
    EXPECT_EQ(rect(LaneBackend::Avx2) != rect(LaneBackend::Sse2), has_avx2);
    const auto quad = [](LaneBackend b) { return quad_rows_member(TextureDepth::Clut4, QuadColour::Dithered, false, b); };
    EXPECT_EQ(quad(LaneBackend::Native), quad(has_avx2 ? LaneBackend::Avx2 : LaneBackend::Sse2));
    EXPECT_EQ(quad(LaneBackend::Avx2) != quad(LaneBackend::Sse2), has_avx2);
}

// The Gouraud fillers' vector builds (SSE2, and AVX2 where the machine has
// it) each against the scalar twin and the per-pixel filler.
TEST(SpanDifferential, UntexturedTriangleFillersMatchPerPixelFiller) {
    std::vector<std::pair<LaneBackend, UntexturedShading>> runs;
    for (const LaneBackend vector : textured_vector_backends()) {
        runs.emplace_back(vector, UntexturedShading::Gouraud);
        runs.emplace_back(vector, UntexturedShading::GouraudDithered);
    }
    runs.emplace_back(LaneBackend::Native, UntexturedShading::Flat);
    for (const auto& [vector, shading] : runs) {
        for (const bool plain : {true, false}) {
            Scene s(100 + static_cast<unsigned>(shading) * 2 + (plain ? 1 : 0));
            Copies v(s.base);
            // Then as many tiny triangles, whose short rows the Gouraud
            // fillers draw two to a group, then as many with rows of up to
            // twenty pixels (sixteen-lane groups and pairs of rows of five
            // to eight), every fourth at the last VRAM word.
            for (int i = 0; i < kPerMember * 6; ++i) {
                SpanClip clip;
                TextureParams tex;
                s.layout(i % 2 == 1, clip, tex);
                if (i >= kPerMember * 2 && i % 4 == 1) {
                    clip.bottom = 511;
                    clip.right = 1023;
                }
                const BlendMode blend = plain ? BlendMode::Opaque : static_cast<BlendMode>(s.uniform(0, 4));
                const bool check = !plain && s.coin();
                const std::uint16_t set_mask = s.coin(3) ? kMaskBit : 0;
                const auto colour = static_cast<std::uint16_t>(s.uniform(0, 0x7FFF));
                const auto setup = i < kPerMember * 2   ? s.triangle(clip)
                                   : i < kPerMember * 4 ? s.tiny_triangle(clip)
                                                        : s.tiny_triangle(clip, 10, i % 4 == 1);
                if (!setup) continue;
                const PixelWriteControl control{nullptr, 0, set_mask, check};
                switch (shading) {
                    case UntexturedShading::Gouraud:
                        fill_gouraud_spans(v.a.data(), *setup, clip, blend, set_mask, check, vector);
                        fill_gouraud_spans(v.b.data(), *setup, clip, blend, set_mask, check, LaneBackend::Scalar);
                        break;
                    case UntexturedShading::GouraudDithered:
                        fill_gouraud_spans_dithered(v.a.data(), *setup, clip, blend, set_mask, check, vector);
                        fill_gouraud_spans_dithered(v.b.data(), *setup, clip, blend, set_mask, check,
                                                    LaneBackend::Scalar);
                        break;
                    case UntexturedShading::Flat:
                        fill_flat_triangle(v.a.data(), *setup, clip, colour, blend, set_mask, check);
                        fill_flat_triangle(v.b.data(), *setup, clip, colour, blend, set_mask, check,
                                           LaneBackend::Scalar);
                        break;
                }
                fill_untextured_triangle_general(v.c.data(), control, *setup, clip, shading, colour, blend);
            }
            v.expect_same("untextured triangles");
            ASSERT_FALSE(HasFailure()) << "shading " << int(shading) << " plain " << plain << " build "
                                       << int(vector);
        }
    }
}

TEST(SpanDifferential, MonoRectBlendMatchesPerPixelFill) {
    Scene s(200);
    Copies v(s.base);
    for (int i = 0; i < 600; ++i) {
        SpanClip clip;
        TextureParams tex;
        s.layout(i % 2 == 1, clip, tex);
        const BlendMode blend = static_cast<BlendMode>(s.uniform(0, 4));
        const bool check = blend == BlendMode::Opaque || s.coin();
        const std::uint16_t set_mask = s.coin(3) ? kMaskBit : 0;
        const auto colour = static_cast<std::uint16_t>(s.uniform(0, 0x7FFF));
        const int w = s.coin(4) ? s.uniform(1, 400) : s.uniform(1, 20);
        const int h = s.coin(4) ? s.uniform(1, 200) : s.uniform(1, 20);
        const FillRect r{std::max(clip.left, s.uniform(clip.left - 10, clip.right)),
                         std::max(clip.top, s.uniform(clip.top - 10, clip.bottom)), 0, 0};
        const FillRect rect{r.left, r.top, std::min(clip.right, r.left + w - 1), std::min(clip.bottom, r.top + h - 1)};
        fill_mono_rect_blend(v.a.data(), rect, clip.skip_parity, colour, blend, set_mask, check);
        fill_mono_rect_blend(v.b.data(), rect, clip.skip_parity, colour, blend, set_mask, check, LaneBackend::Scalar);
        fill_mono_rect_pixels(v.c.data(), PixelWriteControl{nullptr, 0, set_mask, check}, rect.left, rect.top,
                              rect.right, rect.bottom, clip.skip_parity, colour, blend);
    }
    v.expect_same("mono rectangles");
}

// The quad path's edges for a random rectangle, as the quad command builds them.
// A quadrilateral in the draw area; an `aligned` one maps each row onto one
// texel row read forwards, one texel per pixel, as a screen-aligned quad
// textured at its own size does.
QuadRowSetup random_quad(Scene& s, const SpanClip& clip, std::int32_t& first_row, std::int32_t& last_row,
                         bool aligned = false) {
    const int width = s.coin(4) ? s.uniform(1, 400) : s.uniform(1, 24);
    const int height = s.coin(4) ? s.uniform(1, 250) : s.uniform(1, 24);
    const int left = s.uniform(clip.left - 30, clip.right);
    const int top = s.uniform(clip.top - 30, clip.bottom);
    int corner[4][2];
    for (auto& c : corner) {
        c[0] = s.uniform(0, 255);
        c[1] = s.uniform(0, 255);
    }
    if (aligned) {
        corner[1][0] = corner[0][0] + width;
        corner[3][0] = corner[2][0] + width;
        corner[1][1] = corner[0][1];
        corner[3][1] = corner[2][1];
    }
    const auto edge = [&](int t, int b, std::int64_t& value, std::int64_t& step) {
        value = std::int64_t{t} * 4096 + 2048;
        step = ((b - t) * 4096) / height;
    };
    QuadRowSetup q;
    q.top_row = top;
    edge(corner[0][0], corner[2][0], q.u_left, q.u_left_step);
    edge(corner[0][1], corner[2][1], q.v_left, q.v_left_step);
    edge(corner[1][0], corner[3][0], q.u_right, q.u_right_step);
    edge(corner[1][1], corner[3][1], q.v_right, q.v_right_step);
    q.width = width;
    q.left_col = left;
    q.first_col = std::max(left, clip.left);
    q.last_col = std::min(left + width - 1, clip.right);
    first_row = std::max(top, clip.top);
    last_row = std::min(top + height - 1, clip.bottom);
    return q;
}

void check_quad_members(LaneBackend vector) {
    unsigned seed = 300;
    for (const TextureDepth depth : {TextureDepth::Clut4, TextureDepth::Clut8, TextureDepth::Direct15}) {
        for (const QuadColour colour_kind : {QuadColour::Raw, QuadColour::Modulated, QuadColour::Dithered}) {
            for (const bool blend_or_mask : {false, true}) {
                Scene s(seed++);
                Copies v(s.base);
                const QuadRowsFn native = quad_rows_member(depth, colour_kind, blend_or_mask, vector);
                const QuadRowsFn scalar = quad_rows_member(depth, colour_kind, blend_or_mask, LaneBackend::Scalar);
                for (int i = 0; i < kPerMember; ++i) {
                    SpanClip clip;
                    TextureParams tex;
                    s.layout(i % 2 == 1, clip, tex);
                    std::int32_t first_row = 0, last_row = 0;
                    const QuadRowSetup q = random_quad(s, clip, first_row, last_row);
                    if (q.first_col > q.last_col || first_row > last_row) continue;
                    const SpanColour colour = s.colour(colour_kind == QuadColour::Raw, blend_or_mask && s.coin());
                    const std::uint16_t set_mask = s.coin(3) ? kMaskBit : 0;
                    const bool check = blend_or_mask && s.coin();
                    native(v.a.data(), s.clut, tex, first_row, last_row, clip.skip_parity, q, colour, set_mask, check);
                    scalar(v.b.data(), s.clut, tex, first_row, last_row, clip.skip_parity, q, colour, set_mask, check);
                    fill_quad_rect_pixels(v.c.data(), s.clut, PixelWriteControl{nullptr, 0, set_mask, check}, tex,
                                          depth, first_row, last_row, clip.skip_parity, q,
                                          colour_kind != QuadColour::Raw, colour_kind == QuadColour::Dithered, colour);
                }
                v.expect_same("quad rows");
                ASSERT_FALSE(::testing::Test::HasFailure()) << "backend " << int(vector) << " depth " << int(depth)
                                                            << " colour " << int(colour_kind) << " blend "
                                                            << blend_or_mask;
            }
        }
    }
}

// Each vector build in turn (the same scenes for each).
TEST(SpanDifferential, QuadRowMembersMatchPerPixelLoop) {
    for (const LaneBackend b : textured_vector_backends()) check_quad_members(b);
}

void check_rect_members(LaneBackend vector) {
    unsigned seed = 400;
    for (const TextureDepth depth : {TextureDepth::Clut4, TextureDepth::Clut8, TextureDepth::Direct15}) {
        for (const bool modulated : {false, true}) {
            for (const bool blend_or_mask : {false, true}) {
                Scene s(seed++);
                Copies v(s.base);
                const RectRowsFn native = rect_rows_member(depth, modulated, blend_or_mask, vector);
                const RectRowsFn scalar = rect_rows_member(depth, modulated, blend_or_mask, LaneBackend::Scalar);
                for (int i = 0; i < kPerMember; ++i) {
                    SpanClip clip;
                    TextureParams tex;
                    s.layout(i % 2 == 1, clip, tex);
                    const int width = s.coin(4) ? s.uniform(1, 600) : s.uniform(1, 24);
                    const int height = s.coin(4) ? s.uniform(1, 200) : s.uniform(1, 24);
                    RectRowSetup r;
                    r.left_col = s.uniform(clip.left - 300, clip.right);
                    r.top_row = s.uniform(clip.top - 30, clip.bottom);
                    r.first_col = std::max(r.left_col, clip.left);
                    r.last_col = std::min(r.left_col + width - 1, clip.right);
                    r.u0 = s.uniform(0, 255);
                    r.v0 = s.uniform(0, 255);
                    r.x_flip = s.coin();
                    r.y_flip = s.coin();
                    const std::int32_t first_row = std::max(r.top_row, clip.top);
                    const std::int32_t last_row = std::min(r.top_row + height - 1, clip.bottom);
                    if (r.first_col > r.last_col || first_row > last_row) continue;
                    const SpanColour colour = s.colour(!modulated, blend_or_mask && s.coin());
                    const std::uint16_t set_mask = s.coin(3) ? kMaskBit : 0;
                    const bool check = blend_or_mask && s.coin();
                    native(v.a.data(), s.clut, tex, first_row, last_row, clip.skip_parity, r, colour, set_mask, check);
                    scalar(v.b.data(), s.clut, tex, first_row, last_row, clip.skip_parity, r, colour, set_mask, check);
                    fill_rect_pixels(v.c.data(), s.clut, PixelWriteControl{nullptr, 0, set_mask, check}, tex, depth,
                                     first_row, last_row, clip.skip_parity, r, modulated, colour);
                }
                v.expect_same("rect rows");
                ASSERT_FALSE(::testing::Test::HasFailure()) << "backend " << int(vector) << " depth " << int(depth)
                                                            << " modulated " << modulated << " blend "
                                                            << blend_or_mask;
            }
        }
    }
}

TEST(SpanDifferential, RectRowMembersMatchPerPixelPath) {
    for (const LaneBackend b : textured_vector_backends()) check_rect_members(b);
}

// Sprites and screen-aligned quads that read their texel rows forwards,
// one texel per pixel, on unwindowed pages: most of their groups read the
// texels' words directly, the others (runs passing column 256 of the page
// or VRAM column 1024, windowed pages) go texel by texel.
void check_forward_runs(LaneBackend vector) {
    unsigned seed = 500;
    for (const TextureDepth depth : {TextureDepth::Clut4, TextureDepth::Clut8, TextureDepth::Direct15}) {
        for (const QuadColour colour_kind : {QuadColour::Raw, QuadColour::Modulated, QuadColour::Dithered}) {
            for (const bool blend_or_mask : {false, true}) {
                const bool modulated = colour_kind != QuadColour::Raw;
                Scene s(seed++);
                Copies v(s.base);
                const RectRowsFn rect = rect_rows_member(depth, modulated, blend_or_mask, vector);
                const RectRowsFn rect_scalar = rect_rows_member(depth, modulated, blend_or_mask, LaneBackend::Scalar);
                const QuadRowsFn quad = quad_rows_member(depth, colour_kind, blend_or_mask, vector);
                const QuadRowsFn quad_scalar = quad_rows_member(depth, colour_kind, blend_or_mask, LaneBackend::Scalar);
                for (int i = 0; i < kPerMember; ++i) {
                    SpanClip clip;
                    TextureParams tex;
                    s.layout(i % 2 == 1, clip, tex);
                    if (!s.coin(4)) {
                        // Unwindowed, often on the last page of a VRAM row.
                        const std::uint32_t page_x =
                            s.coin(3) ? kVramWidth - 64 : static_cast<std::uint32_t>(s.uniform(0, 15) * 64);
                        tex = make_texture_params(0, 0, 0, 0, page_x, tex.page_y);
                    }
                    const SpanColour colour = s.colour(!modulated, blend_or_mask && s.coin());
                    const std::uint16_t set_mask = s.coin(3) ? kMaskBit : 0;
                    const bool check = blend_or_mask && s.coin();
                    const PixelWriteControl control{nullptr, 0, set_mask, check};
                    std::int32_t first_row = 0, last_row = 0;
                    if (i % 4 < 2) {
                        const int width = s.coin(4) ? s.uniform(1, 300) : s.uniform(1, 40);
                        RectRowSetup r;
                        r.left_col = s.uniform(clip.left - 30, clip.right);
                        r.top_row = s.uniform(clip.top - 30, clip.bottom);
                        r.first_col = std::max(r.left_col, clip.left);
                        r.last_col = std::min(r.left_col + width - 1, clip.right);
                        // Often starting just before column 256 of the page.
                        r.u0 = s.coin() ? s.uniform(240, 255) : s.uniform(0, 255);
                        r.v0 = s.uniform(0, 255);
                        r.y_flip = s.coin(4);
                        first_row = std::max(r.top_row, clip.top);
                        last_row = std::min(r.top_row + s.uniform(1, 24) - 1, clip.bottom);
                        if (r.first_col > r.last_col || first_row > last_row) continue;
                        rect(v.a.data(), s.clut, tex, first_row, last_row, clip.skip_parity, r, colour, set_mask, check);
                        rect_scalar(v.b.data(), s.clut, tex, first_row, last_row, clip.skip_parity, r, colour, set_mask,
                                    check);
                        fill_rect_pixels(v.c.data(), s.clut, control, tex, depth, first_row, last_row,
                                         clip.skip_parity, r, modulated, colour);
                        continue;
                    }
                    const QuadRowSetup q = random_quad(s, clip, first_row, last_row, true);
                    if (q.first_col > q.last_col || first_row > last_row) continue;
                    quad(v.a.data(), s.clut, tex, first_row, last_row, clip.skip_parity, q, colour, set_mask, check);
                    quad_scalar(v.b.data(), s.clut, tex, first_row, last_row, clip.skip_parity, q, colour, set_mask,
                                check);
                    fill_quad_rect_pixels(v.c.data(), s.clut, control, tex, depth, first_row, last_row,
                                          clip.skip_parity, q, modulated, colour_kind == QuadColour::Dithered, colour);
                }
                v.expect_same("forward texel runs");
                ASSERT_FALSE(::testing::Test::HasFailure()) << "backend " << int(vector) << " depth " << int(depth)
                                                            << " colour " << int(colour_kind) << " blend "
                                                            << blend_or_mask;
            }
        }
    }
}

TEST(SpanDifferential, ForwardTexelRunsMatchPerPixelPath) {
    for (const LaneBackend b : textured_vector_backends()) check_forward_runs(b);
}

}  // namespace
}  // namespace corvane
