/*
 * Checks the way from a TIM to a PNG and back: the bytes, sizes and counts expected for good
 * input, and the error code or message expected for the rest. tim_of and rgba_png build the two
 * kinds of input in memory, so the expected values follow from the numbers written in the tests.
 * Results are read back with decode_png_rgba and read_u16_words or compared with the input byte
 * for byte. The last test writes its files to a temporary directory and compares the pixels with
 * what outside programs make of them.
 */
#include "tw-core/edit/teximport/tim_png.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/edit/teximport/quantise.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::edit::teximport {
namespace {

namespace ct = core::testing;

// A TIM of each depth with a picture that uses every index and a CLUT of
// `rows` rows, each `w` words, of distinct colours (word 0 at entry 0).
Bytes tim_of(std::uint8_t bpp, std::uint16_t rows = 1, std::uint16_t clut_w = 0) {
  // The rectangle counts 16-bit words, so its 8 words are 32 pixels at 4 bits, 16 at 8 bits and 8
  // at 16 bits; the PNG sizes in the tests rest on this. At 16 bits `rows` and `clut_w` go unused,
  // since that branch returns before a CLUT is made.
  ct::TimSpec spec;
  const std::uint16_t words_w = 8, h = 6;
  spec.image_rect = {320, 0, words_w, h};
  spec.pixels = Bytes(std::size_t{words_w} * h * 2);
  for (std::size_t i = 0; i < spec.pixels.size(); ++i) spec.pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
  if (bpp == 16) {
    spec.flags = 0x02;
    // Words are stored low byte first, so bit 15 is the top bit of each odd byte.
    for (std::size_t i = 1; i < spec.pixels.size(); i += 2) spec.pixels[i] &= 0x7F;  // no STP bits
    spec.pixels[0] = spec.pixels[1] = 0;  // one transparent word
    return ct::tim_file(spec);
  }
  spec.flags = bpp == 4 ? 0x08 : 0x09;
  if (clut_w == 0) clut_w = bpp == 4 ? 16 : 256;
  spec.clut_rect = {0, 480, clut_w, rows};
  for (std::size_t i = 0; i < std::size_t{clut_w} * rows; ++i) {
    // Setting the lowest bit keeps the later words from being 0x0000, which would be one more
    // transparent entry: entry 1 is 2651, entry 2 is 5302 | 1 = 5303. Only the start of a row gets
    // 0, so in a 64-word row of 4-bit palettes col 0 has a transparent entry and cols 1 to 3 have
    // none.
    spec.clut.push_back(i % clut_w == 0 ? 0 : static_cast<std::uint16_t>((i * 2651) & 0x7FFF) | 1);
  }
  return ct::tim_file(spec);
}

// `first` and `end` count words while `start` counts bytes and may be odd: from byte 1 the pairs
// (0, 2) and (0, 3) read as 0x0200 and 0x0300. A last byte without a partner gives no word.
TEST(ReadU16Words, StopsAtTheEndOfTheData) {
  const Bytes five{1, 0, 2, 0, 3};
  EXPECT_EQ(read_u16_words(five, 0, 0, 4), (std::vector<std::uint16_t>{1, 2}));
  EXPECT_EQ(read_u16_words(five, 5, 0, 4), std::vector<std::uint16_t>{});
  EXPECT_EQ(read_u16_words(five, 1, 0, 4), (std::vector<std::uint16_t>{0x0200, 0x0300}));
  EXPECT_EQ(read_u16_words(five, 0, 1, 2), (std::vector<std::uint16_t>{2}));
}

TEST(ExportTimPng, RefusesWhatIsNotThere) {
  const Bytes tim = tim_of(4);
  struct Case {
    Bytes file;
    std::uint64_t offset, row, col;
    EditError error;
  };
  // A 4-bit palette takes 16 words, so 20 words fill col 0, leave col 1 the words 16 to 19, and
  // put col 2 at word 32, past the end. The range cases and the four-colour check below rely on
  // these limits.
  ct::TimSpec twenty;
  twenty.flags = 0x08;
  twenty.clut_rect = {0, 480, 20, 1};
  twenty.clut = std::vector<std::uint16_t>(20, 0x1234);
  twenty.image_rect = {0, 0, 1, 1};
  twenty.pixels = Bytes(2, 0);
  ct::TimSpec short_image = twenty;
  short_image.image_rect = {0, 0, 4, 4};  // 16 words named, 1 given
  for (const Case& c : std::initializer_list<Case>{
           {tim, tim.size(), 0, 0, {"NOT_A_TIM", fmt::format("No TIM at offset {:#x}.", tim.size())}},
           {tim, 1, 0, 0, {"NOT_A_TIM", "No TIM at offset 0x1."}},
           {ct::tim_file(twenty), 0, 0, 2, {"TIM_CLUT_RANGE", "The TIM has no palette 0/2."}},
           {ct::tim_file(twenty), 0, 1, 0, {"TIM_CLUT_RANGE", "The TIM has no palette 1/0."}},
           {ct::tim_file(short_image), 0, 0, 0, {"NOT_A_TIM", "No TIM at offset 0x0."}}}) {
    const auto got = export_tim_png(c.file, c.offset, c.row, c.col);
    ASSERT_FALSE(got.has_value()) << c.error.message;
    EXPECT_EQ(got.error().code, c.error.code);
    EXPECT_EQ(got.error().message, c.error.message);
  }
  // Col 1 of the 20 words: a palette of the 4 that are there.
  const auto four = export_tim_png(ct::tim_file(twenty), 0, 0, 1);
  ASSERT_TRUE(four.has_value()) << four.error().message;
  const auto decoded = decode_png_rgba(*four);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->indexed->palette.size(), 4u);
}

