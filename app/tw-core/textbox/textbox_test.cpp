/*
 * Checks font parsing and the drawing built on it against a synthetic font whose indexes and
 * colours can be computed independently. The helpers turn a source position into the expected RGBA
 * value, applying the same clamping and five-bit colour expansion that the renderers are held to.
 * Each test then parses the font afresh, renders a picture and compares chosen pixels with those
 * values. Where ImageMagick is configured, its decoding of the same font serves as a second
 * opinion on the glyph sheet.
 */
#include "tw-core/textbox/textbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/font_tim.hpp"
#include "tw-core/testing/run_program.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::textbox {
namespace {

namespace ct = core::testing;

// A failed parse is recorded by the expectation, and an empty font is returned so that the caller
// never dereferences an empty optional.
FontImage builder_font() {
  auto f = parse_font_tim(ct::font_tim());
  EXPECT_TRUE(f.has_value());
  return f.value_or(FontImage{});
}

// The width is in pixels and nothing is bounds-checked, so the buffer must already hold the row
// and column asked for.
std::array<std::uint8_t, 4> pixel_at(const Bytes& rgba, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = rgba.data() + 4 * (std::size_t{y} * width + x);
  return {p[0], p[1], p[2], p[3]};
}

// Each five-bit channel moves up three bits with the low bits left clear, so a full channel 0x1F
// becomes 248, not 255. Bit 15 is ignored; the caller decides what it means for alpha.
std::array<std::uint8_t, 4> rgba_of(std::uint16_t c, std::uint8_t alpha) {
  return {static_cast<std::uint8_t>((c & 0x1F) << 3), static_cast<std::uint8_t>(((c >> 5) & 0x1F) << 3),
          static_cast<std::uint8_t>(((c >> 10) & 0x1F) << 3), alpha};
}

// The colour the builder's font gives through the palette at CLUT (column, row).
std::uint16_t font_colour(std::uint32_t x, std::uint32_t y, std::uint32_t row, std::uint32_t column) {
  // Clamping as FontImage::sample does lets callers pass source positions beyond the picture and
  // still get the expected edge colour.
  x = std::min(x, ct::kFontWidth - 1);
  y = std::min(y, ct::kFontHeight - 1);
  return ct::font_clut_at(column + ct::font_index_at(x, y), row);
}

TEST(FontTim, ReadsTheBuildersFontAndRefusesOthers) {
  const FontImage f = builder_font();
  EXPECT_EQ(f.width, 256u);
  EXPECT_EQ(f.height, 240u);
  EXPECT_EQ(f.clut_width, 64u);
  EXPECT_EQ(f.sample(5, 9), ct::font_index_at(5, 9));
  EXPECT_EQ(f.sample(4800, -3), ct::font_index_at(255, 0));
  // Row 7, column 60, entry 4 is position 7 * 64 + 60 + 4 = 512, just after eight full rows of 64.
  EXPECT_EQ(font_palette(f, 7, 60)[4], 0);  // past the CLUT's end

  const Bytes good = ct::font_tim();
  // Patches a fresh copy, so each case departs from the good file in one place only.
  const auto with = [&](std::size_t at, std::uint32_t v) {
    Bytes b = good;
    store_u32le(b.data() + at, v);
    return b;
  };
  // The CLUT block starts at byte 8 and its first word is its own length, so the image block
  // starts at 8 + clut_len. Its width and height follow 8 and 10 bytes later, at clut_len + 16 and
  // clut_len + 18.
  const std::uint32_t clut_len = load_u32le(good.data() + 8);
  struct Case {
    const char* what;
    Bytes file;
  };
  // Nineteen bytes is one short of the 20 that the file header and CLUT block header take. With
  // the length 0xFFFFFFF0 the image block would start at 0xFFFFFFF8, where adding its 12-byte
  // header in 32 bits would wrap to 4 and appear to fit.
  const Case cases[] = {
      {"no CLUT bit", with(4, 0x00)},
      {"not a TIM", with(0, 0x11)},
      {"19 bytes", Bytes(good.begin(), good.begin() + 19)},
      {"cut in the image", Bytes(good.begin(), good.end() - 1)},
      {"CLUT past the end", [&] {
         Bytes b = good;
         store_u16le(b.data() + 18, 0xFFFF);
         return b;
       }()},
      {"CLUT block length near 2^32", with(8, 0xFFFFFFF0u)},
      {"an image larger than the file", [&] {
         Bytes b = good;
         store_u16le(b.data() + clut_len + 16, 0xFFFF);
         store_u16le(b.data() + clut_len + 18, 0xFFFF);
         return b;
       }()},
  };
  for (const Case& c : cases) EXPECT_FALSE(parse_font_tim(c.file).has_value()) << c.what;
}

TEST(FontTim, GlyphSheetIsTheGlyphRowsThroughTheFirstPalette) {
  const FontImage f = builder_font();
  const Bytes sheet = glyph_sheet_rgba(f);
  ASSERT_EQ(sheet.size(), 192u * 48 * 4);
  for (std::uint32_t y = 0; y < 48; y += 5) {
    for (std::uint32_t x = 0; x < 192; x += 3) {
      const std::uint16_t c = font_colour(x, y + 84, 0, 0);
      // Colour 0 is fully clear; any other colour is opaque here, even with bit 15 set.
      const std::array<std::uint8_t, 4> want = c == 0 ? std::array<std::uint8_t, 4>{} : rgba_of(c, 255);
      EXPECT_EQ(pixel_at(sheet, 192, x, y), want) << x << "," << y;
    }
  }
}

#ifdef TW_CONVERT
// ImageMagick reads a 4-bit TIM through one 16-entry palette: it is given
// the font with its CLUT cut to the first palette, the glyphs'.
TEST(FontTim, GlyphSheetMatchesImageMagicksReadingOfTheFont) {
  ct::TempDir dir;
  const auto tim = dir.path() / "font.tim";
  const auto raw = dir.path() / "font.rgba";
  {
    const Bytes b = ct::font_tim(true);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the converter opens it.
    std::ofstream(tim, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  ASSERT_EQ(ct::run_program_quietly({TW_CONVERT, "tim:" + tim.string(), "-depth", "8", "rgba:" + raw.string()}), 0);
  const Bytes theirs = ct::file_bytes(raw);
  ASSERT_EQ(theirs.size(), 256u * 240 * 4);
  const Bytes sheet = glyph_sheet_rgba(builder_font());
  int compared = 0;
  for (std::uint32_t y = 0; y < 48; ++y) {
    for (std::uint32_t x = 0; x < 192; ++x) {
      const auto ours = pixel_at(sheet, 192, x, y);
      // Clear pixels have their colour zeroed in the sheet, so only opaque ones can be compared
      // with the converter's colours.
      if (ours[3] != 255) continue;
      const auto im = pixel_at(theirs, 256, x, y + 84);
      // Five bits a channel: ImageMagick fills the low bits, the game doesn't.
      for (int i = 0; i < 3; ++i) ASSERT_EQ(ours[i], im[i] & 0xF8) << x << "," << y;
      ++compared;
    }
  }
  // Keeps the test from passing on a nearly empty sheet: more than 4608 of the 9216 pixels must
  // have been compared.
  EXPECT_GT(compared, 192 * 48 / 2);
}
#endif

TEST(TextBox, FramesByStyleAndTheirPlaces) {
  const FontImage f = builder_font();
  struct Case {
    std::uint8_t style;
    std::uint32_t top;
    std::uint32_t left_column;  // the source column of the first tile
  };
  // The source column is 24 times the style, so style 3 starts at 72. Style 200 would start at
  // 4800, which clamps to column 255 for all its tiles.
  const Case cases[] = {{3, 16, 72}, {5, 90, 120}, {0, 164, 0}, {4, 164, 96}, {200, 164, 255}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.style});
    EXPECT_EQ(box_top(c.style), c.top);
    const auto frame = box_frame_pixels(f, c.style);
    ASSERT_EQ(frame.size(), 232u * 56);
    // Tile (0, 0), a middle tile and the bottom-right corner tile.
    EXPECT_EQ(frame[0], font_colour(c.left_column, 216, 6, 0));
    EXPECT_EQ(frame[(8 + 3) * 232 + 8 * 5 + 2],
              font_colour(c.style == 200 ? 255 : c.left_column + 8 + 2, 224 + 3, 6, 0));
    EXPECT_EQ(frame[(48 + 7) * 232 + 224 + 7], font_colour(c.style == 200 ? 255 : c.left_column + 16 + 7, 239, 6, 0));
  }

  // On a transparent screen: semi-transparent frame pixels at alpha 128,
  // nothing outside the frame.
  const Bytes over = render_text_box_transparent(f, 0, std::nullopt);
  const auto frame = box_frame_pixels(f, 0);
  int semi = 0;
  for (std::uint32_t i = 0; i < 52; ++i) {
    for (std::uint32_t j = 0; j < 232; ++j) {
      // The 56 frame rows are squeezed into 52 screen rows by integer division: screen row 12
      // reads source row 12, but row 13 reads 14, so source row 13 is dropped.
      const std::uint16_t c = frame[(i * 56 / 52) * 232 + j];
      const auto got = pixel_at(over, 320, 44 + j, 164 + i);
      if (c == 0) {
        EXPECT_EQ(got, (std::array<std::uint8_t, 4>{})) << j << "," << i;
      } else {
        EXPECT_EQ(got, rgba_of(c, (c & 0x8000) ? 128 : 255)) << j << "," << i;
        semi += (c & 0x8000) ? 1 : 0;
      }
    }
  }
  // Without this, a font with no semi-transparent frame pixels would leave the alpha 128 case
  // untested.
  EXPECT_GT(semi, 0);
  EXPECT_EQ(pixel_at(over, 320, 10, 10), (std::array<std::uint8_t, 4>{}));
  EXPECT_EQ(pixel_at(over, 320, 43, 170), (std::array<std::uint8_t, 4>{}));

  // Over the gradient: opaque everywhere; rows above the frame are the
  // gradient itself, darker below row 150.
  const Bytes grad = render_text_box_gradient(f, 3, std::nullopt);
  EXPECT_EQ(pixel_at(grad, 320, 0, 0), (std::array<std::uint8_t, 4>{58, 70, 88, 255}));
  EXPECT_EQ(pixel_at(grad, 320, 0, 239), (std::array<std::uint8_t, 4>{15, 19, 26, 255}));
  const auto r200 = pixel_at(grad, 320, 5, 200);
  // Column 5 is left of the frame, so this is bare gradient. The bound is 58 - 7600 / 239 = 27,
  // the red a straight fall of 38 over the screen's height would give at row 200.
  EXPECT_LT(r200[0], 58 - 38 * 200 / 239);
}

TEST(TextBox, NamePlatesGrowWithTheNameUpToTwelvePieces) {
  const FontImage f = builder_font();
  // The rightmost covered column of the plate drawn at (51, 155) alone.
  const auto right_end = [&](std::string_view name) {
    const Bytes img = render_text_image(f, name, 51, 155);
    int right = -1;
    for (std::uint32_t y = 155; y < 167; ++y) {
      for (std::uint32_t x = 0; x < 320; ++x) {
        if (pixel_at(img, 320, x, y)[3] != 0 && static_cast<int>(x) > right) right = static_cast<int>(x);
      }
    }
    return right;
  };
  struct Case {
    const char* name;
    int pieces;
  };
  const Case cases[] = {{"A", 1}, {"Ab", 1}, {"Abc", 2}, {"Twentyletters-namexy", 12}, {"Thirtyletters-name-very-long-x", 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For one piece e is 51 + 8 + 8 = 67; for twelve it is 155.
    const int e = 51 + 8 + 8 * c.pieces;
    // The right end's top edge reaches 20 columns past e; never further.
    EXPECT_LE(right_end(c.name), std::max(e + 19, 51 + 4 + 8 * (static_cast<int>(std::string_view(c.name).size()) - 1) + 7));
    // The upper bound above allows for text outrunning the plate: with 20 letters the last glyph
    // can reach column 51 + 4 + 8 * 19 + 7 = 214, while the plate stops by 174.
    EXPECT_GE(right_end(c.name), e + 8);
  }

  // No plate for a null or empty speaker.
  EXPECT_EQ(render_text_box_transparent(f, 0, ""), render_text_box_transparent(f, 0, std::nullopt));
  // A real name must change the picture, or the equality above would prove nothing.
  EXPECT_NE(render_text_box_transparent(f, 0, "Sam"), render_text_box_transparent(f, 0, std::nullopt));

  // Glyphs: 'b' is drawn from the cell of 'a', a blank only advances, the
  // first glyph's pixel at (x + 4, y + 3) comes from the small glyph set.
  const Bytes b = render_text_image(f, "b", 51, 155);
  const Bytes a = render_text_image(f, "a", 51, 155);
  const Bytes lower_a = render_text_image(f, "`", 51, 155);
  EXPECT_NE(b, a);
  EXPECT_EQ(a, lower_a);
  for (std::uint32_t py = 0; py < 8; ++py) {
    for (std::uint32_t px = 0; px < 8; ++px) {
      // For 'a' (97) the cell starts at column 192 + 8 * 1 = 200 and row 8 * (65 >> 3) = 64.
      const std::uint16_t c = font_colour(192 + 8 * ('a' & 7) + px, 8 * (('a' - 32) >> 3) + py, 0, 0);
      // Colour 0 in a glyph is skipped because the plate beneath shows there.
      if (c != 0) {
        EXPECT_EQ(pixel_at(b, 320, 55 + px, 158 + py), rgba_of(c & 0x7FFF, 255)) << px << "," << py;
      }
    }
  }
  EXPECT_EQ(render_text_image(f, "A B", 51, 155) == render_text_image(f, "AxB", 51, 155), false);

  // Clipped, not wrapped: a plate above row 0 and glyphs past column 319.
  const Bytes high = render_text_image(f, "Sam", 51, -6);
  // Wrapped rows from above the screen would show up along the bottom edge.
  for (std::uint32_t x = 0; x < 320; ++x) EXPECT_EQ(pixel_at(high, 320, x, 239)[3], 0) << x;
  const Bytes wide = render_text_image(f, "Twentyletters-namexy", 200, 100);
  // The text starts at column 204 and needs 160 columns, so it runs past 319; wrapped pixels would
  // land at column 0.
  for (std::uint32_t y = 0; y < 240; ++y) EXPECT_EQ(pixel_at(wide, 320, 0, y)[3], 0) << y;
}

TEST(TextBox, TrianglesOfZeroAreaDrawNothingAndPictureRepliesCarryTheirSize) {
  const FontImage f = builder_font();
  Screen s = Screen::transparent();
  const Screen blank = s;
  const Palette p = font_palette(f, 7, 48);
  // All three corners lie on the line y = x, so the area is zero.
  draw_textured_triangle(f, s, {10, 10, 0, 0}, {20, 20, 8, 8}, {30, 30, 16, 16}, p);
  EXPECT_EQ(s.rgba(), blank.rgba());
  // A triangle with real area, proving that the blank result above comes from the shape and not
  // from the palette or font.
  draw_textured_triangle(f, s, {10, 10, 144, 216}, {30, 10, 152, 216}, {10, 30, 144, 228}, p);
  EXPECT_NE(s.rgba(), blank.rgba());

  const Bytes reply = picture_reply(2, 1, Bytes{1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_EQ(reply, (Bytes{2, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace
}  // namespace tw::core::textbox
