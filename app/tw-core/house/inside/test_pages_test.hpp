#pragma once
// The three interior pages as the finish table places them, filled with a
// texel pattern, each with a CLUT block of rows 480 to 511: enough for the
// inside's builders to cut every finish.

#include <cstdint>

#include "tw-core/house/inside/shell.hpp"

namespace tw::core::house::inside_test {

inline container::Tim interior_page(std::uint16_t x, std::uint16_t y, std::uint16_t rows) {
  container::Tim tim;
  tim.image = {x, y, 64, rows};
  tim.width = 256;
  tim.height = rows;
  tim.bpp = 4;
  tim.pixels.resize(std::size_t{128} * rows);
  for (std::size_t i = 0; i < tim.pixels.size(); ++i) tim.pixels[i] = static_cast<std::uint8_t>(i * 7 + 1);
  tim.has_clut = true;
  tim.clut_rect = {0, 480, 256, 32};
  tim.clut.resize(std::size_t{256} * 32 * 2);
  for (std::size_t i = 0; i < tim.clut.size(); i += 2) tim.clut[i] = static_cast<std::uint8_t>(i | 1);
  return tim;
}

inline InsidePages interior_pages() {
  InsidePages pages;
  pages.emplace(324, interior_page(640, 0, 512));
  pages.emplace(327, interior_page(832, 256, 256));
  pages.emplace(330, interior_page(768, 0, 256));
  return pages;
}

}  // namespace tw::core::house::inside_test
