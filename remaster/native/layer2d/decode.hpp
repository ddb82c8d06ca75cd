#pragma once
// GP0 packets as the 2D layer reads them: the drawing state that follows
// the GPU's own (E1 to E6 and the page words of textured polygons), and
// the decoding of one drawing command into one primitive of thirteen kinds.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"

namespace tw::remaster::layer2d {

// One recorded GP0 command of a frame.
struct Gp0Packet {
    corvane::Gp0Words words;
    std::uint32_t sequence = 0;  // the recorder's running number; not read here
    std::uint8_t command = 0;    // the top byte of the first word
};

// A packet of the given words, its command byte from the first word.
[[nodiscard]] Gp0Packet make_packet(std::span<const std::uint32_t> words, std::uint32_t sequence = 0);

// The GPU's drawing state as the 2D layer follows it.
struct DrawState {
    std::uint32_t semi_mode = 0;  // 0 average, 1 add, 2 subtract, 3 add-quarter
    std::uint32_t area_left = 0;
    std::uint32_t area_top = 0;
    std::uint32_t area_right = 1023;  // inclusive
    std::uint32_t area_bottom = 511;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
    std::uint32_t tpage_x = 0;  // 0, 64 ... 960
    std::uint32_t tpage_y = 0;  // 0 or 256
    std::uint32_t tex_depth = 0;  // 0 4-bit, 1 8-bit, 2 15-bit
    std::uint32_t window_mask_x = 0;  // each a 5-bit field times 8
    std::uint32_t window_mask_y = 0;
    std::uint32_t window_offset_x = 0;
    std::uint32_t window_offset_y = 0;
    std::uint8_t set_mask = 0;
    std::uint8_t check_mask = 0;
    std::uint8_t dither = 0;
    std::uint8_t rect_flip_x = 0;
    std::uint8_t rect_flip_y = 0;

    friend bool operator==(const DrawState&, const DrawState&) = default;
};

enum class PrimitiveKind : std::uint8_t {
    Fill,
    MonoTriangle,
    MonoQuad,
    TexturedTriangle,
    TexturedQuad,
    ShadedTriangle,
    ShadedQuad,
    ShadedTexturedTriangle,
    ShadedTexturedQuad,
    MonoRect,
    TexturedRect,
    MonoLine,
    ShadedLine,
};

struct Point2 {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const Point2&, const Point2&) = default;
};

struct TexCoord {
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    friend bool operator==(const TexCoord&, const TexCoord&) = default;
};

// One drawing command. Triangles and quads use vertices, colours and (when
// textured) coordinates and the CLUT; rectangles and fills the first vertex
// as their position, colours[0], width and height (and coordinates[0]);
// lines the point lists.
struct DecodedPrimitive {
    PrimitiveKind kind = PrimitiveKind::Fill;
    std::uint32_t first_word = 0;
    std::uint32_t vertex_count = 0;  // 3 or 4 for polygons, 1 for rectangles and fills
    std::array<Point2, 4> vertices{};
    std::array<std::uint32_t, 4> colours{};  // 24-bit, red in the low byte
    std::array<TexCoord, 4> coordinates{};
    std::uint32_t clut_x = 0;  // pixels, a multiple of 16
    std::uint32_t clut_y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<Point2> points;              // lines; room for two from the start
    std::vector<std::uint32_t> point_colours;  // shaded lines, one per point

    DecodedPrimitive() {
        points.reserve(2);
        point_colours.reserve(2);
    }
};

// An 11-bit two's-complement number from the low 11 bits of `bits`.
[[nodiscard]] constexpr std::int32_t sign_extend_11(std::uint32_t bits) noexcept {
    return static_cast<std::int32_t>((bits & 0x7FF) ^ 0x400) - 0x400;
}

// Decodes one packet into `out`, changing `state` on the way; false when
// nothing is drawn. `out`'s point lists keep their room from call to call.
bool decode_packet_into(DrawState& state, const Gp0Packet& packet, DecodedPrimitive& out);
// The same into a new primitive, or nothing.
[[nodiscard]] std::optional<DecodedPrimitive> decode_packet(DrawState& state, const Gp0Packet& packet);

// Seeds `state` from the frame's six state words: each is decoded as a
// one-word packet and only its effect on the state kept.
void apply_state_words(DrawState& state, const std::array<std::uint32_t, 6>& words);

}  // namespace tw::remaster::layer2d
