/*
 * Moves pictures between PNG and a TIM texture held inside a larger file, and rewrites single
 * palette words. Entry points first parse the TIM at a byte offset; export then turns its pixels
 * into an indexed or RGBA PNG, while import decodes the PNG, checks its size and writes into a
 * copy of the input bytes, so a failed call returns only an error. Word 0x0000 stands for
 * transparent throughout, so an opaque black is stored as 0x8000. Colours are matched by OKLab
 * distance, with results cached per colour, and the import fills a report as it goes.
 */
#include "tw-core/edit/teximport/tim_png.hpp"

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <array>
#include <utility>

#include <fmt/format.h>

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/teximport/quantise.hpp"

namespace tw::core::edit::teximport {
namespace {

// The largest picture the reader decodes: far above any texture or frame.
constexpr std::uint32_t kMaxPngSide = 4096;

EditError not_a_tim(std::uint64_t offset) { return {"NOT_A_TIM", fmt::format("No TIM at offset {:#x}.", offset)}; }

EditError no_palette(std::uint64_t row, std::uint64_t col) {
  return {"TIM_CLUT_RANGE", fmt::format("The TIM has no palette {}/{}.", row, col)};
}

// An offset equal to the file size passes the check and leaves the parser an empty span; a larger
// one is refused first, because subspan has no defined result there. Offsets inside the returned
// TIM count from its own start, not from the start of the file.
EditResult<container::Tim> parse_at(ByteSpan file, std::uint64_t offset) {
  if (offset > file.size()) return std::unexpected(not_a_tim(offset));
  auto tim = container::parse_tim(file.subspan(offset));
  if (!tim) return std::unexpected(not_a_tim(offset));
  return std::move(*tim);
}

// Copies the top three bits into the low ones so the full range is reached: 31 becomes 248 | 7 =
// 255, and 16 becomes 128 | 4 = 132.
std::uint8_t widen(unsigned c5) { return static_cast<std::uint8_t>((c5 << 3) | (c5 >> 2)); }

// Red sits in the lowest five bits, then green, then blue. Bit 15 has no place in the result, so
// code that must keep it has to take it from the old word.
Rgb expand(std::uint16_t word) { return {widen(word & 31), widen((word >> 5) & 31), widen((word >> 10) & 31)}; }

// The nearest 5-bit word of a colour, bit 15 clear.
std::uint16_t convert(const Rgb& c) {
  // Adding 127 before the division rounds to nearest: 4 gives 251 / 255 = 0 and 5 gives 282 / 255
  // = 1. A channel made by widen comes back to the same five bits, 132 giving 4219 / 255 = 16,
  // which is what lets an exported palette compare equal on import.
  const auto five = [](std::uint8_t v) { return static_cast<std::uint16_t>((31u * v + 127u) / 255u); };
  return static_cast<std::uint16_t>(five(c[0]) | (five(c[1]) << 5) | (five(c[2]) << 10));
}

// Entries per palette for a depth with a CLUT, 0 for direct colour.
std::uint32_t palette_size(const container::Tim& tim) {
  if (!tim.has_clut) return 0;
  return tim.bpp == 4 ? 16 : tim.bpp == 8 ? 256 : 0;
}

// The first CLUT word of palette (row, col), or none when it overflows.
std::optional<std::uint64_t> palette_start(const container::Tim& tim, std::uint64_t row, std::uint64_t col,
                                           std::uint32_t n) {
  // The start is counted in words: row steps over whole CLUT rows and col over palettes of n
  // entries within a row. With a CLUT 256 wide and n = 16, row 1 and col 2 start at 256 + 32 =
  // 288. The checked arithmetic keeps huge arguments from wrapping round to a plausible start.
  std::uint64_t a = 0, b = 0, start = 0;
  if (__builtin_mul_overflow(row, std::uint64_t{tim.clut_rect.w}, &a) || __builtin_mul_overflow(col, n, &b) ||
      __builtin_add_overflow(a, b, &start) || start > tim.clut.size()) {
    return std::nullopt;
  }
  return start;
}

// Gives fewer than n words when the palette runs past the CLUT data, and none when it has no
// start, so the length of the result tells whether the palette is complete.
std::vector<std::uint16_t> read_palette(const container::Tim& tim, std::uint64_t row, std::uint64_t col,
                                        std::uint32_t n) {
  const auto start = palette_start(tim, row, col, n);
  if (!start) return {};
  return read_u16_words(tim.clut, 2 * *start, 0, n);
}

// Where the TIM's pixel data starts in the file.
std::uint64_t pixel_data_at(const container::Tim& tim, std::uint64_t offset) {
  // The pixels are the last part of the TIM, so their start is found by stepping back from its
  // end; adding offset turns that into a position in the whole file.
  return offset + tim.end - tim.pixels.size();
}

// At 4 bits the left pixel of each pair is in the low half of the byte: 0x21 holds index 1, then
// index 2.
std::uint8_t index_at(const container::Tim& tim, std::uint64_t i) {
  if (tim.bpp == 8) return tim.pixels[i];
  const std::uint8_t b = tim.pixels[i / 2];
  return (i % 2 == 0) ? (b & 0x0F) : (b >> 4);
}

// Owns one libspng context and frees it on every return path. The context can be null if its
// creation failed, which start_decoder checks before any use.
struct Decoder {
  std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx{spng_ctx_new(0), &spng_ctx_free};
};

EditError png_bad(const std::string& reason) {
  return {"PNG_BAD", fmt::format("The PNG can't be read: {}.", reason)};
}

// A decoder over the bytes with the size limits set, and the header.
EditResult<spng_ihdr> start_decoder(Decoder& d, ByteSpan png) {
  if (!d.ctx) return std::unexpected(png_bad("the PNG reader could not start"));
  // The limits go in before the header is read, so an oversized picture is refused there, before
  // decode_as allocates a buffer for it.
  if (const int r = spng_set_image_limits(d.ctx.get(), kMaxPngSide, kMaxPngSide); r != 0)
    return std::unexpected(png_bad(spng_strerror(r)));
  // libspng reads straight from these bytes, so they must outlive the decoder.
  if (const int r = spng_set_png_buffer(d.ctx.get(), png.data(), png.size()); r != 0)
    return std::unexpected(png_bad(spng_strerror(r)));
  spng_ihdr ihdr{};
  if (const int r = spng_get_ihdr(d.ctx.get(), &ihdr); r != 0) return std::unexpected(png_bad(spng_strerror(r)));
  return ihdr;
}

// Needs a decoder that start_decoder has set up. A context decodes its picture once, so a second
// format takes a second Decoder.
EditResult<Bytes> decode_as(Decoder& d, int format, int flags) {
  std::size_t size = 0;
  if (const int r = spng_decoded_image_size(d.ctx.get(), format, &size); r != 0)
    return std::unexpected(png_bad(spng_strerror(r)));
  Bytes out(size);
  if (const int r = spng_decode_image(d.ctx.get(), out.data(), out.size(), format, flags); r != 0)
    return std::unexpected(png_bad(spng_strerror(r)));
  return out;
}

std::uint32_t colour_key(const Rgb& c) { return c[0] | (c[1] << 8) | (c[2] << 16); }

// A value per colour met, in one open-addressed table of 24-bit keys.
template <class T>
class ColourTable {
 public:
  // The value of the colour, and whether it was just added (value-initialised);
  // the reference holds until the next call.
  std::pair<T&, bool> find_or_add(const Rgb& c) {
    // Growing before the search keeps the table at most half full, so the probe loop always meets
    // an empty slot and ends. It also makes the first slot array, since the table starts with
    // none. The test runs even for a colour already present, so any call can move the values.
    if (2 * (used_ + 1) > keys_.size()) grow();
    const std::uint32_t key = colour_key(c);
    std::size_t at = slot(key);
    while (keys_[at] != kEmpty && keys_[at] != key) at = (at + 1) & (keys_.size() - 1);
    const bool fresh = keys_[at] == kEmpty;
    if (fresh) {
      keys_[at] = key;
      values_[at] = T{};
      ++used_;
    }
    return {values_[at], fresh};
  }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;  // no colour key has its top byte set
  std::size_t slot(std::uint32_t key) const {
    // Multiplicative hashing: the product wraps at 32 bits and its top bits_ bits pick the slot,
    // so neighbouring colours spread out. bits_ must match the table size, which is why grow sets
    // it before placing any key.
    return static_cast<std::size_t>((key * 2654435761u) >> (32 - bits_)) & (keys_.size() - 1);
  }
  // Starts at 4096 slots and doubles from there. Slots depend on the size, so each key is placed
  // anew; the keys are distinct, so probing only has to look for an empty slot.
  void grow() {
    std::vector<std::uint32_t> keys = std::move(keys_);
    std::vector<T> values = std::move(values_);
    bits_ = keys.empty() ? 12 : bits_ + 1;
    keys_.assign(std::size_t{1} << bits_, kEmpty);
    values_.assign(std::size_t{1} << bits_, T{});
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == kEmpty) continue;
      std::size_t at = slot(keys[i]);
      while (keys_[at] != kEmpty) at = (at + 1) & (keys_.size() - 1);
      keys_[at] = keys[i];
      values_[at] = std::move(values[i]);
    }
  }
  std::vector<std::uint32_t> keys_;
  std::vector<T> values_;
  std::size_t used_ = 0;
  int bits_ = 0;
};

