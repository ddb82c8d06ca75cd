/*
 * Turns a text drawing of glyphs into a table from character code to bitmap, and lays a ROM font
 * built from it into a BIOS image. Parsing pulls its lines through a reader that drops comments
 * and blank lines, so headers and rows see only content. The image builder then walks two font
 * sections, derives each cell's Shift-JIS code and copies in either the drawn glyph or the
 * placeholder box. The built-in table and the box are function-local statics, made on first call
 * and shared afterwards.
 */
#include "emulator-core/hle/hle_font.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "emulator-core/common/types.hpp"
#include "emulator-core/hle/hle_asm.hpp"

namespace corvane {

extern const std::string_view kHleFontGlyphs;  // generated from hle_font_glyphs.txt

namespace {

constexpr std::string_view kFile = "hle_font_glyphs.txt: ";

std::string hex4(unsigned code) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", code);
    return buf;
}

// Escapes quotes and backslashes so the ends of a faulty line stay visible in the message.
std::string glyph_line_quoted(std::string_view line) {
    std::string q = "\"";
    for (const char c : line) {
        if (c == '"' || c == '\\') {
            q.push_back('\\');
        }
        q.push_back(c);
    }
    q.push_back('"');
    return q;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lines of the file with comments and empty lines skipped.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    bool next(std::string_view& out) {
        while (pos_ < text_.size()) {
            std::size_t end = text_.find('\n', pos_);
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            std::string_view line = text_.substr(pos_, end - pos_);
            // This lands one past the end when the last line has no newline; the loop test then
            // ends the walk.
            pos_ = end + 1;
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            // Trailing blanks must go before the row length check, so 16 pixels followed by spaces
            // still measure 16. Leading blanks stay, so a ';' starts a comment only in the first
            // column.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) {
                line.remove_suffix(1);
            }
            if (line.empty() || line.front() == ';') {
                continue;
            }
            out = line;
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Writes 30 bytes from offset `at`; the caller must leave that much room, as the span's size is
// not checked here.
void put_glyph(std::span<std::uint8_t> bios, std::uint32_t at, const GlyphTable& table, std::uint16_t code) {
    const auto it = table.find(code);
    const Glyph& g = it == table.end() ? placeholder_glyph() : it->second;
    std::copy(g.begin(), g.end(), bios.begin() + at);
}

}  // namespace

GlyphTable parse_glyph_file(std::string_view text) {
    GlyphTable table;
    Lines lines(text);
    std::string_view header;
    while (lines.next(header)) {
        const bool fifth_ok = header.size() == 4 || (static_cast<std::uint8_t>(header[4]) & 0xC0) != 0x80;
        if (header.size() < 4 || !fifth_ok) {
            hle_build_stop(std::string(kFile) + "bad header " + glyph_line_quoted(header));
        }
        unsigned code = 0;
        // A leading '+' takes the place of the first digit, so "+41A" gives 0x041A.
        const std::size_t first = header[0] == '+' ? 1 : 0;
        for (std::size_t i = first; i < 4; ++i) {
            const int d = hex_digit(header[i]);
            if (d < 0) {
                hle_build_stop(std::string(kFile) + "bad header " + glyph_line_quoted(header));
            }
            code = code * 16 + static_cast<unsigned>(d);
        }
        Glyph g{};
        for (unsigned row = 0; row < 15; ++row) {
            std::string_view line;
            if (!lines.next(line)) {
                hle_build_stop(std::string(kFile) + hex4(code) + " is short");
            }
            if (line.size() != 16) {
                hle_build_stop("assertion `left == right` failed: " + std::string(kFile) + hex4(code) + " row " +
                               std::to_string(row) + "\n  left: " + std::to_string(line.size()) +
                               "\n right: 16");
            }
            unsigned bits = 0;
            for (const char c : line) {
                if (c != '#' && c != '.') {
                    hle_build_stop(std::string(kFile) + hex4(code) + " row " + std::to_string(row) + " has " +
                                   std::to_string(static_cast<unsigned>(static_cast<std::uint8_t>(c))));
                }
                // The leftmost pixel ends up in bit 15: "#..............#" becomes 0x8001, stored
                // as 0x80 then 0x01.
                bits = (bits << 1) | (c == '#' ? 1u : 0u);
            }
            g[2 * row] = static_cast<std::uint8_t>(bits >> 8);
            g[2 * row + 1] = static_cast<std::uint8_t>(bits);
        }
        // emplace refuses a code that is already present, which is how a second drawing of the
        // same character is noticed.
        if (!table.emplace(static_cast<std::uint16_t>(code), g).second) {
            hle_build_stop(std::string(kFile) + hex4(code) + " twice");
        }
    }
    return table;
}

const GlyphTable& builtin_glyphs() {
    static const GlyphTable table = parse_glyph_file(kHleFontGlyphs);
    return table;
}

const Glyph& placeholder_glyph() {
    static const Glyph box = [] {
        Glyph g{};
        for (unsigned row = 0; row < 15; ++row) {
            // The frame uses bits 14 to 1 only. With rows 0 and 14 blank too, boxes in
            // neighbouring cells do not touch.
            const unsigned bits = (row == 0 || row == 14) ? 0x0000 : (row == 1 || row == 13) ? 0x7FFE : 0x4002;
            g[2 * row] = static_cast<std::uint8_t>(bits >> 8);
            g[2 * row + 1] = static_cast<std::uint8_t>(bits);
        }
        return g;
    }();
    return box;
}

void build_bios_image(std::span<std::uint8_t> bios) {
    store_le32(bios.data(), 0x3C080013);
    const GlyphTable& table = builtin_glyphs();
    std::uint32_t index = 0;
    for (unsigned row = 1; row <= 8; ++row) {
        for (const FontCellRange& range : kFontRows[row - 1]) {
            for (unsigned cell = range.first; cell <= range.last; ++cell) {
                // Absent cells take no space, so the offset follows a running count, not the cell
                // number: row 2 cell 26 is glyph 94 + 14 = 108.
                put_glyph(bios, kFontNonKanji + 30 * index, table, shift_jis_code(row, cell));
                ++index;
            }
        }
    }
    for (unsigned row = 16; row <= 47; ++row) {
        // Row 47 is the last one stored, so ending it at cell 51 leaves no gap. Its final glyph is
        // number 31 * 94 + 50 = 2964, and the span must reach 30 bytes past that glyph's offset.
        const unsigned cells = row == 47 ? 51 : 94;
        for (unsigned cell = 1; cell <= cells; ++cell) {
            put_glyph(bios, kFontKanji + 30 * ((row - 16) * 94 + (cell - 1)), table, shift_jis_code(row, cell));
        }
    }
}

}  // namespace corvane
