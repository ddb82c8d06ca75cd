/*
 * Computes where the window's four quads go, turns them into vertices and paints two CPU images
 * from a bitmap font. native_placement clips a picture to its canvas as fractions, layout_quads
 * scales those into pixels, and quad_vertices maps the pixels to clip space in the same quad
 * order. Nothing is kept between calls.
 */
#include "app/render.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/font8x8.hpp"
#include "tw-core/disc/utf8.hpp"

namespace tw::remaster {

std::array<Quad, 4> layout_quads(const LayoutInputs& in) {
  const double W = in.width, H = in.height, T = in.toolbar;
  const double a = std::max(in.aspect, 0.1);
  const double f = in.beside_hidden ? 0.0 : 4.0 / 3.0;
  const double A = std::max(H - T, 1.0);
  // The row is (a + f) * h wide, so either the width or the space under the toolbar limits h. For
  // 1000 x 300 with both ratios 4/3 they allow 375 and 300, giving h = 300 and x0 = 100.
  const double h = std::min(W / (a + f), A);
  const double y0 = T + (A - h) / 2;
  const double x0 = (W - (a + f) * h) / 2;
  std::array<Quad, 4> q;
  q[0] = {x0, y0, f * h, h};
  q[1] = {x0 + f * h, y0, a * h, h};
  if (in.native_view) {
    const Rect& p = in.native_view->placement;
    q[2] = {x0 + f * h + a * h * p.x0, y0 + h * p.y0, a * h * (p.x1 - p.x0), h * (p.y1 - p.y0),
            in.native_view->sampling};
  } else {
    // Without a placement the picture is 4:3 and centred: 400 of 533 pixels in a 16:9 area 300
    // high. A narrower area squeezes it to the area's width.
    double w = std::min(4 * h / 3, a * h);
    if (std::isnan(a * h)) w = 4 * h / 3;
    q[2] = {x0 + f * h + (a * h - w) / 2, y0, w, h};
  }
  // Whole steps only: height 719 gives 1, 720 gives 2, and 1080 or more gives 3.
  const double s = std::floor(std::min(3.0, std::max(1.0, H / 360)));
  q[3] = {8, T + 8, s * in.overlay_width, s * in.overlay_height};
  return q;
}

bool magnifies(const Quad& q, double texture_width, double texture_height) {
  return q.width >= texture_width * std::abs(q.texture.x1 - q.texture.x0) &&
         q.height >= texture_height * std::abs(q.texture.y1 - q.texture.y0);
}

std::array<float, 96> quad_vertices(const std::array<Quad, 4>& quads, double W, double H) {
  std::array<float, 96> v{};
  std::size_t at = 0;
  for (const Quad& q : quads) {
    // Pixel 0 maps to -1 and W to 1; y is flipped, so pixel 0 becomes 1. W and H must not be zero.
    const auto L = static_cast<float>(2 * q.x / W - 1), R = static_cast<float>(2 * (q.x + q.width) / W - 1);
    const auto Top = static_cast<float>(1 - 2 * q.y / H), Bottom = static_cast<float>(1 - 2 * (q.y + q.height) / H);
    const auto s0 = static_cast<float>(q.texture.x0), s1 = static_cast<float>(q.texture.x1);
    const auto t0 = static_cast<float>(q.texture.y0), t1 = static_cast<float>(q.texture.y1);
    for (const std::array<float, 4>& p : {std::array{L, Top, s0, t0}, std::array{L, Bottom, s0, t1},
                                          std::array{R, Bottom, s1, t1}, std::array{L, Top, s0, t0},
                                          std::array{R, Bottom, s1, t1}, std::array{R, Top, s1, t0}}) {
      std::copy(p.begin(), p.end(), v.begin() + static_cast<std::ptrdiff_t>(at));
      at += 4;
    }
  }
  return v;
}

// Inverts the fit in layout_quads: with this ratio the row fills width and height at once. With
// the original beside, a narrow window gives a negative value, which layout_quads raises to 0.1.
double window_aspect(double width, double height, double toolbar, bool beside_hidden) {
  return width / std::max(height - toolbar, 1.0) - (beside_hidden ? 0.0 : 4.0 / 3.0);
}

std::optional<NativeView> native_placement(double dx, double dy, double a, double b, double cw, double ch) {
  const double x1 = std::min(dx + a, std::max(cw, 1.0)), x0 = std::max(dx, 0.0);
  // Negated so that NaN is refused too. Empty and negative sizes also end at these two tests,
  // before a and b become divisors.
  if (!(x1 > x0)) return std::nullopt;
  const double y1 = std::min(dy + b, std::max(ch, 1.0)), y0 = std::max(dy, 0.0);
  if (!(y1 > y0)) return std::nullopt;
  const double w = std::max(cw, 1.0), h = std::max(ch, 1.0);
  return NativeView{{x0 / w, y0 / h, x1 / w, y1 / h}, {(x0 - dx) / a, (y0 - dy) / b, (x1 - dx) / a, (y1 - dy) / b}};
}

namespace {

// The line as Unicode scalar values; an ill-formed byte counts as one
// character drawn empty.
std::vector<char32_t> scalars(std::string_view text) {
  std::vector<char32_t> out;
  while (!text.empty()) {
    const core::disc::Utf8Char c = core::disc::decode_utf8_char(text);
    out.push_back(c.length == 0 ? char32_t{0xFFFD} : c.code_point);
    // An ill-formed byte has length 0; stepping at least one byte keeps the loop finite.
    text.remove_prefix(std::max<std::size_t>(c.length, 1));
  }
  return out;
}

void put(RgbaImage& img, std::uint32_t x, std::uint32_t y, std::array<std::uint8_t, 4> c) {
  std::memcpy(&img.pixels[(std::size_t{y} * img.width + x) * 4], c.data(), 4);
}

}  // namespace

RgbaImage text_image(const std::vector<std::string>& lines) {
  std::vector<std::vector<char32_t>> decoded;
  // Starting at 1 gives an empty list a 16 x 16 box.
  std::size_t longest = 1;
  for (const std::string& line : lines) {
    decoded.push_back(scalars(line));
    longest = std::max(longest, decoded.back().size());
  }
  RgbaImage img;
  img.width = static_cast<std::uint32_t>(8 * longest + 8);
  img.height = static_cast<std::uint32_t>(10 * std::max<std::size_t>(lines.size(), 1) + 6);
  img.pixels.resize(std::size_t{img.width} * img.height * 4);
  for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
    img.pixels[i] = 8;
    img.pixels[i + 1] = 9;
    img.pixels[i + 2] = 12;
    img.pixels[i + 3] = 190;
  }
  for (std::size_t n = 0; n < decoded.size(); ++n) {
    for (std::size_t k = 0; k < decoded[n].size(); ++k) {
      const char32_t c = decoded[n][k];
      // Other characters keep their blank cell, and c stays inside the font table.
      if (c <= 32 || c >= 127) continue;
      for (std::uint32_t row = 0; row < 8; ++row) {
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
          if ((kFont8x8[c][row] >> bit) & 1) {
            put(img, static_cast<std::uint32_t>(4 + 8 * k) + bit, static_cast<std::uint32_t>(3 + 10 * n) + row,
                {236, 233, 226, 255});
          }
        }
      }
    }
  }
  return img;
}

RgbaImage placeholder_image() {
  RgbaImage img{320, 240, std::vector<std::uint8_t>(320 * 240 * 4)};
  for (std::uint32_t y = 0; y < img.height; ++y) {
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const bool grid = x % 32 == 0 || y % 32 == 0;
      put(img, x, y, grid ? std::array<std::uint8_t, 4>{30, 32, 40, 255} : std::array<std::uint8_t, 4>{17, 18, 23, 255});
    }
  }
  const RgbaImage text = text_image({"Native view", "waiting for the game's first table"});
  // The subtraction is unsigned, so the caption must fit: its 34 characters make 280 x 26 at (20,
  // 107), and 39 would be the longest line.
  const std::uint32_t ox = (img.width - text.width) / 2, oy = (img.height - text.height) / 2;
  for (std::uint32_t y = 0; y < text.height; ++y) {
    // Copied, not blended: the box keeps its alpha of 190.
    std::memcpy(&img.pixels[(std::size_t{oy + y} * img.width + ox) * 4], &text.pixels[std::size_t{y} * text.width * 4],
                std::size_t{text.width} * 4);
  }
  return img;
}

}  // namespace tw::remaster