// The OKLab value of each colour met, worked out once. Answered by value: a
// later colour may move the table.
class Labs {
 public:
  Lab operator()(const Rgb& c) {
    auto [lab, fresh] = cache_.find_or_add(c);
    if (fresh) lab = oklab_from_srgb(c);
    return lab;
  }

 private:
  ColourTable<Lab> cache_;
};

// The nearest of the candidate entries to a colour, the lower index on a tie.
class Nearest {
 public:
  struct Choice {
    std::uint8_t index = 0;
    float distance = 0;  // OKLab distance to the entry's colour
  };
  // Candidates are measured by their 5-bit colour as the palette will hold it, so the choice
  // reflects what is drawn. They must come in ascending order for a tie to go to the lower index.
  Nearest(const std::vector<std::uint16_t>& palette, const std::vector<std::size_t>& candidates) {
    for (std::size_t i : candidates) choices_.push_back({i, oklab_from_srgb(expand(palette[i]))});
  }
  bool empty() const { return choices_.empty(); }
  // Needs at least one candidate, so callers test empty() or refuse the palette first. The first
  // meeting with a colour scans the candidates, and repeats are answered from the cache.
  Choice operator()(const Rgb& c) {
    auto [choice, fresh] = cache_.find_or_add(c);
    if (!fresh) return choice;
    const Lab lab = oklab_from_srgb(c);
    std::size_t best = choices_.front().first;
    float best_d = lab_distance_squared(lab, choices_.front().second);
    for (const auto& [i, l] : choices_) {
      const float d = lab_distance_squared(lab, l);
      // The strict comparison keeps the earlier entry when two are equally near.
      if (d < best_d) best = i, best_d = d;
    }
    return choice = {static_cast<std::uint8_t>(best), std::sqrt(best_d)};
  }

