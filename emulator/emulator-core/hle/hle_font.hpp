#pragma once
// The synthetic BIOS image: its first word and the ROM font, 16 x 15-pixel
// Shift-JIS glyphs drawn in the built-in file hle_font_glyphs.txt (parsed
// once per process); every cell the file does not draw shows an outlined box.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>

namespace corvane {

using Glyph = std::array<std::uint8_t, 30>;  // 15 rows, 16 pixels big-endian
using GlyphTable = std::map<std::uint16_t, Glyph>;

inline constexpr std::uint32_t kFontNonKanji = 0x66000;
inline constexpr std::uint32_t kFontKanji = 0x69D68;

// The glyph file's text. A broken file is a broken build: it stops the
// process with the line's fault.
[[nodiscard]] GlyphTable parse_glyph_file(std::string_view text);
// The built-in file's table, parsed on first use and then only read.
[[nodiscard]] const GlyphTable& builtin_glyphs();
[[nodiscard]] const Glyph& placeholder_glyph();

// The Shift-JIS code of JIS row `row`, cell `cell`.
[[nodiscard]] constexpr std::uint16_t shift_jis_code(unsigned row, unsigned cell) {
    const unsigned first = 0x80 + (row + 1) / 2;
    unsigned second;
    if (row % 2 == 1) {
        second = cell <= 63 ? cell + 0x3F : cell + 0x40;
    } else {
        second = cell + 0x9E;
    }
    return static_cast<std::uint16_t>((first << 8) | second);
}

// Present cells of JIS rows 1-8 (the rows before the kanji) in the ROM
// font, as inclusive ranges in order.
struct FontCellRange {
    std::uint8_t first;
    std::uint8_t last;
};
inline constexpr FontCellRange kFontRow1[] = {{1, 94}};
inline constexpr FontCellRange kFontRow2[] = {{1, 14}, {26, 33}, {42, 48}, {60, 74}, {82, 89}, {94, 94}};
inline constexpr FontCellRange kFontRow3[] = {{16, 25}, {33, 58}, {65, 90}};
inline constexpr FontCellRange kFontRow4[] = {{1, 83}};
inline constexpr FontCellRange kFontRow5[] = {{1, 86}};
inline constexpr FontCellRange kFontRow6[] = {{1, 24}, {33, 56}};
inline constexpr FontCellRange kFontRow7[] = {{1, 33}, {49, 81}};
inline constexpr FontCellRange kFontRow8[] = {{1, 32}};
inline constexpr std::span<const FontCellRange> kFontRows[8] = {kFontRow1, kFontRow2, kFontRow3, kFontRow4,
                                                                kFontRow5, kFontRow6, kFontRow7, kFontRow8};

// Word 0 := 0x3C080013, then the font sections, into a 512 KiB region.
void build_bios_image(std::span<std::uint8_t> bios);

}  // namespace corvane
