/*
 * Reads a font picture with 4-bit pixels and draws dialogue box frames and name plates from it
 * onto a Screen. parse_font_tim builds the FontImage; after that each drawn pixel is a palette
 * index from sample, looked up in a Palette from font_palette, and passed to one of three writers
 * that differ in how they blend. Colour 0 draws nothing, and the writers drop positions off the
 * screen, so callers needn't clip. A Screen with a mask has no background to blend with, so the
 * writers store coverage there, and rgba turns it into alpha.
 */
#include "tw-core/textbox/textbox.hpp"

#include <algorithm>
#include <cmath>

#include "tw-core/disc/utf8.hpp"

namespace tw::core::textbox {

namespace {

constexpr std::uint32_t kGlyphTop = 84;
constexpr std::uint32_t kFrameSourceTop = 216;
constexpr std::int32_t kPlateLeftU = 144;
constexpr std::int32_t kPlateMiddleU = 152;
constexpr std::int32_t kPlateRightU = 160;
constexpr std::int32_t kPlateV = 216;
constexpr std::uint32_t kScreenPixels = kScreenWidth * kScreenHeight;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
};

// Five bits per channel with red lowest. The shift leaves the low three bits clear, so full white
// 0x7FFF becomes 248, 248, 248 and not 255.
Rgb rgb_of(std::uint16_t c) {
  return {static_cast<std::uint8_t>((c & 0x1F) << 3), static_cast<std::uint8_t>(((c >> 5) & 0x1F) << 3),
          static_cast<std::uint8_t>(((c >> 10) & 0x1F) << 3)};
}
// The top bit is a flag outside the three channels. 0x8000 is therefore black with the flag set,
// and unlike 0 it does get drawn.
bool semi_transparent(std::uint16_t c) { return (c & 0x8000) != 0; }

bool on_screen(std::int64_t x, std::int64_t y) {
  return x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight;
}

void put_rgb(Screen& s, std::size_t at, Rgb c) {
  s.rgb[3 * at] = c.r;
  s.rgb[3 * at + 1] = c.g;
  s.rgb[3 * at + 2] = c.b;
}

// The frame's way: a semi-transparent colour is averaged with the screen.
void write_frame_pixel(Screen& s, std::int64_t x, std::int64_t y, std::uint16_t c) {
  if (c == 0 || !on_screen(x, y)) return;
  const auto at = static_cast<std::size_t>(y * kScreenWidth + x);
  const Rgb v = rgb_of(c);
  // With nothing behind it to average, the colour is kept whole and half coverage goes into the
  // mask. Compositing later at alpha 128 gives about the same average.
  if (s.mask) {
    put_rgb(s, at, v);
    (*s.mask)[at] = semi_transparent(c) ? 128 : 255;
  } else if (semi_transparent(c)) {
    put_rgb(s, at, {static_cast<std::uint8_t>((v.r + s.rgb[3 * at]) / 2),
                    static_cast<std::uint8_t>((v.g + s.rgb[3 * at + 1]) / 2),
                    static_cast<std::uint8_t>((v.b + s.rgb[3 * at + 2]) / 2)});
  } else {
    put_rgb(s, at, v);
  }
}

// The plate's way: a semi-transparent colour is subtracted from the screen.
void write_plate_pixel(Screen& s, std::int64_t x, std::int64_t y, std::uint16_t c) {
  if (c == 0 || !on_screen(x, y)) return;
  const auto at = static_cast<std::size_t>(y * kScreenWidth + x);
  const Rgb v = rgb_of(c);
  if (s.mask) {
    // Alpha can't express a subtraction, so black with the brightest channel as its alpha stands
    // for the darkening: colour (80, 40, 16) stores black at alpha 80.
    if (semi_transparent(c)) {
      put_rgb(s, at, {});
      (*s.mask)[at] = std::max({v.r, v.g, v.b});
    } else {
      put_rgb(s, at, v);
      (*s.mask)[at] = 255;
    }
  } else if (semi_transparent(c)) {
    // Stops at 0: 16 - 40 gives 0, where a plain byte subtraction would wrap to 232.
    const auto sub = [](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(a > b ? a - b : 0); };
    put_rgb(s, at, {sub(s.rgb[3 * at], v.r), sub(s.rgb[3 * at + 1], v.g), sub(s.rgb[3 * at + 2], v.b)});
  } else {
    put_rgb(s, at, v);
  }
}

// A glyph of the name: any colour replaces the screen pixel.
void write_glyph_pixel(Screen& s, std::int64_t x, std::int64_t y, std::uint16_t c) {
  if (c == 0 || !on_screen(x, y)) return;
  const auto at = static_cast<std::size_t>(y * kScreenWidth + x);
  put_rgb(s, at, rgb_of(c));
  if (s.mask) (*s.mask)[at] = 255;
}

// Two triangles sharing the edge from tr to bl; the corners must be passed in this order for them
// to cover the quad.
void textured_quad(const FontImage& font, Screen& s, TexVertex tl, TexVertex tr, TexVertex bl, TexVertex br,
                   const Palette& palette) {
  draw_textured_triangle(font, s, tl, tr, bl, palette);
  draw_textured_triangle(font, s, tr, br, bl, palette);
}

// The code points of the name; an ill-formed byte counts as one character
// that only advances.
std::vector<char32_t> name_chars(std::string_view name) {
  std::vector<char32_t> out;
  while (!name.empty()) {
    const disc::Utf8Char c = disc::decode_utf8_char(name);
    out.push_back(c.length == 0 ? char32_t{0xFFFD} : c.code_point);
    // Removes at least one byte even when decoding reports length 0, or the loop would never end.
    // The U+FFFD stored for such a byte is above 127, so draw_name_plate leaves its cell blank.
    name.remove_prefix(std::max<std::size_t>(c.length, 1));
  }
  return out;
}

}  // namespace

