#pragma once
// One pixel of every span filler: the parameter records the rasterisers
// hand down, the texel fetch, colour modulation with and without dithering,
// the four blend formulas and the mask rules. The fillers apply the same
// rules to groups of eight pixels (lane_pixel.hpp); these scalar forms are
// the per-pixel paths and the reference the group forms are tested against.

#include <algorithm>
#include <cstdint>

#include "emulator-core/gpu/gpu_types.hpp"
#include "emulator-core/gpu/vram/vram.hpp"

namespace corvane {

inline constexpr std::uint16_t kMaskBit = 0x8000;

// Colour of an untextured triangle on the per-pixel path.
enum class UntexturedShading : std::uint8_t { Gouraud = 0, GouraudDithered = 1, Flat = 2 };

// The draw-mode depth field: 0 and 1 index the palette cache, 2 and 3 are
// direct. A minimum rather than a chain of tests: the depth changes from
// one textured model to the next, and the branches were mispredicted.
[[nodiscard]] constexpr TextureDepth texture_depth_from(std::uint32_t field) noexcept {
    static_assert(static_cast<std::uint32_t>(TextureDepth::Clut4) == 0 &&
                  static_cast<std::uint32_t>(TextureDepth::Clut8) == 1 &&
                  static_cast<std::uint32_t>(TextureDepth::Direct15) == 2);
    return static_cast<TextureDepth>(std::min<std::uint32_t>(field, 2));
}
// Any shading value above Flat is Gouraud.
[[nodiscard]] constexpr ShadeMode shade_mode_from(std::uint32_t value) noexcept {
    return value == 0 ? ShadeMode::Raw : value == 1 ? ShadeMode::Flat : ShadeMode::Gouraud;
}

// Texture window and page, fixed for one primitive.
struct TextureParams {
    std::uint32_t u_and_mask = 0xFF;  // NOT (window mask x * 8), 8 bits
    std::uint32_t u_or_value = 0;     // (window offset x * 8) AND (window mask x * 8)
    std::uint32_t v_and_mask = 0xFF;
    std::uint32_t v_or_value = 0;
    std::uint32_t page_x = 0;  // first VRAM column of the page, a multiple of 64
    std::uint32_t page_y = 0;  // first VRAM row of the page, 0 or 256
    bool windowed = false;     // a mask is non-zero; only selects the masking fetch
};

// Builds the window fields from the GPU's stored window bytes (already x8).
[[nodiscard]] constexpr TextureParams make_texture_params(std::uint8_t mask_x, std::uint8_t mask_y,
                                                          std::uint8_t offset_x, std::uint8_t offset_y,
                                                          std::uint32_t page_x, std::uint32_t page_y) noexcept {
    TextureParams t;
    t.u_and_mask = 0xFFu ^ mask_x;
    t.u_or_value = static_cast<std::uint32_t>(offset_x & mask_x);
    t.v_and_mask = 0xFFu ^ mask_y;
    t.v_or_value = static_cast<std::uint32_t>(offset_y & mask_y);
    t.page_x = page_x;
    t.page_y = page_y;
    t.windowed = mask_x != 0 || mask_y != 0;
    return t;
}

// The primitive's colour (128 = the texel's own brightness), its page blend
// mode and whether the command asked for semi-transparency.
struct SpanColour {
    std::uint32_t r = 128;
    std::uint32_t g = 128;
    std::uint32_t b = 128;
    BlendMode blend = BlendMode::Average;
    std::uint8_t semi_transparent = 0;
};

// The draw area (inclusive) and the interlace row to leave alone
// (0 or 1; -1 leaves none).
struct SpanClip {
    std::int32_t top = 0;
    std::int32_t bottom = 511;
    std::int32_t left = 0;
    std::int32_t right = 1023;
    std::int32_t skip_parity = -1;
};

// Mask rules and the pixel-owner buffer of the per-pixel paths. With an
// owner buffer every written pixel also records `owner_mark`.
struct PixelWriteControl {
    std::uint32_t* owner_buffer = nullptr;  // kVramWords entries, or none
    std::uint32_t owner_mark = 0;
    std::uint16_t set_mask = 0;  // 0x8000 or 0
    bool check_mask = false;
};

[[nodiscard]] constexpr bool row_skipped(std::int32_t y, std::int32_t skip_parity) noexcept {
    return (y & 1) == skip_parity;
}

// The rows a skip parity leaves drawn from row `from` on: the first of them
// and the step between them (every other row, or every row for no parity).
struct DrawnRows {
    std::int32_t first;
    std::int32_t stride;
};
[[nodiscard]] constexpr DrawnRows drawn_rows(std::int32_t from, std::int32_t skip_parity) noexcept {
    const bool interlaced = static_cast<std::uint32_t>(skip_parity) <= 1;
    return DrawnRows{from + (interlaced && row_skipped(from, skip_parity) ? 1 : 0), interlaced ? 2 : 1};
}
static_assert(drawn_rows(5, -1).first == 5 && drawn_rows(5, -1).stride == 1 && drawn_rows(5, 1).first == 6 &&
              drawn_rows(5, 0).first == 5 && drawn_rows(-3, 1).first == -2 && drawn_rows(4, 0).stride == 2);

// Ordered dither offsets, by (row & 3) then (column & 3).
inline constexpr std::int8_t kDitherMatrix[4][4] = {
    {-4, +0, -3, +1},
    {+2, -2, +3, -1},
    {-3, +1, -4, +0},
    {+3, -1, +2, -2},
};

[[nodiscard]] constexpr int dither_offset(std::int32_t x, std::int32_t y) noexcept {
    return kDitherMatrix[y & 3][x & 3];
}

// The matrix as 16 rows of eight lanes: row (y & 3) * 4 + (x0 & 3) holds the
// offsets of columns x0 .. x0 + 7, so one row serves every group of a span.
struct DitherRows {
    std::int16_t lanes[16][8];
};
[[nodiscard]] constexpr DitherRows make_dither_rows() noexcept {
    DitherRows d{};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int k = 0; k < 8; ++k) {
                d.lanes[r * 4 + c][k] = kDitherMatrix[r][(c + k) & 3];
            }
        }
    }
    return d;
}
inline constexpr DitherRows kDitherRows = make_dither_rows();