 private:
  std::vector<std::pair<std::size_t, Lab>> choices_;  // ascending index
  ColourTable<Choice> cache_;
};

Rgb pixel_rgb(const DecodedPng& png, std::size_t i) { return {png.rgba[4 * i], png.rgba[4 * i + 1], png.rgba[4 * i + 2]}; }
// Alpha is cut at the middle: 127 counts as transparent, 128 as opaque.
bool opaque(const DecodedPng& png, std::size_t i) { return png.rgba[4 * i + 3] >= 128; }

void import_direct(const container::Tim& tim, std::uint64_t offset, const DecodedPng& png, TexImport& out) {
  const std::uint64_t at = pixel_data_at(tim, offset);
  const std::size_t count = std::size_t{png.width} * png.height;
  double error = 0;
  std::uint32_t opaque_count = 0;
  Labs labs;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t word = 0;
    if (opaque(png, i)) {
      word = convert(pixel_rgb(png, i));
      // An opaque pixel that rounds to black would read as transparent, so it gets bit 15 instead.
      // The word 0 is left for transparent pixels.
      if (word == 0) word = 0x8000;
      error += std::sqrt(lab_distance_squared(labs(pixel_rgb(png, i)), labs(expand(word))));
      ++opaque_count;
    }
    std::uint8_t* p = out.file.data() + at + 2 * i;
    // out.file still holds the old word here, so the comparison has to come before the store.
    if (load_u16le(p) != word) ++out.report.pixels_changed;
    store_u16le(p, word);
  }
  // The mean is over opaque pixels only and scaled by 100; a picture without any reports 0.
  out.report.mean_error = opaque_count ? static_cast<float>(100.0 * error / opaque_count) : 0.0f;
}

