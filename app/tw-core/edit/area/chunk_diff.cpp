/*
 * Counts how two chunk models differ. Polygons are turned into value keys and counted, so their
 * order, their draw group and their vertices' places in the list don't matter. Page images and
 * palettes are compared word by word at their video-memory positions, over a box that covers both
 * rectangles. diff_chunk_models derives its polygon figures from two overlaps, one by shape and
 * colour and one with the texture fields added.
 */
#include "tw-core/edit/area/chunk_diff.hpp"

#include <algorithm>
#include <map>
#include <vector>

namespace tw::core::edit {

namespace {

using Key = std::vector<std::int32_t>;
using Counts = std::map<Key, std::uint32_t>;

// A polygon's corners as positions, with its colours; `full` adds its
// texture coordinates, palette and page.
Key polygon_key(const ChunkModel& m, const ChunkPolygon& p, bool full) {
  Key key{p.kind};
  // The low three bits of the kind give the corner count, but the whole kind is in the key, so
  // polygons that differ in its other bits never match.
  const std::uint32_t corners = world::kind_corners(p.kind & 7);
  for (std::uint32_t k = 0; k < corners; ++k) {
    if (p.indices[k] < m.vertices.size()) {
      const Vertex& v = m.vertices[p.indices[k]];
      key.insert(key.end(), {v.x, v.y, v.z});
    } else {
      // An index past the vertex list enters the key itself, marked by INT32_MIN, instead of being
      // looked up.
      key.insert(key.end(), {INT32_MIN, p.indices[k], 0});
    }
    key.insert(key.end(), {p.colours[k][0], p.colours[k][1], p.colours[k][2]});
    if (full) key.push_back(p.uv[k]);
  }
  if (full) key.insert(key.end(), {p.clut, p.tpage});
  return key;
}

Counts polygon_counts(const ChunkModel& m, bool full) {
  Counts counts;
  for (const DrawGroup& g : m.groups)
    for (const ChunkPolygon& p : g.polygons) ++counts[polygon_key(m, p, full)];
  return counts;
}

// How many of `a`'s entries `b` has too, each counted as often as both hold it.
std::uint32_t shared(const Counts& a, const Counts& b) {
  std::uint32_t n = 0;
  for (const auto& [key, count] : a)
    if (auto it = b.find(key); it != b.end()) n += std::min(count, it->second);
  return n;
}

std::uint32_t polygon_total(const ChunkModel& m) {
  std::uint32_t n = 0;
  for (const DrawGroup& g : m.groups) n += static_cast<std::uint32_t>(g.polygons.size());
  return n;
}

// The word a rectangle of words holds at a video-memory spot, 0 outside it.
std::uint16_t word_at(const PageRect& r, const auto& words, std::uint32_t x, std::uint32_t y) {
  if (x < r.x || y < r.y || x >= std::uint32_t{r.x} + r.w || y >= std::uint32_t{r.y} + r.h) return 0;
  // Words lie row by row. A list shorter than its rectangle reads as 0 past its end.
  const std::size_t at = std::size_t{y - r.y} * r.w + (x - r.x);
  return at < words.size() ? words[at] : 0;
}

struct Span {
  std::uint32_t x0, y0, x1, y1;
};
// The smallest box around both rectangles, with right and bottom edges exclusive. It can take in
// words that belong to neither; both sides read 0 there, so they add nothing.
Span both(const PageRect& a, const PageRect& b) {
  return {std::min<std::uint32_t>(a.x, b.x), std::min<std::uint32_t>(a.y, b.y),
          std::max<std::uint32_t>(std::uint32_t{a.x} + a.w, std::uint32_t{b.x} + b.w),
          std::max<std::uint32_t>(std::uint32_t{a.y} + a.h, std::uint32_t{b.y} + b.h)};
}

std::vector<std::uint16_t> image_words(const TexturePage& page) {
  std::vector<std::uint16_t> words(page.image.size() / 2);
  // Words are little-endian: bytes 34 12 become 0x1234. An odd last byte is left out.
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint16_t>(page.image[2 * i] | (page.image[2 * i + 1] << 8));
  return words;
}

std::uint32_t texels_changed(const TexturePage& now, const TexturePage& retail) {
  // A page without palettes holds one texel a word; with them, an 8-bit
  // page two and any other four (the chunks' own pages say 2 and hold 4-bit
  // texels).
  const std::uint32_t bits = !now.clut ? 16 : (now.flags & 3) == 1 ? 8 : 4;
  const std::uint32_t mask = (1u << bits) - 1;
  const auto a = image_words(now);
  const auto b = image_words(retail);
  const Span s = both(now.image_rect, retail.image_rect);
  std::uint32_t n = 0;
  for (std::uint32_t y = s.y0; y < s.y1; ++y) {
    for (std::uint32_t x = s.x0; x < s.x1; ++x) {
      // XOR leaves bits set only in texels that differ. At 4 bits a texel, 0x1234 against 0x1274
      // gives 0x0040, which counts as one.
      const std::uint32_t d = word_at(now.image_rect, a, x, y) ^ word_at(retail.image_rect, b, x, y);
      for (std::uint32_t shift = 0; d != 0 && shift < 16; shift += bits) n += ((d >> shift) & mask) != 0 ? 1 : 0;
    }
  }
  return n;
}

std::uint32_t palettes_changed(const TexturePage& now, const TexturePage& retail) {
  // A page without palettes is compared as one with no entries, which reads 0 everywhere.
  static const PageClut none{};
  const PageClut& a = now.clut ? *now.clut : none;
  const PageClut& b = retail.clut ? *retail.clut : none;
  const Span s = both(a.rect, b.rect);
  std::uint32_t n = 0;
  for (std::uint32_t y = s.y0; y < s.y1; ++y) {
    // Palettes start at multiples of 16, so a box beginning at x = 20 is walked from 16. Each
    // counts once, however many of its colours differ.
    for (std::uint32_t x = s.x0 & ~15u; x < s.x1; x += 16) {
      bool differs = false;
      for (std::uint32_t k = x; k < x + 16 && !differs; ++k)
        differs = word_at(a.rect, a.entries, k, y) != word_at(b.rect, b.entries, k, y);
      n += differs ? 1 : 0;
    }
  }
  return n;
}

}  // namespace

ChunkDiff diff_chunk_models(const ChunkModel& now, const ChunkModel& retail) {
  ChunkDiff d;
  d.polygons = polygon_total(now);
  d.retail_polygons = polygon_total(retail);
  // Colours belong to this key, so recolouring a polygon counts as one added and one removed, not
  // as retextured.
  const std::uint32_t same_shape = shared(polygon_counts(now, false), polygon_counts(retail, false));
  const std::uint32_t same = shared(polygon_counts(now, true), polygon_counts(retail, true));
  // With 10 polygons now, 9 in retail, 8 shared by shape and 6 of those shared in full, this gives
  // 2 added, 1 removed and 2 retextured. The shared count never exceeds either total, so the
  // unsigned subtractions can't wrap.
  d.added = d.polygons - same_shape;
  d.removed = d.retail_polygons - same_shape;
  d.retextured = same_shape - std::min(same, same_shape);
  d.texels = texels_changed(now.page, retail.page);
  d.palettes = palettes_changed(now.page, retail.page);
  return d;
}

}  // namespace tw::core::edit
