#pragma once
// The console's 1024 x 512 video memory as the editor keeps it: the plain
// image other features draw from, the marked image of the 3D views (which
// words a TIM ever filled), TIM loading, texel sampling by page and colour
// table, and the three image assemblies of the views.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::vram {

inline constexpr std::uint32_t kVramWidth = 1024;
inline constexpr std::uint32_t kVramHeight = 512;

// Row-major 16-bit words; the word at (x, y) has index y * 1024 + x. Writes
// wrap at the right and bottom edges.
struct Vram {
  std::vector<std::uint16_t> words = std::vector<std::uint16_t>(kVramWidth * kVramHeight, 0);

  static std::size_t index(std::uint32_t x, std::uint32_t y) {
    return (x % kVramWidth) + kVramWidth * (y % kVramHeight);
  }
  std::uint16_t at(std::uint32_t x, std::uint32_t y) const { return words[index(x, y)]; }
  void set(std::uint32_t x, std::uint32_t y, std::uint16_t w) { words[index(x, y)] = w; }
};

// Fill window of the chunk views: columns 544-575, rows 256-383.
inline constexpr std::uint32_t kFillX0 = 544, kFillX1 = 575, kFillY0 = 256, kFillY1 = 383;
// Red 82, green 143, blue 220, alpha 255.
inline constexpr std::uint32_t kFillColour = 0xFFDC8F52u;
// Alpha byte of the never-loaded placeholder.
inline constexpr std::uint8_t kPlaceholderAlpha = 0x40;

struct MarkedVram {
  Vram words;
  // 512 rows of 16 words of 64 bits: the bit of (x, y) is bit x % 64 of word
  // y * 16 + x / 64.
  std::vector<std::uint64_t> loaded = std::vector<std::uint64_t>(kVramHeight * 16, 0);
  bool fill_window = false;

  bool is_loaded(std::uint32_t x, std::uint32_t y) const {
    x %= kVramWidth;
    y %= kVramHeight;
    return (loaded[y * 16 + x / 64] >> (x % 64)) & 1u;
  }
  void mark(std::uint32_t x, std::uint32_t y) {
    x %= kVramWidth;
    y %= kVramHeight;
    loaded[y * 16 + x / 64] |= std::uint64_t{1} << (x % 64);
  }
  // Marks w x h words from (x, y), wrapping as writes wrap.
  void mark_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
};

// The colour of a video-memory word as red, green, blue, alpha bytes (red in
// the low byte): 0 for the word 0, else alpha 0xFF, or 0x80 with bit 15 set.
std::uint32_t colour_of_word(std::uint16_t w);

// Copies the TIM's CLUT and image rows into the image, each as far as the data
// holds whole words. False, with nothing written, for data under 20 bytes or
// another id; false after the CLUT when the image block header does not fit.
bool load_tim_into_vram(Vram& image, ByteSpan tim);

// Loads a TIM that parses and marks its image and CLUT rectangles (whole, even
// when the data was cut short). False, with nothing written, for data that
// does not parse as a TIM.
bool load_tim_into_vram_marked(MarkedVram& image, ByteSpan tim);

// The colour the console draws for texel (u, v) of a page through a CLUT, the
// fill colour in the fill window, or the placeholder (alpha 0x40, magenta
// stripes) for memory no TIM filled.
std::uint32_t vram_sample_texel(const MarkedVram& image, std::uint16_t tpage, std::uint16_t clut, std::uint8_t u,
                                std::uint8_t v);

// The placeholder colour at (u, v): light and dark magenta every two steps of u + v.
inline std::uint32_t placeholder_colour(std::uint32_t u, std::uint32_t v) {
  return ((u + v) & 2) == 0 ? 0x40FF00FFu : 0x40480048u;
}

// Copies w x h words from (sx, sy) to (dx, dy), both wrapping, carrying the
// loaded marks over (marks are never cleared).
void copy_vram_rect(MarkedVram& image, std::uint32_t sx, std::uint32_t sy, std::uint32_t w, std::uint32_t h,
                    std::uint32_t dx, std::uint32_t dy);

// TIM A and B (the fill window marked once B is given), then the texture page
// of every chunk file of at least 0x2E000 bytes, then the chunk's own file.
std::unique_ptr<MarkedVram> chunk_view_vram_for_meshes(std::optional<ByteSpan> a, std::optional<ByteSpan> b,
                                                       std::span<const ByteSpan> chunks,
                                                       std::optional<ByteSpan> own);

std::unique_ptr<MarkedVram> vram_from_two_tims(std::optional<ByteSpan> a, std::optional<ByteSpan> b);

// TIM A, the TIM at the offset that starts file F, TIM C, then the 16 x 9
// words at (304, 496) copied to (144, 480).
std::unique_ptr<MarkedVram> system_texture_vram(std::optional<ByteSpan> a, std::optional<ByteSpan> f,
                                                std::optional<ByteSpan> c);

}  // namespace tw::core::vram