// Picks indices in one of three ways: taken unchanged from a PNG whose palette matches, matched to
// a newly made palette, or matched to the existing one. Each refusal returns before the first
// write to out.file. The report's transparent pixel count must be filled in before the call.
EditResult<void> import_indexed(const container::Tim& tim, std::uint64_t offset, const DecodedPng& png,
                                std::uint64_t row, std::uint64_t col, bool new_palette, TexImport& out) {
  const std::uint32_t n = palette_size(tim);
  const std::vector<std::uint16_t> old = read_palette(tim, row, col, n);
  // A short read means the palette lies partly or wholly outside the CLUT data. Past this check
  // palette_start is known to have a value, which the write further down relies on.
  if (old.size() != n) return std::unexpected(no_palette(row, col));
  std::vector<std::uint16_t> palette = old;
  const std::size_t count = std::size_t{png.width} * png.height;
  // Index 0 is the default because a new palette keeps its transparent entry there, so transparent
  // pixels need no further work in that branch.
  std::vector<std::uint8_t> indices(count, 0);
  // Each opaque pixel's OKLab distance to the colour it got, as the lookup found it.
  std::vector<float> distance(count, -1.0f);

  bool exact = false;
  // The PNG's indices can be kept when they all fit this depth and its colours agree with the
  // palette. Bit 15 is left out because a PNG colour can't carry it: 0xFC00 exports as (0, 0,
  // 255), which converts back to 0x7C00 and matches. A transparent entry accepts any colour, since
  // its RGB isn't seen.
  if (png.indexed && png.indexed->palette.size() <= n) {
    exact = std::ranges::all_of(png.indexed->indices, [&](std::uint8_t i) { return i < n; });
    for (std::size_t i = 0; exact && i < png.indexed->palette.size(); ++i) {
      exact = old[i] == 0 || convert(png.indexed->palette[i]) == (old[i] & 0x7FFF);
    }
  }
  if (exact) {
    indices.assign(png.indexed->indices.begin(), png.indexed->indices.end());
    out.report.lossless = true;
  } else if (new_palette) {
    // With transparent pixels present entry 0 is set aside for them, which leaves 15 colours at 4
    // bits and 255 at 8 bits.
    const std::size_t r = out.report.transparent_pixels > 0 ? 1 : 0;
    std::vector<Rgb> colours;
    for (std::size_t i = 0; i < count; ++i) {
      if (opaque(png, i)) colours.push_back(pixel_rgb(png, i));
    }
    const std::vector<Rgb> made = colours.empty() ? std::vector<Rgb>{} : quantise_colours(colours, n - r);
    if (r == 1) palette[0] = 0;
    std::vector<std::size_t> entries;
    for (std::size_t j = 0; j < made.size(); ++j) {
      std::uint16_t word = convert(made[j]);
      // Each made colour keeps bit 15 of the entry it replaces: 0x001F over 0x8123 becomes 0x801F.
      // Entries beyond the made colours keep their old words.
      word = word == 0 ? 0x8000 : static_cast<std::uint16_t>(word | (old[r + j] & 0x8000));
      palette[r + j] = word;
      entries.push_back(r + j);
    }
    Nearest nearest(palette, entries);
    for (std::size_t i = 0; i < count; ++i) {
      // No entries were made when the picture has no opaque pixel, and the lookup can't run on an
      // empty list.
      if (!opaque(png, i) || nearest.empty()) continue;
      const auto choice = nearest(pixel_rgb(png, i));
      indices[i] = choice.index;
      distance[i] = choice.distance;
    }
  } else {
    const auto transparent = std::ranges::find(old, std::uint16_t{0});
    if (transparent == old.end() && out.report.transparent_pixels > 0) {
      return std::unexpected(EditError{"TEX_NO_TRANSPARENT",
                                       "The image has transparent pixels but this palette has no transparent (0x0000) "
                                       "entry. Use a new palette, or make the pixels opaque."});
    }
    std::vector<std::size_t> choices;
    for (std::size_t i = 0; i < n; ++i) {
      // Transparent entries are no candidates, or a dark opaque pixel could land on one and
      // vanish.
      if (old[i] != 0) choices.push_back(i);
    }
    if (choices.empty()) {
      return std::unexpected(EditError{"TEX_EMPTY_PALETTE", "Every entry of this palette is transparent."});
    }
    // If the palette has no transparent entry this value means nothing, but it isn't used either:
    // the check above lets such a palette through only when all pixels are opaque.
    const auto clear = static_cast<std::uint8_t>(transparent - old.begin());
    Nearest nearest(old, choices);
    for (std::size_t i = 0; i < count; ++i) {
      if (!opaque(png, i)) {
        indices[i] = clear;
        continue;
      }
      const auto choice = nearest(pixel_rgb(png, i));
      indices[i] = choice.index;
      distance[i] = choice.distance;
    }
  }

  // The palette, back where it was read.
  const std::uint64_t clut_at = offset + 20 + 2 * *palette_start(tim, row, col, n);
  // The words are written in all three cases; when the palette was kept, they equal the old ones
  // and the count stays 0.
  for (std::size_t i = 0; i < n; ++i) {
    if (palette[i] != old[i]) ++out.report.palette_changed;
    store_u16le(out.file.data() + clut_at + 2 * i, palette[i]);
  }
  std::array<bool, 256> used{};
  for (std::uint8_t i : indices) used[i] = true;
  // Counts distinct indices in use, the transparent one included; two entries of the same colour
  // count as two.
  out.report.colours_used = static_cast<std::uint32_t>(std::ranges::count(used, true));
  double error = 0;
  std::uint32_t measured = 0;
  Labs labs;
  for (std::size_t i = 0; i < count; ++i) {
    // Pixels that are transparent in the PNG or drawn with a transparent entry have no colour
    // error to measure.
    if (!opaque(png, i) || palette[indices[i]] == 0) continue;
    // A negative distance marks a pixel no lookup handled, as when the PNG's own indices were
    // kept, so its distance is worked out here.
    error += distance[i] >= 0 ? distance[i]
                              : std::sqrt(lab_distance_squared(labs(pixel_rgb(png, i)), labs(expand(palette[indices[i]]))));
    ++measured;
  }
  out.report.mean_error = measured ? static_cast<float>(100.0 * error / measured) : 0.0f;

  const std::uint64_t at = pixel_data_at(tim, offset);
  for (std::size_t i = 0; i < count; ++i) {
    // The old indices come from the parsed TIM, not from out.file, so the palette write above
    // doesn't disturb the comparison.
    if (index_at(tim, i) != indices[i]) ++out.report.pixels_changed;
  }
  if (tim.bpp == 8) {
    std::ranges::copy(indices, out.file.begin() + static_cast<std::ptrdiff_t>(at));
  } else {
    // Packs pairs with the left pixel in the low half: indices 1 and 2 make 0x21. An odd last
    // pixel is paired with 0.
    for (std::size_t i = 0; i + 1 < count + 1; i += 2) {
      const std::uint8_t right = i + 1 < count ? indices[i + 1] : 0;
      out.file[at + i / 2] = static_cast<std::uint8_t>((indices[i] & 0x0F) | (right << 4));
    }
  }
  if (out.report.pixels_changed > 0) {
    // All palettes share the one set of indices, so changed pixels also alter the picture under
    // the others. A 4-bit TIM with a CLUT 256 wide and 2 high holds 2 × 16 = 32 palettes, of which
    // 31 are others.
    const std::uint64_t palettes = std::uint64_t{tim.clut_rect.h} * (tim.clut_rect.w / n);
    out.report.other_palettes = palettes > 0 ? static_cast<std::uint32_t>(palettes - 1) : 0;
  }
  return {};
}

}  // namespace

