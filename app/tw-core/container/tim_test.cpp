/*
 * Checks TIM parsing, palette selection and conversion to RGBA against small files that tim_file
 * builds from a TimSpec. The parsing tests cover block bounds and the offset where the image block
 * ends. The conversion tests follow pixel bytes through a chosen CLUT row and palette number, then
 * look at the output one pixel at a time. Bad block structure makes the parse fail, whereas
 * missing pixel data or palette entries only leave transparent pixels.
 */
#include "tw-core/container/tim.hpp"

#include <gtest/gtest.h>

#include <numeric>

#include "tw-core/testing/containers.hpp"

namespace tw::core::container {
namespace {

using testing::tim_file;
using testing::TimSpec;

// Takes a pixel index, not a byte offset: pixel 2 is bytes 8 to 11. Nothing is bounds-checked, so
// callers assert the buffer's size first.
std::array<std::uint8_t, 4> pixel(const Bytes& rgba, std::size_t i) {
  return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]};
}

constexpr std::array<std::uint8_t, 4> kClear = {0, 0, 0, 0};

TEST(ParseTim, PixelModeGivesDepthAndWidth) {
  struct Case {
    std::uint32_t flags;
    std::uint8_t bpp;
    std::uint32_t width;
  };
  // The rectangle counts 16-bit words, so 16 of them are 64 pixels at 4 bits, 32 at 8 and 16 at
  // 16. The odd pairs matter: 0x0A has a CLUT with mode 2 and is read as 4 bits; 0x00 has mode 0
  // without a CLUT and is read as 16.
  for (const Case& c : std::vector<Case>{{0x08, 4, 64}, {0x09, 8, 32}, {0x0A, 4, 64}, {0x02, 16, 16}, {0x00, 16, 16}}) {
    SCOPED_TRACE(c.flags);
    TimSpec spec{c.flags, {0, 480, 16, 1}, std::vector<std::uint16_t>(16, 0x7FFF), {320, 0, 16, 3}, Bytes(96, 0x11)};
    auto tim = parse_tim(tim_file(spec));
    ASSERT_TRUE(tim);
    EXPECT_EQ(tim->bpp, c.bpp);
    EXPECT_EQ(tim->width, c.width);
    EXPECT_EQ(tim->height, 3u);
    EXPECT_EQ(tim->has_clut, (c.flags & 0x08) != 0);
  }
}

TEST(ParseTim, ReadsBlocksAndEndsAtTheImageBlock) {
  TimSpec spec{0x08, {0, 480, 16, 1}, {}, {320, 8, 2, 2}, Bytes{1, 2, 3, 4, 5, 6, 7, 8}};
  spec.clut.resize(16);
  // The first entry, 0x0100, is stored as 00 01, so the raw CLUT bytes checked below reveal the
  // byte order; byte 31 is the high half of 0x010F.
  std::iota(spec.clut.begin(), spec.clut.end(), std::uint16_t{0x100});
  Bytes file = tim_file(spec);
  const std::uint64_t size = file.size();
  file.resize(size + 100, 0);  // sector padding after the image

  auto tim = parse_tim(file);
  ASSERT_TRUE(tim);
  EXPECT_EQ(tim->end, size);
  EXPECT_EQ(tim->flags, 0x08u);
  EXPECT_EQ(tim->clut_rect, (TimRect{0, 480, 16, 1}));
  EXPECT_EQ(tim->image, (TimRect{320, 8, 2, 2}));
  EXPECT_EQ(tim->pixels, spec.pixels);
  ASSERT_EQ(tim->clut.size(), 32u);
  EXPECT_EQ(tim->clut[0], 0x00);
  EXPECT_EQ(tim->clut[1], 0x01);
  EXPECT_EQ(tim->clut[31], 0x01);

  auto plain = parse_tim(tim_file({0x02, {}, {}, {0, 0, 1, 1}, Bytes{0xFF, 0x7F}}));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->clut_rect, TimRect{});
  EXPECT_TRUE(plain->clut.empty());
  // 8 bytes of file header, 12 of block header and one 2-byte pixel.
  EXPECT_EQ(plain->end, 22u);
}