[[nodiscard]] constexpr const std::int16_t* dither_row(std::int32_t x0, std::int32_t y) noexcept {
    return kDitherRows.lanes[(y & 3) * 4 + (x0 & 3)];
}

// ---- per-pixel operations ----

[[nodiscard]] constexpr std::uint32_t vram_index(std::int32_t x, std::int32_t y) noexcept {
    return (static_cast<std::uint32_t>(y) * kVramWidth + static_cast<std::uint32_t>(x)) & kVramIndexMask;
}

// Applies the texture window to texel coordinates u, v (0-255).
constexpr void apply_window(const TextureParams& t, std::uint32_t& u, std::uint32_t& v) noexcept {
    u = (u & t.u_and_mask) | t.u_or_value;
    v = (v & t.v_and_mask) | t.v_or_value;
}

// The texel at (u, v) after the window; the whole word, bit 15 included.
[[nodiscard]] inline std::uint16_t fetch_texel(TextureDepth depth, const TextureParams& t, const std::uint16_t* clut,
                                               const std::uint16_t* vram, std::uint32_t u, std::uint32_t v) noexcept {
    const std::uint32_t row = ((t.page_y + v) & (kVramHeight - 1)) * kVramWidth;
    switch (depth) {
        case TextureDepth::Clut4: {
            const std::uint16_t w = vram[row + ((t.page_x + (u >> 2)) & (kVramWidth - 1))];
            return clut[(w >> ((u & 3) * 4)) & 0xF];
        }
        case TextureDepth::Clut8: {
            const std::uint16_t w = vram[row + ((t.page_x + (u >> 1)) & (kVramWidth - 1))];
            return clut[(w >> ((u & 1) * 8)) & 0xFF];
        }
        case TextureDepth::Direct15:
        case TextureDepth::Reserved:
            break;
    }
    return vram[row + ((t.page_x + u) & (kVramWidth - 1))];
}

