#pragma once
// Fixtures of the inside's builder tests: the three interior pages as the
// finish table places them, filled with a texel pattern, each with a CLUT
// block of rows 480 to 511 (enough to cut every finish), and a one-quad prop.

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

// One untextured grey quad over a cols × rows floor.
inline kit::Prefab quad_prop(std::uint8_t cols, std::uint8_t rows, std::uint8_t grey) {
  kit::Prefab p;
  p.name = "prop";
  p.area = {0, 0, static_cast<std::uint8_t>(cols - 1), static_cast<std::uint8_t>(rows - 1)};
  p.pool = {{0, 0, 0}, {32, 0, 0}, {0, -32, 0}, {32, -32, 0}};
  kit::PrefabPrim quad;
  quad.prim.list = 2;
  quad.prim.code = 0x28;
  quad.prim.n = 4;
  quad.prim.idx = {0, 1, 2, 3};
  for (auto& c : quad.prim.rgb) c = {grey, grey, grey};
  p.prims = {quad};
  p.heights.assign(std::size_t{cols} * rows, kit::CellHeight::rel(0));
  return p;
}

}  // namespace tw::core::house::inside_test
