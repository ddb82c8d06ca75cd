/*
 * Feeds hand-built GP0 command words through translate_packets and checks the vertices, flags,
 * planes and batches that come out. The Translator carries drawing state from one call to the
 * next, so tests often send E1 to E5 words in one run and rely on them in a later one. Most
 * expected numbers are written out by hand; the colour planes of a shaded triangle are compared
 * with what prepare_triangle computes. The quad helpers axis_quad_words and same_planes are also
 * called directly, with no Translator involved.
 */
#include "native/layer2d/translator.hpp"

#include <gtest/gtest.h>

#include "emulator-core/gpu/raster/raster_test_support.hpp"

#include <vector>

#include "emulator-core/gpu/raster/triangle_setup.hpp"

namespace tw::remaster::layer2d {
namespace {

using corvane::raster_testing::xy;
using corvane::raster_testing::uv;

// The lists in the result share storage with the translator's own lists, which the next call fills
// again from the start. Read what is needed from one result before calling run again on the same
// translator.
Translation run(Translator& t, const std::vector<std::vector<std::uint32_t>>& streams) {
    std::vector<Gp0Packet> packets;
    for (const auto& words : streams) packets.push_back(make_packet(words));
    return translate_packets(t, packets);
}

std::vector<Point2> positions(const Translation& r) {
    std::vector<Point2> out;
    for (const HwVertex& v : r.vertices) out.push_back({v.x, v.y});
    return out;
}

// The low 22 bits of a vertex's flags hold the packed texture page and palette position, and the
// drawing flags sit above them. Masking with this lets a test compare the two parts separately.
constexpr std::uint32_t kPageBits = 0x3FFFFF;

TEST(Layer2dTranslate, MonoQuadOrderAndCornerSampling) {
    for (const std::uint32_t scale : {1u, 2u}) {
        Translator t = new_translator();
        set_scale(t, scale);
        const auto r = run(t, {{0x28FF0000, xy(0, 0), xy(10, 0), xy(0, 10), xy(10, 10)}});
        // With corners P0 to P3 in packet order, the list is P1, P3, P2 and then P0, P1, P2: the
        // triangle holding the last corner comes first. Overlapping blended triangles depend on
        // this order.
        EXPECT_EQ(positions(r), (std::vector<Point2>{{10, 0}, {10, 10}, {0, 10}, {0, 0}, {10, 0}, {0, 10}}));
        ASSERT_EQ(r.batches.size(), 1u);
        EXPECT_EQ(r.batches[0], (DrawBatch{0, 6, kWholeVram, BlendKind::Opaque}));
        for (const HwVertex& v : r.vertices) {
            // An axis-aligned quad is corner-sampled at scale 1 and loses the flag at scale 2,
            // where it counts as a sprite.
            EXPECT_EQ(v.flags, scale == 1 ? CORNER_SAMPLED : 0u);
            // Red is the lowest byte of a colour word, so 0xFF0000 is pure blue. The fourth byte
            // is a constant 0xFF.
            EXPECT_EQ(v.colour, (std::array<std::uint8_t, 4>{0, 0, 0xFF, 0xFF}));
            EXPECT_EQ(v.u, 0);
            EXPECT_EQ(v.tex_window, 0u);
        }
    }
    // Screen-aligned but not in standard order: still a sprite at scale 2.
    Translator t = new_translator();
    set_scale(t, 2);
    const auto r = run(t, {{0x28FFFFFF, xy(0, 0), xy(10, 0), xy(10, 10), xy(0, 10)}});
    ASSERT_EQ(r.vertices.size(), 6u);
    for (const HwVertex& v : r.vertices) EXPECT_EQ(v.flags & CORNER_SAMPLED, 0u);
    // A quad that is not axis-aligned keeps the corner sampling.
    const auto skew = run(t, {{0x28FFFFFF, xy(0, 0), xy(10, 1), xy(0, 10), xy(10, 10)}});
    for (const HwVertex& v : skew.vertices) EXPECT_NE(v.flags & CORNER_SAMPLED, 0u);
}

TEST(Layer2dTranslate, BatchesMergeUntilBlendOrClipChanges) {
    Translator t = new_translator();
    const std::vector<std::uint32_t> tri{0x20FFFFFF, xy(0, 0), xy(10, 0), xy(0, 10)};
    EXPECT_EQ(run(t, {tri, tri}).batches.size(), 1u);
    const auto r = run(t, {tri, {0xE3000000 | 4}, tri});
    ASSERT_EQ(r.batches.size(), 2u);
    // The E3 word sets only the upper left corner of the clip, so the lower right stays at 1023,
    // 511. The third packet's triangle has to open a new batch, because a batch has one clip for
    // all its vertices.
    EXPECT_EQ(r.batches[1], (DrawBatch{3, 3, ClipRect{4, 0, 1023, 511}, BlendKind::Opaque}));

    // Semi-transparent textured triangle: an opaque-texel pass, then the
    // blended pass with semi_mode + 1 (here from its own page word).
    Translator s = new_translator();
    // The page word travels with the second vertex's coordinates. 0x0040 holds 2 in bits 5 and 6,
    // which selects Subtract; the translator's own page state is still the initial one.
    const auto semi = run(s, {{0x26808080, xy(0, 0), uv(0, 0), xy(8, 0), uv(8, 0, 0x0040), xy(0, 8), uv(0, 8)}});
    ASSERT_EQ(semi.batches.size(), 2u);
    EXPECT_EQ(semi.batches[0].blend, BlendKind::Opaque);
    EXPECT_EQ(semi.batches[1].blend, BlendKind::Subtract);
    // The blended pass gets its own copy of the three vertices, because the pass is marked in the
    // vertex flags and one vertex can't serve both.
    EXPECT_EQ(semi.batches[1].first, 3u);
    EXPECT_NE(semi.vertices[0].flags & TEX_OPAQUE_PASS, 0u);
    EXPECT_NE(semi.vertices[3].flags & TEX_SEMI_PASS, 0u);
    EXPECT_EQ(semi.vertices[3].flags & TEX_OPAQUE_PASS, 0u);
}

TEST(Layer2dTranslate, TexturedTriangleSizeLimitDegenerateAndFlags) {
    Translator t = new_translator();
    // The palette word rides on the first coordinate and the page word on the second, as in a real
    // textured packet. far_x stretches one edge so that the same builder serves the size limit and
    // the flag cases.
    const auto textured = [](std::uint32_t first, std::int32_t far_x) {
        return std::vector<std::uint32_t>{first, xy(0, 0), uv(0, 0, 0x7FC1), xy(far_x, 0), uv(8, 0, 0x0095), xy(0, 8), uv(0, 8)};
    };
    // A horizontal distance of 1024 between two vertices drops the whole triangle, while 1023 is
    // still drawn.
    EXPECT_TRUE(run(t, {textured(0x24808080, 1024)}).vertices.empty());
    EXPECT_EQ(run(t, {textured(0x24808080, 1023)}).vertices.size(), 3u);
    // Three points on one line: nothing.
    EXPECT_TRUE(run(t, {{0x24808080, xy(0, 0), 0, xy(4, 4), 0, xy(8, 8), 0}}).vertices.empty());
    EXPECT_TRUE(run(t, {{0x30FF0000, xy(0, 0), 0xFF, xy(4, 4), 0xFF00, xy(8, 8)}}).vertices.empty());

    run(t, {{0xE1000200}});  // dither on
    struct Case {
        std::uint32_t first;
        std::uint32_t flags;
    };
    // Page word 0x0095: x 5 * 64, y 256, semi 0, depth 1 (8-bit).
    const std::uint32_t page = 5 | 0x10 | 1 << 5 | 1 << 7 | 0x1FF << 13;
    // Dithering is on for all three, yet only the middle one carries DITHER. Colour 0x808080
    // leaves texels unchanged, and a raw texture ignores the colour, so neither has anything to
    // dither.
    for (const Case& c : {Case{0x24808080, TEXTURED}, Case{0x24808081, TEXTURED | DITHER},
                          Case{0x25808081, TEXTURED | RAW_TEXTURE}}) {
        const auto r = run(t, {textured(c.first, 8)});
        ASSERT_EQ(r.vertices.size(), 3u);
        EXPECT_EQ(r.vertices[0].flags & kPageBits, page);
        EXPECT_EQ(r.vertices[0].flags & ~kPageBits, c.flags | CORNER_SAMPLED | PLANE_UV) << std::hex << c.first;
    }
}

TEST(Layer2dTranslate, UntexturedPolygonsCarryOnlyTheirFlagsAndTheRasterisersPlanes) {
    Translator t = new_translator();
    auto r = run(t, {{0x30FF0000, xy(0, 0), 0x00FF00, xy(20, 0), 0x0000FF, xy(0, 20)}});
    ASSERT_EQ(r.vertices.size(), 3u);
    // Each entry is x, y, red, green, blue, u, v. These are the packet's three corners again, blue
    // first, then green, then red, so that the rasteriser's setup works from the same triangle.
    std::array<corvane::TriangleVertex, 3> tv{{{0, 0, 0, 0, 0xFF, 0, 0}, {20, 0, 0, 0xFF, 0, 0, 0}, {0, 20, 0xFF, 0, 0, 0, 0}}};
    const auto setup = corvane::prepare_triangle(tv, true);
    ASSERT_TRUE(setup.has_value());
    for (const HwVertex& v : r.vertices) {
        EXPECT_EQ(v.flags, CORNER_SAMPLED | PLANE_RGB);
        EXPECT_EQ(v.u, 0);
        EXPECT_EQ(v.v, 0);
        EXPECT_EQ(v.tex_window, 0u);
        // Five planes of three words fill words 0 to 14 in the order step_x, step_y, base. The
        // last two are compared as well, although an untextured triangle doesn't set PLANE_UV.
        // Word 15 is padding and stays zero.
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(v.planes[i * 3], setup->planes[i].step_x);
            EXPECT_EQ(v.planes[i * 3 + 1], setup->planes[i].step_y);
            EXPECT_EQ(v.planes[i * 3 + 2], setup->planes[i].base);
        }
        EXPECT_EQ(v.planes[15], 0u);
    }
    EXPECT_EQ(r.vertices[1].colour, (std::array<std::uint8_t, 4>{0, 0xFF, 0, 0xFF}));
    run(t, {{0xE1000200}});
    r = run(t, {{0x30FF0000, xy(0, 0), 0x00FF00, xy(20, 0), 0x0000FF, xy(0, 20)}});
    EXPECT_EQ(r.vertices[0].flags, CORNER_SAMPLED | PLANE_RGB | DITHER);
    // Dithering is still on here, but a flat untextured triangle gets neither DITHER nor
    // PLANE_RGB.
    r = run(t, {{0x20FF0000, xy(0, 0), xy(20, 0), xy(0, 20)}});
    EXPECT_EQ(r.vertices[0].flags, CORNER_SAMPLED);
}

TEST(Layer2dTranslate, AxisWordsOfASixteenSquareQuadAtEveryScale) {
    for (const std::uint32_t scale : {1u, 4u}) {
        Translator t = new_translator();
        set_scale(t, scale);
        const auto r = run(t, {{0x2C808080, xy(5, 7), uv(0, 0), xy(21, 7), uv(16, 0), xy(5, 23), uv(0, 16), xy(21, 23),
                                uv(16, 16)}});
        ASSERT_EQ(r.vertices.size(), 6u);
        // Words 0 and 1 are the top left corner. Words 3 and 4 are its u and v in 4096ths plus
        // 0x800, one half, and words 5 and 6 the same for the top right: u 16 gives 16 * 4096 +
        // 0x800 = 0x10800. Then come the steps per row, where v advances 16 texels over 16 rows,
        // or 0x1000. The words are the same at both scales.
        const std::array<std::uint32_t, 16> words{5, 7, 16, 0x800, 0x800, 0x10800, 0x800, 0, 0x1000, 0, 0x1000, 0, 0, 0, 0, 0};
        for (const HwVertex& v : r.vertices) {
            EXPECT_EQ(v.planes, words);
            EXPECT_NE(v.flags & AXIS_UV, 0u);
            EXPECT_EQ(v.flags & PLANE_UV, 0u);
            EXPECT_EQ(v.flags & CORNER_SAMPLED, scale == 1 ? CORNER_SAMPLED : 0u);
        }
        // The words must not stay marked as present once the quad is done, or a later primitive
        // could pick them up.
        EXPECT_FALSE(t.axis_words.present);
    }
    // Mirrored corners name TL from the smaller x and y; steps are signed.
    DecodedPrimitive q;
    q.vertices = {{{20, 30}, {10, 30}, {20, 10}, {10, 10}}};
    q.coordinates = {{{0, 0}, {8, 0}, {0, 4}, {8, 4}}};
    AxisQuadWords w;
    ASSERT_TRUE(axis_quad_words(q, w));
    ASSERT_TRUE(w.present);
    EXPECT_EQ(w.words[0], 10u);
    EXPECT_EQ(w.words[1], 10u);
    EXPECT_EQ(w.words[3], 8u * 4096 + 0x800);  // TL is P3
    EXPECT_EQ(w.words[4], 4u * 4096 + 0x800);
    // Down the left edge v falls from 4 to 0 over 20 rows: -16384 / 20 truncates to -819, stored
    // as its unsigned bit pattern.
    EXPECT_EQ(w.words[8], static_cast<std::uint32_t>(-4 * 4096 / 20));
    q.vertices = {{{0, 0}, {10, 0}, {0, 512}, {10, 512}}};
    // False and absent words mean different things. An aligned quad 512 rows tall returns false;
    // the slanted one below has the same height but returns true with present cleared, as it
    // simply has no axis words.
    EXPECT_FALSE(axis_quad_words(q, w));
    q.vertices = {{{0, 0}, {10, 1}, {0, 512}, {10, 512}}};
    EXPECT_TRUE(axis_quad_words(q, w));
    EXPECT_FALSE(w.present);
}

TEST(Layer2dTranslate, SpriteTestForShadedAndTexturedQuads) {
    Translator t = new_translator();
    set_scale(t, 2);
    // Flat colours: one affine function, a sprite.
    auto r = run(t, {{0x380000FF, xy(0, 0), 0xFF, xy(8, 0), 0xFF, xy(0, 8), 0xFF, xy(8, 8)}});
    for (const HwVertex& v : r.vertices) EXPECT_EQ(v.flags & CORNER_SAMPLED, 0u);
    // A colour only on one corner: not affine, corner-sampled.
    r = run(t, {{0x380000FF, xy(0, 0), 0, xy(8, 0), 0, xy(0, 8), 0, xy(8, 8)}});
    for (const HwVertex& v : r.vertices) EXPECT_NE(v.flags & CORNER_SAMPLED, 0u);
    // Shaded textured sprite gains the pixel colour.
    r = run(t, {{0x3C808080, xy(0, 0), uv(0, 0), 0x808080, xy(8, 0), uv(8, 0), 0x808080, xy(0, 8), uv(0, 8), 0x808080,
                 xy(8, 8), uv(8, 8)}});
    ASSERT_EQ(r.vertices.size(), 6u);
    for (const HwVertex& v : r.vertices) {
        EXPECT_NE(v.flags & PIXEL_COLOUR, 0u);
        EXPECT_EQ(v.flags & CORNER_SAMPLED, 0u);
        EXPECT_EQ(v.flags & (PLANE_RGB | PLANE_UV), PLANE_RGB | PLANE_UV);
    }
    // With neither colours nor coordinates given there is nothing that could disagree, so the
    // corners alone pass.
    EXPECT_TRUE(same_planes({{{0, 0}, {8, 0}, {0, 8}, {8, 8}}}, nullptr, nullptr));
    const std::array<TexCoord, 4> rotated{{{0, 8}, {0, 0}, {8, 8}, {8, 0}}};
    // Affine over a square means that opposite corners add up alike: here (0, 8) + (8, 0) equals
    // (0, 0) + (8, 8). In the bent case below the sums are (9, 8) and (8, 8).
    EXPECT_TRUE(same_planes({{{0, 0}, {8, 0}, {0, 8}, {8, 8}}}, nullptr, &rotated));
    const std::array<TexCoord, 4> bent{{{0, 0}, {8, 0}, {0, 8}, {9, 8}}};
    EXPECT_FALSE(same_planes({{{0, 0}, {8, 0}, {0, 8}, {8, 8}}}, nullptr, &bent));
}

TEST(Layer2dTranslate, FillAndRectanglesUseTheirClipsAndBlends) {
    Translator t = new_translator();
    auto r = run(t, {{0xE3000000 | 16 | 16 << 10}, {0xE4000000 | 100 | 100 << 10}, {0xE1000040},
                     {0x02112233, 0x00000000, 0x00100010}});
    ASSERT_EQ(r.batches.size(), 1u);
    // A fill ignores the drawing area of 16 to 100 and the semi mode set just before it, so its
    // batch covers the whole of VRAM and is opaque.
    EXPECT_EQ(r.batches[0], (DrawBatch{0, 6, kWholeVram, BlendKind::Opaque}));
    EXPECT_EQ(positions(r), (std::vector<Point2>{{0, 0}, {16, 0}, {0, 16}, {16, 0}, {16, 16}, {0, 16}}));
    EXPECT_EQ(r.vertices[0].flags, 0u);
    EXPECT_TRUE(run(t, {{0x02112233, 0x00000000, 0x00000010}}).vertices.empty());

    r = run(t, {{0x62FFFFFF, xy(1, 2), 0x00030004}});
    ASSERT_EQ(r.batches.size(), 1u);
    // The rectangle lies wholly outside the drawing area and is still emitted: an untextured
    // rectangle isn't culled here, and the batch's clip does the cutting.
    EXPECT_EQ(r.batches[0], (DrawBatch{0, 6, ClipRect{16, 16, 100, 100}, BlendKind::Subtract}));
    EXPECT_EQ(positions(r), (std::vector<Point2>{{1, 2}, {5, 2}, {1, 5}, {5, 2}, {5, 5}, {1, 5}}));
    EXPECT_EQ(r.vertices[0].flags, 0u);
    EXPECT_TRUE(run(t, {{0x60FFFFFF, xy(1, 2), 0x00000020}}).vertices.empty());
}

TEST(Layer2dTranslate, TexturedRectanglesAreCutAtTextureWraps) {
    struct Piece {
        std::int32_t x_left, x_right;
        std::uint32_t u_left, u_right;
    };
    Translator t = new_translator();
    auto r = run(t, {{0x64808080, xy(0, 0), uv(200, 0), 0x0001012C}});
    ASSERT_EQ(r.vertices.size(), 12u);
    // The rectangle is 300 wide and starts at u 200, so the first piece ends after 56 columns at u
    // 256 and the second covers the other 244 from u 0. An end of 256 is kept as such, since
    // wrapping it to 0 would reverse the piece.
    for (const auto& [i, p] : {std::pair{0, Piece{0, 56, 200, 256}}, std::pair{6, Piece{56, 300, 0, 244}}}) {
        EXPECT_EQ(r.vertices[i].x, p.x_left);
        EXPECT_EQ(r.vertices[i].u, p.u_left);
        EXPECT_EQ(r.vertices[i + 1].x, p.x_right);
        EXPECT_EQ(r.vertices[i + 1].u, p.u_right);
        EXPECT_EQ(r.vertices[i].flags & (CORNER_SAMPLED | PLANE_UV | AXIS_UV), 0u);
    }
    // The largest rectangle the size word allows keeps only the pieces
    // that meet the drawing area.
    run(t, {{0xE3000000 | 100 | 100 << 10}, {0xE4000000 | 399 | 199 << 10}});
    r = run(t, {{0x64808080, xy(0, 0), uv(0, 0), 0xFFFFFFFF}});
    EXPECT_EQ(r.vertices.size(), 2u * 1 * 6);  // columns 0-255 and 256-511 of rows 0-255
    // The drawing area has to be opened again, or the small rectangle at the origin below would be
    // culled.
    run(t, {{0xE3000000}, {0xE4000000 | 1023 | 511 << 10}});
    // Flips: u from u_base + 2, v from v_base + 1.
    run(t, {{0xE1003000}});
    r = run(t, {{0x64808080, xy(0, 0), uv(10, 10), 0x00040004}});
    ASSERT_EQ(r.vertices.size(), 6u);
    // Four flipped columns run from 12 down to 8, so the pixel centres fall on 11.5, 10.5, 9.5 and
    // 8.5.
    EXPECT_EQ(r.vertices[0].u, 12);
    EXPECT_EQ(r.vertices[1].u, 8);
    EXPECT_EQ(r.vertices[0].v, 11);
    EXPECT_EQ(r.vertices[2].v, 7);
    // Semi-transparent: A opaque, A blended, B opaque, B blended.
    run(t, {{0xE1000000}});
    r = run(t, {{0x7E808080, xy(0, 0), uv(0, 0)}});
    ASSERT_EQ(r.vertices.size(), 12u);
    ASSERT_EQ(r.batches.size(), 4u);
    // The blend changes after every three vertices, so no two neighbouring batches can merge. Both
    // passes of one triangle come before the next triangle.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.batches[i].count, 3u);
        EXPECT_EQ(r.batches[i].blend, i % 2 == 0 ? BlendKind::Opaque : BlendKind::Average);
    }
    EXPECT_EQ(r.vertices[0].flags & ~kPageBits, TEXTURED | TEX_OPAQUE_PASS);
}