[[nodiscard]] constexpr std::uint32_t modulate_channel(std::uint32_t t, std::uint32_t c) noexcept {
    return std::min<std::uint32_t>((t * c) >> 7, 31);
}
[[nodiscard]] constexpr std::uint32_t modulate_channel_dithered(std::uint32_t t, std::uint32_t c, int d) noexcept {
    const int e = static_cast<int>(std::min<std::uint32_t>((t * 8 * c) >> 7, 255)) + d;
    return static_cast<std::uint32_t>(std::clamp(e, 0, 255)) >> 3;
}

[[nodiscard]] constexpr std::uint16_t modulate_texel(std::uint16_t texel, std::uint32_t r, std::uint32_t g,
                                                     std::uint32_t b) noexcept {
    return static_cast<std::uint16_t>(modulate_channel(texel & 0x1F, r) |
                                      modulate_channel((texel >> 5) & 0x1F, g) << 5 |
                                      modulate_channel((texel >> 10) & 0x1F, b) << 10 | (texel & kMaskBit));
}
[[nodiscard]] constexpr std::uint16_t modulate_texel_dithered(std::uint16_t texel, std::uint32_t r, std::uint32_t g,
                                                              std::uint32_t b, int d) noexcept {
    return static_cast<std::uint16_t>(modulate_channel_dithered(texel & 0x1F, r, d) |
                                      modulate_channel_dithered((texel >> 5) & 0x1F, g, d) << 5 |
                                      modulate_channel_dithered((texel >> 10) & 0x1F, b, d) << 10 | (texel & kMaskBit));
}

// 15-bit colour of 8-bit channels, each reduced to its top five bits.
[[nodiscard]] constexpr std::uint16_t pack15(std::uint32_t r8, std::uint32_t g8, std::uint32_t b8) noexcept {
    return static_cast<std::uint16_t>((r8 >> 3) | (g8 >> 3) << 5 | (b8 >> 3) << 10);
}
// Dithered form of pack15: each channel gets the offset, clamped to 0-255.
[[nodiscard]] constexpr std::uint16_t pack15_dithered(std::uint32_t r8, std::uint32_t g8, std::uint32_t b8,
                                                      int d) noexcept {
    const auto ch = [d](std::uint32_t c) {
        return static_cast<std::uint32_t>(std::clamp(static_cast<int>(c) + d, 0, 255)) >> 3;
    };
    return static_cast<std::uint16_t>(ch(r8) | ch(g8) << 5 | ch(b8) << 10);
}
// Blends front over back channel by channel; bit 15 is front's.
[[nodiscard]] constexpr std::uint16_t blend_pixel(BlendMode mode, std::uint16_t back, std::uint16_t front) noexcept {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 15; shift += 5) {
        const int bc = (back >> shift) & 0x1F;
        const int fc = (front >> shift) & 0x1F;
        int c = fc;
        switch (mode) {
            case BlendMode::Average:
                c = (bc + fc) >> 1;
                break;
            case BlendMode::Add:
                c = std::min(bc + fc, 31);
                break;
            case BlendMode::Sub:
                c = std::max(bc - fc, 0);
                break;
            case BlendMode::AddQuarter:
                c = std::min(bc + (fc >> 2), 31);
                break;
            case BlendMode::Opaque:
                break;
        }
        out |= static_cast<std::uint32_t>(c) << shift;
    }
    return static_cast<std::uint16_t>(out | (front & kMaskBit));
}

// Writes value OR set mask unless the check-mask rule protects the pixel.
// Returns whether it wrote.
inline bool store_pixel(std::uint16_t& pixel, std::uint16_t value, std::uint16_t set_mask, bool check_mask) noexcept {
    if (check_mask && (pixel & kMaskBit) != 0) {
        return false;
    }
    pixel = static_cast<std::uint16_t>(value | set_mask);
    return true;
}

}  // namespace corvane
