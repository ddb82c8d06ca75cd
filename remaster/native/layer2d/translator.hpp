#pragma once
// The 2D layer's translation: GP0 packets into host-GPU triangles whose
// vertices carry what the layer's shader needs to reproduce the software
// rasteriser (position, colour, coordinates, a flags word, the texture
// window and sixteen attribute-plane words from the rasteriser's own
// triangle set-up), grouped into batches of one blend and one clip.
//
// A translator keeps its lists' room from call to call: translating a
// frame's packets allocates nothing beyond the 4096 vertices and 1024
// batches it starts with, and its scratch lists (a polyline's points, a
// segment's runs) grow once to the longest they meet and stay.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "native/layer2d/decode.hpp"

namespace tw::remaster::layer2d {

// HwVertex::flags; bits 0-21 name the texture page, depth and CLUT.
inline constexpr std::uint32_t TEXTURED = 1u << 22;
inline constexpr std::uint32_t RAW_TEXTURE = 1u << 23;
inline constexpr std::uint32_t PIXEL_COLOUR = 1u << 24;
inline constexpr std::uint32_t TEX_OPAQUE_PASS = 1u << 25;
inline constexpr std::uint32_t TEX_SEMI_PASS = 1u << 26;
inline constexpr std::uint32_t DITHER = 1u << 27;
inline constexpr std::uint32_t CORNER_SAMPLED = 1u << 28;
inline constexpr std::uint32_t PLANE_RGB = 1u << 29;
inline constexpr std::uint32_t PLANE_UV = 1u << 30;
inline constexpr std::uint32_t AXIS_UV = 1u << 31;

struct HwVertex {
    std::int16_t x = 0;  // VRAM pixels
    std::int16_t y = 0;
    std::array<std::uint8_t, 4> colour{};  // red, green, blue, alpha (255)
    std::uint16_t u = 0;
    std::uint16_t v = 0;
    std::uint32_t flags = 0;
    std::uint32_t tex_window = 0;  // mask x, mask y, offset x, offset y: a byte each
    std::array<std::uint32_t, 16> planes{};

    friend bool operator==(const HwVertex&, const HwVertex&) = default;
};
static_assert(sizeof(HwVertex) == 84);

// Inclusive VRAM rectangle.
struct ClipRect {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t right = 1023;
    std::uint16_t bottom = 511;
    friend constexpr bool operator==(const ClipRect& a, const ClipRect& b) noexcept {
        return ((a.left ^ b.left) | (a.top ^ b.top) | (a.right ^ b.right) | (a.bottom ^ b.bottom)) == 0;
    }
};
inline constexpr ClipRect kWholeVram{0, 0, 1023, 511};

// 0 opaque, 1 average, 2 add, 3 subtract, 4 add-quarter.
enum class BlendKind : std::uint8_t { Opaque = 0, Average = 1, Add = 2, Subtract = 3, AddQuarter = 4 };

struct DrawBatch {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    ClipRect clip;
    BlendKind blend = BlendKind::Opaque;
    friend bool operator==(const DrawBatch&, const DrawBatch&) = default;
};

// The four-edge walk of a screen-aligned textured quad, in plane words.
struct AxisQuadWords {
    bool present = false;
    std::array<std::uint32_t, 16> words{};
};

// One run of line pixels of one colour: x0 = x1 or y0 = y1, inclusive.
struct LineRun {
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::array<std::uint8_t, 3> colour{};
    friend bool operator==(const LineRun&, const LineRun&) = default;
};

inline constexpr std::size_t kVertexRoom = 4096;
inline constexpr std::size_t kBatchRoom = 1024;

struct Translator {
    std::vector<HwVertex> vertices;
    std::vector<DrawBatch> batches;
    AxisQuadWords axis_words;
    DrawState state;
    std::uint32_t scale = 1;
    std::uint8_t polygon = 0;
    std::uint8_t sprite = 0;
    // Scratch kept for reuse: the primitive being translated and the runs
    // of the line segment being drawn.
    DecodedPrimitive primitive;
    std::vector<LineRun> runs;
};

[[nodiscard]] Translator new_translator();
void set_scale(Translator& t, std::uint32_t n);
void apply_state_words(Translator& t, const std::array<std::uint32_t, 6>& words);

// The drawing area as a clip rectangle.
[[nodiscard]] ClipRect state_clip(const DrawState& state) noexcept;
// The texture window packed a byte a field.
[[nodiscard]] std::uint32_t packed_window(const DrawState& state) noexcept;

struct TexturedCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t u = 0;
    std::uint32_t v = 0;
};
struct ShadedCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;  // red in the low byte
};
struct ShadedTexturedCorner {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t colour = 0;
    std::uint32_t u = 0;
    std::uint32_t v = 0;
};