TEST(ParseTim, RejectsWhatIsNoTim) {
  const Bytes with_clut = tim_file({0x08, {0, 0, 16, 1}, std::vector<std::uint16_t>(16, 1), {0, 0, 4, 4}, Bytes(64)});
  const Bytes plain = tim_file({0x02, {}, {}, {0, 0, 2, 2}, Bytes(8)});
  // Works on a copy, so each case damages a fresh file. Offset 8 holds the length of the first
  // block: the CLUT's or, without one, the image's.
  auto patched = [](Bytes b, std::size_t at, std::uint32_t v) {
    store_u32le(b.data() + at, v);
    return b;
  };
  const std::uint64_t clut_end = 8 + 12 + 32;
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // A block length counts its own 12-byte header, so 11 is too small. The plain file has 28 bytes,
  // so its block may claim 20 at most, and size - 7 gives 21. In 32 bits 8 + 0xFFFFFFFC would wrap
  // to 4 and look in range.
  const std::vector<Case> cases = {
      {"shorter than 20 bytes", Bytes(plain.begin(), plain.begin() + 19)},
      {"another id", patched(plain, 0, 0x11)},
      {"ends right after the CLUT block", Bytes(with_clut.begin(), with_clut.begin() + clut_end)},
      {"CLUT block shorter than its header", patched(with_clut, 8, 11)},
      {"CLUT block past the end", patched(with_clut, 8, static_cast<std::uint32_t>(with_clut.size()))},
      {"CLUT length wrapping past 4 GiB", patched(with_clut, 8, 0xFFFFFFFC)},
      {"image block shorter than its header", patched(plain, 8, 11)},
      {"image block past the end", patched(plain, 8, static_cast<std::uint32_t>(plain.size() - 7))},
      {"image block one byte short", Bytes(with_clut.begin(), with_clut.end() - 1)},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_tim(c.bytes)) << c.name;
  EXPECT_TRUE(parse_tim(with_clut));
  EXPECT_TRUE(parse_tim(plain));
}

TEST(TimColour, ConvertsFiveBitChannels) {
  struct Case {
    std::uint16_t colour;
    std::array<std::uint8_t, 4> rgba;
  };
  // The expected values follow v << 3 | v >> 2, which takes 31 to 255: 4 gives 32 + 1 = 33, 16
  // gives 128 + 4 = 132, 30 gives 240 + 7 = 247. Only 0x0000 is transparent; the top bit alone
  // makes black opaque.
  const std::vector<Case> cases = {
      {0x0000, {0, 0, 0, 0}},       {0x8000, {0, 0, 0, 255}},       {0x7FFF, {255, 255, 255, 255}},
      {0xFFFF, {255, 255, 255, 255}}, {0x001F, {255, 0, 0, 255}},   {0x03E0, {0, 255, 0, 255}},
      {0x7C00, {0, 0, 255, 255}},   {0x0001, {8, 0, 0, 255}},      {0x0004 | (16 << 5) | (30 << 10), {33, 132, 247, 255}},
  };
  for (const Case& c : cases) {
    const Bytes rgba = tim_to_rgba(*parse_tim(tim_file({0x02, {}, {}, {0, 0, 1, 1}, {static_cast<std::uint8_t>(c.colour),
                                                                                     static_cast<std::uint8_t>(c.colour >> 8)}})),
                                   0, 0);
    ASSERT_EQ(rgba.size(), 4u);
    EXPECT_EQ(pixel(rgba, 0), c.rgba) << std::hex << c.colour;
  }
}

TEST(TimToRgba, FourBitsLowNibbleFirstThroughTheChosenRow) {
  // Two CLUT rows of 16; the second row is cut short after 4 entries.
  TimSpec spec{0x08, {0, 480, 16, 2}, std::vector<std::uint16_t>(20, 0x001F), {0, 0, 1, 2}, Bytes{0x10, 0x53, 0x00}};
  spec.clut[16] = 0x8000;  // row 1, entry 0: opaque black
  spec.clut[17] = 0x03E0;  // row 1, entry 1: green
  spec.clut[19] = 0x0000;  // row 1, entry 3: transparent
  auto tim = parse_tim(tim_file(spec));
  ASSERT_TRUE(tim);
  ASSERT_EQ(tim->width, 4u);

  // Row 1 starts at entry 16 of 20, which leaves 4 colours; entry 18 keeps the fill value 0x001F.
  EXPECT_EQ(tim_palette(*tim, 1, 0), (std::vector<std::uint16_t>{0x8000, 0x03E0, 0x001F, 0x0000}));
  const Bytes rgba = tim_to_rgba(*tim, 1, 0);
  ASSERT_EQ(rgba.size(), 4u * 2 * 4);
  const std::vector<std::array<std::uint8_t, 4>> want = {
      {0, 0, 0, 255}, {0, 255, 0, 255},  // 0x10: low nibble 0, then 1
      {0, 0, 0, 0},   kClear,            // 0x53: 3 is transparent, 5 is past the short palette
      {0, 0, 0, 255}, {0, 0, 0, 255},    // 0x00
      kClear,         kClear,            // (width * height) / 2 = 4 bytes, only 3 given
  };
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(pixel(rgba, i), want[i]) << "pixel " << i;

  // Row 0 is whole; palette number 1 starts at entry 16 of a 16-wide CLUT.
  EXPECT_EQ(tim_palette(*tim, 0, 0).size(), 16u);
  EXPECT_EQ(tim_palette(*tim, 0, 1), tim_palette(*tim, 1, 0));
  // Row 2 would start at entry 32, past the 20 stored; a start out of range gives an empty
  // palette, even for the largest arguments.
  EXPECT_TRUE(tim_palette(*tim, 2, 0).empty());
  EXPECT_TRUE(tim_palette(*tim, 0xFFFFFFFF, 0xFFFFFFFF).empty());
}