// start is in bytes, while first and end count words from it. Reading stops at the first word that
// isn't wholly inside, so the result may be short: 5 bytes read from word 0 to 4 give two words.
// Testing at against the size first keeps the subtraction from wrapping.
std::vector<std::uint16_t> read_u16_words(ByteSpan bytes, std::uint64_t start, std::uint64_t first,
                                          std::uint64_t end) {
  std::vector<std::uint16_t> out;
  for (std::uint64_t i = first; i < end; ++i) {
    std::uint64_t at = 0;
    if (__builtin_mul_overflow(i, std::uint64_t{2}, &at) || __builtin_add_overflow(at, start, &at) ||
        at > bytes.size() || bytes.size() - at < 2) {
      break;
    }
    out.push_back(load_u16le(bytes.data() + at));
  }
  return out;
}

// Stricter than parse_at, for callers that touch pixels. image.w counts 16-bit words, not pixels:
// 4 words by 8 rows need 64 bytes, which is 16×8 pixels at 4 bits.
EditResult<container::Tim> tim_at(ByteSpan file, std::uint64_t offset) {
  auto tim = parse_at(file, offset);
  if (!tim) return tim;
  // A picture is only as large as the header says when its words are there.
  if (tim->pixels.size() < std::uint64_t{tim->image.w} * tim->image.h * 2) return std::unexpected(not_a_tim(offset));
  return tim;
}