// Appends one vertex (corner-sampled when a polygon that is not a sprite
// is being translated) and extends the last batch or opens one. Gives the
// stored vertex: the emitters copy one vertex of a triangle and set each
// corner's own fields in place.
// Counts `count` vertices just appended from `held` into the last batch, or
// opens one.
inline void extend_batch(Translator& t, BlendKind blend, const ClipRect& clip, std::uint32_t held,
                         std::uint32_t count) {
    if (!t.batches.empty()) {
        DrawBatch& last = t.batches.back();
        if (last.blend == blend && last.clip == clip && last.first + last.count == held) {
            last.count += count;
            return;
        }
    }
    t.batches.push_back({held, count, clip, blend});
}
inline HwVertex& push_vertex(Translator& t, BlendKind blend, const ClipRect& clip, const HwVertex& vertex) {
    const auto held = static_cast<std::uint32_t>(t.vertices.size());
    HwVertex& added = t.vertices.emplace_back(vertex);
    if (t.polygon != 0 && t.sprite == 0) added.flags |= CORNER_SAMPLED;
    extend_batch(t, blend, clip, held, 1);
    return added;
}
// The same for a triangle's three copies of `vertex` at once, counted into
// the batches as three push_vertex calls would count them; gives the first.
inline HwVertex* push_triangle(Translator& t, BlendKind blend, const ClipRect& clip, const HwVertex& vertex) {
    const auto held = static_cast<std::uint32_t>(t.vertices.size());
    t.vertices.resize(held + 3, vertex);
    HwVertex* added = t.vertices.data() + held;
    if (t.polygon != 0 && t.sprite == 0) {
        for (std::size_t k = 0; k < 3; ++k) added[k].flags |= CORNER_SAMPLED;
    }
    extend_batch(t, blend, clip, held, 3);
    return added;
}
void emit_textured_triangle(Translator& t, const std::array<TexturedCorner, 3>& corners, std::uint32_t colour,
                            std::uint32_t flags, BlendKind blend);
void emit_shaded_triangle(Translator& t, const std::array<ShadedCorner, 3>& corners, std::uint32_t flags,
                          BlendKind blend);
void emit_shaded_textured_triangle(Translator& t, const std::array<ShadedTexturedCorner, 3>& corners,
                                   std::uint32_t flags, BlendKind blend);
// The size limit (x 1024, y 512 apart) and the semi-transparency split
// into an opaque-texel pass and a blended-texel pass.
void emit_textured_triangle_passes(Translator& t, const std::array<TexturedCorner, 3>& corners, std::uint32_t colour,
                                   std::uint32_t flags, BlendKind blend);
void emit_shaded_textured_triangle_passes(Translator& t, const std::array<ShadedTexturedCorner, 3>& corners,
                                          std::uint32_t flags, BlendKind blend);

// Lines: the software rasteriser's walk collected into runs, each drawn as
// a rectangle of two triangles.
void walk_line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t colour0,
               std::uint32_t colour1, std::vector<LineRun>& runs);
void draw_line(Translator& t, std::int32_t x0, std::int32_t y0, std::uint32_t colour0, std::int32_t x1,
               std::int32_t y1, std::uint32_t colour1, BlendKind blend);

struct Translation {
    std::span<const HwVertex> vertices;
    std::span<const DrawBatch> batches;
};

// Empties the lists, translates the packets in order and gives views of
// the lists, valid until the translator is used again.
Translation translate_packets(Translator& t, std::span<const Gp0Packet> packets);

// The quad's colours and coordinates are one affine function over it: the
// triangles (P1, P3, P2) and (P0, P1, P2) both set up with the same planes.
[[nodiscard]] bool same_planes(const std::array<Point2, 4>& quad, const std::array<std::uint32_t, 4>* colours,
                               const std::array<TexCoord, 4>* coordinates);

// The axis words of a textured quad: present only for a quad in standard
// order (y0 = y1, y2 = y3, x0 = x2, x1 = x3) with a width and a height;
// false when such a quad is too large to draw (height above 511 or width
// above 1023).
[[nodiscard]] bool axis_quad_words(const DecodedPrimitive& quad, AxisQuadWords& out);

}  // namespace tw::remaster::layer2d
