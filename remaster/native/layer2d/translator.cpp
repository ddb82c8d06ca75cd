/*
 * Turns GP0 packets into host triangles and the batches that draw them. translate_packets takes
 * the packets in order, and translate_one decodes each into the translator's scratch primitive,
 * chooses its blend and flags, and hands its corners to an emitter. The emitters read the drawing
 * area and texture window from the translator's state, run the rasteriser's set-up where plane
 * words are wanted, and append through push_vertex or push_triangle, which also keep the batches
 * in step. The polygon, sprite and axis_words fields act as hidden arguments to that path, so they
 * must be right before an emitter runs.
 */
#include "native/layer2d/translator.hpp"

#include <algorithm>
#include <limits>

#include "emulator-core/gpu/raster/triangle_setup.hpp"

namespace tw::remaster::layer2d {

namespace {

constexpr std::uint32_t kOpaqueAlpha = 0xFF000000u;

// Saturates instead of wrapping, so an edge far off screen stays on its own side: 40000 becomes
// 32767, where a bare cast would give -25536.
std::int16_t to_i16(std::int32_t v) noexcept {
    return static_cast<std::int16_t>(
        std::clamp<std::int32_t>(v, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// Splits by shifts, so the byte order in the vertex does not depend on the host: 0xFF102030 gives
// 0x30, 0x20, 0x10, 0xFF, red first.
std::array<std::uint8_t, 4> colour_bytes(std::uint32_t c) noexcept {
    return {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 24)};
}

// Lays the five planes out as step_x, step_y, base triples, so plane i starts at word 3i and the
// last base is word 14.
void copy_planes(const corvane::TriangleSetup& setup, std::array<std::uint32_t, 16>& planes) noexcept {
    for (std::size_t i = 0; i < 5; ++i) {
        planes[i * 3] = setup.planes[i].step_x;
        planes[i * 3 + 1] = setup.planes[i].step_y;
        planes[i * 3 + 2] = setup.planes[i].base;
    }
    // Word 15 belongs to no plane; clearing it keeps the result independent of what the array held
    // before.
    planes[15] = 0;
}

// Unpacks red, green and blue into separate attributes and drops the alpha byte, so colours may
// come with or without kOpaqueAlpha.
corvane::TriangleVertex triangle_vertex(std::int32_t x, std::int32_t y, std::uint32_t colour, std::uint32_t u,
                                        std::uint32_t v) noexcept {
    return {x,
            y,
            static_cast<std::int32_t>(colour & 0xFF),
            static_cast<std::int32_t>((colour >> 8) & 0xFF),
            static_cast<std::int32_t>((colour >> 16) & 0xFF),
            static_cast<std::int32_t>(u),
            static_cast<std::int32_t>(v)};
}

// The rasteriser's set-up of a temporary copy of the three vertices.
bool set_up(std::array<corvane::TriangleVertex, 3> vertices, corvane::TriangleSetup& setup) noexcept {
    // On false the emitters drop the triangle and same_planes answers that the planes differ.
    return corvane::prepare_triangle(vertices, true, setup);
}

// Tests all three edges, since two short edges can still add up to one that is too long. A
// distance equal to the limit already counts as too large: 1023 across passes, 1024 does not.
bool over_size_limit(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x2,
                     std::int32_t y2) noexcept {
    const auto far = [](std::int32_t a, std::int32_t b, std::int32_t limit) { return (a > b ? a - b : b - a) >= limit; };
    return far(x0, x1, 1024) || far(x1, x2, 1024) || far(x0, x2, 1024) || far(y0, y1, 512) || far(y1, y2, 512) ||
           far(y0, y2, 512);
}

// The size limit, then one opaque pass or, semi-transparent, an
// opaque-texel pass and a blended-texel pass.
template <typename Corner, typename Emit>
void emit_passes(const std::array<Corner, 3>& c, std::uint32_t flags, BlendKind blend, Emit emit) {
    // Checked once ahead of both passes, so a triangle is either drawn in full or leaves no
    // vertices at all.
    if (over_size_limit(c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y)) return;
    if (blend != BlendKind::Opaque) {
        // Both passes carry the same corners and differ in flag and blend. Because the blends
        // differ they can never share a batch, so each semi-transparent triangle breaks the batch
        // run.
        emit(flags | TEX_OPAQUE_PASS, BlendKind::Opaque);
        emit(flags | TEX_SEMI_PASS, blend);
    } else {
        emit(flags, BlendKind::Opaque);
    }
}

// Packs the page column into bits 0-3, the lower page row into bit 4, depth into 5-6, CLUT column
// into 7-12 and CLUT row into 13-21. The column is not masked, so tpage_x has to stay below 1024
// or it would spill into bit 4. For example, tpage_x 640 with tpage_y 256 gives 10 | 16 = 26 in
// the low five bits.
std::uint32_t page_flags(const DrawState& s, const DecodedPrimitive& p) noexcept {
    return (s.tpage_x / 64) | (s.tpage_y >= 256 ? 0x10u : 0u) | ((s.tex_depth & 3) << 5) | (((p.clut_x / 16) & 0x3F) << 7) |
           ((p.clut_y & 0x1FF) << 13);
}

std::uint32_t flat_texture_flags(const DrawState& s, const DecodedPrimitive& p) noexcept {
    std::uint32_t f = page_flags(s, p) | TEXTURED;
    // Bit 24 of the first word selects the raw texel; returning here also means a raw texture is
    // never dithered.
    if ((p.first_word >> 24) & 1) return f | RAW_TEXTURE;
    // The neutral colour 0x808080 leaves texels as they are, so dithering is skipped for it.
    if (s.dither != 0 && (p.first_word & 0xFFFFFF) != 0x808080) f |= DITHER;
    return f;
}

// Unlike the flat case there is no test for the neutral colour, because the first word says
// nothing about the colours of the other corners.
std::uint32_t shaded_texture_flags(const DrawState& s, const DecodedPrimitive& p) noexcept {
    std::uint32_t f = page_flags(s, p) | TEXTURED;
    if ((p.first_word >> 24) & 1) return f | RAW_TEXTURE;
    if (s.dither != 0) f |= DITHER;
    return f;
}

// A range test on the enumerators, so the polygon kinds must stay together between these two in
// PrimitiveKind.
bool is_polygon(PrimitiveKind k) noexcept { return k >= PrimitiveKind::MonoTriangle && k <= PrimitiveKind::ShadedTexturedQuad; }

bool is_quad(PrimitiveKind k) noexcept {
    return k == PrimitiveKind::MonoQuad || k == PrimitiveKind::TexturedQuad || k == PrimitiveKind::ShadedQuad ||
           k == PrimitiveKind::ShadedTexturedQuad;
}

// Demands that P0-P1 and P2-P3 are horizontal and P0-P2 and P1-P3 vertical. Mirrored quads pass,
// and so do quads of no width or height, which callers have to rule out themselves.
bool standard_order(const std::array<Point2, 4>& p) noexcept {
    return p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[2].x && p[1].x == p[3].x;
}

// Accepts the four corners in any order: it takes the bounding box and asks that each box corner
// be one of the points. With four points and four distinct box corners, every point must then sit
// on a corner of its own.
bool screen_aligned(const std::array<Point2, 4>& p) noexcept {
    std::int32_t left = p[0].x, right = p[0].x, top = p[0].y, bottom = p[0].y;
    for (const Point2& q : p) {
        left = std::min(left, q.x);
        right = std::max(right, q.x);
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    // In a collapsed box the corners coincide, and the test below could pass for a mere line or
    // point.
    if (left == right || top == bottom) return false;
    const auto has = [&](std::int32_t x, std::int32_t y) {
        return std::ranges::any_of(p, [&](const Point2& q) { return q.x == x && q.y == y; });
    };
    return has(left, top) && has(right, top) && has(left, bottom) && has(right, bottom);
}

// A vertex of `base` at (x, y).
void push_at(Translator& t, const HwVertex& base, std::int32_t x, std::int32_t y, BlendKind blend, const ClipRect& clip) {
    // The reference points into the vertex list and may dangle after the next append, so the
    // position is written at once.
    HwVertex& v = push_vertex(t, blend, clip, base);
    v.x = to_i16(x);
    v.y = to_i16(y);
}

// Flags, window and planes stay zero, which marks the vertex as plain untextured colour.
HwVertex coloured(std::uint32_t colour) noexcept {
    HwVertex v;
    v.colour = colour_bytes(colour);
    return v;
}

// Two triangles over the rectangle (x, y)-(x + w, y + h).
void push_rectangle(Translator& t, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::uint32_t colour,
                    BlendKind blend, const ClipRect& clip) {
    // The right and bottom edges are exclusive, and both triangles share the diagonal from top
    // right to bottom left.
    const HwVertex base = coloured(colour);
    push_at(t, base, x, y, blend, clip);
    push_at(t, base, x + w, y, blend, clip);
    push_at(t, base, x, y + h, blend, clip);
    push_at(t, base, x + w, y, blend, clip);
    push_at(t, base, x + w, y + h, blend, clip);
    push_at(t, base, x, y + h, blend, clip);
}

// The remainder in C++ takes the sign of the dividend, so 256 is added before the second one: -1
// becomes 255 and 256 becomes 0.
std::uint32_t wrap256(std::int64_t v) noexcept { return static_cast<std::uint32_t>(((v % 256) + 256) % 256); }

// Cuts the rectangle wherever u or v crosses a multiple of 256, so that within a piece the
// coordinates run straight and plain interpolation suffices. The caller guarantees a width and
// height above zero. No size limit is applied, as a piece is at most 256 by 256.
void tile_textured_rect(Translator& t, const DecodedPrimitive& p, std::uint32_t flags, BlendKind blend) {
    const std::uint32_t colour = (p.first_word & 0xFFFFFF) | kOpaqueAlpha;
    const std::int64_t x = p.vertices[0].x, y = p.vertices[0].y;
    const std::int64_t w = p.width, h = p.height;
    const std::int64_t u_base = p.coordinates[0].u, v_base = p.coordinates[0].v;
    const bool flip_x = t.state.rect_flip_x != 0, flip_y = t.state.rect_flip_y != 0;
    // Pieces wholly outside the drawing area draw nothing and are left out:
    // a rectangle's size words allow 65535 by 65535 pixels, tens of
    // thousands of pieces.
    const ClipRect clip = state_clip(t.state);
    // The piece's right and bottom are exclusive while the clip is inclusive, hence the mix of <=
    // and >. A piece that passes lies within 256 pixels of VRAM, so to_i16 never has to clamp it.
    const auto visible = [&](std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom) {
        return left <= clip.right && right > clip.left && top <= clip.bottom && bottom > clip.top;
    };
    // Each step is at least 1, because v_top is at most 255 unflipped and at least 1 flipped, so
    // the loop always ends.
    for (std::int64_t row = 0; row < h;) {
        std::int64_t v_top, piece_h, v_bottom;
        if (!flip_y) {
            v_top = wrap256(v_base + row);
            piece_h = std::min<std::int64_t>(256 - v_top, h - row);
            v_bottom = v_top + piece_h;
        } else {
            // Flipped, v falls down the piece, and the added 1 makes v_top the exclusive upper
            // bound. With v_base 0 the first piece is one row, from 1 to 0, and the next starts
            // again at 256.
            v_top = wrap256(v_base - row) + 1;
            piece_h = std::min<std::int64_t>(v_top, h - row);
            v_bottom = v_top - piece_h;
        }
        const auto y_top = static_cast<std::int32_t>(y + row), y_bottom = static_cast<std::int32_t>(y + row + piece_h);
        for (std::int64_t col = 0; col < w;) {
            std::int64_t u_left, piece_w, u_right;
            if (!flip_x) {
                // With u_base 250 and a width of 20, the first piece takes 6 columns from 250 to
                // 256 and the second takes 14 from 0 to 14.
                u_left = wrap256(u_base + col);
                piece_w = std::min<std::int64_t>(256 - u_left, w - col);
                u_right = u_left + piece_w;
            } else {
                // The horizontal flip starts one texel further on than the vertical one: with
                // u_base 0 the first piece runs from 2 to 0, two columns wide, and the next starts
                // at 256.
                u_left = wrap256(u_base + 1 - col) + 1;
                piece_w = std::min<std::int64_t>(u_left, w - col);
                u_right = u_left - piece_w;
            }
            if (!visible(x + col, y + row, x + col + piece_w, y + row + piece_h)) {
                // The column must still advance here, or the loop would never leave a hidden
                // piece.
                col += piece_w;
                continue;
            }
            const auto x_left = static_cast<std::int32_t>(x + col), x_right = static_cast<std::int32_t>(x + col + piece_w);
            const auto ul = static_cast<std::uint32_t>(u_left), ur = static_cast<std::uint32_t>(u_right);
            const auto vt = static_cast<std::uint32_t>(v_top), vb = static_cast<std::uint32_t>(v_bottom);
            const std::array<TexturedCorner, 3> a{{{x_left, y_top, ul, vt}, {x_right, y_top, ur, vt}, {x_left, y_bottom, ul, vb}}};
            const std::array<TexturedCorner, 3> b{
                {{x_right, y_top, ur, vt}, {x_right, y_bottom, ur, vb}, {x_left, y_bottom, ul, vb}}};
            if (blend != BlendKind::Opaque) {
                // Each triangle gets its opaque pass and then its blended pass, the order
                // emit_passes uses for polygons.
                emit_textured_triangle(t, a, colour, flags | TEX_OPAQUE_PASS, BlendKind::Opaque);
                emit_textured_triangle(t, a, colour, flags | TEX_SEMI_PASS, blend);
                emit_textured_triangle(t, b, colour, flags | TEX_OPAQUE_PASS, BlendKind::Opaque);
                emit_textured_triangle(t, b, colour, flags | TEX_SEMI_PASS, blend);
            } else {
                emit_textured_triangle(t, a, colour, flags, BlendKind::Opaque);
                emit_textured_triangle(t, b, colour, flags, BlendKind::Opaque);
            }
            col += piece_w;
        }
        row += piece_h;
    }
}

// The indices choose both the corners and their order, which lets one decoded quad supply its two
// triangles.
std::array<TexturedCorner, 3> textured_corners(const DecodedPrimitive& p, int a, int b, int c) noexcept {
    const auto corner = [&](int i) {
        return TexturedCorner{p.vertices[i].x, p.vertices[i].y, p.coordinates[i].u, p.coordinates[i].v};
    };
    return {corner(a), corner(b), corner(c)};
}

std::array<ShadedCorner, 3> shaded_corners(const DecodedPrimitive& p, int a, int b, int c) noexcept {
    const auto corner = [&](int i) {
        return ShadedCorner{p.vertices[i].x, p.vertices[i].y, p.colours[i] | kOpaqueAlpha};
    };
    return {corner(a), corner(b), corner(c)};
}

std::array<ShadedTexturedCorner, 3> shaded_textured_corners(const DecodedPrimitive& p, int a, int b, int c) noexcept {
    const auto corner = [&](int i) {
        return ShadedTexturedCorner{p.vertices[i].x, p.vertices[i].y, p.colours[i] | kOpaqueAlpha, p.coordinates[i].u,
                                    p.coordinates[i].v};
    };
    return {corner(a), corner(b), corner(c)};
}

// A single colour needs no plane words, so this path skips the rasteriser's set-up.
void push_mono_triangle(Translator& t, const DecodedPrimitive& p, int a, int b, int c, BlendKind blend) {
    const std::uint32_t colour = (p.first_word & 0xFFFFFF) | kOpaqueAlpha;
    const ClipRect clip = state_clip(t.state);
    const HwVertex base = coloured(colour);
    for (const int i : {a, b, c}) push_at(t, base, p.vertices[i].x, p.vertices[i].y, blend, clip);
}

void translate_one(Translator& t, const Gp0Packet& packet) {
    // Decodes into the translator's own primitive so that its point lists keep their room from
    // packet to packet.
    DecodedPrimitive& p = t.primitive;
    if (!decode_packet_into(t.state, packet, p)) return;
    // Set before anything is appended, since push_vertex and push_triangle read polygon and sprite
    // to decide on CORNER_SAMPLED.
    t.polygon = is_polygon(p.kind) ? 1 : 0;
    t.sprite = 0;
    // A quad counts as a sprite only above native scale and when it is an upright rectangle whose
    // attributes run evenly across both triangles. Its vertices then go without CORNER_SAMPLED.
    if (is_quad(p.kind) && t.scale >= 2 && screen_aligned(p.vertices)) {
        switch (p.kind) {
            case PrimitiveKind::MonoQuad:
                t.sprite = 1;
                break;
            case PrimitiveKind::TexturedQuad:
                // Standard order is enough by itself, because axis_quad_words then describes the
                // coordinates over the whole quad; otherwise both triangles must share their
                // planes.
                t.sprite = standard_order(p.vertices) || same_planes(p.vertices, nullptr, &p.coordinates) ? 1 : 0;
                break;
            case PrimitiveKind::ShadedQuad:
                t.sprite = same_planes(p.vertices, &p.colours, nullptr) ? 1 : 0;
                break;
            default:
                t.sprite = same_planes(p.vertices, &p.colours, &p.coordinates) ? 1 : 0;
                break;
        }
    }
    // Bit 25 of the first word asks for semi-transparency. The modes 0 to 3 shift up by one to
    // skip Opaque, so mode 2 becomes Subtract, which is 3.
    const BlendKind blend =
        ((p.first_word >> 25) & 1) != 0 ? static_cast<BlendKind>((t.state.semi_mode & 3) + 1) : BlendKind::Opaque;
    const std::uint32_t dither = t.state.dither != 0 ? DITHER : 0;
    const std::uint32_t first_colour = (p.first_word & 0xFFFFFF) | kOpaqueAlpha;

    switch (p.kind) {
        case PrimitiveKind::Fill:
            // A fill ignores the drawing area and the blend mode, hence the whole-VRAM clip and
            // the opaque blend.
            if (p.width > 0 && p.height > 0)
                push_rectangle(t, p.vertices[0].x, p.vertices[0].y, static_cast<std::int32_t>(p.width),
                               static_cast<std::int32_t>(p.height), (p.colours[0] & 0xFFFFFF) | kOpaqueAlpha,
                               BlendKind::Opaque, kWholeVram);
            break;
        case PrimitiveKind::MonoTriangle:
            push_mono_triangle(t, p, 0, 1, 2, blend);
            break;
        case PrimitiveKind::MonoQuad:
            // The P1, P3, P2 half goes first in every quad case. When a quad is folded its halves
            // overlap, so swapping them would change which one ends on top.
            push_mono_triangle(t, p, 1, 3, 2, blend);
            push_mono_triangle(t, p, 0, 1, 2, blend);
            break;
        case PrimitiveKind::ShadedTriangle:
            emit_shaded_triangle(t, shaded_corners(p, 0, 1, 2), dither, blend);
            break;
        case PrimitiveKind::ShadedQuad:
            emit_shaded_triangle(t, shaded_corners(p, 1, 3, 2), dither, blend);
            emit_shaded_triangle(t, shaded_corners(p, 0, 1, 2), dither, blend);
            break;
        case PrimitiveKind::TexturedTriangle:
            emit_textured_triangle_passes(t, textured_corners(p, 0, 1, 2), first_colour, flat_texture_flags(t.state, p),
                                          blend);
            break;
        case PrimitiveKind::TexturedQuad: {
            // False means the quad is too large and is dropped whole. True may still leave the
            // words absent, and the emitter then falls back to plane set-up.
            if (!axis_quad_words(p, t.axis_words)) break;
            const std::uint32_t flags = flat_texture_flags(t.state, p);
            emit_textured_triangle_passes(t, textured_corners(p, 1, 3, 2), first_colour, flags, blend);
            emit_textured_triangle_passes(t, textured_corners(p, 0, 1, 2), first_colour, flags, blend);
            // emit_textured_triangle uses these words whenever they are present, so leaving them
            // set would apply this quad's walk to the next textured primitive.
            t.axis_words = {};
            break;
        }
        case PrimitiveKind::ShadedTexturedTriangle:
            emit_shaded_textured_triangle_passes(t, shaded_textured_corners(p, 0, 1, 2), shaded_texture_flags(t.state, p),
                                                 blend);
            break;
        case PrimitiveKind::ShadedTexturedQuad: {
            const std::uint32_t flags = shaded_texture_flags(t.state, p) | (t.sprite != 0 ? PIXEL_COLOUR : 0);
            emit_shaded_textured_triangle_passes(t, shaded_textured_corners(p, 1, 3, 2), flags, blend);
            emit_shaded_textured_triangle_passes(t, shaded_textured_corners(p, 0, 1, 2), flags, blend);
            break;
        }
        case PrimitiveKind::MonoRect:
            if (p.width > 0 && p.height > 0)
                push_rectangle(t, p.vertices[0].x, p.vertices[0].y, static_cast<std::int32_t>(p.width),
                               static_cast<std::int32_t>(p.height), first_colour, blend, state_clip(t.state));
            break;
        case PrimitiveKind::TexturedRect:
            if (p.width > 0 && p.height > 0) tile_textured_rect(t, p, flat_texture_flags(t.state, p), blend);
            break;
        case PrimitiveKind::MonoLine:
            // Starting at 1 joins each point to the one before it, so n points give n - 1
            // segments, and an empty or single-point list draws nothing.
            for (std::size_t i = 1; i < p.points.size(); ++i)
                draw_line(t, p.points[i - 1].x, p.points[i - 1].y, p.first_word, p.points[i].x, p.points[i].y,
                          p.first_word, blend);
            break;
        case PrimitiveKind::ShadedLine:
            // point_colours runs parallel to points, so each segment blends between the colours of
            // its own two ends.
            for (std::size_t i = 1; i < p.points.size(); ++i)
                draw_line(t, p.points[i - 1].x, p.points[i - 1].y, p.point_colours[i - 1], p.points[i].x, p.points[i].y,
                          p.point_colours[i], blend);
            break;
    }
}

}  // namespace

Translator new_translator() {
    Translator t;
    t.vertices.reserve(kVertexRoom);
    t.batches.reserve(kBatchRoom);
    t.runs.reserve(64);
    return t;
}

// Zero is raised to 1, so the scale is never below native.
void set_scale(Translator& t, std::uint32_t n) { t.scale = n == 0 ? 1 : n; }

// The state set here outlasts translate_packets, which clears the vertex and batch lists but not
// the state.
void apply_state_words(Translator& t, const std::array<std::uint32_t, 6>& words) { apply_state_words(t.state, words); }

// Limits each edge to the last VRAM column or row, as ClipRect is inclusive. The edges are not put
// in order, so an area with left beyond right stays that way.
ClipRect state_clip(const DrawState& s) noexcept {
    return {static_cast<std::uint16_t>(std::min<std::uint32_t>(s.area_left, 1023)),
            static_cast<std::uint16_t>(std::min<std::uint32_t>(s.area_top, 511)),
            static_cast<std::uint16_t>(std::min<std::uint32_t>(s.area_right, 1023)),
            static_cast<std::uint16_t>(std::min<std::uint32_t>(s.area_bottom, 511))};
}

// Masks of 1 and 2 with offsets of 3 and 4 pack to 0x04030201; masking each field keeps it out of
// its neighbour's byte.
std::uint32_t packed_window(const DrawState& s) noexcept {
    return (s.window_mask_x & 0xFF) | (s.window_mask_y & 0xFF) << 8 | (s.window_offset_x & 0xFF) << 16 |
           (s.window_offset_y & 0xFF) << 24;
}

// Coordinates reach the shader in one of three ways: the quad's axis words if present, the
// triangle's own planes for other polygons, or just the corner u and v for rectangles, which get
// neither AXIS_UV nor PLANE_UV.
void emit_textured_triangle(Translator& t, const std::array<TexturedCorner, 3>& corners, std::uint32_t colour,
                            std::uint32_t flags, BlendKind blend) {
    const ClipRect clip = state_clip(t.state);
    HwVertex v;
    v.colour = colour_bytes(colour);
    v.tex_window = packed_window(t.state);
    if (t.axis_words.present) {
        v.planes = t.axis_words.words;
        flags |= AXIS_UV;
    } else if (t.polygon != 0) {
        corvane::TriangleSetup setup;
        // The flat colour travels in the vertex itself, so the set-up is given zero for it.
        // Returning on failure comes before any append and leaves the lists untouched.
        if (!set_up({triangle_vertex(corners[0].x, corners[0].y, 0, corners[0].u, corners[0].v),
                     triangle_vertex(corners[1].x, corners[1].y, 0, corners[1].u, corners[1].v),
                     triangle_vertex(corners[2].x, corners[2].y, 0, corners[2].u, corners[2].v)},
                    setup))
            return;
        copy_planes(setup, v.planes);
        flags |= PLANE_UV;
    }
    v.flags = flags;
    // Copies the shared fields to all three corners and may add CORNER_SAMPLED to their flags, so
    // the loop below must not write flags again.
    HwVertex* added = push_triangle(t, blend, clip, v);
    for (const TexturedCorner& c : corners) {
        added->x = to_i16(c.x);
        added->y = to_i16(c.y);
        // Sixteen bits are needed because the far edge of a rectangle piece can be 256.
        added->u = static_cast<std::uint16_t>(c.u);
        added->v = static_cast<std::uint16_t>(c.v);
        ++added;
    }
}

// Incoming flags carry at most the dither bit from translate_one; the coordinates are zero in the
// set-up, and only PLANE_RGB is raised, so their planes go unused.
void emit_shaded_triangle(Translator& t, const std::array<ShadedCorner, 3>& corners, std::uint32_t flags,
                          BlendKind blend) {
    const ClipRect clip = state_clip(t.state);
    HwVertex v;
    if (t.polygon != 0) {
        corvane::TriangleSetup setup;
        if (!set_up({triangle_vertex(corners[0].x, corners[0].y, corners[0].colour, 0, 0),
                     triangle_vertex(corners[1].x, corners[1].y, corners[1].colour, 0, 0),
                     triangle_vertex(corners[2].x, corners[2].y, corners[2].colour, 0, 0)},
                    setup))
            return;
        copy_planes(setup, v.planes);
        flags |= PLANE_RGB;
    }
    v.flags = flags;
    HwVertex* added = push_triangle(t, blend, clip, v);
    for (const ShadedCorner& c : corners) {
        added->x = to_i16(c.x);
        added->y = to_i16(c.y);
        added->colour = colour_bytes(c.colour);
        ++added;
    }
}

// Runs the set-up without asking polygon, so all its triangles carry both colour and coordinate
// planes.
void emit_shaded_textured_triangle(Translator& t, const std::array<ShadedTexturedCorner, 3>& corners,
                                   std::uint32_t flags, BlendKind blend) {
    const ClipRect clip = state_clip(t.state);
    HwVertex v;
    v.tex_window = packed_window(t.state);
    corvane::TriangleSetup setup;
    if (!set_up({triangle_vertex(corners[0].x, corners[0].y, corners[0].colour, corners[0].u, corners[0].v),
                 triangle_vertex(corners[1].x, corners[1].y, corners[1].colour, corners[1].u, corners[1].v),
                 triangle_vertex(corners[2].x, corners[2].y, corners[2].colour, corners[2].u, corners[2].v)},
                setup))
        return;
    copy_planes(setup, v.planes);
    v.flags = flags | PLANE_RGB | PLANE_UV;
    HwVertex* added = push_triangle(t, blend, clip, v);
    for (const ShadedTexturedCorner& c : corners) {
        added->x = to_i16(c.x);
        added->y = to_i16(c.y);
        added->colour = colour_bytes(c.colour);
        added->u = static_cast<std::uint16_t>(c.u);
        added->v = static_cast<std::uint16_t>(c.v);
        ++added;
    }
}

void emit_textured_triangle_passes(Translator& t, const std::array<TexturedCorner, 3>& c, std::uint32_t colour,
                                   std::uint32_t flags, BlendKind blend) {
    emit_passes(c, flags, blend, [&](std::uint32_t f, BlendKind b) { emit_textured_triangle(t, c, colour, f, b); });
}

void emit_shaded_textured_triangle_passes(Translator& t, const std::array<ShadedTexturedCorner, 3>& c,
                                          std::uint32_t flags, BlendKind blend) {
    emit_passes(c, flags, blend, [&](std::uint32_t f, BlendKind b) { emit_shaded_textured_triangle(t, c, f, b); });
}

// Clearing keeps the capacity of both lists, and the returned views point straight into them.
Translation translate_packets(Translator& t, std::span<const Gp0Packet> packets) {
    t.vertices.clear();
    t.batches.clear();
    for (const Gp0Packet& packet : packets) translate_one(t, packet);
    // Resetting both marks means an emitter called directly afterwards treats its triangles as
    // non-polygon ones.
    t.polygon = 0;
    t.sprite = 0;
    return {t.vertices, t.batches};
}

// A null pointer feeds zero for that attribute at every corner, which takes it out of the
// comparison. The planes must match exactly, with no tolerance for rounding.
bool same_planes(const std::array<Point2, 4>& quad, const std::array<std::uint32_t, 4>* colours,
                 const std::array<TexCoord, 4>* coordinates) {
    const auto vertex = [&](int i) {
        return triangle_vertex(quad[i].x, quad[i].y, colours != nullptr ? (*colours)[i] : 0,
                               coordinates != nullptr ? (*coordinates)[i].u : 0,
                               coordinates != nullptr ? (*coordinates)[i].v : 0);
    };
    corvane::TriangleSetup first, second;
    // The corner order is the one translate_one draws with, so the planes compared are those the
    // emitters would store.
    if (!set_up({vertex(1), vertex(3), vertex(2)}, first)) return false;
    if (!set_up({vertex(0), vertex(1), vertex(2)}, second)) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        const corvane::AttributePlane& a = first.planes[i];
        const corvane::AttributePlane& b = second.planes[i];
        if (a.step_x != b.step_x || a.step_y != b.step_y || a.base != b.base) return false;
    }
    return true;
}

bool axis_quad_words(const DecodedPrimitive& q, AxisQuadWords& out) {
    // Cleared first, so every early return leaves present false.
    out = {};
    const std::array<Point2, 4>& p = q.vertices;
    if (!standard_order(p)) return true;
    const std::int32_t width = std::abs(p[1].x - p[0].x);
    const std::int32_t height = std::abs(p[2].y - p[0].y);
    // Also protects the division by height in step below.
    if (width <= 0 || height <= 0) return true;
    if (height > 511 || width > 1023) return false;
    // Mirrored quads are sorted here into true screen corners. With P0 at (100, 50), P1 at (80,
    // 50) and P2 at (100, 90), left_first is false, so top left is P1, top right P0, bottom left
    // P3 and bottom right P2.
    const bool top_first = p[0].y <= p[2].y;
    const bool left_first = p[0].x <= p[1].x;
    const int top_a = top_first ? 0 : 2, top_b = top_first ? 1 : 3;
    const int bottom_a = top_first ? 2 : 0, bottom_b = top_first ? 3 : 1;
    const int tl = left_first ? top_a : top_b, tr = left_first ? top_b : top_a;
    const int bl = left_first ? bottom_a : bottom_b, br = left_first ? bottom_b : bottom_a;
    // Fixed point with 12 fraction bits, started half a texel in: 16 becomes 65536 + 2048 = 67584.
    const auto fixed = [](std::uint32_t c) { return c * 4096 + 0x800; };
    const auto step = [&](std::uint32_t from, std::uint32_t to) {
        // The change per row, divided as signed so that falling coordinates work: 0 to 31 over 32
        // rows gives 3968, and 31 to 0 gives -3968, stored in two's complement.
        return static_cast<std::uint32_t>((static_cast<std::int32_t>(to) - static_cast<std::int32_t>(from)) * 4096 / height);
    };
    const TexCoord* c = q.coordinates.data();
    out.present = true;
    // Order of the words: left, top, width, the starting u and v of the left edge and then the
    // right, and the per-row steps of the left edge and then the right. The last five are unused
    // and zero.
    out.words = {static_cast<std::uint32_t>(std::min(p[0].x, p[1].x)),
                 static_cast<std::uint32_t>(std::min(p[0].y, p[2].y)),
                 static_cast<std::uint32_t>(width),
                 fixed(c[tl].u),
                 fixed(c[tl].v),
                 fixed(c[tr].u),
                 fixed(c[tr].v),
                 step(c[tl].u, c[bl].u),
                 step(c[tl].v, c[bl].v),
                 step(c[tr].u, c[br].u),
                 step(c[tr].v, c[br].v),
                 0,
                 0,
                 0,
                 0,
                 0};
    return true;
}

}  // namespace tw::remaster::layer2d