TEST(Layer2dTranslate, LinesBecomeRunRectanglesWithoutPlanes) {
    Translator t = new_translator();
    run(t, {{0xE1000200}});
    auto r = run(t, {{0x48FFFFFF, xy(10, 5), xy(2, 5), xy(2, 8), 0x55555555}});
    // (10,5)-(2,5) is one run; (2,5)-(2,8) another.
    ASSERT_EQ(r.vertices.size(), 12u);
    // Right and bottom edges are exclusive: pixels 2 to 10 on row 5 become x 2 to 11, y 5 to 6.
    // The run starts at its smaller x although the line was drawn leftwards.
    EXPECT_EQ(positions(r), (std::vector<Point2>{{2, 5}, {11, 5}, {2, 6}, {11, 5}, {11, 6}, {2, 6},
                                                 {2, 5}, {3, 5}, {2, 9}, {3, 5}, {3, 9}, {2, 9}}));
    for (const HwVertex& v : r.vertices) {
        // Unlike a flat polygon, a flat line does carry DITHER when dithering is on.
        EXPECT_EQ(v.flags, DITHER);
        EXPECT_EQ(v.planes, (std::array<std::uint32_t, 16>{}));
    }
    // A shaded line from red 0 to red 255 over five pixels: five runs.
    r = run(t, {{0x50000000, xy(0, 0), 0x0000FF, xy(4, 0)}});
    ASSERT_EQ(r.vertices.size(), 30u);
    // Each step adds 63.75, and the results are rounded to the nearest whole: 63.75 to 64, 127.5
    // to 128, 191.25 to 191.
    const std::uint8_t reds[] = {0, 64, 128, 191, 255};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(r.vertices[i * 6].colour[0], reds[i]);
}

