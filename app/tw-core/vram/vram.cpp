/*
 * Fills an image of 16-bit video memory words from TIM textures and samples texels from it through
 * a texture page and a colour table. MarkedVram keeps, beside the words, which of them were
 * loaded; the marked loader and the rectangle copy set those marks, and vram_sample_texel gives a
 * placeholder colour where a mark is absent. The builders at the end load their textures in a
 * fixed order, so where two overlap the later one wins.
 */
#include "tw-core/vram/vram.hpp"

#include <algorithm>

#include "tw-core/container/tim.hpp"

namespace tw::core::vram {
namespace {

constexpr std::size_t kChunkTextureOffset = 0x2E000;

// Copies h rows of w words from data[at..] to (x, y) onwards; stops at the
// first word whose two bytes are not both inside the data.
void copy_block(Vram& image, ByteSpan data, std::size_t at, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                std::uint32_t h) {
  if (w == 0 || h == 0) return;
  for (std::uint32_t i = 0; i < h; ++i) {
    for (std::uint32_t j = 0; j < w; ++j) {
      // Rows lie back to back in the data. Words copied before the data ran out stay in the image.
      if (!fits(data.size(), at, 2)) return;
      image.set(x + j, y + i, load_u16le(data.data() + at));
      at += 2;
    }
  }
}

// Repeats the top bits in the low ones so the full range is reached: 0 gives 0, 16 gives 132 and
// 31 gives 255.
std::uint8_t widen(std::uint32_t c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); }

}  // namespace

void MarkedVram::mark_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  w = std::min(w, kVramWidth);  // wrapping covers each word at most once
  h = std::min(h, kVramHeight);
  for (std::uint32_t i = 0; i < h; ++i)
    for (std::uint32_t j = 0; j < w; ++j) mark(x + j, y + i);
}

// Red ends up in the lowest byte and alpha in the highest. Word 0 is fully transparent, while
// 0x8000 is black with alpha 0x80.
std::uint32_t colour_of_word(std::uint16_t w) {
  if (w == 0) return 0;
  const std::uint32_t r = widen(w & 31), g = widen((w >> 5) & 31), b = widen((w >> 10) & 31);
  const std::uint32_t a = (w & 0x8000) ? 0x80 : 0xFF;
  return r | (g << 8) | (b << 16) | (a << 24);
}

bool load_tim_into_vram(Vram& image, ByteSpan tim) {
  // 20 bytes cover the 8-byte file head and one 12-byte block head, so the reads in the
  // colour-table branch need no check of their own.
  if (tim.size() < 20 || load_u32le(tim.data()) != 0x10) return false;
  const std::uint32_t flags = load_u32le(tim.data() + 4);
  std::uint64_t image_at = 8;
  if (flags & 0x08) {
    const std::uint8_t* h = tim.data() + 8;  // 20 bytes are there
    const std::uint32_t length = load_u32le(h);
    copy_block(image, tim, 20, load_u16le(h + 4), load_u16le(h + 6), load_u16le(h + 8), load_u16le(h + 10));
    // The length comes from the data and includes the block head. The sum is 64-bit so that it
    // cannot wrap before fits tests it.
    image_at = 8 + std::uint64_t{length};
  }
  if (!fits(tim.size(), image_at, 12)) return false;
  const std::uint8_t* h = tim.data() + image_at;
  copy_block(image, tim, image_at + 12, load_u16le(h + 4), load_u16le(h + 6), load_u16le(h + 8), load_u16le(h + 10));
  return true;
}

bool load_tim_into_vram_marked(MarkedVram& image, ByteSpan tim) {
  // Parsing comes first: data that parse_tim refuses leaves the image untouched, and the parsed
  // rectangles say what to mark.
  auto parsed = container::parse_tim(tim);
  if (!parsed) return false;
  if (!load_tim_into_vram(image.words, tim)) return false;
  const container::TimRect& r = parsed->image;
  if (r.w != 0 && r.h != 0) image.mark_rect(r.x, r.y, r.w, r.h);
  const container::TimRect& c = parsed->clut_rect;
  if (parsed->has_clut && c.w != 0 && c.h != 0) image.mark_rect(c.x, c.y, c.w, c.h);
  return true;
}

