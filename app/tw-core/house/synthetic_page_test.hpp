#pragma once
// A synthetic texture page for the builders' tests: 256 by 256 4-bit texels
// at video memory (512, 0), each texel (u + 3·v) mod 16, and a CLUT block of
// 256 entries a row over rows 480 to 490, entry (column c, row r) holding
// the colour word r·256 + c mod 0x8000, so a cut palette tells where it came
// from.

#include <cstdint>

#include "tw-core/house/styles.hpp"

namespace tw::core::house::page_test {

inline std::uint8_t synthetic_texel(std::uint32_t u, std::uint32_t v) { return (u + 3 * v) % 16; }

inline std::uint16_t synthetic_colour(std::uint32_t column, std::uint32_t row) {
  return static_cast<std::uint16_t>((row * 256 + column) % 0x8000);
}

inline PageSource synthetic_page(std::uint16_t x = 512, std::uint16_t y = 0) {
  PageSource page;
  page.row_words = 64;
  page.x = x;
  page.y = y;
  page.texels.resize(256 * 128);
  for (std::uint32_t v = 0; v < 256; ++v) {
    for (std::uint32_t u = 0; u < 256; u += 2) {
      page.texels[v * 128 + u / 2] =
          static_cast<std::uint8_t>(synthetic_texel(u, v) | synthetic_texel(u + 1, v) << 4);
    }
  }
  PageClutBlock clut{0, 480, 256, {}};
  for (std::uint32_t row = 480; row <= 490; ++row) {
    for (std::uint32_t c = 0; c < 256; ++c) clut.words.push_back(synthetic_colour(c, row));
  }
  page.clut = std::move(clut);
  return page;
}

inline StylePages synthetic_pages() {
  StylePages pages;
  pages.village = synthetic_page();
  pages.style = pages.village;
  return pages;
}

}  // namespace tw::core::house::page_test