EditResult<Bytes> export_tim_png(ByteSpan file, std::uint64_t offset, std::uint64_t row, std::uint64_t col) {
  auto tim = tim_at(file, offset);
  if (!tim) return std::unexpected(tim.error());
  const std::uint32_t n = palette_size(*tim);
  if (n == 0) {
    auto png = encode_png_rgba(tim->width, tim->height, container::tim_to_rgba(*tim, 0, 0));
    if (!png) return std::unexpected(EditError{"PNG_WRITE", "the PNG writer refused the picture"});
    return std::move(*png);
  }
  const std::vector<std::uint16_t> palette = read_palette(*tim, row, col, n);
  if (palette.empty()) return std::unexpected(no_palette(row, col));
  IndexedPicture picture;
  picture.width = tim->width;
  picture.height = tim->height;
  picture.depth = static_cast<std::uint8_t>(tim->bpp);
  for (std::uint16_t w : palette) {
    picture.palette.push_back(expand(w));
    // Only the word 0 turns transparent; 0x8000 stays an opaque black, so the two remain distinct
    // in the PNG.
    picture.alpha.push_back(w == 0 ? 0 : 255);
  }
  // Cuts off any bytes beyond the picture: 16×8 at 4 bits takes 64 bytes.
  const std::size_t length = std::size_t{tim->width} * tim->height / (tim->bpp == 4 ? 2 : 1);
  picture.rows.assign(tim->pixels.begin(), tim->pixels.begin() + static_cast<std::ptrdiff_t>(length));
  if (tim->bpp == 4) {
    // PNG puts the left pixel of a pair in the high half of the byte and the TIM in the low half,
    // so 0x21 becomes 0x12.
    for (std::uint8_t& b : picture.rows) b = static_cast<std::uint8_t>((b << 4) | (b >> 4));
  }
  return encode_png_indexed(picture);
}