TEST(Layer2dTranslate, AFrameWithinTheRoomNeverMovesTheLists) {
    // 200 semi-transparent quads: 2400 vertices in 800 batches.
    Translator t = new_translator();
    // The addresses are taken before the first call. If either list grew past its reserved room it
    // would move, and the comparisons below would fail.
    const HwVertex* vertices = t.vertices.data();
    const DrawBatch* batches = t.batches.data();
    std::vector<Gp0Packet> packets;
    for (int i = 0; i < 200; ++i) {
        const std::int32_t x = i % 300;
        packets.push_back(make_packet(std::vector<std::uint32_t>{
            0x2E808080 | static_cast<std::uint32_t>(i & 1) << 24, xy(x, 0), uv(0, 0), xy(x + 16, 0),
            uv(16, 0, static_cast<std::uint32_t>(i % 4) << 5), xy(x, 16), uv(0, 16), xy(x + 16, 16), uv(16, 16)}));
    }
    for (int round = 0; round < 3; ++round) {
        const auto r = translate_packets(t, packets);
        EXPECT_EQ(r.vertices.size(), 200u * 12);
        EXPECT_EQ(r.batches.size(), 200u * 4);
        EXPECT_EQ(r.vertices.data(), vertices);
        EXPECT_EQ(r.batches.data(), batches);
    }
}


