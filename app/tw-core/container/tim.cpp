/*
 * Parses a TIM into copies of its colour table and pixel data, then turns it into RGBA bytes.
 * Parsing walks an optional CLUT block and an image block, each carrying its own length, and
 * derives the bit depth that later decides how palette entries are counted and pixels unpacked.
 * Conversion of indexed images widens one palette's colours once and maps the indexes through
 * them.
 */
#include "tw-core/container/tim.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace tw::core::container {
namespace {

constexpr std::uint64_t kTimHeaderSize = 8;        // id, flags
constexpr std::uint64_t kTimBlockHeaderSize = 12;  // length, rectangle
constexpr std::uint64_t kMinFileSize = 20;

TimRect read_rect(const std::uint8_t* p) {
  return TimRect{load_u16le(p), load_u16le(p + 2), load_u16le(p + 4), load_u16le(p + 6)};
}

// A block of `length` bytes (a 4-byte length, an 8-byte rectangle, the data) at
// `offset`, or none when it is shorter than its header or runs past the end.
std::optional<std::uint64_t> block_length(ByteSpan bytes, std::uint64_t offset) {
  auto length = read_u32le(bytes, offset);
  // The length counts its own header, so a value below 12 would make the data range end before it
  // starts.
  if (!length || *length < kTimBlockHeaderSize || !fits(bytes.size(), offset, *length)) return std::nullopt;
  return *length;
}

Bytes copy_range(ByteSpan bytes, std::uint64_t from, std::uint64_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

void put_pixel(Bytes& out, std::uint64_t index, std::uint32_t rgba) {
  // Storing byte by byte gives the order R, G, B, A on any host.
  std::uint8_t* p = out.data() + index * 4;
  p[0] = static_cast<std::uint8_t>(rgba);
  p[1] = static_cast<std::uint8_t>(rgba >> 8);
  p[2] = static_cast<std::uint8_t>(rgba >> 16);
  p[3] = static_cast<std::uint8_t>(rgba >> 24);
}

}  // namespace

std::optional<Tim> parse_tim(ByteSpan bytes) {
  if (bytes.size() < kMinFileSize || load_u32le(bytes.data()) != kTimId) return std::nullopt;
  Tim tim;
  tim.flags = load_u32le(bytes.data() + 4);
  tim.has_clut = (tim.flags & kTimFlagClut) != 0;

  std::uint64_t image_at = kTimHeaderSize;
  if (tim.has_clut) {
    auto clut_length = block_length(bytes, kTimHeaderSize);
    if (!clut_length) return std::nullopt;
    tim.clut_rect = read_rect(bytes.data() + kTimHeaderSize + 4);
    tim.clut = copy_range(bytes, kTimHeaderSize + kTimBlockHeaderSize, kTimHeaderSize + *clut_length);
    image_at = kTimHeaderSize + *clut_length;
  }
  auto image_length = block_length(bytes, image_at);
  if (!image_length) return std::nullopt;
  tim.image = read_rect(bytes.data() + image_at + 4);
  tim.pixels = copy_range(bytes, image_at + kTimBlockHeaderSize, image_at + *image_length);
  tim.end = image_at + *image_length;

  if (!tim.has_clut) {
    tim.bpp = 16;
  } else {
    // With a CLUT, mode 1 means 8 bits and any other mode is taken as 4; without one the mode bits
    // are not consulted.
    tim.bpp = (tim.flags & kTimPixelModeMask) == 1 ? 8 : 4;
  }
  // A stored width of 64 words becomes 64, 128 or 256 pixels at 16, 8 or 4 bits.
  const std::uint32_t per_word = tim.bpp == 16 ? 1 : tim.bpp == 8 ? 2 : 4;
  tim.width = static_cast<std::uint32_t>(tim.image.w) * per_word;
  tim.height = tim.image.h;
  return tim;
}

std::vector<std::uint16_t> tim_palette(const Tim& tim, std::uint32_t clut_row, std::uint32_t palette) {
  std::vector<std::uint16_t> out;
  if (!tim.has_clut) return out;
  const std::uint64_t entries = tim.bpp == 8 ? 256 : 16;
  // Row 1 of a CLUT 16 entries wide with 4-bit palette 2 starts at 16 + 32 = 48, so a palette
  // number may reach into later rows.
  const std::uint64_t first =
      static_cast<std::uint64_t>(clut_row) * tim.clut_rect.w + static_cast<std::uint64_t>(palette) * entries;
  const std::uint64_t available = tim.clut.size() / 2;
  // Must come before the subtraction below, which would wrap for a start past the data.
  if (first >= available) return out;
  const std::uint64_t count = std::min(entries, available - first);
  out.reserve(count);
  for (std::uint64_t i = first; i < first + count; ++i) out.push_back(load_u16le(tim.clut.data() + 2 * i));
  return out;
}

std::uint32_t tim_colour_rgba(std::uint16_t colour) {
  // Only the whole word 0 is transparent; 0x8000 gives opaque black.
  if (colour == 0) return 0;
  // Repeats the top bits in the low ones, so that 31 becomes 255 and 16 becomes 132.
  auto widen = [](std::uint32_t v) { return (v * 8) | (v / 4); };
  const std::uint32_t r = widen(colour & 0x1F);
  const std::uint32_t g = widen((colour >> 5) & 0x1F);
  const std::uint32_t b = widen((colour >> 10) & 0x1F);
  return r | (g << 8) | (b << 16) | (0xFFu << 24);
}

Bytes tim_to_rgba(const Tim& tim, std::uint32_t clut_row, std::uint32_t palette) {
  // Checked in words before allocating: at the limit, 4-bit data gives 2097152 pixels, or 8 MiB of
  // output.
  if (static_cast<std::uint64_t>(tim.image.w) * tim.image.h > kVramWords) return {};
  const std::uint64_t count = static_cast<std::uint64_t>(tim.width) * tim.height;
  Bytes out(count * 4, 0);

  if (tim.bpp == 16) {
    const std::uint64_t n = std::min<std::uint64_t>(count, tim.pixels.size() / 2);
    for (std::uint64_t i = 0; i < n; ++i) put_pixel(out, i, tim_colour_rgba(load_u16le(tim.pixels.data() + 2 * i)));
    return out;
  }

  std::vector<std::uint32_t> colours;
  for (std::uint16_t c : tim_palette(tim, clut_row, palette)) colours.push_back(tim_colour_rgba(c));
  auto put_index = [&](std::uint64_t i, std::uint8_t index) {
    if (index < colours.size()) put_pixel(out, i, colours[index]);
  };
  if (tim.bpp == 8) {
    const std::uint64_t n = std::min<std::uint64_t>(count, tim.pixels.size());
    for (std::uint64_t i = 0; i < n; ++i) put_index(i, tim.pixels[i]);
  } else {
    // A parsed 4-bit width is a multiple of 4, so halving the count loses no pixel.
    const std::uint64_t n = std::min<std::uint64_t>(count / 2, tim.pixels.size());
    for (std::uint64_t i = 0; i < n; ++i) {
      // The low nibble is the left pixel: 0x21 gives index 1, then 2.
      put_index(2 * i, tim.pixels[i] & 0x0F);
      put_index(2 * i + 1, tim.pixels[i] >> 4);
    }
  }
  return out;
}

std::optional<std::string> palette_colour_text(std::uint16_t word) {
  if (word == 0) return std::nullopt;
  const auto widen = [](unsigned c) { return (c << 3) | (c >> 2); };
  // 0x001F gives #ff0000: red sits in the low bits but is printed first.
  return fmt::format("#{:02x}{:02x}{:02x}", widen(word & 31), widen((word >> 5) & 31), widen((word >> 10) & 31));
}

}  // namespace tw::core::container
