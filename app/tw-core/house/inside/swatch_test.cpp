#include "tw-core/house/inside/swatch.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "tw-core/edit/teximport/tim_png.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::house {
namespace {

// An area file whose texture image is a TIM with a 256-entry CLUT on line
// 480 and a one-line image of `words` at (x, y).
Bytes area_file(std::vector<std::uint16_t> palette, std::uint16_t x, std::uint16_t y,
                const std::vector<std::uint16_t>& words) {
  // Missing entries become 0, which draws clear, and the palette fills the 256 × 1 rectangle
  // declared for it below.
  palette.resize(256, 0);
  testing::TimSpec spec;
  // In a TIM this flag says a CLUT is present. The depth a swatch is sampled at comes from the
  // finish's tpage, so one file layout serves the 4, 8 and 15-bit cases.
  spec.flags = 0x08;
  spec.clut_rect = {0, 480, 256, 1};
  spec.clut = std::move(palette);
  spec.image_rect = {x, y, static_cast<std::uint16_t>(words.size()), 1};
  for (const std::uint16_t w : words) {
    // Low byte first, as the TIM stores its words.
    spec.pixels.push_back(static_cast<std::uint8_t>(w));
    spec.pixels.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  // The zeros in front put the TIM exactly at kAreaTimOffset, where the renderer looks for it.
  Bytes file(kAreaTimOffset, 0);
  const Bytes tim = testing::tim_file(spec);
  file.insert(file.end(), tim.begin(), tim.end());
  file.resize(256000, 0);
  return file;
}

InsideFinish finish(std::uint16_t tpage, std::array<std::uint8_t, 4> uv) {
  InsideFinish f;
  f.id = "test";
  f.tpage = tpage;
  f.clut = 480 << 6;
  f.uv = uv;
  return f;
}

using Pixel = std::array<std::uint8_t, 4>;
struct Picture {
  std::uint32_t w = 0, h = 0;
  std::vector<Pixel> pixels;
};
// A failed render or decode gives an empty picture, so the caller's size and pixel checks fail too
// instead of reading an empty optional.
Picture draw(const InsideFinish& f, ByteSpan file) {
  auto png = render_finish_swatch(f, file);
  EXPECT_TRUE(png);
  if (!png) return {};
  auto decoded = edit::teximport::decode_png_rgba(*png);
  EXPECT_TRUE(decoded);
  if (!decoded) return {};
  Picture p{decoded->width, decoded->height, {}};
  for (std::size_t i = 0; i + 3 < decoded->rgba.size(); i += 4) {
    p.pixels.push_back(Pixel{decoded->rgba[i], decoded->rgba[i + 1], decoded->rgba[i + 2], decoded->rgba[i + 3]});
  }
  return p;
}

constexpr Pixel kClear{0, 0, 0, 0}, kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255},
    kGreen{0, 255, 0, 255};

// Page 10 starts at column 64 × 10 = 640, where the words are loaded, and bits 7 and 8 choose the
// depth. Indices are read from the low end of a word: 0x3210 gives 0, 1, 2, 3 and 0x0201 gives 1,
// 2. At 15 bits the words are the colours themselves.
TEST(FinishSwatch, TexelsOfEveryDepth) {
  const std::vector<std::uint16_t> palette{0, 0x8000, 0x001F, 0x7C00};
  const struct {
    const char* name;
    std::uint16_t tpage;
    std::vector<std::uint16_t> words;
    std::vector<Pixel> want;
  } cases[] = {
      // Palette entry 0 is clear, 0x8000 opaque black.
      {"4-bit", 10, {0x3210}, {kClear, kBlack, kRed, kBlue}},
      {"8-bit", 10 | (1 << 7), {0x0201, 0x0003}, {kBlack, kRed, kBlue, kClear}},
      {"15-bit", 10 | (2 << 7), {0x001F, 0x8000, 0x0000, 0x7C00}, {kRed, kBlack, kClear, kBlue}},
  };
  for (const auto& c : cases) {
    const Bytes file = area_file(palette, 640, 0, c.words);
    const Picture p = draw(finish(c.tpage, {0, 0, 3, 0}), file);
    EXPECT_EQ(p.w, 4u) << c.name;
    EXPECT_EQ(p.h, 1u) << c.name;
    EXPECT_EQ(p.pixels, c.want) << c.name;
  }
}

// Both ends of a rectangle count and the subtraction wraps at 256: columns 250 to 3 are 9 + 1 = 10
// wide, rows 200 to 1 are 57 + 1 = 58 high.
TEST(FinishSwatch, SizesWrapPastTheLastColumn) {
  const Bytes file = area_file({0, 0x001F}, 640, 0, {0x1111});
  const struct {
    std::array<std::uint8_t, 4> uv;
    std::uint32_t w, h;
  } cases[] = {{{5, 5, 5, 5}, 1, 1}, {{250, 0, 3, 0}, 10, 1}, {{0, 0, 15, 7}, 16, 8}, {{0, 200, 0, 1}, 1, 58}};
  for (const auto& c : cases) {
    const Picture p = draw(finish(10, c.uv), file);
    EXPECT_EQ(p.w, c.w);
    EXPECT_EQ(p.h, c.h);
  }
  const Picture p = draw(finish(10, {0, 0, 3, 0}), file);
  EXPECT_EQ(p.pixels, (std::vector<Pixel>{kRed, kRed, kRed, kRed}));
}

TEST(FinishSwatch, TheClearBlockShowsNothingForAZeroWord) {
  // Palette entry 0 is green: a zero index word elsewhere shows it.
  const std::vector<std::uint16_t> palette{0x03E0};
  // Page 8 | 16 starts at (512, 256). At 4 bits u = 128 is 32 words further on, column 544, the
  // first of the clear block; u = 0 stays at 512, left of it.
  const Bytes in_block = area_file(palette, 544, 256, {0});
  EXPECT_EQ(draw(finish(8 | 16, {128, 0, 128, 0}), in_block).pixels, (std::vector<Pixel>{kClear}));
  const Bytes outside = area_file(palette, 512, 256, {0});
  EXPECT_EQ(draw(finish(8 | 16, {0, 0, 0, 0}), outside).pixels, (std::vector<Pixel>{kGreen}));
}

TEST(FinishSwatch, ShortOrImagelessFiles) {
  const InsideFinish f = finish(10, {0, 0, 1, 2});
  // One byte short of the offset gives no picture. A file that ends right at the offset, or holds
  // no TIM there, still gives the 2 × 3 rectangle, clear.
  EXPECT_FALSE(render_finish_swatch(f, Bytes(kAreaTimOffset - 1, 0)));
  for (const Bytes& file : {Bytes(kAreaTimOffset, 0), Bytes(256000, 0xEE)}) {
    const Picture p = draw(f, file);
    EXPECT_EQ(p.w, 2u);
    EXPECT_EQ(p.h, 3u);
    EXPECT_EQ(p.pixels, std::vector<Pixel>(6, kClear));
  }
}

}  // namespace
}  // namespace tw::core::house
