// GP0 polygons 0x30-0x3F, the four triangle drawers, the palette cache and
// the textured-triangle dispatcher.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "emulator-core/gpu/raster/draw_state.hpp"
#include "emulator-core/gpu/raster/queued_draws.hpp"
#include "emulator-core/gpu/raster/raster.hpp"
#include "emulator-core/gpu/span/general_fill.hpp"
#include "emulator-core/gpu/span/textured_spans.hpp"
#include "emulator-core/gpu/span/untextured_spans.hpp"

namespace corvane {
namespace {

using raster_detail::depth;
using raster_detail::neutral;
using raster_detail::span_clip;
using raster_detail::texture_params;
using raster_detail::textures_disabled;
using raster_detail::write_control;

constexpr std::uint32_t kSemiTransparentBit = 1u << 25;
constexpr std::uint32_t kRawTextureBit = 1u << 24;

// The set-up's vertices from positions, colours and texture coordinates
// (0 where the primitive has none), each vertex written whole and the three
// spelled out: zero-filling the array and then looping over it cost a
// tenth of a small triangle's drawing. With SSE2 the bytes are widened in
// vector registers.
constexpr std::array<std::uint32_t, 3> kNoColours{};
constexpr std::array<TexCoord, 3> kNoTexcoords{};

#if defined(__SSE2__)
static_assert(sizeof(ScreenPoint) == 8 && sizeof(TriangleVertex) == 28 && offsetof(TriangleVertex, r) == 8 &&
              offsetof(TriangleVertex, u) == 20 && offsetof(TriangleVertex, v) == 24);
// Position, then the colour's bytes with u above them widened into r, g,
// b, u, then v: three stores, the middle one exactly the 16 bytes the
// set-up loads as (r, g, b, u), so that load is forwarded from it (a store
// of u and v over its top lane would make the load wait for both stores to
// reach the cache).
inline void write_vertex(TriangleVertex& out, const ScreenPoint& p, std::uint32_t c, TexCoord t) noexcept {
    const __m128i zero = _mm_setzero_si128();
    const std::uint32_t rgbu = (c & 0xFFFFFF) | static_cast<std::uint32_t>(t.u) << 24;
    const __m128i lanes =
        _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(rgbu)), zero), zero);
    const std::int32_t v = t.v;
    auto* o = reinterpret_cast<unsigned char*>(&out);
    std::memcpy(o, &p, sizeof p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + offsetof(TriangleVertex, r)), lanes);
    std::memcpy(o + offsetof(TriangleVertex, v), &v, sizeof v);
}
#else
inline void write_vertex(TriangleVertex& out, const ScreenPoint& p, std::uint32_t c, TexCoord t) noexcept {
    out = TriangleVertex{p.x,
                         p.y,
                         static_cast<std::int32_t>(c & 0xFF),
                         static_cast<std::int32_t>((c >> 8) & 0xFF),
                         static_cast<std::int32_t>((c >> 16) & 0xFF),
                         t.u,
                         t.v};
}
#endif
inline std::array<TriangleVertex, 3> vertices(const std::array<ScreenPoint, 3>& p,
                                              const std::array<std::uint32_t, 3>& c = kNoColours,
                                              const std::array<TexCoord, 3>& t = kNoTexcoords) noexcept {
    std::array<TriangleVertex, 3> v;
    write_vertex(v[0], p[0], c[0], t[0]);
    write_vertex(v[1], p[1], c[1], t[1]);
    write_vertex(v[2], p[2], c[2], t[2]);
    return v;
}

inline BoundingBox bounding_box(const std::array<ScreenPoint, 3>& p) noexcept {
    return BoundingBox{unpredictable_min(p[0].x, unpredictable_min(p[1].x, p[2].x)), unpredictable_min(p[0].y, unpredictable_min(p[1].y, p[2].y)),
                       unpredictable_max(p[0].x, unpredictable_max(p[1].x, p[2].x)), unpredictable_max(p[0].y, unpredictable_max(p[1].y, p[2].y))};
}

// Edges of 1024 or more columns or 512 or more rows are not drawn: the
// widest pair of vertices is the box's extent.
bool oversized(const BoundingBox& b) noexcept {
    return std::int64_t{b.max_x} - b.min_x >= 1024 || std::int64_t{b.max_y} - b.min_y >= 512;
}

