#pragma once
// A system font picture for text box tests: a 4-bit TIM of 256 x 240 pixels
// with a CLUT of 64 x 8 entries. Every pixel's index and every CLUT entry is
// a fixed function of its place (below), so tests can work out what any
// drawing should show; index 0 of each palette is transparent, and in CLUT
// rows 6 and 7 every odd entry is semi-transparent.

#include <cstdint>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::testing {

inline constexpr std::uint32_t kFontWidth = 256;
inline constexpr std::uint32_t kFontHeight = 240;
inline constexpr std::uint32_t kFontClutWidth = 64;
inline constexpr std::uint32_t kFontClutRows = 8;

// The index at (x, y): 0 on every fourth column, else from x and y.
std::uint8_t font_index_at(std::uint32_t x, std::uint32_t y);
// The CLUT entry at (column, row).
std::uint16_t font_clut_at(std::uint32_t column, std::uint32_t row);
// With `first_palette_only` the CLUT is cut to its first 16 entries (the
// glyph palette): the form other TIM readers take.
Bytes font_tim(bool first_palette_only = false);

}  // namespace tw::core::testing