// Coordinates outside the picture take the nearest edge pixel, and an empty picture gives index 0.
// The early return also keeps clamp from getting an upper bound below its lower one.
std::uint8_t FontImage::sample(std::int64_t x, std::int64_t y) const {
  if (width == 0 || height == 0) return 0;
  x = std::clamp<std::int64_t>(x, 0, width - 1);
  y = std::clamp<std::int64_t>(y, 0, height - 1);
  return pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
}

// Takes consecutive entries from row * clut_width + column; with a table 64 wide, row 7 column 48
// starts at entry 496. Entries past the end of the table stay 0 and so draw nothing.
Palette font_palette(const FontImage& font, std::uint32_t row, std::uint32_t column) {
  Palette p{};
  const std::uint64_t first = std::uint64_t{row} * font.clut_width + column;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (first + i < font.clut.size()) p[i] = font.clut[first + i];
  }
  return p;
}

Screen Screen::transparent() {
  Screen s;
  // The mask's presence is what switches the writers from blending to recording coverage; all
  // zeros means nothing is drawn yet.
  s.mask = std::vector<std::uint8_t>(kScreenPixels, 0);
  return s;
}

Bytes Screen::rgba() const {
  Bytes out(kScreenPixels * 4);
  for (std::size_t i = 0; i < kScreenPixels; ++i) {
    out[4 * i] = rgb[3 * i];
    out[4 * i + 1] = rgb[3 * i + 1];
    out[4 * i + 2] = rgb[3 * i + 2];
    out[4 * i + 3] = mask ? (*mask)[i] : 255;
  }
  return out;
}