// RGBA is produced for every picture, and for an indexed PNG also its palette and raw indices,
// which RGBA alone can't give back when two entries share a colour. Any failure in either decoding
// fails the whole call.
EditResult<DecodedPng> decode_png_rgba(ByteSpan png) {
  DecodedPng out;
  Decoder colour;
  auto ihdr = start_decoder(colour, png);
  if (!ihdr) return std::unexpected(ihdr.error());
  out.width = ihdr->width;
  out.height = ihdr->height;
  if (ihdr->color_type == SPNG_COLOR_TYPE_INDEXED) {
    Decoder raw;
    if (auto again = start_decoder(raw, png); !again) return std::unexpected(again.error());
    // The PNG's own format leaves the indices packed at their original depth, to be unpacked
    // below.
    auto packed = decode_as(raw, SPNG_FMT_PNG, 0);
    if (!packed) return std::unexpected(packed.error());
    spng_plte plte{};
    if (const int r = spng_get_plte(raw.ctx.get(), &plte); r != 0) return std::unexpected(png_bad(spng_strerror(r)));
    DecodedPng::Indexed indexed;
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
      indexed.palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    }
    const std::uint32_t depth = ihdr->bit_depth;
    // Each row starts on a fresh byte, so its length is rounded up: 3 pixels at 4 bits are 12 bits
    // and take 2 bytes.
    const std::size_t stride = (std::size_t{out.width} * depth + 7) / 8;
    indexed.indices.reserve(std::size_t{out.width} * out.height);
    for (std::uint32_t y = 0; y < out.height; ++y) {
      const std::uint8_t* rowp = packed->data() + y * stride;
      for (std::uint32_t x = 0; x < out.width; ++x) {
        const std::size_t bit = std::size_t{x} * depth;
        // The leftmost pixel is in the highest bits. At depth 2, pixel 1 begins at bit 2, so the
        // byte is shifted by 8 - 2 - 2 = 4 and masked with 3.
        const unsigned shift = 8 - depth - bit % 8;
        indexed.indices.push_back(static_cast<std::uint8_t>((rowp[bit / 8] >> shift) & ((1u << depth) - 1)));
      }
    }
    out.indexed = std::move(indexed);
  }
  // The TRNS flag carries the file's transparency into alpha, which opaque() later reads.
  auto rgba = decode_as(colour, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
  if (!rgba) return std::unexpected(rgba.error());
  out.rgba = std::move(*rgba);
  return out;
}

EditResult<TexImport> import_png_to_tim(ByteSpan file, std::uint64_t offset, ByteSpan png, std::uint64_t row,
                                        std::uint64_t col, bool new_palette) {
  auto tim = tim_at(file, offset);
  if (!tim) return std::unexpected(tim.error());
  auto decoded = decode_png_rgba(png);
  if (!decoded) return std::unexpected(decoded.error());
  // Equal sizes are what let the pixel loops index the PNG and the TIM with one counter.
  if (decoded->width != tim->width || decoded->height != tim->height) {
    return std::unexpected(EditError{
        "TEX_SIZE", fmt::format("The PNG is {}\u00d7{}; this texture is {}\u00d7{}. Its VRAM rectangle and the models' "
                                "UVs are fixed, so the size must match.",
                                decoded->width, decoded->height, tim->width, tim->height)});
  }
  TexImport out{Bytes(file.begin(), file.end()), {}};
  out.report.width = tim->width;
  out.report.height = tim->height;
  out.report.bpp = tim->bpp;
  const std::size_t count = std::size_t{decoded->width} * decoded->height;
  // Counted before the import proper, because import_indexed decides from it whether to set aside
  // or demand a transparent entry.
  for (std::size_t i = 0; i < count; ++i) {
    if (!opaque(*decoded, i)) ++out.report.transparent_pixels;
  }
  if (palette_size(*tim) == 0) {
    import_direct(*tim, offset, *decoded, out);
  } else if (auto done = import_indexed(*tim, offset, *decoded, row, col, new_palette, out); !done) {
    return std::unexpected(done.error());
  }
  return out;
}