void wireframe_edges(Gpu& gpu, const std::array<ScreenPoint, 3>& p, std::uint16_t colour, BlendMode blend) {
    for (std::size_t i = 0; i < 3; ++i) {
        const ScreenPoint& a = p[i];
        const ScreenPoint& b = p[(i + 1) % 3];
        draw_line(gpu, a.x, a.y, b.x, b.y, colour, blend);
    }
}
void wireframe_shaded_edges(Gpu& gpu, const std::array<ScreenPoint, 3>& p, const std::array<std::uint32_t, 3>& c,
                            BlendMode blend) {
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t j = (i + 1) % 3;
        draw_shaded_line(gpu, p[i].x, p[i].y, p[j].x, p[j].y, c[i], c[j], blend);
    }
}

std::uint32_t colour24(std::uint32_t w) noexcept { return w & 0xFFFFFF; }

FillRect box_area(const BoundingBox& b) noexcept { return FillRect{b.min_x, b.min_y, b.max_x, b.max_y}; }

// The box of a textured triangle that may be drawn, its palette loaded;
// false when it is oversized or textures are disabled.
bool textured_box(Gpu& gpu, const std::array<ScreenPoint, 3>& positions, std::uint16_t clut, BoundingBox& box) {
    box = bounding_box(positions);
    if (oversized(box)) {
        return false;
    }
    raster_detail::refresh_palette_cache(gpu, clut);
    return !textures_disabled(gpu);
}

// Whether a textured triangle's box, widened by one pixel, cannot meet the
// texture page (nor the part of a page that continues at column 0): then a
// specialised filler may draw it.
inline bool apart_from_page(const Gpu& gpu, const BoundingBox& box, const SpanClip& clip) noexcept {
    const std::int32_t left = std::max(box.min_x - 1, clip.left);
    const std::int32_t right = std::min(clip.right, box.max_x + 1);
    const std::int32_t top = std::max(box.min_y - 1, clip.top);
    const std::int32_t bottom = std::min(clip.bottom, box.max_y + 1);
    return !raster_detail::meets_texture_page(gpu, left, top, right, bottom);  // (clip.right is never negative)
}

// Draws a textured triangle: queued when it may be (its set-up then made by
// the workers that draw it), else set up here and filled by a specialised
// filler when apart from its page and the owner buffer is off, or by the
// per-pixel filler. Inline in the two drawers below, which pass their
// shading as a constant.
[[gnu::always_inline]] inline void draw_textured(Gpu& gpu, std::array<TriangleVertex, 3>& v, const BoundingBox& box,
                                                 ShadeMode shade, bool dither, const SpanColour& paint) {
    const SpanClip clip = span_clip(gpu);
    const TextureParams texture = texture_params(gpu);
    const TextureDepth d = depth(gpu);
    const bool apart = apart_from_page(gpu, box, clip);
    const bool rmw = gpu.mask_check || paint.semi_transparent != 0;
    if (apart && queue_draws(gpu) &&
        queue_textured_triangle(gpu, native_textured_spans_member(d, shade, dither, rmw), v, box_area(box), clip,
                                texture, paint)) {
        return;
    }
    TriangleSetup setup;
    if (!prepare_bounded_triangle(v, true, setup)) {
        return;
    }
    gpu_finish_drawing(gpu);
    if (!apart || gpu.pixel_owner) {
        fill_textured_triangle_general(gpu.vram.get(), gpu.clut_cache.data(), write_control(gpu), setup, clip, texture,
                                       d, shade, dither, paint);
        return;
    }
    native_textured_spans_member(d, shade, dither, rmw)(gpu.vram.get(), gpu.clut_cache.data(), setup, clip, texture,
                                                        paint, set_mask_word(gpu), gpu.mask_check);
}

}  // namespace

// ---- command entries ---------------------------------------------------------

void gp0_shaded_triangle(Gpu& gpu, std::span<const std::uint32_t> w) {
    draw_shaded_triangle(gpu, {command_vertex(gpu, w[1]), command_vertex(gpu, w[3]), command_vertex(gpu, w[5])},
                         {colour24(w[0]), colour24(w[2]), colour24(w[4])}, command_blend(gpu, w[0]));
}