// The colour table's block starts at byte 8 and its length counts from there, so the image block
// starts at clut_len + 8, with its size at clut_len + 16 and its pixels at clut_len + 20. Each
// read is preceded by a size check, and the 64-bit values keep the sums from wrapping. A failed
// check gives nullopt.
std::optional<FontImage> parse_font_tim(ByteSpan f) {
  if (f.size() <= 19 || load_u32le(f.data()) != 0x10 || (load_u32le(f.data() + 4) & 0x08) == 0) return std::nullopt;
  const std::uint64_t clut_len = load_u32le(f.data() + 8);
  const std::uint64_t clut_w = load_u16le(f.data() + 16);
  const std::uint64_t clut_h = load_u16le(f.data() + 18);
  if (20 + clut_w * clut_h * 2 > f.size()) return std::nullopt;
  if (clut_len + 20 > f.size()) return std::nullopt;
  const std::uint64_t w = load_u16le(f.data() + clut_len + 16);
  const std::uint64_t h = load_u16le(f.data() + clut_len + 18);
  const std::uint64_t data = clut_len + 20;
  if (data + w * 2 * h > f.size()) return std::nullopt;

  FontImage font;
  font.clut_width = static_cast<std::uint32_t>(clut_w);
  font.clut.resize(clut_w * clut_h);
  for (std::size_t i = 0; i < font.clut.size(); ++i) font.clut[i] = load_u16le(f.data() + 20 + 2 * i);
  // The stored width counts 16-bit units, each holding four 4-bit pixels.
  font.width = static_cast<std::uint32_t>(w * 4);
  font.height = static_cast<std::uint32_t>(h);
  font.pixels.resize(std::size_t{font.width} * font.height);
  for (std::size_t i = 0; i < w * 2 * h; ++i) {
    // The low half of a byte is the left pixel: 0x3A gives 10, then 3.
    const std::uint8_t b = f[data + i];
    font.pixels[2 * i] = b & 0x0F;
    font.pixels[2 * i + 1] = b >> 4;
  }
  return font;
}

Bytes glyph_sheet_rgba(const FontImage& font) {
  const Palette pal = font_palette(font, 0, 0);
  Bytes out(std::size_t{kSheetWidth} * kSheetHeight * 4, 0);
  for (std::uint32_t y = 0; y < kSheetHeight; ++y) {
    for (std::uint32_t x = 0; x < kSheetWidth; ++x) {
      // Any nonzero colour becomes opaque here, whatever its top bit says; skipped pixels keep the
      // alpha 0 that the buffer started with.
      const std::uint16_t c = pal[font.sample(x, y + kGlyphTop)];
      if (c == 0) continue;
      const Rgb v = rgb_of(c);
      std::uint8_t* p = out.data() + 4 * (std::size_t{y} * kSheetWidth + x);
      p[0] = v.r;
      p[1] = v.g;
      p[2] = v.b;
      p[3] = 255;
    }
  }
  return out;
}

// Builds the frame from a 24 by 24 block of nine 8-pixel tiles: corners are used once, edge and
// centre tiles repeat to fill 29 by 7 tiles. Style 2 starts at column 48, so its left, middle and
// right tiles are at 48, 56 and 64. The result keeps raw 16-bit colours so that callers can still
// see the top bit.
std::vector<std::uint16_t> box_frame_pixels(const FontImage& font, std::uint8_t style) {
  const Palette pal = font_palette(font, 6, 0);
  const std::int64_t left = 24 * std::int64_t{style};
  std::vector<std::uint16_t> out(std::size_t{kFrameWidth} * kFrameHeight);
  for (std::uint32_t ty = 0; ty < 7; ++ty) {
    const std::int64_t sy = kFrameSourceTop + (ty == 0 ? 0 : ty == 6 ? 16 : 8);
    for (std::uint32_t tx = 0; tx < 29; ++tx) {
      const std::int64_t sx = left + (tx == 0 ? 0 : tx == 28 ? 16 : 8);
      for (std::uint32_t py = 0; py < 8; ++py) {
        for (std::uint32_t px = 0; px < 8; ++px) {
          out[(std::size_t{ty} * 8 + py) * kFrameWidth + tx * 8 + px] = pal[font.sample(sx + px, sy + py)];
        }
      }
    }
  }
  return out;
}

Bytes render_box_frame_rgba(const FontImage& font, std::uint8_t style) {
  const auto frame = box_frame_pixels(font, style);
  Bytes out(frame.size() * 4, 0);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    if (frame[i] == 0) continue;
    const Rgb v = rgb_of(frame[i]);
    out[4 * i] = v.r;
    out[4 * i + 1] = v.g;
    out[4 * i + 2] = v.b;
    out[4 * i + 3] = semi_transparent(frame[i]) ? 128 : 255;
  }
  return out;
}

std::uint32_t box_top(std::uint8_t style) { return style == 3 ? 16 : style == 5 ? 90 : 164; }