std::uint32_t vram_sample_texel(const MarkedVram& image, std::uint16_t tpage, std::uint16_t clut, std::uint8_t u,
                                std::uint8_t v) {
  const std::uint32_t page_x = (tpage & 15u) * 64;
  const std::uint32_t page_y = (tpage & 16u) ? 256 : 0;
  // Depth 0 packs four texels in a word, 1 packs two, and 2 and 3 hold one. With tpage 0x85 and u
  // 5, the page starts at 320, step is 2, x is 322 and the index is the word's high byte.
  const std::uint32_t depth = (tpage >> 7) & 3u;
  const std::uint32_t step = depth == 0 ? u / 4u : depth == 1 ? u / 2u : u;
  const std::uint32_t x = (page_x + step) % kVramWidth;
  const std::uint32_t y = (page_y + v) % kVramHeight;
  if (!image.is_loaded(x, y)) return placeholder_colour(u, v);
  const std::uint16_t word = image.words.at(x, y);
  if (depth >= 2) return colour_of_word(word);
  const std::uint32_t index = depth == 0 ? (word >> (4 * (u % 4))) & 15u : (word >> (8 * (u % 2))) & 255u;
  // Must come before the colour-table lookup, which would turn index 0 into an ordinary entry.
  // Direct-colour texels have already returned.
  if (image.fill_window && word == 0 && x >= kFillX0 && x <= kFillX1 && y >= kFillY0 && y <= kFillY1)
    return kFillColour;
  // The low 6 bits count steps of 16 words and the next 9 give the row: 0x7801 starts at x 16, y
  // 480.
  const std::uint32_t cx = ((clut & 63u) * 16 + index) % kVramWidth;
  const std::uint32_t cy = (clut >> 6) & 511u;
  if (!image.is_loaded(cx, cy)) return placeholder_colour(u, v);
  return colour_of_word(image.words.at(cx, cy));
}

void copy_vram_rect(MarkedVram& image, std::uint32_t sx, std::uint32_t sy, std::uint32_t w, std::uint32_t h,
                    std::uint32_t dx, std::uint32_t dy) {
  for (std::uint32_t i = 0; i < h; ++i) {
    for (std::uint32_t j = 0; j < w; ++j) {
      // Words are copied whether loaded or not, but a mark is only added, never cleared. The copy
      // runs in place in rising order, so a destination overlapping words still to be read would
      // change them.
      image.words.set(dx + j, dy + i, image.words.at(sx + j, sy + i));
      if (image.is_loaded(sx + j, sy + i)) image.mark(dx + j, dy + i);
    }
  }
}

std::unique_ptr<MarkedVram> chunk_view_vram_for_meshes(std::optional<ByteSpan> a, std::optional<ByteSpan> b,
                                                       std::span<const ByteSpan> chunks,
                                                       std::optional<ByteSpan> own) {
  auto image = std::make_unique<MarkedVram>();
  image->fill_window = true;
  if (a) load_tim_into_vram_marked(*image, *a);
  if (b) {
    load_tim_into_vram_marked(*image, *b);
    // Marks the window as loaded so that sampling gets as far as the fill colour instead of
    // stopping at the placeholder. The bounds are inclusive, hence the + 1.
    image->mark_rect(kFillX0, kFillY0, kFillX1 - kFillX0 + 1, kFillY1 - kFillY0 + 1);
  }
  auto load_chunk = [&](ByteSpan chunk) {
    // Shorter chunks are skipped, as subspan needs an offset within the data.
    if (chunk.size() >= kChunkTextureOffset) load_tim_into_vram_marked(*image, chunk.subspan(kChunkTextureOffset));
  };
  for (ByteSpan chunk : chunks) load_chunk(chunk);
  // Loaded last so that its texture overwrites the other chunks'.
  if (own) load_chunk(*own);
  return image;
}

std::unique_ptr<MarkedVram> vram_from_two_tims(std::optional<ByteSpan> a, std::optional<ByteSpan> b) {
  auto image = std::make_unique<MarkedVram>();
  if (a) load_tim_into_vram_marked(*image, *a);
  if (b) load_tim_into_vram_marked(*image, *b);
  return image;
}

std::unique_ptr<MarkedVram> system_texture_vram(std::optional<ByteSpan> a, std::optional<ByteSpan> f,
                                                std::optional<ByteSpan> c) {
  auto image = std::make_unique<MarkedVram>();
  if (a) load_tim_into_vram_marked(*image, *a);
  if (f && f->size() >= 16) {
    const std::uint32_t o = load_u32le(f->data());
    // The first word of f is the offset of its texture; one past the end is ignored.
    if (o <= f->size()) load_tim_into_vram_marked(*image, f->subspan(o));
  }
  if (c) load_tim_into_vram_marked(*image, *c);
  // Has to follow the loads, since it copies the words and marks they left at the source.
  copy_vram_rect(*image, 304, 496, 16, 9, 144, 480);
  return image;
}

}  // namespace tw::core::vram