TEST(TimToRgba, EightBitsPaletteNumberStepsBy256) {
  // 300 entries leave 44 for the second 256-wide row. The pixel values straddle that end: 43
  // reaches entry 299, the last one, while 44 and 255 find nothing.
  TimSpec spec{0x09, {0, 480, 256, 2}, std::vector<std::uint16_t>(300, 0x001F), {0, 0, 2, 1}, Bytes{0, 43, 44, 255}};
  spec.clut[256] = 0x7C00;
  spec.clut[299] = 0x03E0;
  auto tim = parse_tim(tim_file(spec));
  ASSERT_TRUE(tim);
  EXPECT_EQ(tim_palette(*tim, 0, 1).size(), 44u);
  const Bytes rgba = tim_to_rgba(*tim, 0, 1);
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(pixel(rgba, 0), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(rgba, 1), (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(rgba, 2), kClear);
  EXPECT_EQ(pixel(rgba, 3), kClear);
}

TEST(TimToRgba, SixteenBitsDirectAndShortDataStaysClear) {
  // Four pixels need 8 bytes; the 5 given hold two whole colours and one stray byte.
  auto tim = parse_tim(tim_file({0x02, {}, {}, {0, 0, 2, 2}, Bytes{0x1F, 0x00, 0x00, 0x80, 0xE0}}));
  ASSERT_TRUE(tim);
  EXPECT_TRUE(tim_palette(*tim, 0, 0).empty());
  const Bytes rgba = tim_to_rgba(*tim, 5, 5);  // row and palette do not matter
  ASSERT_EQ(rgba.size(), 16u);
  EXPECT_EQ(pixel(rgba, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(rgba, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(pixel(rgba, 2), kClear);  // half a colour is no colour
  EXPECT_EQ(pixel(rgba, 3), kClear);
}

TEST(TimToRgba, RectangleLargerThanVideoMemoryGivesNoPixels) {
  // A 32-byte file must not be able to ask for a 64 GiB picture.
  auto huge = parse_tim(tim_file({0x08, {}, {1}, {0, 0, 0xFFFF, 0xFFFF}, {}}));
  ASSERT_TRUE(huge);
  // The width is 262140, more than 16 bits hold. Parsing accepts a rectangle that no pixel data
  // backs; the size limit applies on conversion.
  EXPECT_EQ(huge->width, 0xFFFFu * 4);
  EXPECT_TRUE(tim_to_rgba(*huge, 0, 0).empty());
  auto over = parse_tim(tim_file({0x02, {}, {}, {0, 0, 1025, 512}, {}}));
  EXPECT_TRUE(tim_to_rgba(*over, 0, 0).empty());
  // The largest size accepted here, one column less than the refused one. Without any pixel data
  // it still yields a full 2 MiB buffer.
  auto full = parse_tim(tim_file({0x02, {}, {}, {0, 0, 1024, 512}, {}}));
  EXPECT_EQ(tim_to_rgba(*full, 0, 0).size(), 1024u * 512 * 4);
}

TEST(PaletteColourText, WidensEachChannelInLowerCaseHex) {
  struct Case {
    std::uint16_t word;
    std::optional<std::string> text;
  };
  // 0x0000 has no text because it is the transparent colour, while opaque black, 0x8000, has one.
  for (const Case& c : std::initializer_list<Case>{{0x0000, std::nullopt},
                                                   {0x7FFF, "#ffffff"},
                                                   {0x8000, "#000000"},
                                                   {0x001F, "#ff0000"},
                                                   {0x03E0, "#00ff00"},
                                                   {0x7C00, "#0000ff"},
                                                   {0x0421, "#080808"},   // a channel of 1 is 0x08
                                                   {0x0010, "#840000"}}) {  // 16 is 0x84
    EXPECT_EQ(palette_colour_text(c.word), c.text) << c.word;
  }
}

}  // namespace
}  // namespace tw::core::container
