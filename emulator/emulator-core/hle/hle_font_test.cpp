/*
 * Checks the glyph parser, the placeholder box and the finished BIOS image against each other. The
 * image tests compute a glyph's byte offset by hand from the row tables and compare the 30 bytes
 * there with the parsed table or the box. The parser tests feed small generated files, and the
 * broken ones use death tests, since a fault ends the process.
 */
#include "emulator-core/hle/hle_font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"

namespace corvane {
namespace {

Glyph glyph_at(const std::vector<std::uint8_t>& image, std::uint32_t offset) {
    Glyph g{};
    std::copy_n(image.begin() + offset, 30, g.begin());
    return g;
}

// The buffer starts zeroed, which lets ImageLayout prove that the builder writes nothing outside
// the first word and the two font sections.
std::vector<std::uint8_t> image() {
    std::vector<std::uint8_t> bios(0x80000, 0);
    build_bios_image(bios);
    return bios;
}

TEST(HleFont, BuiltInFileDrawsItsSixtyThreeCharacters) {
    const GlyphTable& table = builtin_glyphs();
    // The list below has 1 + 10 + 26 + 26 = 63 codes, so this size and the lookups together show
    // that the table holds no other code.
    ASSERT_EQ(table.size(), 63u);
    std::vector<std::uint16_t> want{0x8140};
    for (std::uint16_t c = 0x824F; c <= 0x8258; ++c) want.push_back(c);
    for (std::uint16_t c = 0x8260; c <= 0x8279; ++c) want.push_back(c);
    for (std::uint16_t c = 0x8281; c <= 0x829A; ++c) want.push_back(c);
    for (const std::uint16_t c : want) {
        ASSERT_TRUE(table.contains(c)) << std::hex << c;
        const bool blank = std::ranges::all_of(table.at(c), [](std::uint8_t b) { return b == 0; });
        EXPECT_EQ(blank, c == 0x8140) << std::hex << c;
        EXPECT_NE(table.at(c), placeholder_glyph());
    }
    // No two characters share a drawing.
    for (std::size_t i = 1; i < want.size(); ++i) {
        for (std::size_t j = i + 1; j < want.size(); ++j) {
            EXPECT_NE(table.at(want[i]), table.at(want[j])) << std::hex << want[i] << " " << want[j];
        }
    }
}

TEST(HleFont, ImageLayout) {
    const std::vector<std::uint8_t> bios = image();
    const GlyphTable& table = builtin_glyphs();
    EXPECT_EQ(load_le32(bios.data()), 0x3C080013u);
    EXPECT_EQ(glyph_at(bios, kFontNonKanji), table.at(0x8140));
    // Row 2 cell 26 (0x81B8) follows row 1's 94 cells and row 2's 1-14.
    EXPECT_EQ(shift_jis_code(2, 26), 0x81B8);
    // The built-in file does not draw this cell, so the box must be there.
    EXPECT_EQ(glyph_at(bios, kFontNonKanji + 30 * 108), placeholder_glyph());
    // Full-width digit 1 (row 3, cell 17) is the second glyph of row 3.
    EXPECT_EQ(shift_jis_code(3, 17), 0x8250);
    EXPECT_EQ(glyph_at(bios, kFontNonKanji + 30 * (94 + 53 + 1)), table.at(0x8250));
    EXPECT_EQ(shift_jis_code(3, 65), 0x8281);
    // Row 3 stores cells 16-25 and 33-58 before cell 65, so 10 + 26 = 36 glyphs come first.
    EXPECT_EQ(glyph_at(bios, kFontNonKanji + 30 * (94 + 53 + 36)), table.at(0x8281));
    // The section ends at 0x69D67: 524 glyphs.
    EXPECT_EQ(kFontNonKanji + 30 * 524, kFontKanji);
    EXPECT_EQ(shift_jis_code(16, 1), 0x889F);
    EXPECT_EQ(glyph_at(bios, kFontKanji), placeholder_glyph());
    EXPECT_EQ(shift_jis_code(47, 51), 0x9872);
    // Glyph numbers count from 0, so 2964 is the last of 31 * 94 + 51 = 2965.
    const std::uint32_t last = kFontKanji + 30 * 2964;
    EXPECT_EQ(glyph_at(bios, last), placeholder_glyph());
    EXPECT_TRUE(std::all_of(bios.begin() + last + 30, bios.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(bios.begin() + 4, bios.begin() + kFontNonKanji, [](std::uint8_t b) { return b == 0; }));
    // The machine's BIOS region holds the same image.
    const Bus bus = new_bus();
    // Byte 2 of glyph 148, the full-width 1, is the left half of its second pixel row. peek_byte
    // returns an optional, so an unmapped address would fail the comparison too.
    EXPECT_EQ(peek_byte(bus, 0xBFC00000 + kFontNonKanji + 30 * 148 + 2), bios[kFontNonKanji + 30 * 148 + 2]);
}

TEST(HleFont, PlaceholderIsAnOutlinedBox) {
    const Glyph& g = placeholder_glyph();
    const auto row = [&](int r) { return (g[2 * r] << 8) | g[2 * r + 1]; };
    EXPECT_EQ(row(0), 0);
    EXPECT_EQ(row(1), 0x7FFE);
    for (int r = 2; r <= 12; ++r) EXPECT_EQ(row(r), 0x4002);
    EXPECT_EQ(row(13), 0x7FFE);
    EXPECT_EQ(row(14), 0);
}

// Builds a valid glyph with a CRLF header and spaces after each row, so every use also exercises
// the trimming. `between_rows` goes in after row 7, to show that skipped lines do not count as
// rows.
std::string glyph_text(std::string_view header, std::string_view between_rows = {}) {
    std::string t = std::string(header) + "\r\n";
    for (int r = 0; r < 15; ++r) {
        t += (r == 0 ? "#..............#" : "................");
        t += "   \n";
        if (r == 7) {
            t += between_rows;
        }
    }
    return t;
}

TEST(HleFont, FileRules) {
    const GlyphTable a = parse_glyph_file(glyph_text("8140 space", "; a comment\n\n"));
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(a.at(0x8140)[0], 0x80);
    EXPECT_EQ(a.at(0x8140)[1], 0x01);
    const GlyphTable b = parse_glyph_file(glyph_text("+41A a name"));
    EXPECT_TRUE(b.contains(0x041A));
    const GlyphTable c = parse_glyph_file("; only comments\n\n");
    EXPECT_TRUE(c.empty());
    EXPECT_TRUE(parse_glyph_file(glyph_text("82a0")).contains(0x82A0));
}

TEST(HleFont, BrokenFilesStopWithTheirFault) {
    EXPECT_DEATH((void)parse_glyph_file(glyph_text("81G0 bad")), "hle_font_glyphs.txt: bad header \"81G0 bad\"");
    // The quote is no hex digit, so the header is rejected. The message escapes both the quote and
    // the backslash, and the regex then doubles each backslash once more.
    EXPECT_DEATH((void)parse_glyph_file(glyph_text("8\"\\0 x")), R"(bad header "8\\"\\\\0 x")");
    EXPECT_DEATH((void)parse_glyph_file("8140\n................\n"), "hle_font_glyphs.txt: 8140 is short");
    // Six pixels fail the width check on the first row, before the missing rows can matter.
    EXPECT_DEATH((void)parse_glyph_file("8140\n......\n"), "hle_font_glyphs.txt: 8140 row 0");
    std::string bad_char = glyph_text("8141");
    // The first '#' is row 0's leftmost pixel; 'x' is reported by its decimal value, 120.
    bad_char[bad_char.find('#')] = 'x';
    EXPECT_DEATH((void)parse_glyph_file(bad_char), "hle_font_glyphs.txt: 8141 row 0 has 120");
    EXPECT_DEATH((void)parse_glyph_file(glyph_text("8140") + glyph_text("8140")), "hle_font_glyphs.txt: 8140 twice");
}

}  // namespace
}  // namespace corvane
