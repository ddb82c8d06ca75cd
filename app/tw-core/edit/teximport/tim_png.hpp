#pragma once
// A TIM of a game file as a PNG the user can paint, and back: the export
// through one palette (indexed for 4 and 8 bits, RGBA for 16), the PNG
// reader, the import that fits a PNG into the TIM without moving its
// rectangle or its colour table, and the edit of one colour-table word.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/tim.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit::teximport {

// The little-endian words first..end-1 from byte `start`, as far as both bytes
// of a word lie inside `bytes`.
std::vector<std::uint16_t> read_u16_words(ByteSpan bytes, std::uint64_t start, std::uint64_t first,
                                          std::uint64_t end);

// The TIM at `offset`, or NOT_A_TIM "No TIM at offset 0x{}." (also when its
// image block holds fewer words than its rectangle names).
EditResult<container::Tim> tim_at(ByteSpan file, std::uint64_t offset);

// The PNG of the TIM at `offset` through palette (row, col): NOT_A_TIM,
// TIM_CLUT_RANGE "The TIM has no palette {row}/{col}.", PNG_WRITE.
EditResult<Bytes> export_tim_png(ByteSpan file, std::uint64_t offset, std::uint64_t row, std::uint64_t col);

struct DecodedPng {
  struct Indexed {
    Bytes indices;  // one per pixel, rows from the top
    std::vector<std::array<std::uint8_t, 3>> palette;
  };
  Bytes rgba;
  std::optional<Indexed> indexed;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// PNG_BAD "The PNG can't be read: {reason}.".
EditResult<DecodedPng> decode_png_rgba(ByteSpan png);

struct TexImportReport {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bpp = 16;
  bool lossless = false;
  std::uint32_t colours_used = 0;
  std::uint32_t palette_changed = 0;
  float mean_error = 0;
  std::uint32_t transparent_pixels = 0;
  std::uint32_t pixels_changed = 0;
  std::uint32_t other_palettes = 0;
  friend bool operator==(const TexImportReport&, const TexImportReport&) = default;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    using R = TexImportReport;
    return record<R>("TexImportReport", field("width", &R::width), field("height", &R::height),
                     field("bpp", &R::bpp), field("lossless", &R::lossless), field("coloursUsed", &R::colours_used),
                     field("paletteChanged", &R::palette_changed), field("meanError", &R::mean_error),
                     field("transparentPixels", &R::transparent_pixels),
                     field("pixelsChanged", &R::pixels_changed), field("otherPalettes", &R::other_palettes));
  }
};

struct TexImport {
  Bytes file;
  TexImportReport report;
};
// The game file with the PNG fitted into the TIM at `offset`: NOT_A_TIM,
// PNG_BAD, TEX_SIZE, TIM_CLUT_RANGE, TEX_NO_TRANSPARENT, TEX_EMPTY_PALETTE.
EditResult<TexImport> import_png_to_tim(ByteSpan file, std::uint64_t offset, ByteSpan png, std::uint64_t row,
                                        std::uint64_t col, bool new_palette);

// The byte position of CLUT word (row, entry) in the file: NOT_A_TIM,
// TIM_NO_CLUT, TIM_CLUT_RANGE "The palette has {h} rows of {w} colours.".
EditResult<std::uint64_t> locate_palette_entry(ByteSpan file, std::uint64_t offset, std::uint64_t row,
                                               std::uint64_t entry);
// "#RRGGBB" (any number of leading number signs) as a colour word keeping the
// old word's bit 15; black becomes 0x8000. TIM_BAD_COLOR otherwise.
EditResult<std::uint16_t> parse_palette_colour(std::string_view text, std::uint16_t old_word);

struct PaletteWrite {
  Bytes file;
  std::uint16_t word = 0;
};
// The file with CLUT word (row, entry) replaced: the colour's word, or 0x0000
// for none.
EditResult<PaletteWrite> set_tim_palette_word(ByteSpan file, std::uint64_t offset, std::uint64_t row,
                                              std::uint64_t entry, const std::optional<std::string>& colour);

}  // namespace tw::core::edit::teximport
