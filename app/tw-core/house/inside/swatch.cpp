#include "tw-core/house/inside/swatch.hpp"

#include "tw-core/edit/area/chunk_png.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::house {

namespace {

// The colour word of texel (u, v) under the finish's page and palette.
std::uint16_t texel_colour(const vram::Vram& image, std::uint16_t tpage, std::uint16_t clut, std::uint32_t u,
                           std::uint32_t v) {
  const std::uint32_t y = 256 * ((tpage >> 4) & 1) + v;
  const std::uint32_t px = 64 * (tpage & 15);
  const std::uint32_t depth = (tpage >> 7) & 3;
  if (depth >= 2) return image.at((px + u) % 1024, y);
  const std::uint32_t clut_x = 16 * (clut & 63), clut_y = (clut >> 6) & 511;
  const bool four = depth == 0;
  const std::uint32_t word_x = four ? px + u / 4 : (px + u / 2) % 1024;
  const std::uint16_t word = image.at(word_x, y);
  // The game's clear block: a zero index word there shows nothing.
  if (word == 0 && y >= 256 && y <= 383 && word_x >= 544 && word_x <= 575) return 0;
  const std::uint32_t index = four ? (word >> (4 * (u % 4))) & 15 : (word >> (8 * (u % 2))) & 255;
  return image.at((clut_x + index) % 1024, clut_y);
}

std::uint8_t widen(std::uint32_t n) { return static_cast<std::uint8_t>((n << 3) | (n >> 2)); }

}  // namespace

std::optional<Bytes> render_finish_swatch(const InsideFinish& finish, ByteSpan area_file) {
  if (area_file.size() <= kAreaTimOffset - 1) return std::nullopt;
  // Every read below lands inside the 1024 × 512 image: the page and
  // palette fields are masked and the columns wrap.
  vram::Vram image;
  vram::load_tim_into_vram(image, area_file.subspan(kAreaTimOffset));
  const auto [ua, va, ub, vb] = finish.uv;
  const std::uint32_t w = static_cast<std::uint8_t>(ub - ua) + 1u, h = static_cast<std::uint8_t>(vb - va) + 1u;
  Bytes rgba(std::size_t{w} * h * 4, 0);
  for (std::uint32_t j = 0; j < h; ++j) {
    for (std::uint32_t i = 0; i < w; ++i) {
      const std::uint16_t c = texel_colour(image, finish.tpage, finish.clut, (ua + i) % 256, (va + j) % 256);
      if (c == 0) continue;
      std::uint8_t* p = rgba.data() + (std::size_t{j} * w + i) * 4;
      p[0] = widen(c & 31);
      p[1] = widen((c >> 5) & 31);
      p[2] = widen((c >> 10) & 31);
      p[3] = 255;
    }
  }
  return edit::encode_png_rgba(w, h, rgba);
}

}  // namespace tw::core::house