TEST(ExportTimPng, PngFilesEndWithTheirIendChunk) {
  for (std::uint8_t bpp : {4, 8, 16}) {
    const auto png = export_tim_png(tim_of(bpp), 0, 0, 0);
    ASSERT_TRUE(png.has_value()) << int(bpp);
    // IEND carries no data, so the chunk is 12 bytes: length, type and CRC. The size is asserted
    // first because `end() - 8` on a shorter buffer would point before its start.
    ASSERT_GE(png->size(), 12u);
    EXPECT_EQ(Bytes(png->end() - 8, png->end()), (Bytes{'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82})) << int(bpp);
    const auto decoded = decode_png_rgba(*png);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, bpp == 4 ? 32u : bpp == 8 ? 16u : 8u);
    EXPECT_EQ(decoded->height, 6u);
    EXPECT_EQ(decoded->indexed.has_value(), bpp != 16);
  }
}

// Exported, then imported unchanged: nothing moves, in either mode.
TEST(ImportPngToTim, RoundTripsEveryDepthInBothModes) {
  for (std::uint8_t bpp : {4, 8, 16}) {
    for (bool new_palette : {false, true}) {
      // Going through row 1 makes a mix-up with row 0 show as a changed file.
      const Bytes tim = tim_of(bpp, 2, bpp == 4 ? 64 : 256);
      const auto png = export_tim_png(tim, 0, 1, 0);
      ASSERT_TRUE(png.has_value());
      const auto back = import_png_to_tim(tim, 0, *png, 1, 0, new_palette);
      ASSERT_TRUE(back.has_value()) << back.error().message;
      EXPECT_EQ(back->file, tim) << int(bpp) << new_palette;
      EXPECT_EQ(back->report.pixels_changed, 0u);
      EXPECT_EQ(back->report.palette_changed, 0u);
      // A 16-bit import reports false even when no pixel changed, so `lossless` does not mean
      // "unchanged"; pixels_changed tells that.
      EXPECT_EQ(back->report.lossless, bpp != 16);
      // The 4-bit TIM holds 2 rows of 4 palettes, yet the count is 0: an import that changes
      // neither pixels nor colours reports no other palettes.
      EXPECT_EQ(back->report.other_palettes, 0u);
      EXPECT_EQ(back->report.bpp, bpp);
    }
  }
}

// `pixels` runs row by row from the top and must hold w * h entries.
Bytes rgba_png(std::uint32_t w, std::uint32_t h, const std::vector<std::array<std::uint8_t, 4>>& pixels) {
  Bytes rgba;
  for (const auto& p : pixels) rgba.insert(rgba.end(), p.begin(), p.end());
  return *encode_png_rgba(w, h, rgba);
}

// Thousands of colours: each pixel's error is measured against the 5-bit
// colour it became, however many colours came before it.
TEST(ImportPngToTim, MeasuresEveryColourOfADirectPicture) {
  constexpr std::uint32_t w = 128, h = 64;
  ct::TimSpec spec;
  spec.flags = 0x02;
  spec.image_rect = {0, 0, w, h};
  spec.pixels = Bytes(std::size_t{w} * h * 2, 0);
  std::vector<std::array<std::uint8_t, 4>> pixels;
  double want = 0;
  // Rounds to the nearest of 32 levels; `wide` then repeats the top bits below to fill a byte. For
  // 200 this is (6200 + 127) / 255 = 24, which widens to 192 | 6 = 198.
  const auto five = [](std::uint8_t v) { return (31u * v + 127u) / 255u; };
  const auto wide = [](unsigned c) { return static_cast<std::uint8_t>((c << 3) | (c >> 2)); };
  for (std::uint32_t i = 0; i < w * h; ++i) {
    // Green climbs through all 256 values over the 8192 pixels, one step every 32, while red and
    // blue wrap around many times.
    const Rgb c{static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i >> 5), static_cast<std::uint8_t>(i * 13 + (i >> 8))};
    pixels.push_back({c[0], c[1], c[2], 255});
    const Rgb got{wide(five(c[0])), wide(five(c[1])), wide(five(c[2]))};
    // The root is taken for each pixel before adding; a root over the summed squares would give a
    // different mean.
    want += std::sqrt(lab_distance_squared(oklab_from_srgb(c), oklab_from_srgb(got)));
  }
  const auto back = import_png_to_tim(ct::tim_file(spec), 0, rgba_png(w, h, pixels), 0, 0, false);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  // The report holds 100 times the average OKLab distance, as a float, hence the factor and the
  // tolerance.
  EXPECT_NEAR(back->report.mean_error, 100.0 * want / (w * h), 1e-3);
}

TEST(ImportPngToTim, FitsColoursIntoThePalette) {
  // 4-bit, 4 rows of 64 words: 16 palettes.
  const Bytes tim = tim_of(4, 4, 64);
  // One red fills the 32 x 6 picture and the first four pixels are overwritten, so the import
  // meets five colours: transparent, black, green, blue and red. Alpha 127 counts as transparent
  // and 128 as opaque, which fixes the threshold between them.
  std::vector<std::array<std::uint8_t, 4>> pixels(32 * 6, {200, 10, 10, 255});
  pixels[0] = {0, 0, 0, 127};    // transparent
  pixels[1] = {0, 0, 0, 128};    // opaque black
  pixels[2] = {10, 200, 10, 255};
  pixels[3] = {10, 10, 200, 255};
  const Bytes png = rgba_png(32, 6, pixels);

  const auto made = import_png_to_tim(tim, 0, png, 0, 0, true);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  // The 16 palettes share one set of indices, so repainting through one of them also affects how
  // the texture looks through the other 15.
  EXPECT_EQ(made->report.other_palettes, 15u);
  EXPECT_EQ(made->report.transparent_pixels, 1u);
  EXPECT_EQ(made->report.colours_used, 5u);
  // Five bits a channel can't hold these colours: 200 comes back as 198 and 10 as 8.
  EXPECT_FALSE(made->report.lossless);
  // Entry 0 transparent; the four colours sorted: black first, as 0x8000.
  const auto words = read_u16_words(made->file, 20, 0, 5);
  EXPECT_EQ(words[0], 0x0000);
  EXPECT_EQ(words[1] & 0x7FFF, 0x0000);
  EXPECT_EQ(words[1] & 0x8000, 0x8000);

  // Keep: this palette has a transparent entry 0 and the nearest colours.
  const auto kept = import_png_to_tim(tim, 0, png, 0, 0, false);
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  EXPECT_EQ(kept->report.palette_changed, 0u);
  // The image block ends the file, so its 8 x 6 = 48 words start 96 bytes before the end. The low
  // half of a byte is the left one of its two pixels, here pixel 0.
  EXPECT_EQ(kept->file[tim.size() - 48 * 2] & 0x0F, 0);  // the transparent pixel took entry 0

  const Bytes wide = rgba_png(33, 6, std::vector<std::array<std::uint8_t, 4>>(33 * 6, {1, 2, 3, 255}));
  const auto sized = import_png_to_tim(tim, 0, wide, 0, 0, false);
  ASSERT_FALSE(sized.has_value());
  EXPECT_EQ(sized.error().message,
            "The PNG is 33\u00d76; this texture is 32\u00d76. Its VRAM rectangle and the models' UVs are fixed, "
            "so the size must match.");
  EXPECT_EQ(import_png_to_tim(tim, 0, Bytes{1, 2, 3}, 0, 0, false).error().code, "PNG_BAD");
}

TEST(ImportPngToTim, KeepNeedsATransparentEntryForTransparentPixels) {
  ct::TimSpec spec;
  spec.flags = 0x08;
  spec.clut_rect = {0, 480, 16, 1};
  // No word is 0x0000, so no entry can stand for a transparent pixel: the opaque picture fits, and
  // the one with alpha 0 at its third pixel is refused. One image word is 4 pixels at 4 bits,
  // hence the 4 x 1 pictures.
  spec.clut = std::vector<std::uint16_t>(16, 0x1234);
  spec.image_rect = {0, 0, 1, 1};
  spec.pixels = Bytes(2, 0);
  const Bytes opaque = rgba_png(4, 1, std::vector<std::array<std::uint8_t, 4>>(4, {9, 9, 9, 255}));
  EXPECT_TRUE(import_png_to_tim(ct::tim_file(spec), 0, opaque, 0, 0, false).has_value());
  const Bytes clear = rgba_png(4, 1, {{9, 9, 9, 255}, {9, 9, 9, 255}, {9, 9, 9, 0}, {9, 9, 9, 255}});
  EXPECT_EQ(import_png_to_tim(ct::tim_file(spec), 0, clear, 0, 0, false).error().code, "TEX_NO_TRANSPARENT");
  // A palette of nothing but 0x0000 has no opaque colour, and keeping it is refused even for a
  // picture that needs none.
  spec.clut.assign(16, 0);
  const Bytes all_clear = rgba_png(4, 1, std::vector<std::array<std::uint8_t, 4>>(4, {0, 0, 0, 0}));
  EXPECT_EQ(import_png_to_tim(ct::tim_file(spec), 0, all_clear, 0, 0, false).error().code, "TEX_EMPTY_PALETTE");
}

TEST(PaletteColour, WordsFromText) {
  struct Case {
    const char* text;
    std::uint16_t old;
    std::optional<std::uint16_t> word;
  };
  // Red sits in the low five bits, so ff0000 gives 0x001F, and bit 15 comes from the old word:
  // white is 0xFFFF over 0x8123 but 0x7FFF over 0x0123. A channel of 7 becomes 0, where rounding
  // to the nearest level would give 1, so 070707 counts as black and becomes 0x8000 whatever the
  // old bit was. The refused texts have a wrong number of digits or a character that is no hex
  // digit.
  for (const Case& c : std::initializer_list<Case>{{"#FFFFFF", 0x8123, 0xFFFF},
                                                   {"#FFFFFF", 0x0123, 0x7FFF},
                                                   {"#070707", 0x0000, 0x8000},
                                                   {"#070707", 0x8123, 0x8000},
                                                   {"##ff0000", 0x8000, 0x801F},
                                                   {"ff0000", 0x0000, 0x001F},
                                                   {"#fff", 0, std::nullopt},
                                                   {"#0xff00", 0, std::nullopt},
                                                   {"# ff0000", 0, std::nullopt},
                                                   {"#ff00000", 0, std::nullopt},
                                                   {"#gg0000", 0, std::nullopt}}) {
    const auto got = parse_palette_colour(c.text, c.old);
    if (c.word) {
      // An error never equals a word, so this also fails when the text is refused.
      EXPECT_EQ(got, *c.word) << c.text;
    } else {
      ASSERT_FALSE(got.has_value()) << c.text;
      EXPECT_EQ(got.error().message, fmt::format("\u201c{}\u201d is not a #RRGGBB colour.", c.text));
    }
  }
}

TEST(SetTimPaletteWord, WritesOneWordInsideTheClut) {
  const Bytes tim = tim_of(4, 1, 256);
  const auto red = set_tim_palette_word(tim, 0, 0, 20, std::string("#ff0000"));  // past one 16-colour palette
  ASSERT_TRUE(red.has_value()) << red.error().message;
  // `entry` counts along the whole 256-word row, not within 16 colours: entry 20 lies 20 * 2 = 40
  // bytes after the CLUT's start at byte 20.
  EXPECT_EQ(load_u16le(red->file.data() + 20 + 40), red->word);
  EXPECT_EQ(red->word & 0x7FFF, 0x001F);
  const auto clear = set_tim_palette_word(tim, 0, 0, 1, std::nullopt);
  EXPECT_EQ(clear->word, 0);
  struct Case {
    Bytes file;
    std::uint64_t row, entry;
    const char* code;
  };
  // The range cases sit one past the last valid value: row 1 of a single row, and entry 256 where
  // 255 is the last.
  for (const Case& c : std::initializer_list<Case>{{tim, 1, 0, "TIM_CLUT_RANGE"},
                                                   {tim, 0, 256, "TIM_CLUT_RANGE"},
                                                   {tim_of(16), 0, 0, "TIM_NO_CLUT"},
                                                   {Bytes{1, 2}, 0, 0, "NOT_A_TIM"}}) {
    EXPECT_EQ(set_tim_palette_word(c.file, 0, c.row, c.entry, std::string("#ffffff")).error().code, c.code);
  }
  EXPECT_EQ(set_tim_palette_word(tim, 0, 1, 0, std::nullopt).error().message, "The palette has 1 rows of 256 colours.");
}

// The shell's exit status tells whether the tool is found. When CI is "true" a missing tool also
// records a failure, so the caller's skip can't hide it. getenv gives null for an unset variable,
// so `ci` is tested before a string is made of it.
bool have(const char* tool) {
  if (std::system(fmt::format("command -v {} >/dev/null 2>&1", tool).c_str()) == 0) return true;
  const char* ci = std::getenv("CI");
  if (ci && std::string(ci) == "true") ADD_FAILURE() << tool << " is missing (tools/deps.sh installs it)";
  return false;
}

// A file that can't be opened gives empty bytes, which the caller's size comparison then reports.
Bytes read_all(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// ImageMagick reads the builder's TIM on its own: the export shows the same
// colours pixel for pixel, and pngcheck finds the files sound.
TEST(ExportTimPng, OutsideToolsAgree) {
  if (!have("convert") || !have("pngcheck")) GTEST_SKIP() << "ImageMagick or pngcheck is not installed";
  ct::TempDir dir;
  for (std::uint8_t bpp : {4, 8, 16}) {
    const Bytes tim = tim_of(bpp);
    const auto tim_path = dir / fmt::format("t{}.tim", bpp);
    const auto png_path = dir / fmt::format("t{}.png", bpp);
    const auto raw_path = dir / fmt::format("t{}.rgb", bpp);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before an outside program opens it.
    std::ofstream(tim_path, std::ios::binary).write(reinterpret_cast<const char*>(tim.data()), tim.size());
    const auto png = export_tim_png(tim, 0, 0, 0);
    ASSERT_TRUE(png.has_value());
    std::ofstream(png_path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    EXPECT_EQ(ct::run_program_quietly({"/usr/bin/env", "pngcheck", "-v", png_path.string()}), 0) << int(bpp);
    // `rgb:` at depth 8 writes bare pixels of three bytes with no header, so the file must be
    // three quarters the size of our RGBA.
    ASSERT_EQ(ct::run_program_quietly({"/usr/bin/env", "convert", tim_path.string(), "-depth", "8",
                                       "rgb:" + raw_path.string()}),
              0);
    const Bytes theirs = read_all(raw_path);
    const auto ours = decode_png_rgba(*png);
    ASSERT_TRUE(ours.has_value());
    ASSERT_EQ(theirs.size(), ours->rgba.size() / 4 * 3) << int(bpp);
    // Mismatches are counted and checked once per depth, so a disagreement gives one failure with
    // its extent, not one for each channel.
    std::size_t differ = 0;
    for (std::size_t i = 0; i * 3 < theirs.size(); ++i) {
      if (ours->rgba[4 * i + 3] == 0) continue;  // the outside reader has no transparency
      for (int k = 0; k < 3; ++k) differ += ours->rgba[4 * i + k] != theirs[3 * i + k];
    }
    EXPECT_EQ(differ, 0u) << int(bpp);
  }
}

}  // namespace
}  // namespace tw::core::edit::teximport