void gp0_shaded_quad(Gpu& gpu, std::span<const std::uint32_t> w) {
    const std::array<ScreenPoint, 4> p{command_vertex(gpu, w[1]), command_vertex(gpu, w[3]), command_vertex(gpu, w[5]),
                                       command_vertex(gpu, w[7])};
    const std::array<std::uint32_t, 4> c{colour24(w[0]), colour24(w[2]), colour24(w[4]), colour24(w[6])};
    const BlendMode blend = command_blend(gpu, w[0]);
    draw_shaded_triangle(gpu, {p[1], p[3], p[2]}, {c[1], c[3], c[2]}, blend);
    draw_shaded_triangle(gpu, {p[0], p[1], p[2]}, {c[0], c[1], c[2]}, blend);
}

void gp0_shaded_textured_triangle(Gpu& gpu, std::span<const std::uint32_t> w) {
    apply_texture_page(gpu, static_cast<std::uint16_t>(w[5] >> 16));
    draw_shaded_textured_triangle(
        gpu, {command_vertex(gpu, w[1]), command_vertex(gpu, w[4]), command_vertex(gpu, w[7])},
        {command_texcoord(w[2]), command_texcoord(w[5]), command_texcoord(w[8])},
        {colour24(w[0]), colour24(w[3]), colour24(w[6])},
        static_cast<std::uint16_t>(w[2] >> 16), (w[0] & kSemiTransparentBit) != 0, (w[0] & kRawTextureBit) != 0);
}

void gp0_shaded_textured_quad(Gpu& gpu, std::span<const std::uint32_t> w) {
    apply_texture_page(gpu, static_cast<std::uint16_t>(w[5] >> 16));
    const std::array<ScreenPoint, 4> p{command_vertex(gpu, w[1]), command_vertex(gpu, w[4]), command_vertex(gpu, w[7]),
                                       command_vertex(gpu, w[10])};
    const std::array<TexCoord, 4> t{command_texcoord(w[2]), command_texcoord(w[5]), command_texcoord(w[8]),
                                    command_texcoord(w[11])};
    const std::array<std::uint32_t, 4> c{colour24(w[0]), colour24(w[3]), colour24(w[6]), colour24(w[9])};
    const auto clut = static_cast<std::uint16_t>(w[2] >> 16);
    const bool semi = (w[0] & kSemiTransparentBit) != 0;
    const bool raw = (w[0] & kRawTextureBit) != 0;
    draw_shaded_textured_triangle(gpu, {p[1], p[3], p[2]}, {t[1], t[3], t[2]}, {c[1], c[3], c[2]}, clut, semi, raw);
    draw_shaded_textured_triangle(gpu, {p[0], p[1], p[2]}, {t[0], t[1], t[2]}, {c[0], c[1], c[2]}, clut, semi, raw);
}

// ---- triangle drawers --------------------------------------------------------

void draw_flat_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions, std::uint16_t colour, BlendMode blend) {
    if (gpu.wireframe) {
        wireframe_edges(gpu, positions, colour, blend);
        return;
    }
    const BoundingBox box = bounding_box(positions);
    if (oversized(box)) {
        return;
    }
    auto v = vertices(positions);
    const SpanClip clip = span_clip(gpu);
    if (queue_draws(gpu)) {
        queue_flat_triangle(gpu, v, box_area(box), clip, colour, blend);
        return;
    }
    TriangleSetup setup;
    if (!prepare_bounded_triangle(v, false, setup)) {
        return;
    }
    gpu_finish_drawing(gpu);
    if (gpu.pixel_owner) {
        fill_untextured_triangle_general(gpu.vram.get(), write_control(gpu), setup, clip, UntexturedShading::Flat,
                                         colour, blend);
        return;
    }
    fill_flat_triangle(gpu.vram.get(), setup, clip, colour, blend, set_mask_word(gpu), gpu.mask_check);
}