Bytes draw_text_box(const FontImage& font, Screen& screen, std::uint8_t style, std::optional<std::string_view> name) {
  const auto frame = box_frame_pixels(font, style);
  const std::int64_t top = box_top(style);
  for (std::uint32_t i = 0; i < 52; ++i) {
    // Squeezes the frame into 52 screen rows by skipping source rows. For a frame 56 rows high,
    // screen row 12 reads row 12 and screen row 13 reads row 14.
    const std::size_t row = std::size_t{i} * kFrameHeight / 52;
    for (std::uint32_t j = 0; j < kFrameWidth; ++j) {
      write_frame_pixel(screen, 44 + j, top + i, frame[row * kFrameWidth + j]);
    }
  }
  // Comes after the frame because the plate, 12 rows high and starting 9 above the box, overlaps
  // its top three rows and must darken what is already there.
  if (name && !name->empty()) draw_name_plate(font, screen, *name, 51, static_cast<std::int32_t>(top - 9));
  return screen.rgba();
}

Bytes render_text_box_gradient(const FontImage& font, std::uint8_t style, std::optional<std::string_view> name) {
  Screen s;
  for (std::uint32_t r = 0; r < kScreenHeight; ++r) {
    // Runs from 0 at the top row to 1 at row 239, taking the colour from (58, 70, 88) to (20, 24,
    // 31).
    const double t = r / 239.0;
    double c[3] = {58 - 38 * t, 70 - 46 * t, 88 - 57 * t};
    for (double& v : c) v = std::trunc(std::clamp(v, 0.0, 255.0));
    // The lower rows are darkened further, red most and blue least. The input is already
    // truncated, so merging the two steps could change the result: row 239 goes from (20, 24, 31)
    // to (15, 19, 26).
    if (r >= 150) {
      const double l = (r - 150) / 90.0;
      const double k[3] = {0.25, 0.2, 0.15};
      for (int i = 0; i < 3; ++i) c[i] = std::trunc(std::clamp(c[i] * (1 - k[i] * l), 0.0, 255.0));
    }
    for (std::uint32_t x = 0; x < kScreenWidth; ++x) {
      put_rgb(s, std::size_t{r} * kScreenWidth + x,
              {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2])});
    }
  }
  return draw_text_box(font, s, style, name);
}

Bytes render_text_box_transparent(const FontImage& font, std::uint8_t style, std::optional<std::string_view> name) {
  Screen s = Screen::transparent();
  return draw_text_box(font, s, style, name);
}

void draw_name_plate(const FontImage& font, Screen& screen, std::string_view name, std::int32_t x, std::int32_t y) {
  const Palette plate = font_palette(font, 7, 48);
  const std::vector<char32_t> chars = name_chars(name);
  const auto n = static_cast<std::int64_t>(chars.size());
  // One middle tile fewer than there are characters, kept between 1 and 12: a 5-letter name gets
  // 4, a 1-letter name still gets 1.
  const std::int32_t m = static_cast<std::int32_t>(std::min<std::int64_t>(std::max<std::int64_t>(n - 1, 1), 12));
  const std::int32_t u0 = kPlateLeftU, v0 = kPlateV;
  // The left end slants: its bottom corner lies 12 pixels left of x, so the plate reaches outside
  // the given position.
  textured_quad(font, screen, {x, y, u0, v0}, {x + 8, y, u0 + 8, v0}, {x - 12, y + 12, u0, v0 + 12},
                {x + 8, y + 12, u0 + 8, v0 + 12}, plate);
  for (std::int32_t k = 0; k < m; ++k) {
    for (std::int32_t py = 0; py < 12; ++py) {
      for (std::int32_t px = 0; px < 8; ++px) {
        write_plate_pixel(screen, std::int64_t{x} + 8 + 8 * k + px, std::int64_t{y} + py,
                          plate[font.sample(kPlateMiddleU + px, kPlateV + py)]);
      }
    }
  }
  const std::int32_t e = x + 8 + 8 * m;
  const std::int32_t u1 = kPlateRightU;
  // The right end leans the same way, reaching 20 pixels past e at the top but only 8 at the
  // bottom.
  textured_quad(font, screen, {e, y, u1, v0}, {e + 20, y, u1 + 8, v0}, {e, y + 12, u1, v0 + 12},
                {e + 8, y + 12, u1 + 8, v0 + 12}, plate);

  const Palette glyphs = font_palette(font, 0, 0);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    char32_t c = chars[i];
    // Spaces, control characters and anything outside ASCII draw nothing, yet still take up 8
    // pixels because gx depends on the index i.
    if (c <= 32 || c >= 128) continue;
    // Lower-case glyphs sit one cell before their ASCII place. 'a' becomes 96 and reads the cell
    // at (192, 64), while 'A' stays 65 and reads (200, 32).
    if (c >= 'a' && c <= 'z') --c;
    const std::int64_t cx = 192 + 8 * (c & 7);
    const std::int64_t cy = 8 * ((c - 32) >> 3);
    const std::int64_t gx = std::int64_t{x} + 4 + 8 * static_cast<std::int64_t>(i);
    for (std::int64_t py = 0; py < 8; ++py) {
      for (std::int64_t px = 0; px < 8; ++px) {
        write_glyph_pixel(screen, gx + px, std::int64_t{y} + 3 + py, glyphs[font.sample(cx + px, cy + py)]);
      }
    }
  }
}

