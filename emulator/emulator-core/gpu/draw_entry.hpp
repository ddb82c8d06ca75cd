#pragma once
// The rasteriser's entry points as the GP0 command machine calls them once a
// command's words are complete. Definitions live in gpu/raster and gpu/span.
//
// Command entries receive the gathered words, command word first; the word
// count is the one of gp0_word_count. Positions handed to the drawers already
// carry the drawing offset (32-bit, not wrapped). None of these fails.

#include <array>
#include <cstdint>
#include <span>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {

struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct TexCoord {
    std::uint8_t u = 0;
    std::uint8_t v = 0;
};

// A modulation colour, 0-255 per channel; (128, 128, 128) leaves texels as
// stored.
struct Rgb {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// ---- Command word fields ----------------------------------------------------

// A vertex word (signed 11-bit x in bits 0-10, y in bits 16-26) plus the
// drawing offset.
[[nodiscard]] inline ScreenPoint command_vertex(const Gpu& gpu, std::uint32_t w) noexcept {
    return ScreenPoint{sign_extend11(w) + gpu.draw_offset_x, sign_extend11(w >> 16) + gpu.draw_offset_y};
}

// A texture-coordinate word: u in bits 0-7, v in bits 8-15.
[[nodiscard]] constexpr TexCoord command_texcoord(std::uint32_t w) noexcept {
    return TexCoord{static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(w >> 8)};
}

// The blend of a command whose first word sets bit 25 (semi-transparent).
[[nodiscard]] inline BlendMode command_blend(const Gpu& gpu, std::uint32_t word0) noexcept {
    return (word0 & (1u << 25)) != 0 ? gpu.semi_transparency : BlendMode::Opaque;
}

// The modulation of a textured command's first word; neutral when bit 24
// (raw texture) is set.
[[nodiscard]] constexpr Rgb command_modulation(std::uint32_t word0) noexcept {
    if ((word0 & (1u << 24)) != 0) {
        return Rgb{128, 128, 128};
    }
    return Rgb{static_cast<std::uint8_t>(word0), static_cast<std::uint8_t>(word0 >> 8),
               static_cast<std::uint8_t>(word0 >> 16)};
}

// ---- Command entries --------------------------------------------------------

void gp0_textured_quad(Gpu& gpu, std::span<const std::uint32_t> words);              // 0x2C-0x2F
void gp0_shaded_triangle(Gpu& gpu, std::span<const std::uint32_t> words);            // 0x30-0x33
void gp0_shaded_textured_triangle(Gpu& gpu, std::span<const std::uint32_t> words);   // 0x34-0x37
void gp0_shaded_quad(Gpu& gpu, std::span<const std::uint32_t> words);                // 0x38-0x3B
void gp0_shaded_textured_quad(Gpu& gpu, std::span<const std::uint32_t> words);       // 0x3C-0x3F
void gp0_shaded_line(Gpu& gpu, std::span<const std::uint32_t> words);                // 0x50-0x57
// Draws the first segment and opens the shaded polyline.
void gp0_shaded_polyline(Gpu& gpu, std::span<const std::uint32_t> words);            // 0x58-0x5F
void gp0_textured_rect(Gpu& gpu, std::span<const std::uint32_t> words);              // 0x64-0x67
// 0x6C-0x6F (size 1), 0x74-0x77 (8), 0x7C-0x7F (16).
void gp0_textured_rect_fixed(Gpu& gpu, std::span<const std::uint32_t> words, std::uint32_t size);

// One further word of the open polyline (vertex, colour or terminator).
void gp0_polyline_word(Gpu& gpu, std::uint32_t word);

// ---- Triangle drawers (0x20-0x2B are decoded by the command machine) --------

void draw_flat_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions, std::uint16_t colour15,
                        BlendMode blend);
// Colours are 24-bit (red bits 0-7, green 8-15, blue 16-23).
void draw_shaded_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions,
                          const std::array<std::uint32_t, 3>& colours, BlendMode blend);
void draw_textured_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions,
                            const std::array<TexCoord, 3>& texcoords, std::uint16_t clut, bool semi_transparent,
                            Rgb modulation);
void draw_shaded_textured_triangle(Gpu& gpu, const std::array<ScreenPoint, 3>& positions,
                                   const std::array<TexCoord, 3>& texcoords,
                                   const std::array<std::uint32_t, 3>& colours, std::uint16_t clut,
                                   bool semi_transparent, bool raw_texture);
void load_palette_cache(Gpu& gpu, std::uint16_t clut);

// ---- Lines ------------------------------------------------------------------

void draw_line(Gpu& gpu, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
               std::uint16_t colour15, BlendMode blend);
// Colours 24-bit; dithered when the draw mode's dither flag is on.
void draw_shaded_line(Gpu& gpu, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                      std::uint32_t colour0, std::uint32_t colour1, BlendMode blend);

// ---- Span fillers the command machine uses directly -------------------------

// Inclusive, already clipped rectangle.
struct FillRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// Monochrome rectangle with blending and/or the mask test; rows whose y
// parity equals `skip_parity` (0/1; -1 none) are left alone.
void fill_mono_rect_blend(std::uint16_t* vram, FillRect rect, std::int32_t skip_parity, std::uint16_t colour,
                          BlendMode blend, std::uint16_t set_mask, bool check_mask);
// Any monochrome rectangle: the blended form when it blends or tests the
// mask, else plain rows of colour | set_mask.
void fill_mono_rect(std::uint16_t* vram, FillRect rect, std::int32_t skip_parity, std::uint16_t colour,
                    BlendMode blend, std::uint16_t set_mask, bool check_mask);

}  // namespace corvane