// Returns a position in the whole file. entry counts along the full CLUT row, not within one
// palette, so at 4 bits entry 16 is the first colour of the row's second palette. It uses parse_at
// because the pixels play no part here.
EditResult<std::uint64_t> locate_palette_entry(ByteSpan file, std::uint64_t offset, std::uint64_t row,
                                               std::uint64_t entry) {
  auto tim = parse_at(file, offset);
  if (!tim) return std::unexpected(tim.error());
  if (!tim->has_clut) return std::unexpected(EditError{"TIM_NO_CLUT", "This TIM has no palette (16 bpp)."});
  const std::uint64_t w = tim->clut_rect.w;
  // The word must lie in the CLUT data too, whatever its header claims.
  if (row >= tim->clut_rect.h || entry >= w || 2 * (row * w + entry) + 2 > tim->clut.size()) {
    return std::unexpected(EditError{
        "TIM_CLUT_RANGE", fmt::format("The palette has {} rows of {} colours.", tim->clut_rect.h, tim->clut_rect.w)});
  }
  // The CLUT words begin 20 bytes into the TIM. With rows of 16, row 1 and entry 3 lie at 20 + 2 ×
  // 19 = 58 bytes from offset.
  return offset + 20 + 2 * (row * w + entry);
}

// Bit 15 comes from old_word, since the text can't express it. #FF8000 gives 31 | 16 << 5 =
// 0x021F, or 0x821F when the old word had the bit set.
EditResult<std::uint16_t> parse_palette_colour(std::string_view text, std::uint16_t old_word) {
  std::string_view digits = text;
  while (digits.starts_with('#')) digits.remove_prefix(1);
  const bool hex = digits.size() == 6 && std::ranges::all_of(digits, [](char c) {
                     return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
                   });
  if (!hex) {
    return std::unexpected(EditError{"TIM_BAD_COLOR", fmt::format("\u201c{}\u201d is not a #RRGGBB colour.", text)});
  }
  // The check above leaves exactly six hex digits, so the conversion can neither throw nor exceed
  // 24 bits.
  const auto rgb = static_cast<std::uint32_t>(std::stoul(std::string(digits), nullptr, 16));
  const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  // Channels are cut to five bits here, not rounded as in convert: 7 becomes 0, where convert
  // gives 1.
  const auto word = static_cast<std::uint16_t>((r >> 3) | ((g >> 3) << 5) | ((b >> 3) << 10) | (old_word & 0x8000));
  return word == 0 ? std::uint16_t{0x8000} : word;
}

EditResult<PaletteWrite> set_tim_palette_word(ByteSpan file, std::uint64_t offset, std::uint64_t row,
                                              std::uint64_t entry, const std::optional<std::string>& colour) {
  auto at = locate_palette_entry(file, offset, row, entry);
  if (!at) return std::unexpected(at.error());
  // Without a colour the word stays 0, which makes the entry transparent and drops its bit 15. A
  // given colour never yields 0.
  std::uint16_t word = 0;
  if (colour) {
    auto parsed = parse_palette_colour(*colour, load_u16le(file.data() + *at));
    if (!parsed) return std::unexpected(parsed.error());
    word = *parsed;
  }
  PaletteWrite out{Bytes(file.begin(), file.end()), word};
  store_u16le(out.file.data() + *at, word);
  return out;
}

}  // namespace tw::core::edit::teximport
