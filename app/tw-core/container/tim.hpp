#pragma once
// PlayStation TIM images: parsing and conversion to RGBA.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::container {

inline constexpr std::uint32_t kTimId = 0x10;
inline constexpr std::uint32_t kTimFlagClut = 0x08;
inline constexpr std::uint32_t kTimPixelModeMask = 0x03;
// Video memory is 1024 x 512 16-bit words; no loadable image covers more.
inline constexpr std::uint64_t kVramWords = 1024 * 512;

// A rectangle in video memory; x and w count 16-bit words.
struct TimRect {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  std::uint16_t w = 0;
  std::uint16_t h = 0;
  friend bool operator==(const TimRect&, const TimRect&) = default;
};

struct Tim {
  Bytes clut;     // the CLUT entries, 16-bit colours
  Bytes pixels;   // the image block after its 12-byte header
  TimRect image;  // w in 16-bit units as stored
  std::uint64_t end = 0;  // byte offset just past the image block
  std::uint32_t flags = 0;
  std::uint32_t width = 0;  // in pixels
  std::uint32_t height = 0;
  bool has_clut = false;
  TimRect clut_rect;  // zero without a CLUT
  std::uint8_t bpp = 16;  // 4, 8 or 16
  friend bool operator==(const Tim&, const Tim&) = default;
};

// The TIM at the start of the bytes, or none when the bytes are not one (too
// short, another id, a block that runs past the end).
std::optional<Tim> parse_tim(ByteSpan bytes);

// The palette of a CLUT row and palette number: up to 16 (4 bits) or 256
// (8 bits) entries from entry row * CLUT w + palette * 16 (or * 256), only the
// entries lying whole inside the CLUT data. Empty without a CLUT.
std::vector<std::uint16_t> tim_palette(const Tim& tim, std::uint32_t clut_row, std::uint32_t palette);

// "#rrggbb" (lower-case hexadecimal) of a colour word (5-bit channels widened as (c << 3) | (c >> 2),
// the semi-transparency bit ignored); none for 0x0000.
std::optional<std::string> palette_colour_text(std::uint16_t word);

// One 16-bit colour as R, G, B, A: 0x0000 is transparent black, any other value
// opaque with each 5-bit channel widened to 8 bits; bit 15 is ignored.
std::uint32_t tim_colour_rgba(std::uint16_t colour);

// width * height * 4 bytes of R, G, B, A, rows top to bottom. Pixels the data
// does not reach and palette indexes past the palette stay transparent black.
// An image whose rectangle is larger than video memory gives no bytes, so a
// small file cannot ask for gigabytes.
Bytes tim_to_rgba(const Tim& tim, std::uint32_t clut_row, std::uint32_t palette);

}  // namespace tw::core::container
