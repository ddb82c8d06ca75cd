/*
 * Computes a test font's pixels and colours from their positions and packs them into a TIM.
 * font_tim calls the same two functions that tests can call for expected values, so picture and
 * expectations agree.
 */
#include "tw-core/testing/font_tim.hpp"

#include "tw-core/testing/containers.hpp"

namespace tw::core::testing {

std::uint8_t font_index_at(std::uint32_t x, std::uint32_t y) {
  if (x % 4 == 3) return 0;
  return static_cast<std::uint8_t>((x * 5 + y * 3 + (x / 16) * 7) % 16);
}

std::uint16_t font_clut_at(std::uint32_t column, std::uint32_t row) {
  if (column % 16 == 0) return 0;
  auto c = static_cast<std::uint16_t>(((column * 37 + row * 1021) * 2654435761u >> 7) & 0x7FFF);
  // A zero entry would be transparent, which is kept for the first column of each 16-colour
  // palette.
  if (c == 0) c = 0x0421;
  if ((row == 6 || row == 7) && column % 2 == 1) c |= 0x8000;
  return c;
}

Bytes font_tim(bool first_palette_only) {
  TimSpec spec;
  spec.flags = 0x08;
  const std::uint32_t columns = first_palette_only ? 16 : kFontClutWidth;
  const std::uint32_t rows = first_palette_only ? 1 : kFontClutRows;
  spec.clut_rect = {0, 480, static_cast<std::uint16_t>(columns), static_cast<std::uint16_t>(rows)};
  for (std::uint32_t r = 0; r < rows; ++r) {
    for (std::uint32_t c = 0; c < columns; ++c) spec.clut.push_back(font_clut_at(c, r));
  }
  spec.image_rect = {640, 0, static_cast<std::uint16_t>(kFontWidth / 4), static_cast<std::uint16_t>(kFontHeight)};
  for (std::uint32_t y = 0; y < kFontHeight; ++y) {
    for (std::uint32_t x = 0; x < kFontWidth; x += 2) {
      // The left pixel goes in the low four bits: indices 0 and 5 at the top left make 0x50.
      spec.pixels.push_back(static_cast<std::uint8_t>(font_index_at(x, y) | (font_index_at(x + 1, y) << 4)));
    }
  }
  return tim_file(spec);
}

}  // namespace tw::core::testing