void draw_shaded_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions,
                          const std::array<std::uint32_t, 3>& colours, BlendMode blend) {
    if (gpu.wireframe) {
        wireframe_shaded_edges(gpu, positions, colours, blend);
        return;
    }
    const BoundingBox box = bounding_box(positions);
    if (oversized(box)) {
        return;
    }
    auto v = vertices(positions, colours);
    const SpanClip clip = span_clip(gpu);
    if (queue_draws(gpu)) {
        queue_gouraud_triangle(gpu, v, box_area(box), clip, blend, gpu.dither);
        return;
    }
    TriangleSetup setup;
    if (!prepare_bounded_triangle(v, true, setup)) {
        return;
    }
    gpu_finish_drawing(gpu);
    if (gpu.pixel_owner) {
        fill_untextured_triangle_general(gpu.vram.get(), write_control(gpu), setup, clip,
                                         gpu.dither ? UntexturedShading::GouraudDithered : UntexturedShading::Gouraud,
                                         0, blend);
        return;
    }
    if (gpu.dither) {
        fill_gouraud_spans_dithered(gpu.vram.get(), setup, clip, blend, set_mask_word(gpu), gpu.mask_check);
    } else {
        fill_gouraud_spans(gpu.vram.get(), setup, clip, blend, set_mask_word(gpu), gpu.mask_check);
    }
}

void draw_textured_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions,
                            const std::array<TexCoord, 3>& texcoords, std::uint16_t clut, bool semi_transparent,
                            Rgb modulation) {
    if (gpu.wireframe) {
        wireframe_edges(gpu, positions, pack15(modulation.red, modulation.green, modulation.blue), BlendMode::Opaque);
        return;
    }
    BoundingBox box;
    if (!textured_box(gpu, positions, clut, box)) {
        return;
    }
    auto v = vertices(positions, kNoColours, texcoords);
    const SpanColour paint{modulation.red, modulation.green, modulation.blue, gpu.semi_transparency,
                           static_cast<std::uint8_t>(semi_transparent)};
    const bool raw = neutral(modulation);
    draw_textured(gpu, v, box, raw ? ShadeMode::Raw : ShadeMode::Flat, gpu.dither && !raw, paint);
}

void draw_shaded_textured_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions,
                                   const std::array<TexCoord, 3>& texcoords,
                                   const std::array<std::uint32_t, 3>& colours, std::uint16_t clut,
                                   bool semi_transparent, bool raw_texture) {
    if (gpu.wireframe) {
        wireframe_shaded_edges(gpu, positions, colours, BlendMode::Opaque);
        return;
    }
    BoundingBox box;
    if (!textured_box(gpu, positions, clut, box)) {
        return;
    }
    auto v = vertices(positions, colours, texcoords);
    const SpanColour paint{128, 128, 128, gpu.semi_transparency, static_cast<std::uint8_t>(semi_transparent)};
    draw_textured(gpu, v, box, raw_texture ? ShadeMode::Raw : ShadeMode::Gouraud, gpu.dither && !raw_texture, paint);
}

void load_palette_cache(Gpu& gpu, std::uint16_t clut) {
    const TextureDepth d = depth(gpu);
    if (d == TextureDepth::Direct15) {
        return;
    }
    const std::uint32_t row = ((clut >> 6) & 0x1FFu) * kVramWidth;
    const std::uint32_t x = (clut & 0x3Fu) * 16;
    // The palette's row as queued draws may have left it.
    const auto y = static_cast<std::int32_t>((clut >> 6) & 0x1FFu);
    settle_area_for_read(gpu, d == TextureDepth::Clut8 ? FillRect{0, y, 1023, y}
                                                       : FillRect{static_cast<std::int32_t>(x), y,
                                                                    static_cast<std::int32_t>(x) + 15, y});
    const std::uint16_t* vram = gpu.vram.get();
    if (clut != gpu.clut16_id) {
        for (std::uint32_t i = 0; i < 16; ++i) {
            gpu.clut_cache[i] = vram[row + x + i];
        }
        gpu.clut16_id = clut;
    }
    if (d == TextureDepth::Clut8 && clut != gpu.clut256_id) {
        for (std::uint32_t i = 16; i < 256; ++i) {
            gpu.clut_cache[i] = vram[row + ((x + i) & (kVramWidth - 1))];
        }
        gpu.clut256_id = clut;
    }
}

}  // namespace corvane