Bytes render_text_image(const FontImage& font, std::string_view name, std::int32_t x, std::int32_t y) {
  Screen s = Screen::transparent();
  draw_name_plate(font, s, name, x, y);
  return s.rgba();
}

void draw_textured_triangle(const FontImage& font, Screen& screen, const TexVertex& a, const TexVertex& b,
                            const TexVertex& c, const Palette& palette) {
  // Twice the signed area. Dividing the edge values by it makes all three weights positive inside
  // the triangle whichever way its corners turn; zero means a degenerate triangle and would divide
  // by zero.
  const float area = static_cast<float>(static_cast<std::int64_t>(b.x - a.x) * (c.y - a.y) -
                                        static_cast<std::int64_t>(c.x - a.x) * (b.y - a.y));
  if (area == 0) return;
  // Limits the loops to about the screen's size even for far-off corners; the writer drops the
  // small margin that remains.
  const std::int64_t x0 = std::max<std::int64_t>(std::min({a.x, b.x, c.x}), -1);
  const std::int64_t x1 = std::min<std::int64_t>(std::max({a.x, b.x, c.x}), kScreenWidth + 1);
  const std::int64_t y0 = std::max<std::int64_t>(std::min({a.y, b.y, c.y}), -1);
  const std::int64_t y1 = std::min<std::int64_t>(std::max({a.y, b.y, c.y}), kScreenHeight + 1);
  const auto edge = [](const TexVertex& p, const TexVertex& q, float x, float y) {
    return (static_cast<float>(q.x) - static_cast<float>(p.x)) * (y - static_cast<float>(p.y)) -
           (static_cast<float>(q.y) - static_cast<float>(p.y)) * (x - static_cast<float>(p.x));
  };
  for (std::int64_t y = y0; y < y1; ++y) {
    for (std::int64_t x = x0; x < x1; ++x) {
      const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
      const float wa = edge(b, c, px, py) / area;
      const float wb = edge(c, a, px, py) / area;
      const float wc = edge(a, b, px, py) / area;
      // Pixels are tested at their centres, and a centre exactly on an edge counts as inside.
      if (wa < 0 || wb < 0 || wc < 0) continue;
      const float u = wa * static_cast<float>(a.u) + wb * static_cast<float>(b.u) + wc * static_cast<float>(c.u);
      const float v = wa * static_cast<float>(a.v) + wb * static_cast<float>(b.v) + wc * static_cast<float>(c.v);
      const std::int64_t iu = u < 0 ? 0 : static_cast<std::int64_t>(u);
      const std::int64_t iv = v < 0 ? 0 : static_cast<std::int64_t>(v);
      // Uses the plate's writer, so semi-transparent texels darken the screen instead of averaging
      // with it.
      write_plate_pixel(screen, x, y, palette[font.sample(iu, iv)]);
    }
  }
}

// Puts width and height in front as two little-endian 32-bit numbers: a 2 by 1 picture with 8
// bytes of pixels gives 16 bytes. The pixel length isn't compared with the size, so the caller
// must pass matching values.
Bytes picture_reply(std::uint32_t width, std::uint32_t height, ByteSpan rgba) {
  Bytes out(8);
  store_u32le(out.data(), width);
  store_u32le(out.data() + 4, height);
  out.insert(out.end(), rgba.begin(), rgba.end());
  return out;
}

}  // namespace tw::core::textbox
