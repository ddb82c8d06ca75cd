/*
 * Turns GP0 command packets into primitives, carrying the GPU's drawing state from one packet to
 * the next. decode_packet_into branches on the command byte: a state command updates the DrawState
 * and yields no primitive, while a drawing command checks its length, resets the output and fills
 * it. Packets must be decoded in drawing order, because polygon, line and rectangle positions take
 * the offset in force at that moment and textured polygons change the texture page for what
 * follows. The output is written only once the length check has passed, so a false return leaves
 * the caller's primitive as it was.
 */
#include "native/layer2d/decode.hpp"

namespace tw::remaster::layer2d {

namespace {

constexpr std::uint32_t kColourMask = 0xFFFFFF;

// Tests the top four bits of each half and ignores the rest, so 0x50005000 and 0x55555555 both end
// a line.
bool is_terminator(std::uint32_t word) noexcept { return (word & 0xF000F000u) == 0x50005000u; }

// X is in the low half and Y in the high half, each 11 bits signed. The drawing offset is added
// here, so the stored vertices are already in VRAM coordinates.
Point2 vertex_at(const DrawState& state, std::uint32_t word) noexcept {
    return {sign_extend_11(word) + state.offset_x, sign_extend_11(word >> 16) + state.offset_y};
}

TexCoord coordinate_at(std::uint32_t word) noexcept { return {word & 0xFF, (word >> 8) & 0xFF}; }

// The palette sits in the high half of the first coordinate word: X in steps of 16, Y in single
// lines. A half of 0x7801 gives X 16 and Y 480.
void read_clut(DecodedPrimitive& out, std::uint32_t word) noexcept {
    out.clut_x = ((word >> 16) & 0x3F) * 16;
    out.clut_y = (word >> 22) & 0x1FF;
}

// The page word's bits 16-24 (textured polygons).
void apply_page_word(DrawState& state, std::uint32_t word) noexcept {
    // The fields are those of command 0xE1 moved up 16 bits. Dither and the rectangle flips are
    // not in this word and keep their values.
    state.tpage_x = ((word >> 16) & 0xF) * 64;
    state.tpage_y = ((word >> 20) & 1) * 256;
    state.semi_mode = (word >> 21) & 3;
    state.tex_depth = (word >> 23) & 3;
}

void apply_state_command(DrawState& state, std::uint8_t command, std::uint32_t w) noexcept {
    switch (command) {
        case 0xE1:
            // A word of 0xE100010F selects page X 15 x 64 = 960, page Y 0, blend mode 0 and depth
            // code 2.
            state.tpage_x = (w & 0xF) * 64;
            state.tpage_y = ((w >> 4) & 1) * 256;
            state.semi_mode = (w >> 5) & 3;
            state.tex_depth = (w >> 7) & 3;
            state.dither = static_cast<std::uint8_t>((w >> 9) & 1);
            state.rect_flip_x = static_cast<std::uint8_t>((w >> 12) & 1);
            state.rect_flip_y = static_cast<std::uint8_t>((w >> 13) & 1);
            break;
        case 0xE2:
            // Window masks and offsets come in units of 8 texels and are stored in texels.
            state.window_mask_x = (w & 0x1F) * 8;
            state.window_mask_y = ((w >> 5) & 0x1F) * 8;
            state.window_offset_x = ((w >> 10) & 0x1F) * 8;
            state.window_offset_y = ((w >> 15) & 0x1F) * 8;
            break;
        case 0xE3:
            state.area_left = w & 0x3FF;
            state.area_top = (w >> 10) & 0x1FF;
            break;
        case 0xE4:
            state.area_right = w & 0x3FF;
            state.area_bottom = (w >> 10) & 0x1FF;
            break;
        case 0xE5:
            state.offset_x = sign_extend_11(w);
            // Y starts at bit 11 here, directly above X, unlike a vertex word where it starts at
            // bit 16.
            state.offset_y = sign_extend_11(w >> 11);
            break;
        case 0xE6:
            state.set_mask = static_cast<std::uint8_t>(w & 1);
            state.check_mask = static_cast<std::uint8_t>((w >> 1) & 1);
            break;
        default:
            break;
    }
}

// Clears every field a previous primitive may have filled, so one output can be reused across
// packets. It has to run before the palette and vertices are written, since it zeroes them.
void start(DecodedPrimitive& out, PrimitiveKind kind, std::uint32_t first, std::uint32_t vertex_count) {
    out.kind = kind;
    out.first_word = first;
    out.vertex_count = vertex_count;
    out.vertices = {};
    out.colours = {};
    out.coordinates = {};
    out.clut_x = 0;
    out.clut_y = 0;
    out.width = 0;
    out.height = 0;
    out.points.clear();
    out.point_colours.clear();
}

// Flat polygons: first word, then per vertex a position word and, when
// textured, a coordinate word.
bool decode_flat(DrawState& state, std::span<const std::uint32_t> w, DecodedPrimitive& out, PrimitiveKind kind,
                 std::uint32_t n, bool textured) {
    const std::size_t stride = textured ? 2 : 1;
    // A textured quad needs 1 + 2 x 4 = 9 words. Checking before the page word is applied keeps a
    // short packet from changing the state.
    if (w.size() < 1 + stride * n) return false;
    // Word 4 is the second vertex's coordinate word, whose high half carries the page; the first
    // vertex's, word 2, carries the palette.
    if (textured) apply_page_word(state, w[4]);
    start(out, kind, w[0], n);
    for (std::uint32_t i = 0; i < n; ++i) {
        out.vertices[i] = vertex_at(state, w[1 + stride * i]);
        out.colours[i] = w[0] & kColourMask;
        if (textured) out.coordinates[i] = coordinate_at(w[2 + stride * i]);
    }
    if (textured) read_clut(out, w[2]);
    return true;
}

// Shaded polygons: per vertex a colour word (the first with the command),
// a position word and, when textured, a coordinate word.
bool decode_shaded(DrawState& state, std::span<const std::uint32_t> w, DecodedPrimitive& out, PrimitiveKind kind,
                   std::uint32_t n, bool textured) {
    const std::size_t stride = textured ? 3 : 2;
    // The command shares its word with the first colour, so no extra word is counted: a textured
    // shaded quad takes 3 x 4 = 12.
    if (w.size() < stride * n) return false;
    // With three words per vertex the second coordinate word is at 3 + 2 = 5.
    if (textured) apply_page_word(state, w[5]);
    start(out, kind, w[0], n);
    for (std::uint32_t i = 0; i < n; ++i) {
        out.colours[i] = w[stride * i] & kColourMask;
        out.vertices[i] = vertex_at(state, w[stride * i + 1]);
        if (textured) out.coordinates[i] = coordinate_at(w[stride * i + 2]);
    }
    if (textured) read_clut(out, w[2]);
    return true;
}

bool decode_rect(const DrawState& state, std::span<const std::uint32_t> w, DecodedPrimitive& out,
                 std::uint8_t command) {
    const bool textured = (command & 0x04) != 0;
    const std::uint32_t size_code = (command >> 3) & 3;  // 0 variable, 1 one, 2 eight, 3 sixteen
    // 0x64 is textured with a variable size and needs 4 words; 0x7C is textured with size code 3,
    // needs 3 and draws 16 by 16.
    const std::size_t needed = (textured ? 3u : 2u) + (size_code == 0 ? 1u : 0u);
    if (w.size() < needed) return false;
    start(out, textured ? PrimitiveKind::TexturedRect : PrimitiveKind::MonoRect, w[0], 1);
    out.vertices[0] = vertex_at(state, w[1]);
    out.colours[0] = w[0] & kColourMask;
    if (textured) {
        out.coordinates[0] = coordinate_at(w[2]);
        read_clut(out, w[2]);
    }
    static constexpr std::uint32_t kFixed[4] = {0, 1, 8, 16};
    if (size_code == 0) {
        const std::uint32_t size = w[textured ? 3 : 2];
        // Width is the low half and height the high half, both kept at their full 16 bits.
        out.width = size & 0xFFFF;
        out.height = size >> 16;
    } else {
        out.width = kFixed[size_code];
        out.height = kFixed[size_code];
    }
    return true;
}

bool decode_mono_line(const DrawState& state, std::span<const std::uint32_t> w, DecodedPrimitive& out) {
    if (w.size() < 3) return false;
    // Lines leave vertex_count at 0 and keep their points in the growing list.
    start(out, PrimitiveKind::MonoLine, w[0], 0);
    out.colours[0] = w[0] & kColourMask;
    out.points.push_back(vertex_at(state, w[1]));
    out.points.push_back(vertex_at(state, w[2]));
    // The first two points are taken without a terminator test, as a line needs both. Without a
    // terminator the line ends with the packet.
    for (std::size_t i = 3; i < w.size() && !is_terminator(w[i]); ++i) out.points.push_back(vertex_at(state, w[i]));
    return true;
}

bool decode_shaded_line(const DrawState& state, std::span<const std::uint32_t> w, DecodedPrimitive& out) {
    if (w.size() < 4) return false;
    start(out, PrimitiveKind::ShadedLine, w[0], 0);
    out.colours[0] = w[0] & kColourMask;
    out.point_colours.push_back(w[0] & kColourMask);
    out.points.push_back(vertex_at(state, w[1]));
    out.point_colours.push_back(w[2] & kColourMask);
    out.points.push_back(vertex_at(state, w[3]));
    // Colour and position advance as a pair, so the two lists stay the same length; a colour left
    // without a position at the end is dropped.
    for (std::size_t i = 4; i + 1 < w.size(); i += 2) {
        if (is_terminator(w[i]) || is_terminator(w[i + 1])) break;
        out.point_colours.push_back(w[i] & kColourMask);
        out.points.push_back(vertex_at(state, w[i + 1]));
    }
    return true;
}

}  // namespace

// The top byte of the first word is the command. An empty packet gets command 0 and is turned away
// by the decoder.
Gp0Packet make_packet(std::span<const std::uint32_t> words, std::uint32_t sequence) {
    Gp0Packet p;
    p.words = corvane::gp0_words_copy(words);
    p.sequence = sequence;
    p.command = words.empty() ? 0 : static_cast<std::uint8_t>(words[0] >> 24);
    return p;
}

// False covers a state command that was applied as well as an empty, short or unhandled packet, so
// it does not mean that the state is unchanged.
bool decode_packet_into(DrawState& state, const Gp0Packet& packet, DecodedPrimitive& out) {
    const std::span<const std::uint32_t> w = corvane::gp0_words_slice(packet.words);
    if (w.empty()) return false;
    const std::uint8_t c = packet.command;
    if (c >= 0xE1 && c <= 0xE6) {
        apply_state_command(state, c, w[0]);
        return false;
    }
    if (c == 0x02) {
        if (w.size() < 3) return false;
        start(out, PrimitiveKind::Fill, w[0], 1);
        out.colours[0] = w[0] & kColourMask;
        // Fills ignore the drawing offset. X is cut down to a multiple of 16.
        out.vertices[0] = {static_cast<std::int32_t>(w[1] & 0x3F0), static_cast<std::int32_t>((w[1] >> 16) & 0x1FF)};
        // Width is rounded up to a multiple of 16: 1 becomes 16, and 0x3F1 becomes 1024.
        out.width = ((w[2] & 0x3FF) + 15) & ~15u;
        out.height = (w[2] >> 16) & 0x1FF;
        return true;
    }
    if (c >= 0x20 && c <= 0x3F) {
        // Three command bits choose among the eight polygon kinds: 0x2C is a flat textured quad,
        // 0x34 a shaded textured triangle.
        const bool shaded = (c & 0x10) != 0;
        const bool quad = (c & 0x08) != 0;
        const bool textured = (c & 0x04) != 0;
        const std::uint32_t n = quad ? 4 : 3;
        PrimitiveKind kind;
        if (shaded)
            kind = textured ? (quad ? PrimitiveKind::ShadedTexturedQuad : PrimitiveKind::ShadedTexturedTriangle)
                            : (quad ? PrimitiveKind::ShadedQuad : PrimitiveKind::ShadedTriangle);
        else
            kind = textured ? (quad ? PrimitiveKind::TexturedQuad : PrimitiveKind::TexturedTriangle)
                            : (quad ? PrimitiveKind::MonoQuad : PrimitiveKind::MonoTriangle);
        return shaded ? decode_shaded(state, w, out, kind, n, textured) : decode_flat(state, w, out, kind, n, textured);
    }
    if (c >= 0x40 && c <= 0x4F) return decode_mono_line(state, w, out);
    if (c >= 0x50 && c <= 0x5F) return decode_shaded_line(state, w, out);
    // Every rectangle command, the fixed sizes' semi-transparent and raw
    // forms included: the GPU draws them all.
    if (c >= 0x60 && c <= 0x7F) return decode_rect(state, w, out, c);
    return false;
}

// Gives no value for a state command too, though the state has then been updated.
std::optional<DecodedPrimitive> decode_packet(DrawState& state, const Gp0Packet& packet) {
    DecodedPrimitive out;
    if (!decode_packet_into(state, packet, out)) return std::nullopt;
    return out;
}

// Each word goes through the decoder as a packet of its own, in array order, so a later word for
// the same register wins. The shortest drawing command needs two words, so nothing can be drawn
// from here.
void apply_state_words(DrawState& state, const std::array<std::uint32_t, 6>& words) {
    DecodedPrimitive dropped;
    for (const std::uint32_t w : words) {
        const Gp0Packet p = make_packet(std::span<const std::uint32_t>(&w, 1));
        (void)decode_packet_into(state, p, dropped);
    }
}

}  // namespace tw::remaster::layer2d