TEST(Layer2dTranslate, StateCarriesAcrossCallsAndIsSeededByStateWords) {
    Translator t = new_translator();
    EXPECT_EQ(t.vertices.capacity(), kVertexRoom);
    EXPECT_EQ(t.batches.capacity(), kBatchRoom);
    set_scale(t, 0);
    // A scale of 0 is raised to 1.
    EXPECT_EQ(t.scale, 1u);
    set_scale(t, 4);
    EXPECT_EQ(t.scale, 4u);
    // The zero words in the list are skipped, so entries without a state command leave the state
    // as it was.
    apply_state_words(t, {0xE1000200, 0, 0xE3000000 | 8 | 9 << 10, 0xE4000000 | 200 | 100 << 10, 0xE5000000 | 5 | 6 << 11, 0});
    EXPECT_EQ(t.state.dither, 1);
    // Only E1 to E6 words count: a drawing command among them draws nothing.
    apply_state_words(t, {0x28FFFFFF, 0, 0, 0, 0, 0});
    EXPECT_EQ(t.state.offset_x, 5);
    auto r = run(t, {{0x20FFFFFF, xy(0, 0), xy(10, 0), xy(0, 10)}});
    ASSERT_EQ(r.vertices.size(), 3u);
    EXPECT_EQ(r.vertices[0].x, 5);
    EXPECT_EQ(r.vertices[0].y, 6);
    EXPECT_EQ(r.batches[0].clip, (ClipRect{8, 9, 200, 100}));
    // A later call starts empty and keeps the state.
    run(t, {{0xE5000000}});
    r = run(t, {{0x20FFFFFF, xy(1, 2), xy(10, 0), xy(0, 10)}});
    ASSERT_EQ(r.vertices.size(), 3u);
    EXPECT_EQ(r.vertices[0].x, 1);
    EXPECT_EQ(r.batches.size(), 1u);
    EXPECT_EQ(r.batches[0].first, 0u);
}

}  // namespace
}  // namespace tw::remaster::layer2d
